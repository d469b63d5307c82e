// The project file and the document operations with pages that hold real element groups: round
// trips, the envelope's cases, damaged files, atomic saves killed at every step, the recent files,
// the automatic backup and its recovery, and the main window's command states.
#include "AutoBackup.h"
#include "CommandTargetsAside.h"
#include "Document.h"
#include "MainCommands.h"
#include "MainWin.h"
#include "ProjectFile.h"
#include "RecentFiles.h"
#include "RequestServer.h"
#include "SafeFiles.h"
#include "SharedLibrary.h"
#include "GroupPageDouble.h"
#include "ToolOutput.h"

#include "AtomStream.h"
#include "CSplash.h"
#include "ChildProcess.h"
#include "MessageBox.h"
#include "PageElements.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"
#include "UserMessages.h"
#include "WinMenu.h"
#include "AtomHandles.h"
#include "LuaAtom.h"
#include "cLua.h"
#include "cAtomList.h"
#include "cFontTable.h"
#include "cMemArc.h"
#include "ProgramSettings.h"
#include "cRegistry.h"
#include "CTracer.h"
#include "FileDialogs.h"
#include "HelpTopics.h"
#include "IpcServer.h"
#include "ProgramFolder.h"
#include "ResIni.h"
#include "TraceOutput.h"

#include <QApplication>
#include <QImage>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the independent project reader and writer (app/tests/project_fixture.py).
std::string Fixture(const std::vector<std::string> &arguments)
{
  std::vector<std::string> command = {"/usr/bin/python3", std::string(MDLT_FOLDER_SOURCE_DIR) + "/tests/project_fixture.py"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ToolOutput(command);
}

std::string ReadBytes(const fs::path &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const std::string &bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

using GroupPage = cGroupPageDouble;

cAtom *NamedGroup(const char *name)
{
  auto *group = new cAtomList();
  group->SetName(name, true);
  return group;
}

// Records every box and answers from a queue of answers (then the default button).
struct Boxes {
  std::vector<std::string> texts;
  std::vector<int> answers;
  mdlt::cScopedMessageBoxPresenter presenter{[this](const mdlt::cMessageBoxRequest &request) {
    texts.push_back(request.text);
    if (answers.empty())
      return mdlt::MessageBoxDefaultAnswer(request.style);
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }};
  bool Saw(const std::string &part) const
  {
    for (const auto &t : texts)
      if (t.find(part) != std::string::npos)
        return true;
    return false;
  }
};

// A project in bytes, as the file holds it: header, fonts, pages, textures flag, trailer.
struct ProjectBytes {
  cMemArc arc;
  explicit ProjectBytes(int32_t magic = kProjectMagic, int32_t version = kProjectVersion, int32_t pages = 0,
                        int32_t current = 0)
  {
    arc.WriteValue(magic);
    arc.WriteValue(version);
    arc.WriteValue(pages);
    arc.WriteValue(current);
    arc.WriteValue<int32_t>(0); // no fonts
  }
  ProjectBytes &Page(int32_t kind, const std::string &name, std::vector<const char *> elements)
  {
    arc.WriteValue(kind);
    arc.WriteString(name);
    cAtomList list;
    for (const char *e : elements)
      list.Append(NamedGroup(e));
    list.Save(arc);
    return *this;
  }
  std::string End(bool textureFlag = true)
  {
    if (textureFlag)
      arc.WriteValue<uint8_t>(0);
    arc.WriteValue<int32_t>(0);
    return std::string(reinterpret_cast<const char *>(arc.Data()), arc.Size());
  }
};

class DocumentTest : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    dir = mdlt::testing::MakeTempDir("document");
    store = std::make_unique<mdlt::cSettingsStore>(dir / "settings.reg");
    Registry.UseStore(store.get());
    for (int kind : {2, 3, 4})
      previous[kind] = InstallPageFactory(kind, [kind] { return std::make_unique<GroupPage>(kind); });
    fs::remove(dir.parent_path() / "state" / "modelith" / "~Backup~.320");
  }
  void TearDown() override
  {
    Destroy(main);
    for (int kind : {2, 3, 4})
      InstallPageFactory(kind, previous[kind]);
    Registry.UseStore(nullptr);
  }
  static void Destroy(std::unique_ptr<cMainWin> &window)
  {
    if (window && window->hWnd && IsWindow(window->hWnd))
      DestroyWindow(window->hWnd);
    window.reset();
  }
  std::unique_ptr<cMainWin> Make()
  {
    auto window = std::make_unique<cMainWin>();
    if (!IsWindowClassRegistered(kMainWindowClass))
      RegisterWindowClass(kMainWindowClass, WndProcCommon);
    WinMapCreating = window.get();
    CreateWindowEx(0, kMainWindowClass, "Modelith-3D", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 10, 20, 900, 700,
                   nullptr, 0, nullptr);
    WinMapCreating = nullptr;
    return window;
  }
  void Create() { main = Make(); }
  GroupPage *Page(int i) { return static_cast<GroupPage *>(main->PageAt(i)); }
  std::vector<std::string> Names()
  {
    std::vector<std::string> names;
    for (int i = 0; i < main->PageCount(); ++i)
      names.push_back(main->PageName(i));
    return names;
  }
  // Opens `bytes` as a project file and answers the read's result.
  cProjectReadResult Read(const std::string &bytes)
  {
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return ReadProject(*main, arc);
  }

  fs::path dir;
  std::unique_ptr<mdlt::cSettingsStore> store;
  std::unique_ptr<cMainWin> main;
  cPageFactory previous[5];
};

TEST_F(DocumentTest, SavedProjectOpensWithItsPagesElementsAndSelection)
{
  Create();
  Page(0)->AddAtom(NamedGroup("table"));
  Page(0)->AddAtom(NamedGroup("chair"));
  Page(1)->AddAtom(NamedGroup("plan"));
  ASSERT_TRUE(main->AddPage(kPageKindNote, "Notes \u00e9t\u00e9", true));
  main->SelectTab(1);
  main->SetModified(true);
  const fs::path file = dir / "house";
  Boxes boxes;
  ASSERT_TRUE(main->Studio().SaveDocument(file.string(), false, false));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  ASSERT_TRUE(fs::exists(dir / "house.320")) << "the extension is added";
  const std::string bytes = ReadBytes(dir / "house.320");
  ASSERT_GE(bytes.size(), 16u);
  int32_t magic, version, pages, current;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 4);
  std::memcpy(&pages, bytes.data() + 8, 4);
  std::memcpy(&current, bytes.data() + 12, 4);
  EXPECT_EQ(magic, kProjectMagic);
  EXPECT_EQ(version, 9001);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(current, 1);

  Destroy(main);
  Create();
  ASSERT_TRUE(main->Studio().OpenDocument((dir / "house.320").string(), false));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Page2D", "Notes \u00e9t\u00e9"}));
  EXPECT_EQ(Page(0)->Elements(), (std::vector<std::string>{"TABLE", "CHAIR"}));
  EXPECT_EQ(Page(1)->Elements(), (std::vector<std::string>{"PLAN"}));
  EXPECT_EQ(main->SelectedTab(), 1);
  EXPECT_EQ(main->DocumentName(), (dir / "house.320").string());
  EXPECT_FALSE(main->IsModified());
  EXPECT_EQ(main->Studio().Recent().entries[0], (dir / "house.320").string());
}

TEST_F(DocumentTest, DuplicatedPageTakesANameNoTabHasInAnyCase)
{
  Create();
  Page(0)->AddAtom(NamedGroup("table"));
  ASSERT_TRUE(main->AddPage(kPageKind3D, "PAGE3D'", false));
  main->ActivatePage(main->SelectedTab(), false);
  main->SelectTab(0);
  main->ActivatePage(0, true);
  main->Studio().DuplicatePage();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Page2D", "PAGE3D'", "Page3D''"}));
  ASSERT_EQ(main->SelectedTab(), 3);
  EXPECT_EQ(Page(3)->Elements(), (std::vector<std::string>{"TABLE"}));
  // Again, from the copy: one more quote.
  main->Studio().DuplicatePage();
  EXPECT_EQ(main->PageName(4), "Page3D'''");
  EXPECT_EQ(main->FindPageByName("page3d''"), Page(3));
}

// An element whose record names a kind the reader does not know: a copy of it cannot be read back.
class cUnknownKindAtom : public cAtom {
public:
  int32_t TypeId() const override { return 31999; }
  bool Save(cVirtualArc &arc) override { return SaveHeader(arc); }
  bool Load(cVirtualArc &) override { return false; }
};

TEST_F(DocumentTest, DuplicatingAPageThatDoesNotReadBackSaysTheReaderReasonOnceAfterTheRead)
{
  Create();
  Page(0)->AddAtom(NamedGroup("table"));
  Page(0)->AddAtom(new cUnknownKindAtom);
  Boxes boxes;
  std::vector<std::string> readerBoxes; // the element stream's error box, asked for from inside the reader
  const ErrorBoxHandler previousHandler =
      SetErrorBoxHandler([&](std::string_view text, std::string_view) { readerBoxes.emplace_back(text); });
  main->Studio().DuplicatePage();
  SetErrorBoxHandler(previousHandler);
  EXPECT_TRUE(readerBoxes.empty()) << readerBoxes.front();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("Unknown element type 31999"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(Page(0)->Elements().size(), 2u) << "the page copied is left as it was";
}

// A page that cannot be made for the copy: one box, no tab added. It once passed in silence.
TEST_F(DocumentTest, DuplicatingAPageThatCannotBeMadeSaysSo)
{
  Create();
  const cPageFactory kept = InstallPageFactory(kPageKind3D, [] { return std::unique_ptr<cPageWin>(); });
  Boxes boxes;
  const int pages = main->PageCount();
  ASSERT_EQ(main->GetActivePage()->GetKind(), kPageKind3D);
  SendMessage(main->hWnd, WM_COMMAND, 40291, 0);
  InstallPageFactory(kPageKind3D, kept);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"This page cannot be copied."});
  EXPECT_EQ(main->PageCount(), pages);
}

TEST_F(DocumentTest, IndependentReaderAndHandMadeFilesAgreeWithOurs)
{
  Create();
  Page(0)->AddAtom(NamedGroup("sink"));
  Page(1)->AddAtom(NamedGroup("wall"));
  Page(1)->AddAtom(NamedGroup("door"));
  main->AddPage(kPageKindNote, "M\u00e9mo " + std::string(70, 'x'), true);
  ASSERT_TRUE(main->Studio().SaveDocument((dir / "ours.320").string(), false, false));
  EXPECT_EQ(Fixture({"read", (dir / "ours.320").string()}),
            "version 9001 current 2 fonts 1\n"
            "page 3 Page3D | SINK\n"
            "page 2 Page2D | WALL DOOR\n"
            "page 4 M\u00e9mo " + std::string(57, 'x') + " | \n"
            "textures 0 trailer 0 left 0\n");
  Destroy(main);

  const fs::path made = dir / "made";
  fs::create_directories(made);
  Fixture({"write", made.string()});
  struct Case {
    const char *file;
    std::vector<std::string> names, elements;
    const char *box;
  };
  const std::vector<Case> cases = {
      {"long_name.320", {std::string(40, 'A')}, {"INSIDE"}, nullptr},
      {"version_5000.320", {"Old"}, {}, "invalide"},
      {"version_9002.320", {"Newer"}, {}, "V232a"},
      {"special.320", {"Special"}, {"KEPT"}, nullptr},
      {"magic_0.320", {"Cut"}, {}, "invalide"},
      {"accents.320", {"Cuisine \u00e9t\u00e9"}, {}, nullptr},
  };
  for (const Case &c : cases) {
    Create();
    Boxes boxes;
    boxes.answers = {mdlt::IDYES, mdlt::IDYES};
    EXPECT_TRUE(main->Studio().OpenDocument((made / c.file).string(), false)) << c.file;
    EXPECT_EQ(Names(), c.names) << c.file;
    if (Page(0)) {
      EXPECT_EQ(Page(0)->Elements(), c.elements) << c.file;
    }
    EXPECT_EQ(c.box != nullptr, !boxes.texts.empty()) << c.file;
    if (c.box) {
      EXPECT_TRUE(boxes.Saw(c.box)) << c.file;
    }
    Destroy(main);
  }
}

TEST_F(DocumentTest, EnvelopeCasesAsTheReaderMeetsThem)
{
  const std::string longName(45, 'n');
  struct Case {
    const char *what;
    std::string bytes;
    std::vector<int> answers;
    bool ok, damaged;
    std::vector<std::string> names;
    int selected;
    const char *box; // a text part of a box that must show, or null
  };
  const std::vector<Case> cases = {
      {"current", ProjectBytes(kProjectMagic, 9001, 1, 0).Page(3, "K", {"a"}).End(), {}, true, false, {"K"}, 0, nullptr},
      {"magic 0 (interrupted save), answer yes",
       ProjectBytes(0, 9001, 1, 0).Page(3, "K", {"a"}).End(), {mdlt::IDYES}, true, false, {"K"}, 0, "invalide"},
      {"magic 0, answer no", ProjectBytes(0, 9001, 1, 0).Page(3, "K", {"a"}).End(), {mdlt::IDNO}, false, false, {}, -1,
       "invalide"},
      {"version 5000 asks", ProjectBytes(kProjectMagic, 5000, 1, 0).Page(3, "K", {}).End(false), {mdlt::IDNO}, false,
       false, {}, -1, "invalide"},
      {"version 9002 tells and loads", ProjectBytes(kProjectMagic, 9002, 1, 0).Page(2, "P", {}).End(), {}, true, false,
       {"P"}, 0, "V232a plus r\u00e9cente  que la version actuelle V9001"},
      {"special version: no notice, no texture flag",
       ProjectBytes(kProjectMagic, kProjectVersionSpecial, 1, 0).Page(2, "P", {}).End(false), {}, true, false, {"P"},
       0, nullptr},
      {"stored page 7 of 3 selects the first",
       ProjectBytes(kProjectMagic, 9001, 3, 7).Page(3, "A", {}).Page(2, "B", {}).Page(4, "C", {}).End(), {}, true,
       false, {"A", "B", "C"}, 0, nullptr},
      {"a long name keeps 40 characters", ProjectBytes(kProjectMagic, 9001, 1, 0).Page(3, longName, {}).End(), {},
       true, false, {std::string(40, 'n')}, 0, nullptr},
      {"unknown kind ends the list", ProjectBytes(kProjectMagic, 9001, 2, 0).Page(3, "A", {}).Page(9, "X", {}).End(),
       {}, true, true, {"A"}, 0, "File serialization error"},
      {"page count beyond the pages", ProjectBytes(kProjectMagic, 9001, 1000000, 0).Page(3, "A", {}).End(), {}, true,
       true, {"A"}, 0, "File serialization error"},
      {"empty file", std::string(), {}, false, false, {}, -1, nullptr},
  };
  for (const Case &c : cases) {
    Create();
    Boxes boxes;
    boxes.answers = c.answers;
    const cProjectReadResult result = Read(c.bytes);
    EXPECT_EQ(result.ok, c.ok) << c.what;
    EXPECT_EQ(result.damaged, c.damaged) << c.what;
    EXPECT_EQ(Names(), c.names) << c.what;
    if (!c.names.empty()) {
      EXPECT_EQ(main->SelectedTab(), c.selected) << c.what;
    }
    if (c.box)
      EXPECT_TRUE(boxes.Saw(c.box)) << c.what;
    else
      EXPECT_TRUE(boxes.texts.empty()) << c.what << ": " << boxes.texts[0];
    Destroy(main);
  }
}

TEST_F(DocumentTest, DamagedProjectOpensUnnamedAndModifiedSayingWhatFailed)
{
  // The second page's record is cut: the first page stays, the file is not taken as the project.
  std::string bytes = ProjectBytes(kProjectMagic, 9001, 2, 0).Page(3, "A", {"x"}).Page(2, "B", {"y", "z"}).End();
  bytes.resize(bytes.size() - 12);
  WriteBytes(dir / "cut.320", bytes);
  Create();
  Boxes boxes;
  std::vector<std::string> readerBoxes; // the element stream's error box, asked for from inside the reader
  const ErrorBoxHandler previousHandler =
      SetErrorBoxHandler([&](std::string_view text, std::string_view) { readerBoxes.emplace_back(text); });
  EXPECT_TRUE(main->Studio().OpenDocument((dir / "cut.320").string(), false));
  SetErrorBoxHandler(previousHandler);
  EXPECT_TRUE(readerBoxes.empty()) << readerBoxes.front();
  EXPECT_EQ(main->DocumentName(), "");
  EXPECT_TRUE(main->IsModified());
  EXPECT_EQ(Page(0)->Elements(), (std::vector<std::string>{"X"}));
  EXPECT_TRUE(boxes.Saw("damaged")) << (boxes.texts.empty() ? "" : boxes.texts[0]);
  EXPECT_TRUE(boxes.Saw("the page B"));
  // One box: the readers' own reports (a damaged record, a serialization error) once came first.
  EXPECT_EQ(boxes.texts.size(), 1u) << boxes.texts[0];
  EXPECT_TRUE(main->Studio().Recent().entries[0].empty()) << "a damaged file is no recent file";
}

// Counts read from a file are checked against the bytes left. A 4,096-byte garbage file whose
// font block declared 1,077,451,589 fonts opened as a clean, named, empty project; a negative page
// count and a texture block without its end mark were taken as whole too.
TEST_F(DocumentTest, CountsTheFileCannotHoldOpenItUnnamedAndModified)
{
  std::string garbage(4096, '\0');
  std::mt19937 random(320);
  for (char &c : garbage)
    c = char(random());
  const auto put = [&](size_t at, int32_t value) { std::memcpy(garbage.data() + at, &value, 4); };
  put(4, 5500);       // a version without the texture flag
  put(8, 0);          // no pages
  put(16, 1077451589); // fonts
  ProjectBytes textures(kProjectMagic, 9001, 1, 0);
  textures.Page(3, "K", {"a"});
  textures.arc.WriteValue<uint8_t>(1);
  textures.arc.WriteValue<int32_t>(100); // the texture block's version, then nothing
  const std::string cutTextures(reinterpret_cast<const char *>(textures.arc.Data()), textures.arc.Size());
  struct Case {
    const char *what;
    std::string bytes;
    const char *problem;
  };
  const std::vector<Case> cases = {
      {"garbage with a font count", garbage, "more fonts than the file holds"},
      {"negative page count", ProjectBytes(kProjectMagic, 9001, -1, 0).End(), "page count is negative"},
      {"texture block without its end", cutTextures, "ends before its end mark"},
  };
  for (const Case &c : cases) {
    WriteBytes(dir / "counts.320", c.bytes);
    Create();
    Boxes boxes;
    boxes.answers = {mdlt::IDYES, mdlt::IDYES, mdlt::IDYES};
    EXPECT_TRUE(main->Studio().OpenDocument((dir / "counts.320").string(), false)) << c.what;
    EXPECT_EQ(main->DocumentName(), "") << c.what;
    EXPECT_TRUE(main->IsModified()) << c.what;
    EXPECT_TRUE(boxes.Saw("damaged")) << c.what;
    EXPECT_TRUE(boxes.Saw(c.problem)) << c.what;
    Destroy(main);
  }
  // Read for its elements, a font count beyond the file is refused at once.
  cAtomList none;
  std::memcpy(garbage.data(), &kProjectMagic, 4);
  cMemArc arc(garbage.data(), static_cast<uint32_t>(garbage.size()));
  EXPECT_FALSE(ReadDocumentElements(arc, none, false));
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(DocumentTest, ElementsOfAnotherProjectComeAsGroupsWithoutWindowsOrFonts)
{
  const std::string bytes =
      ProjectBytes(kProjectMagic, 9001, 3, 0).Page(3, "Kitchen", {"sink"}).Page(4, "Memo", {}).Page(2, "Plan", {"wall", "door"}).End();
  cLogFont *fonts = cFontTable::head;
  cAtomList group;
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(ReadDocumentElements(arc, group));
  EXPECT_EQ(cFontTable::head, fonts);
  std::vector<std::string> groups;
  for (cAtom *a = group.First(); a; a = a->next) {
    std::string entry = std::string(a->Name()) + "/" + std::to_string(a->classWord) + ":";
    for (cAtom *c = static_cast<cAtomList *>(a)->First(); c; c = c->next)
      entry += std::string(" ") + c->Name();
    groups.push_back(entry);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"PLAN/2: WALL DOOR", "KITCHEN/3: SINK"}));

  // A cut record fails, keeping what was read.
  const std::string cut = bytes.substr(0, bytes.size() - 20);
  cAtomList partial;
  cMemArc cutArc(cut.data(), static_cast<uint32_t>(cut.size()));
  EXPECT_FALSE(ReadDocumentElements(cutArc, partial));
  EXPECT_EQ(partial.Count(), 1);
  for (int32_t magic : {0, 1234}) {
    std::string bad = bytes;
    std::memcpy(bad.data(), &magic, 4);
    cAtomList none;
    cMemArc badArc(bad.data(), static_cast<uint32_t>(bad.size()));
    EXPECT_FALSE(ReadDocumentElements(badArc, none)) << magic;
    EXPECT_EQ(none.Count(), 0);
  }
}

// Scripts read another project's elements with Atom("FILE", path): one group per 2D or 3D page,
// numbered after the elements already made (the open project's serial numbers stay unique).
TEST_F(DocumentTest, ScriptsReadAnotherProjectAsAGroupOfItsPages)
{
  const std::string bytes =
      ProjectBytes(kProjectMagic, 9001, 2, 0).Page(3, "Kitchen", {"sink"}).Page(2, "Plan", {"wall", "door"}).End();
  const fs::path file = dir / "other.320", notes = dir / "notes.320";
  std::ofstream(file, std::ios::binary) << bytes;
  std::ofstream(notes, std::ios::binary) << ProjectBytes(kProjectMagic, 9001, 1, 0).Page(4, "Memo", {}).End();
  const fs::path cut = dir / "cut.320";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 12); // the second page cut short
  InstallElementScriptHost();
  InstallProjectFileAtomKind();
  std::vector<std::string> readerBoxes; // the element stream's error box, asked for from inside the reader
  const ErrorBoxHandler previousHandler =
      SetErrorBoxHandler([&](std::string_view text, std::string_view) { readerBoxes.emplace_back(text); });
  cLua lua;
  ASSERT_TRUE(lua.Open(cLua::kOpenAll));
  lua_pushstring(lua.State(), file.string().c_str());
  lua_setglobal(lua.State(), "path");
  lua_pushstring(lua.State(), notes.string().c_str());
  lua_setglobal(lua.State(), "notes");
  lua_pushstring(lua.State(), cut.string().c_str());
  lua_setglobal(lua.State(), "cut");
  LuaClearLastError();
  const bool ran = lua.DoString("local before = Atom('BOX3D'):uid()\n"
                                "local g = Atom('FILE', path)\n"
                                "assert(g and g:listSize() == 2, 'two page groups')\n"
                                "assert(g:listAt(1):getName() == 'PLAN' and g:listAt(1):listSize() == 2)\n"
                                "assert(g:listAt(2):getName() == 'KITCHEN')\n"
                                "assert(g:listAt(1):listAt(1):uid() > before, 'numbered after what exists')\n"
                                "assert(Atom('FILE', notes) == nil, 'no 2D or 3D page')\n"
                                "assert(Atom('FILE', path .. '.missing') == nil)\n"
                                "assert(Atom('FILE', '') == nil)\n"
                                "assert(Atom('FILE', path, 1) == nil and Atom('FILE') == nil)\n"
                                "local damaged, why = Atom('FILE', cut)\n"
                                "assert(damaged == nil and why and why:find('Damaged GROUP element record', 1, true), tostring(why))\n"
                                "assert(not pcall(Atom, 'FILE', 5))");
  EXPECT_TRUE(ran) << LuaLastError();
  SetErrorBoxHandler(previousHandler);
  EXPECT_TRUE(readerBoxes.empty()) << readerBoxes.front();
  lua.Close();
  DeleteUnheldRegisteredAtoms();
}

TEST_F(DocumentTest, SaveTargetsAndFailuresKeepTheOldFile)
{
  for (const auto &[given, target] : std::vector<std::pair<std::string, std::string>>{
           {"plan", "plan.320"}, {"plan.320.bak", "plan.320.bak"}, {"a", "a.320"}, {"x.320", "x.320"},
           {"/tmp/run.320ab/plan", "/tmp/run.320ab/plan.320"}, {"/p/v.320/x.320", "/p/v.320/x.320"}})
    EXPECT_EQ(ProjectTargetName(given), target);

  Create();
  const fs::path file = dir / "kept.320";
  WriteBytes(file, "old bytes");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read, fs::perm_options::replace);
  ASSERT_TRUE(main->Studio().SaveDocument(file.string(), false, false));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the mode of the replaced file stays";
  const std::string saved = ReadBytes(file);

  // A page that cannot write its record (the stand-in pages): the old file stays, a box says so.
  struct Failing : GroupPage {
    Failing() : GroupPage(3) {}
    bool WritePage(cVirtualArc &) override { return false; }
  };
  auto before = InstallPageFactory(3, [] { return std::make_unique<Failing>(); });
  ASSERT_TRUE(main->AddPage(3, "Blank", true));
  InstallPageFactory(3, before);
  {
    Boxes boxes;
    EXPECT_FALSE(main->Studio().SaveDocument(file.string(), false, false));
    EXPECT_TRUE(boxes.Saw("the page Blank could not write its record"));
    EXPECT_TRUE(boxes.Saw("previous file is unchanged"));
  }
  EXPECT_EQ(ReadBytes(file), saved);
  // A folder that cannot be written: reported, nothing left behind.
  const fs::path locked = dir / "locked";
  fs::create_directories(locked);
  WriteBytes(locked / "p.320", "old");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  if (geteuid() != 0) {
    Boxes boxes;
    main->RemovePage(main->PageCount() - 1, true);
    EXPECT_FALSE(main->Studio().SaveDocument((locked / "p.320").string(), false, false));
    EXPECT_TRUE(boxes.Saw("was not saved"));
    EXPECT_EQ(ReadBytes(locked / "p.320"), "old");
  }
  fs::permissions(locked, fs::perms::owner_all, fs::perm_options::replace);
  for (const fs::path &folder : {dir, locked})
    for (const auto &e : fs::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
}

TEST_F(DocumentTest, KilledSaveLeavesTheOldFileOrTheNewOneWhole)
{
  const fs::path file = dir / "crash.320";
  const std::string oldBytes(5000, 'o');
  const std::string newBytes(30000, 'n');
  const int chunks = 6;
  const auto writeNew = [&](cVirtualArc &arc, int stopAfter) {
    for (int i = 0; i < chunks; ++i) {
      if (i == stopAfter)
        ::kill(::getpid(), SIGKILL);
      if (!arc.Write(newBytes.data() + i * 5000, 5000))
        return false;
    }
    return true;
  };
  // Killed after each write, then at each step of the replacement.
  for (int point = 0; point <= chunks + 4; ++point) {
    WriteBytes(file, oldBytes);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int step = point - chunks - 1; // -1: none
      SetSaveStepHook([step](SaveStep s) {
        if (static_cast<int>(s) == step)
          ::kill(::getpid(), SIGKILL);
      });
      const bool ok = SaveFileAtomically(file.string(), [&](cVirtualArc &arc) { return writeNew(arc, point); });
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const std::string now = ReadBytes(file);
    EXPECT_TRUE(now == oldBytes || now == newBytes) << "kill point " << point << ": " << now.size() << " bytes";
    if (point < chunks) {
      EXPECT_EQ(now, oldBytes) << point;
    }
  }
  WriteBytes(file, oldBytes);
  ASSERT_TRUE(SaveFileAtomically(file.string(), [&](cVirtualArc &arc) { return writeNew(arc, -1); }));
  EXPECT_EQ(ReadBytes(file), newBytes);
}

// A save killed on the way left its hidden sibling (".NAME.hex.tmp", as large as the project) for
// ever. The sibling's name now tells its writer, and the next start removes those whose writer is
// gone; a running writer's save under way, and files it cannot tell as a writer's, stay.
TEST_F(DocumentTest, SiblingsOfKilledSavesGoAtTheNextStartAndRunningSavesStay)
{
  const fs::path file = dir / "plan.320";
  WriteBytes(file, "old");
  WriteBytes(dir / ".plan.320.0123456789ab.tmp", "not a writer's"); // an older studio's, untold
  RemoveAbandonedSaveFiles(); // what the killed saves of other tests left
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    SaveFileAtomically(file.string(), [&](cVirtualArc &arc) {
      arc.Write("new bytes", 9);
      char c;
      return ::read(go[0], &c, 1) == 1; // until the test lets it go, or kills it
    });
    _exit(0);
  }
  const auto siblings = [&] {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".plan.320.", 0) == 0)
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  char tag[32];
  std::snprintf(tag, sizeof tag, ".plan.320.%lx-", long(writer));
  std::string sibling;
  for (int i = 0; i < 500 && sibling.empty(); ++i) {
    for (const std::string &name : siblings())
      if (name.rfind(tag, 0) == 0)
        sibling = name;
    usleep(10000);
  }
  ASSERT_FALSE(sibling.empty()) << "the sibling names its writer";
  EXPECT_EQ(RemoveAbandonedSaveFiles(), 0);
  EXPECT_TRUE(fs::exists(dir / sibling)) << "a running save keeps its file";
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  ::close(go[0]);
  ::close(go[1]);
  EXPECT_EQ(RemoveAbandonedSaveFiles(), 1);
  EXPECT_EQ(siblings(), std::vector<std::string>{".plan.320.0123456789ab.tmp"});
  EXPECT_EQ(ReadBytes(file), "old");
  EXPECT_EQ(RemoveAbandonedSaveFiles(), 0) << "the writer's journal went with its files";
}

TEST(RecentFilesTest, ListRulesAndStoredValues)
{
  struct Case {
    const char *what;
    std::vector<std::string> start, added;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"new path to an empty list", {}, {"/a"}, {"/a", "", "", "", "", ""}},
      {"third moves to the head", {"/1", "/2", "/3", "/4"}, {"/3"}, {"/3", "/1", "/2", "/4", "", ""}},
      {"full list drops the sixth", {"/1", "/2", "/3", "/4", "/5", "/6"}, {"/7"}, {"/7", "/1", "/2", "/3", "/4", "/5"}},
      {"paths compare exactly", {"/A.320"}, {"/a.320"}, {"/a.320", "/A.320", "", "", "", ""}},
  };
  for (const Case &c : cases) {
    cRecentFiles list;
    for (size_t i = 0; i < c.start.size(); ++i)
      list.entries[i] = c.start[i];
    for (const auto &p : c.added)
      list.Add(p);
    EXPECT_EQ(std::vector<std::string>(list.entries.begin(), list.entries.end()), c.expected) << c.what;
  }
  cRecentFiles list;
  list.entries = {"/1", "/2", "/3", "", "", ""};
  list.Remove(0);
  EXPECT_EQ(std::vector<std::string>(list.entries.begin(), list.entries.end()),
            (std::vector<std::string>{"/2", "/3", "", "", "", ""}));
  EXPECT_EQ(list.entries[0].size(), 2u);
  cRecentFiles longOne;
  longOne.Add(std::string(300, 'p'));
  EXPECT_EQ(longOne.entries[0].size(), kRecentPathKept);

  // Stored values: the used entries, the later values deleted.
  auto store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("recent") / "settings.reg");
  Registry.UseStore(store.get());
  cRecentFiles full;
  full.entries = {"/1", "/2", "/3", "/4", "/5", "/6"};
  full.Store();
  cRecentFiles shorter;
  shorter.entries = {"/x", "/y", "", "", "", ""};
  shorter.Store();
  cRecentFiles loaded;
  loaded.Load();
  EXPECT_EQ(std::vector<std::string>(loaded.entries.begin(), loaded.entries.end()),
            (std::vector<std::string>{"/x", "/y", "", "", "", ""}));
  std::string value;
  EXPECT_FALSE(RegReadString("recent_file[2]", value, 261));
  Registry.UseStore(nullptr);
}

TEST(RecentFilesTest, DisplayFormsOfLongPaths)
{
  const std::string folders = "/" + std::string(150, 'a') + "/" + std::string(150, 'b') + "/plan.320";
  EXPECT_EQ(RecentDisplayForm("/home/plan.320"), "/home/plan.320");
  EXPECT_EQ(RecentDisplayForm(folders), "/" + std::string(150, 'b') + "/plan.320");
  const std::string oneName = "/" + std::string(400, 'z') + "X";
  const std::string shown = RecentDisplayForm(oneName);
  ASSERT_EQ(shown.size(), 259u);
  EXPECT_EQ(shown.substr(0, 2), "..");
  EXPECT_EQ(shown.substr(257, 2), "..");
  EXPECT_EQ(shown.substr(2, 255), std::string(255, 'z'));
}

TEST(BackupTimerTest, ChecksCountFocusedIdleTimeAndBackUpOnce)
{
  cBackupTimer timer;
  cBackupTickInput in;
  in.pageFocused = true;
  in.changeCounter = 1;
  int ticks = 0, backups = 0, blinks = 0;
  const auto run = [&](int count, const cBackupTickInput &input) {
    for (int i = 0; i < count; ++i) {
      const cBackupTickResult r = timer.Tick(input);
      ++ticks;
      blinks += r.blink;
      if (r.backup) {
        ++backups;
        timer.BackupDone(true, input.changeCounter);
      }
    }
  };
  // 121 checks of five ticks: the backup comes at the 605th tick, not before.
  run(604, in);
  EXPECT_EQ(backups, 0);
  run(1, in);
  EXPECT_EQ(backups, 1);
  EXPECT_EQ(blinks, 605);
  // Unchanged since: never again.
  run(2000, in);
  EXPECT_EQ(backups, 1);
  // Changed again; losing the focus pauses the count without resetting it.
  in.changeCounter = 2;
  run(300, in);
  cBackupTickInput away = in;
  away.pageFocused = false;
  run(1000, away);
  run(305, in);
  EXPECT_EQ(backups, 2);
  // Busy ticks restart the tick count; setting off: no backup ever.
  in.changeCounter = 3;
  cBackupTickInput off = in;
  off.backupSetting = false;
  run(5000, off);
  EXPECT_EQ(backups, 2);
  cBackupTimer fresh;
  cBackupTickInput busy = in;
  busy.busy = true;
  for (int i = 0; i < 4; ++i)
    fresh.Tick(in);
  EXPECT_FALSE(fresh.Tick(busy).blink);
  EXPECT_EQ(fresh.ticks, 0u);
  // Skip-blink drops exactly one blink.
  fresh.skipBlink = true;
  EXPECT_FALSE(fresh.Tick(in).blink);
  EXPECT_TRUE(fresh.Tick(in).blink);
  // A failed backup is tried again at the next check, and the counter is not taken as backed up.
  cBackupTimer failing;
  int asked = 0;
  for (int i = 0; i < 615; ++i)
    if (failing.Tick(in).backup) {
      ++asked;
      failing.BackupDone(false, in.changeCounter);
    }
  EXPECT_EQ(asked, 3) << "at ticks 605, 610 and 615";
  EXPECT_NE(failing.changeAtBackup, in.changeCounter);
}

TEST_F(DocumentTest, BackupIsOfferedAfterACrashToTheOwningInstanceOnly)
{
  Create();
  Page(0)->AddAtom(NamedGroup("saved by the timer"));
  const std::string backup = main->BackupFileName();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(fs::status(fs::path(backup).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_TRUE(main->Studio().SaveDocument(backup, true, true));
  EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The crash: the window goes without its close-down removing the backup.
  const std::string bytes = ReadBytes(backup);
  Destroy(main);
  EXPECT_FALSE(fs::exists(backup)) << "a normal close-down deletes the owner's backup";
  WriteBytes(backup, bytes);

  {
    // Another process holds the instance lock: no offer, and the backup stays at close-down.
    const std::string lockPath = mdlt::app::cInstanceLock().Path();
    ASSERT_FALSE(lockPath.empty());
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const pid_t holder = fork();
    if (holder == 0) {
      flock(fd, LOCK_EX);
      pause();
      _exit(0);
    }
    ::close(fd);
    for (int i = 0; i < 200; ++i) { // until the holder has the lock
      const int probe = ::open(lockPath.c_str(), O_RDWR);
      const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0;
      if (!held)
        flock(probe, LOCK_UN);
      ::close(probe);
      if (held)
        break;
      usleep(10000);
    }
    Boxes boxes;
    Create();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Page2D"}));
    Destroy(main);
    EXPECT_TRUE(fs::exists(backup));
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
  }
  {
    // The start-up splash is still up: it goes before the question, which it would hide.
    const fs::path picture = dir / "splash.bmp";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "BMP"));
    CSplash splash;
    ASSERT_TRUE(splash.Show(picture.string()));
    const HWND splashWindow = splash.hWnd;
    bool splashUpAtQuestion = true;
    Boxes boxes;
    mdlt::cScopedMessageBoxPresenter watch([&](const mdlt::cMessageBoxRequest &request) {
      splashUpAtQuestion = CurrentSplash != nullptr || IsWindow(splashWindow);
      boxes.texts.push_back(request.text);
      return mdlt::IDYES;
    });
    Create();
    EXPECT_FALSE(splashUpAtQuestion);
    EXPECT_TRUE(boxes.Saw("recover the contents of the last automatic backup"));
    EXPECT_EQ(Page(0)->Elements(), (std::vector<std::string>{"SAVED BY THE TIMER"}));
    EXPECT_TRUE(main->IsModified());
    EXPECT_EQ(main->DocumentName(), "");
  }
  {
    // A backup that cannot be read: after the question, one box says so, and the studio starts
    // with its default pages. The failure once passed in silence.
    Destroy(main);
    WriteBytes(backup, bytes.substr(0, 5));
    Boxes boxes;
    boxes.answers = {mdlt::IDYES};
    Create();
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts.back(), "Impossible d'ouvrir le fichier [" + backup + "]: the header is incomplete.");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Page3D", "Page2D"}));
    EXPECT_EQ(main->DocumentName(), "");
  }
}

TEST_F(DocumentTest, CommandStatesFollowThePagesAndTheDocument)
{
  // The table holds the states with no installed target.
  cCommandTargetsAside aside;
  Create();
  HMENU menu = mdlt::win::LoadMenu(101);
  ASSERT_NE(menu, nullptr);
  const auto grayed = [&](int popup, int id) {
    return (GetMenuState(GetSubMenu(menu, popup), UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  struct Row {
    int popup, id;
    bool withPageUnmodified, withPageModified, withoutPage;
  };
  const std::vector<Row> table = {
      {0, 40003, true, false, true},  {0, 40004, false, false, true}, {0, 40043, false, false, true},
      {0, 40063, false, false, true}, {0, 40001, false, false, false}, {0, 40002, false, false, false},
      {7, 40035, false, false, true}, {7, 40034, false, false, true},  {7, 40291, false, false, true},
      {7, 40232, false, false, false}, {7, 40033, true, true, true},   {8, 40038, true, true, true},
  };
  const auto check = [&](const char *state, bool Row::*column) {
    for (int popup : {0, 7, 8})
      main->OnInitMenuPopup(GetSubMenu(menu, popup), popup);
    for (const Row &r : table)
      EXPECT_EQ(grayed(r.popup, r.id), r.*column) << state << " " << r.id;
  };
  check("page, not modified", &Row::withPageUnmodified);
  // The print setup is in the file menu, greyed by the main window: the active 2D view enables it.
  char setup[64] = {};
  EXPECT_GT(GetMenuString(GetSubMenu(menu, 0), 40037, setup, sizeof setup, MF_BYCOMMAND), 0);
  EXPECT_STREQ(setup, "&Configuration Imprimante...");
  EXPECT_TRUE(grayed(0, 40037));
  main->SetModified(true);
  check("page, modified", &Row::withPageModified);
  // An installed dialog enables its command.
  auto before = InstallMainCommandTarget(40033, [](cMainWin &) { return true; });
  main->OnInitMenuPopup(GetSubMenu(menu, 7), 7);
  EXPECT_FALSE(grayed(7, 40033));
  SendMessage(main->hWnd, WM_COMMAND, 40033, 0);
  InstallMainCommandTarget(40033, before);
  // The window list: one checked item per tab.
  main->OnInitMenuPopup(GetSubMenu(menu, 7), 7);
  char text[100] = {};
  GetMenuString(GetSubMenu(menu, 7), 41001, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&2. Page2D");
  EXPECT_TRUE(GetMenuState(GetSubMenu(menu, 7), 41000, MF_BYCOMMAND) & MF_CHECKED);
  SendMessage(main->hWnd, WM_COMMAND, 41001, 0);
  EXPECT_EQ(main->SelectedTab(), 1);
  SendMessage(main->hWnd, WM_COMMAND, 40034, 0);
  EXPECT_EQ(main->SelectedTab(), 0) << "after the last tab, the first";
  // Closing every page: only New, Open, New Page and About stay for the pages to come.
  {
    Boxes boxes;
    boxes.answers = {mdlt::IDYES, mdlt::IDYES};
    SendMessage(main->hWnd, WM_COMMAND, 40035, 0);
    SendMessage(main->hWnd, WM_COMMAND, 40035, 0);
    EXPECT_TRUE(boxes.Saw("sera perdu"));
  }
  EXPECT_EQ(main->PageCount(), 0);
  check("no page", &Row::withoutPage);
  // On the toolbar too: New and Open, with the render control and the introduction that need no
  // page; the tools that work on a page are greyed as well.
  const auto buttonDisabled = [&](int id) {
    return (GetWindowLongPtr(GetDlgItem(main->Toolbar(), id), GWLP_USERDATA) & kButtonDisabled) != 0;
  };
  for (int id : {40001, 40002, 40232, 40147})
    EXPECT_FALSE(buttonDisabled(id)) << id;
  for (int id : {40003, 40019, 40132, 40174, 40175, 40234, 40262, 1026})
    EXPECT_TRUE(buttonDisabled(id)) << id;
  DestroyMenu(menu);
}

TEST_F(DocumentTest, RecentEntryWhoseFileIsGoneLeavesTheList)
{
  Create();
  cStudioDocument &doc = main->Studio();
  const fs::path there = dir / "there.320";
  ASSERT_TRUE(doc.SaveDocument(there.string(), false, false));
  doc.RecentFilesAdd(there.string());
  doc.RecentFilesAdd((dir / "gone.320").string());
  Boxes boxes;
  SendMessage(main->hWnd, WM_COMMAND, 201, 0);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Fichier <" + (dir / "gone.320").string() + "> est introuvable"}))
      << "one box, the open's";
  EXPECT_EQ(doc.Recent().entries[0], there.string());
  EXPECT_EQ(doc.Recent().entries[1], "");
  SendMessage(main->hWnd, WM_COMMAND, 207, 0); // nothing
  SendMessage(main->hWnd, WM_COMMAND, 201, 0);
  EXPECT_EQ(main->DocumentName(), there.string());
}

// A project file dropped on the studio (or opened) that cannot be read: one box names the file
// and says why; the user's saved project is untouched and the file leaves the recent list. The
// box once said only "Impossible d'ouvrir le fichier", and a drop added "est introuvable" for a
// file that is there.
TEST_F(DocumentTest, AFailedOpenNamesTheFileAndWhyInOneBox)
{
  const fs::path folder = dir / "folder.320", fifo = dir / "pipe.320", empty = dir / "empty.320",
                 garbage = dir / "garbage.320", cut = dir / "cut.320";
  fs::create_directories(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteBytes(empty, "");
  WriteBytes(garbage, std::string(64, '\x5a'));
  WriteBytes(cut, std::string("\x98\x67\x32\x54", 4) + "\x29");
  struct Case {
    fs::path file;
    const char *why;
    bool asked; // the question of a header not a project's (answered No, its default)
  };
  const std::vector<Case> cases = {
      {folder, "it is a folder", false},
      {fifo, "it is not a regular file", false},
      {empty, "the file is empty or cannot be read", false},
      {garbage, "the header is invalid", true},
      {cut, "the header is incomplete", false},
  };
  Create();
  const fs::path user = dir / "user.320";
  ASSERT_TRUE(main->Studio().SaveDocument(user.string(), false, false));
  const std::string saved = ReadBytes(user);
  for (const Case &c : cases) {
    Boxes boxes;
    main->DropFile(c.file.string());
    ProcessEvents(); // the drop posts command 201
    ASSERT_EQ(boxes.texts.size(), c.asked ? 2u : 1u) << c.file;
    if (c.asked) {
      EXPECT_NE(boxes.texts[0].find("Voulez-vous tenter le chargement"), std::string::npos) << boxes.texts[0];
    }
    EXPECT_EQ(boxes.texts.back(), "Impossible d'ouvrir le fichier [" + c.file.string() + "]: " + c.why + ".");
    EXPECT_NE(main->Studio().Recent().entries[0], c.file.string()) << c.file;
  }
  EXPECT_EQ(ReadBytes(user), saved);
}

TEST_F(DocumentTest, CommandTextsAndHelpTopics)
{
  Create();
  std::string text;
  EXPECT_TRUE(main->GetCommandText(13, text, true));
  EXPECT_EQ(text, "Edit library");
  EXPECT_TRUE(main->GetCommandText(1026, text, true));
  EXPECT_EQ(text, "ToolBar");
  EXPECT_FALSE(main->GetCommandText(12345, text, true));
  EXPECT_EQ(text, " ? ");
  // With local help the topic is the command's path in the main menu, blanks removed.
  SetMenu(main->hWnd, mdlt::win::LoadMenu(101));
  ASSERT_TRUE(UseLocalHelpFile);
  EXPECT_EQ(main->HelpTopic(40002), "Fichier-Ouvrir");
  EXPECT_EQ(main->HelpTopic(203), "file-recent");
  EXPECT_EQ(main->HelpTopic(41002), "window-list");
  EXPECT_EQ(HelpTopicFromPath("Fichier - Ouvrir/Fermer l'objet", '_'), "Fichier-Ouvrir_Fermerlobjet");
}

} // namespace

namespace {

TEST_F(DocumentTest, LocalCopyFirstThenTheTargetHookAndLossyNames)
{
  Create();
  ASSERT_TRUE(main->AddPage(kPageKind2D, "Plan \u03a9", false));
  std::vector<std::string> hooked;
  auto previousHook = SetSaveHook([&](const std::string &path) { hooked.push_back(path); });
  const uint32_t mask = ProgramSettings().technoMask;
  ProgramSettings().technoMask |= kTechnoSaveLocalThenMove;
  const std::string local = main->Studio().MailCopyPath();
  ASSERT_FALSE(local.empty());
  {
    Boxes boxes;
    EXPECT_TRUE(main->Studio().SaveDocument((dir / "moved").string(), false, false));
    EXPECT_TRUE(boxes.Saw("page name: Plan \u03a9")) << "the user learns which text lost characters";
  }
  ProgramSettings().technoMask = mask;
  EXPECT_TRUE(fs::exists(dir / "moved.320"));
  EXPECT_FALSE(fs::exists(local)) << "no copy of the project stays behind";
  EXPECT_EQ(hooked, std::vector<std::string>{(dir / "moved.320").string()});
  // The backup runs no hook and shows no box.
  Boxes boxes;
  EXPECT_TRUE(main->Studio().SaveDocument(main->BackupFileName(), false, true));
  EXPECT_EQ(hooked.size(), 1u);
  EXPECT_TRUE(boxes.texts.empty());
  SetSaveHook(previousHook);
  Destroy(main);
  Create();
  EXPECT_EQ(main->Studio().OpenDocument((dir / "moved.320").string(), false), true);
  EXPECT_EQ(Names()[2], "Plan ?");
}

} // namespace

namespace {

TEST_F(DocumentTest, FuzzCorpusReadsCleanly)
{
  const fs::path corpus = fs::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_app_fuzz_project";
  std::map<std::string, bool> results;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    const std::string bytes = ReadBytes(entry.path());
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cAtomList group;
    Boxes boxes;
    results[entry.path().filename().string()] = ReadDocumentElements(arc, group);
  }
  ASSERT_GE(results.size(), 8u);
  EXPECT_TRUE(results["two_pages.320"]);
  EXPECT_TRUE(results["special.320"]);
  EXPECT_FALSE(results["bad_kind.320"]);
  EXPECT_FALSE(results["many_pages.320"]);
  EXPECT_FALSE(results["magic_0.320"]) << "no question is asked here: a bad magic is refused";
}

} // namespace

namespace {

TEST_F(DocumentTest, MainTimerWritesTheBackupAfterFiveMinutesOfFocusedChanges)
{
  Create();
  ShowWindow(main->hWnd, SW_SHOW);
  Page(0)->AddAtom(NamedGroup("changed"));
  main->SetModified(true);
  const std::string backup = main->BackupFileName();
  // 500 ms ticks driven by hand: nothing before the 605th, the backup at it.
  const auto tick = [&](int count) {
    for (int i = 0; i < count; ++i) {
      SetFocus(Page(0)->hWnd);
      main->OnTimer(kMainTimerId, 0);
    }
  };
  SetFocus(Page(0)->hWnd);
  ASSERT_EQ(GetFocus(), Page(0)->hWnd);
  tick(604);
  EXPECT_FALSE(fs::exists(backup));
  tick(1);
  ASSERT_TRUE(fs::exists(backup));
  cAtomList groups;
  const std::string bytes = ReadBytes(backup);
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(ReadDocumentElements(arc, groups));
  ASSERT_NE(groups.Last(), nullptr);
  EXPECT_STREQ(static_cast<cAtomList *>(groups.Last())->First()->Name(), "CHANGED");
  EXPECT_FALSE(main->busy);
  EXPECT_TRUE(main->IsModified()) << "a backup is no save";
}

} // namespace

namespace {

// Answers the file dialogs from a queue of paths ("" cancels) and records what each asked.
struct Chooser {
  std::vector<std::string> answers;
  std::vector<FileDialogRequest> asked;
  Chooser()
  {
    SetFileChooser([this](const FileDialogRequest &request) -> std::optional<FileDialogAnswer> {
      asked.push_back(request);
      if (answers.empty())
        return std::nullopt;
      const std::string path = answers.front();
      answers.erase(answers.begin());
      if (path.empty())
        return std::nullopt;
      return FileDialogAnswer{path, 1};
    });
  }
  ~Chooser() { SetFileChooser({}); }
};

TEST_F(DocumentTest, OpenTemplateSaveAndTheSaveQuestionRunTheProjectDialogs)
{
  Create();
  Page(0)->AddAtom(NamedGroup("kept"));
  const fs::path saved = dir / "drawings" / "kept.320";
  fs::create_directories(saved.parent_path());
  // Save of an unnamed project runs Save As; the chosen name is the document's from then on.
  {
    Chooser chooser;
    chooser.answers = {(saved.parent_path() / "kept").string()};
    main->SetModified(true);
    SendMessage(main->hWnd, WM_COMMAND, 40003, 0);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_TRUE(chooser.asked[0].save);
    EXPECT_EQ(main->DocumentName(), saved.string());
    EXPECT_FALSE(main->IsModified());
    std::string last;
    EXPECT_TRUE(RegReadStdString("MDLT_LAST_DIR", last));
    EXPECT_EQ(last, saved.parent_path().string());
  }
  // "Yes" to the question on a modified unnamed project saves through Save As before New; a
  // cancelled Save As cancels New.
  struct Row {
    const char *what;
    std::string chosen;
    bool saved, renewed;
  } rows[] = {{"chosen", (dir / "asked.320").string(), true, true}, {"cancelled", "", false, false}};
  for (const Row &row : rows) {
    SendMessage(main->hWnd, WM_COMMAND, 40001, 0);
    main->SetDocumentName("");
    Page(0)->AddAtom(NamedGroup("fresh"));
    main->SetModified(true);
    Chooser chooser;
    chooser.answers = {row.chosen};
    Boxes boxes;
    boxes.answers = {mdlt::IDYES};
    SendMessage(main->hWnd, WM_COMMAND, 40001, 0);
    EXPECT_TRUE(boxes.Saw("Voulez vous l'enregistrer")) << row.what;
    ASSERT_EQ(chooser.asked.size(), 1u) << row.what;
    EXPECT_EQ(fs::exists(dir / "asked.320"), row.saved) << row.what;
    EXPECT_EQ(Page(0)->Elements().empty(), row.renewed) << row.what;
    EXPECT_EQ(main->IsModified(), !row.renewed) << row.what;
    fs::remove(dir / "asked.320");
  }
  // Open: "No" to the question, then the chosen project under its name; a cancelled dialog
  // changes nothing.
  {
    Chooser chooser;
    chooser.answers = {"", saved.string()};
    Boxes boxes;
    boxes.answers = {mdlt::IDNO, mdlt::IDNO};
    SendMessage(main->hWnd, WM_COMMAND, 40002, 0);
    EXPECT_EQ(Page(0)->Elements(), std::vector<std::string>{"FRESH"});
    SendMessage(main->hWnd, WM_COMMAND, 40002, 0);
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_FALSE(chooser.asked[1].save);
    EXPECT_EQ(chooser.asked[1].folder, dir.string()) << "the folder of the last project chosen";
    EXPECT_EQ(Page(0)->Elements(), std::vector<std::string>{"KEPT"});
    EXPECT_EQ(main->DocumentName(), saved.string());
  }
  // New based on a template: its pages, but an unnamed document, and the template's folder kept.
  {
    Chooser chooser;
    chooser.answers = {saved.string()};
    SendMessage(main->hWnd, WM_COMMAND, 40001, 0);
    SendMessage(main->hWnd, WM_COMMAND, 40295, 0);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(Page(0)->Elements(), std::vector<std::string>{"KEPT"});
    EXPECT_EQ(main->DocumentName(), "");
    std::string last;
    EXPECT_TRUE(RegReadStdString("TPL_LAST_DIR", last));
    EXPECT_EQ(last, saved.parent_path().string());
  }
}

// A template that cannot be read says so in one box and leaves no name behind: the window it
// emptied is no longer the open project, so a save cannot overwrite that project with less. A
// template (or a project) that cannot be opened at all leaves the open project as it was, its
// name and its unsaved changes with it. The template's failures once passed in silence, the
// window emptied under the old project's name, and a failed open unnamed the project it kept.
TEST_F(DocumentTest, ATemplateOrProjectThatCannotBeReadSaysSoAndOverwritesNothing)
{
  Create();
  Page(0)->AddAtom(NamedGroup("mine"));
  const fs::path user = dir / "user.320", garbage = dir / "garbage.320", gone = dir / "gone.320";
  ASSERT_TRUE(main->Studio().SaveDocument(user.string(), false, false));
  const std::string saved = ReadBytes(user);
  WriteBytes(garbage, std::string(64, '\x5a'));
  struct Row {
    const char *what;
    int command;
    fs::path chosen;
    std::string box;
    bool emptied;
  } rows[] = {
      {"unreadable template", 40295, garbage, "Impossible d'ouvrir le fichier [" + garbage.string() + "]: the header is invalid.", true},
      {"missing template", 40295, gone, "Fichier <" + gone.string() + "> est introuvable", false},
      {"missing project", 40002, gone, "Fichier <" + gone.string() + "> est introuvable", false},
  };
  for (const Row &row : rows) {
    main->SetModified(false);
    SendMessage(main->hWnd, WM_COMMAND, 40001, 0);
    Page(0)->AddAtom(NamedGroup("mine"));
    main->SetDocumentName(user.string());
    main->SetModified(true);
    Chooser chooser;
    chooser.answers = {row.chosen.string()};
    Boxes boxes;
    boxes.answers = {mdlt::IDNO}; // the save question; then the defaults (No to a header not a project's)
    SendMessage(main->hWnd, WM_COMMAND, row.command, 0);
    ASSERT_FALSE(boxes.texts.empty()) << row.what;
    EXPECT_EQ(boxes.texts.back(), row.box) << row.what;
    EXPECT_EQ(std::count(boxes.texts.begin(), boxes.texts.end(), row.box), 1) << row.what;
    if (row.emptied) {
      EXPECT_EQ(main->DocumentName(), "") << row.what;
      SendMessage(main->hWnd, WM_COMMAND, 40003, 0); // Save asks for a name (none is chosen here)
      EXPECT_EQ(ReadBytes(user), saved) << row.what;
    } else {
      EXPECT_EQ(main->DocumentName(), user.string()) << row.what;
      EXPECT_TRUE(main->IsModified()) << row.what << ": the changes not saved are still unsaved";
      EXPECT_EQ(Page(0)->Elements(), std::vector<std::string>{"MINE"}) << row.what;
    }
  }
}

TEST_F(DocumentTest, SaveAsThroughTheQtDialog)
{
  Create();
  Page(1)->AddAtom(NamedGroup("drawn"));
  const fs::path target = dir / "through qt";
  std::string title;
  QTimer::singleShot(0, [&] {
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    dialog->selectFile(QString::fromStdString(target.string()));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  SendMessage(main->hWnd, WM_COMMAND, 40004, 0);
  EXPECT_EQ(main->DocumentName(), target.string() + ".320");
  Destroy(main);
  Create();
  ASSERT_TRUE(main->Studio().OpenDocument(target.string() + ".320", false));
  EXPECT_EQ(Page(1)->Elements(), std::vector<std::string>{"DRAWN"});
}

// The programs the studio starts, recorded instead of started; `starts` is the answer.
struct cRecordedStarts {
  std::vector<std::vector<std::string>> started;
  bool starts = true;
  cProgramStarter before;
  cRecordedStarts()
  {
    before = SetProgramStarter([this](const std::vector<std::string> &arguments) {
      started.push_back(arguments);
      return starts;
    });
  }
  ~cRecordedStarts() { SetProgramStarter(before); }
};

TEST_F(DocumentTest, MailSendsAPrivateCopyWithItsTextures)
{
  Create();
  Page(0)->AddAtom(NamedGroup("mailed"));
  cRecordedStarts recorded;
  auto &started = recorded.started;
  bool &starts = recorded.starts;
  Boxes boxes;
  SendMessage(main->hWnd, WM_COMMAND, 40063, 0);
  const std::string copy = main->Studio().MailCopyPath();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-email", "--attach", copy}));
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  cAtomList groups;
  const std::string bytes = ReadBytes(copy);
  cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_TRUE(ReadDocumentElements(arc, groups));
  EXPECT_STREQ(static_cast<cAtomList *>(groups.Last())->First()->Name(), "MAILED");
  starts = false;
  SendMessage(main->hWnd, WM_COMMAND, 40063, 0);
  EXPECT_TRUE(boxes.Saw("Cannot start default email application"));
  // A copy that cannot be written: the save's one box says why, and no mail program starts. A
  // second box once said the mail program could not start, which was never tried.
  starts = true;
  started.clear();
  fs::remove(copy);
  fs::create_directories(fs::path(copy) / "held");
  {
    Boxes failed;
    SendMessage(main->hWnd, WM_COMMAND, 40063, 0);
    ASSERT_EQ(failed.texts.size(), 1u);
    EXPECT_NE(failed.texts[0].find(copy + " was not saved"), std::string::npos) << failed.texts[0];
  }
  EXPECT_TRUE(started.empty());
  fs::remove_all(copy);
  // No private folder for the copy: said as such, not as a mail program that cannot start.
  const char *state = std::getenv("XDG_STATE_HOME");
  const std::string kept = state ? state : "";
  WriteBytes(dir / "not a folder", "x");
  setenv("XDG_STATE_HOME", (dir / "not a folder").c_str(), 1);
  {
    Boxes failed;
    SendMessage(main->hWnd, WM_COMMAND, 40063, 0);
    EXPECT_EQ(failed.texts, std::vector<std::string>{"There is no private folder for the copy of the project to send."});
  }
  if (state)
    setenv("XDG_STATE_HOME", kept.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
  EXPECT_TRUE(started.empty());
}

// "Aide > &Notes" opens the read-me shipped as README.txt (it asked for README.TXT, which is not
// there); a read-me that is missing or that nothing opens says so.
TEST_F(DocumentTest, NotesOpenTheReadMeWhateverItsLetterCase)
{
  const std::string programFolder = ProgramFolder();
  const fs::path folder = dir / "readme";
  fs::create_directories(folder);
  SetProgramFolder(folder.string());
  Create();
  cRecordedStarts recorded;
  auto &started = recorded.started;
  bool &starts = recorded.starts;
  Boxes boxes;
  SendMessage(main->hWnd, WM_COMMAND, 40143, 0);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(boxes.Saw("Fichier introuvable")) << "no read-me: said so";
  WriteBytes(folder / "README.txt", "notes\n");
  SendMessage(main->hWnd, WM_COMMAND, 40143, 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", (folder / "README.txt").string()}));
  starts = false;
  SendMessage(main->hWnd, WM_COMMAND, 40143, 0);
  EXPECT_TRUE(boxes.Saw("Impossible d'ouvrir")) << "nothing opens it: said so";
  SetProgramFolder(programFolder);
}

TEST_F(DocumentTest, ConsoleConnectsOrStartsTheTraceConsoleBesideTheStudio)
{
  Create();
  Tracer().Close();
  std::vector<std::vector<std::string>> started;
  mdlt::cIpcServer console;
  auto before = SetProgramStarter([&](const std::vector<std::string> &arguments) {
    started.push_back(arguments);
    return console.Listen(kTraceServerName); // the console comes up
  });
  // None listening: started in a terminal, by its path, then connected.
  SendMessage(main->hWnd, WM_COMMAND, 40111, 0);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"x-terminal-emulator", "-e", CompanionProgram("echoport").string()}));
  EXPECT_TRUE(Tracer().IsConnected());
  // Already listening: connected again, no second console.
  SendMessage(main->hWnd, WM_COMMAND, 40111, 0);
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE(Tracer().IsConnected());
  Tracer().Close();
  SetProgramStarter(before);
}

TEST_F(DocumentTest, InternetHelpQuestionSetsTheStoredChoice)
{
  Create();
  HMENU menu = mdlt::win::LoadMenu(101);
  SetMenu(main->hWnd, menu);
  struct Row {
    bool localBefore;
    int answer;
    bool localAfter, defaultNo;
  } rows[] = {{true, mdlt::IDYES, false, true},
              {false, mdlt::IDNO, true, false},
              {true, mdlt::IDNO, true, true},
              {false, mdlt::IDCANCEL, false, false},
              {true, mdlt::IDCANCEL, true, true}};
  for (const Row &row : rows) {
    UseLocalHelpFile = row.localBefore;
    const uint8_t marker = 7;
    RegWriteBinary("USE_LOCAL_HELP_FILE", &marker, 1);
    mdlt::cMessageBoxRequest asked;
    {
      mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
        asked = request;
        return row.answer;
      });
      SendMessage(main->hWnd, WM_COMMAND, 40339, 0);
    }
    EXPECT_EQ(asked.caption, "Use Internet Help");
    EXPECT_NE(asked.text.find("Enable Internet help ?"), std::string::npos);
    EXPECT_EQ((asked.style & 0xF) == mdlt::MB_YESNOCANCEL, true);
    EXPECT_EQ((asked.style & mdlt::MB_DEFBUTTON2) != 0, row.defaultNo) << row.answer;
    EXPECT_EQ(UseLocalHelpFile, row.localAfter) << row.answer;
    uint8_t stored = 0;
    ASSERT_TRUE(RegReadBinary("USE_LOCAL_HELP_FILE", &stored, 1));
    EXPECT_EQ(stored, row.answer == mdlt::IDCANCEL ? marker : uint8_t(row.localAfter)) << row.answer;
  }
  UseLocalHelpFile = true;
}

// A page that records the window menu it was asked to prepare and the commands it receives.
struct CommandPage : cGroupPageDouble {
  using cGroupPageDouble::cGroupPageDouble;
  void UpdateMenuState(HMENU menu, int index) override
  {
    prepared.push_back(index);
    if (HMENU toolbars = GetSubMenu(menu, 5))
      AppendMenu(toolbars, MF_STRING, 40500, "&Vues");
  }
  bool OnCommand(int id, int, HWND) override
  {
    commands.push_back(id);
    return id == 40500;
  }
  std::vector<int> prepared, commands;
};

TEST_F(DocumentTest, ToolbarButtonOpensThePagesToolbarMenuUnderIt)
{
  for (int kind : {2, 3})
    InstallPageFactory(kind, [kind] { return std::make_unique<CommandPage>(kind); });
  Create();
  SetMenu(main->hWnd, mdlt::win::LoadMenu(101));
  auto *page = static_cast<CommandPage *>(main->GetActivePage());
  ASSERT_NE(page, nullptr);
  struct Row {
    UINT chosen;
    bool answer;
    std::vector<int> commands;
  } rows[] = {{40500, true, {40500}}, {0, true, {}}, {40600, false, {40600}}};
  for (const Row &row : rows) {
    page->commands.clear();
    std::vector<std::string> shown;
    POINT shownAt{};
    auto old = mdlt::win::SetPopupMenuPresenter([&](HMENU menu, POINT at) -> UINT {
      for (int i = 0; i < GetMenuItemCount(menu); ++i)
        shown.push_back(GetMenuItem(menu, UINT(i), MF_BYPOSITION)->text);
      shownAt = at;
      return row.chosen;
    });
    EXPECT_EQ(main->OnCommand(1026, 0, nullptr), row.answer) << row.chosen;
    mdlt::win::SetPopupMenuPresenter(std::move(old));
    EXPECT_EQ(page->commands, row.commands) << row.chosen;
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "&Vues") << "the window menu's toolbar popup, as the page prepared it";
    RECT button{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(main->Toolbar(), 1026), &button));
    EXPECT_EQ(shownAt.x, button.left);
    EXPECT_EQ(shownAt.y, button.bottom);
  }
  EXPECT_EQ(page->prepared, (std::vector<int>{7, 7, 7}));
}

TEST_F(DocumentTest, CalculatorAlreadyOpenIsRaisedElseOneStarts)
{
  Create();
  struct Row {
    const char *titled, *classed; // what the desktop holds ("" none)
    std::string raised;
    bool started;
  } rows[] = {{"11", "22", "11", false}, {"", "22", "22", false}, {"", "", "", true}};
  for (const Row &row : rows) {
    std::vector<std::string> classesAsked, raised;
    bool started = false;
    auto oldDesktop = SetDesktopWindows({[&](const std::string &part) {
                                           EXPECT_EQ(part, "Calculat");
                                           return std::string(row.titled);
                                         },
                                         [&](const std::string &windowClass) {
                                           classesAsked.push_back(windowClass);
                                           return std::string(row.classed);
                                         },
                                         [&](const std::string &window) {
                                           raised.push_back(window);
                                           return true;
                                         }});
    auto oldStarter = SetProgramStarter([&](const std::vector<std::string> &) { return started = true; });
    SendMessage(main->hWnd, WM_COMMAND, 40144, 0);
    SetDesktopWindows(oldDesktop);
    SetProgramStarter(oldStarter);
    EXPECT_EQ(raised, row.raised.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.raised});
    EXPECT_EQ(started, row.started) << row.titled << row.classed;
    EXPECT_EQ(classesAsked.empty(), *row.titled != 0) << "the title is searched first";
  }
}

TEST_F(DocumentTest, InternetHelpInAnotherLanguageNamesTopicsAfterTheFrenchMenus)
{
  const std::string programFolder = ProgramFolder();
  const fs::path folder = dir / "program";
  fs::create_directories(folder);
  WriteBytes(folder / "MDLT5_RES.INI", "[General]\r\nCancel=Cancel\r\nLang=EN\r\n");
  SetProgramFolder(folder.string());
  ResIniReset();
  UseLocalHelpFile = false;
  Create();
  struct Row {
    int tab, id;
    std::string topic;
  } rows[] = {
      {1, 40149, "Graphique-Ligne"},    {1, 40045, "Vision-Focaliser"}, {1, 40002, "Fichier-Ouvrir"},
      {0, 40002, "Fichier-Ouvrir"},     {1, 203, "file-recent"},
  };
  for (const Row &row : rows) {
    const int selected = main->SelectedTab();
    main->ActivatePage(selected, false);
    main->SelectTab(row.tab);
    main->ActivatePage(row.tab, true);
    EXPECT_EQ(main->HelpTopic(row.id), row.topic) << row.tab << " " << row.id;
  }
  UseLocalHelpFile = true;
  SetProgramFolder(programFolder);
  ResIniReset();
}

} // namespace

namespace {

TEST_F(DocumentTest, WindowListShowsEveryTabButOnlyTheFirst33Select)
{
  Create();
  while (main->PageCount() < 35)
    ASSERT_TRUE(main->AddPage(kPageKindNote, "Note " + std::to_string(main->PageCount()), false));
  HMENU menu = mdlt::win::LoadMenu(101);
  HMENU windows = GetSubMenu(menu, 7);
  const auto listed = [&] {
    int items = 0;
    for (int i = 0; i < GetMenuItemCount(windows); ++i)
      if (const UINT id = GetMenuItemID(windows, i); id >= 41000 && id < 42000)
        ++items;
    return items;
  };
  // Opened twice: the list is rebuilt, never appended to.
  for (int opened = 0; opened < 2; ++opened) {
    main->OnInitMenuPopup(windows, 7);
    EXPECT_EQ(listed(), 35) << "opened " << opened + 1 << " times";
  }
  char text[100] = {};
  GetMenuString(windows, 41034, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&35. Note 34");
  SendMessage(main->hWnd, WM_COMMAND, 41032, 0);
  EXPECT_EQ(main->SelectedTab(), 32);
  SendMessage(main->hWnd, WM_COMMAND, 41034, 0);
  EXPECT_EQ(main->SelectedTab(), 32) << "ids past 41032 select nothing";
  DestroyMenu(menu);
}

} // namespace
