// The animator element: key blending, drawing and bounds under the blended matrix, the record,
// the clock passed down to nested animators, baking and creation from a selection.
#include "cAtomAnimator3D.h"

#include "PickContext.h"
#include "PickHost.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

constexpr uint8_t kKeyMarker = 1, kEndMarker = 0;

// A function-local static is built on first use, so an editor can be installed even during another
// file's static initialisation.
AnimatorEditorFn &Editor()
{
  static AnimatorEditorFn editor;
  return editor;
}

bool FiniteMatrix(const cMatrix3D &m)
{
  for (double v : m.m)
    if (!std::isfinite(v))
      return false;
  return true;
}

} // namespace

AnimatorEditorFn SetAnimatorEditor(AnimatorEditorFn editor) { return std::exchange(Editor(), std::move(editor)); }

// ---- element protocol ------------------------------------------------------------------------------

void cAtomAnimator3D::Dump()
{
  TraceWrite("Animator3D\n");
  cAtomList::Dump();
}

void cAtomAnimator3D::Draw(uint32_t flags)
{
  cGlTrapCall *trap = CurrentTrap;
  // A refusal skips the children too; it comes before PushMatrix, so pushes and pops stay
  // balanced.
  if (!trap->BeginElement(this))
    return;
  const cMatrix3D m = ComputeMatrix(progress);
  trap->PushMatrix();
  trap->MultMatrix(m.m);
  for (cAtom *c = children; c; c = c->next)
    c->Draw(flags);
  trap->PopMatrix();
}

void cAtomAnimator3D::EnumPoints()
{
  PushPointMatrix(base);
  for (cAtom *c = children; c; c = c->next) {
    SetPickElement(c);
    c->EnumPoints();
  }
  PopPointMatrix();
}

void cAtomAnimator3D::Transform3D(const cMatrix3D &matrix)
{
  modified = true;
  RotateWith2D(matrix);
  // ComputeMatrix applies the base after the blended key, so changing the base moves the whole
  // motion and the keys need no update.
  Matrix3DMultiply(base, matrix);
  Matrix3DMultiply(position, matrix);
}

void cAtomAnimator3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D m = ComputeMatrix(progress);
  if (outer)
    Matrix3DMultiply(m, *outer);
  for (cAtom *c = children; c; c = c->next)
    c->ExtentPoints(&m, box);
}

void cAtomAnimator3D::ExtentPointsNoLights(const cMatrix3D *outer, cBoundBox3D &box)
{
  cMatrix3D m = ComputeMatrix(progress);
  if (outer)
    Matrix3DMultiply(m, *outer);
  for (cAtom *c = children; c; c = c->next) {
    // A child group has to leave out its own lights, since the type test below sees direct
    // children only.
    if (c->IsList())
      if (auto *group = dynamic_cast<cAtomList *>(c)) {
        group->ExtentPointsNoLights(&m, box);
        continue;
      }
    if (c->TypeId() != ATOM_SPOT3D)
      c->ExtentPoints(&m, box);
  }
}

bool cAtomAnimator3D::Save(cVirtualArc &arc)
{
  if (!cAtomList::Save(arc) || !arc.WriteValue<uint8_t>(kVersion) || !Matrix3DSave(base, arc) ||
      !Matrix3DSave(position, arc) || !arc.WriteValue(reserved0) || !arc.WriteValue(startView) ||
      !arc.WriteValue(duration) || !arc.WriteValue(reserved1))
    return false;
  for (const cMatrix3D &key : keys)
    if (!arc.WriteValue<uint8_t>(kKeyMarker) || !Matrix3DSave(key, arc))
      return false;
  return arc.WriteValue<uint8_t>(kEndMarker) && arc.WriteValue<uint8_t>(0);
}

bool cAtomAnimator3D::Load(cVirtualArc &arc)
{
  if (!cAtomList::Load(arc))
    return false;
  uint8_t version = 0;
  cMatrix3D readPosition;
  if (!arc.ReadValue(version) || version != kVersion || !Matrix3DLoad(base, arc) || !Matrix3DLoad(readPosition, arc) ||
      !arc.ReadValue(reserved0) || !arc.ReadValue(startView) || !arc.ReadValue(duration) || !arc.ReadValue(reserved1))
    return false;
  keys.clear();
  for (;;) {
    uint8_t marker = 0;
    if (!arc.ReadValue(marker))
      return false;
    if (marker == kEndMarker)
      break;
    // position serves as scratch space for each key here; the element's own position waits in
    // readPosition until the loop ends.
    if (marker != kKeyMarker || !Matrix3DLoad(position, arc))
      return false;
    // A matrix of NaN or infinities would put the children nowhere: such a record is damaged.
    if (!FiniteMatrix(position))
      return false;
    keys.push_back(position);
  }
  position = readPosition;
  uint8_t end = 1;
  if (!arc.ReadValue(end) || end != 0 || !FiniteMatrix(base) || !FiniteMatrix(position))
    return false;
  progress = 0;
  startTime = 0;
  return true;
}

cAtom *cAtomAnimator3D::Clone() const
{
  // progress and startTime keep their defaults, so the copy starts at rest. A new stored field has
  // to be added here as well as in Save and Load.
  auto *copy = new cAtomAnimator3D;
  copy->CopyFrom(*this);
  copy->base = base;
  copy->position = position;
  copy->keys = keys;
  copy->reserved0 = reserved0;
  copy->startView = startView;
  copy->duration = duration;
  copy->reserved1 = reserved1;
  return copy;
}

int32_t cAtomAnimator3D::Edit(void *parentWindow, void *)
{
  if (!Editor()) {
    TraceWrite("Animator: the object animation dialog is not installed.\n");
    return 0;
  }
  return Editor()(*this, parentWindow);
}

// ---- keys --------------------------------------------------------------------------------------------

void cAtomAnimator3D::AddKey() { keys.push_back(position); }

bool cAtomAnimator3D::GetKey(int32_t n, cMatrix3D &out) const
{
  if (n < 1) {
    out = cMatrix3D{};
    return true;
  }
  if (n > KeyCount()) {
    out = cMatrix3D{};
    return false;
  }
  out = keys[size_t(n - 1)];
  return true;
}

void cAtomAnimator3D::ClearKeys()
{
  keys.clear();
  progress = 0;
}

cMatrix3D cAtomAnimator3D::ComputeMatrix(float x) const
{
  const int32_t n = KeyCount();
  // Not above 0 (NaN included): the rest position.
  if (n == 0 || !(x > 0.0f))
    return base;
  cMatrix3D result;
  if (x >= 1.0f) {
    result = keys.back();
  } else {
    // Key 0 is the identity, so n keys span n equal stretches. With 4 keys and x = 0.6, s = 2.4, e
    // = 2 and f = 0.4: 0.6 of key 2 plus 0.4 of key 3. Since x is below 1 here, e + 1 does not
    // pass the last key.
    const float s = x * float(n);
    const int32_t e = int32_t(std::floor(s));
    const float f = std::fmod(s, 1.0f);
    cMatrix3D low, high;
    GetKey(e, low);
    GetKey(e + 1, high);
    for (int i = 0; i < 16; ++i)
      result.m[i] = high.m[i] * f + low.m[i] * (1.0f - f);
  }
  // As x nears 0 the blend nears the identity, so the result runs without a jump into the bare
  // base returned at rest.
  Matrix3DMultiply(result, base);
  return result;
}

// ---- the clock -----------------------------------------------------------------------------------------

void cAtomAnimator3D::SetAnimation(int32_t mode, double value)
{
  switch (mode) {
  case 1:
    progress = float(value);
    break;
  case 2: {
    // For 10 keyframes over 20 seconds, value is 10 * 65536 + 20 = 655380; a start view of 3 then
    // gives startTime 3 * 20 / 10 = 6. Going through int64_t keeps counts of 32768 and more, whose
    // packed value would not fit a signed 32-bit integer.
    const auto packed = static_cast<uint32_t>(int64_t(value));
    const uint32_t count = packed >> 16, seconds = packed & 0xFFFFu;
    if (count == 0)
      return;
    startTime = float(startView) * float(seconds) / float(count);
    progress = 0;
    break;
  }
  case 3: {
    const auto t = float(value);
    // With startTime 6 and duration 5, t = 8.5 gives 0.5 and anything past 11 gives 1. A duration
    // under 0.1 is not divided by: progress stays 0 until the end time has passed, then jumps to
    // 1.
    if (t > duration + startTime)
      progress = 1;
    else if (t >= startTime && duration >= 0.1f)
      progress = (t - startTime) / duration;
    else
      progress = 0;
    break;
  }
  default:
    return;
  }
  // The early returns above skip this step. In modes 2 and 3 nested animators compute from their
  // own startView, startTime and duration, not from this one's.
  SetAnimationInList(mode, *this, value);
}

void cAtomAnimator3D::SetProgress(float x)
{
  progress = x;
  SetAnimationInList(1, *this, x);
}

void SetAnimationInList(int32_t mode, cAtomList &group, double value)
{
  for (cAtom *c = group.First(); c; c = c->next) {
    if (!c->IsList())
      continue;
    // An animator is a cAtomList too, so this test has to come first; SetAnimation then descends
    // into its children by itself.
    if (auto *animator = dynamic_cast<cAtomAnimator3D *>(c))
      animator->SetAnimation(mode, value);
    else if (auto *child = dynamic_cast<cAtomList *>(c))
      SetAnimationInList(mode, *child, value);
  }
}

void SetAnimationTimeInList(cAtomList &group, float seconds) { SetAnimationInList(3, group, seconds); }

// ---- structure -----------------------------------------------------------------------------------------

void BakeAnimatorsInGroup(cAtomList &group)
{
  for (cAtom *c = group.First(); c; c = c->next) {
    if (!c->IsList())
      continue;
    if (auto *animator = dynamic_cast<cAtomAnimator3D *>(c))
      animator->BakeTransform();
    else if (auto *child = dynamic_cast<cAtomList *>(c))
      BakeAnimatorsInGroup(*child);
  }
}

void cAtomAnimator3D::BakeTransform()
{
  // Nested animators are baked before this base reaches them. Transform3D then multiplies it into
  // the nested base, by now the identity, and leaves the nested children alone.
  for (cAtom *c = children; c; c = c->next) {
    if (c->IsList()) {
      if (auto *animator = dynamic_cast<cAtomAnimator3D *>(c))
        animator->BakeTransform();
      else if (auto *group = dynamic_cast<cAtomList *>(c))
        BakeAnimatorsInGroup(*group);
    }
    c->Transform3D(base);
  }
  // Without the reset the base would be applied a second time when the children are drawn.
  base = cMatrix3D{};
  position = cMatrix3D{};
  modified = true;
}

void cAtomAnimator3D::BakeBaseIntoChildren()
{
  // Unlike BakeTransform, this does not bake nested animators: they only take this base into their
  // own.
  for (cAtom *c = children; c; c = c->next)
    c->Transform3D(base);
  base = cMatrix3D{};
  position = cMatrix3D{};
  modified = true;
}

cAtomAnimator3D *cAtomAnimator3D::CreateFromSelection(cAtomList &group)
{
  cAtom *chain = group.TakeWhere([](const cAtom &e) { return e.selectionNumber != 0; });
  group.modified = true;
  if (!chain)
    return nullptr;
  // The new animator has an identity base and no keys, so it adds no movement of its own to the
  // children.
  auto *animator = new cAtomAnimator3D;
  animator->AppendChain(chain);
  return animator;
}
