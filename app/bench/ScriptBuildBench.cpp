// Benchmark (one run, not run by ctest): boxes built into the studio's 3D page by a script run
// through the request host that pushbuild requests reach, against the same boxes made by C++ and
// added by the page's request for a new element, in one studio started in this process. For each count it prints
// the quickest of five runs of each path, the time per box and the ratio (goal: at most 3, and a time per box that does not
// grow with the count). It also prints the script's floor: the same chunk with View and Atom
// standing for C functions that do nothing (the interpreter, the point tables and their collection
// alone), beside the C++ path's time (the ratio a script could reach with bindings costing nothing),
// and the chunk through a bare binding that does only what Lua's C interface makes every binding do.
//   app_script_build_bench [counts...]  1,000, 10,000 and 60,000 boxes (or the counts given),
//                                       both paths
//   app_script_build_bench --cpp N      the C++ path only for N boxes: "cpp_ms <ms>" (for
//                                       tools/bench_script_build.sh, which times the script path
//                                       through pushbuild into a running studio)
#include "PageMainWindow.h"
#include "PageRequests.h"
#include "PageUpdateBatch.h"
#include "StudioRequests.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cLua.h"
#include "cPageWin.h"
#include "BenchHome.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double, std::milli>(to - from).count();
}

HWND FirstPage()
{
  cPageMainWindow *main = PageMainWindow();
  cPageWin *page = main && main->PageCount() > 0 ? main->PageAt(0) : nullptr;
  return page ? page->hWnd : nullptr;
}

cAtomList *MainListOf(HWND page)
{
  cPageRequest request;
  SendPageRequest(page, PageRequest::kMainList, request);
  auto **list = std::get_if<cAtomList *>(&request.answer);
  return list ? *list : nullptr;
}

void Clear(HWND page)
{
  SendPageRequest(page, PageRequest::kDeleteAll);
  QApplication::processEvents();
}

cAtomBox *Box(int i)
{
  const float x = float((i % 100) * 10), z = float((i / 100) * 10);
  const cVector3D cornerAndSize[2] = {{x, 0, z}, {8, 8, 8}};
  return cAtomBox::Create(2, cornerAndSize, 0.0f);
}

// The boxes of the script (rows of 100 on the floor) made by C++ and added by the page's own
// request for a new element, in one batch as a request makes them: the page's work without the
// script's.
double CppPath(HWND page, int count)
{
  const auto start = Clock::now();
  {
    cPageUpdateBatch batch;
    for (int i = 0; i < count; ++i) {
      cPageRequest request;
      request.argument = static_cast<cAtom *>(Box(i));
      SendPageRequest(page, PageRequest::kAddAtom, request);
    }
  }
  return Ms(start, Clock::now());
}

// The same boxes only linked at the head of the page's list: no selection, no page at all.
double LinkOnly(HWND page, int count)
{
  cAtomList *list = MainListOf(page);
  if (!list)
    return 0;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i)
    list->Prepend(Box(i));
  list->modified = true;
  return Ms(start, Clock::now());
}

std::string BoxChunk(int count)
{
  return "local v = View(1)\n"
         "for i = 0, " + std::to_string(count) + " - 1 do\n"
         "  local x, z = (i % 100) * 10, (i // 100) * 10\n"
         "  v:addAtom(Atom('BOX3D', {x, 0, z}, {8, 8, 8}))\n"
         "end\n";
}

double ScriptPath(cStudioRequestHost &host, int count)
{
  const std::string chunk = BoxChunk(count);
  const auto start = Clock::now();
  host.RunChunk(chunk);
  return Ms(start, Clock::now());
}

int EmptyBinding(lua_State *) { return 0; }

// The bare binding: what any binding of the chunk must do through Lua's C interface and no more
// (the two point tables read, a new userdata with its metatable, the view's element told by its
// metatable, the page's request), without the checks, the weak handle and the kinds of Atom.
HWND gBarePage = nullptr;

int BareAtom(lua_State *L)
{
  cVector3D corners[2];
  for (int k = 0; k < 2; ++k) {
    luaL_checktype(L, 2 + k, LUA_TTABLE);
    lua_rawgeti(L, 2 + k, 1);
    lua_rawgeti(L, 2 + k, 2);
    lua_rawgeti(L, 2 + k, 3);
    corners[k] = {float(lua_tonumber(L, -3)), float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1))};
    lua_settop(L, 3);
  }
  auto **block = static_cast<cAtom **>(lua_newuserdatauv(L, sizeof(cAtom *), 0));
  *block = cAtomBox::Create(2, corners, 0.0f);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_setmetatable(L, -2);
  return 1;
}

int BareAdd(lua_State *L)
{
  auto **block = static_cast<cAtom **>(lua_touserdata(L, 2));
  if (!block || !lua_getmetatable(L, 2) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
    return luaL_error(L, "not a bare element");
  cPageRequest request;
  request.argument.emplace<cAtom *>(*block);
  SendPageRequest(gBarePage, PageRequest::kAddAtom, request);
  return 0;
}

int BareView(lua_State *L)
{
  lua_newuserdatauv(L, 8, 0);
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushcclosure(L, BareAdd, 1);
  lua_setfield(L, -2, "addAtom");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  return 1;
}

// View(1) of the floor: a userdata whose addAtom does nothing.
int EmptyView(lua_State *L)
{
  lua_newuserdatauv(L, 8, 0);
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, EmptyBinding);
  lua_setfield(L, -2, "addAtom");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  return 1;
}

// The box chunk with View and Atom standing for `view` and `atom` (C closures sharing one new
// table as their upvalue), in the same state, the program's own put back after it.
double ChunkWithBindings(cStudioRequestHost &host, lua_State *L, int count, lua_CFunction view, lua_CFunction atom)
{
  const std::string chunk = BoxChunk(count);
  lua_getglobal(L, "View");
  lua_getglobal(L, "Atom");
  lua_createtable(L, 0, 0);
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, view, 1);
  lua_setglobal(L, "View");
  lua_pushcclosure(L, atom, 1);
  lua_setglobal(L, "Atom");
  const auto start = Clock::now();
  host.RunChunk(chunk);
  const double ms = Ms(start, Clock::now());
  lua_setglobal(L, "Atom");
  lua_setglobal(L, "View");
  return ms;
}

} // namespace

int main(int argc, char **argv)
{
  int cppOnly = 0;
  std::vector<int> counts;
  if (argc == 3 && std::strcmp(argv[1], "--cpp") == 0)
    cppOnly = std::atoi(argv[2]);
  else
    for (int i = 1; i < argc; ++i)
      if (std::atoi(argv[i]) > 0)
        counts.push_back(std::atoi(argv[i]));
  if (counts.empty())
    counts = {1000, 10000, 60000};
  std::string home;
  if (!UsePrivateBenchHome(home))
    return 1;
  QApplication qt(argc, argv);
  int status = 0;
  WireStudioServices();
  {
    cWinApp app;
    app.InitInstance();
    HWND page = FirstPage();
    if (!page || SendPageRequest(page, PageRequest::kPageKind) != kPageKind3D) {
      std::fprintf(stderr, "no 3D page in the studio\n");
      status = 1;
    } else if (cppOnly > 0) {
      std::printf("cpp_ms %.3f\n", CppPath(page, cppOnly));
    } else {
      cStudioRequestHost host(app.MainScript(), [] { return false; });
      // Each path several times, one after the other, and the quickest of each: a single run
      // of a few milliseconds on a shared machine measures the machine as much as the path.
      constexpr int kRounds = 5;
      std::vector<double> cppTimes;
      for (int count : counts) {
        double cpp = 1e30, script = 1e30, link = 1e30;
        for (int round = 0; round < kRounds; ++round) {
          Clear(page);
          cpp = std::min(cpp, CppPath(page, count));
          Clear(page);
          script = std::min(script, ScriptPath(host, count));
          if (cAtomList *list = MainListOf(page); !list || list->Count() != count)
            std::printf("the script added %d boxes, not %d\n", list ? list->Count() : 0, count);
          Clear(page);
          link = std::min(link, LinkOnly(page, count));
        }
        Clear(page);
        cppTimes.push_back(cpp);
        std::printf("%d boxes: script %.1f ms (%.2f us a box), C++ %.1f ms (%.2f us a box; linking alone %.2f us): "
                    "ratio %.2f x (goal: 3 x)\n",
                    count, script, 1000 * script / count, cpp, 1000 * cpp / count, 1000 * link / count,
                    cpp > 0 ? script / cpp : 0.0);
        std::fflush(stdout);
      }
      // The floors once every ratio above is measured: their garbage, collected by the next
      // chunks, must not slow the script path's runs.
      lua_State *L = app.MainScript().State();
      gBarePage = page;
      for (size_t k = 0; k < counts.size(); ++k) {
        const int count = counts[k];
        const double cpp = cppTimes[k];
        double empty = 1e30, bare = 1e30;
        for (int round = 0; round < kRounds; ++round) {
          empty = std::min(empty, ChunkWithBindings(host, L, count, EmptyView, EmptyBinding));
          bare = std::min(bare, ChunkWithBindings(host, L, count, BareView, BareAtom));
          if (cAtomList *list = MainListOf(page); !list || list->Count() != count)
            std::printf("the bare binding added %d boxes, not %d\n", list ? list->Count() : 0, count);
          Clear(page);
        }
        std::printf("%d boxes, floor: the chunk with empty bindings %.2f us a box; with the C++ path's work "
                    "%.2f x the C++ path\n",
                    count, 1000 * empty / count, cpp > 0 ? (empty + cpp) / cpp : 0.0);
        std::printf("%d boxes, a bare binding (no checks, no weak handle): %.2f us a box, %.2f x the C++ path\n",
                    count, 1000 * bare / count, cpp > 0 ? bare / cpp : 0.0);
        std::fflush(stdout);
      }
    }
    if (cWin *main = app.MainWindow(); main && main->hWnd)
      DestroyWindow(main->hWnd);
    app.ExitInstance();
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
