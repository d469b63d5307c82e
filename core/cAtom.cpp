// The element base: counters, protocol defaults, names, the common header and the measures.
#include "cAtom.h"

#include "AtomStream.h"
#include "CaseFold.h"
#include "PickHost.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "UserMessages.h"
#include "Utf8Text.h"
#include "Vectors.h"
#include "cMatrix2D.h"
#include "cAtomList.h"
#include "cMatrix3D.h"
#include "cVertex.h"
#include "BlockCache.h"
#include "cVirtualArc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>
#include <vector>

int32_t AtomSerialCounter = 1;
int32_t SelectionCounter = 1;
bool RotateWithTransform = true;

namespace {

constexpr double kTwoPi = 6.28318530718;
constexpr double kRadToDeg = 57.29577951307855;

} // namespace

double AddRotation(double roty, double angle) { return std::fmod(roty + angle, kTwoPi); }

// ---- protocol defaults ---------------------------------------------------------------------------

// ---- element memory ----------------------------------------------------------------------------
//
// Freed element blocks are kept per thread (BlockCache.h) and handed out again before malloc
// is asked. Sanitizer builds go to malloc every time, so that a use after delete is still caught.

namespace {

constexpr bool kCacheElementMemory = kBlockCacheInUse;

// Fine classes: an element's block is no larger than malloc's own for its size.
thread_local cBlockCache elementMemory(cBlockCache::kKeptBytes, cBlockCache::kFineStep); // closed at the thread's end

} // namespace

void *cAtom::operator new(size_t size)
{
  void *block = kCacheElementMemory ? elementMemory.Take(size) : std::malloc(size);
  if (!block)
    throw std::bad_alloc();
  return block;
}

void cAtom::operator delete(void *block, size_t size) noexcept
{
  if (!block)
    return;
  if (kCacheElementMemory)
    elementMemory.Give(block, size);
  else
    std::free(block);
}

void ForgetAtomHandles(cAtom *element); // AtomHandles.cpp

void cAtom::LeaveOnDelete()
{
  // Lists unlink their children before deleting them; an element deleted while a list still links
  // it leaves that list here, so the list never reaches freed memory.
  if (owner)
    if (auto *list = dynamic_cast<cAtomList *>(owner))
      list->Unlink(this);
  if (lastOf)
    lastOf->ForgetLast();
  if (handleSlot != 0)
    ForgetAtomHandles(this);
}

void cAtom::Draw(uint32_t) {}

void cAtom::DrawToDC(cDC *, uint32_t) {}

void cAtom::Transform3D(const cMatrix3D &matrix) { RotateWith2D(matrix); }

void cAtom::Transform2D(const cMatrix2D &matrix) { RotateWith3D(matrix); }

void cAtom::ExtentPoints(const cMatrix3D *, cBoundBox3D &) {}

void cAtom::ExtentPoints2D(const cMatrix2D *, cExtentBox2D &) {}

bool cAtom::MovePoints(const cConstruct *, const cVector3D &) { return false; }

bool cAtom::CanModify(int32_t, intptr_t) { return true; }

int32_t cAtom::Edit(void *, void *) { return 0; }

void cAtom::SetColor(const cColor3D *, uint32_t) {}

int32_t cAtom::Cut(cCutTool *) { return 0; }

void cAtom::Select(bool select) { selectionNumber = select ? SelectionCounter++ : 0; }

int32_t cAtom::GetVertex(int32_t, cVertex3D *) { return 0; }

void cAtom::SetVertexId(int32_t, int32_t) {}

int cAtom::LuaMethod(lua_State *state, const char *methodName)
{
  cScriptHost *host = ScriptHost();
  return host ? host->AtomLuaMethodDefault(state, *this, methodName) : 0;
}

int cAtom::LuaProperty(lua_State *state, const char *propertyName)
{
  cScriptHost *host = ScriptHost();
  return host ? host->AtomLuaPropertyDefault(state, *this, propertyName) : 0;
}

void cAtom::RotateWith3D(const cMatrix2D &matrix)
{
  if (RotateWithTransform)
    roty = AddRotation(roty, Matrix2DAngle(matrix));
}

void cAtom::RotateWith2D(const cMatrix3D &matrix)
{
  if (!RotateWithTransform)
    return;
  // A matrix that does not turn about the vertical axis (a move, a scale) has the angle -0, which
  // leaves a rotation within one turn as it is: the arc tangent and the remainder are spared.
  const float m0 = float(matrix.m[0]), m2 = float(matrix.m[2]);
  if (m2 == 0 && !std::signbit(m2) && m0 > kDegenerateLength && std::fabs(roty) < kTwoPi)
    return;
  roty = AddRotation(roty, Matrix3DAngleY(matrix));
}

// ---- fields -------------------------------------------------------------------------------------

void cAtom::SetName(const char *newName, bool upperCase)
{
  if (!newName || !*newName) {
    name.clear();
    return;
  }
  std::string_view view(newName);
  name.assign(view.substr(0, mdlt::Utf8CharactersLength(view, kMaxNameLength)));
  if (upperCase)
    mdlt::UpperAsciiInPlace(name); // ASCII letters only: the stored files were upper-cased in the "C" locale
}

void cAtom::AdoptName(const std::string &newName)
{
  // What SetName(newName.c_str(), true) keeps: the text ends at a NUL, keeps 30 characters (a
  // text of at most 30 bytes has no more) and is upper-cased.
  if (newName.empty()) {
    name.clear();
    return;
  }
  size_t n = newName.size();
  if (const void *nul = std::memchr(newName.data(), '\0', n))
    n = size_t(static_cast<const char *>(nul) - newName.data());
  if (n > kMaxNameLength)
    n = mdlt::Utf8CharactersLength(std::string_view(newName.data(), n), kMaxNameLength);
  name.assign(newName.data(), n);
  mdlt::UpperAsciiInPlace(name);
}

int cAtom::KindCode() const
{
  int32_t id = TypeId();
  if (id == ATOM_GROUP)
    return 3;
  return id < 49 ? 2 : 1;
}

void cAtom::DumpBase()
{
  TracePrintf("[virtual ATOM] uuid=%X\n", static_cast<unsigned>(serialNumber));
  TracePrintf("name=%s\n", name.c_str());
  TracePrintf("SN=%d\n", TypeId());
  TracePrintf("class=%x\n", classWord);
  TracePrintf("roty=%.2f\n", roty * kRadToDeg);
}

// ---- the common element header ---------------------------------------------------------------

namespace {

// Bytes a text of the string form writes as its own disk bytes in one piece: ASCII, under 255
// bytes (one length byte). A text that must be converted, or a longer one, goes field by field.
bool ShortAsciiText(const std::string &text)
{
  if (text.size() >= 255)
    return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

// Copies the string form of a ShortAsciiText to `out`; answers the byte after it.
unsigned char *PutShortText(unsigned char *out, const std::string &text)
{
  *out++ = static_cast<unsigned char>(text.size());
  if (!text.empty())
    __builtin_memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The header's text after its kind byte: none (0 and unknown kinds), the short (1) or the long
// form (2); an empty text read is none. A stored length above the limit of its form is refused by
// the readers (the bytes are skipped), and the record is then damaged: the load fails rather than
// lose the text silently.
[[gnu::noinline]] bool ReadHeaderText(cVirtualArc &arc, uint8_t kind, std::unique_ptr<std::string> &text)
{
  text.reset();
  if (kind != 1 && kind != 2)
    return true;
  std::string read;
  const bool ok = kind == 1 ? arc.ReadShortText(read) : arc.ReadLongText(read);
  if (!read.empty())
    text = std::make_unique<std::string>(std::move(read));
  return ok;
}

} // namespace

// Flattened: every element record starts here, and the small field writes then need no call.
// The usual header (ASCII name and text under 255 bytes) goes in one piece when the archive's
// window has room for it: the same bytes as the field by field writes below.
[[gnu::flatten]] bool cAtom::SaveHeader(cVirtualArc &arc)
{
  const int32_t typeId = TypeId();
  if (ShortAsciiText(name) && (!text || ShortAsciiText(*text))) {
    const size_t size = 4 + 1 + 4 + 1 + name.size() + 8 + 1 + (text ? 1 + text->size() : 0);
    if (unsigned char *const start = arc.WindowRoom(size)) {
      unsigned char *p = start;
      __builtin_memcpy(p, &typeId, 4);
      p[4] = kAtomHeaderVersionWritten;
      __builtin_memcpy(p + 5, &classWord, 4);
      p = PutShortText(p + 9, name);
      __builtin_memcpy(p, &roty, 8);
      p += 8;
      *p++ = text ? 2 : 0;
      if (text)
        p = PutShortText(p, *text);
      arc.PutWindow(size_t(p - start));
      return true;
    }
  }
  if (!arc.WriteValue<int32_t>(typeId) || !arc.WriteValue<uint8_t>(kAtomHeaderVersionWritten) ||
      !arc.WriteValue<uint32_t>(classWord) || !arc.WriteString(std::string_view(name), "element name") ||
      !arc.WriteValue<double>(roty))
    return false;
  if (!text)
    return arc.WriteValue<uint8_t>(0);
  return arc.WriteValue<uint8_t>(2) && arc.WriteString(std::string_view(*text), "element text");
}

namespace {

// The chain writer's distances, in elements ahead of the one being written. Walking the next links
// costs a fetch from the shared cache a step, about as long as writing one element takes, so the
// walk alone would bind the writer: lists are mostly made one element after another (a document
// read, elements drawn), their elements a steady step apart, and the lines kStrideAhead elements
// further on along that step are fetched too, so that the walkers' own steps find them (a wrong
// guess only fetches lines for nothing). The first kLinesAhead + 1 elements' lines are fetched
// before the first is written, then an element's lines kLinesAhead + 1 ahead of the one written;
// kFieldsAhead ahead, where those lines have arrived, the name's characters (a short name's lie in
// those lines already) and the text object; kTextAhead ahead the text's characters.
constexpr int kStrideAhead = 8;
constexpr int kLinesAhead = 6;
constexpr int kFieldsAhead = 3;
constexpr int kTextAhead = 1;
constexpr uintptr_t kLongestStride = 4096; // a larger step is no layout worth following

// The lines of an element that its header and a small kind's own fields occupy.
inline void FetchElementLines(const void *element)
{
  const char *at = static_cast<const char *>(element);
  __builtin_prefetch(at);
  __builtin_prefetch(at + 64);
  __builtin_prefetch(at + 128);
}

} // namespace

bool cAtom::SaveChain(cVirtualArc &arc, cAtom *first, bool selectedOnly)
{
  // Three walkers go ahead of the element written, each through next links whose lines were
  // fetched before it comes to them; the foremost also fetches along its last step.
  cAtom *lines = first, *fields = first, *texts = first;
  for (int i = 0; i < kLinesAhead && lines; ++i, lines = lines->next)
    FetchElementLines(lines);
  if (lines)
    FetchElementLines(lines); // the one the walker stands on: its next link is read at the first step
  for (int i = 0; i < kFieldsAhead && fields; ++i, fields = fields->next) {
    __builtin_prefetch(fields->name.data());
    if (fields->text)
      __builtin_prefetch(fields->text.get());
  }
  for (int i = 0; i < kTextAhead && texts; ++i, texts = texts->next)
    if (texts->text)
      __builtin_prefetch(texts->text->data());
  for (cAtom *c = first; c; c = c->next) {
    if (lines) {
      // Counted as addresses, not pointers: the guess may point anywhere (a fetch never faults).
      const uintptr_t from = reinterpret_cast<uintptr_t>(lines);
      lines = lines->next;
      if (lines) {
        FetchElementLines(lines);
        const uintptr_t at = reinterpret_cast<uintptr_t>(lines), step = at - from;
        if (step + kLongestStride < 2 * kLongestStride) // -kLongestStride < step < kLongestStride
          FetchElementLines(reinterpret_cast<const void *>(at + kStrideAhead * step));
      }
    }
    if (fields) {
      __builtin_prefetch(fields->name.data());
      if (fields->text)
        __builtin_prefetch(fields->text.get());
      fields = fields->next;
    }
    if (texts) {
      if (texts->text)
        __builtin_prefetch(texts->text->data());
      texts = texts->next;
    }
    if ((!selectedOnly || c->selectionNumber != 0) && !c->Save(arc))
      return false;
  }
  return true;
}

namespace {

// Bytes of a header with an empty name, the type id not counted: version, class word, name
// length, roty, text kind.
constexpr size_t kUnnamedHeaderBytes = 1 + 4 + 1 + 8 + 1;

// A version of the one-piece path: it stores the angle as a double.
constexpr bool DoubleAngleVersion(uint8_t version) { return version >= 54 && version <= kAtomHeaderVersionWritten; }

// The header's text after a kind byte that holds none: an element read keeps no text of before.
[[gnu::noinline]] bool DropHeaderText(std::unique_ptr<std::string> &text)
{
  text.reset();
  return true;
}

} // namespace

// The usual header in one piece when the window holds it: a version that stores the angle as a
// double, a name of at most 30 ASCII bytes without NUL (kept as it is, upper-cased). Anything else,
// and a header cut short, is read field by field (LoadHeaderByFields) with the same result; that
// path is kept out of this one, which every record of a list passes. Most elements have no name:
// their header is read here without a call; a name is read by LoadNamedHeader.
bool cAtom::LoadHeader(cVirtualArc &arc)
{
  const unsigned char *p = arc.PeekWindow(kUnnamedHeaderBytes);
  if (!p || !DoubleAngleVersion(p[0]))
    return LoadHeaderByFields(arc);
  if (p[5] != 0)
    return LoadNamedHeader(arc);
  AtomHeaderVersion = p[0];
  __builtin_memcpy(&classWord, p + 1, 4);
  name.clear();
  __builtin_memcpy(&roty, p + 6, 8);
  const uint8_t textKind = p[14];
  arc.SkipWindow(kUnnamedHeaderBytes);
  if (textKind == 1 || textKind == 2)
    return ReadHeaderText(arc, textKind, text);
  return text ? DropHeaderText(text) : true;
}

[[gnu::noinline]] bool cAtom::LoadNamedHeader(cVirtualArc &arc)
{
  const unsigned char *p = arc.PeekWindow(kUnnamedHeaderBytes);
  const uint8_t version = p[0], nameLength = p[5];
  if (nameLength > kMaxNameLength || !(p = arc.PeekWindow(kUnnamedHeaderBytes + nameLength)))
    return LoadHeaderByFields(arc);
  bool plain = true;
  for (size_t i = 0; i < nameLength; ++i)
    plain &= p[6 + i] != 0 && p[6 + i] < 0x80;
  if (!plain)
    return LoadHeaderByFields(arc);
  AtomHeaderVersion = version;
  __builtin_memcpy(&classWord, p + 1, 4);
  name.assign(reinterpret_cast<const char *>(p + 6), nameLength); // in place: no text made a record
  mdlt::UpperAsciiInPlace(name);
  __builtin_memcpy(&roty, p + 6 + nameLength, 8);
  const uint8_t textKind = p[6 + nameLength + 8];
  arc.SkipWindow(kUnnamedHeaderBytes + nameLength);
  if (textKind != 1 && textKind != 2) {
    text.reset();
    return true;
  }
  return ReadHeaderText(arc, textKind, text);
}

[[gnu::noinline, gnu::flatten]] bool cAtom::LoadHeaderByFields(cVirtualArc &arc)
{
  AtomHeaderVersion = 1; // a record whose version byte cannot be read counts as version 1
  uint8_t version = 0;
  if (!arc.ReadValue(version))
    return false;
  AtomHeaderVersion = version;
  if (version < kAtomHeaderVersionOldest || version > kAtomHeaderVersionWritten) {
    ReportAtomStreamError("Serialization Sequence Error", "error");
    return false;
  }
  if (!arc.ReadValue(classWord))
    return false;
  std::string newName;
  if (!arc.ReadStdString(newName, kMaxNameLength + 1))
    return false;
  AdoptName(newName);
  if (version < 54) {
    float angle = 0;
    if (!arc.ReadValue(angle))
      return false;
    roty = angle;
  } else if (!arc.ReadValue(roty)) {
    return false;
  }
  uint8_t textKind = 0;
  if (!arc.ReadValue(textKind))
    return false;
  return ReadHeaderText(arc, textKind, text);
}

void cAtom::CopyHeader(const cAtom &source)
{
  SetName(source.Name(), true);
  roty = source.roty;
  classWord = source.classWord;
  text = source.text ? std::make_unique<std::string>(*source.text) : nullptr;
  next = nullptr;
}

// ---- measures ------------------------------------------------------------------------------------

int32_t cAtom::GeometryChecksum()
{
  if (TypeId() > 1009)
    return TypeId() * 9199;
  cPickHost *host = PickHost();
  if (!host || !host->PushSpreadContext())
    return 0;
  host->SetPickElement(this);
  EnumPoints();
  double sum = host->PopSpreadContext();
  if (sum >= 1e99)
    return 0; // no point reported
  double rounded = std::floor(sum + 0.499);
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

int32_t cAtom::LengthInfo(std::string &out)
{
  int32_t id = TypeId();
  if (!Name() || !(id == ATOM_VOLOFFSET3D || (id == ATOM_GRID3D && classWord != 0)))
    return 0;
  int32_t count = VertexCount();
  if (count < 2)
    return 0;
  std::vector<cVertex3D> kept;
  for (int32_t i = 0; i < count; ++i) {
    cVertex3D v;
    int32_t vertexId = GetVertex(i, &v);
    if (vertexId != 0) {
      v.id = static_cast<uint16_t>(vertexId);
      kept.push_back(v);
    }
  }
  if (kept.size() < 2)
    return 0;
  double lo = 0, lp = 0;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    double dx = kept[i + 1].x - kept[i].x, dy = kept[i + 1].y - kept[i].y, dz = kept[i + 1].z - kept[i].z;
    double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    lo += length;
    if (!(kept[i].id & 2)) // id bit 1 starts a span that is not visible
      lp += length;
  }
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "(Lo = %.2f, Lp = %.2f", lo, lp);
  out += buffer;
  if (kept.size() == 2) {
    out += ")";
  } else {
    // Half the length of the Newell normal of the closed polygon of the kept vertices.
    double nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
      const cVertex3D &a = kept[i];
      const cVertex3D &b = kept[(i + 1) % kept.size()];
      nx += (double(a.y) - b.y) * (double(a.z) + b.z);
      ny += (double(a.z) - b.z) * (double(a.x) + b.x);
      nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    std::snprintf(buffer, sizeof buffer, ", Sc = %.2f)", 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz));
    out += buffer;
  }
  return static_cast<int32_t>(kept.size());
}
