// The repeat element: drawing, bounds and points of every copy, transforms, the record, copies.
#include "cAtomRepeat3D.h"

#include "AtomStream.h"
#include "PickContext.h"
#include "TraceOutput.h"
#include "Vectors.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <chrono>
#include <cmath>
#include <random>
#include <utility>

namespace {

// Save writes kVersion; Load also accepts kOldVersion and converts its stepped layout, so the rest
// of the class knows one form.
constexpr uint8_t kVersion = 2, kOldVersion = 1;

RepeatEditorFn &Editor()
{
  static RepeatEditorFn editor;
  return editor;
}

bool Finite(const RepeatPosition &p)
{
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.turn);
}

// True when the element, moved by `place`, keeps every coordinate within float range: its box's
// corners are carried in double precision (the element lies within the box, so its moved points
// lie within the moved corners). Beyond it the moved points would turn infinite, and the record
// saved from them could not be read back.
bool PlacementInRange(cAtom &element, const cMatrix3D &place)
{
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  if (box.empty)
    return true;
  constexpr double kLimit = 1e38; // a margin below the largest float
  const double *m = place.m;
  for (int i = 0; i < 8; ++i) {
    const double x = (i & 1) ? box.maxX : box.minX, y = (i & 2) ? box.maxY : box.minY,
                 z = (i & 4) ? box.maxZ : box.minZ;
    for (int axis = 0; axis < 3; ++axis) {
      const double v = x * m[axis] + y * m[4 + axis] + z * m[8 + axis] + m[12 + axis];
      // Written as a negated "within" test so that a NaN, which fails the comparison, is refused
      // too.
      if (!(std::fabs(v) <= kLimit))
        return false;
    }
  }
  return true;
}

// Copies of the leaf elements drawn through the repeats within `element`: a repeat's own count,
// the largest of a group's children, 1 for anything else. Groups read from a record are bounded
// in depth, so the walk is too.
int64_t InnerCopies(const cAtom *element)
{
  if (!element)
    return 1;
  // Copies() calls back here for the repeat's own element, so nested repeats multiply while
  // siblings do not add up: a group holding repeats of 10 and 30 copies answers 30.
  if (const auto *repeat = dynamic_cast<const cAtomRepeat3D *>(element))
    return repeat->Copies();
  int64_t most = 1;
  if (element->IsList())
    if (const auto *group = dynamic_cast<const cAtomList *>(element))
      for (const cAtom *c = group->First(); c; c = c->next)
        most = std::max(most, InnerCopies(c));
  return most;
}

// Numbers 0..32767, seeded from the milliseconds since the system started.
int32_t NextTurnNumber()
{
  static std::minstd_rand generator(static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count()));
  return static_cast<int32_t>(generator() % 32768u);
}

} // namespace

bool &RepeaterRandomTurn()
{
  static bool on = false;
  return on;
}

// Falls linearly as r grows: 0 gives +kTurnSpread, 32767 gives -kTurnSpread, and 16384 lands just
// below zero.
float RepeaterTurn(int32_t r) { return (1.0f - float(r) * (2.0f / 32767.0f)) * cAtomRepeat3D::kTurnSpread; }

RepeatEditorFn SetRepeatEditor(RepeatEditorFn editor) { return std::exchange(Editor(), std::move(editor)); }

// ---- element protocol ------------------------------------------------------------------------------

void cAtomRepeat3D::Dump()
{
  TraceWrite("cAtomRepeat3D\n");
  DumpBase();
}

// With p0 = (10, 0, 0), p = (15, 0, 2) and no turn, the element's point (11, 1, 0) becomes (1, 1,
// 0) and then (16, 1, 2). Draw, EnumPoints, ExtentPoints and ToGroup place their copies through
// this method, so what is seen, picked, bounded and converted agrees.
cMatrix3D cAtomRepeat3D::CopyMatrix(size_t i) const
{
  cMatrix3D m;
  if (positions.empty() || i >= positions.size())
    return m;
  const RepeatPosition &p0 = positions.front(), &p = positions[i];
  Matrix3DTranslate(m, -double(p0.x), -double(p0.y), -double(p0.z));
  // The turn must come between the two translations: there the reference point sits at the origin,
  // so the copy spins in place instead of swinging around the world's Y axis.
  if (p.turn != 0.0f)
    Matrix3DRotateY(m, p.turn);
  Matrix3DTranslate(m, p.x, p.y, p.z);
  return m;
}

int64_t cAtomRepeat3D::Copies() const
{
  const int64_t own = positions.empty() ? 1 : int64_t(positions.size());
  return own * InnerCopies(element.get());
}

void cAtomRepeat3D::Draw(uint32_t flags)
{
  if (!element)
    return;
  if (positions.empty()) {
    element->Draw(flags);
    return;
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    const cMatrix3D m = CopyMatrix(i);
    // CopyMatrix places a copy from the element's own position, not from the previous copy;
    // without the matching pop the placements would pile up.
    CurrentTrap->PushMatrix();
    CurrentTrap->MultMatrix(m.m);
    element->Draw(flags);
    CurrentTrap->PopMatrix();
  }
}

void cAtomRepeat3D::EnumPoints()
{
  if (!element)
    return;
  if (positions.empty()) {
    element->EnumPoints();
    return;
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    PushPointMatrix(CopyMatrix(i));
    element->EnumPoints();
    PopPointMatrix();
  }
}

void cAtomRepeat3D::Transform3D(const cMatrix3D &matrix)
{
  if (element)
    element->Transform3D(matrix);
  // The positions move with the element because CopyMatrix uses their differences from the first
  // one: scaling by 2 turns a spacing of 5 into 10. Left alone, the scaled copies would keep the
  // old spacing.
  for (RepeatPosition &p : positions) {
    cVector3D v{p.x, p.y, p.z};
    Matrix3DTransformPoint(matrix, v);
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
  }
}

void cAtomRepeat3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  if (!element)
    return;
  if (positions.empty()) {
    element->ExtentPoints(outer, box);
    return;
  }
  for (size_t i = 0; i < positions.size(); ++i) {
    cMatrix3D m = CopyMatrix(i);
    // The copy's own placement applies first and the outer one after it; a repeat inside a repeat
    // passes its combined matrix down the same way.
    if (outer)
      Matrix3DMultiply(m, *outer);
    element->ExtentPoints(&m, box);
  }
}

bool cAtomRepeat3D::Save(cVirtualArc &arc)
{
  // The order of this chain is the record layout that Load reads back. A repeat without an element
  // fails before a byte is written.
  if (!element || !SaveHeader(arc) || !arc.WriteValue<uint8_t>(kVersion) || !element->Save(arc) ||
      !arc.WriteValue<int32_t>(int32_t(positions.size())))
    return false;
  for (const RepeatPosition &p : positions)
    if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z) || !arc.WriteValue(p.turn))
      return false;
  return true;
}

bool cAtomRepeat3D::Load(cVirtualArc &arc)
{
  if (!LoadHeader(arc))
    return false;
  uint8_t version = 0;
  if (!arc.ReadValue(version) || (version != kVersion && version != kOldVersion))
    return false;
  // The element may be a repeat or a group holding one: the nesting is bounded as for groups.
  cLoadNestingScope nesting;
  // The scope object has to exist before ReadAtom, which can come back into this function for a
  // nested repeat, and it lasts until this Load returns.
  if (nesting.TooDeep())
    return false;
  // Reading goes into locals so that a record failing halfway leaves the present element and
  // positions in place.
  std::vector<RepeatPosition> read;
  std::unique_ptr<cAtom> readElement;
  if (version == kVersion) {
    readElement.reset(ReadAtom(arc));
    int32_t count = 0;
    // Sixteen bytes are the four floats of a position. Asking for them before the resize keeps a
    // false count from allocating for data that is not there.
    if (!readElement || !arc.ReadValue(count) || count < 0 || count > kMaxPositions ||
        !arc.HasBytes(uint64_t(count) * 16))
      return false;
    read.resize(size_t(count));
    for (RepeatPosition &p : read)
      if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z) || !arc.ReadValue(p.turn))
        return false;
  } else {
    cMatrix3D step, place;
    int32_t unused = 0, k = 0;
    // k steps make k + 1 positions, so k = 999 is the largest that stays within kMaxPositions.
    if (!Matrix3DLoad(step, arc) || !Matrix3DLoad(place, arc) || !arc.ReadValue(unused) || !arc.ReadValue(k) ||
        k < 0 || k >= kMaxPositions)
      return false;
    for (double v : place.m)
      if (!std::isfinite(v))
        return false;
    readElement.reset(ReadAtom(arc));
    if (!readElement)
      return false;
    if (!PlacementInRange(*readElement, place)) {
      TracePrintf("A repeat's placement carries its element beyond the range of coordinates: the record is refused.\n");
      return false;
    }
    readElement->Transform3D(place);
    // The point is stepped before it is stored: a step of (5, 0, 0) with k = 2 gives x = 5, 10,
    // 15. Placement is relative to the first of these, so the first copy still stands where place
    // put the element.
    cVector3D at{0, 0, 0};
    for (int32_t i = 0; i <= k; ++i) {
      Matrix3DTransformPoint(step, at);
      read.push_back({at.x, at.y, at.z, 0.0f});
    }
  }
  for (const RepeatPosition &p : read)
    if (!Finite(p))
      return false;
  readElement->next = nullptr;
  element = std::move(readElement);
  positions = std::move(read);
  // Checked once the members are filled, because Copies() counts through them. A repeat of 1000
  // positions around another of 1000 reaches exactly 1000000 and passes; a further level of two is
  // refused.
  if (Copies() > kMaxCopies) {
    TracePrintf("A repeat would draw %lld copies (at most %lld): the record is refused.\n",
                static_cast<long long>(Copies()), static_cast<long long>(kMaxCopies));
    return false;
  }
  return true;
}

cAtom *cAtomRepeat3D::Clone() const
{
  if (!element)
    return nullptr;
  std::unique_ptr<cAtom> copy(element->Clone());
  if (!copy)
    return nullptr;
  auto *repeat = new cAtomRepeat3D;
  repeat->element = std::move(copy);
  repeat->element->next = nullptr;
  repeat->positions = positions;
  return repeat;
}

int32_t cAtomRepeat3D::Edit(void *parentWindow, void *)
{
  if (!Editor())
    return 0;
  return Editor()(*this, parentWindow);
}

void cAtomRepeat3D::ReleaseGL()
{
  if (element)
    element->ReleaseGL();
}

// The repeat has no colour of its own: the colour calls go to the one shared element, so a change
// shows on every copy.
cColor3D *cAtomRepeat3D::GetColor() { return element ? element->GetColor() : nullptr; }

void cAtomRepeat3D::SetColor(const cColor3D *material, uint32_t flags)
{
  if (element)
    element->SetColor(material, flags);
}

void cAtomRepeat3D::RegisterColors()
{
  if (element)
    element->RegisterColors();
}

// ---- creation and conversion -----------------------------------------------------------------------

cAtomRepeat3D *cAtomRepeat3D::Create(cAtom *element, int32_t count, const cVertex3D *points, int32_t n)
{
  if (!element || count <= 0 || !points)
    return nullptr;
  std::vector<RepeatPosition> positions;
  // Points (0, 0, 0) and (5, 0, 0) with n = 4 give x = 0, 5, 10, 15, computed from the index so
  // that rounding does not build up. With n of zero or less the two points simply become two
  // copies.
  if (n > 0 && count == 2) {
    const int32_t copies = std::min(n, kMaxPositions);
    const cVertex3D &a = points[0], &b = points[1];
    for (int32_t i = 0; i < copies; ++i)
      positions.push_back({a.x + float(i) * (b.x - a.x), a.y + float(i) * (b.y - a.y), a.z + float(i) * (b.z - a.z), 0});
  } else {
    for (int32_t i = 0; i < std::min(count, kMaxPositions); ++i)
      positions.push_back({points[i].x, points[i].y, points[i].z, 0});
  }
  // Tested before the element is touched, since a null answer leaves it with the caller.
  if (int64_t(positions.size()) * InnerCopies(element) > kMaxCopies)
    return nullptr;
  auto *repeat = new cAtomRepeat3D;
  repeat->positions = std::move(positions);
  repeat->DrawTurns(RepeaterRandomTurn());
  element->next = nullptr;
  repeat->element.reset(element);
  return repeat;
}

void cAtomRepeat3D::DrawTurns(bool random)
{
  for (RepeatPosition &p : positions)
    p.turn = random ? RepeaterTurn(NextTurnNumber()) : 0.0f;
}

cAtomList *cAtomRepeat3D::ToGroup() const
{
  if (!element)
    return nullptr;
  auto group = std::make_unique<cAtomList>();
  const size_t copies = positions.empty() ? 1 : positions.size();
  for (size_t i = 0; i < copies; ++i) {
    cAtom *copy = element->Clone();
    if (!copy)
      return nullptr;
    if (!positions.empty())
      copy->Transform3D(CopyMatrix(i));
    if (!group->Append(copy)) {
      delete copy;
      return nullptr;
    }
  }
  return group.release();
}
