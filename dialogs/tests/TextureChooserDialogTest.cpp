// The tree-and-thumbnail texture chooser: which files it lists, what OK accepts, the dialog driven
// through its tree and list into the material, thumbnails decoded small and only when drawn,
// hostile pictures and descriptions, the "LISTBOX_TEX3D" control, and the material dialog's
// texture preview with its big-texture warning that never waits.
#include "TextureChooserDialog.h"

#include "ColorDialogs.h"
#include "DialogDriver.h"
#include "MessageBox.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "TextureChoosers.h"
#include "TexturePreview.h"
#include "cColor3D.h"
#include "cDIBDC.h"
#include "cRegistry.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include "JpegCodec.h"
#include "WinFlash.h"
#include "WinPaint.h"
#include "WinQt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace mdlt::win;

// A JPEG of one colour (r, g, b).
std::vector<uint8_t> JpegBytes(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
  // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and get 12, 16 pixels take 48
  // and stay at 48.
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> dib(stride * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *p = dib.data() + size_t(y) * stride + size_t(x) * 3;
      // The rows hold blue first, as in a DIB, so the arguments are stored in reverse.
      p[0] = b, p[1] = g, p[2] = r;
    }
  mdlt::cJpegRows rows;
  rows.pixels = dib.data();
  rows.width = width;
  rows.height = height;
  rows.stride = stride;
  std::vector<uint8_t> out;
  EXPECT_TRUE(mdlt::EncodeJpeg(rows, 90, out));
  return out;
}

void WriteBytes(const fs::path &path, const std::vector<uint8_t> &bytes)
{
  // Lets a test name a subfolder that does not exist yet, such as "many".
  fs::create_directories(path.parent_path());
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the next call reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives each test a small texture folder of its own, installed as the program's texture folder;
// the paths shown in the dialog call it "TEXTURES". The texture folder, the texture table, the
// message log and one setting are shared by the whole process, so SetUp puts them in a known
// state. TearDown puts back the folder and the setting and empties the table.
class TextureChooser : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // The process id keeps test programs running side by side out of each other's files.
    folder = fs::temp_directory_path() / ("mdlt-texchooser-" + std::to_string(::getpid()));
    // An earlier run that died may have left a folder of the same name, whose files would show up
    // in the lists.
    fs::remove_all(folder);
    // Read before the next line replaces it, or TearDown would restore the temporary folder.
    previous = TextureFolder();
    SetTextureFolder(folder.string());
    ClearTextureTable();
    WriteBytes(folder / "wood" / "oak.jpg", JpegBytes(64, 32, 200, 100, 50));
    // The capitals in the extension show that case does not matter when files are listed.
    WriteBytes(folder / "wood" / "pine.JPG", JpegBytes(16, 16, 0, 0, 255));
    WriteBytes(folder / "wood" / "beech.jpeg", JpegBytes(16, 16, 0, 0, 255)); // not listed
    WriteBytes(folder / "wood" / ".hidden.jpg", JpegBytes(16, 16, 0, 0, 255));
    WriteBytes(folder / "wood" / "notes.txt", {'x'});
    // Only the name counts for listing, so one byte of content will do. The nested folder "old"
    // gives the tree a second level.
    WriteBytes(folder / "stone" / "old" / "slate.bmp", {'x'});
    WriteBytes(folder / "top.gif", {'x'});
    // G is not a number and B is out of range on purpose: the swatch test checks what becomes of
    // them.
    std::ofstream(folder / "stone" / "grey.TEX") << "[TEXTURE]\nTEXNAME=\nR=0.5\nG=nan\nB=7\n";
    mdlt::ClearMessageBoxLog();
    savedNtDialog = ProgramSettings().textureUseNtDialog;
    ProgramSettings().textureUseNtDialog = false;
  }
  void TearDown() override
  {
    ProgramSettings().textureUseNtDialog = savedNtDialog;
    ClearTextureTable();
    SetTextureFolder(previous);
    fs::remove_all(folder);
  }
  static std::vector<std::string> ListTexts(HWND list)
  {
    std::vector<std::string> out;
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
      // LB_GETTEXTLEN leaves out the closing zero that LB_GETTEXT writes, hence the extra byte.
      // Going through c_str() drops it again.
      std::string text(size_t(SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
      SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
      out.push_back(text.c_str());
    }
    return out;
  }
  static HTREEITEM Child(HWND tree, HTREEITEM parent, const std::string &text)
  {
    cTreeCtrl wrapper;
    wrapper.hWnd = tree;
    // Takes the first child and then its siblings, so only direct children are compared; without a
    // match the result is null.
    for (auto i = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
         i; i = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i))))
      if (wrapper.ItemText(i) == text)
        return i;
    return nullptr;
  }
  fs::path folder;
  std::string previous;
  bool savedNtDialog = false;
};

TEST_F(TextureChooser, ListedFilesItemsAndNamesTakenByOk)
{
  // The ending must be a dot with a known extension at the very end: "JPG" has no dot and
  // "a.JPG.txt" ends otherwise.
  const std::pair<const char *, bool> files[] = {
      {"wood.JPG", true}, {"wood.jpg", true}, {"a.bmp", true}, {"a.Gif", true}, {"marble.tex", true},
      {"wood.jpeg", false}, {"a.png", false}, {"JPG", false}, {"a.jp", false}, {"a.JPG.txt", false},
  };
  for (auto [name, listed] : files)
    EXPECT_EQ(IsTextureListFile(name), listed) << name;
  EXPECT_EQ(TextureListItem("oak.jpg", "TEXTURES/wood"), "oak.jpg|TEXTURES/wood/oak.jpg");
  std::vector<std::string> items = TextureListItems("TEXTURES/wood");
  // The order of the items is not part of this check, so they are sorted before the comparison.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::string>{"oak.jpg|TEXTURES/wood/oak.jpg", "pine.JPG|TEXTURES/wood/pine.JPG"}));
  // Only the folder's own files are listed: the pictures in "wood" and "stone" do not appear for
  // the root.
  EXPECT_EQ(TextureListItems("TEXTURES"), (std::vector<std::string>{"top.gif|TEXTURES/top.gif"}));
  EXPECT_TRUE(TextureListItems("TEXTURES/../..").empty()) << "a tree path never leaves the folder";
  // The dialog's title carries the selection. A name comes out only when the title ends in a
  // listed file, with a leading "TEXTURES/" removed; a folder, the starting title "Image" or a
  // bare ".jpg" gives an empty name.
  const std::pair<const char *, const char *> titles[] = {
      {"TEXTURES/wood/oak.jpg", "wood/oak.jpg"}, {"TEXTURES/top.gif", "top.gif"}, {"TEXTURES/wood", ""},
      {"TEXTURES", ""}, {"TEXTURES/.jpg", ""}, {"TEXTURES/a.jpg", "a.jpg"}, {"oak.jpg", "oak.jpg"}, {"Image", ""}, {"TEXTURES/x/a.jpeg", ""},
  };
  for (auto [title, name] : titles)
    EXPECT_EQ(TextureNameOfTitle(title), name) << title;
}

TEST_F(TextureChooser, TreeAndListChooseATextureIntoAWhiteMaterial)
{
  const uint8_t collapsed = 0;
  // The dialog reads this byte when it opens and writes it at OK, so it has to be set before the
  // dialog shows.
  RegWriteBinary("DLG_TEXTURE_ARBO", &collapsed, 1);
  cColor3D material;
  material.r = 10;
  // Set inside the lambda: if no dialog came up, none of the checks in there would run, and the
  // test would pass without them.
  bool drove = false;
  mdlt::testing::WhenDialogShows([&](HWND d) {
    drove = true;
    EXPECT_EQ(GetWindowTextString(d), "Image") << "nothing selected yet";
    EXPECT_EQ(IsDlgButtonChecked(d, kTextureExpandAllId), 0u) << "DLG_TEXTURE_ARBO said collapsed";
    HWND tree = GetDlgItem(d, kTextureTreeId), list = GetDlgItem(d, kTextureListId);
    const auto root = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    HTREEITEM wood = Child(tree, root, "wood"), stone = Child(tree, root, "stone");
    ASSERT_TRUE(wood && stone);
    EXPECT_TRUE(Child(tree, stone, "old"));
    // The root, "wood", "stone" and "old"; files are not tree items.
    EXPECT_EQ(SendMessage(tree, TVM_GETCOUNT, 0, 0), 4);
    // Selecting a folder lists its pictures; OK on a folder only beeps.
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(wood));
    EXPECT_EQ(GetWindowTextString(d), "TEXTURES/wood");
    EXPECT_EQ(ListTexts(list), (std::vector<std::string>{"oak.jpg|TEXTURES/wood/oak.jpg", "pine.JPG|TEXTURES/wood/pine.JPG"}));
    mdlt::testing::Press(d, IDOK);
    EXPECT_TRUE(IsWindowVisible(d));
    // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE that a click would cause is
    // sent by hand.
    SendMessage(list, LB_SETCURSEL, 0, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(kTextureListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(GetWindowTextString(d), "TEXTURES/wood/oak.jpg");
    CheckDlgButton(d, kTextureExpandAllId, BST_CHECKED);
    mdlt::testing::Press(d, IDOK);
  });
  ASSERT_TRUE(ChooseMaterialTexture(nullptr, material));
  ASSERT_TRUE(drove);
  EXPECT_EQ(material.r, 255);
  EXPECT_EQ(material.g, 255);
  ASSERT_NE(FindTextureBind(uint32_t(material.GetTextureId())), nullptr);
  // The table keeps the name relative to the texture folder, without the "TEXTURES/" of the title.
  EXPECT_EQ(FindTextureBind(uint32_t(material.GetTextureId()))->fileName, "wood/oak.jpg");
  uint8_t expanded = 0;
  ASSERT_TRUE(RegReadBinary("DLG_TEXTURE_ARBO", &expanded, 1));
  EXPECT_EQ(expanded, 1);

  // Opening again starts on the material's texture: its folder selected, its file selected and
  // shown; a double click takes the other file, Cancel changes nothing.
  mdlt::testing::WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetWindowTextString(d), "TEXTURES/wood/oak.jpg");
    EXPECT_EQ(IsDlgButtonChecked(d, kTextureExpandAllId), 1u);
    HWND list = GetDlgItem(d, kTextureListId);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    SendMessage(list, LB_SETCURSEL, 1, 0);
    SendMessage(d, WM_COMMAND, MAKEWPARAM(kTextureListId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // Closes the dialog as OK would, which is why no button is pressed here.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(kTextureListId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  });
  ASSERT_TRUE(ChooseMaterialTexture(nullptr, material));
  EXPECT_EQ(FindTextureBind(uint32_t(material.GetTextureId()))->fileName, "wood/pine.JPG");
  const int before = material.GetTextureId();
  mdlt::testing::WhenDialogShows([](HWND d) { mdlt::testing::Press(d, IDCANCEL); });
  EXPECT_FALSE(ChooseMaterialTexture(nullptr, material));
  EXPECT_EQ(material.GetTextureId(), before);
}

TEST_F(TextureChooser, MissingTextureFolderIsSaidAndLeavesAnEmptyTree)
{
  // This folder is never created, so the dialog finds nothing to read.
  SetTextureFolder((folder / "absent").string());
  mdlt::testing::WhenDialogShows([](HWND d) {
    EXPECT_EQ(SendMessage(GetDlgItem(d, kTextureTreeId), TVM_GETCOUNT, 0, 0), 1) << "the root alone";
    mdlt::testing::Press(d, IDCANCEL);
  });
  EXPECT_EQ(ChooseTextureFromTree(nullptr, ""), "");
  // Exactly one message, and the dialog still opened after it, as the lambda had to cancel it.
  ASSERT_EQ(mdlt::MessageBoxLog().size(), 1u);
  EXPECT_EQ(mdlt::MessageBoxLog()[0].request.text, "Le r\xC3\xA9pertoire TEXTURE est absent");
}

TEST_F(TextureChooser, ThumbnailsAreDecodedSmallAndHostileFilesGiveNone)
{
  WriteBytes(folder / "big.jpg", JpegBytes(1024, 512, 255, 0, 0));
  const cTextureThumbnail big = MakeTextureThumbnail("TEXTURES/big.jpg", 88);
  // The longer side fills the cell of 88 and the other keeps the proportion: 512 * 88 / 1024 = 44.
  ASSERT_FALSE(big.Empty());
  EXPECT_EQ(big.width, 88);
  EXPECT_EQ(big.height, 44);
  EXPECT_EQ(big.dibWidth, 128) << "decoded at 1/8 of its size, the smallest scale that still fills the cell";
  EXPECT_EQ(big.dibHeight, 64);

  // A description without picture is a swatch of its colour; values that are not numbers or out
  // of 0..1 are clamped.
  const cTextureThumbnail grey = MakeTextureThumbnail("TEXTURES/stone/grey.TEX", 88);
  ASSERT_TRUE(grey.swatch);
  // Red is in the low byte: 0.5 * 255 = 127.5 is cut to 127. Green was "nan" and becomes 0; blue
  // was 7, is held at 1 and becomes 255.
  EXPECT_EQ(grey.colour & 0xFF, 127u);
  EXPECT_EQ((grey.colour >> 8) & 0xFF, 0u);
  EXPECT_EQ((grey.colour >> 16) & 0xFF, 255u);
  std::ofstream(folder / "named.tex") << "[TEXTURE]\nTEXNAME=wood/oak.jpg\n";
  const cTextureThumbnail named = MakeTextureThumbnail("TEXTURES/named.tex", 88);
  EXPECT_FALSE(named.swatch);
  // The picture is 64 wide, already less than the cell of 88, so it is decoded at full size.
  EXPECT_EQ(named.dibWidth, 64) << "the description's picture";

  // A header that declares 40000 x 40000 pixels: refused before decoding; truncated and empty
  // files, names leaving the folder, and descriptions naming files outside give nothing drawn.
  std::vector<uint8_t> huge = JpegBytes(16, 16, 1, 2, 3);
  // Looks for the baseline frame header, marker FF C0. After the marker come two length bytes and
  // one for the precision, so the height is at i + 5 and the width at i + 7; 0x9C40 is 40000.
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0x9C, huge[i + 6] = 0x40, huge[i + 7] = 0x9C, huge[i + 8] = 0x40;
      break;
    }
  WriteBytes(folder / "huge.jpg", huge);
  std::vector<uint8_t> cut = JpegBytes(64, 64, 1, 2, 3);
  cut.resize(cut.size() / 3);
  WriteBytes(folder / "cut.jpg", cut);
  WriteBytes(folder / "empty.bmp", {});
  // A valid picture that really exists, so an empty thumbnail for it comes from refusing the path
  // and not from a failed read.
  WriteBytes(folder.parent_path() / "outside.jpg", JpegBytes(16, 16, 1, 2, 3));
  std::ofstream(folder / "escape.tex") << "[TEXTURE]\nTEXNAME=../outside.jpg\n";
  for (const char *path : {"TEXTURES/huge.jpg", "TEXTURES/empty.bmp", "TEXTURES/../outside.jpg", "TEXTURES/absent.jpg"})
    EXPECT_TRUE(MakeTextureThumbnail(path, 88).Empty()) << path;
  EXPECT_NO_FATAL_FAILURE(MakeTextureThumbnail("TEXTURES/cut.jpg", 88)); // whatever libjpeg recovers
  // Asks only that there are no picture bytes: Empty() is not required, since a description can
  // still give a swatch of its colour.
  EXPECT_FALSE(MakeTextureThumbnail("TEXTURES/escape.tex", 88).dib.size() > 0) << "never the file outside";
  EXPECT_TRUE(mdlt::MessageBoxLog().empty()) << "thumbnails never show a message";
  // It lies beside the test folder, where TearDown does not reach.
  fs::remove(folder.parent_path() / "outside.jpg");
}

TEST_F(TextureChooser, ThumbnailsAreMadeOnlyWhenTheirCellIsDrawn)
{
  for (int i = 0; i < 30; ++i)
    WriteBytes(folder / "many" / ("t" + std::to_string(i) + ".jpg"), JpegBytes(32, 32, uint8_t(i * 8), 0, 0));
  // Declared outside the lambda so that the checks can look at its thumbnails while it is open.
  cDlgChooseTexture2 dialog;
  bool drove = false;
  mdlt::testing::WhenDialogShows([&](HWND d) {
    drove = true;
    HWND list = GetDlgItem(d, kTextureListId);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 30);
    EXPECT_EQ(dialog.Thumbnails().Size(), 0u) << "filling the list decodes nothing";
    // One cell drawn: one thumbnail, the cell's own colours (a red picture under its name).
    const int side = TextureListCellSide(list);
    // The cell is drawn into a bitmap of its own size, so its pixels can be read without a screen.
    HBITMAP picture = CreateCompatibleBitmap(nullptr, side, side);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = UINT(kTextureListId);
    // In plain text order the names run t0, t1, t10, t11, t12, t13, so item 5 is t13.jpg with a
    // red of 13 * 8 = 104, just above the 100 asked for below.
    draw.itemID = 5;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = list;
    draw.rcItem = RECT{0, 0, side, side};
    SendDrawItem(d, picture, &draw);
    EXPECT_EQ(dialog.Thumbnails().Size(), 1u);
    const QImage image = *QImageOfBitmap(picture);
    EXPECT_EQ(image.pixelColor(3, side / 16), QColor(231, 238, 239)) << "background";
    EXPECT_GT(image.pixelColor(side / 2, side * 9 / 16).red(), 100) << "the thumbnail";
    // Drawn selected: inverted.
    draw.itemState = ODS_SELECTED;
    SendDrawItem(d, picture, &draw);
    // Each channel is 255 less the one before: 255 - 231 = 24, 255 - 238 = 17, 255 - 239 = 16.
    EXPECT_EQ(QImageOfBitmap(picture)->pixelColor(3, side / 16), QColor(24, 17, 16));
    EXPECT_EQ(dialog.Thumbnails().Size(), 1u) << "kept";
    DeleteObject(picture);
    mdlt::testing::Press(d, IDCANCEL);
  });
  // The starting name selects the folder "many", which is why the list already holds its 30 files
  // when the dialog shows.
  std::string name = "many/t1.jpg";
  EXPECT_FALSE(dialog.Run(nullptr, name));
  EXPECT_TRUE(drove);
}

TEST_F(TextureChooser, ListControlHostsTheListAndPassesItsCommandsOnAsNotifications)
{
  RegisterTextureListBoxClass();
  // Static, because the window procedure below is a lambda without captures and can reach only
  // such a variable. It is cleared for the case that the test runs more than once in a process.
  static std::vector<NMHDR> heard;
  heard.clear();
  // A window class stays registered after the test, so a repeated run must not register it again.
  if (!IsWindowClassRegistered("TexListHost"))
    RegisterWindowClass("TexListHost", [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_NOTIFY)
        heard.push_back(*reinterpret_cast<NMHDR *>(l));
      return DefWindowProc(h, m, w, l);
    });
  HWND host = CreateWindowEx(0, "TexListHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0, nullptr);
  // For a child window the menu argument is its id: 77 comes back as idFrom below.
  HWND control = CreateWindowEx(0, kTextureListBoxClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, host, 77, nullptr);
  ASSERT_NE(control, nullptr);
  HWND list = GetDlgItem(control, kTextureListBoxChildId);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetClassNameString(list), "LISTBOX");
  RECT box{};
  // The inner list must follow the control's size and fill it to the edges, without a border of
  // its own.
  MoveWindow(control, 0, 0, 250, 150, true);
  GetClientRect(list, &box);
  EXPECT_EQ(box.right, 250);
  EXPECT_EQ(box.bottom, 150);
  SendMessage(control, WM_SETFOCUS, 0, 0); // as the window gets the focus
  EXPECT_EQ(GetFocus(), list);
  SendMessage(control, WM_COMMAND, MAKEWPARAM(kTextureListBoxChildId, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
  // The list's command reaches the host as one WM_NOTIFY that names the control and its id 77, not
  // the inner list, with the code unchanged.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].hwndFrom, control);
  EXPECT_EQ(heard[0].idFrom, 77u);
  EXPECT_EQ(heard[0].code, UINT(LBN_DBLCLK));
  // Destroys the control and its list too, as they are child windows.
  DestroyWindow(host);
}

// ---- the material dialog's preview --------------------------------------------------------------

template <class F> bool RunUntil(F done)
{
  // Timers fire only while events are processed, so this keeps the event loop turning, at most 50
  // ms at a time. It gives up after 20 seconds, and the last call of done() tells whether the
  // condition was met.
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

TEST_F(TextureChooser, PreviewDrawsTheTexturePictureScaledAndLoadsItOnce)
{
  cColor3D material;
  ASSERT_TRUE(ApplyChosenTexture(material, "wood/oak.jpg"));
  cTexturePreview preview;
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 40, 40);
  HDC dc = CreateCompatibleDC(nullptr);
  // Draw paints through the DC, so the bitmap has to be selected before the first call.
  SelectObject(dc, picture);
  const cDIBDC *drawn = preview.Draw(dc, RECT{0, 0, 40, 40}, uint32_t(material.GetTextureId()));
  ASSERT_NE(drawn, nullptr);
  const QImage *image = QImageOfBitmap(picture);
  const QColor top = image->pixelColor(5, 5);
  // JPEG is lossy, hence the margin of 8 around the colour that was written.
  EXPECT_NEAR(top.red(), 200, 8);
  EXPECT_NEAR(top.green(), 100, 8);
  // 64 x 32 scaled to a width of 40 is 20 high, so row 5 lies in the picture and row 35 below it.
  EXPECT_NE(image->pixelColor(5, 35), top) << "a 2:1 picture fills the top half only";
  preview.Draw(dc, RECT{0, 0, 40, 40}, uint32_t(material.GetTextureId()));
  EXPECT_EQ(preview.Loads(), 1);
  // Without a table entry the folder is searched for the file of that id; nothing: cleared.
  ClearTextureTable();
  // A new preview is needed, as the first one still holds the picture it loaded and would not have
  // to search.
  cTexturePreview fresh;
  EXPECT_NE(fresh.Draw(dc, RECT{0, 0, 40, 40}, TextureIdFromName("wood/oak.jpg")), nullptr);
  EXPECT_EQ(fresh.Draw(dc, RECT{0, 0, 40, 40}, 12345), nullptr);
  EXPECT_EQ(fresh.Draw(dc, RECT{0, 0, 40, 40}, 0), nullptr);
  // The DC goes first: a bitmap cannot be deleted while it is selected into one.
  DeleteDC(dc);
  DeleteObject(picture);
}

TEST_F(TextureChooser, BigTextureWarningFlashesOnATimerOncePerTexture)
{
  // 4100 is above the 2048 named in the warning; the height of 8 keeps the file small.
  WriteBytes(folder / "wide.jpg", JpegBytes(4100, 8, 0, 200, 0));
  cColorModalDlg3D dialog;
  dialog.bigTexture.intervalMs = 25; // 8 flashes in 200 ms
  ASSERT_TRUE(ApplyChosenTexture(dialog.material, "wide.jpg"));
  bool drove = false;
  mdlt::testing::WhenDialogShows([&](HWND d) {
    drove = true;
    // Sends the draw request for the owner-drawn preview, control 1015, as often as the test needs
    // it. The warning starts from this drawing, not from the opening of the dialog.
    auto drawPreview = [&] {
      HBITMAP picture = CreateCompatibleBitmap(nullptr, 44, 44);
      DRAWITEMSTRUCT draw;
      draw.CtlType = ODT_STATIC;
      draw.CtlID = 1015;
      draw.itemAction = ODA_DRAWENTIRE;
      draw.hwndItem = GetDlgItem(d, 1015);
      draw.rcItem = RECT{0, 0, 44, 44};
      SendDrawItem(d, picture, &draw);
      DeleteObject(picture);
    };
    drawPreview();
    EXPECT_EQ(GetWindowTextString(d), "BIG TEXTURE SIZE (max 2048)");
    // The drawing never waits for the warning: back with the first flash shown, the others to come.
    EXPECT_EQ(FlashesShown(d), 1);
    EXPECT_TRUE(IsWindowFlashing(d));
    ASSERT_TRUE(RunUntil([&] { return FlashesShown(d) >= 2; }));
    const int shown = FlashesShown(d);
    drawPreview(); // the same texture drawn again: no new warning
    // Not an exact count: the timer of the first series may add flashes at any time, but a restart
    // would set the number back.
    EXPECT_GE(FlashesShown(d), shown);
    ASSERT_TRUE(RunUntil([&] { return !IsWindowFlashing(d) && GetWindowTextString(d) == "Colorisation"; }));
    // Still 8 after the second drawing, so that one did not add a series of its own.
    EXPECT_EQ(FlashesShown(d), 8);
    drawPreview();
    EXPECT_EQ(GetWindowTextString(d), "Colorisation") << "once per texture";
    EXPECT_EQ(dialog.material.GetTextureId(), int(TextureIdFromName("wide.jpg"))) << "the texture stays in use";
    mdlt::testing::Press(d, IDOK);
  });
  EXPECT_TRUE(dialog.Run(nullptr));
  EXPECT_TRUE(drove);
}

} // namespace
