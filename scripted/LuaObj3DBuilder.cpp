// The build state of scripted mesh elements and their 36 building methods.
#include "LuaObj3DBuilder.h"

#include "LuaAtom.h"

#include "CsgSolids.h"
#include "LuaColor.h"
#include "LuaVecMat.h"
#include "ProgramSettings.h"
#include "cColor3D.h"
#include "cPolygTess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace {

// Serves as the shortest length Obj3DNormalise divides by and as the per-axis distance within
// which interpolateNormals takes two positions as equal.
constexpr float kTiny = 1.0f / 8388608.0f; // 2^-23
// About 1/sqrt(3), so three components of this value make a vector of length 1.
constexpr float kFallback = 0.57735f;

} // namespace

// One state for the whole process, built at the first call. The matrix stack, normal, texture
// settings and open sequence belong to no element: they carry over from one call to the next until
// a method or ResetObj3DBuilder changes them.
cObj3DBuildState &Obj3DBuild()
{
  static cObj3DBuildState state;
  return state;
}

// Puts the shared state back to its start: normal along z, automatic texture coordinates, an
// identity matrix, no open sequence. Points left in b.sequence are not dropped here, since Begin
// clears them before use.
void ResetObj3DBuilder()
{
  cObj3DBuildState &b = Obj3DBuild();
  b.normal[0] = b.normal[1] = 0;
  b.normal[2] = 1;
  b.texCoord[0] = b.texCoord[1] = 0;
  b.textureMode = kTexAuto;
  b.textureOffset = 0;
  b.stack.top = 0;
  b.stack.LoadIdentity();
  b.sequenceKind = -1;
}

// The reference points into the shared stack, so a caller that wants to change the matrix copies
// it first and hands the result to SetTop.
const cMatrix3D &Obj3DTop() { return Obj3DBuild().stack.Top().transform; }

// The normal matrix is derived from the transform, so it is brought up to date before each read;
// reading it straight from the stack could give one that belongs to an earlier transform.
const cMatrix3D &Obj3DNormalMatrix()
{
  Obj3DBuild().stack.UpdateNormalMatrix();
  return Obj3DBuild().stack.Top().normalMatrix;
}

// Row vector times matrix, with the translation in m[12] to m[14]: under a pure shift by (5, 0, 0)
// the point (1, 2, 3) becomes (6, 2, 3). The input is read out before the first write, so in and
// out may be the same array.
void Obj3DTransformPoint(const float in[3], float out[3])
{
  const double *m = Obj3DTop().m;
  const double x = in[0], y = in[1], z = in[2];
  for (int c = 0; c < 3; ++c)
    out[c] = float(x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c]);
}

// Leaves the translation out, as a direction has no place, and does not restore the length;
// callers here follow it with Obj3DNormalise.
void Obj3DTransformNormal(const float in[3], float out[3])
{
  const double *m = Obj3DNormalMatrix().m;
  const double x = in[0], y = in[1], z = in[2];
  for (int c = 0; c < 3; ++c)
    out[c] = float(x * m[c] + y * m[4 + c] + z * m[8 + c]);
}

void Obj3DNormalise(float n[3])
{
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Written as a negated comparison so that a NaN length takes this branch too. A zero vector thus
  // comes out as the unit diagonal instead of dividing by zero.
  if (!(len > kTiny)) {
    n[0] = n[1] = n[2] = kFallback;
    return;
  }
  for (int i = 0; i < 3; ++i)
    n[i] /= len;
}

namespace {

// 0, 1 or 2: the dominant axis (ties go to the later axis).
int DominantAxis(const float n[3])
{
  const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
  if (ax > ay && ax > az)
    return 0;
  // The >= hands a tie of x and y to y: (1, 1, 0) answers 1, while (1, 1, 1) falls through to 2.
  if (ay > az && ay >= ax)
    return 1;
  return 2;
}

// Flat projection: p less the top matrix's translation, with the coordinate along the dominant
// axis of n dropped. With n = (0, 0, 1), p = (3, 4, 5) and a translation of (1, 0, 0), uv becomes
// (2, 4).
void Project(const float n[3], const float p[3], float uv[2], uint16_t mode, uint16_t offset)
{
  const double *m = Obj3DTop().m;
  const float q[3] = {float(p[0] - m[12]), float(p[1] - m[13]), float(p[2] - m[14])};
  switch (DominantAxis(n)) {
  case 0: uv[0] = q[2], uv[1] = q[1]; break;
  case 1: uv[0] = q[0], uv[1] = q[2]; break;
  default: uv[0] = q[0], uv[1] = q[1]; break;
  }
  if (mode & kTexSwap)
    std::swap(uv[0], uv[1]);
  // The low byte shifts u and the high byte v: an offset of 0x0203 adds 3 to u and 2 to v. This
  // comes after the swap, so the bytes belong to the final u and v.
  if (mode & kTexOffset) {
    uv[0] += float(offset & 0xFF);
    uv[1] += float(offset >> 8);
  }
}

} // namespace

// Projects with the current swap and offset bits even when kTexAuto is off, and without the factor
// of 10 that VertexAt applies for units 2.
void ProjectTexCoord(const float n[3], const float p[3], float uv[2])
{
  Project(n, p, uv, Obj3DBuild().textureMode, Obj3DBuild().textureOffset);
}

// Answers a 0-based index. The script methods add 1 before they hand it out. The append may move
// the vertex storage, so references to vertices taken earlier must not be used afterwards.
int32_t Obj3DAppendVertex(cObj3DView &parts, const float uv[2], const float n[3], const float p[3])
{
  cMultiVertex3D v;
  v.u = uv[0];
  v.v = uv[1];
  v.nx = n[0];
  v.ny = n[1];
  v.nz = n[2];
  v.x = p[0];
  v.y = p[1];
  v.z = p[2];
  parts.vertices.push_back(v);
  return int32_t(parts.vertices.size() - 1);
}

// Takes 0-based indices and gives the face the current colour. The face goes through
// AppendMergedFace, so it need not end up as an entry of its own in parts.faces.
void Obj3DAddFace(cObj3DView &parts, int32_t kind, std::vector<int32_t> indices)
{
  cMultiFace3D face;
  face.kind = int16_t(kind);
  face.colour = int16_t(parts.currentColour);
  face.indices = std::move(indices);
  AppendMergedFace(parts.faces, face, cAtomMulti3D::kMergeLimit);
}

namespace {

constexpr uint32_t kContourBit = 0x80000000u;
// Keeps the low 28 bits, which strips the contour mark and leaves vertex indices up to
// 268,435,455.
constexpr uint32_t kIndexMask = 0x0FFFFFFFu;

// The filled faces of a list with contour starts marked (bit 31), through the growable store.
void TessellateFace(cObj3DView &parts, const std::vector<uint32_t> &list)
{
  // Fewer than three points enclose no area, so no fill is made; outlines stored by the caller
  // stay.
  const int32_t count = int32_t(list.size());
  if (count < 3)
    return;
  cTrapVertexStore &store = TrapVertices();
  int32_t contourFirst = 0;
  for (int32_t p = 0; p < count; ++p) {
    const uint32_t index = list[size_t(p)] & kIndexMask;
    TrapVertex &t = store.At(p);
    // Each slot is reset before use, so flags of an earlier fill cannot leak in, and an index
    // beyond the mesh's vertices leaves a default vertex instead of reading out of bounds.
    t = TrapVertex{};
    if (index < parts.vertices.size()) {
      const cMultiVertex3D &v = parts.vertices[index];
      t.x = v.x, t.y = v.y, t.z = v.z, t.nx = v.nx, t.ny = v.ny, t.nz = v.nz, t.s = v.u, t.t = v.v;
    }
    // A mark counts when the contour before it has at least 3 points and at least 3 points remain.
    // With 6 points and a mark at p = 3, both 3 > 2 and 3 < 4 hold. A mark at p = 2 is passed
    // over, and its points run on in the same contour.
    if ((list[size_t(p)] & kContourBit) && p > contourFirst + 2 && p < count - 2) {
      t.flags = kTrapVertexContourStart;
      contourFirst = p;
    }
  }
  cPolygTess tess;
  tess.Tessellate(count);
  // Taken before the loop appends, as the base for mapping the tessellator's new slots to mesh
  // indices.
  const size_t firstNew = parts.vertices.size();
  // Vertices made where contours cross become vertices of the mesh.
  for (int32_t r = count; r < tess.vertexCount; ++r) {
    const TrapVertex &t = store.At(r);
    const float uv[2] = {t.s, t.t}, n[3] = {t.nx, t.ny, t.nz}, p[3] = {float(t.x), float(t.y), float(t.z)};
    Obj3DAppendVertex(parts, uv, n, p);
  }
  for (const cTessPrimitive &prim : tess.primitives) {
    if (prim.count < 3)
      continue;
    std::vector<int32_t> indices;
    indices.reserve(size_t(prim.count));
    for (int32_t k = 0; k < prim.count; ++k) {
      const int32_t slot = tess.indices[size_t(prim.first + k)];
      // Slots below count are input points and map back to their own mesh vertex, so the fill
      // shares vertices with the outline. Higher slots are the added ones: with count 8 and
      // firstNew 20, slot 9 is vertex 21.
      indices.push_back(slot < count ? int32_t(list[size_t(slot)] & kIndexMask) : int32_t(firstNew + size_t(slot - count)));
    }
    cMultiFace3D face;
    // Fill primitives are stored under the negated kind.
    face.kind = int16_t(-prim.kind);
    face.colour = int16_t(parts.currentColour);
    face.indices = std::move(indices);
    parts.faces.push_back(std::move(face)); // never merged
  }
}

} // namespace

namespace {
// The sign marks a contour start and is no part of the index: 5 and -5 both give 4. The inputs are
// clamped to INT32_MIN + 1 or above where scripts supply them, so the negation cannot overflow.
int32_t VertexOfOneBased(int32_t k) { return (k < 0 ? -k : k) - 1; }
} // namespace

void Obj3DCloseFace(cObj3DView &parts, int32_t kind, std::vector<int32_t> &&oneBased)
{
  // The list is turned into the face's indices in place, no second list made, when it holds no
  // spare room (a face's room is what the mesh budget counts; a copy takes no more than its
  // indices).
  if (kind == -9 || oneBased.capacity() != oneBased.size()) {
    // The other overload makes a list reserved to its exact size. Kind -9 has to go there as well,
    // because turning the list into indices in place would lose the signs that separate its
    // contours.
    Obj3DCloseFace(parts, kind, std::as_const(oneBased));
    return;
  }
  for (int32_t &k : oneBased)
    k = VertexOfOneBased(k);
  Obj3DAddFace(parts, kind, std::move(oneBased));
}

// Kind -9 gives two sets of faces: each contour as an outline of kind -9, then the triangulated
// fill over all contours together. Other kinds give one face, and the signs are ignored.
void Obj3DCloseFace(cObj3DView &parts, int32_t kind, const std::vector<int32_t> &oneBased)
{
  const auto vertexOf = VertexOfOneBased;
  if (kind != -9) {
    std::vector<int32_t> indices;
    indices.reserve(oneBased.size());
    for (int32_t k : oneBased)
      indices.push_back(vertexOf(k));
    Obj3DAddFace(parts, kind, std::move(indices));
    return;
  }
  std::vector<int32_t> contour;
  std::vector<uint32_t> list;
  for (int32_t k : oneBased) {
    // A negative entry closes the contour before it: {1, 2, 3, -4, 5, 6} gives outlines {0, 1, 2}
    // and {3, 4, 5}. A negative first entry closes nothing, as no contour is open yet.
    if (k < 0 && !contour.empty()) {
      Obj3DAddFace(parts, -9, std::move(contour));
      // A moved-from vector holds an unspecified value; clearing makes it a known empty list for
      // the next contour.
      contour.clear();
    }
    contour.push_back(vertexOf(k));
    // The same points in one flat list, with the sign carried over as bit 31 for TessellateFace.
    list.push_back((uint32_t(vertexOf(k)) & kIndexMask) | (k < 0 ? kContourBit : 0));
  }
  if (!contour.empty())
    Obj3DAddFace(parts, -9, std::move(contour));
  TessellateFace(parts, list);
}

// The message goes through "%s" so that a percent sign in it is not read as a format. luaL_error
// does not return; the abort holds this function to never returning, which Raise promises to the
// compiler.
void Obj3DRaise(lua_State *L, const char *message)
{
  luaL_error(L, "%s", message);
  std::abort();
}

// Accepts a Vec3 or a table of up to three numbers. Missing items count as 0, so {1, 2} reads as
// (1, 2, 0). Items are read raw, without metamethods, and anything else raises a script error.
void Obj3DReadPoint(lua_State *L, int index, float out[3])
{
  if (const LuaVec3 *v = LuaToVec3(L, index)) {
    out[0] = v->x, out[1] = v->y, out[2] = v->z;
    return;
  }
  if (lua_type(L, index) != LUA_TTABLE)
    Obj3DRaise(L, "Invalid argument");
  for (int k = 0; k < 3; ++k) {
    lua_rawgeti(L, index, k + 1);
    out[k] = lua_isnil(L, -1) ? 0.0f : float(LuaCheckNumberValue(L, -1));
    lua_pop(L, 1);
  }
}

// ================================================================================================
// The methods
// ================================================================================================

namespace {

// The values index kMethodNames and kMethodEntries, so the order here must match the name table
// exactly. Begin and End come first because capitals sort before small letters. A new method needs
// its place in both lists and a case in RunMethod.
enum Method {
  mBegin, mEnd, mAttractor, mClear, mCut, mDefColorStock, mFace, mGet, mGetColorStockCount, mGetFileName,
  mGetNextIndex, mGetSize, mGetTypeName, mGetVertex, mGetVertexAttractor, mIndex, mInterpolateNormals,
  mLoadIdentity, mLoadMatrix, mMultMatrix, mNormal, mPd, mPopMatrix, mPu, mPushMatrix, mReadMatrix, mRefresh,
  mRotate, mScale, mSet, mSetFlags, mSetSize, mTexCoord, mTranslate, mUseColor, mVertex,
};

// Byte order (strcmp), searched by bisection.
constexpr std::array<const char *, 36> kMethodNames = {
    "Begin",        "End",        "attractor",          "clear",        "cut",        "defColorStock",
    "face",         "get",        "getColorStockCount", "getFileName",  "getNextIndex", "getSize",
    "getTypeName",  "getVertex",  "getVertexAttractor", "index",        "interpolateNormals", "loadIdentity",
    "loadMatrix",   "multMatrix", "normal",             "pd",           "popMatrix",  "pu",
    "pushMatrix",   "readMatrix", "refresh",            "rotate",       "scale",      "set",
    "setFlags",     "setSize",    "texCoord",           "translate",    "useColor",   "vertex",
};

[[noreturn]] void Raise(lua_State *L, const char *message) { Obj3DRaise(L, message); }
void ReadPoint(lua_State *L, int index, float out[3]) { Obj3DReadPoint(L, index, out); }

// Any table passes on its type alone; what it holds is not looked at until ReadPoint, which raises
// on an item that is no number.
bool IsPoint(lua_State *L, int index) { return LuaToVec3(L, index) || lua_type(L, index) == LUA_TTABLE; }

float NumberArg(lua_State *L, int index) { return float(LuaCheckNumberValue(L, index)); }

// Just the first character counts, and an empty string ends in the default branch. 'P' is the one
// letter with a negative kind: it asks Obj3DCloseFace for contours plus fill.
int32_t KindOfLetter(lua_State *L, const char *type, const char *message)
{
  switch (type[0]) {
  case '.': return 0;
  case 'l': return 1;
  case 'o': return 2;
  case 'L': return 3;
  case 't': return 4;
  case 'T': return 5;
  case 'q': return 7;
  case 'Q': return 8;
  case 'p': return 9;
  case 'P': return -9;
  default: Raise(L, message);
  }
}

constexpr const char *kBadType = "face(indice, type) - Invalide type ( p P q Q t T l L o . )";

// Appends one vertex as vertex, pd and pu read it (arguments from 2); answers its 1-based index.
// A vertex at `local`, `pos` its place through the top matrix: the current normal and texture
// coordinates.
int32_t VertexAt(cObj3DView &parts, const float local[3], const float pos[3])
{
  const cObj3DBuildState &b = Obj3DBuild();
  float normal[3];
  // The stored normal goes through the matrix, while the projection below works with the
  // untransformed normal and the local point. Texture coordinates therefore follow the shape as
  // the script describes it.
  Obj3DTransformNormal(b.normal, normal);
  Obj3DNormalise(normal);
  float uv[2] = {b.texCoord[0], b.texCoord[1]};
  if (b.textureMode & kTexAuto) {
    Project(b.normal, local, uv, b.textureMode, b.textureOffset);
    // The factor comes after Project, so it multiplies the texture offset too. Coordinates set by
    // hand do not pass here.
    if (ProgramSettings().units == 2)
      uv[0] *= 10, uv[1] *= 10;
  }
  return Obj3DAppendVertex(parts, uv, normal, pos);
}

// Takes the number of an existing vertex, a point, or two or three numbers. The vertex number
// makes a new vertex at the same place, with the current normal and texture coordinates instead of
// the old ones.
int32_t LuaObj3DVertex(lua_State *L, cAtomLuaObj3D &self)
{
  const int count = lua_gettop(L) - 1;
  if (count > 3 || count < 1)
    Raise(L, "Invalid parameters count");
  cObj3DView parts = self.Write();
  float local[3] = {0, 0, 0}, pos[3];
  if (count == 1 && lua_type(L, 2) == LUA_TNUMBER) {
    const lua_Integer i = LuaIntegerValue(L, 2);
    if (i < 1 || size_t(i) > parts.vertices.size())
      Raise(L, "Index out of range");
    const cMultiVertex3D &v = parts.vertices[size_t(i - 1)];
    // The position is copied out because VertexAt appends to the same vector, which may leave v
    // dangling.
    pos[0] = v.x, pos[1] = v.y, pos[2] = v.z;
    // Through the inverse of the top matrix: the transpose of the normal matrix.
    const double *n = Obj3DNormalMatrix().m;
    const cMatrix3D &M = Obj3DTop();
    // The translation comes off first, then row c of the normal matrix gives local[c]. Under a
    // scale of 2 the rows hold 0.5, so a vertex 4 away along x has the local x 2, the value the
    // texture projection needs.
    const double d[3] = {pos[0] - M.m[12], pos[1] - M.m[13], pos[2] - M.m[14]};
    for (int c = 0; c < 3; ++c)
      local[c] = float(d[0] * n[4 * c] + d[1] * n[4 * c + 1] + d[2] * n[4 * c + 2]);
  } else {
    if (count == 1)
      ReadPoint(L, 2, local);
    else {
      local[0] = NumberArg(L, 2);
      local[1] = NumberArg(L, 3);
      local[2] = count == 3 ? NumberArg(L, 4) : 0.0f;
    }
    Obj3DTransformPoint(local, pos);
  }
  return VertexAt(parts, local, pos) + 1;
}

// Each vertex gathers the later ones at its position whose normals are close to its own, and the
// whole group gets the normalised sum. Closeness is measured against that first vertex, not
// between the others, so two members may differ more from each other. The grid of cells saves
// comparing each vertex with all others.
void LuaObj3DInterpolateNormals(cObj3DView &parts)
{
  std::vector<cMultiVertex3D> &v = parts.vertices;
  const size_t n = v.size();
  if (n < 2)
    return;
  // Cells far wider than the tolerance: equal positions lie in the same or a neighbouring cell.
  constexpr double kCell = 1e-3;
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key &) const = default;
  };
  // Multiplies as unsigned numbers, where overflow wraps; for signed cell numbers it would be
  // undefined.
  struct Hash {
    size_t operator()(const Key &k) const
    {
      return size_t(uint64_t(k.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.y) * 0xC2B2AE3D27D4EB4Full ^
                    uint64_t(k.z) * 0x165667B19E3779F9ull);
    }
  };
  auto keyOf = [&](const cMultiVertex3D &p) {
    auto cell = [](float value) {
      // Floor, not truncation, keeps the cells equally wide around zero: 0.0025 lies in cell 2 and
      // -0.0005 in cell -1. The clamp keeps huge finite coordinates within what int64_t can hold.
      return std::isfinite(value) ? int64_t(std::clamp(std::floor(double(value) / kCell), -4e18, 4e18)) : INT64_MIN;
    };
    return Key{cell(p.x), cell(p.y), cell(p.z)};
  };
  std::unordered_map<Key, std::vector<uint32_t>, Hash> cells;
  for (size_t i = 0; i < n; ++i)
    cells[keyOf(v[i])].push_back(uint32_t(i));
  // Marks vertices that already joined a group, so none joins a second one. The outer loop does
  // not look at the mark: a collected vertex can still gather later ones, using its averaged
  // normal.
  std::vector<bool> collected(n, false);
  std::vector<uint32_t> group;
  for (size_t i = 0; i + 1 < n; ++i) {
    group.clear();
    const Key k = keyOf(v[i]);
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          // Two positions within the tolerance may lie on either side of a cell border, so the 26
          // neighbours are searched as well as the cell itself.
          const auto it = cells.find({k.x + dx, k.y + dy, k.z + dz});
          if (it == cells.end())
            continue;
          for (uint32_t j : it->second) {
            if (j <= i || collected[j])
              continue;
            const cMultiVertex3D &a = v[i], &c = v[j];
            // The tolerance holds for each axis on its own. For unit normals the last term is the
            // cosine of the angle between them, and 0.9396926 is the cosine of 20 degrees, so
            // sharper edges stay sharp.
            if (std::fabs(a.x - c.x) <= kTiny && std::fabs(a.y - c.y) <= kTiny && std::fabs(a.z - c.z) <= kTiny &&
                a.nx * c.nx + a.ny * c.ny + a.nz * c.nz >= 0.9396926f)
              group.push_back(j);
          }
        }
    if (group.empty())
      continue;
    // Cells are visited by place, not by index. Sorting fixes the order of the float additions,
    // which can change the last digits of the sum.
    std::sort(group.begin(), group.end());
    float sum[3] = {v[i].nx, v[i].ny, v[i].nz};
    for (uint32_t j : group) {
      collected[j] = true;
      sum[0] += v[j].nx, sum[1] += v[j].ny, sum[2] += v[j].nz;
    }
    Obj3DNormalise(sum);
    // Added after the summing, since its normal was the start value of the sum and would otherwise
    // count twice.
    group.push_back(uint32_t(i));
    for (uint32_t j : group)
      v[j].nx = sum[0], v[j].ny = sum[1], v[j].nz = sum[2];
  }
}

// ---- cut --------------------------------------------------------------------------------------------

bool ReadCsgSolid(lua_State *L, int index, bool tool, std::vector<cCsgMesh> &out)
{
  // Made absolute because the pushes below would shift a relative index such as the -1 that
  // ReadSolidList passes. Each way out leaves the Lua stack as it was found.
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE)
    return false;
  std::vector<cCsgVertex> points;
  if (lua_getfield(L, index, "v") != LUA_TTABLE) {
    lua_pop(L, 1);
    return false;
  }
  const lua_Integer n = lua_Integer(lua_rawlen(L, -1));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, -1, i);
    // The point list ends at the first item that is no point; the points before it are kept, and
    // that alone is no failure.
    if (!IsPoint(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    float p[3];
    ReadPoint(L, lua_absindex(L, -1), p);
    points.push_back({p[0], p[1], p[2], 0});
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  if (lua_getfield(L, index, "id") == LUA_TTABLE) {
    cCsgMesh mesh;
    // Copied, not moved: the size of points is still needed to check the ids below.
    mesh.vertices = points;
    const lua_Integer faces = lua_Integer(lua_rawlen(L, -1));
    for (lua_Integer f = 1; f <= faces; ++f) {
      if (lua_rawgeti(L, -1, f) != LUA_TTABLE) {
        // Two values to pop: the item that is no table and the "id" table under it. The mesh is
        // local, so a failure adds nothing to out.
        lua_pop(L, 2);
        return false;
      }
      std::vector<int32_t> polygon;
      const lua_Integer m = lua_Integer(lua_rawlen(L, -1));
      for (lua_Integer k = 1; k <= m; ++k) {
        lua_rawgeti(L, -1, k);
        const lua_Integer id = LuaIntegerValue(L, -1);
        lua_pop(L, 1);
        // Ids are 1-based in the script and 0-based in the mesh. A single id outside the points
        // refuses the whole solid.
        if (id < 1 || size_t(id) > points.size()) {
          lua_pop(L, 2);
          return false;
        }
        polygon.push_back(int32_t(id - 1));
      }
      mesh.polygons.push_back(std::move(polygon));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    mesh.ComputeBounds();
    out.push_back(std::move(mesh));
    return true;
  }
  lua_pop(L, 1);
  // Reached when there is no "id" table: the points are then an outline to extrude. The type must
  // be a number itself; a string such as "5" is refused.
  if (lua_getfield(L, index, "extrude") != LUA_TNUMBER) {
    lua_pop(L, 1);
    return false;
  }
  const double distance = lua_tonumber(L, -1);
  lua_pop(L, 1);
  CsgExtrudePolygon(points, distance, out, tool);
  return true;
}

// Stops at the first solid that cannot be read; those before it stay in out, so on false the
// caller must not use the list.
bool ReadSolidList(lua_State *L, int index, bool tool, std::vector<cCsgMesh> &out)
{
  const lua_Integer n = lua_Integer(lua_rawlen(L, index));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, index, i);
    const bool ok = ReadCsgSolid(L, -1, tool, out);
    lua_pop(L, 1);
    if (!ok)
      return false;
  }
  return true;
}

// Subtracts the solids of argument 3 from those of argument 2 and appends the resulting surface to
// the mesh. Wrong arguments or an open sequence raise an error; an unreadable solid answers false.
bool LuaObj3DCut(lua_State *L, cAtomLuaObj3D &self)
{
  cObj3DBuildState &b = Obj3DBuild();
  if (b.sequenceKind != -1)
    Raise(L, "Incomplete Begin..End sequence.");
  if (lua_gettop(L) != 3 || !lua_istable(L, 2) || !lua_istable(L, 3))
    Raise(L, "Invalid parameters");
  std::vector<cCsgMesh> bases, tools;
  if (!ReadSolidList(L, 3, true, tools) || !ReadSolidList(L, 2, false, bases))
    return false;
  std::vector<CsgPolygon> polygons;
  CsgSubtract(bases, tools, polygons);
  // Write access is taken after both lists are read and the cut is computed, so a false answer
  // leaves the element untouched.
  cObj3DView parts = self.Write();
  for (const CsgPolygon &polygon : polygons) {
    const size_t n = polygon.vertices.size();
    if (n < 3)
      continue;
    // The same kinds as the letters of face: P for a polygon with several contours, t for 3
    // points, q for 4, p for more.
    const int32_t kind = polygon.complex ? -9 : n == 3 ? 4 : n == 4 ? 7 : 9;
    const float pn[3] = {float(polygon.normal[0]), float(polygon.normal[1]), float(polygon.normal[2])};
    // The kernel's polygons face out of the material: their own normal, normalised.
    float normal[3];
    Obj3DTransformNormal(pn, normal);
    Obj3DNormalise(normal);
    std::vector<int32_t> list;
    for (const cCsgVertex &v : polygon.vertices) {
      const float local[3] = {float(v.x), float(v.y), float(v.z)};
      float pos[3], uv[2];
      Obj3DTransformPoint(local, pos);
      Project(pn, local, uv, b.textureMode, b.textureOffset);
      // Each polygon gets vertices of its own, even where it meets another, because all its
      // corners carry this polygon's flat normal.
      const int32_t index = Obj3DAppendVertex(parts, uv, normal, pos) + 1;
      // A non-zero w marks the start of a contour and becomes the negative sign that
      // Obj3DCloseFace splits at; for kinds other than -9 the sign has no effect.
      list.push_back(v.w != 0 ? -index : index);
    }
    Obj3DCloseFace(parts, kind, list);
  }
  return true;
}

// ---- the dispatcher ------------------------------------------------------------------------------

int RunMethod(lua_State *L, cAtomLuaObj3D &self, int method)
{
  cObj3DBuildState &b = Obj3DBuild();
  const int top = lua_gettop(L);
  // The element itself is at index 1, so the first argument is at 2 and count leaves the element
  // out.
  const int count = top - 1;
  switch (method) {
  // ---- matrix stack ----
  case mPushMatrix:
    if (!b.stack.Push())
      Raise(L, "'pushMatrix' stack overflow");
    return 0;
  case mPopMatrix:
    if (!b.stack.Pop())
      Raise(L, "'popMatrix' stack underflow");
    return 0;
  case mLoadIdentity:
    b.stack.LoadIdentity();
    return 0;
  case mLoadMatrix:
    b.stack.SetTop(*LuaCheckMat3(L, 2));
    return 0;
  case mMultMatrix: {
    const cMatrix3D m = *LuaCheckMat3(L, 2);
    cMatrix3D t = Obj3DTop();
    Matrix3DPreMultiply(t, m);
    b.stack.SetTop(t);
    return 0;
  }
  case mScale:
  case mTranslate: {
    // translate(3, 4) means (3, 4, 0), but scale with two numbers is refused, as a z of 0 would
    // flatten the shape. A single number is no uniform scale either: ReadPoint raises on it.
    float v[3] = {0, 0, 0};
    if (count == 1)
      ReadPoint(L, 2, v);
    else if (count == 3 || (method == mTranslate && count == 2)) {
      v[0] = NumberArg(L, 2);
      v[1] = NumberArg(L, 3);
      v[2] = count == 3 ? NumberArg(L, 4) : 0.0f;
    } else
      Raise(L, "Invalid arguments count");
    cMatrix3D s, t = Obj3DTop();
    if (method == mScale)
      Matrix3DScale(s, v[0], v[1], v[2]);
    else
      Matrix3DTranslate(s, v[0], v[1], v[2]);
    Matrix3DPreMultiply(t, s);
    b.stack.SetTop(t);
    return 0;
  }
  case mRotate: {
    constexpr const char *kUsage = "bad argument to LOBJ3D:rotate( Vec3|'x'|'y'|'z', Rad )\n";
    if (count != 2)
      Raise(L, kUsage);
    float axis[3] = {0, 0, 0};
    if (lua_type(L, 2) == LUA_TSTRING) {
      // The first character decides, and 'y' - 'x' = 1 picks the axis component. An empty string
      // gives the end character, which lies below 'x' and raises.
      const char c = lua_tostring(L, 2)[0];
      if (c < 'x' || c > 'z')
        Raise(L, kUsage);
      axis[c - 'x'] = 1;
    } else
      ReadPoint(L, 2, axis);
    const float angle = NumberArg(L, 3);
    cMatrix3D r, t = Obj3DTop();
    Matrix3DRotateAxis(r, angle, axis[0], axis[1], axis[2]);
    Matrix3DPreMultiply(t, r);
    b.stack.SetTop(t);
    return 0;
  }
  case mReadMatrix:
    LuaPushMat3(L, &Obj3DTop());
    return 1;
  // ---- vertices ----
  case mNormal: {
    float n[3];
    if (count == 1)
      ReadPoint(L, 2, n);
    else if (count == 3)
      n[0] = NumberArg(L, 2), n[1] = NumberArg(L, 3), n[2] = NumberArg(L, 4);
    else
      Raise(L, "Invalid arguments count");
    // The old normal is saved before it is overwritten, so a script can put it back later. The new
    // one is stored at length 1 and untransformed; the matrix in force when a vertex is made is
    // applied then.
    cVertex3D previous{};
    previous.x = b.normal[0], previous.y = b.normal[1], previous.z = b.normal[2];
    Obj3DNormalise(n);
    std::copy(n, n + 3, b.normal);
    LuaPushVec3(L, &previous);
    return 1;
  }
  case mTexCoord: {
    b.textureMode = 0;
    b.textureOffset = 0;
    // No argument, or nil as the last one, returns to automatic coordinates. A string also means
    // automatic, with options; two numbers or a point fix u and v for the vertices that follow.
    if (count == 0 || lua_isnil(L, top)) {
      b.textureMode = kTexAuto;
    } else if (lua_type(L, 2) == LUA_TSTRING) {
      const char *options = lua_tostring(L, 2);
      b.textureMode = kTexAuto;
      if (std::strchr(options, 'r'))
        b.textureMode |= kTexSwap;
      if (std::strchr(options, 'a')) {
        b.textureMode |= kTexOffset;
        // A given number is cut to 16 bits. Without one, 15 random bits are drawn, which shift u
        // by 0 to 255 and v by 0 to 127.
        b.textureOffset = count >= 2 && lua_type(L, 3) == LUA_TNUMBER ? uint16_t(LuaIntegerValue(L, 3))
                                                                      : uint16_t(std::rand() & 0x7FFF);
      }
    } else if (count >= 2 && lua_type(L, 2) == LUA_TNUMBER) {
      b.texCoord[0] = NumberArg(L, 2);
      b.texCoord[1] = NumberArg(L, 3);
    } else {
      float p[3];
      ReadPoint(L, 2, p);
      b.texCoord[0] = p[0];
      b.texCoord[1] = p[1];
    }
    return 0;
  }
  case mVertex:
    lua_pushinteger(L, LuaObj3DVertex(L, self));
    return 1;
  case mPd:
  case mPu: {
    // Tested before the vertex is made, so a call outside a sequence adds nothing to the mesh.
    if (b.sequenceKind == -1)
      Raise(L, method == mPd ? "obj:pd(v) found outside Begin..End sequence."
                             : "obj:pu(v) found outside Begin..End sequence.");
    const int32_t index = LuaObj3DVertex(L, self);
    // pu stores the index negated, which starts a new contour when the sequence is closed as 'P'.
    // The script gets the positive index from both methods.
    b.sequence.push_back(method == mPd ? index : -index);
    lua_pushinteger(L, index);
    return 1;
  }
  case mIndex:
    if (b.sequenceKind == -1)
      Raise(L, "obj:index(id) found outside Begin..End sequence.");
    // A negative number is allowed and starts a contour, as with pu. The lower limit is INT32_MIN
    // + 1 so that the number can be negated later.
    b.sequence.push_back(int32_t(std::clamp<lua_Integer>(luaL_checkinteger(L, 2), INT32_MIN + 1, INT32_MAX)));
    return 0;
  case mGetVertex:
  case mGetVertexAttractor: {
    cObj3DView parts = self.Read();
    lua_Integer i = luaL_checkinteger(L, 2);
    // Attractors hold 0-based vertex indices, hence the + 1. An attractor number out of range
    // becomes 0, which the next test turns into nil.
    if (method == mGetVertexAttractor)
      i = i >= 1 && size_t(i) <= parts.attractors.size() ? parts.attractors[size_t(i - 1)] + 1 : 0;
    if (i < 1 || size_t(i) > parts.vertices.size()) {
      lua_pushnil(L);
      return 1;
    }
    const cMultiVertex3D &v = parts.vertices[size_t(i - 1)];
    cVector3D p{v.x, v.y, v.z};
    // The answer goes through the element's own matrix, not through the build stack that placed
    // the vertex.
    Matrix3DTransformPoint(*self.GetMatrix(), p);
    cVertex3D out{};
    out.x = p.x, out.y = p.y, out.z = p.z;
    LuaPushVec3(L, &out);
    return 1;
  }
  case mGetNextIndex:
    lua_pushinteger(L, lua_Integer(self.Read().vertices.size()) + 1);
    return 1;
  case mInterpolateNormals: {
    cObj3DView parts = self.Write();
    LuaObj3DInterpolateNormals(parts);
    return 0;
  }
  case mAttractor: {
    if (count > 3)
      Raise(L, "Bad parameters count");
    cObj3DView parts = self.Write();
    if (count == 1 && lua_type(L, 2) == LUA_TNUMBER) {
      const lua_Integer i = LuaIntegerValue(L, 2);
      // Numbers of 0 or less are handed back unchanged and add nothing; a number beyond the last
      // vertex answers 0.
      if (i <= 0) {
        lua_pushinteger(L, i);
        return 1;
      }
      if (size_t(i) > parts.vertices.size()) {
        lua_pushinteger(L, 0);
        return 1;
      }
      parts.attractors.push_back(int32_t(i - 1));
      lua_pushinteger(L, i);
      return 1;
    }
    float local[3] = {0, 0, 0}, p[3];
    if (count == 1)
      ReadPoint(L, 2, local);
    else if (count >= 2) {
      local[0] = NumberArg(L, 2);
      local[1] = NumberArg(L, 3);
      local[2] = count == 3 ? NumberArg(L, 4) : 0.0f;
    }
    Obj3DTransformPoint(local, p);
    // Searches from the newest vertex back, so of several at one place the last one made is taken.
    // No vertex is created: without one within 5e-4 on each axis the answer is 0.
    for (size_t i = parts.vertices.size(); i-- > 0;) {
      const cMultiVertex3D &v = parts.vertices[i];
      if (std::fabs(v.x - p[0]) <= 5e-4f && std::fabs(v.y - p[1]) <= 5e-4f && std::fabs(v.z - p[2]) <= 5e-4f) {
        parts.attractors.push_back(int32_t(i));
        lua_pushinteger(L, lua_Integer(i) + 1);
        return 1;
      }
    }
    lua_pushinteger(L, 0);
    return 1;
  }
  // ---- faces and colours ----
  case mFace: {
    luaL_checktype(L, 2, LUA_TSTRING);
    // The index list is the last argument, wherever that is; arguments between it and the type are
    // not looked at.
    luaL_checktype(L, top, LUA_TTABLE);
    const int32_t kind = KindOfLetter(L, lua_tostring(L, 2), kBadType);
    std::vector<int32_t> list;
    // Reserving the table's length lets the list usually end without spare room, so Obj3DCloseFace
    // can take it over instead of copying. The cap of 4096 limits what is set aside before any
    // item is read.
    list.reserve(std::min<size_t>(lua_rawlen(L, top), 4096));
    for (lua_Integer i = 1;; ++i) {
      if (lua_rawgeti(L, top, i) == LUA_TNIL) {
        lua_pop(L, 1);
        break;
      }
      list.push_back(int32_t(std::clamp<lua_Integer>(LuaIntegerValue(L, -1), INT32_MIN + 1, INT32_MAX)));
      lua_pop(L, 1);
    }
    cObj3DView parts = self.Write();
    Obj3DCloseFace(parts, kind, std::move(list));
    return 0;
  }
  case mBegin: {
    if (b.sequenceKind != -1)
      Raise(L, "Incomplete Begin..End sequence.");
    // The letter is checked before the state changes, so an invalid type leaves no sequence open.
    const int32_t kind = KindOfLetter(L, luaL_checkstring(L, 2), kBadType);
    b.sequenceKind = kind == -1 ? -2 : kind; // -1 means none
    b.sequence.clear();
    return 0;
  }
  case mEnd: {
    const int32_t kind = b.sequenceKind == -2 ? -1 : b.sequenceKind;
    const bool open = b.sequenceKind != -1;
    // Closed before the checks below, so that an error over an empty sequence does not block the
    // next Begin.
    b.sequenceKind = -1;
    if (!open)
      Raise(L, "obj:End() found outside Begin..End sequence.");
    if (b.sequence.empty())
      Raise(L, "obj:End() found without point in Begin..End sequence.");
    cObj3DView parts = self.Write();
    // Passed as an lvalue, which picks the copying overload: the shared sequence is left intact
    // and keeps its memory for the next Begin.
    Obj3DCloseFace(parts, kind, b.sequence);
    return 0;
  }
  case mUseColor: {
    cObj3DView parts = self.Write();
    const int32_t previous = parts.currentColour;
    int32_t index = -1;
    if (count == 1) {
      if (lua_type(L, 2) == LUA_TNUMBER) {
        const lua_Integer n = LuaIntegerValue(L, 2);
        // Stock colours are 1-based for the script and 0-based here; a number beyond the stock
        // gives -1. Numbers from 0 down to -6 become -1 to -7, the range of the named colours and
        // -1, and anything lower gives -1.
        if (n >= 1)
          index = size_t(n - 1) < parts.colourStock.size() ? int32_t(n - 1) : -1;
        else
          index = n < -6 ? -1 : int32_t(n - 1);
      } else if (lua_type(L, 2) == LUA_TSTRING) {
        static const char *const kNames[] = {"white", "black", "glass", "mirror", "metal", "brass"};
        const char *name = lua_tostring(L, 2);
        // 0 stands for "not found" during the search, as the names give -2 (white) to -7 (brass).
        // Case is ignored.
        index = 0;
        for (int k = 0; k < 6 && index == 0; ++k)
          if (strcasecmp(name, kNames[k]) == 0)
            index = -2 - k;
        if (index == 0)
          Raise(L, "Invalid color name");
      } else
        Raise(L, "Invalid color name");
    }
    parts.currentColour = index;
    // The + 1 makes the answer fit for handing back to useColor: a previous -3 is answered as -2,
    // which the number branch turns into -3 again.
    lua_pushinteger(L, previous + 1);
    return 1;
  }
  case mDefColorStock: {
    const lua_Integer n = std::min<lua_Integer>(luaL_checkinteger(L, 2), cAtomLuaObj3D::kMaxStock);
    const cColor3D colour = count >= 2 && LuaCheckColor(L, 3)->material ? *LuaCheckColor(L, 3)->material
                                                                        : *self.GetColor();
    cObj3DView parts = self.Write();
    // The stock grows to n and never shrinks here: with 2 colours and n = 5, three are added and
    // the first two keep their values. With n at or below the present size nothing changes.
    while (lua_Integer(parts.colourStock.size()) < n)
      parts.colourStock.push_back(colour);
    return 0;
  }
  case mGetColorStockCount:
    lua_pushinteger(L, lua_Integer(self.Read().colourStock.size()));
    return 1;
  case mCut:
    lua_pushboolean(L, LuaObj3DCut(L, self));
    return 1;
  // ---- element ----
  case mClear: {
    const char *keep = count >= 1 ? luaL_checkstring(L, 2) : "";
    self.Clear(std::strchr(keep, 'c') != nullptr, std::strchr(keep, 'v') != nullptr);
    return 0;
  }
  case mGet: {
    cLua lua(L);
    // 0 tells GetVariable that the optional second argument was not given.
    return lua.GetVariable(self.Read().variables, 2, top >= 3 ? 3 : 0);
  }
  case mSet: {
    cLua lua(L);
    lua.SetVariable(self.Write().variables, top >= 2 ? 2 : 0, top >= 3 ? 3 : 0);
    return 0;
  }
  case mGetSize: {
    cVertex3D s{};
    s.x = self.size[0], s.y = self.size[1], s.z = self.size[2];
    LuaPushVec3(L, &s);
    return 1;
  }
  case mSetSize: {
    const LuaVec3 *v = LuaCheckVec3(L, 2);
    const float wanted[3] = {v->x, v->y, v->z};
    self.SetSize(wanted);
    return 0;
  }
  case mGetFileName:
    lua_pushlstring(L, self.modulePath.data(), self.modulePath.size());
    return 1;
  case mGetTypeName:
    lua_pushlstring(L, self.objectName.data(), self.objectName.size());
    return 1;
  case mRefresh:
    // Without this test an OnTransfo that calls refresh would start itself again without end.
    if (self.InRebuild())
      Raise(L, "refresh - the element is already being rebuilt by its OnTransfo");
    self.CallOnTransfo();
    return 0;
  case mSetFlags:
    if (std::strchr(luaL_checkstring(L, 2), 's'))
      self.Write().flags = cAtomLuaObj3D::kFlagRigid;
    return 0;
  default:
    Raise(L, "class internal error");
  }
}

// Lists the methods after which LuaObj3DMethod checks the faces; another method that adds faces
// has to be named here too.
bool AddsFaces(int method) { return method == mFace || method == mEnd || method == mCut; }

// The common way in for all methods: check the element, run the method, then check new faces and
// the budget. A script error raised inside RunMethod skips the checks after it.
int LuaObj3DMethod(lua_State *L, int method)
{
  cAtom *element = LuaCheckAtomElement(L, 1);
  // The class has no subclass: its exact type is the check.
  if (typeid(*element) != typeid(cAtomLuaObj3D))
    Raise(L, "Not an atom LOBJ3D");
  auto *self = static_cast<cAtomLuaObj3D *>(element);
  int results = 0;
  try {
    // Growing a vector may throw. Both exceptions are turned into Lua errors here, because a C++
    // exception must not travel on through Lua's own C frames.
    results = RunMethod(L, *self, method);
  } catch (const std::bad_alloc &) {
    Raise(L, "not enough memory");
  } catch (const std::length_error &) {
    Raise(L, "not enough memory");
  }
  if (AddsFaces(method) && !self->InEvent())
    self->CheckFaces(self->Read());
  Obj3DCheckBudget(L);
  return results;
}

// One plain C function per method: a script gets it with no closure made and no table read, and
// the same method compares equal to itself (e.vertex == e.vertex).
template <int Method> int MethodEntry(lua_State *L) { return LuaObj3DMethod(L, Method); }

template <size_t... I> constexpr std::array<lua_CFunction, sizeof...(I)> MakeEntries(std::index_sequence<I...>)
{
  // Expands to MethodEntry<0>, MethodEntry<1> and so on, so the entry at a position runs the enum
  // value of the same number, whose name stands at that position in kMethodNames.
  return {&MethodEntry<int(I)>...};
}
constexpr std::array<lua_CFunction, kMethodNames.size()> kMethodEntries =
    MakeEntries(std::make_index_sequence<kMethodNames.size()>());

// The method of a name, -1 when none. The names scripts use are interned strings of the state:
// the last answer for the same bytes' address is checked with one comparison before the search.
int FindMethod(const char *name)
{
  struct cSeen {
    const char *name = nullptr;
    int method = -1;
  };
  thread_local std::array<cSeen, 64> seen; // each thread its own
  // The low four bits of an address vary little between aligned strings, so they are shifted out:
  // address 0x1230 gives 0x123 = 291, and 291 % 64 is slot 35.
  cSeen &slot = seen[(reinterpret_cast<uintptr_t>(name) >> 4) % seen.size()];
  // The same address may later hold another string, once the first is collected, so the bytes are
  // compared as well. An unused slot has a null name, which never equals the caller's non-null
  // one, so its method of -1 is not used as an index.
  if (slot.name == name && std::strcmp(kMethodNames[size_t(slot.method)], name) == 0)
    return slot.method;
  const auto it = std::lower_bound(kMethodNames.begin(), kMethodNames.end(), name,
                                   [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  // A name that is no method is not remembered, and the slot keeps its earlier answer.
  if (it == kMethodNames.end() || std::strcmp(*it, name) != 0)
    return -1;
  slot = {name, int(it - kMethodNames.begin())};
  return slot.method;
}

} // namespace

// Makes a vertex from a local point with the current matrix, normal and texture settings, as the
// script's vertex does, but answers the 0-based index.
int32_t Obj3DVertex(cObj3DView &parts, const float local[3])
{
  float pos[3];
  Obj3DTransformPoint(local, pos);
  return VertexAt(parts, local, pos);
}

// Answers how many values it pushed: 1 for a known method, 0 with the stack untouched for a null
// or unknown name. The null test also guards FindMethod, which compares the name with strcmp.
int Obj3DPushMethod(lua_State *L, const char *name)
{
  if (!name)
    return 0;
  const int method = FindMethod(name);
  if (method < 0)
    return 0;
  lua_pushcfunction(L, kMethodEntries[size_t(method)]);
  return 1;
}

size_t Obj3DMethodCount() { return kMethodNames.size(); }

// Tests the order FindMethod's bisection depends on, with the same comparison; a name out of place
// could make the search miss methods that exist.
bool Obj3DMethodsSorted()
{
  return std::is_sorted(kMethodNames.begin(), kMethodNames.end(),
                        [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}
