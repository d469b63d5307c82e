// The shape and profile commands of scripted mesh elements (run through the method call).
#include "LuaObj3DBuilder.h"

#include "GlProjection.h"

#include "LuaAtom.h"

#include "LuaVecMat.h"
#include "ProgramSettings.h"
#include "cPolyg2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Raise(lua_State *L, const char *message) { Obj3DRaise(L, message); }
void ReadPoint(lua_State *L, int index, float out[3]) { Obj3DReadPoint(L, index, out); }

float Num(lua_State *L, int index) { return float(LuaCheckNumberValue(L, index)); }

// One vertex of a command: build position through M, normal through N (normalised), texture
// coordinates projected with the untransformed normal (or `texNormal`).
struct cEmitter {
  cObj3DView &parts;
  // The projection gets p as passed in, before the top matrix, and by default the normal before
  // its matrix too. Only the stored position and normal are transformed. A given uvGiven skips the
  // projection entirely, and texNormal then has no effect.
  int32_t Emit(const float p[3], const float n[3], const float *uvGiven = nullptr, const float *texNormal = nullptr)
  {
    float pos[3], normal[3], uv[2];
    Obj3DTransformPoint(p, pos);
    Obj3DTransformNormal(n, normal);
    Obj3DNormalise(normal);
    if (uvGiven)
      uv[0] = uvGiven[0], uv[1] = uvGiven[1];
    else
      ProjectTexCoord(texNormal ? texNormal : n, p, uv);
    return Obj3DAppendVertex(parts, uv, normal, pos);
  }
};

// Right-handed product: x cross y gives +z, so swapping the arguments flips every normal built on
// it. out must not be the same array as a or b, because its first elements are written before the
// inputs are read for the last time.
void Cross(const float a[3], const float b[3], float out[3])
{
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// ---- rectangle, box, cylinder, vert-jamb, join --------------------------------------------------------

} // namespace

// For positive w and h the corners run counter-clockwise seen from +z, matching the fixed normal:
// p = (0, 0, 0), w = 2, h = 1 gives (0,0), (2,0), (2,1), (0,1).
void Obj3DRectangle(cObj3DView &parts, const float p[3], float w, float h)
{
  const float n[3] = {0, 0, 1};
  const float corners[4][3] = {{p[0], p[1], p[2]}, {p[0] + w, p[1], p[2]}, {p[0] + w, p[1] + h, p[2]}, {p[0], p[1] + h, p[2]}};
  cEmitter e{parts};
  std::vector<int32_t> indices;
  for (const auto &c : corners)
    indices.push_back(e.Emit(c, n));
  Obj3DAddFace(parts, 7, std::move(indices));
}

// The box is the unit cube carried by the top matrix, so its extent and place come from the matrix
// rows alone. size enters only the texture coordinates.
void LuaObj3DBox(cObj3DView &parts, const float size[3])
{
  const cMatrix3D &M = Obj3DTop();
  const cMatrix3D &N = Obj3DNormalMatrix();
  // Points are row vectors, so row r is the image of local axis r and its length is the scale
  // along that axis. A row 0 of (3, 4, 0) has length 5, and with size[0] = 2 it makes a = 10.
  auto rowLength = [&](int r) { return float(std::sqrt(M(r, 0) * M(r, 0) + M(r, 1) * M(r, 1) + M(r, 2) * M(r, 2))); };
  const float a = rowLength(0) * size[0], b = rowLength(1) * size[1], c = rowLength(2) * size[2];
  // Every side wound counter-clockwise seen from outside, its outward normal on its corners.
  struct Side {
    int axis;
    float sign;
    int corners[4][3];
  };
  // Corner entries are 0 or 1 along each local axis. The first two edges of a side, crossed in
  // order, must give its signed axis: on the first side +x then +y gives +z.
  static const Side kSides[6] = {
      {2, +1, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}, {2, -1, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
      {0, +1, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}}, {0, -1, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
      {1, +1, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}}, {1, -1, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
  };
  const bool mirrors = MatrixIsMirroring(M.m);
  std::vector<int32_t> indices;
  for (const Side &side : kSides) {
    // A unit vector along the side's axis times the normal matrix is just that row of N, so the
    // row is taken directly and given the side's sign.
    float n[3] = {side.sign * float(N(side.axis, 0)), side.sign * float(N(side.axis, 1)), side.sign * float(N(side.axis, 2))};
    Obj3DNormalise(n);
    int32_t quad[4];
    for (int k = 0; k < 4; ++k) {
      const int *q = side.corners[k];
      float pos[3];
      // Adds to the translation row the axis rows whose corner entry is 1: corner (1, 0, 1)
      // becomes row 3 + row 0 + row 2.
      for (int j = 0; j < 3; ++j)
        pos[j] = float(M(3, j) + q[0] * M(0, j) + q[1] * M(1, j) + q[2] * M(2, j));
      // Sides across z map x and y directly. The other four run v against z, so v is 0 at z = 1
      // and c at z = 0.
      float uv[2];
      if (side.axis == 2)
        uv[0] = q[0] * a, uv[1] = q[1] * b;
      else if (side.axis == 0)
        uv[0] = q[1] * b, uv[1] = (1 - q[2]) * c;
      else
        uv[0] = q[0] * a, uv[1] = (1 - q[2]) * c;
      // Corners are not shared between sides, since each side needs its own normal and texture
      // coordinates: the box appends 24 vertices for its 8 corners.
      quad[k] = Obj3DAppendVertex(parts, uv, n, pos);
    }
    // A mirroring matrix turns the winding round: the corners go the other way.
    for (int k = 0; k < 4; ++k)
      indices.push_back(quad[mirrors ? 3 - k : k]);
  }
  Obj3DAddFace(parts, 7, std::move(indices));
}

namespace {

// Two stack slots precede the command's arguments, here and in the other commands, so the count is
// lua_gettop less 2 and the first argument is at index 3.
void Rectangle(lua_State *L, cObj3DView &parts)
{
  if (lua_gettop(L) - 2 != 3)
    Raise(L, "Invalid arguments count");
  float p[3];
  ReadPoint(L, 3, p);
  Obj3DRectangle(parts, p, Num(L, 4), Num(L, 5));
}

// Builds a unit cylinder (radius 1, y from 0 to 1) and carries it through one combined matrix C.
// Answers false, with nothing added, when A and B are closer than 0.01; the dispatcher then
// returns no value to the script.
bool LuaObj3DCylinder(lua_State *L, cObj3DView &parts)
{
  const int count = lua_gettop(L) - 2;
  if (count < 3 || count > 5)
    Raise(L, "Invalid arguments count");
  float A[3], B[3];
  ReadPoint(L, 3, A);
  ReadPoint(L, 4, B);
  const float r = Num(L, 5);
  // The type test comes first because lua_tostring would turn a number into a string in place.
  // Anything but a string means no caps.
  const char *caps = count >= 4 && lua_type(L, 6) == LUA_TSTRING ? lua_tostring(L, 6) : "";
  // A segment count outside 3 to 100 is not an error and not clamped: 2 or 101 both leave 24.
  int n = 24;
  if (count >= 5) {
    const lua_Integer given = LuaIntegerValue(L, 7);
    if (given >= 3 && given <= 100)
      n = int(given);
  }
  const float a[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const float len = Length(a);
  // This also guards the division by len below.
  if (len < 0.01f)
    return false;
  const float u[3] = {a[0] / len, a[1] / len, a[2] / len};
  const float ax = std::fabs(u[0]), ay = std::fabs(u[1]), az = std::fabs(u[2]);
  // e becomes the unit axis along which u is smallest, which keeps it well away from parallel to u
  // so that the cross product has a usable length. For an axis along z, u = (0, 0, 1) picks e =
  // (0, 1, 0) and s becomes (1, 0, 0).
  float e[3] = {0, 0, 0};
  if (ax >= ay)
    e[ay < az ? 1 : 2] = 1;
  else
    e[ax < az ? 0 : 2] = 1;
  float s[3], t[3];
  Cross(e, u, s);
  const float sl = Length(s);
  // Written as "not greater" so that a NaN length takes the fallback as well, instead of being
  // divided by.
  if (!(sl > 1.0f / 8388608.0f))
    s[0] = s[1] = s[2] = 0.57735f;
  else
    s[0] /= sl, s[1] /= sl, s[2] /= sl;
  Cross(s, u, t);
  // Rows are the images of the local axes: x and z become the radius along s and t, y becomes the
  // whole axis, and row 3 is A. Local (0, 1, 0) therefore lands on A + len * u = B.
  cMatrix3D C;
  for (int j = 0; j < 3; ++j) {
    C(0, j) = r * s[j];
    C(1, j) = len * u[j];
    C(2, j) = r * t[j];
    C(3, j) = A[j];
  }
  Matrix3DMultiply(C, Obj3DTop());
  // The inverse transpose keeps normals perpendicular to the surface although radius and length
  // scale the axes differently.
  cMatrix3D Nc = C;
  Matrix3DInvert(Nc);
  Matrix3DTranspose(Nc);
  // Testing the top matrix is enough: t = s x u makes the rows s, u, t right-handed, and r scales
  // two of them, so its sign cancels and C adds no mirroring of its own.
  const bool mirrors = MatrixIsMirroring(Obj3DTop().m);
  // A negative step walks the angles backwards, which undoes the winding change of a mirroring
  // matrix for caps and side alike. With n = 24 the step is 15 degrees.
  const double step = (mirrors ? -1.0 : 1.0) * 6.28318530718 / n;
  const float T = float(ProgramSettings().textureScale);
  // Normals leave out the translation row; adding it would tilt them by the cylinder's position.
  auto through = [](const cMatrix3D &m, const float in[3], float out[3], bool point) {
    for (int c = 0; c < 3; ++c)
      out[c] = float(in[0] * m(0, c) + in[1] * m(1, c) + in[2] * m(2, c) + (point ? m(3, c) : 0.0));
  };
  // Used in place of cEmitter because C already includes the top matrix, which cEmitter would
  // apply a second time.
  auto emit = [&](float x, float y, float z, const float nLocal[3], float u0, float v0) {
    const float local[3] = {x, y, z};
    float pos[3], normal[3];
    through(C, local, pos, true);
    through(Nc, nLocal, normal, false);
    Obj3DNormalise(normal);
    const float uv[2] = {u0, v0};
    return Obj3DAppendVertex(parts, uv, normal, pos);
  };
  // Caps face away from the solid: the bottom's ring goes the other way round.
  for (const char which : {'b', 't'}) {
    if (!std::strchr(caps, which))
      continue;
    const float y = which == 't' ? 1.0f : 0.0f;
    const float nLocal[3] = {0, which == 't' ? 1.0f : -1.0f, 0};
    std::vector<int32_t> ring;
    for (int i = 0; i < n; ++i) {
      // Both rings start at angle 0; for n = 4 the top visits 0, 1, 2, 3 and the bottom 0, 3, 2,
      // 1.
      const int k = which == 't' ? i : (n - i) % n;
      const double theta = k * step;
      const float sn = float(std::sin(theta)), cs = float(std::cos(theta));
      // The cap's texture coordinates are centred on 0 and reach T / 2 at the rim. The caps have
      // vertices of their own, so the edge to the side keeps two separate normals.
      ring.push_back(emit(sn, y, cs, nLocal, sn * T / 2, cs * T / 2));
    }
    Obj3DAddFace(parts, 9, std::move(ring));
  }
  // Side: top before bottom at each angle, so that each quad faces outward.
  std::vector<int32_t> strip;
  for (int i = 0; i < n; ++i) {
    const double theta = i * step;
    const float sn = float(std::sin(theta)), cs = float(std::cos(theta));
    const float nLocal[3] = {sn, 0, cs};
    strip.push_back(emit(sn, 1, cs, nLocal, i * T / n, T));
    strip.push_back(emit(sn, 0, cs, nLocal, i * T / n, 0));
  }
  // Repeating the first pair closes the ring without new vertices: 24 segments use 48 side
  // vertices and 50 indices.
  strip.push_back(strip[0]);
  strip.push_back(strip[1]);
  Obj3DAddFace(parts, 8, std::move(strip));
  return true;
}

} // namespace

void LuaObj3DVertJamb(cObj3DView &parts, const float size[3], float e, float z1, float w, float z2)
{
  const float W = size[0], H = size[1];
  // This is the cross product of the left jamb's edges (w, 0, z2 - z1) and (0, H - 2e, 0). With e
  // = 0, H = 10, w = 2, z1 = 0, z2 = 2 it is (-20, 0, 20), leaning outwards at 45 degrees after
  // normalising.
  float n[3] = {(z1 - z2) * (H - 2 * e), 0, w * (H - 2 * e)};
  Obj3DNormalise(n);
  const float left[4][3] = {{e, e, z1}, {e + w, e, z2}, {e + w, H - e, z2}, {e, H - e, z1}};
  // The right jamb is the left one mirrored across the middle: its corners go the other way round
  // and its normal turns only across, so that both face the front.
  const float right[4][3] = {{W - e, e, z1}, {W - e, H - e, z1}, {W - e - w, H - e, z2}, {W - e - w, e, z2}};
  const float m[3] = {-n[0], n[1], n[2]};
  cEmitter emitter{parts};
  std::vector<int32_t> indices;
  for (const auto &c : left)
    indices.push_back(emitter.Emit(c, n));
  for (const auto &c : right)
    indices.push_back(emitter.Emit(c, m));
  Obj3DAddFace(parts, 7, std::move(indices));
}

namespace {

void VertJamb(lua_State *L, cAtomLuaObj3D &self, cObj3DView &parts)
{
  if (lua_gettop(L) - 2 != 4)
    Raise(L, "Invalid arguments count");
  LuaObj3DVertJamb(parts, self.size, Num(L, 3), Num(L, 4), Num(L, 5), Num(L, 6));
}

// Draws a strip of width w from A to B. Its width lies in the x, y plane whatever the z values
// are, and each end keeps the z of its own point.
void LuaObj3DJoin(lua_State *L, cObj3DView &parts)
{
  if (lua_gettop(L) - 2 != 3)
    Raise(L, "Invalid arguments count");
  float A[3], B[3];
  ReadPoint(L, 3, A);
  ReadPoint(L, 4, B);
  const float w = Num(L, 5);
  // q is the direction from A to B turned a quarter to the right and cut to half the width: A =
  // (0, 0), B = (0, 10), w = 2 gives q = (1, 0). When both points share x and y there is no
  // direction, and the width is laid along x.
  float q[3] = {B[1] - A[1], -(B[0] - A[0]), 0};
  const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1]);
  if (ql > 1e-12f)
    q[0] *= (w / 2) / ql, q[1] *= (w / 2) / ql;
  else
    q[0] = w / 2, q[1] = 0;
  const float corners[4][3] = {{A[0] + q[0], A[1] + q[1], A[2]},
                               {B[0] + q[0], B[1] + q[1], B[2]},
                               {B[0] - q[0], B[1] - q[1], B[2]},
                               {A[0] - q[0], A[1] - q[1], A[2]}};
  // Each long edge gets a normal leaning 45 degrees towards the centre line, since q and the z
  // part are both w / 2 long. Emit normalises them.
  const float n1[3] = {-q[0], -q[1], w / 2}, n2[3] = {q[0], q[1], w / 2};
  static const float kUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  cEmitter e{parts};
  std::vector<int32_t> indices;
  for (int k = 0; k < 4; ++k)
    indices.push_back(e.Emit(corners[k], k < 2 ? n1 : n2, kUv[k]));
  Obj3DAddFace(parts, 7, std::move(indices));
}

// ---- profile commands ----------------------------------------------------------------------------

// Entries {a, b} of the table at index; a missing element keeps the previous entry's value.
std::vector<std::array<float, 2>> ReadPairs(lua_State *L, int index)
{
  std::vector<std::array<float, 2>> out;
  const lua_Integer n = lua_Integer(lua_rawlen(L, index));
  // Starts at 0, so an element missing from the first entry reads as 0: {{nil, 2}, {5}} gives (0,
  // 2), (5, 2).
  std::array<float, 2> last = {0, 0};
  // The cap of 4096 limits only the memory taken up front; longer tables are still read in full.
  out.reserve(size_t(std::max<lua_Integer>(0, std::min<lua_Integer>(n, 4096))));
  for (lua_Integer i = 1; i <= n; ++i) {
    if (lua_rawgeti(L, index, i) != LUA_TTABLE)
      luaL_checktype(L, -1, LUA_TTABLE);
    for (int k = 0; k < 2; ++k) {
      // A number is read as it is; nil keeps the value; anything else raises the number error.
      // The entry's table is below the values read so far.
      const int type = lua_rawgeti(L, -1 - k, k + 1);
      if (type == LUA_TNUMBER)
        last[size_t(k)] = float(lua_tonumberx(L, -1, nullptr));
      else if (type != LUA_TNIL)
        last[size_t(k)] = float(LuaCheckNumberValue(L, -1));
    }
    // Drops the two values and the entry's table, leaving the stack as it was for the next entry.
    lua_pop(L, 3);
    out.push_back(last);
  }
  return out;
}

} // namespace

// x is the inset from all four edges and z the height. Each neighbouring pair of profile points
// adds one ring of four quads that meet on the corner diagonals, so 3 points give 8 quads and 32
// vertices.
void LuaObj3DBorderFlatXZ(cObj3DView &parts, const float size[3], const std::vector<std::array<float, 2>> &profile)
{
  if (profile.size() < 2)
    return;
  const float W = size[0], H = size[1];
  cEmitter e{parts};
  std::vector<int32_t> indices;
  for (size_t i = 0; i + 1 < profile.size(); ++i) {
    const float xi = profile[i][0], zi = profile[i][1], xj = profile[i + 1][0], zj = profile[i + 1][1];
    const float sides[4][4][3] = {
        {{xi, xi, zi}, {xj, xj, zj}, {xj, H - xj, zj}, {xi, H - xi, zi}},
        {{xi, H - xi, zi}, {xj, H - xj, zj}, {W - xj, H - xj, zj}, {W - xi, H - xi, zi}},
        {{W - xi, H - xi, zi}, {W - xj, H - xj, zj}, {W - xj, xj, zj}, {W - xi, xi, zi}},
        {{W - xi, xi, zi}, {W - xj, xj, zj}, {xj, xj, zj}, {xi, xi, zi}},
    };
    for (const auto &q : sides) {
      const float d1[3] = {q[1][0] - q[0][0], q[1][1] - q[0][1], q[1][2] - q[0][2]};
      const float d2[3] = {q[2][0] - q[0][0], q[2][1] - q[0][1], q[2][2] - q[0][2]};
      float n[3];
      Cross(d1, d2, n);
      Obj3DNormalise(n);
      // The normal after the matrix picks the projection here, where Emit by default would use the
      // untransformed one.
      float nt[3];
      Obj3DTransformNormal(n, nt);
      for (const auto &c : q)
        indices.push_back(e.Emit(c, n, nullptr, nt));
    }
  }
  Obj3DAddFace(parts, 7, std::move(indices));
}

bool LuaObj3DBorderSmoothXZ(cObj3DView &parts, const float size[3], const std::vector<std::array<float, 2>> &profile)
{
  if (profile.size() < 2)
    return false;
  const float W = size[0], H = size[1];
  cEmitter e{parts};
  // Per side: start and end of the side line at inset x, and the direction towards the inside.
  for (int side = 0; side < 4; ++side) {
    // The side lines follow one another round the frame, up the left, along the top, down the
    // right and back along the bottom, each ending where the next begins. With H = 20 and x = 1
    // the left one runs from (1, 1) to (1, 19).
    auto ends = [&](float x, float s[2], float t[2]) {
      switch (side) {
      case 0: s[0] = x, s[1] = x, t[0] = x, t[1] = H - x; break;
      case 1: s[0] = x, s[1] = H - x, t[0] = W - x, t[1] = H - x; break;
      case 2: s[0] = W - x, s[1] = H - x, t[0] = W - x, t[1] = x; break;
      default: s[0] = W - x, s[1] = x, t[0] = x, t[1] = x; break;
      }
    };
    static const float kInward[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    std::vector<int32_t> strip;
    float previous[3] = {0, 0, 0};
    const size_t n = profile.size();
    for (size_t i = 0; i < n; ++i) {
      float s[2], t[2];
      ends(profile[i][0], s, t);
      const float along[3] = {t[0] - s[0], t[1] - s[1], 0};
      const bool last = i + 1 == n;
      // The last point has no successor and looks back instead, which reverses step and is why its
      // normal is negated below. The size check at the top keeps i - 1 from wrapping.
      const size_t j = last ? i - 1 : i + 1;
      const float dx = profile[j][0] - profile[i][0], dz = profile[j][1] - profile[i][1];
      const float step[3] = {kInward[side][0] * dx, kInward[side][1] * dx, dz};
      // The face's side towards the front: across the side line, then up the profile.
      float normal[3];
      Cross(step, along, normal);
      Obj3DNormalise(normal);
      if (last)
        normal[0] = -normal[0], normal[1] = -normal[1], normal[2] = -normal[2];
      if (i > 0 && !last) {
        normal[0] += previous[0], normal[1] += previous[1], normal[2] += previous[2];
        Obj3DNormalise(normal);
      }
      // This stores the normal after blending, so point 2 mixes its own segment with the blend of
      // segments 0 and 1. The first and last points keep the plain normal of their segment.
      std::copy(normal, normal + 3, previous);
      const float a[3] = {s[0], s[1], profile[i][1]}, b[3] = {t[0], t[1], profile[i][1]};
      // End before start: together with the inward order of the profile this turns the strip's
      // quads to the front.
      strip.push_back(e.Emit(b, normal));
      strip.push_back(e.Emit(a, normal));
    }
    Obj3DAddFace(parts, 8, std::move(strip));
  }
  return true;
}

namespace {

// The profile table, last argument of the profile commands.
std::vector<std::array<float, 2>> ReadProfile(lua_State *L)
{
  const int top = lua_gettop(L);
  if (lua_type(L, top) != LUA_TTABLE)
    Raise(L, "Not a table of {x,z} values");
  return ReadPairs(L, top);
}

void BorderFlat(lua_State *L, cAtomLuaObj3D &self, cObj3DView &parts)
{
  LuaObj3DBorderFlatXZ(parts, self.size, ReadProfile(L));
}

void BorderSmooth(lua_State *L, cAtomLuaObj3D &self, cObj3DView &parts)
{
  if (!LuaObj3DBorderSmoothXZ(parts, self.size, ReadProfile(L)))
    Raise(L, "Not enough point in descriptor");
}

// Takes an outline, a profile of {dx, z} and optional smooth ranges, and joins each level of the
// outline to the next. Leaves the last level's outline on the stack as the script's result.
int LuaObj3DOffset1(lua_State *L, cObj3DView &parts)
{
  int top = lua_gettop(L);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  if (top - 2 == 3) {
    if (lua_type(L, top) != LUA_TTABLE)
      Raise(L, "Not a table of {from,tp} values");
    const lua_Integer n = lua_Integer(lua_rawlen(L, top));
    for (lua_Integer i = 1; i <= n; ++i) {
      if (lua_rawgeti(L, top, i) != LUA_TTABLE)
        Raise(L, "Not a {from,tp} values");
      lua_rawgeti(L, -1, 1);
      lua_rawgeti(L, -2, 2);
      // Ranges are 1-based and include both ends in the script; {2, 4} is stored as 1 to 3.
      ranges.push_back({int32_t(LuaIntegerValue(L, -2)) - 1, int32_t(LuaIntegerValue(L, -1)) - 1});
      lua_pop(L, 3);
    }
    --top; // read: the arguments stay where they are, so that `call` hands the outline back
  }
  if (top - 2 != 2)
    Raise(L, "Invalid arguments count");
  if (lua_type(L, 4) != LUA_TTABLE)
    Raise(L, "Not a table of {dx, z} values");
  const auto profile = ReadPairs(L, 4);
  if (profile.size() < 2)
    Raise(L, "Offset array must have min. 2 {x,z} values");
  if (lua_type(L, 3) != LUA_TTABLE)
    Raise(L, "Not a table of {x, y} values");
  const auto outline = ReadPairs(L, 3);
  if (outline.size() < 3)
    Raise(L, "Min. 3 vectors of {x,y} values (triangle) allowed");

  // Every level first: a level whose point count differs adds nothing.
  std::vector<std::vector<cPoint2D>> levels;
  std::vector<cPoint2D> current;
  for (const auto &p : outline)
    current.push_back({p[0], p[1]});
  // Offsets add up, since each one starts from the level before: dx values 0, 1, 2 put the last
  // level 3 from the outline. A dx within 0.005 reuses the previous level's points.
  for (size_t k = 0; k < profile.size(); ++k) {
    const float dx = profile[k][0];
    if (std::fabs(dx) > 0.005f) {
      std::vector<cPoint2D> next;
      float factor = 1;
      // A failed offset leaves an empty level, which the count check below reports as 0 points.
      if (!OffsetOutline2D(dx, current, next, factor))
        next.clear();
      current = std::move(next);
    }
    // The counts must agree because the faces join point e of one level to point e of the next.
    if (current.size() != outline.size())
      return luaL_error(L, "offset1 - level %d has %d points, %d expected", int(k), int(current.size()),
                        int(outline.size()));
    levels.push_back(current);
  }
  const int32_t n = int32_t(outline.size());
  auto inRange = [&](int32_t e) {
    for (const auto &[from, to] : ranges)
      if (from <= e && e <= to)
        return true;
    return false;
  };
  cEmitter emitter{parts};
  std::vector<int32_t> quads;
  for (size_t k = 1; k < levels.size(); ++k) {
    const float z0 = profile[k - 1][1], z1 = profile[k][1];
    const auto &lo = levels[k - 1], &up = levels[k];
    // A level that neither moves nor rises (an offset below the threshold at the same height)
    // adds faces of no area: none.
    if (z0 == z1 && lo == up)
      continue;
    std::vector<int32_t> strip;
    float previous[3] = {0, 0, 0};
    // A strip needs two pairs to make a quad. A range of a single point yields one pair and is
    // dropped here; its edge has already been added as a flat quad.
    auto flush = [&] {
      if (strip.size() >= 4)
        Obj3DAddFace(parts, 8, strip);
      strip.clear();
    };
    for (int32_t e = 0; e < n; ++e) {
      const int32_t f = (e + 1) % n;
      const float p[3] = {float(lo[size_t(e)].x), float(lo[size_t(e)].y), z0};
      const float q[3] = {float(lo[size_t(f)].x), float(lo[size_t(f)].y), z0};
      const float Q[3] = {float(up[size_t(f)].x), float(up[size_t(f)].y), z1};
      const float P[3] = {float(up[size_t(e)].x), float(up[size_t(e)].y), z1};
      const float d1[3] = {q[0] - p[0], q[1] - p[1], 0}, d2[3] = {Q[0] - p[0], Q[1] - p[1], z1 - z0};
      float normal[3];
      Cross(d1, d2, normal);
      Obj3DNormalise(normal);
      const bool here = inRange(e);
      // An edge belongs to a strip only when both its ends are in range. With 6 points and the
      // range 1 to 3, the strip covers edges 1 and 2, while edges 0, 3, 4 and 5 become flat quads.
      if (!(here && inRange(f))) {
        for (const float *c : {p, q, Q, P})
          quads.push_back(emitter.Emit(c, normal));
      }
      if (here) {
        // Inside a range a point's normal blends the edge that arrives with the edge that leaves;
        // the first point of a range keeps that of its leaving edge.
        float smooth[3] = {normal[0], normal[1], normal[2]};
        if (e > 0 && inRange(e - 1)) {
          smooth[0] += previous[0], smooth[1] += previous[1], smooth[2] += previous[2];
          Obj3DNormalise(smooth);
        } else {
          flush(); // a range of its own: its strip does not span the gap
        }
        strip.push_back(emitter.Emit(P, smooth));
        strip.push_back(emitter.Emit(p, smooth));
      }
      // Unlike in the smooth border, the plain edge normal is kept, so each blend involves just
      // two edges.
      std::copy(normal, normal + 3, previous);
    }
    flush();
  }
  Obj3DAddFace(parts, 7, std::move(quads));
  // The points are local ones, not yet through the top matrix, so a script can pass the result on
  // as the outline of another offset1.
  lua_createtable(L, n, 0);
  for (int32_t i = 0; i < n; ++i) {
    lua_createtable(L, 2, 0);
    lua_pushnumber(L, levels.back()[size_t(i)].x);
    lua_rawseti(L, -2, 1);
    lua_pushnumber(L, levels.back()[size_t(i)].y);
    lua_rawseti(L, -2, 2);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

} // namespace

// Answers false for an unknown name, leaving the element and results untouched. Otherwise results
// is the number of values left on the stack for the script.
bool Obj3DRunCommand(lua_State *L, cAtomLuaObj3D &self, const char *name, int &results)
{
  // The position in this list is the case number below, so the order, the loop bound of 8 and the
  // test for 7 must change together.
  static const char *const kCommands[] = {"rectangle",        "cylinder",  "box",  "border-flat-xz",
                                          "border-smooth-xz", "vert-jamb", "join", "offset1"};
  int command = -1;
  for (int k = 0; k < 8 && command < 0; ++k)
    if (std::strcmp(name, kCommands[k]) == 0)
      command = k;
  if (command < 0)
    return false;
  cObj3DView parts = self.Write();
  results = 1;
  switch (command) {
  case 0: Rectangle(L, parts); break;
  case 1:
    if (!LuaObj3DCylinder(L, parts))
      results = 0;
    break;
  case 2: LuaObj3DBox(parts, self.size); break;
  case 3: BorderFlat(L, self, parts); break;
  case 4: BorderSmooth(L, self, parts); break;
  case 5: VertJamb(L, self, parts); break;
  case 6: LuaObj3DJoin(L, parts); break;
  default: LuaObj3DOffset1(L, parts); break;
  }
  // offset1 has already left its outline as the result; the other commands answer true. A cylinder
  // that was too short has that value popped again just below.
  if (command != 7)
    lua_pushboolean(L, 1);
  if (results == 0)
    lua_pop(L, 1);
  if (!self.InEvent())
    self.CheckFaces(self.Read());
  Obj3DCheckBudget(L);
  return true;
}
