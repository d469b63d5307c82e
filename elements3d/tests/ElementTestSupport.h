// Test helpers shared by the 3D element tests: a primitive-naming drawing mode, a drawing-mode
// scope and the record round trip.
#pragma once

#include "AtomTypes.h"
#include "ScriptHost.h"
#include "cAtom.h"
#include "cGlMatrix.h"
#include "cGlTrapCall.h"
#include "cGlTrapTriangle.h"
#include "cMemArc.h"
#include "cVIEW_PARAM3D.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace elemtest {

// A drawing-mode double on the software matrix stack that hands the start of every primitive to
// Open with the name of its kind ("LineLoop", "Points", "Lines", "LineStrip", "Triangles",
// "TriangleFan", "Contour", "TriangleStrip", "QuadStrip", "Quads", "Polygon").
class cPrimitiveNamingTrap : public cGlMatrix {
public:
  void BeginMode() override { ResetMatrix(false); }
  void EndMode() override {}
  void BeginLineLoop() override { Open("LineLoop"); }
  void BeginPoints() override { Open("Points"); }
  void BeginLines() override { Open("Lines"); }
  void BeginLineStrip() override { Open("LineStrip"); }
  void BeginTriangles() override { Open("Triangles"); }
  void BeginTriangleFan() override { Open("TriangleFan"); }
  void BeginContour() override { Open("Contour"); }
  void BeginTriangleStrip() override { Open("TriangleStrip"); }
  void BeginQuadStrip() override { Open("QuadStrip"); }
  void BeginQuads() override { Open("Quads"); }
  void BeginPolygon() override { Open("Polygon"); }

protected:
  virtual void Open(const char *kind) = 0;
};

// Makes `trap` the current drawing mode under the number `mode` for one scope (mode 0's slot is
// fixed, so the current mode is set directly, as SetDrawMode would leave it). Given a clip
// matrix, it also sets the one ScreenSize reads for the scope; without one the clip is left alone.
class cModeScope {
public:
  cModeScope(int32_t mode, cGlTrapCall &trap) : oldTrap(CurrentTrap), oldMode(CurrentDrawMode)
  {
    trap.BeginMode();
    CurrentTrap = &trap;
    CurrentDrawMode = mode;
  }
  cModeScope(int32_t mode, cGlTrapCall &trap, const cMatrix3D &clip) : cModeScope(mode, trap)
  {
    oldClip = CurrentViewMatrices.clip;
    CurrentViewMatrices.clip = clip;
  }
  ~cModeScope()
  {
    CurrentTrap = oldTrap;
    CurrentDrawMode = oldMode;
    if (oldClip)
      CurrentViewMatrices.clip = *oldClip;
  }
  cModeScope(const cModeScope &) = delete;
  cModeScope &operator=(const cModeScope &) = delete;

private:
  cGlTrapCall *oldTrap;
  int32_t oldMode;
  std::optional<cMatrix3D> oldClip;
};

// The triangles `element` draws through the triangle capture (drawing mode 11), newest first, each
// as its three corners in the capture's space.
using CapturedCorners = std::array<std::array<float, 3>, 3>;
inline std::vector<CapturedCorners> CaptureTriangles(cAtom &element)
{
  cGlTrapTriangle trap;
  std::vector<CapturedCorners> out;
  {
    cModeScope scope(11, trap);
    element.Draw(0);
    for (CapturedTriangle *t = trap.TakeTriangles(); t; t = t->next)
      out.push_back({{{t->p[0][0], t->p[0][1], t->p[0][2]}, {t->p[1][0], t->p[1][1], t->p[1][2]}, {t->p[2][0], t->p[2][1], t->p[2][2]}}});
    trap.Release();
  }
  return out;
}

// A script call whose readers find nothing and whose pushes are dropped; Fail keeps the message.
// Method tests derive from it and answer what they test.
class cScriptCallStub : public cScriptCall {
public:
  int Top() override { return 1; }
  std::optional<cAtom *> ArgAtom(int) override { return std::nullopt; }
  std::optional<int64_t> ArgInteger(int) override { return std::nullopt; }
  std::optional<std::string> ArgString(int) override { return std::nullopt; }
  void PushAtom(cAtom *) override {}
  void PushNil() override {}
  void PushInteger(int64_t) override {}
  void PushListIterator(cAtom *) override {}
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }
  std::string error;
};

inline std::vector<uint8_t> SaveRecord(cAtom &element)
{
  cMemArc arc;
  EXPECT_TRUE(element.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// Loads a record the way the element stream does: type id first, CreateAtom, then the element's Load.
inline std::unique_ptr<cAtom> LoadRecord(const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  int32_t type = 0;
  if (!arc.ReadValue(type))
    return nullptr;
  std::unique_ptr<cAtom> element(CreateAtom(type));
  if (!element || !element->Load(arc))
    return nullptr;
  return element;
}

// A script host that hands out the method a LuaMethod pushed, records the common-method names and
// the hooks run, and answers hooks with `hookResult`.
class cFakeScriptHost : public cScriptHost {
public:
  int PushMethod(lua_State *, ScriptMethodFunction f, int id) override
  {
    function = f;
    methodId = id;
    return 1;
  }
  int AtomLuaMethodDefault(lua_State *, cAtom &, const char *name) override
  {
    defaultNames.push_back(name);
    return 1;
  }
  int AtomLuaPropertyDefault(lua_State *, cAtom &, const char *) override { return 0; }
  cScriptHookResult RunElementHook(const std::string &module, const char *hook, cAtom &, bool numberAccepted) override
  {
    runs.push_back(module + " " + hook + (numberAccepted ? " numbers" : ""));
    return hookResult;
  }

  // Looks the method up on the element and runs what it pushed with `call`; -100 when nothing was
  // pushed.
  int Call(cAtom &element, const char *name, cScriptCall &call)
  {
    function = nullptr;
    if (element.LuaMethod(nullptr, name) != 1 || !function)
      return -100;
    return function(element, call, methodId);
  }

  ScriptMethodFunction function = nullptr;
  int methodId = -1;
  std::vector<std::string> defaultNames;
  std::vector<std::string> runs;
  cScriptHookResult hookResult;
};

// Installs a cFakeScriptHost for each test of a fixture.
class ScriptHostTest : public ::testing::Test {
protected:
  void SetUp() override { old = SetScriptHost(&host); }
  void TearDown() override { SetScriptHost(old); }
  int Call(cAtom &element, const char *name, cScriptCall &call) { return host.Call(element, name, call); }
  cFakeScriptHost host;
  cScriptHost *old = nullptr;
};

} // namespace elemtest
