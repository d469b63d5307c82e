// The rendered-picture viewer driven through its toolbar commands, the outside programs it starts,
// and the OpenGL report dialog.
#include "RenderViewer.h"

#include "../../pages/tests/ClipboardDouble.h"
#include "DialogDriver.h"
#include "FileDialogs.h"
#include "GlReport.h"
#include "ImageIO.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "OglInfoDialog.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinCommCtrl.h"
#include "WinWindow.h"
#include "XmlRenderExport.h"
#include "cAtomBmp2D.h"
#include "cRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace mdlt::win;
using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;

namespace {

class cViewerHostDouble : public cRenderViewerHost {
public:
  int PlacementPointCount() override { return points; }
  bool PlacePicture(const std::string &path) override
  {
    placed.push_back(path);
    return true;
  }
  int points = -1;
  std::vector<std::string> placed;
};

std::vector<std::string> Messages()
{
  std::vector<std::string> out;
  for (const mdlt::cMessageBoxRecord &r : mdlt::MessageBoxLog())
    out.push_back(r.request.text);
  return out;
}

std::string StatusText(HWND dialog)
{
  char text[256] = {};
  SendMessage(GetDlgItem(dialog, 9000), SB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  return text;
}

class RenderViewer : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    data = mdlt::testing::MakeTempDir("viewer");
    SetRenderFolders({data, data});
    previousHost = SetRenderViewerHost(&host);
    previousStarter = SetOutsideProgramStarter([this](const std::vector<std::string> &a) {
      started.push_back(a);
      return startWorks;
    });
    InstallRenderViewer();
    mdlt::ClearMessageBoxLog();
    RegWriteString("JPEG-EDITOR", "MSPAINT");
  }
  void TearDown() override
  {
    SimulatedModifierKey = 0;
    SetFileChooser({});
    SetOutsideProgramStarter(std::move(previousStarter));
    SetRenderViewerHost(previousHost);
    InstallRenderResultDialog({});
    SetRenderFolders({});
  }
  void WritePicture(int w, int h)
  {
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < bgra.size(); i += 4)
      bgra[i + 2] = 200, bgra[i + 3] = 255; // red
    std::string why;
    ASSERT_TRUE(mdlt::SaveImageFile((data / "rndr.jpg").string(), "JPEG", bgra.data(), w, h, size_t(w) * 4, &why))
        << why;
  }
  // Opens the viewer, runs `drive` in it and answers whether the viewer was still open after it.
  bool Drive(const std::function<void(HWND)> &drive)
  {
    WhenDialogShows([&](HWND dialog) {
      drive(dialog);
      // A viewer the command left open is cancelled (2) at the next turn of its loop; one the
      // command closed has ended with 1 by then.
      RunLater([dialog] {
        if (IsWindow(dialog))
          Press(dialog, 2);
      });
    });
    return ShowRenderDialog(nullptr) == 2;
  }
  void ChooseFile(const std::string &path)
  {
    SetFileChooser([path](const FileDialogRequest &) { return FileDialogAnswer{path, 1}; });
  }

  fs::path data;
  cViewerHostDouble host;
  cRenderViewerHost *previousHost = nullptr;
  cOutsideProgramStarter previousStarter;
  std::vector<std::vector<std::string>> started;
  bool startWorks = true;
};

TEST_F(RenderViewer, SaveNamesGetTheJpegExtensionAndIllFormedOnesAreRefused)
{
  struct Case {
    std::string chosen, saved;
  };
  const std::vector<Case> cases = {{"/d/render", "/d/render.jpg"},        {"/d/render.png", "/d/render.jpg"},
                                   {"/d/a.b/render", "/d/a.b/render.jpg"}, {"/d/x.y.z", "/d/x.y.jpg"},
                                   {"", ""},                               {"/d/.x", ""}};
  for (const Case &c : cases)
    EXPECT_EQ(JpegSaveName(c.chosen), c.saved) << c.chosen;

  WritePicture(40, 20);
  fs::create_directories(data / "out.dir");
  ChooseFile((data / "out.dir" / "render.png").string());
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40331); })); // the viewer closes after saving
  EXPECT_EQ(mdlt::testing::ReadFileBytes(data / "out.dir" / "render.jpg"),
            mdlt::testing::ReadFileBytes(data / "rndr.jpg"));
  EXPECT_FALSE(fs::exists(data / "out.dir" / "render.png"));

  ChooseFile((data / ".x").string());
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40331); }));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ill-formed file name."}));
}

TEST_F(RenderViewer, TheStatusNamesThePictureAndCopyPutsItOnTheClipboard)
{
  pagetest::cClipboardDouble clipboard;
  mdlt::cClipboard *previous = mdlt::InstallClipboard(&clipboard);
  std::string status;
  EXPECT_TRUE(Drive([&](HWND d) {
    status = StatusText(d);
    Press(d, 40233); // no picture: nothing copied, the viewer stays
  }));
  EXPECT_EQ(status, "RNDR.JPG file absent");
  EXPECT_FALSE(clipboard.picture);

  WritePicture(40, 20);
  EXPECT_TRUE(Drive([&](HWND d) {
    status = StatusText(d);
    Press(d, 40233);
  }));
  EXPECT_EQ(status, " RNDR.jpg  -  40 x 20 [pixels]");
  ASSERT_TRUE(clipboard.picture);
  EXPECT_EQ(clipboard.picture->width, 40);
  EXPECT_EQ(clipboard.picture->height, 20);
  EXPECT_EQ(clipboard.pictureDotsPerMeter, 5000);
  EXPECT_NEAR(clipboard.picture->bgra[2], 200, 8); // red, top row first
  // A clipboard that refuses the picture: one box says so (it once passed in silence).
  clipboard.refuse = true;
  const size_t before = Messages().size();
  EXPECT_TRUE(Drive([&](HWND d) { Press(d, 40233); }));
  const std::vector<std::string> said = Messages();
  EXPECT_EQ(std::vector<std::string>(said.begin() + std::ptrdiff_t(before), said.end()),
            std::vector<std::string>{"The picture cannot be put on the clipboard."});
  mdlt::InstallClipboard(previous);
}

TEST_F(RenderViewer, TheSystemsDefaultEditorByEitherNameIsTheDesktopsOpener)
{
  const std::string image = (data / "TEMP.JPG").string();
  struct Case {
    const char *stored;
    std::vector<std::string> expected;
  } cases[] = {{"", {"xdg-open", image}},
               {"MSPAINT", {"xdg-open", image}},
               {"MSPAINT.EXE", {"xdg-open", image}},
               {"mspaint.exe", {"xdg-open", image}},
               {"/usr/bin/mspaint.exe.sh", {"/usr/bin/mspaint.exe.sh", image}},
               {"/opt/paint/editor", {"/opt/paint/editor", image}}};
  for (const Case &c : cases) {
    RegWriteString("JPEG-EDITOR", c.stored);
    EXPECT_EQ(ImageEditorArguments(image), c.expected) << c.stored;
  }
}

TEST_F(RenderViewer, OutsideProgramsAreStartedFromArgumentVectors)
{
  WritePicture(8, 8);
  const std::string picture = (data / "rndr.jpg").string();
  // The default editor is the desktop's opener; mail attaches the picture.
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 32779); }));
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40347); }));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", picture}));
  EXPECT_EQ(started[1], (std::vector<std::string>{"xdg-email", "--attach", picture}));

  // Shift asks for the editor and stores it; the next edit starts it.
  started.clear();
  SimulatedModifierKey = VK_SHIFT;
  const std::string editorPath = (data / "paint tools" / "editor").string();
  fs::create_directories(data / "paint tools");
  mdlt::testing::WriteFileBytes(editorPath, "#!/bin/sh\n");
  fs::permissions(editorPath, fs::perms::owner_all);
  ChooseFile(editorPath);
  // The program chooser keeps no folder: its value is the project dialogs' last folder.
  RegWriteString("MDLT_LAST_DIR", data.string());
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 32779); }));
  EXPECT_TRUE(started.empty());
  std::string editor;
  ASSERT_TRUE(RegReadString("JPEG-EDITOR", editor, 260));
  EXPECT_EQ(editor, editorPath);
  std::string projects;
  ASSERT_TRUE(RegReadString("MDLT_LAST_DIR", projects, 260));
  EXPECT_EQ(projects, data.string());
  SimulatedModifierKey = 0;
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 32779); }));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{editorPath, picture}));

  // A mail program that cannot start: the message, and the viewer stays open.
  startWorks = false;
  EXPECT_TRUE(Drive([](HWND d) { Press(d, 40347); }));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Cannot start default email application"}));

  // The panorama viewer named by "pano_viewer": another program opens the JPEG.
  startWorks = true;
  started.clear();
  RegWriteString("pano_viewer", "/usr/bin/panorama");
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40343); }));
  RegWriteString("pano_viewer", "/x/FSPViewer64.exe");
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40343); }));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"/usr/bin/panorama", picture}));
  EXPECT_EQ(started[1], (std::vector<std::string>{"/x/FSPViewer64.exe", (data / "RNDR.FSV").string()}));
  // A viewer that cannot start (the default one of a fresh setting is not there), or none set,
  // says so once; the button once did nothing the user could see.
  startWorks = false;
  const size_t before = Messages().size();
  EXPECT_FALSE(Drive([](HWND d) { Press(d, 40343); }));
  RegWriteString("pano_viewer", "");
  EXPECT_TRUE(Drive([](HWND d) { Press(d, 40343); })) << "nothing to start: the viewer stays";
  const std::vector<std::string> said = Messages();
  EXPECT_EQ(std::vector<std::string>(said.begin() + std::ptrdiff_t(before), said.end()),
            (std::vector<std::string>{"Cannot start the panorama viewer /x/FSPViewer64.exe",
                                      "Cannot start the panorama viewer: none is set"}));
}

// A picture element handed to the outside editor: written to TEMP.JPG, the editor started on it,
// and the edited file taken back only when the question is answered Yes.
TEST_F(RenderViewer, AnEditedPictureReplacesTheElementsOnlyAfterYes)
{
  WritePicture(8, 8);
  cAtomBmp2D element;
  ASSERT_TRUE(element.image.LoadFile((data / "rndr.jpg").string()));
  const std::vector<uint8_t> before = element.image.Bytes();
  const fs::path temp = data / "TEMP.JPG";
  int answer = IDNO;
  bool editorRemoves = false;
  std::string edited;
  mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &) {
    if (editorRemoves) {
      fs::remove(temp);
      return answer;
    }
    // The editor's work: another picture in the file it was given.
    std::vector<uint8_t> bgra(16 * 8 * 4, 255);
    EXPECT_TRUE(mdlt::SaveImageFile(temp.string(), "JPEG", bgra.data(), 16, 8, 16 * 4, nullptr));
    edited = mdlt::testing::ReadFileBytes(temp);
    return answer;
  });
  EXPECT_FALSE(EditImageExternally(nullptr, element));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", temp.string()}));
  EXPECT_EQ(element.image.Bytes(), before);
  answer = IDYES;
  EXPECT_TRUE(EditImageExternally(nullptr, element));
  EXPECT_EQ(std::string(element.image.Bytes().begin(), element.image.Bytes().end()), edited);
  EXPECT_EQ(Messages(), (std::vector<std::string>(2, "Remplacer cette image par la version modifiée ?")));
  // The editor took the file away: Yes says that it cannot be read, and the element keeps the
  // picture it had. The failure once passed in silence.
  const std::vector<uint8_t> kept = element.image.Bytes();
  editorRemoves = true;
  EXPECT_FALSE(EditImageExternally(nullptr, element));
  EXPECT_EQ(element.image.Bytes(), kept);
  EXPECT_EQ(Messages().back(),
            "The edited picture " + temp.string() + " cannot be read: the element keeps its picture.");
}

TEST_F(RenderViewer, PlacingNeedsOneOrTwoPointsOnTheActive2DPage)
{
  WritePicture(8, 8);
  for (int points : {-1, 0, 1, 2, 3}) {
    host.points = points;
    host.placed.clear();
    EXPECT_FALSE(Drive([](HWND d) { Press(d, 32781); })) << points;
    const bool may = points == 1 || points == 2;
    EXPECT_EQ(host.placed, may ? std::vector<std::string>{(data / "rndr.jpg").string()} : std::vector<std::string>{})
        << points;
  }
}

// A key press runs the toolbar button it is the mnemonic of (any case, with or without Alt); a
// disabled button and a letter that is no mnemonic do nothing.
TEST_F(RenderViewer, KeysRunTheToolbarButtonsTheyAreTheMnemonicsOf)
{
  WritePicture(8, 8);
  pagetest::cClipboardDouble clipboard;
  mdlt::cClipboard *previous = mdlt::InstallClipboard(&clipboard);
  host.points = 0;
  host.placed.clear();
  EXPECT_TRUE(Drive([](HWND d) {
    SendMessage(d, WM_CHAR, 'z', 0);
    SendMessage(d, WM_CHAR, 'a', 0); // "Ch&arger" is disabled without points
  }));
  EXPECT_FALSE(clipboard.picture);
  EXPECT_TRUE(host.placed.empty());
  EXPECT_TRUE(Drive([](HWND d) { SendMessage(d, WM_CHAR, 'C', 0); })) << "\"&Copier\" leaves the viewer open";
  EXPECT_TRUE(clipboard.picture);
  EXPECT_FALSE(Drive([](HWND d) { SendMessage(d, WM_SYSCHAR, 'f', 0); })) << "\"&Fermer\" closes it with 1";
  host.points = 1;
  EXPECT_FALSE(Drive([](HWND d) { SendMessage(d, WM_CHAR, 'a', 0); }));
  EXPECT_EQ(host.placed, std::vector<std::string>{(data / "rndr.jpg").string()});
  mdlt::InstallClipboard(previous);

  const std::vector<cToolbarRebar::cButton> buttons = {{40331, "Enregi&strer", 0}, {40226, "&Fermer", 0}, {1, "Plain", 0}};
  for (auto [key, command] : {std::pair{U's', 40331}, {U'S', 40331}, {U'f', 40226}, {U'p', 0}, {U'&', 0}, {U'é', 0}})
    EXPECT_EQ(ToolbarAcceleratorCommand(buttons, key), command) << int(key);
}

// ---- the OpenGL report --------------------------------------------------------------------------

std::vector<std::string> TreeTexts(HWND tree, HTREEITEM parent)
{
  std::vector<std::string> out;
  auto item = reinterpret_cast<HTREEITEM>(
      SendMessage(tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
  for (; item; item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    char text[256] = {};
    TVITEM it;
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = text;
    it.cchTextMax = sizeof text;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    out.push_back(text);
  }
  return out;
}

TEST_F(RenderViewer, WithoutAContextTheReportIsOneHeadingAndReportWritesAndOpensEachTime)
{
  const fs::path folder = mdlt::testing::MakeTempDir("oglinfo");
  SetOglInfoFolders(folder, folder);
  std::vector<std::string> roots;
  std::vector<std::string> files;
  WhenDialogShows([&](HWND d) {
    roots = TreeTexts(GetDlgItem(d, 1282), nullptr);
    for (int i = 0; i < 2; ++i) {
      fs::remove(folder / "OPENGL.TXT");
      Press(d, 1297);
      files.push_back(mdlt::testing::ReadFileBytes(folder / "OPENGL.TXT"));
    }
    Press(d, 8);
  });
  ShowOglInfo(nullptr, "3D");
  SetOglInfoFolders({}, {});
  EXPECT_EQ(roots, (std::vector<std::string>{"NO OPENGL CONTEXT"}));
  const std::string expected = "Modelith OpenGL driver informations\n===================================\nNO OPENGL CONTEXT\n\n";
  EXPECT_EQ(files, (std::vector<std::string>{expected, expected}));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1], (std::vector<std::string>{"xdg-open", (folder / "OPENGL.TXT").string()}));
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());
}

// A report that cannot be shown, or not even written, is said, with where it is or was to go.
TEST_F(RenderViewer, AReportThatCannotBeShownOrWrittenIsSaid)
{
  const fs::path folder = mdlt::testing::MakeTempDir("oglinfo-unshown");
  struct Case {
    fs::path where;
    bool starts;
    const char *said;
  } cases[] = {{folder, false, "ne peut pas"}, {folder / "none" / "such", true, "n'a pas pu"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.said);
    SetOglInfoFolders(c.where, {});
    startWorks = c.starts;
    mdlt::ClearMessageBoxLog();
    WhenDialogShows([](HWND d) {
      Press(d, 1297);
      Press(d, 8);
    });
    ShowOglInfo(nullptr, "3D");
    ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u);
    EXPECT_NE(mdlt::MessageBoxLog()[0].request.text.find(c.said), std::string::npos)
        << mdlt::MessageBoxLog()[0].request.text;
    EXPECT_NE(mdlt::MessageBoxLog()[0].request.text.find(c.where.string()), std::string::npos);
  }
  SetOglInfoFolders({}, {});
  startWorks = true;
}

TEST_F(RenderViewer, TheOffscreenContextIsReportedUnderItsLabelWithLongLinesCut)
{
  std::vector<std::string> roots, lines;
  WhenDialogShows([&](HWND d) {
    HWND tree = GetDlgItem(d, 1282);
    roots = TreeTexts(tree, nullptr);
    auto first = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    lines = TreeTexts(tree, first);
    Press(d, 8);
  });
  ASSERT_GE(ShowOffscreenGlInfo(nullptr), 0);
  ASSERT_FALSE(roots.empty());
  EXPECT_NE(roots[0].find("context 2D RENDERING"), std::string::npos) << roots[0];
  EXPECT_FALSE(lines.empty());
  // Children are sorted; a text longer than 127 characters is cut there.
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
  class cLongLine : public cOglInfoListener {
  public:
    void Heading(std::string_view t) override { text = t; }
    void Line(std::string_view) override {}
    std::string text;
  } sink;
  cOglInfoListener *previous = SetOglInfoListener(&sink);
  OglInfoPrintf(0, "%s", std::string(200, 'x').c_str());
  SetOglInfoListener(previous);
  EXPECT_EQ(sink.text, std::string(127, 'x'));
}

} // namespace
