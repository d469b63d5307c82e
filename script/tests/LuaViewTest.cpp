// The View object against page doubles: pages of the window layer that answer the typed page
// requests of a 3D view, a 2D view and a note page, inside a main-window double.
#include "AtomHandles.h"
#include "LuaAtom.h"
#include "LuaPointFunctions.h"
#include "LuaView.h"
#include "IniLocation.h"
#include "ProgramFolder.h"
#include "PageMainWindow.h"
#include "TraceCapture.h"
#include "WinMenu.h"
#include "Paths.h"
#include "QtTestFixture.h"
#include "ScriptTestSupport.h"
#include "TestEnvironment.h"
#include "cAtomList.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"
#include "cVertex.h"
#include "cPageWinBase.h"
#include "ProgramSettings.h"
#include "cAviRecorder.h"

#include "IniProfile.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// A view double: construction points (at most 256), the cursor, the direction frame, the main and
// filtered lists, and the commands it was sent.
class cViewDouble : public cPageWinBase {
public:
  explicit cViewDouble(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  bool OnCommand(int id, int, HWND) override
  {
    // The id is only recorded and reported as handled, so a test can compare the exact sequence of
    // commands.
    commands.push_back(id);
    return true;
  }
  // Results travel three ways: as the return value, in request->answer, or through a pointer the
  // asker put into the argument. std::get_if gives null when the argument holds another type, and
  // such a request answers 0 instead of kPageRequestDone.
  LRESULT OnPageRequest(int code, cPageRequest *request) override
  {
    // A note page leaves each request to the base class, so it has no points, lists or cursor to
    // offer. A null request goes the same way, since the cases below read its argument.
    if (kind == kPageKindNote || !request)
      return cPageWinBase::OnPageRequest(code, request);
    auto &arg = request->argument;
    switch (code) {
    case PageRequest::kAddAtom:
      // The list takes the pointer itself, not a copy, so the tests can compare it with the
      // element a script created.
      if (auto *element = std::get_if<cAtom *>(&arg)) {
        mainList.Append(*element);
        return kPageRequestDone;
      }
      return 0;
    case PageRequest::kMainList: request->answer = &mainList; return kPageRequestDone;
    case PageRequest::kFilteredList: request->answer = &filteredList; return kPageRequestDone;
    case PageRequest::kRedrawAll: ++redraws; return kPageRequestDone;
    // The count is the return value itself, so it must not be read as a done-or-refused code.
    case PageRequest::kPointCount: return static_cast<LRESULT>(kind == 3 ? points3.size() : points2.size());
    // Indices start at 0 here. An index outside the points, or a page that is neither 2D nor 3D,
    // answers 0 and leaves request->answer alone. The casts fix the const pointer type the asker
    // finds there. The pointer leads into a vector, so it holds only until the points change.
    case PageRequest::kPointAt:
      if (auto *index = std::get_if<int32_t>(&arg)) {
        if (kind == 3 && *index >= 0 && *index < static_cast<int>(points3.size()))
          request->answer = static_cast<const cVertex3D *>(&points3[static_cast<size_t>(*index)]);
        else if (kind == 2 && *index >= 0 && *index < static_cast<int>(points2.size()))
          request->answer = static_cast<const cVertex2D *>(&points2[static_cast<size_t>(*index)]);
        else
          return 0;
        return kPageRequestDone;
      }
      return 0;
    case PageRequest::kClearPoints: points3.clear(), points2.clear(); return kPageRequestDone;
    // The undo record is counted even when there is no point to remove.
    case PageRequest::kRemoveLastPoint:
      ++undoRecords;
      if (kind == 3 && !points3.empty())
        points3.pop_back();
      if (kind == 2 && !points2.empty())
        points2.pop_back();
      return kPageRequestDone;
    // get_if returns a pointer to the held pointer, hence the double dereference that copies the
    // vertex. The page keeps 256 points: the 256th is taken at size 255, the next finds size 256
    // and gets 0. A vertex of the wrong dimension is refused too.
    case PageRequest::kAppendPointQuiet2:
      if (auto **v = std::get_if<const cVertex3D *>(&arg); v && kind == 3 && points3.size() < 256) {
        points3.push_back(**v);
        return kPageRequestDone;
      }
      if (auto **v = std::get_if<const cVertex2D *>(&arg); v && kind == 2 && points2.size() < 256) {
        points2.push_back(**v);
        return kPageRequestDone;
      }
      return 0;
    // The cursor type must match the page's kind. A 2D cursor sets z to 0, so nothing of an
    // earlier value stays in the shared three-part array.
    case PageRequest::kSetCursor:
      if (auto *c = std::get_if<cPageCursor3D>(&arg); c && kind == 3)
        cursor = {c->x, c->y, c->z};
      else if (auto *c2 = std::get_if<cPageCursor2D>(&arg); c2 && kind == 2)
        cursor = {c2->x, c2->y, 0};
      else
        return 0;
      return kPageRequestDone;
    // Here the argument holds a pointer to the asker's own struct, which is filled in place.
    case PageRequest::kGetCursor:
      if (auto **c = std::get_if<cPageCursor3D *>(&arg); c && kind == 3)
        **c = {cursor[0], cursor[1], cursor[2]};
      else if (auto **c2 = std::get_if<cPageCursor2D *>(&arg); c2 && kind == 2)
        **c2 = {cursor[0], cursor[1]};
      else
        return 0;
      return kPageRequestDone;
    case PageRequest::kGetFrame:
      if (auto **m = std::get_if<cMatrix3D *>(&arg); m && kind == 3)
        **m = frame3;
      else if (auto **m2 = std::get_if<cMatrix2D *>(&arg); m2 && kind == 2)
        **m2 = frame2;
      else
        return 0;
      return kPageRequestDone;
    // Setting takes a pointer to const and reading a pointer to non-const, so the two requests
    // cannot be mistaken for each other. Storing a frame does not switch it on; kActivateFrame
    // does.
    case PageRequest::kSetFrame:
      if (auto **m = std::get_if<const cMatrix3D *>(&arg); m && kind == 3)
        frame3 = **m;
      else if (auto **m2 = std::get_if<const cMatrix2D *>(&arg); m2 && kind == 2)
        frame2 = **m2;
      else
        return 0;
      return kPageRequestDone;
    case PageRequest::kFrameActive: return frameOn ? kPageRequestDone : 0;
    case PageRequest::kActivateFrame:
      if (auto *on = std::get_if<int32_t>(&arg)) {
        frameOn = *on != 0;
        return kPageRequestDone;
      }
      return 0;
    case PageRequest::kPaperSize:
      if (auto **p = std::get_if<cPagePaperSize *>(&arg); p && kind == 2) {
        **p = {297, 210};
        return kPageRequestDone;
      }
      return 0;
    case PageRequest::kMargins:
      // The four margins differ, so a mix-up of two sides would show in a script's check.
      if (auto **p = std::get_if<cPageMargins *>(&arg); p && kind == 2) {
        **p = {10, 11, 12, 13};
        return kPageRequestDone;
      }
      return 0;
    // The scale goes through the integer result as its bits, not as a converted number: 50.0f
    // travels as 0x42480000. A plain cast would drop any fraction.
    case PageRequest::kPageScale: {
      const float scale = kind == 2 ? 50.0f : 1.0f;
      uint32_t bits;
      std::memcpy(&bits, &scale, 4);
      return static_cast<LRESULT>(bits);
    }
    default: return cPageWinBase::OnPageRequest(code, request);
    }
  }

  int kind;
  // Members are destroyed in reverse order, so the marks, which point at these lists, must be
  // declared after them.
  cAtomList mainList, filteredList;
  // Members of the page, as a real page's lists are.
  cAtomMemberMark mainMark{&mainList}, filteredMark{&filteredList};
  std::vector<cVertex3D> points3;
  std::vector<cVertex2D> points2;
  std::array<float, 3> cursor{};
  cMatrix3D frame3;
  cMatrix2D frame2;
  bool frameOn = false;
  int redraws = 0, undoRecords = 0;
  std::vector<int> commands;
};

// The main window's procedure: its pages fill its client area below a 20-pixel band.
LRESULT MainDoubleProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  // Each child gets the full client width and the height less the band, so a client area of 300 by
  // 220 leaves a page of 300 by 200. The message still goes on to DefWindowProc.
  if (message == WM_SIZE)
    for (HWND child : GetChildWindows(h))
      MoveWindow(child, 0, 20, LOWORD(lParam), HIWORD(lParam) - 20, true);
  return DefWindowProc(h, message, wParam, lParam);
}

// The main window: a real window (the main window of setSize), tabs over the page doubles.
class cMainDouble : public cPageMainWindow {
public:
  cMainDouble()
  {
    // Both window classes have to exist before a window of theirs is created: the page class for
    // Add, the other for the main window just below.
    RegisterPageWindowClass();
    RegisterWindowClass("ViewMainDouble", MainDoubleProc);
    main = CreateWindowEx(0, "ViewMainDouble", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 640, 480, nullptr, 0, nullptr);
    // The main window installed before is kept, so the destructor can put it back.
    previous = SetPageMainWindow(this);
  }
  ~cMainDouble() override
  {
    // The registration is undone first, so that nothing finds this object through it while its
    // windows are being destroyed.
    SetPageMainWindow(previous);
    for (auto &page : pages)
      if (page->hWnd)
        DestroyWindow(page->hWnd);
    DestroyWindow(main);
  }
  // The order of the calls decides the tab index, and View(1) in a script is index 0 here. Each
  // page is held by a unique_ptr, so the returned reference stays good when the vector grows.
  cViewDouble &Add(int kind, const char *name)
  {
    pages.push_back(std::make_unique<cViewDouble>(kind));
    cViewDouble &page = *pages.back();
    page.CreatePageWindow(main);
    SetWindowText(page.hWnd, name);
    RECT client{};
    GetClientRect(main, &client);
    // The main window got its size before this page existed, so the page is placed by hand with
    // the layout that MainDoubleProc applies on later size changes.
    MoveWindow(page.hWnd, 0, 20, client.right, client.bottom - 20, true);
    return page;
  }
  HWND MainWindow() override { return main; }
  HWND Desk() override { return main; }
  int PageCount() override { return static_cast<int>(pages.size()); }
  int CurrentTab() override { return current; }
  // An index outside the tabs gives null, which the point function test uses with tab 5.
  cPageWin *PageAt(int i) override { return i >= 0 && i < PageCount() ? pages[static_cast<size_t>(i)].get() : nullptr; }
  std::string TabText(int i) override { return PageAt(i) ? GetWindowTextString(PageAt(i)->hWnd) : std::string(); }
  bool RenameTab(int, const std::string &) override { return false; }
  bool SwapTabs(int, int) override { return false; }
  int AppendTab(std::unique_ptr<cPageWin>, const std::string &) override { return -1; }
  void SelectTab(int index) override { current = index; }
  bool ActivatePage(int, bool) override { return false; }
  cPageWin *FindPageByName(const std::string &) override { return nullptr; }
  bool IsModified() override { return modified; }
  // Calls are counted apart from the state, so a test can tell one modification from several.
  void SetModified(bool on) override
  {
    modified = on;
    ++modifications;
  }
  void SetTitleText(const std::string &) override {}

  HWND main = nullptr;
  int current = 0;
  bool modified = false;
  int modifications = 0;
  std::vector<std::unique_ptr<cViewDouble>> pages;

private:
  cPageMainWindow *previous = nullptr;
};

class cServicesDouble : public cScriptViewServices {
public:
  std::array<double, 3> ViewPoint(HWND) override { return {1.5, -2, 30}; }
  void SetViewRotation(HWND, double x, double y, double z) override { rotation = {x, y, z}; }
  bool PlaceAtom(HWND page, cAtom *element) override
  {
    placed.push_back(element);
    // The cast holds because the pages in this fixture are cViewDouble objects. The element joins
    // the page's main list, so placing the same one again is refused as already held.
    static_cast<cViewDouble *>(WinMapFind(page))->mainList.Append(element);
    return true;
  }
  // One flag answers for whatever page is asked about, so setting it turns all of them into
  // preview pages.
  bool IsPreviewPage(HWND) override { return preview; }
  bool PrintsBorder(HWND) override { return true; }
  std::array<double, 3> rotation{};
  std::vector<cAtom *> placed;
  bool preview = false;
};

class LuaView : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    InstallElementScriptHost();
    // The order gives the scripts their numbers: View(1) is the 3D page, View(2) the 2D page and
    // View(3) the note.
    page3 = &main.Add(kPageKind3D, "Page3D");
    page2 = &main.Add(kPageKind2D, "Page2D");
    note = &main.Add(kPageKindNote, "Notes");
    ASSERT_TRUE(lua.Open(cLua::kOpenAll));
    ASSERT_TRUE(lua.DoString(kLuaTestPreamble));
  }
  // The pages go first, with their lists and the elements those hold; then what the scripts made
  // and never handed over (scripts never own elements).
  void TearDown() override
  {
    // Tests install a service object that is a local of the test body and already gone here, so
    // the pointer must be dropped before anything else runs.
    SetScriptViewServices(nullptr);
    // Closing the state runs the finalisers of what scripts left behind, so the page objects must
    // still exist at this point.
    lua.Close();
    for (auto &page : main.pages)
      if (page->hWnd)
        DestroyWindow(page->hWnd);
    // Clearing destroys the page objects and their lists. Only then can the call below tell which
    // elements no list holds; those in a page's list have gone with it.
    main.pages.clear();
    DeleteUnheldRegisteredAtoms();
  }
  // Runs the chunk; "" on success, else the error.
  std::string Run(const std::string &chunk)
  {
    // A message left by an earlier chunk must not be taken for this chunk's error.
    LuaClearLastError();
    return lua.DoString(chunk.c_str()) ? std::string() : LuaLastError();
  }
  cMainDouble main;
  cViewDouble *page3 = nullptr, *page2 = nullptr, *note = nullptr;
  cLua lua;
};

TEST_F(LuaView, ScriptsDriveThePagesThroughTheirRequests)
{
  const std::string script = std::string(MDLT_SCRIPT_TEST_LUA_DIR) + "/view.lua";
  LuaClearLastError();
  EXPECT_TRUE(lua.Include(script.c_str(), false)) << LuaLastError();
  // What the script left in the pages.
  ASSERT_EQ(page3->points3.size(), 256u) << "the 257th point is ignored";
  EXPECT_EQ(page3->commands, (std::vector<int>{40017, 40017, 12345}));
  EXPECT_EQ(page3->mainList.Count(), 2);
  EXPECT_EQ(page2->mainList.Count(), 1);
  EXPECT_EQ(page3->undoRecords, 1);
  // Only a lower bound is checked, so the script may cause further redraws without failing the
  // test.
  EXPECT_GE(page3->redraws, 1);
  EXPECT_EQ(main.modifications, 1);
  EXPECT_TRUE(page3->frameOn);
}

TEST_F(LuaView, ViewsOfClosedPagesRaiseInsteadOfReachingThem)
{
  ASSERT_EQ(Run("v2 = View(2) ini = v2:openIni() ini:section('S') ini:set('k', 'v')"), "");
  // Only the window goes. The page object stays in main.pages, so v2 must notice the closed window
  // by itself.
  DestroyWindow(page2->hWnd);
  EXPECT_NE(Run("return v2:name()").find(kClosedViewMessage), std::string::npos);
  // addAtom says so before anything else it would refuse, and the element stays the script's.
  ASSERT_EQ(Run("free2 = Atom('POLYG2D', {Vec3(0,0), Vec3(1,0), Vec3(1,1)}) held = Atom('GROUP') "
                "inner = Atom('POLYG2D', {Vec3(0,0), Vec3(1,0), Vec3(1,1)}) held:listAddTail(inner)"),
            "");
  // Apart from the first, these arguments would be wrong for an open 2D page as well: a 3D
  // element, a number, an element a group holds, a destroyed one. Getting the closed-view message
  // for each proves that this check comes first.
  for (const char *call : {"v2:addAtom(free2)", "v2:addAtom(Atom('BOX3D'))", "v2:addAtom(5)", "v2:addAtom(inner)",
                           "local b = Atom('BOX3D') b:destroy() v2:addAtom(b)"})
    EXPECT_NE(Run(call).find(kClosedViewMessage), std::string::npos) << call;
  EXPECT_EQ(Run("Atom('GROUP'):listAddTail(free2)"), "") << "the element the closed page refused is still free";
  // The Ini of the closed page writes nowhere when it is closed.
  EXPECT_EQ(Run("ini = nil collectgarbage()"), "");
  EXPECT_EQ(Run("assert(View(2) == nil)"), "") << "a closed page gives no new View";
}

// Without installed services a 3D page raises for placeAtom and getViewPoint, while the 2D page
// answers a zero view point without needing them.
TEST_F(LuaView, PlacingCameraAndRenderGoThroughThePagesServices)
{
  EXPECT_NE(Run("View(1):placeAtom(Atom('BOX3D'))").find("View:placeAtom - not available"), std::string::npos);
  EXPECT_NE(Run("View(1):getViewPoint()").find("View:getViewPoint - not available"), std::string::npos);
  EXPECT_EQ(Run("assert(View(2):getViewPoint() == Vec3(0, 0, 0))"), "") << "other pages answer zero";
  cServicesDouble services;
  SetScriptViewServices(&services);
  // The second placeAtom fails because the first put the box into the page's list. The refused
  // calls stop before the service is reached, which is why placed holds one element afterwards.
  ASSERT_EQ(Run(R"(
    local v = View(1)
    assert(v:getViewPoint() == Vec3(1.5, -2, 30))
    v:setViewRotation({0.1, 0.2, 0.3})
    local box = Atom('BOX3D')
    assert(v:placeAtom(box) == true)
    expectError(function() v:placeAtom(box) end, "another list holds")
    expectError(function() v:placeAtom(Atom('POLYG2D', {Vec3(0,0), Vec3(1,0), Vec3(1,1)})) end,
                "Incompatible 'Atom' in 'View' - 2D<>3D.")
    expectError(function() View(3):placeAtom(Atom('BOX3D')) end, "bad View() object")
    local info = View(2):getPageInfo()
    assert(info.print_border == true)
  )"), "");
  EXPECT_NEAR(services.rotation[0], 0.1, 1e-6);
  EXPECT_NEAR(services.rotation[2], 0.3, 1e-6);
  ASSERT_EQ(services.placed.size(), 1u);
  EXPECT_EQ(page3->mainList.First(), services.placed[0]);

  // render: the command on a 3D page of the document, and the flag in the renderer's RT.INI (the
  // user's copy of the program folder's file).
  const std::string rtIni =
      mdlt::ini::ResolveIniPaths(ProgramFolder() + "/" + kRenderIniName, mdlt::ini::CurrentIniFolders()).write;
  ASSERT_EQ(Run("View(1):render()"), "");
  EXPECT_EQ(page3->commands, (std::vector<int>{40327}));
  // A missing entry reads as "?", which matches neither "0" nor "1", so the check fails if the
  // flag was not written.
  EXPECT_EQ(mdlt::ini::ProfileGetString(rtIni, "app", "mdlt_view").value_or("?"), "1");
  ASSERT_EQ(Run("View(2):render()"), "");
  EXPECT_EQ(mdlt::ini::ProfileGetString(rtIni, "app", "mdlt_view").value_or("?"), "0");
  EXPECT_TRUE(page2->commands.empty()) << "a 2D page is sent no command";
  // The page is the same 3D page as in the first call, but the flag is now written as 0 and the
  // command count stays at 1.
  services.preview = true;
  ASSERT_EQ(Run("View(1):render()"), "");
  EXPECT_EQ(mdlt::ini::ProfileGetString(rtIni, "app", "mdlt_view").value_or("?"), "0");
  EXPECT_EQ(page3->commands.size(), 1u) << "a preview page is not rendered";
}

// A recorder whose frames are a grey picture of its size (no OpenGL context needed).
class cGreyRecorder : public cAviRecorder {
public:
  using cAviRecorder::cAviRecorder;

protected:
  bool ReadFrame(std::vector<uint8_t> &rows) override
  {
    // Each frame has the size the base class computes, with every byte at 0x80.
    rows.assign(FrameBytes(), 0x80);
    return true;
  }
};

// The 32-bit little-endian value at `offset` of a file.
uint32_t FileWord(const std::string &path, std::streamoff offset)
{
  std::ifstream in(path, std::ios::binary);
  in.seekg(offset);
  // The zeroes stand in for bytes a short or missing file does not deliver.
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char *>(b), 4);
  // Joining the bytes by shifts works whatever the byte order of the machine: 52 49 46 46 in hex
  // gives 0x46464952. The casts come before the shifts because a byte of 0x80 or more, promoted to
  // int, does not fit when shifted by 24.
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

TEST_F(LuaView, MovieRecordsOneFileWhicheverViewDrivesIt)
{
  std::vector<std::string> opened;
  std::vector<std::array<int32_t, 3>> made; // width, height and rate asked of each recorder
  // The maker and the opener write to local vectors by reference, so both must be uninstalled
  // before the test returns.
  SetScriptMovieRecorderMaker([&](const std::string &path, int32_t width, int32_t height, int32_t rate) {
    made.push_back({width, height, rate});
    return std::unique_ptr<cAviRecorder>(std::make_unique<cGreyRecorder>(path, width, height, rate));
  });
  SetScriptMovieOpener([&](const std::string &path) { opened.push_back(path); });
  const int32_t savedRate = ProgramSettings().animationFrameRate;
  ProgramSettings().animationFrameRate = 45; // kept within 1 to 30
  // Three addFrame calls succeed, two from v and one from v2, and that is the frame count expected
  // in the file. Actions are matched by exact case, so "Start" answers false, as do a number and a
  // missing argument.
  const std::string script = R"(
    local v, v2 = View(1), View(2)
    assert(v:movie("addFrame") == false and v:movie("stop") == false, "nothing before a start")
    assert(v:movie(5) == false and v:movie("Start") == false and v:movie() == false)
    assert(v:movie("start") == true)
    assert(v2:movie("start") == false, "one recording at a time")
    assert(v:movie("addFrame") == true and v2:movie("addFrame") == true and v:movie("addFrame") == true)
    assert(v:movie("pause") == false)
    assert(v2:movie("stop") == true, "any View stops it")
    assert(v:movie("stop") == false and v:movie("addFrame") == false)
  )";
  // The error is kept and checked only after the settings are restored. An ASSERT here would leave
  // the test at once, with the rate still at 45 and the hooks pointing to dead locals.
  const std::string error = Run(script);
  ProgramSettings().animationFrameRate = savedRate;
  SetScriptMovieRecorderMaker({});
  SetScriptMovieOpener({});
  ASSERT_EQ(error, "");
  EXPECT_EQ(ScriptMovieRecorder(), nullptr);

  RECT client{};
  GetClientRect(page3->hWnd, &client);
  ASSERT_EQ(made.size(), 1u) << "a second start makes no recorder";
  // The recorder is asked for the full client size and the limited rate of 30; the rounding of the
  // sides shows only in the file.
  EXPECT_EQ(made[0], (std::array<int32_t, 3>{client.right, client.bottom, 30})) << "the page's client size";
  const std::string movie = (mdlt::UserDataDir() / "movie.avi").string();
  ASSERT_EQ(opened, std::vector<std::string>{movie}) << "the finished movie is opened once";
  // The file: an AVI whose main header counts the three frames at 30 a second, each side of the
  // frame rounded down to a multiple of 4.
  ASSERT_EQ(FileWord(movie, 0), 0x46464952u); // "RIFF"
  EXPECT_EQ(FileWord(movie, 8), 0x20495641u);  // "AVI "
  // The header stores microseconds per frame in whole numbers: 1000000 / 30 is 33333.
  EXPECT_EQ(FileWord(movie, 32), 1000000u / 30u);
  EXPECT_EQ(FileWord(movie, 48), 3u);
  // Clearing the two low bits rounds down to a multiple of 4, so 639 would become 636.
  EXPECT_EQ(FileWord(movie, 64), uint32_t(client.right) & ~3u);
  EXPECT_EQ(FileWord(movie, 68), uint32_t(client.bottom) & ~3u);
}

TEST_F(LuaView, MovieThatCannotOpenItsFileLeavesNoRecording)
{
  // A recorder whose file lies in a folder that does not exist: Open fails (with its box).
  SetScriptMovieRecorderMaker([](const std::string &, int32_t width, int32_t height, int32_t rate) {
    // The path the program asks for is ignored, so the failure does not depend on the user's own
    // data folder.
    return std::unique_ptr<cAviRecorder>(
        std::make_unique<cGreyRecorder>("/nonexistent-folder/movie.avi", width, height, rate));
  });
  // The addFrame after the failed start must also answer false, which shows that no half-started
  // recorder was kept.
  const std::string error = Run("assert(View(1):movie('start') == false and View(1):movie('addFrame') == false)");
  SetScriptMovieRecorderMaker({});
  EXPECT_EQ(error, "");
  EXPECT_EQ(ScriptMovieRecorder(), nullptr);
}

TEST_F(LuaView, ElementsLentToTheScriptAreNotHandedToPages)
{
  ASSERT_EQ(Run("lent = Atom('BOX3D')"), "");
  lua_getglobal(lua.State(), "lent");
  // The pointer is read before the stack is cleared. The global lent keeps the script's reference,
  // so it can still be compared at the end.
  cAtom *element = LuaToAtom(lua.State(), -1);
  lua_settop(lua.State(), 0);
  ASSERT_NE(element, nullptr);
  cServicesDouble services;
  SetScriptViewServices(&services);
  {
    // The block limits the loan: both refusals are checked inside it, and its end is what lets the
    // last addAtom succeed.
    cAtomLoan loan(element); // the program's caller still counts on owning it
    for (const char *call : {"View(1):addAtom(lent)", "View(1):placeAtom(lent)"})
      EXPECT_NE(Run(call).find("Cannot link an atom while the program uses it"), std::string::npos) << call;
    EXPECT_EQ(page3->mainList.Count(), 0);
    EXPECT_TRUE(services.placed.empty());
  }
  EXPECT_EQ(Run("View(1):addAtom(lent)"), "") << "once the loan ends the page may take it";
  EXPECT_EQ(page3->mainList.First(), element);
}

TEST_F(LuaView, SetSizeGivesThePageTheClientSizeAsked)
{
  // The main window (shown, so that it is told its new size at once) lays its pages out below a
  // 20-pixel band, as the tab bar does.
  RECT before{};
  GetWindowRect(main.main, &before);
  // The size asked is the page's, not the main window's, so the main client area must become 300
  // by 220 to make room for the band.
  ASSERT_EQ(Run("View(1):setSize(300, 200)"), "");
  RECT client{}, after{};
  GetClientRect(page3->hWnd, &client);
  GetWindowRect(main.main, &after);
  EXPECT_EQ(client.right - client.left, 300);
  EXPECT_EQ(client.bottom - client.top, 200);
  EXPECT_EQ(after.left, before.left) << "the top-left corner stays";
  EXPECT_EQ(after.top, before.top);
  // Widths of 31 and 2049, a height of 2049 and missing arguments change nothing and raise
  // nothing, so each run ends without an error and the page keeps 300 by 200.
  for (const char *bad : {"View(1):setSize(31, 200)", "View(1):setSize(300, 2049)", "View(1):setSize(2049, 10)",
                          "View(1):setSize()", "View(1):setSize(100)"}) {
    ASSERT_EQ(Run(bad), "");
    GetClientRect(page3->hWnd, &client);
    EXPECT_EQ(client.right - client.left, 300) << bad;
    EXPECT_EQ(client.bottom - client.top, 200) << bad;
  }
  // Both limits are allowed values: 32 as the smallest width, 2048 as the largest height. A float
  // with an integer value is accepted.
  ASSERT_EQ(Run("View(1):setSize(32.0, 2048)"), "");
  GetClientRect(page3->hWnd, &client);
  EXPECT_EQ(client.right - client.left, 32);
  EXPECT_EQ(client.bottom - client.top, 2048);
}

TEST_F(LuaView, PointFunctionsReadTheActivePagesPoints)
{
  InstallViewPointSource();
  page3->points3 = {{1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}};
  page2->points2 = {{7, 8, 0, 0}};
  lua_State *L = lua.State();
  LuaOpenPointFunctions(L);
  // Points count from 1, so z(2) is 6 from the second 3D point. An index of 0, below 0 or past the
  // end gives 0, as do z on a 2D page, the note at tab 2 and tab 5, where no page exists. y(2.0)
  // reads point 2, but 1.5, the text '1' and no argument give 0.
  struct Case {
    int tab;
    const char *expression;
    double value;
  } cases[] = {
      {0, "x(1)", 1}, {0, "z(2)", 6}, {0, "y(-1)", 0}, {0, "x(3)", 0}, {0, "x(0)", 0},
      {1, "x(1)", 7}, {1, "y(1)", 8}, {1, "z(1)", 0},  {2, "x(1)", 0}, {5, "x(1)", 0},
      {0, "y(2.0)", 5}, {0, "x(1.5)", 0}, {0, "x('1')", 0}, {0, "x()", 0}, // the integer value of i
  };
  for (const Case &c : cases) {
    // The tab changes between calls on the same Lua state, so the functions must look up the
    // active page each time they are called.
    main.current = c.tab;
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.expression).c_str()), LUA_OK);
    EXPECT_EQ(lua_tonumber(L, -1), c.value) << "tab " << c.tab << ": " << c.expression;
    lua_pop(L, 1);
  }
  // The source is global, so it is removed before the pages of this test are gone.
  SetConstructionPointSource(nullptr);
}

TEST_F(LuaView, CheckMenuShortcutsReportsTopLevelConflictsWithoutIndent)
{
  // Two clashes are built, one on each level: Fichier and Format share F on the bar, Open and
  // Options share O in the popup.
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 101, "&Open");
  AppendMenu(file, MF_STRING, 102, "&Options");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), "&Fichier");
  AppendMenu(bar, MF_STRING, 103, "&Format");
  SetMenu(main.main, bar);
  std::vector<std::string> lines;
  {
    // The capture lasts only for this block, and its lines are copied out before it ends.
    mdlt::testing::cTraceCapture trace;
    ASSERT_EQ(Run("View(1):checkMenuShortcuts()"), "");
    lines = trace.Lines();
  }
  // The menu is taken off the window before it is destroyed, so the window does not keep a dead
  // handle. Destroying the bar also destroys the popup attached to it.
  SetMenu(main.main, nullptr);
  DestroyMenu(bar);
  // The menu bar is the first level: its conflicts start the line, a submenu's are indented by four.
  EXPECT_EQ(lines, (std::vector<std::string>{"Conflict: 0=&Fichier, 1=&Format", "    Conflict: 0=&Open, 1=&Options"}));
}

} // namespace
