// The View object: pages driven by their typed page requests and commands, the global View and
// the construction points of the point functions.
#include "LuaView.h"
#include "ProgramFolder.h"

#include "AtomHandles.h"
#include "AtomTypes.h"
#include "CIni.h"
#include "KitchenTools.h"
#include "LuaAtom.h"
#include "LuaIni.h"
#include "LuaPointFunctions.h"
#include "LuaVecMat.h"
#include "PageMainWindow.h"
#include "PageRequests.h"
#include "Paths.h"
#include "ResIni.h"
#include "cAtomList.h"
#include "cLua.h"
#include "cMatrix2D.h"
#include "cPageWin.h"

#include "WinMenu.h"
#include "Page3DMovie.h"
#include "cAviRecorder.h"
#include "LuaTools.h"
#include "ProgramSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

cScriptViewServices *gServices = nullptr;

// The registry also holds the View metatable under this address (LuaOpenView): no look-up of its
// name per method call.
const char kViewMetatableKey = 0;

// ================================================================================================
// Pages
// ================================================================================================

HWND ActivePageWindow()
{
  cPageMainWindow *main = PageMainWindow();
  if (!main)
    return nullptr;
  const int tab = main->CurrentTab();
  cPageWin *page = tab >= 0 ? main->PageAt(tab) : nullptr;
  return page ? page->hWnd : nullptr;
}

HWND MainWindow()
{
  cPageMainWindow *main = PageMainWindow();
  return main ? main->MainWindow() : nullptr;
}

int PageKind(HWND page) { return static_cast<int>(SendPageRequest(page, PageRequest::kPageKind)); }

LRESULT Request(HWND page, int code, cPageRequestArgument argument)
{
  cPageRequest request;
  request.argument = std::move(argument);
  return SendPageRequest(page, code, request);
}

// Construction point `index` (from 0) of a page of `kind`, as a 3D vertex (2D: z 0).
std::optional<cVertex3D> PointAt(HWND page, int kind, int index)
{
  cPageRequest request;
  request.argument = static_cast<int32_t>(index);
  SendPageRequest(page, PageRequest::kPointAt, request);
  if (kind == kPageKind3D)
    if (auto **v = std::get_if<const cVertex3D *>(&request.answer); v && *v)
      return **v;
  if (kind == kPageKind2D)
    if (auto **v = std::get_if<const cVertex2D *>(&request.answer); v && *v) {
      cVertex3D point;
      point.x = (*v)->x;
      point.y = (*v)->y;
      point.flags = (*v)->flags;
      point.id = (*v)->id;
      return point;
    }
  return std::nullopt;
}

cAtomList *ListOf(HWND page, int code)
{
  cPageRequest request;
  SendPageRequest(page, code, request);
  auto **list = std::get_if<cAtomList *>(&request.answer);
  return list ? *list : nullptr;
}

// A 2D page's affine frame as the 4 x 4 frame of scripts (row vectors: x' = x m00 + y m10 + tx).
cMatrix3D FrameFrom2D(const cMatrix2D &m)
{
  cMatrix3D out;
  out(0, 0) = m.m00;
  out(0, 1) = m.m01;
  out(1, 0) = m.m10;
  out(1, 1) = m.m11;
  out(3, 0) = m.tx;
  out(3, 1) = m.ty;
  return out;
}

cMatrix2D FrameTo2D(const cMatrix3D &m)
{
  cMatrix2D out;
  out.m00 = m(0, 0);
  out.m01 = m(0, 1);
  out.m10 = m(1, 0);
  out.m11 = m(1, 1);
  out.tx = m(3, 0);
  out.ty = m(3, 1);
  return out;
}

[[noreturn]] void NotAvailable(lua_State *L, const char *method)
{
  luaL_error(L, "View:%s - not available", method);
  std::abort(); // luaL_error does not return
}

// ================================================================================================
// Construction points of the active page, for the point functions
// ================================================================================================

class cActivePagePoints : public cConstructionPointSource {
public:
  std::optional<std::array<double, 3>> ConstructionPoint(long long index) override
  {
    return ActivePageConstructionPoint(index);
  }
};

// ================================================================================================
// The methods
// ================================================================================================

int ViewNewIndex(lua_State *L)
{
  LuaCheckView(L);
  return luaL_error(L, "Undefined index [%s] for View\n", luaL_tolstring(L, 2, nullptr));
}

std::string PageName(HWND page)
{
  std::string name = GetWindowTextString(page);
  if (name.size() > 126)
    name.resize(126);
  return name;
}

int ViewToString(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  lua_pushfstring(L, "View = { Type=%d, Name='%s' }", PageKind(page), PageName(page).c_str());
  return 1;
}

int ViewSn(lua_State *L)
{
  lua_pushinteger(L, PageKind(LuaCheckView(L)->page));
  return 1;
}

int ViewName(lua_State *L)
{
  const std::string name = PageName(LuaCheckView(L)->page);
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

int ViewCheckMenuShortcuts(lua_State *L)
{
  LuaCheckView(L);
  if (HWND main = MainWindow())
    if (HMENU menu = GetMenu(main))
      MenuCheckMnemonics(menu, 0); // the menu bar is the first level: no indent
  return 0;
}

int ViewIsCurrent(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  lua_pushboolean(L, page == ActivePageWindow());
  return 1;
}

int PushList(lua_State *L, int code)
{
  LuaPushAtom(L, ListOf(LuaCheckView(L)->page, code));
  return 1;
}

int ViewGetAtomList(lua_State *L) { return PushList(L, PageRequest::kMainList); }
int ViewGetAtomBackList(lua_State *L) { return PushList(L, PageRequest::kFilteredList); }

int ViewRefresh(lua_State *L)
{
  SendPageRequest(LuaCheckView(L)->page, PageRequest::kRedrawAll);
  return 0;
}

// ================================================================================================
// Movie recording
// ================================================================================================

std::unique_ptr<cAviRecorder> &MovieRecorder()
{
  static std::unique_ptr<cAviRecorder> recorder;
  return recorder;
}

ScriptMovieRecorderMaker &MovieRecorderMaker()
{
  static ScriptMovieRecorderMaker maker;
  return maker;
}

std::function<void(const std::string &)> &MovieOpener()
{
  static std::function<void(const std::string &)> opener;
  return opener;
}

bool StartMovie(HWND page)
{
  if (MovieRecorder())
    return false;
  const std::string path = UserMovieFile();
  RECT client{};
  GetClientRect(page, &client);
  const int32_t rate = std::clamp<int32_t>(ProgramSettings().animationFrameRate, 1, 30);
  const int32_t width = client.right - client.left, height = client.bottom - client.top;
  std::unique_ptr<cAviRecorder> recorder = MovieRecorderMaker()
                                               ? MovieRecorderMaker()(path, width, height, rate)
                                               : std::make_unique<cAviRecorder>(path, width, height, rate);
  if (!recorder)
    return false;
  if (!recorder->Open()) {
    DestroyAviRecorder(recorder.release());
    return false;
  }
  MovieRecorder() = std::move(recorder);
  return true;
}

bool StopMovie()
{
  if (!MovieRecorder())
    return false;
  MovieRecorder()->Close();
  const std::string path = MovieRecorder()->FileName();
  if (MovieOpener())
    MovieOpener()(path);
  else
    ShellExecuteAction("open", path, "", ".");
  DestroyAviRecorder(MovieRecorder().release());
  return true;
}

bool AddMovieFrame(HWND page)
{
  if (!MovieRecorder())
    return false;
  InvalidateRect(page, nullptr, false);
  MovieRecorder()->WriteFrame(); // a failed write shows its own box; the frame still counts
  return true;
}

// movie(command): "start", "stop" and "addFrame" of the one script recording; false for any
// other command, for a command that is no string and for a command that does not apply.
int ViewMovie(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  bool done = false;
  if (lua_type(L, 2) == LUA_TSTRING) {
    const std::string command = lua_tostring(L, 2);
    if (command == "start")
      done = StartMovie(page);
    else if (command == "stop")
      done = StopMovie();
    else if (command == "addFrame")
      done = AddMovieFrame(page);
  }
  lua_pushboolean(L, done);
  return 1;
}

int ViewGetPointCount(lua_State *L)
{
  lua_pushinteger(L, SendPageRequest(LuaCheckView(L)->page, PageRequest::kPointCount));
  return 1;
}

int ViewGetPoint(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const int kind = PageKind(page);
  const lua_Integer count = SendPageRequest(page, PageRequest::kPointCount);
  const int top = lua_gettop(L);
  std::vector<lua_Integer> indexes(static_cast<size_t>(top > 1 ? top - 1 : 0));
  // Read from the last argument to the first, as the checks have always run.
  for (int arg = top; arg >= 2; --arg) {
    lua_Integer index = LuaIntegerValue(L, arg);
    if (index < 0)
      index += count + 1;
    if (index < 1)
      return luaL_error(L, "Index begins at 1");
    if (index > count)
      return luaL_error(L, "Index greater then the total point count");
    indexes[static_cast<size_t>(arg - 2)] = index;
  }
  luaL_checkstack(L, static_cast<int>(indexes.size()), "too many points");
  for (lua_Integer index : indexes) {
    const std::optional<cVertex3D> point = PointAt(page, kind, static_cast<int>(index - 1));
    if (!point)
      return luaL_error(L, "Index greater then the total point count");
    LuaPushVec3(L, &*point);
  }
  return static_cast<int>(indexes.size());
}

int ViewPushPoint(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const int top = lua_gettop(L);
  cVertex3D point;
  if (top - 1 > 1 && lua_type(L, 2) == LUA_TNUMBER) {
    const int numbers = top - 1;
    if (numbers > 4)
      return luaL_error(L, "Invalid argument");
    point.x = static_cast<float>(luaL_checknumber(L, 2));
    point.y = static_cast<float>(luaL_checknumber(L, 3));
    if (numbers >= 3)
      point.z = static_cast<float>(luaL_checknumber(L, 4));
    if (numbers == 4)
      SetVec3Word(point, static_cast<uint32_t>(luaL_checkinteger(L, 5)));
  } else {
    cLua(L).PopVec3OrTable(point);
  }
  if (PageKind(page) == kPageKind2D) {
    cVertex2D flat;
    flat.x = point.x;
    flat.y = point.y;
    flat.flags = point.flags;
    flat.id = point.id;
    Request(page, PageRequest::kAppendPointQuiet2, static_cast<const cVertex2D *>(&flat));
  } else {
    Request(page, PageRequest::kAppendPointQuiet2, static_cast<const cVertex3D *>(&point));
  }
  return 0;
}

int ViewPopPoint(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const lua_Integer count = SendPageRequest(page, PageRequest::kPointCount);
  if (count < 1)
    return luaL_error(L, "Buffer point is empty");
  const std::optional<cVertex3D> point = PointAt(page, PageKind(page), static_cast<int>(count - 1));
  if (!point)
    return luaL_error(L, "Buffer point is empty");
  SendPageRequest(page, PageRequest::kRemoveLastPoint);
  LuaPushVec3(L, &*point);
  return 1;
}

int ViewClearPoint(lua_State *L)
{
  SendPageRequest(LuaCheckView(L)->page, PageRequest::kClearPoints);
  return 0;
}

int ViewGetCursorPos(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cVertex3D point;
  const int kind = PageKind(page);
  if (kind == kPageKind3D) {
    cPageCursor3D cursor;
    Request(page, PageRequest::kGetCursor, &cursor);
    point.x = cursor.x, point.y = cursor.y, point.z = cursor.z;
  } else if (kind == kPageKind2D) {
    cPageCursor2D cursor;
    Request(page, PageRequest::kGetCursor, &cursor);
    point.x = cursor.x, point.y = cursor.y;
  }
  LuaPushVec3(L, &point);
  return 1;
}

int ViewSetCursorPos(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cVertex3D point;
  cLua(L).PopVec3OrTable(point);
  if (PageKind(page) == kPageKind2D)
    Request(page, PageRequest::kSetCursor, cPageCursor2D{point.x, point.y});
  else
    Request(page, PageRequest::kSetCursor, cPageCursor3D{point.x, point.y, point.z});
  return 0;
}

struct cCommandName {
  const char *name;
  int command;
};
// The command names scripts may send to a page, with their command ids.
constexpr cCommandName ViewCommandNames[] = {
    {"polygon", 40010},         {"box3d", 40007},          {"line", 40149},         {"prism3dx", 40138},
    {"bezier_surf3d", 40142},   {"zoom_all", 40017},       {"zoom_selection", 40016}, {"zoom_plane", 40094},
    {"filter_selected", 40074}, {"group_analys_in", 40174}, {"group_analys_out", 40175},
};

int ViewSendCmdMsg(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  lua_Integer command = 0;
  if (lua_type(L, 2) == LUA_TSTRING) {
    const char *name = lua_tostring(L, 2);
    bool found = false;
    for (const cCommandName &entry : ViewCommandNames)
      if (strcasecmp(entry.name, name) == 0) {
        command = entry.command;
        found = true;
        break;
      }
    if (!found)
      return luaL_error(L, "Unknow command string");
  } else {
    command = LuaIntegerValue(L, 2);
  }
  const LRESULT answer = SendMessage(page, WM_COMMAND, static_cast<WPARAM>(static_cast<uint32_t>(command)), 0);
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint32_t>(answer)));
  return 1;
}

int ViewSetModified(lua_State *L)
{
  LuaCheckView(L);
  if (cPageMainWindow *main = PageMainWindow())
    main->SetModified(true);
  return 0;
}

int ViewGetDirMatrix(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cMatrix3D frame;
  if (PageKind(page) == kPageKind2D) {
    cMatrix2D flat;
    Request(page, PageRequest::kGetFrame, &flat);
    frame = FrameFrom2D(flat);
  } else {
    Request(page, PageRequest::kGetFrame, &frame);
  }
  LuaPushMat3(L, &frame);
  return 1;
}

int ViewSetDirMatrix(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const cMatrix3D frame = *LuaCheckMat3(L, lua_gettop(L));
  if (PageKind(page) == kPageKind2D) {
    const cMatrix2D flat = FrameTo2D(frame);
    Request(page, PageRequest::kSetFrame, static_cast<const cMatrix2D *>(&flat));
  } else {
    Request(page, PageRequest::kSetFrame, static_cast<const cMatrix3D *>(&frame));
  }
  return 0;
}

int ViewGetDirMatrixState(lua_State *L)
{
  lua_pushboolean(L, SendPageRequest(LuaCheckView(L)->page, PageRequest::kFrameActive) != 0);
  return 1;
}

int ViewSetDirMatrixState(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const bool before = SendPageRequest(page, PageRequest::kFrameActive) != 0;
  Request(page, PageRequest::kActivateFrame, static_cast<int32_t>(lua_toboolean(L, 2) ? 1 : 0));
  lua_pushboolean(L, before);
  return 1;
}

int ViewGetViewPoint(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cVertex3D eye;
  if (PageKind(page) == kPageKind3D) {
    if (!gServices)
      NotAvailable(L, "getViewPoint");
    const std::array<double, 3> p = gServices->ViewPoint(page);
    eye.x = static_cast<float>(p[0]), eye.y = static_cast<float>(p[1]), eye.z = static_cast<float>(p[2]);
  }
  LuaPushVec3(L, &eye);
  return 1;
}

int ViewSetViewRotation(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cVertex3D angles;
  cLua(L).PopVec3OrTable(angles);
  if (PageKind(page) != kPageKind3D)
    return 0;
  if (!gServices)
    NotAvailable(L, "setViewRotation");
  gServices->SetViewRotation(page, angles.x, angles.y, angles.z);
  return 0;
}

// LuaCheckView's test, with the views' metatable at `metatable` (an upvalue of the method), or
// found under its address in the registry for 0: luaL_testudata's test without the look-up by name.
LuaViewRef *ViewWithMetatableAt(lua_State *L, int metatable)
{
  auto *ref = static_cast<LuaViewRef *>(lua_touserdata(L, 1));
  if (!ref || !lua_getmetatable(L, 1))
    return nullptr;
  bool isView;
  if (metatable != 0) {
    isView = lua_rawequal(L, -1, metatable);
    lua_pop(L, 1);
  } else {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kViewMetatableKey);
    isView = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
  }
  return isView ? ref : nullptr;
}

LuaViewRef *CheckViewWithMetatableAt(lua_State *L, int metatable)
{
  LuaViewRef *ref = ViewWithMetatableAt(L, metatable);
  if (!ref) {
    luaL_error(L, "Invalid operand\n");
    return nullptr;
  }
  if (!ref->page || !IsWindow(ref->page))
    luaL_error(L, "%s", kClosedViewMessage);
  return ref;
}

// Which pages an element fits: groups both, 3D kinds (type id below 49) 3D pages, others 2D pages.
bool FitsAddedTo(const cAtom &element, int kind)
{
  const int32_t type = element.TypeId();
  if (type == ATOM_GROUP)
    return true;
  return type < 49 ? kind == kPageKind3D : kind == kPageKind2D;
}

// Its upvalue is the views' metatable (LuaOpenView): a script adding many elements calls it for each.
// addAtom's checks in their order, each raising its error: the view, its page still open, the
// element, its kind, and whether something holds it or the program lends it.
[[gnu::noinline]] void CheckAddedAtom(lua_State *L, int top)
{
  const LuaViewRef *view = CheckViewWithMetatableAt(L, lua_upvalueindex(1));
  const HWND page = view->page;
  cAtom *element = LuaCheckAtomElement(L, top);
  const int kind = view->kind;
  if ((kind != kPageKind2D && kind != kPageKind3D) || !FitsAddedTo(*element, kind))
    luaL_error(L, "Attempt to add View incompatible object.");
  // Only a held element can be the page's list or inside it (a free one is neither): the look
  // through the whole list is left to those, so that adding n elements does not cost n * n / 2.
  const bool held = IsAtomHeld(element);
  if (held) {
    cAtomList *list = ListOf(page, PageRequest::kMainList);
    if (list && (element == list || list->Contains(element)))
      luaL_error(L, "Attempt to add existing atom in a view.");
  }
  // An element another list holds (a group, another page) would be owned twice; a free one not
  // lent passes LuaCheckFreeAtom, which is left to raise the others' errors.
  if (held || cLuaAtomLoan::IsLent(element))
    LuaCheckFreeAtom(L, top);
}

int ViewAddAtom(lua_State *L)
{
  const int top = lua_gettop(L);
  // The common call, a free element of the page's kind given to a View, takes no look at the page
  // before its request: a page that is gone answers the request 0, and is told from a refusal
  // after it. Any other call goes through every check first, which raise their errors in order.
  const LuaViewRef *view = ViewWithMetatableAt(L, lua_upvalueindex(1));
  LuaAtomRef *ref = LuaToLiveAtomRef(L, top);
  cAtom *element = ref ? ref->element : nullptr;
  const int kind = view ? view->kind : 0;
  if (!element || (kind != kPageKind2D && kind != kPageKind3D) || !FitsAddedTo(*element, kind) ||
      IsAtomHeld(element) || cLuaAtomLoan::IsLent(element)) {
    CheckAddedAtom(L, top);
    view = ViewWithMetatableAt(L, lua_upvalueindex(1));
    element = LuaCheckAtomElement(L, top);
  }
  const HWND page = view->page;
  lua_settop(L, top - 1);
  // The element set in the request itself, without an argument moved into it (Request).
  cPageRequest request;
  request.argument.emplace<cAtom *>(element);
  if (SendPageRequest(page, PageRequest::kAddAtom, request) == 0) {
    if (!page || !IsWindow(page))
      return luaL_error(L, "%s", kClosedViewMessage);
    return luaL_error(L, "Attempt to add View incompatible object.");
  }
  return 0;
}

int ViewPlaceAtom(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const int kind = PageKind(page);
  if (kind != kPageKind2D && kind != kPageKind3D)
    return luaL_argerror(L, 1, "bad View() object");
  const int top = lua_gettop(L);
  // Placing adds the element to the page: one held by a list is refused as addAtom refuses it.
  cAtom *element = LuaCheckFreeAtom(L, top);
  const int32_t type = element->TypeId();
  if (type > 9 && ((type > 49 && kind != kPageKind2D) || (type < 49 && kind != kPageKind3D)))
    return luaL_error(L, "Incompatible 'Atom' in 'View' - 2D<>3D.");
  lua_settop(L, top - 1);
  if (!gServices)
    NotAvailable(L, "placeAtom");
  if (!gServices->PlaceAtom(page, element))
    return luaL_error(L, "Attempt to add View incompatible object.");
  lua_pushboolean(L, 1);
  return 1;
}

int ViewOpenIni(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  cPageRequest request;
  SendPageRequest(page, PageRequest::kInfoDocument, request);
  if (!request.document)
    return luaL_error(L, "cannot open View:Ini");
  LuaPushIni(L, request.document.release());
  return 1;
}

int ViewGetPageInfo(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const int kind = PageKind(page);
  lua_newtable(L);
  lua_pushinteger(L, kind);
  lua_setfield(L, -2, "viewType");
  if (kind != kPageKind2D)
    return 1;
  cLua lua(L);
  cPagePaperSize paper;
  Request(page, PageRequest::kPaperSize, &paper);
  cPageMargins margins;
  Request(page, PageRequest::kMargins, &margins);
  const uint32_t scaleBits = static_cast<uint32_t>(SendPageRequest(page, PageRequest::kPageScale));
  float scale = 0;
  std::memcpy(&scale, &scaleBits, sizeof scale);
  lua.SetFieldFloat("width", paper.width);
  lua.SetFieldFloat("height", paper.height);
  lua.SetFieldFloat("scale", scale);
  lua.SetFieldFloat("marge_left", margins.left);
  lua.SetFieldFloat("marge_right", margins.right);
  lua.SetFieldFloat("marge_bottom", margins.bottom);
  lua.SetFieldFloat("marge_top", margins.top);
  if (gServices) {
    lua_pushboolean(L, gServices->PrintsBorder(page));
    lua_setfield(L, -2, "print_border");
  }
  return 1;
}

// addon(mode): the kitchen tools of the active 3D view (0 the linear tool, 2 a cabinet body); an
// integer or an integral float, anything else 0. Other pages do nothing.
int ViewAddon(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  if (PageKind(page) != kPageKind3D)
    return 0;
  int mode = 0;
  if (lua_isinteger(L, 2)) {
    mode = int(lua_tointeger(L, 2));
  } else if (lua_type(L, 2) == LUA_TNUMBER) {
    const lua_Number n = lua_tonumber(L, 2);
    if (n == std::floor(n) && std::fabs(n) < 1e9)
      mode = int(n);
  }
  KitchenToolCommand(mode);
  return 0;
}

int ViewSetSize(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  const int top = lua_gettop(L);
  if (top < 3)
    return 0; // the View itself would be read as a size (0): nothing happens
  const lua_Integer width = LuaIntegerValue(L, top - 1), height = LuaIntegerValue(L, top);
  if (width < 32 || width > 2048 || height < 32 || height > 2048)
    return 0;
  const HWND main = MainWindow();
  if (!main)
    return 0;
  // Twice: a first move may change how the main window lays out its page (tool bars wrap).
  for (int pass = 0; pass < 2; ++pass) {
    RECT outer{}, client{};
    GetWindowRect(main, &outer);
    GetClientRect(page, &client);
    const int newWidth = (outer.right - outer.left) + static_cast<int>(width) - (client.right - client.left);
    const int newHeight = (outer.bottom - outer.top) + static_cast<int>(height) - (client.bottom - client.top);
    MoveWindow(main, outer.left, outer.top, newWidth, newHeight, pass == 1);
  }
  return 0;
}

int ViewRender(lua_State *L)
{
  const HWND page = LuaCheckView(L)->page;
  int flag = 0;
  if (PageKind(page) == kPageKind3D && !(gServices && gServices->IsPreviewPage(page))) {
    SendMessage(page, WM_COMMAND, 40327, 0);
    flag = 1;
  }
  const std::string path = ProgramFolder() + "/" + kRenderIniName;
  CIni ini(path.c_str());
  ini.SetSection("app");
  ini.WriteInt("mdlt_view", flag);
  ini.Flush();
  return 0;
}

const luaL_Reg kViewMethods[] = {
    {"__newindex", ViewNewIndex},
    {"__tostring", ViewToString},
    {"sn", ViewSn},
    {"name", ViewName},
    {"checkMenuShortcuts", ViewCheckMenuShortcuts},
    {"isCurrent", ViewIsCurrent},
    {"getAtomList", ViewGetAtomList},
    {"refresh", ViewRefresh},
    {"movie", ViewMovie},
    {"getPointCount", ViewGetPointCount},
    {"getPoint", ViewGetPoint},
    {"pushPoint", ViewPushPoint},
    {"popPoint", ViewPopPoint},
    {"clearPoint", ViewClearPoint},
    {"getCursorPos", ViewGetCursorPos},
    {"setCursorPos", ViewSetCursorPos},
    {"sendCmdMsg", ViewSendCmdMsg},
    {"setModified", ViewSetModified},
    {"getDirMatrix", ViewGetDirMatrix},
    {"setDirMatrix", ViewSetDirMatrix},
    {"getDirMatrixState", ViewGetDirMatrixState},
    {"setDirMatrixState", ViewSetDirMatrixState},
    {"getViewPoint", ViewGetViewPoint},
    {"setViewRotation", ViewSetViewRotation},
    {"addAtom", ViewAddAtom},
    {"openIni", ViewOpenIni},
    {"getPageInfo", ViewGetPageInfo},
    {"placeAtom", ViewPlaceAtom},
    {"addon", ViewAddon},
    {"setSize", ViewSetSize},
    {"render", ViewRender},
    {"getAtomBackList", ViewGetAtomBackList},
    {nullptr, nullptr},
};

// View([n]): tab n (from 1), or the active page for 0 or no argument; nil when there is none.
int ViewNew(lua_State *L)
{
  const int top = lua_gettop(L);
  const lua_Integer n = top > 0 ? LuaIntegerValue(L, top) : 0;
  HWND page = nullptr;
  if (n == 0) {
    page = ActivePageWindow();
  } else if (cPageMainWindow *main = PageMainWindow(); main && n >= 1 && n <= main->PageCount()) {
    cPageWin *tab = main->PageAt(static_cast<int>(n - 1));
    page = tab ? tab->hWnd : nullptr;
  }
  if (!page || !IsWindow(page)) {
    lua_pushnil(L);
    return 1;
  }
  auto *ref = static_cast<LuaViewRef *>(lua_newuserdatauv(L, sizeof(LuaViewRef), 1));
  ref->page = page;
  ref->kind = PageKind(page);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kViewMetatableKey);
  lua_setmetatable(L, -2);
  return 1;
}

const luaL_Reg kViewConstructor[] = {
    {"View", ViewNew},
    {nullptr, nullptr},
};

} // namespace

cAviRecorder *ScriptMovieRecorder() { return MovieRecorder().get(); }

void DestroyAviRecorder(cAviRecorder *recorder)
{
  if (!recorder)
    return;
  recorder->Close();
  delete recorder;
}

void SetScriptMovieRecorderMaker(ScriptMovieRecorderMaker maker) { MovieRecorderMaker() = std::move(maker); }

void SetScriptMovieOpener(std::function<void(const std::string &)> opener) { MovieOpener() = std::move(opener); }

cScriptViewServices *SetScriptViewServices(cScriptViewServices *services)
{
  cScriptViewServices *previous = gServices;
  gServices = services;
  return previous;
}

LuaViewRef *LuaCheckView(lua_State *L) { return CheckViewWithMetatableAt(L, 0); }

void LuaOpenView(lua_State *L)
{
  LuaNewMetatable(L, kViewMetatable, kViewMethods);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, ViewAddAtom, 1);
  lua_setfield(L, -2, "addAtom");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kViewMetatableKey);
  lua_pop(L, 1);
  LuaOpenLib(L, "_G", kViewConstructor);
}

std::optional<std::array<double, 3>> ActivePageConstructionPoint(long long index)
{
  const HWND page = ActivePageWindow();
  if (!page)
    return std::nullopt;
  const int kind = PageKind(page);
  if (kind != kPageKind2D && kind != kPageKind3D)
    return std::nullopt;
  const LRESULT count = SendPageRequest(page, PageRequest::kPointCount);
  if (index < 1 || index > count)
    return std::nullopt;
  const std::optional<cVertex3D> point = PointAt(page, kind, static_cast<int>(index - 1));
  if (!point)
    return std::nullopt;
  return std::array<double, 3>{point->x, point->y, kind == kPageKind3D ? point->z : 0.0};
}

void InstallViewPointSource()
{
  static cActivePagePoints source;
  SetConstructionPointSource(&source);
}
