// Outside plug-ins: the cLuaVM object, the three loaders of module "tools" and the two picture
// functions of module "pdf".
#include "LuaPlugins.h"

#include "AtomTypes.h"
#include "LuaAtom.h"
#include "MessageBox.h"
#include "OffscreenRender.h"
#include "SceneServices.h"
#include "ScriptStudio.h"
#include "SharedLibrary.h"
#include "TraceOutput.h"
#include "cAtomBmp2D.h"
#include "cGlContext.h"
#include "cOglScene2D.h"

#include <epoxy/gl.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ================================================================================================
// Process-wide records
// ================================================================================================

enum class ePlugin { Vellum, Slabkit, Gridbook };

struct cPluginSpec {
  const char *file;   // in the plug-in folder
  const char *init;   // the init export
  const char *module; // the global its init makes: the plug-in is initialised in that state
  // Message box text for when the init export, or a drawing export of Vellum, is not found.
  const char *missingExport;
};

// Indexed by the value of ePlugin, so both must keep the same order; kNames in OpenLoaders follows
// it too.
const cPluginSpec kPlugins[] = {
    {"Vellum.so", "InitPDF", "pdf", "Failed to get processus address in Vellumxx.DLL"},
    {"Slabkit.so", "InitSlabkit", "slabkit", "Failed to get processus address in SLABKIT.DLL"},
    {"Gridbook.so", "LuaInitExcel", "ExcelWriter", "Failed to get processus address in Gridbook.dll"},
};

using cInitExport = int (*)(cLuaVM *vm);
using cDrawJpeg = void (*)(const uint8_t *bytes, uint32_t count, float x, float y, float w, float h);
using cDrawRaw = void (*)(const uint8_t *pixels, float width, float height, float x, float y, float w, float h);

// A loaded plug-in stays loaded to the end of the run (its functions are registered in states);
// only a missing export unloads it again. Kept by full path.
struct cRecords {
  std::map<fs::path, std::unique_ptr<mdlt::cSharedLibrary>> libraries;
  // Both drawing pointers lead into the loaded Vellum library. They stay null until it has loaded
  // completely, and the "pdf" functions answer false while they are.
  cDrawJpeg drawJpeg = nullptr;
  cDrawRaw drawRaw = nullptr;
  lua_State *mainOfState = nullptr; // the main thread of the state the object serves
};

cRecords &Records()
{
  static auto *records = new cRecords; // never destroyed: the object's destructor runs at exit
  return *records;
}

constexpr const char *kThreadAnchor = "mdlt.pluginvm.thread";
constexpr const char *kCloseSentinel = "mdlt.pluginvm.sentinel";

// Coroutines share the registry of their state, so the main thread found there identifies the
// state whichever coroutine is calling.
lua_State *MainThreadOf(lua_State *L)
{
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
  lua_State *main = lua_tothread(L, -1);
  lua_pop(L, 1);
  return main;
}

// Runs when a state the object served closes: the object must not keep it.
int StateClosing(lua_State *L)
{
  cRecords &records = Records();
  // A closing state that the object no longer serves must not clear it, hence the comparison of
  // main threads.
  if (records.mainOfState && records.mainOfState == MainThreadOf(L)) {
    LuaPluginVM().state = nullptr;
    records.mainOfState = nullptr;
  }
  return 0;
}

// Points the object at L: L is kept alive while the object serves it (a coroutine would otherwise
// be collected under it), and its state's closing clears the object.
void ServeState(lua_State *L)
{
  cLuaVM &vm = LuaPluginVM();
  lua_pushthread(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kThreadAnchor);
  // One sentinel for each state is enough: later calls find it in the registry and replace only
  // the thread anchor.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kCloseSentinel) == LUA_TNIL) {
    lua_newuserdatauv(L, 1, 0);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, StateClosing);
    // Has to be in the table before lua_setmetatable, because Lua marks an object for finalisation
    // only if __gc is present at that moment.
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, kCloseSentinel);
  }
  // Takes the getfield result off in both cases: the sentinel found, or the nil left beneath the
  // one just made.
  lua_pop(L, 1);
  vm.state = L;
  Records().mainOfState = MainThreadOf(L);
}

// The object serves L for the length of one call into a plug-in, then the state it served before.
class cServing {
public:
  // The old values are saved in the initialiser list, before the body overwrites them. Nested
  // calls therefore unwind in order: a plug-in function that runs a script which calls another
  // plug-in function gets its own state back.
  explicit cServing(lua_State *L) : previous(LuaPluginVM().state), previousMain(Records().mainOfState)
  {
    LuaPluginVM().state = L;
    Records().mainOfState = MainThreadOf(L);
  }
  ~cServing()
  {
    LuaPluginVM().state = previous;
    Records().mainOfState = previousMain;
  }
  cServing(const cServing &) = delete;
  cServing &operator=(const cServing &) = delete;

private:
  lua_State *previous;
  lua_State *previousMain;
};

// Every function a plug-in registers runs through this: the object serves the calling state.
int PluginFunctionCall(lua_State *L)
{
  // RegisterLib stored the plug-in's function here as a light userdata. L may be a coroutine, and
  // serving it makes the object's operations work on the stack that holds the arguments.
  auto function = reinterpret_cast<lua_CFunction>(lua_touserdata(L, lua_upvalueindex(1)));
  cServing serving(L);
  return function(L);
}

bool LuaIsGlobalTable(lua_State *L, const char *name)
{
  const bool table = lua_getglobal(L, name) == LUA_TTABLE;
  lua_pop(L, 1);
  return table;
}

// ================================================================================================
// Module "pdf"
// ================================================================================================

int PdfDrawAtomImg2D(lua_State *L)
{
  cAtom *element = LuaCheckAtomElement(L, 1);
  const int32_t type = element->TypeId();
  if ((type != ATOM_BMP2D && type != ATOM_2DVIEW3D) || !Records().drawJpeg) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const float x = static_cast<float>(luaL_checknumber(L, 2));
  const float y = static_cast<float>(luaL_checknumber(L, 3));
  // A width or height left out or nil goes to the plug-in as -1.
  const float w = lua_isnoneornil(L, 4) ? -1.0f : static_cast<float>(luaL_checknumber(L, 4));
  const float h = lua_isnoneornil(L, 5) ? -1.0f : static_cast<float>(luaL_checknumber(L, 5));
  // This cast relies on the type test above; no other type may get this far.
  const cJPEG &image = static_cast<cAtomBmp2D *>(element)->image;
  Records().drawJpeg(image.Bytes().data(), image.Length(), x, y, w, h);
  lua_pushboolean(L, 1);
  return 1;
}

// Renders into the shared off-screen context at the pixel size; the pixels as RGB rows from the
// bottom, the width rounded down to a multiple of 4. False when nothing was rendered.
bool RenderElementPixels(cAtom *element, int32_t style, int32_t width, int32_t height, std::vector<uint8_t> &pixels,
                         int32_t &readWidth, int32_t &readHeight)
{
  cSceneServices *services = SceneServices();
  if (!services || !services->SharedGlMakeCurrent(width, height))
    return false;
  bool rendered = false;
  // A 2D scene is rendered by the scene services, everything else by the free function of the same
  // name.
  if (element->TypeId() == ATOM_2DSCENE3D)
    rendered = services->RenderViewInto(static_cast<cOglScene2D &>(*element), width, height, style);
  else
    rendered = RenderViewInto(true, element, width, height, style);
  if (rendered) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The size is taken from the viewport the render left, not from the request. A width of 802
    // becomes 800, and one below 4 becomes 0 and is refused by the check that follows.
    readWidth = viewport[2] & ~3;
    readHeight = viewport[3];
    rendered = readWidth > 0 && readHeight > 0 && readWidth <= kRenderAtomMaxSide && readHeight <= kRenderAtomMaxSide;
  }
  if (rendered) {
    glFinish();
    // Empties the queue of earlier errors, so the check after glReadPixels speaks for this read
    // alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Three bytes a pixel with no padding, which fits the pack settings below. The factors are
    // widened first so that the product is not computed in 32 bits.
    pixels.assign(static_cast<size_t>(readWidth) * static_cast<size_t>(readHeight) * 3, 0);
    GLint framebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    // A framebuffer object has its picture in a colour attachment, the default framebuffer in its
    // back buffer.
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, readWidth, readHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    rendered = glGetError() == GL_NO_ERROR;
  }
  // Reached after a failed render too, so the shared context goes back to a small size whatever
  // happened.
  services->SharedGlMakeCurrent(32, 32);
  return rendered;
}

// Works in two stages: the element is rendered to pixels in the shared context, then the plug-in
// draws them at x, y with size w, h. The scale sets only the number of pixels: w = 100.3 at the
// default 8 asks for 802.
int PdfRenderAtom3D(lua_State *L)
{
  cAtom *element = LuaCheckAtomElement(L, 1);
  const lua_Integer style = luaL_checkinteger(L, 2);
  const int32_t type = element->TypeId();
  if (!Records().drawRaw || (type > 48 && type != ATOM_2DSCENE3D)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  const lua_Number x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4);
  const lua_Number w = luaL_checknumber(L, 5), h = luaL_checknumber(L, 6);
  lua_Number scale = lua_isnoneornil(L, 7) ? 8.0 : luaL_checknumber(L, 7);
  // Out of range falls back to 1 rather than to the nearest limit: 40 becomes 1, not 32. A NaN
  // passes both comparisons, and RenderAtomPixelSide then turns it into 0.
  if (scale < 1 || scale > 32)
    scale = 1;
  const int32_t width = RenderAtomPixelSide(scale, w), height = RenderAtomPixelSide(scale, h);
  if (width == 0 || height == 0) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // Declared outside the block below, since the pixels are still needed after the caller's context
  // is back.
  std::vector<uint8_t> pixels;
  int32_t readWidth = 0, readHeight = 0;
  bool rendered = false;
  {
    cGlContext kept; // the caller's context, drawing mode and attributes come back
    rendered = RenderElementPixels(element, static_cast<int32_t>(style), width, height, pixels, readWidth, readHeight);
  }
  if (rendered)
    Records().drawRaw(pixels.data(), static_cast<float>(readWidth), static_cast<float>(readHeight),
                      static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
  lua_pushboolean(L, rendered);
  return 1;
}

// RequirePlugin adds these to the "pdf" table after Vellum's init has run.
const luaL_Reg kPdfFunctions[] = {
    {"DrawAtomImg2D", PdfDrawAtomImg2D},
    {"RenderAtom3D", PdfRenderAtom3D},
    {nullptr, nullptr},
};

// ================================================================================================
// The loaders
// ================================================================================================

void ShowLoadFailure(ePlugin which, const fs::path &path, int code, const std::string &why)
{
  TracePrintf("plug-in %s: %s\n", path.c_str(), why.c_str());
  std::string text;
  char buffer[1024];
  switch (which) {
  case ePlugin::Vellum:
    std::snprintf(buffer, sizeof buffer, "Failed to load %s", kPlugins[0].file);
    text = buffer;
    break;
  case ePlugin::Slabkit:
    text = std::string("Failed to load ") + kPlugins[1].file;
    break;
  case ePlugin::Gridbook: {
    const std::string what = std::string("Failed to load '") + kPlugins[2].file + "'\n\n";
    std::snprintf(buffer, sizeof buffer, "%s failed with error %d: %s", what.c_str(), code, std::strerror(code));
    text = buffer;
    break;
  }
  }
  mdlt::ShowMessageBox(text, "Error", mdlt::MB_OK);
}

// The body of all three loaders, told apart by upvalue 1; upvalue 2 is the plug-in folder. It
// answers nil on failure, true when the state already has the plug-in's module, and otherwise the
// number returned by init. The library is loaded once for the process, but init runs for each
// state.
int RequirePlugin(lua_State *L)
{
  const auto which = static_cast<ePlugin>(lua_tointeger(L, lua_upvalueindex(1)));
  const cPluginSpec &spec = kPlugins[static_cast<int>(which)];
  const fs::path path = fs::path(lua_tostring(L, lua_upvalueindex(2))) / spec.file;
  cLuaVM &vm = LuaPluginVM();
  cRecords &records = Records();
  // Comes before loading, so the object serves this state even if the plug-in then fails to open.
  ServeState(L);
  vm.window = ScriptMainWindow();

  auto found = records.libraries.find(path);
  if (found == records.libraries.end()) {
    auto library = std::make_unique<mdlt::cSharedLibrary>();
    std::string why;
    // Cleared so that the code read after Open is not left from an earlier call. If Open fails
    // without setting errno, ENOENT is reported.
    errno = 0;
    // Only an absolute path opens: the loader's search paths and the current folder are never used.
    const bool opened = library->Open(path, &why);
    const int code = errno != 0 ? errno : ENOENT;
    if (!opened) {
      ShowLoadFailure(which, path, code, why);
      lua_pushnil(L);
      return 1;
    }
    found = records.libraries.emplace(path, std::move(library)).first;
  }
  mdlt::cSharedLibrary &library = *found->second;

  // A global table of that name is the sign of an earlier init in this state; running init again
  // is avoided.
  if (LuaIsGlobalTable(L, spec.module)) {
    lua_pushboolean(L, 1);
    return 1;
  }
  auto init = reinterpret_cast<cInitExport>(library.Symbol(spec.init));
  cDrawJpeg drawJpeg = nullptr;
  cDrawRaw drawRaw = nullptr;
  // The exports are gathered in locals and judged together, so the records never hold half a set.
  bool complete = init != nullptr;
  if (which == ePlugin::Vellum) {
    drawJpeg = reinterpret_cast<cDrawJpeg>(library.Symbol("DrawImage_JpegMem"));
    drawRaw = reinterpret_cast<cDrawRaw>(library.Symbol("DrawImage_RawMem"));
    complete = complete && drawJpeg && drawRaw;
  }
  if (!complete) {
    vm.module = nullptr;
    // Also ends the life of the object that `library` refers to, so nothing after this may use it.
    records.libraries.erase(found); // unloads it
    TracePrintf("plug-in %s: an export is missing\n", path.c_str());
    mdlt::ShowMessageBox(spec.missingExport, "Error", mdlt::MB_OK);
    lua_pushnil(L);
    return 1;
  }
  if (which == ePlugin::Vellum) {
    records.drawJpeg = drawJpeg;
    records.drawRaw = drawRaw;
  }
  // Set before init runs, so that the plug-in can already read its own handle from the object.
  vm.module = library.Handle();
  int result = 0;
  {
    cServing serving(L);
    result = init(&vm);
  }
  if (which == ePlugin::Vellum) {
    LuaOpenLib(L, "pdf", kPdfFunctions);
    lua_pop(L, 1);
  }
  lua_pushinteger(L, result);
  return 1;
}

// Each loader is the same C function with its own upvalues. The position in kNames is stored as
// the ePlugin value, so a new name must take the place that matches kPlugins.
void OpenLoaders(lua_State *L, const fs::path &folder)
{
  static const char *const kNames[] = {"require_pdf", "require_slabkit", "require_xl"};
  static const luaL_Reg kNone[] = {{nullptr, nullptr}};
  LuaOpenLib(L, "tools", kNone);
  for (int i = 0; i < 3; ++i) {
    lua_pushinteger(L, i);
    lua_pushstring(L, folder.c_str());
    lua_pushcclosure(L, RequirePlugin, 2);
    lua_setfield(L, -2, kNames[i]);
  }
  lua_pop(L, 1);
}

// The state the operations work on, or null (then they do nothing and answer nothing).
lua_State *State(cLuaVM &vm) { return vm.state; }

} // namespace

// ================================================================================================
// cLuaVM
// ================================================================================================

cLuaVM::~cLuaVM()
{
  // Only the shared object owns the records; the end of any other cLuaVM leaves the loaded
  // plug-ins alone.
  if (this == &LuaPluginVM())
    FreeLuaPluginVM();
}

lua_State *cLuaVM::GetState() { return state; }

// Creates or extends the library `name` and leaves its table on the stack. The list ends at the
// first entry without a name; a null list adds nothing.
void cLuaVM::RegisterLib(const char *name, const cLuaVMFunction *list)
{
  lua_State *L = State(*this);
  if (!L)
    return;
  static const luaL_Reg kNone[] = {{nullptr, nullptr}};
  LuaOpenLib(L, name, kNone);
  for (const cLuaVMFunction *entry = list; entry && entry->name; ++entry) {
    if (entry->function) {
      // The plug-in's function is wrapped rather than registered directly, so each later call
      // first points the object at the calling state.
      lua_pushlightuserdata(L, reinterpret_cast<void *>(entry->function));
      lua_pushcclosure(L, PluginFunctionCall, 1);
    } else {
      // An entry without a function holds its place in the table as false.
      lua_pushboolean(L, 0);
    }
    lua_setfield(L, -2, entry->name);
  }
}

// Never returns: with a state it raises a Lua error, without one there is nobody to catch it and
// the program aborts. Text beyond 1023 characters is cut off.
void cLuaVM::Error(const char *format, intptr_t first, intptr_t second)
{
  char message[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(message, sizeof message, format ? format : "", first, second);
#pragma GCC diagnostic pop
  lua_State *L = State(*this);
  if (!L) {
    TracePrintf("plug-in error without a script: %s\n", message);
    std::abort();
  }
  // Passed through "%s" so that a percent sign in the finished message is not read as a format
  // again.
  luaL_error(L, "%s", message);
  std::abort(); // luaL_error does not return
}

// Returns Lua's own copy, valid while the string stays reachable in the state. A null text pushes
// nil, so the stack grows by one either way.
const char *cLuaVM::PushString(const char *text)
{
  lua_State *L = State(*this);
  if (!L)
    return nullptr;
  if (!text) {
    lua_pushnil(L);
    return nullptr;
  }
  return lua_pushstring(L, text);
}

int32_t cLuaVM::PushInteger(int32_t value)
{
  if (lua_State *L = State(*this))
    lua_pushinteger(L, value);
  return value;
}

void cLuaVM::PushNumber(float value)
{
  if (lua_State *L = State(*this))
    lua_pushnumber(L, static_cast<lua_Number>(value));
}

// The result is 0 whatever was pushed.
int cLuaVM::PushBoolean(bool value)
{
  if (lua_State *L = State(*this))
    lua_pushboolean(L, value ? 1 : 0);
  return 0;
}

const char *cLuaVM::CheckString(int index)
{
  lua_State *L = State(*this);
  if (!L)
    return nullptr;
  // Stricter than luaL_checkstring, which would accept a number and convert it in place.
  if (lua_type(L, index) != LUA_TSTRING)
    luaL_typeerror(L, index, lua_typename(L, LUA_TSTRING));
  return lua_tostring(L, index);
}

int64_t cLuaVM::CheckInteger(int index)
{
  lua_State *L = State(*this);
  // More lenient than the string and number checks: 3.0 and "3" both give 3, while 3.5 raises an
  // error.
  return L ? static_cast<int64_t>(luaL_checkinteger(L, index)) : 0;
}

// Accepts real numbers only, so "3" is an error, and narrows the value to float.
float cLuaVM::CheckNumber(int index)
{
  lua_State *L = State(*this);
  if (!L)
    return 0;
  if (lua_type(L, index) != LUA_TNUMBER)
    luaL_typeerror(L, index, lua_typename(L, LUA_TNUMBER));
  return static_cast<float>(lua_tonumber(L, index));
}

// Follows Lua's idea of truth: nil, false and a missing argument are false, while 0 and an empty
// string are true.
bool cLuaVM::ToBoolean(int index)
{
  lua_State *L = State(*this);
  return L && lua_toboolean(L, index) != 0;
}

bool cLuaVM::IsNumber(int index)
{
  lua_State *L = State(*this);
  return L && lua_type(L, index) == LUA_TNUMBER;
}

bool cLuaVM::IsBoolean(int index)
{
  lua_State *L = State(*this);
  return L && lua_type(L, index) == LUA_TBOOLEAN;
}

// Tests how the number is stored: 3 is an integer, 3.0 is not, although CheckInteger would take
// it.
bool cLuaVM::IsInteger(int index)
{
  lua_State *L = State(*this);
  return L && lua_isinteger(L, index) != 0;
}

void cLuaVM::Pop(int n)
{
  // The same arithmetic as lua_pop: for n = 2 the new top is index -3, the element below the two
  // removed.
  if (lua_State *L = State(*this))
    lua_settop(L, -n - 1);
}

int cLuaVM::GetTop()
{
  lua_State *L = State(*this);
  return L ? lua_gettop(L) : 0;
}

// ================================================================================================
// Exported
// ================================================================================================

cLuaVM &LuaPluginVM()
{
  static cLuaVM vm;
  return vm;
}

void LuaOpenPluginTools(lua_State *L) { OpenLoaders(L, PluginFolder()); }

void LuaOpenPluginToolsFrom(lua_State *L, const fs::path &folder) { OpenLoaders(L, folder); }

// Forgets the state and unloads every plug-in. Closures registered in Lua states keep raw
// addresses into these libraries, so no script may call a plug-in function afterwards.
void FreeLuaPluginVM()
{
  cLuaVM &vm = LuaPluginVM();
  cRecords &records = Records();
  vm.state = nullptr;
  vm.module = nullptr;
  records.mainOfState = nullptr;
  // The drawing pointers go before the libraries they lead into; from here on the "pdf" functions
  // answer false.
  records.drawJpeg = nullptr;
  records.drawRaw = nullptr;
  records.libraries.clear();
}

// Turns a page length into whole pixels, rounding down, or 0 for a side that cannot be rendered:
// negative, below one pixel, above the limit or not finite.
int32_t RenderAtomPixelSide(double scale, double side)
{
  const double pixels = std::trunc(scale * side);
  // Checked while still a double, because converting a value that does not fit into int32_t is
  // undefined.
  if (!std::isfinite(pixels) || pixels < 1 || pixels > kRenderAtomMaxSide)
    return 0;
  return static_cast<int32_t>(pixels);
}
