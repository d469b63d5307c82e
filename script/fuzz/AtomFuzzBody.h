// The body of the element-script fuzz target, shared by the libFuzzer program and the test that
// replays its kept corpus.
//
// The input is read as a short script over element references: each statement makes elements
// with Atom (any kind keyword and arguments), calls a method (common, group, matrix, text or
// named command) on one of 16 reference slots with generated arguments, copies, destroys or
// groups them. Every statement runs protected. Whatever the script does, no element may be
// reached after it was deleted, owned twice or lost: after the run every element that a list
// holds must be a direct child of that list, and closing the state and freeing the elements no
// list holds leaves nothing behind (the sanitizers report leaks and stale reads).
//
// Strings come from a fixed vocabulary (no file names from the input: kinds that read files get
// ones that do not exist), table sizes and statement counts are capped.
#pragma once

#include "AtomHandles.h"
#include "LuaAtom.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cLua.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace atomfuzz {

constexpr size_t kMaxInput = 1024;
constexpr int kMaxStatements = 48;
constexpr int kMaxArgs = 5;
constexpr int kMaxTable = 6;

const char *const kKinds[] = {"ATOM_LIST", "GROUP",    "POLYG3D",    "GRID3D",  "BOX3D",  "CUBE3D",  "LUA3D",
                              "3D",        "2D",       "MESH3D",     "PRISM3D", "FRONT3D", "WOBJ3D", "LOBJ3D",
                              "LGROUP3D",  "CYLINDER3D", "NET",      "BEZIERSURF3D", "CSG1", "FILE", "CORPUS3D",
                              "BOOL3D",    "LINE2D",   "POLYG2D",    "TEXT2D",  "IMG2D",  "DIM2D",   "GRID2D",
                              "LABEL2D",   "box3d"};

const char *const kMethods[] = {
    "buildSymbol2D", "call",        "checkSum",    "destroy",     "drawImageGLBK", "getBBox",      "getBRect",
    "getColor",      "getColorStockCount", "getID", "getName",    "getRotY",       "getStatus",    "getStyle2D",
    "getVertexID",   "getVertexIDCount", "isList", "isSelected",  "listNext",      "openIni",      "save",
    "select",        "setColor",    "setID",       "setName",     "setRotY",       "setStatus",    "setStyle2D",
    "setVertexID",   "sn",          "tostring",    "transfo",     "typeName",      "uid",          "list",
    "listAddHead",   "listAddTail", "listAt",      "listFindName", "listFindUID",  "listHead",     "listReplace",
    "listSetEmpty",  "listSize",    "listTail",    "listUnlink",  "listSel",       "getMatrix",    "setMatrix",
    "getText",       "setText",     "setFontSize", "getFontSize", "nothing"};

const char *const kWords[] = {"", "a", "tb", "e", "r", "o3", "-.N", "getText", "setText", "cutl", "A|B\\r\\nC",
                              "no-such.jpg", "lib", "key"};

template <typename T, size_t N> constexpr size_t Count(const T (&)[N]) { return N; }

class cReader {
public:
  cReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int Small(int n) { return Byte() % n; }

private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

inline std::string Number(cReader &in)
{
  const int b = int(int8_t(in.Byte()));
  return (in.Small(2) ? std::to_string(b) : std::to_string(b / 4.0));
}

inline std::string Point(cReader &in)
{
  return "Vec3(" + Number(in) + "," + Number(in) + "," + Number(in) + "," + std::to_string(in.Small(4) << 12) + ")";
}

inline std::string Slot(cReader &in) { return "P[" + std::to_string(in.Small(16) + 1) + "]"; }

inline std::string Value(cReader &in, int depth);

inline std::string Table(cReader &in, int depth)
{
  std::string text = "{";
  const int n = in.Small(kMaxTable + 1);
  for (int i = 0; i < n; ++i)
    text += (i ? "," : "") + Value(in, depth + 1);
  return text + "}";
}

inline std::string Value(cReader &in, int depth)
{
  switch (in.Small(depth > 1 ? 6 : 12)) {
  case 0:
  case 1:
    return Number(in);
  case 2:
    return Point(in);
  case 3:
    return Slot(in);
  case 4:
    return std::string("\"") + kWords[in.Small(int(Count(kWords)))] + "\"";
  case 5:
    return in.Small(2) ? "true" : "false";
  case 6:
    return "nil";
  case 7:
  case 8:
    return Table(in, depth);
  case 9:
    return "Mat3():translate(" + Number(in) + "," + Number(in) + "," + Number(in) + "):scale(" + Number(in) + ")";
  case 10:
    return "Color(" + Number(in) + "," + Number(in) + "," + Number(in) + ")";
  default:
    return "{" + Slot(in) + "," + Slot(in) + "}";
  }
}

inline std::string Args(cReader &in)
{
  std::string text;
  const int n = in.Small(kMaxArgs + 1);
  for (int i = 0; i < n; ++i)
    text += "," + Value(in, 0);
  return text;
}

inline std::string Statement(cReader &in)
{
  switch (in.Small(6)) {
  case 0:
  case 1:
    return Slot(in) + " = Atom(\"" + kKinds[in.Small(int(Count(kKinds)))] + "\"" + Args(in) + ")";
  case 2:
  case 3: {
    const std::string target = Slot(in);
    const std::string method = kMethods[in.Small(int(Count(kMethods)))];
    std::string args = Args(in);
    return "local r = " + Slot(in) + ":" + method + "(" + (args.empty() ? "" : args.substr(1)) + ") " + target +
           " = r";
  }
  case 4:
    return Slot(in) + " = Atom(" + Slot(in) + ")";
  default:
    return Slot(in) + ":destroy()";
  }
}

// A broken promise ends the run as a crash the fuzzer reports.
inline void Check(bool condition)
{
  if (!condition)
    std::abort();
}

inline void FuzzAtomScript(const uint8_t *data, size_t size)
{
  if (size > kMaxInput)
    size = kMaxInput;
  InstallElementScriptHost();
  cReader in(data, size);
  std::string script = "P = {}\n";
  for (int i = 0; i < kMaxStatements && in.More(); ++i)
    script += "pcall(function() " + Statement(in) + " end)\n";
  {
    // One state serves every input (opening a state with every library costs more than most
    // scripts); each script starts with an empty slot table, and the references of the last one
    // are collected here.
    static cLua lua;
    if (!lua.State() && !lua.Open(cLua::kOpenAll))
      return;
    lua_State *L = lua.State();
    // The generated script has no loops of its own; a budget still bounds it.
    lua_sethook(L, [](lua_State *state, lua_Debug *) { luaL_error(state, "budget"); }, LUA_MASKCOUNT, 2000000);
    if (luaL_loadbuffer(L, script.data(), script.size(), "=fuzz") == LUA_OK)
      lua_pcall(L, 0, 0, 0);
    lua_settop(L, 0);
    lua_pushnil(L);
    lua_setglobal(L, "P");
    lua_gc(L, LUA_GCSTEP, 0);
    // Every element a list holds is a direct child of that list (no element owned twice, no
    // owner deleted under its child).
    for (cAtom *element : RegisteredAtoms()) {
      if (!element->owner)
        continue;
      auto *list = dynamic_cast<cAtomList *>(element->owner);
      Check(list != nullptr);
      bool found = false;
      for (cAtom *c = list->children; c && !found; c = c->next)
        found = c == element;
      Check(found);
    }
  }
  DeleteUnheldRegisteredAtoms();
  Check(RegisteredAtoms().empty());
}

} // namespace atomfuzz
