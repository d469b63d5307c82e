// Vec3 and Mat3 against closed forms over many random cases, and the list conversions of other bindings.
#include "LuaVecMat.h"
#include "ScriptTestSupport.h"

#include <cmath>
#include <random>

namespace {

class VecMat : public ScriptFixture {
protected:
  // Runs `chunk` with the numbers a..f set as globals; answers its number results.
  std::vector<double> Numbers(const std::string &chunk, const std::vector<double> &values)
  {
    lua_State *L = lua.State();
    const char *names[] = {"a", "b", "c", "d", "e", "f"};
    // At most six values fit the names a to f. The globals stay set after the call, so a later
    // chunk must set each one it reads.
    for (size_t i = 0; i < values.size(); ++i) {
      lua_pushnumber(L, values[i]);
      lua_setglobal(L, names[i]);
    }
    // Results are counted from this level because LUA_MULTRET leaves as many as the chunk returns:
    // with base 0 and three results they lie at 1 to 3.
    const int base = lua_gettop(L);
    // Loading pushes one function, which the call replaces by results or by a message. Either
    // failure leaves its message on top, and the empty answer then fails the callers' size check.
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || LuaDoCall(L, 0, LUA_MULTRET) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_settop(L, base);
      return {};
    }
    std::vector<double> out;
    for (int i = base + 1; i <= lua_gettop(L); ++i)
      out.push_back(lua_tonumber(L, i));
    lua_settop(L, base);
    return out;
  }
};

TEST_F(VecMat, EulerAnglesComeBackFromTheirMatrix)
{
  std::mt19937 random(17);
  // The Z turn is the middle one of the three, so it stays inside ±pi/2 (about 1.5708), where the
  // angles stop being unique. X and Y stay just inside ±pi, so an angle cannot come back shifted
  // by a full turn.
  std::uniform_real_distribution<double> angle(-3.14, 3.14), small(-1.45, 1.45);
  for (int i = 0; i < 200; ++i) {
    const double x = angle(random), y = angle(random), z = small(random);
    const auto out = Numbers("local e = Vec3(a, b, c):getEulerMat3():getEulerVec3() return e.x, e.y, e.z", {x, y, z});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0], x, 2e-5) << x << " " << y << " " << z;
    EXPECT_NEAR(out[1], y, 2e-5) << x << " " << y << " " << z;
    EXPECT_NEAR(out[2], z, 2e-5) << x << " " << y << " " << z;
  }
}

TEST_F(VecMat, EulerMatrixIsTheInverseOfTurningAboutXThenZThenY)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<double> angle(-3, 3), coordinate(-10, 10);
  for (int i = 0; i < 100; ++i) {
    const double ax = angle(random), ay = angle(random), az = angle(random);
    double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
    // Closed form: turn p about X by ax, Z by az, Y by ay; the Euler matrix takes it back.
    double q[3] = {p[0], p[1] * std::cos(ax) - p[2] * std::sin(ax), p[1] * std::sin(ax) + p[2] * std::cos(ax)};
    // A positive angle turns X towards Y: with az = pi/2 the point (1, 0, 0) goes to (0, 1, 0).
    double r[3] = {q[0] * std::cos(az) - q[1] * std::sin(az), q[0] * std::sin(az) + q[1] * std::cos(az), q[2]};
    // About Y the signs swap, since a positive angle turns Z towards X: with ay = pi/2 the point
    // (1, 0, 0) goes to (0, 0, -1).
    double s[3] = {r[0] * std::cos(ay) + r[2] * std::sin(ay), r[1], -r[0] * std::sin(ay) + r[2] * std::cos(ay)};
    // The turned point goes in as a, b, c and the angles as d, e, f in X, Y, Z order, although
    // they are applied X, Z, Y. Rounding an angle below 4 to float shifts it by about 1.2e-7 at
    // most. For points no longer than about 17.3 that is far under the tolerance of 1e-4.
    const auto out = Numbers(
        "local m = Vec3(d, e, f):getEulerMat3() local v = Vec3(a, b, c) * m return v.x, v.y, v.z",
        {s[0], s[1], s[2], double(float(ax)), double(float(ay)), double(float(az))});
    ASSERT_EQ(out.size(), 3u);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(out[k], p[k], 1e-4) << "case " << i;
  }
}

TEST_F(VecMat, ProductsFollowRowVectorsAndApplyTheLeftMatrixFirst)
{
  std::mt19937 random(9);
  std::uniform_real_distribution<double> value(-2, 2);
  for (int i = 0; i < 100; ++i) {
    const double a = value(random), b = value(random), c = value(random), t = value(random);
    // (p · Rz(a)) translated by (b, c, t), then scaled by 2: closed form.
    const double px = 1.5, py = -0.5, pz = 2;
    // The angle is rounded to float here too, so that the expected value starts from a
    // single-precision angle.
    const double rx = px * std::cos(double(float(a))) - py * std::sin(double(float(a)));
    const double ry = px * std::sin(double(float(a))) + py * std::cos(double(float(a)));
    // The order shows in the numbers: with a = 0 and b = 1, x is 2 * (1.5 + 1) = 5, while scaling
    // first would give 2 * 1.5 + 1 = 4.
    const double expected[3] = {2 * (rx + b), 2 * (ry + c), 2 * (pz + t)};
    const auto out = Numbers("local m = Mat3():rotate(a) * Mat3():translate(b, c, d) * Mat3():scale(2) "
                             "local v = m * Vec3(1.5, -0.5, 2) return v.x, v.y, v.z",
                             {a, b, c, t});
    ASSERT_EQ(out.size(), 3u);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(out[k], expected[k], 1e-4);
    // The axis has length 2 on purpose. Turning by a about it and by -a about 'z' must cancel,
    // which holds only if the length of the axis does not change the rotation.
    const auto axis = Numbers("local m = Mat3():rotate(Vec3(0, 0, 2), a) * Mat3():rotate('z', -a) "
                              "local v = m * Vec3(1, 2, 3) return v.x, v.y, v.z",
                              {a});
    EXPECT_NEAR(axis[0], 1, 1e-5);
    EXPECT_NEAR(axis[1], 2, 1e-5);
  }
}

TEST_F(VecMat, InverseTimesMatrixIsTheIdentity)
{
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-2, 2);
  for (int i = 0; i < 50; ++i) {
    // c lies between -2 and 2, so the X scale c + 3 lies between 1 and 5 and the matrix can be
    // inverted. The flag is returned as 1 or 0 because Numbers reads with lua_tonumber, which
    // gives 0 for a boolean.
    const auto out = Numbers("local m = Mat3():rotate('x', a):rotate('y', b):scale(c + 3, 1, 2):translate(d, e, f) "
                             "local inv, ok = m:invert() local v = (m * inv) * Vec3(1, 2, 3) "
                             "return ok and 1 or 0, v.x, v.y, v.z",
                             {value(random), value(random), value(random), value(random), value(random),
                              value(random)});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 1);
    EXPECT_NEAR(out[1], 1, 1e-4);
    EXPECT_NEAR(out[2], 2, 1e-4);
    EXPECT_NEAR(out[3], 3, 1e-4);
  }
}

// ================================================================================================
// List conversions
// ================================================================================================

int PopPoints(lua_State *L)
{
  // The vector belongs to the test and arrives as a light userdata upvalue, so points read before
  // an error outlive the failed call.
  auto *out = static_cast<std::vector<cVector3D> *>(lua_touserdata(L, lua_upvalueindex(1)));
  // PopPointList takes its table from the top of the stack, so anything after the first argument
  // is dropped first.
  lua_settop(L, 1);
  cLua(L).PopPointList(*out);
  // The stack height after the call is the script's result; 0 means the table is gone.
  lua_pushinteger(L, lua_gettop(L));
  return 1;
}

// A missing third number reads as 0, and {6, 7, 8, 9} still gives the point (6, 7, 8). In the
// second list the text at position three raises, and the two points before it are kept.
TEST_F(VecMat, PointListsKeepWhatWasReadBeforeABadEntry)
{
  std::vector<cVector3D> points;
  lua_State *L = lua.State();
  lua_pushlightuserdata(L, &points);
  lua_pushcclosure(L, PopPoints, 1);
  lua_setglobal(L, "points");
  EXPECT_EQ(Eval("points({Vec3(1, 2, 3), {4, 5}, {6, 7, 8, 9}})"), "0"); // the table was popped
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[1], (cVector3D{4, 5, 0}));
  EXPECT_EQ(points[2], (cVector3D{6, 7, 8}));
  points.clear();
  EXPECT_NE(Eval("points({{1, 1}, {2, 2}, 'text'})").find("table expected"), std::string::npos);
  EXPECT_EQ(points.size(), 2u);
}

int VertexList(lua_State *L)
{
  std::vector<cVertex3D> vertices;
  cLua(L).GetVertexList(vertices, 1);
  lua_pushinteger(L, lua_Integer(vertices.size()));
  // back() on an empty vector is undefined, so an empty list answers 0 flags.
  lua_pushinteger(L, vertices.empty() ? 0 : vertices.back().flags);
  return 2;
}

int IntList(lua_State *L)
{
  std::vector<int32_t> values;
  cLua(L).GetIntList(values, 1);
  // The sum is a lua_Integer, wider than the 32-bit elements, so adding them does not overflow at
  // 32 bits.
  lua_Integer sum = 0;
  for (int32_t v : values)
    sum += v;
  lua_pushinteger(L, sum);
  return 1;
}

TEST_F(VecMat, VertexAndIntegerListsReadVec3sTablesAndIntegers)
{
  lua_register(lua.State(), "vertices", VertexList);
  lua_register(lua.State(), "ints", IntList);
  // select(2, ...) skips the count and leaves the last vertex's flags. 0x14000 comes back as
  // 0x4000 = 16384, its low 16 bits.
  EXPECT_EQ(Eval("select(2, vertices({Vec3(1, 2, 3), {1, 2, 3, 0x14000}}))"), "16384");
  EXPECT_NE(Eval("vertices({5})").find("Invalid argument"), std::string::npos);
  EXPECT_NE(Eval("vertices({{1, 'x'}})").find("number expected"), std::string::npos);
  // A float with an integer value counts as an integer, so 3.0 is read and the sum is 6, while 2.5
  // raises.
  EXPECT_EQ(Eval("ints({1, 2, 3.0})"), "6");
  EXPECT_NE(Eval("ints({1, 2.5})").find("number has no integer representation"), std::string::npos);
  EXPECT_NE(Eval("ints(5)").find("table expected"), std::string::npos);
}

} // namespace
