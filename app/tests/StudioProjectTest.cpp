// A project of the studio's real pages, saved and opened again in the running studio: a 3D view
// and a 2D view holding real elements come back with the same records. The studio then leaves
// nothing behind for the next one started in this process.
#include "CreationForms.h"
#include "MessageBox.h"
#include "MessageLoop.h"
#include "QtTestFixture.h"
#include "StudioStart.h"
#include "TestEnvironment.h"
#include "WinApp.h"
#include "Document.h"
#include "cAtom.h"
#include "AtomTypes.h"
#include "cAtomList.h"
#include "cMemArc.h"
#include "AtomHandles.h"
#include "LuaAtom.h"
#include "ProjectFile.h"
#include "cArcFile.h"
#include "cLua.h"

#include "cAtomText2D.h"
#include "cAtomText3D.h"
#include "cFontTable.h"
#include "cGraphPage2D.h"
#include "cLogFont.h"
#include "cWin.h"
#include "cGraphPage3D.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class StudioProjectTest : public mdlt::testing::QtTestFixture {};

struct PageRecord {
  std::string name;
  int kind = 0;
  std::string bytes;
  int elements = 0;
  bool operator==(const PageRecord &) const = default;
};

std::vector<PageRecord> Records(cMainWin &main)
{
  std::vector<PageRecord> records;
  for (int i = 0; i < main.PageCount(); ++i) {
    cPageWin *page = main.PageAt(i);
    PageRecord record{main.PageName(i), page->GetKind(), {}, 0};
    cMemArc arc;
    EXPECT_TRUE(page->WritePage(arc)) << record.name;
    record.bytes.assign(reinterpret_cast<const char *>(arc.Data()), arc.Size());
    if (auto *graph = dynamic_cast<cGraphPage *>(page))
      record.elements = graph->MainList().Count();
    records.push_back(std::move(record));
  }
  return records;
}

// Where two records differ: the offsets and bytes of the first few differences.
std::string Differences(const std::string &a, const std::string &b)
{
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && shown < 12; ++i)
    if (a[i] != b[i]) {
      out += " @" + std::to_string(i) + ":" + std::to_string(uint8_t(a[i])) + ">" + std::to_string(uint8_t(b[i]));
      ++shown;
    }
  return out;
}

TEST_F(StudioProjectTest, RealPagesWithElementsSavedAndOpenedGiveTheSameRecords)
{
  const fs::path cwd = fs::current_path();
  const fs::path file = mdlt::testing::MakeTempDir("studio-project") / "real pages.320";
  WireStudioServices();
  std::vector<PageRecord> before, cleared, after;
  bool kinds = false, saved = false, opened = false;
  std::string name;
  HWND mainWindow = nullptr;
  int code = -1;
  std::vector<std::string> boxes;
  cAtomList gathered;
  bool gatheredRead = false;
  std::string scriptError = "not run";
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      cMainWin &main = *app.Main();
      mainWindow = main.hWnd;
      auto *view3D = dynamic_cast<cGraphPage3D *>(main.PageAt(0));
      auto *view2D = dynamic_cast<cGraphPage2D *>(main.PageAt(1));
      kinds = view3D && view2D;
      if (kinds) {
        const int32_t kinds3D[] = {ATOM_BOX3D, ATOM_SPHERE3D};
        for (int32_t kind : kinds3D)
          view3D->AddAtom(CreateAtom(kind));
        view3D->AddAtom(PendingKinds().boolPrimitive(2)); // a cylinder with its mesh
        for (int32_t kind : {ATOM_LINE2D, ATOM_TEXT2D, ATOM_ARC2D})
          view2D->AddAtom(CreateAtom(kind));
        view3D->MainList().First()->SetName("box one", true);
        // A page setup read from a project always says its margins are given: this one says so
        // before it is written, so that the records compare whole.
        view2D->pageSetup.block.flags |= kPsdMargins;
        main.SetModified(true);
        before = Records(main);
        saved = main.Studio().SaveDocument(file.string(), false, false);
        {
          cArcFile arc;
          gatheredRead = arc.DiskFile().Open(file.string(), CVirtualFile::kGenericRead) &&
                         ReadDocumentElements(arc, gathered);
        }
        cLua lua;
        if (lua.Open(cLua::kOpenAll)) {
          lua_pushstring(lua.State(), file.string().c_str());
          lua_setglobal(lua.State(), "path");
          LuaClearLastError();
          scriptError = lua.DoString(R"(
            local f = Atom('FILE', path)
            assert(f:listSize() == 2)
            local sizes = f:listAt(1):listSize() .. ' ' .. f:listAt(2):listSize()
            assert(sizes == '3 3', sizes)
            assert(not pcall(function() f:listHead():destroy() end), 'a page group is the file group\'s')
            assert(not pcall(function() f:listHead():listHead():destroy() end), 'an element is its page group\'s')
            f:destroy()
          )") ? "" : LuaLastError();
          lua.Close();
        }
        main.SetModified(false);
        SendMessage(main.hWnd, WM_COMMAND, 40001, 0); // new project: empty pages
        cleared = Records(main);
        opened = main.Studio().OpenDocument(file.string(), false);
        after = Records(main);
        name = main.DocumentName();
      }
      PostMessage(main.hWnd, WM_CLOSE, 0, 0);
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(WinMapFind(mainWindow), nullptr) << "the gone main window leaves nothing in the window map";
  ASSERT_TRUE(kinds) << "the studio's pages are its 3D and 2D views";
  for (const std::string &text : boxes)
    ADD_FAILURE() << "box: " << text;
  ASSERT_TRUE(saved);
  // Read for its elements alone (scripts' Atom('FILE', path)): the real pages hand their elements
  // over, one group per page in the reverse order of the pages, each element held by its group.
  // The real pages once kept their elements and every group came out empty; deleting a page
  // group through a script once left the file group linking freed memory.
  ASSERT_TRUE(gatheredRead);
  EXPECT_EQ(scriptError, "");
  std::vector<std::string> groups;
  for (cAtom *g = gathered.First(); g; g = g->next) {
    EXPECT_EQ(g->owner, &gathered);
    auto *group = dynamic_cast<cAtomList *>(g);
    ASSERT_NE(group, nullptr);
    std::string entry = std::string(g->Name() ? g->Name() : "") + ":";
    for (cAtom *c = group->First(); c; c = c->next) {
      EXPECT_EQ(c->owner, group);
      entry += " " + std::to_string(c->TypeId());
    }
    groups.push_back(entry);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"PAGE2D: 1017 1013 1016", "PAGE3D: 41 13 11"}));
  ASSERT_TRUE(opened);
  EXPECT_EQ(name, file.string());
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].elements, 3);
  EXPECT_EQ(before[1].elements, 3);
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_EQ(cleared[0].elements + cleared[1].elements, 0) << "the new project really started empty";
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].kind, before[i].kind);
    EXPECT_EQ(after[i].elements, before[i].elements) << before[i].name;
    EXPECT_TRUE(after[i].bytes == before[i].bytes) << before[i].name << ": the record differs ("
                                                   << before[i].bytes.size() << " then " << after[i].bytes.size()
                                                   << " bytes)" << Differences(before[i].bytes, after[i].bytes);
  }
}

} // namespace

namespace {

bool InFontTable(const cLogFont *font)
{
  for (const cLogFont *f = cFontTable::head; f; f = f->next)
    if (f == font)
      return true;
  return false;
}

// Saving drops the fonts no element uses: the fonts the texts of the 2D and 3D views draw with
// stay, the older ones (below the head of the table) included.
TEST_F(StudioProjectTest, SavingKeepsTheFontsOfTheViewsTexts)
{
  const fs::path cwd = fs::current_path();
  const fs::path file = mdlt::testing::MakeTempDir("studio-fonts") / "fonts.320";
  WireStudioServices();
  bool kinds = false, saved = false, older = false, newer = false, of3D = false, spareGone = false;
  int code = -1;
  mdlt::cScopedMessageBoxPresenter presenter(
      [](const mdlt::cMessageBoxRequest &request) { return mdlt::MessageBoxDefaultAnswer(request.style); });
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      cMainWin &main = *app.Main();
      auto *view3D = dynamic_cast<cGraphPage3D *>(main.PageAt(0));
      auto *view2D = dynamic_cast<cGraphPage2D *>(main.PageAt(1));
      kinds = view3D != nullptr && view2D != nullptr;
      if (kinds) {
        const auto font = [](const char *face) {
          auto *f = new cLogFont;
          std::snprintf(f->lfFaceName, sizeof f->lfFaceName, "%s", face);
          cFontTable::Add(f);
          return f;
        };
        const cVertex2D at{10, 10, 0, 0};
        cLogFont *spare = font("DejaVu Sans");
        cLogFont *third = font("DejaVu Sans Condensed");
        auto *text3D = new cAtomText3D;
        text3D->font = third;
        text3D->text = "solid";
        view3D->AddAtom(text3D);
        cLogFont *first = font("DejaVu Serif");
        view2D->AddAtom(NewText2D(1, &at, "older", 0, first));
        cLogFont *second = font("DejaVu Sans Mono");
        view2D->AddAtom(NewText2D(1, &at, "newer", 0, second));
        main.SetModified(true);
        saved = main.Studio().SaveDocument(file.string(), false, false);
        older = InFontTable(first);
        newer = InFontTable(second);
        of3D = InFontTable(third);
        spareGone = !InFontTable(spare);
        main.SetModified(false);
      }
      PostMessage(main.hWnd, WM_CLOSE, 0, 0);
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(kinds);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(older) << "the older text's font was deleted under it";
  EXPECT_TRUE(newer);
  EXPECT_TRUE(of3D) << "the 3D text's font was deleted under it";
  EXPECT_TRUE(spareGone) << "a font no element uses goes";
}

} // namespace

namespace {

// A script file dropped on the studio that fails says so in one box, in the script's words; one
// that runs says nothing. Its error once went to the trace alone: without the console open, the
// drop did nothing the user could see.
TEST_F(StudioProjectTest, ADroppedScriptThatFailsSaysWhyInOneBox)
{
  const fs::path cwd = fs::current_path();
  const fs::path folder = mdlt::testing::MakeTempDir("studio-scripts");
  const fs::path good = folder / "good.lua", bad = folder / "bad.lua", gone = folder / "gone.lua";
  std::FILE *f = std::fopen(good.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("local t = {} for i = 1, 3 do t[i] = i end\n", f);
  std::fclose(f);
  f = std::fopen(bad.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("error('broken on purpose')\n", f);
  std::fclose(f);
  WireStudioServices();
  std::vector<std::string> boxes;
  std::vector<std::vector<std::string>> said(3);
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
    boxes.push_back(request.text);
    return mdlt::MessageBoxDefaultAnswer(request.style);
  });
  int code = -1;
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      cMainWin &main = *app.Main();
      const fs::path files[] = {good, bad, gone};
      for (size_t i = 0; i < 3; ++i) {
        boxes.clear();
        main.DropFile(files[i].string());
        said[i] = boxes;
      }
      PostMessage(main.hWnd, WM_CLOSE, 0, 0);
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  fs::current_path(cwd);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(said[0].empty()) << said[0].front();
  ASSERT_EQ(said[1].size(), 1u);
  EXPECT_EQ(said[1][0], "The script [" + bad.string() + "] failed:\n" + bad.string() + ":1: broken on purpose");
  ASSERT_EQ(said[2].size(), 1u);
  EXPECT_EQ(said[2][0].rfind("The script [" + gone.string() + "] failed:\ncannot open ", 0), 0u) << said[2][0];
}

} // namespace
