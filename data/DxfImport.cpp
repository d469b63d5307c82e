// The DXF reader: pairs, sections, the four entity readers and the element builders.
#include "DxfImport.h"
#include "FileAccess.h"

#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "cAtomGrid3D.h"
#include "cAtomLine3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cMatrix3D.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace {
constexpr const char *kKeywords[] = {"SECTION", "HEADER", "TABLES",   "BLOCKS",  "ENTITIES", "ENDSEC",  "EOF",
                                     "TABLE",   "ENDTAB", "BLOCK",    "ENDBLK",  "$ACADVER", "$ANGDIR", "LINE",
                                     "POLYLINE", "3DFACE", "VERTEX",  "INSERT",  "CIRCLE",   "ARC",     "SEQEND"};
constexpr float kDegree = 0.017453294f;
constexpr int kPolylineMesh = 16, kPolylineClosed = 1, kPolylinePolyface = 64;

// A block name as the inserts look it up: ASCII letters upper-cased, as element names compare.
std::string UpperAscii(std::string text)
{
  for (char &c : text)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return text;
}
} // namespace

DxfKeyword DxfKeywordOf(const char *text)
{
  for (int i = 0; i < int(std::size(kKeywords)); ++i)
    if (std::strcmp(text, kKeywords[i]) == 0)
      return DxfKeyword(i);
  return kDxfNone;
}

// =============================================================================================
// The format reader
// =============================================================================================

DxfFileIn::DxfFileIn(std::unique_ptr<std::istream> stream) : in(std::move(stream)) {}
DxfFileIn::~DxfFileIn() = default;

int DxfFileIn::InsertBlock(const std::string &, const cVector3D &, const cVector3D &, double) { return 1; }
int DxfFileIn::AddLines(int, cVertex3D *) { return 1; }
int DxfFileIn::AddPolyline(int, cVertex3D *, bool) { return 1; }
int DxfFileIn::AddPolygonMesh(int, cVertex3D *, int) { return 1; }
int DxfFileIn::EndBlock() { return 1; }
int DxfFileIn::BeginBlock() { return 1; }
void DxfFileIn::Trace(const char *, ...) {}

bool DxfFileIn::ReadTextLine()
{
  if (!in || !*in)
    return false;
  // getline sets failbit when the line does not fit: a line longer than 511 characters ends the
  // import as a read failure.
  in->getline(value, kLineLength);
  if (in->fail())
    return false;
  size_t n = std::strlen(value);
  while (n && (value[n - 1] == '\n' || value[n - 1] == '\r' || value[n - 1] == ' '))
    value[--n] = 0;
  intValue = std::atoi(value);
  floatValue = float(std::atof(value));
  return true;
}

int DxfFileIn::ReadPair()
{
  for (;;) {
    if (!ReadTextLine())
      return -1;
    const int groupCode = intValue;
    if (!ReadTextLine())
      return -1;
    if (groupCode == 999)
      continue;
    code = groupCode;
    keyword = DxfKeywordOf(value);
    return code;
  }
}

bool DxfFileIn::FindSection(DxfKeyword wanted)
{
  in->clear();
  in->seekg(0);
  for (;;) {
    if (ReadPair() < 0)
      return false;
    if (code == 0 && keyword == kDxfEof)
      return false;
    if (code == 0 && keyword == kDxfSection) {
      if (ReadPair() < 0)
        return false;
      if (code == 2 && keyword == wanted)
        return true;
      if (code == 0 && keyword == kDxfEof)
        return false;
    }
  }
}

bool DxfFileIn::SkipCommonCode(int groupCode)
{
  switch (groupCode) {
  case 2: name = value; return true;
  case 6: case 8: case 39: case 62: case 67: case 210: case 220: case 230: return true;
  default: return false;
  }
}

float DxfFileIn::Coordinate()
{
  if (!std::isfinite(floatValue))
    badValue = true;
  return floatValue;
}

template <class Use> int DxfFileIn::ReadEntityPairs(Use &&use)
{
  for (;;) {
    if (ReadPair() < 0)
      return -1;
    if (code == 0)
      return 0;
    if (!SkipCommonCode(code))
      use();
  }
}

int DxfFileIn::ReadLineEntity()
{
  int count = 0, last = -1; // `last`: the vertex started last, -1 when its corner was ignored
  bool batchBad = false;
  for (;;) {
    if (ReadPair() < 0)
      return -1;
    if (code == 0) {
      if (keyword == kDxfLine && count < kMaxVertices - 3)
        continue; // the next LINE goes on into the same batch
      if (batchBad)
        Trace("DXF: lines with a coordinate that is not a number skipped");
      else if (count)
        AddLines(count, vertices);
      return 0;
    }
    if (SkipCommonCode(code))
      continue;
    badValue = false;
    switch (code) {
    case 10:
    case 11:
      last = -1;
      if (count >= kMaxVertices)
        break; // an overlong batch: its further corners are ignored
      last = count++;
      vertices[last] = {};
      vertices[last].flags = code == 10 ? 0x8000 : 0;
      vertices[last].x = Coordinate();
      break;
    case 20: case 21: if (last >= 0) vertices[last].y = Coordinate(); break;
    case 30: case 31: if (last >= 0) vertices[last].z = Coordinate(); break;
    default: break;
    }
    batchBad = batchBad || badValue;
  }
}

int DxfFileIn::ReadPolyline()
{
  bool follow = true, abandoned = false;
  int flags = 0, count = 0, rows = 0, columns = 0;
  badValue = false;
  // The POLYLINE's own pairs, then its VERTEX records.
  const int header = ReadEntityPairs([&] {
    switch (code) {
    case 66: if (intValue == 0) follow = false; break;
    case 70: flags = intValue; break;
    case 71: rows = intValue; break;
    case 72: columns = intValue; break;
    case 73: case 74: case 75: if (intValue) abandoned = true; break; // smooth surfaces
    default: break;
    }
  });
  if (header < 0)
    return -1;
  while (follow) {
    if (keyword == kDxfEndsec || keyword == kDxfEof)
      return 0;
    if (keyword == kDxfSeqend) {
      follow = false;
      if (ReadPair() < 0) // on to the next object
        return -1;
      while (code != 0)
        if (ReadPair() < 0)
          return -1;
      break;
    }
    if (keyword != kDxfVertex)
      break; // another object: the polyline ends at it
    cVertex3D vertex;
    ++count;
    const int read = ReadEntityPairs([&] {
      switch (code) {
      case 10: vertex.x = Coordinate(); break;
      case 20: vertex.y = Coordinate(); break;
      case 30: vertex.z = Coordinate(); break;
      default: break;
      }
    });
    if (read < 0)
      return -1;
    // Past the buffer the vertices are counted, never stored: the polyline is abandoned.
    if (count <= kMaxVertices)
      vertices[count - 1] = vertex;
    if (count >= kMaxVertices)
      abandoned = true;
  }
  if (abandoned) {
    Trace("DXF: POLYLINE of %d vertices or with a smooth surface skipped", count);
    return 0;
  }
  if (badValue) {
    Trace("DXF: POLYLINE with a coordinate that is not a number skipped");
    return 0;
  }
  if (flags & kPolylinePolyface) {
    // Its face records are vertices at the origin: no polygon of them.
    Trace("DXF: polyface mesh of %d records skipped", count);
    return 0;
  }
  if (flags & kPolylineMesh) {
    // The mesh's row length is its N count when M x N is the vertex count; else two rows.
    const int split = rows >= 2 && columns >= 2 && int64_t(rows) * columns == count ? columns : count / 2;
    AddPolygonMesh(count, vertices, split);
  } else {
    AddPolyline(count, vertices, (flags & kPolylineClosed) != 0);
  }
  return 0;
}

int DxfFileIn::Read3DFace()
{
  cVertex3D corners[4] = {};
  int count = 0;
  badValue = false;
  const int read = ReadEntityPairs([&] {
    if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23) || (code >= 30 && code <= 33)) {
      const int corner = code % 10;
      float &c = code < 20 ? corners[corner].x : code < 30 ? corners[corner].y : corners[corner].z;
      c = Coordinate();
      count = std::max(count, corner + 1);
    }
  });
  if (read < 0)
    return -1;
  if (badValue) {
    Trace("DXF: 3DFACE with a coordinate that is not a number skipped");
    return 0;
  }
  if (count >= 3)
    AddPolyline(count, corners, true);
  return 0;
}

int DxfFileIn::ReadInsert()
{
  cVector3D point{0, 0, 0}, scales{1, 1, 1};
  double rotation = 0;
  name.clear();
  badValue = false;
  const int read = ReadEntityPairs([&] {
    switch (code) {
    case 10: point.x = Coordinate(); break;
    case 20: point.y = Coordinate(); break;
    case 30: point.z = Coordinate(); break;
    case 41: scales.x = Coordinate(); break;
    case 42: scales.y = Coordinate(); break;
    case 43: scales.z = Coordinate(); break;
    case 50:
      rotation = Coordinate() * kDegree;
      if (angleDirection != 0)
        rotation = -rotation;
      break;
    default: break;
    }
  });
  if (read < 0)
    return -1;
  if (badValue) {
    Trace("DXF: INSERT with a value that is not a number skipped");
    return 0;
  }
  if (!name.empty())
    InsertBlock(name, point, scales, rotation);
  return 0;
}

int DxfFileIn::ReadEntityAt()
{
  switch (keyword) {
  case kDxfLine: return ReadLineEntity();
  case kDxfPolyline: return ReadPolyline();
  case kDxf3DFace: return Read3DFace();
  case kDxfInsert: return ReadInsert();
  default: return 1;
  }
}

bool DxfFileIn::ReadSections()
{
  Trace("VARS");
  if (!FindSection(kDxfHeader))
    return false;
  for (;;) {
    if (ReadPair() < 0)
      return false;
    Trace("VAR %-80s", value);
    if (code == 0)
      break;
    if (code == 9 && keyword == kDxfAngdir) {
      if (ReadPair() < 0)
        return false;
      if (code == 70)
        angleDirection = intValue;
    }
  }

  Trace("BLOCKS");
  inBlock = 1;
  if (FindSection(kDxfBlocks)) {
    bool again = false; // the pair at hand begins an object still to dispatch
    for (;;) {
      if (!again && ReadPair() < 0)
        break;
      again = false;
      Trace("BLOCK CODE %-80s", value);
      if (code != 0)
        continue;
      if (keyword == kDxfEndsec || keyword == kDxfEof)
        break;
      if (keyword == kDxfBlock) {
        BeginBlock();
        // The block's own pairs: its name is its group 2.
        blockName.clear();
        // The file may end inside the block's pairs: the pair then still at hand is the block's
        // own, which must not be dispatched again.
        int read;
        while ((read = ReadPair()) >= 0 && code != 0)
          if (code == 2)
            blockName = value;
        if (read < 0)
          break;
        again = true;
        continue;
      }
      if (keyword == kDxfEndblk) {
        EndBlock();
        name.clear();
        blockName.clear();
        continue;
      }
      const int read = ReadEntityAt();
      if (read < 0)
        break;
      again = read == 0;
    }
  }

  Trace("ENTITIES");
  inBlock = 0;
  if (!FindSection(kDxfEntities))
    return false;
  bool again = false;
  for (;;) {
    if (!again && ReadPair() < 0)
      return false;
    again = false;
    Trace("ENTITIES CODE: %-80s", value);
    if (code != 0)
      continue;
    if (keyword == kDxfEndsec || keyword == kDxfEof)
      return true;
    const int read = ReadEntityAt();
    if (read < 0)
      return false;
    again = read == 0;
  }
}

// =============================================================================================
// The element builder
// =============================================================================================

void CountElementWeight(cAtom *element, int64_t &elements, int64_t &vertices)
{
  std::vector<cAtom *> stack{element};
  while (!stack.empty()) {
    cAtom *e = stack.back();
    stack.pop_back();
    if (!e)
      continue;
    if (e->IsList()) {
      for (cAtom *c = static_cast<cAtomList *>(e)->First(); c; c = c->next)
        stack.push_back(c);
      continue;
    }
    ++elements;
    vertices += e->VertexCount();
  }
}

DxfFileIn3D::DxfFileIn3D(cAtomList *result, const std::string &path)
    : DxfFileIn(mdlt::StatFile(path) ? std::make_unique<std::ifstream>(path, std::ios::binary)
                                     : std::make_unique<std::ifstream>()), // only a regular file
      result(result),
      blocks(std::make_unique<cAtomList>())
{
  if (!static_cast<std::ifstream &>(*in).is_open()) {
    const std::string message = ResourceText(40014).value_or("Impossible d'ouvrir le fichier");
    myErrorMsg("%s [%s]", message.c_str(), path.c_str());
    return;
  }
  Run(path);
}

DxfFileIn3D::DxfFileIn3D(cAtomList *result, std::unique_ptr<std::istream> stream, const std::string &shownName)
    : DxfFileIn(std::move(stream)), result(result), blocks(std::make_unique<cAtomList>())
{
  Run(shownName);
}

DxfFileIn3D::~DxfFileIn3D() = default;

void DxfFileIn3D::Run(const std::string &shownName)
{
  succeeded = ReadSections();
  if (!succeeded)
    myErrorMsg("Cannot import DXF file %s", shownName.c_str());
}

void DxfFileIn3D::Trace(const char *format, ...)
{
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ++traceLines;
  TracePrintf("%s\n", line);
}

void DxfFileIn3D::AddElement(cAtom *element)
{
  if (!element)
    return;
  if (inBlock && !pending) {
    delete element;
    return;
  }
  int64_t e = 0, v = 0;
  CountElementWeight(element, e, v);
  heldElements += e;
  heldVertices += v;
  cAtomList *to = inBlock ? pending.get() : result;
  to->Prepend(element);
  to->modified = true;
  if (inBlock) {
    pendingElements += e;
    pendingVertices += v;
  }
}

int DxfFileIn3D::AddLines(int count, cVertex3D *v)
{
  if (count < 2)
    return 1;
  AddElement(cAtomLine3D::Create(count, v));
  return 1;
}

int DxfFileIn3D::AddPolyline(int count, cVertex3D *v, bool closed)
{
  if (count < 2)
    return 1;
  for (int i = 0; i < count; ++i)
    v[i].flags = 0;
  if (count >= 3 && closed)
    AddElement(cAtomPolyg3D::Create(count, v));
  else
    AddElement(cAtomLine3D::Create(count, v));
  return 1;
}

int DxfFileIn3D::AddPolygonMesh(int count, cVertex3D *v, int columns)
{
  if (count <= 3 || columns < 2)
    return 1;
  for (int i = 0; i < count; ++i)
    v[i].flags = 0;
  v[columns].flags = 0x4000;
  const int used = count / columns * columns;
  cAtomGrid3D *grid = cAtomGrid3D::CreateFromRows(used, v);
  if (!grid)
    Trace("DXF: polygon mesh of %d vertices gives no grid", count);
  AddElement(grid);
  return 1;
}

int DxfFileIn3D::BeginBlock()
{
  pending = std::make_unique<cAtomList>();
  pending->modified = true;
  pendingDepth = 0;
  pendingElements = pendingVertices = 0;
  return 1;
}

int DxfFileIn3D::EndBlock()
{
  if (!pending || !pending->First())
    return 1; // an empty block stays pending until the next BLOCK
  if (blockName.empty()) {
    pending.reset();
    return 1;
  }
  cAtomList *block = pending.release();
  block->SetName(blockName.substr(0, 31).c_str(), true);
  blocks->Prepend(block);
  blockWeights.push_back({block, {pendingDepth, pendingElements, pendingVertices}});
  blocksByName[UpperAscii(blockName)] = block;
  return 1;
}

int DxfFileIn3D::InsertBlock(const std::string &blockToInsert, const cVector3D &point, const cVector3D &scales,
                             double rotation)
{
  const auto found = blocksByName.find(UpperAscii(blockToInsert));
  cAtomList *block = found == blocksByName.end() ? nullptr : found->second;
  if (!block) {
    Trace("DXF: INSERT of an unknown block %s", blockToInsert.c_str());
    return 1;
  }
  Weights weight{};
  for (const auto &[b, w] : blockWeights)
    if (b == block)
      weight = w;
  // A block bomb (blocks inserting blocks many times over) stops at a nesting depth and at the
  // import's budget of elements and vertices.
  const int depth = weight.depth + 1;
  if (depth > kMaxInsertDepth || heldElements + weight.elements > kElementBudget ||
      heldVertices + weight.vertices > kVertexBudget) {
    Trace("DXF: INSERT of %s refused: nesting %d, %lld elements and %lld vertices beyond the import's bounds",
          blockToInsert.c_str(), depth, static_cast<long long>(heldElements + weight.elements),
          static_cast<long long>(heldVertices + weight.vertices));
    return 1;
  }
  cAtom *clone = block->Clone();
  if (!clone)
    return 1;
  // As DXF places a block: scaled, then turned about Z, then moved (points as row vectors).
  cMatrix3D m;
  Matrix3DScale(m, scales.x, scales.y, scales.z);
  Matrix3DRotateZ(m, rotation);
  Matrix3DTranslate(m, point.x, point.y, point.z);
  clone->TransformAll(m);
  if (inBlock && pending)
    pendingDepth = std::max(pendingDepth, depth);
  AddElement(clone);
  return 1;
}
