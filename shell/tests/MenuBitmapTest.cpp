// Menus drawn by the program, the icon programs of popup items and the studio's icons.
#include "MenuBitmap.h"
#include "StudioIcons.h"
#include "cDlg.h"

#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinMenu.h"
#include "WinQt.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// Icon programs

std::string Pt(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// Every point gets a leading space, so the result can be appended straight to a command name:
// "polyline" with (3,30) and (4,29) becomes "polyline 3,30 4,29". No points give an empty string.
std::string Pts(const std::vector<POINT> &points)
{
  std::string out;
  for (const POINT &p : points)
    out += " " + Pt(p);
  return out;
}

// Corners are written left,top-right,bottom, so the usual icon square reads "3,15-18,30".
std::string Square(const RECT &r) { return Pt({r.left, r.top}) + "-" + Pt({r.right, r.bottom}); }

// Turns each drawing call into one line of text and keeps the lines in call order. A test can then
// compare a whole program's output, coordinates and order included, without any drawing surface.
class cRecordingPainter : public cIconPainter {
public:
  // Grows with each call and is never cleared here, so a painter serves for one program run.
  std::vector<std::string> calls;
  void Polygon(const std::vector<POINT> &points) override { calls.push_back("polygon" + Pts(points)); }
  void Polyline(const std::vector<POINT> &points) override { calls.push_back("polyline" + Pts(points)); }
  void Rectangle(POINT a, POINT b, bool filled) override
  {
    calls.push_back(std::string(filled ? "filled " : "outline ") + Pt(a) + " " + Pt(b));
  }
  void Ellipse(POINT a, POINT b) override { calls.push_back("ellipse " + Pt(a) + " " + Pt(b)); }
  void Dot(POINT at) override { calls.push_back("dot " + Pt(at)); }
  void Glyph(unsigned code, const RECT &square) override
  {
    // Sixteen characters hold the eight hexadecimal digits of a 32-bit code and the terminating
    // zero; snprintf also bounds the write.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", code);
    calls.push_back(std::string("glyph ") + hex + " " + Square(square));
  }
  void ToolbarImage(int index, const RECT &square) override
  {
    calls.push_back("image " + std::to_string(index) + " " + Square(square));
  }
};

// A program from its bytes (letters and signed numbers).
std::string Program(std::initializer_list<int> bytes)
{
  std::string out;
  // Taking int lets a list mix letters, negative offsets and values above 127 without narrowing
  // errors. The cast keeps the low eight bits, so 0xE7 and -2 both arrive as one byte, and zero
  // bytes are kept because the string is built by push_back.
  for (int b : bytes)
    out.push_back(static_cast<char>(b));
  return out;
}

// A letter opens a command, the byte pairs after it are its points, and the next letter or the end
// of the program draws it. In the first case 'h' with 0, 10 and 15, 15 gives 3,20 and 18,15: the
// points stay in program order and are not sorted into top left and bottom right. A glyph is drawn
// as soon as its two bytes are read, low byte first, so 0x4E, 0xE7 is E74E.
TEST(IconPrograms, DrawTheirCommandsWithThePointsCollected)
{
  // Origin (3, 30): a point (dx, dy) is (3 + dx, 30 - dy); the icon square is (3, 15)-(18, 30).
  struct {
    // Printed when the case fails, as the index in the table would not tell which rule broke.
    const char *name;
    std::string program;
    std::vector<std::string> calls;
  } cases[] = {
      {"window with a white title bar",
       Program({'f', 0, 0, 0, 15, 15, 15, 15, 0, 'h', 0, 10, 15, 15}),
       {"polyline 3,30 3,15 18,15 18,30", "filled 3,20 18,15"}},
      {"negative bytes are negative offsets", Program({'e', -2, -3, 5, 0, 0, 5}), {"polygon 1,33 8,30 3,25"}},
      {"ellipse and outline in the box of two points", Program({'j', 0, 0, 10, 5, 'i', 1, 1, 14, 14}),
       {"ellipse 3,30 13,25", "outline 4,29 17,16"}},
      {"too few points draw nothing; a dot needs one",
       Program({'e', 1, 1, 'f', 2, 2, 'h', 0, 0, 'i', 1, 1, 'j', 0, 0, 'k', 4, 4, 5, 5}),
       {"dot 7,26"}},
      {"a glyph clears the points and keeps the command pending",
       Program({'f', 0, 0, 'g', 0x4E, 0xE7, 1, 1, 2, 2}),
       {"glyph E74E 3,15-18,30", "polyline 4,29 5,28"}},
      {"a glyph without its second byte is not drawn", Program({'f', 0, 0, 1, 1, 'g', 0x4E}),
       {"polyline 3,30 4,29"}},
      {"a toolbar image takes one unsigned byte", Program({'l', 7, 'l', 200}),
       {"image 7 3,15-18,30", "image 200 3,15-18,30"}},
      {"bytes above 'l' are ignored", Program({'f', 'm', 0, 0, 'z', 1, 1, 127, 2, 2}),
       {"polyline 3,30 4,29 5,28"}},
      {"the last byte is never a letter", Program({'e', 0, 0, 1, 1, 2, 0, 'f'}), {"polygon 3,30 4,29 5,30"}},
      {"a lone last byte is no point", Program({'f', 0, 0, 1, 1, 5}), {"polyline 3,30 4,29"}},
      {"points before any command are dropped", Program({0, 0, 1, 1, 'k', 2, 2}), {"dot 5,28"}},
      {"empty", "", {}},
      {"a letter alone", "f", {}},
  };
  for (const auto &c : cases) {
    // A fresh painter for each case, so that no calls carry over from the case before.
    cRecordingPainter painter;
    RunIconProgram(c.program, 3, 30, painter);
    EXPECT_EQ(painter.calls, c.calls) << c.name;
  }
}

// A memory context on a grey picture of the given size.
struct cPicture {
  // The bitmap must be selected before the fill, since a new memory context does not draw on it
  // yet. The members are declared in the order in which they are initialised here.
  cPicture(int width, int height, COLORREF fill = RGB(128, 128, 128))
      : bitmap(CreateCompatibleBitmap(nullptr, width, height)), dc(CreateCompatibleDC(nullptr))
  {
    SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    // FillRect leaves out the right and bottom edges, so a rectangle from 0 to width and height
    // covers exactly the whole bitmap.
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    // The brush was handed to FillRect and never selected into the context, so it can go at once.
    DeleteObject(brush);
  }
  // The context goes first: a bitmap cannot be deleted while it is selected into a device context.
  ~cPicture()
  {
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  COLORREF At(int x, int y) const { return GetBitmapPixel(bitmap, x, y); }
  HBITMAP bitmap;
  HDC dc;
};

// The sum of the three channels, from 0 for black to 765 for white. The grey of cPicture gives 3 *
// 128 = 384, so the limits used below (60, 300, 500) are on this scale.
int Brightness(COLORREF c) { return static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)); }

// Base for the tests that create bitmaps, contexts or image lists; those that only compare strings
// or numbers use plain TEST.
class MenuDrawing : public mdlt::testing::QtTestFixture {};

TEST_F(MenuDrawing, IconProgramsDrawOnTheContextWithBlackOutlinesAndWhiteFills)
{
  const COLORREF grey = RGB(128, 128, 128);
  // Larger than the icon square (3,15)-(18,30) on each side, so that pixels outside the square can
  // be checked too.
  cPicture picture(40, 40);
  cDcIconPainter painter(picture.dc, nullptr);
  RunIconProgram(Program({'f', 0, 0, 0, 15, 15, 15, 15, 0, 'h', 0, 10, 15, 15, 'k', 8, 3}), 3, 30, painter);
  // A limit of 60 accepts nearly black pixels, while the untouched grey at 384 fails clearly.
  EXPECT_LT(Brightness(picture.At(3, 25)), 60);  // the window's left side
  EXPECT_LT(Brightness(picture.At(10, 15)), 60); // its top
  // The title bar runs from (3,20) to (18,15), so row 17 lies inside it and row 24 below it.
  EXPECT_EQ(picture.At(10, 17), RGB(255, 255, 255)); // inside the title bar
  EXPECT_EQ(picture.At(10, 24), grey);               // below it, inside the window
  // The dot's offsets 8, 3 from the origin (3,30) give (11,27); the outline is checked one pixel
  // to its left.
  EXPECT_EQ(picture.At(11, 27), RGB(255, 255, 255)); // the dot's own point
  EXPECT_LT(Brightness(picture.At(10, 27)), 60);     // its outline
  EXPECT_EQ(picture.At(30, 30), grey);               // outside the square

  // 'l' draws from the toolbar images, black transparent; 'g' draws a glyph in black.
  HIMAGELIST toolbar = ImageList_Create(15, 15, ILC_COLOR32 | ILC_MASK, 2, 1);
  // Two 15 x 15 images side by side: the first blue, the second red with a single black pixel in
  // its top left corner. The two colours tell whether the right index was drawn.
  QImage images(30, 15, QImage::Format_RGB32);
  images.fill(qRgb(0, 0, 255));
  for (int y = 0; y < 15; ++y)
    for (int x = 15; x < 30; ++x)
      images.setPixel(x, y, x == 15 && y == 0 ? qRgb(0, 0, 0) : qRgb(200, 0, 0));
  HBITMAP strip = CreateBitmapFromQImage(images);
  // ImageList_Add returns the index of the first image it added, so 0 is the success value for an
  // empty list and -1 would be a failure.
  ASSERT_EQ(ImageList_Add(toolbar, strip, nullptr), 0);
  cPicture second(40, 40);
  cDcIconPainter withImages(second.dc, toolbar);
  // The list holds images 0 and 1, so index 9 has nothing to draw and must leave the result of
  // index 1 as it is.
  RunIconProgram(Program({'l', 1, 'l', 9}), 3, 30, withImages);
  // The image is drawn with its top left corner at (3,15), so this is its pixel (7,7), while
  // (3,15) is its black corner pixel.
  EXPECT_EQ(second.At(10, 22), RGB(200, 0, 0));
  EXPECT_EQ(second.At(3, 15), grey); // the black pixel let the picture through
  EXPECT_EQ(second.At(20, 22), grey);
  cPicture glyph(40, 40, RGB(255, 255, 255));
  cDcIconPainter glyphPainter(glyph.dc, nullptr);
  RunIconProgram(Program({'g', 0x4E, 0xE7}), 3, 30, glyphPainter);
  int dark = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      if (Brightness(glyph.At(x, y)) < 500) {
        ++dark;
        EXPECT_TRUE(x >= 3 && x < 18 && y >= 15 && y < 30) << x << "," << y;
      }
  // Without a minimum number of dark pixels, a glyph that draws nothing would pass the position
  // check above.
  EXPECT_GT(dark, 20);
  ImageList_Destroy(toolbar);
  DeleteObject(strip);
}

// ---------------------------------------------------------------------------------------------
// Command images by page kind

TEST(MenuImages, CommandImagesComeFromTheTablesOfTheActivePagesKind)
{
  // An entry with id 0 ends a table. Command 40001 is also in the main table and 50001 is in both
  // page tables, which makes the search order visible; 50003 has image 0, which stands for no
  // image.
  static const ToolbarButtonEntry page2D[] = {{50001, 2}, {40001, 5}, {50003, 0}, {0, 0}};
  static const ToolbarButtonEntry page3D[] = {{50002, 4}, {50001, 3}, {0, 0}};
  // The tables are shared by the whole program, so the test has to put the defaults back before it
  // ends.
  SetMenuImageTables(MainToolbarButtons, page2D, page3D);
  // Image numbers run through the main strip, then the 2D strip, then the 3D strip. With 31 and 10
  // images, image 2 of the 2D table becomes 2 + 31 = 33 and image 3 of the 3D table becomes 3 + 31
  // + 10 = 44.
  const int main = 31, count2D = 10;
  struct {
    UINT command;
    // Contexts 0 and 1 search the main table only, 2 adds the 2D table and 3 the 3D table. 4
    // searches all three, and so does the unlisted value 9.
    int context;
    int image;
  } cases[] = {
      {40001, 0, 1},  {40001, 2, 1},  {40001, 3, 1},  {40001, 4, 1}, // the main table comes first
      {40003, 1, 3},  {40147, 3, 30}, {50001, 0, 0},  {50001, 1, 0},  {50001, 2, 2 + main},
      {50001, 3, 3 + main + count2D}, {50001, 4, 2 + main}, // 2D before 3D when every table is searched
      {50002, 2, 0},  {50002, 3, 4 + main + count2D}, {50002, 4, 4 + main + count2D},
      {50002, 9, 4 + main + count2D}, {50003, 2, 0}, // image 0: nothing
      {12345, 4, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MenuImageOfCommand(c.command, c.context, main, count2D), c.image)
        << c.command << " in context " << c.context;
  // A page table may be null: it is skipped, and a command found nowhere gives 0.
  SetMenuImageTables(MainToolbarButtons, nullptr, nullptr);
  EXPECT_EQ(MenuImageOfCommand(50001, 4, main, count2D), 0);
  // Restores the real palettes, which the checks below use and which later tests in the same
  // process rely on.
  SetMenuImageTables(MainToolbarButtons, Page2DPaletteButtons, Page3DPaletteButtons);
  // The palettes by default: Sphere is a 3D page's only, Line both pages' (2D first).
  EXPECT_EQ(MenuImageOfCommand(40009, 3, main, count2D), 21 + main + count2D);
  EXPECT_EQ(MenuImageOfCommand(40009, 2, main, count2D), 0);
  EXPECT_EQ(MenuImageOfCommand(40149, 4, main, count2D), 1 + main);
}

TEST_F(MenuDrawing, PainterLoadsTheStripsAndEveryButtonHasAPictureOfItsOwn)
{
  // With true the painter loads the three strips into one image list; the bare painter at the end
  // gets false and its list stays empty.
  cMenuBitmap painter(true);
  struct Case {
    const char *what;
    int strip;
    const ToolbarButtonEntry *buttons;
    int loaded;
  };
  const Case cases[] = {{"main", kMainToolbarStrip, MainToolbarButtons, painter.MainCount()},
                        {"2D pages", kPage2DStrip, Page2DPaletteButtons, painter.Page2DCount()},
                        {"3D pages", kPage3DStrip, Page3DPaletteButtons, painter.Page3DCount()}};
  for (const Case &c : cases) {
    // The names give the expected size of a strip and tell which of its pictures are blank, so the
    // tables are checked against the strip itself.
    const std::vector<std::string> &names = IconStripNames(c.strip);
    const int strip = static_cast<int>(names.size());
    EXPECT_EQ(c.loaded, strip) << c.what;
    // Each button shows a picture of its strip that no other button of the table shows, never the
    // blank one; every other picture of the strip is blank.
    std::set<int> used;
    // The entry with id 0 ends the table. Entries with image 0 are passed over because they show
    // no picture.
    for (const ToolbarButtonEntry *e = c.buttons; e->id != 0; ++e)
      if (e->image != 0) {
        // An assertion rather than an expectation, because the index is used on the names in the
        // next line.
        ASSERT_LT(e->image, strip) << c.what << " " << e->id;
        EXPECT_NE(names[e->image], "blank") << c.what << " " << e->id;
        // insert reports false for a number already in the set, which reveals two buttons sharing
        // one picture.
        EXPECT_TRUE(used.insert(e->image).second) << c.what << ": image " << e->image << " twice";
      }
    // Works both ways: an unused picture must be blank, and a used one must not be. A picture
    // added to a strip without a button therefore fails here.
    for (int k = 0; k < strip; ++k)
      EXPECT_EQ(used.count(k) == 0, names[k] == "blank") << c.what << ": picture " << k << " " << names[k];
  }
  // The joined list must hold exactly the three strips, since the image numbers of the 2D and 3D
  // commands are offset by the counts of the strips before them.
  EXPECT_EQ(ImageList_GetImageCount(painter.Images()),
            painter.MainCount() + painter.Page2DCount() + painter.Page3DCount());
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(painter.Images(), &cx, &cy));
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 16);
  cMenuBitmap bare(false);
  EXPECT_EQ(ImageList_GetImageCount(bare.Images()), 0);
}

// ---------------------------------------------------------------------------------------------
// Owner-drawn items

TEST_F(MenuDrawing, SetOwnerDrawFollowsTheMenuSkinSetting)
{
  for (bool skin : {true, false}) {
    MenuSkin = skin;
    // Once appended with MF_POPUP the submenu belongs to the menu, and DestroyMenu on the menu
    // destroys it as well. It needs no call of its own.
    HMENU sub = CreatePopupMenu();
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 40001, "&Nouveau\tCtrl+N");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_POPUP, reinterpret_cast<uintptr_t>(sub), "&Plus");
    // This item is owner-drawn from the start, so with the skin off the test shows that
    // SetOwnerDraw also removes the flag and does not merely leave it alone.
    AppendMenu(menu, MF_STRING | MF_OWNERDRAW, 12, "Outil");
    cMenuBitmap painter(false);
    painter.SetOwnerDraw(menu);
    const UINT drawn = skin ? MFT_OWNERDRAW : 0;
    // A separator keeps its own type bit beside the owner-draw bit. The submenu item has no type
    // bit of its own and is recognised by its handle.
    const UINT types[] = {drawn, MFT_SEPARATOR | drawn, drawn, drawn};
    for (UINT i = 0; i < 4; ++i) {
      MENUITEMINFO info;
      info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU;
      ASSERT_TRUE(GetMenuItemInfo(menu, i, true, &info));
      EXPECT_EQ(info.fType, types[i]) << "item " << i << (skin ? " skin on" : " skin off");
      // The item data carries the menu's handle with the skin on or off. WM_DRAWITEM passes this
      // value on as itemData, where the drawing code finds the menu.
      EXPECT_EQ(info.dwItemData, reinterpret_cast<uintptr_t>(menu)) << "item " << i;
    }
    // Changing the type must lose neither the submenu nor the text, accelerator part included.
    EXPECT_EQ(GetSubMenu(menu, 2), sub);
    char text[64];
    GetMenuString(menu, 40001, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Nouveau\tCtrl+N");
    DestroyMenu(menu);
  }
  // MenuSkin is global and the loop ends with it off, so it is set back for the tests that follow.
  MenuSkin = true;
  EXPECT_GT(MenuGlyphCellWidth, 8 * 3); // "12345678" in the interface font
}

// The owner window hands WM_DRAWITEM of menus to the painter.
cMenuBitmap *gPainter = nullptr;
// Handed to DrawItem with each menu item and decides which command tables are searched; SetUp sets
// it back to 0.
int gContext = 0;

// A window procedure is a plain function and cannot reach the fixture, so the painter and the
// context come through the two globals. Everything that is not a menu item goes to DefWindowProc.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  // The pointer is null outside a running test, when messages may still arrive while the window is
  // created or destroyed.
  if (m == WM_DRAWITEM && gPainter) {
    auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(l);
    // WM_DRAWITEM is also sent for owner-drawn controls such as buttons and lists, whose data is
    // not a menu handle.
    if (draw->CtlType == ODT_MENU)
      return gPainter->DrawItem(draw, gContext);
  }
  return DefWindowProc(h, m, w, l);
}

// Gives each test an owner window, a four-item menu and a painter with loaded strips. Draw sends
// an item through the window as a real menu would, and band and normal hold the colours expected
// in the result.
class MenuItems : public MenuDrawing {
protected:
  static void SetUpTestSuite()
  {
    // This static method hides the one of the base class, so the base has to be called by hand.
    // The window class is registered here because once is enough for the whole suite.
    QtTestFixture::SetUpTestSuite();
    RegisterWindowClass("MenuPainterOwner", &OwnerProc);
  }
  void SetUp() override
  {
    // The order matters: the scheme is chosen, then applied, and only then is its dialog colour
    // used for the brush. The expected band colour is read from that brush further down.
    ColorScheme = 1;
    ApplyColorScheme();
    ReplaceDialogBrush(SchemeDialogColor);
    owner = CreateWindowEx(0, "MenuPainterOwner", "owner", WS_POPUP, 0, 0, 50, 50, nullptr, 0, nullptr);
    menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 40001, "&Nouveau\tCtrl+N");
    AppendMenu(menu, MF_STRING, 12, "Outil");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, 40002, "Ouvrir");
    // Called after the last AppendMenu, because it works on the items the menu holds at that
    // moment.
    painter.SetOwnerDraw(menu);
    gPainter = &painter;
    gContext = 0;
    band = DialogBrushColor;
    const COLORREF m = GetSysColor(COLOR_MENU);
    // The expected background is the mean of the band colour and the system menu colour, channel
    // by channel and rounded down: 200 and 241 give 220.
    normal = RGB(((band & 0xFF) + (m & 0xFF)) / 2, (((band >> 8) & 0xFF) + ((m >> 8) & 0xFF)) / 2,
                 (((band >> 16) & 0xFF) + ((m >> 16) & 0xFF)) / 2);
  }
  void TearDown() override
  {
    // Cleared before the window is destroyed, so that a late message cannot reach the painter,
    // which ends with the fixture.
    gPainter = nullptr;
    // The table is global and one test adds a program for id 12; left in place, it would draw into
    // the empty band that other tests expect.
    MenuIconTable.clear();
    DestroyMenu(menu);
    DestroyWindow(owner);
    // Back to scheme 0 and a black brush, because colours and brush are shared with the rest of
    // the program.
    ColorScheme = 0;
    ApplyColorScheme();
    ReplaceDialogBrush(RGB(0, 0, 0));
  }
  // Draws an item into rows 22 to 43 of a 200 x 44 picture through the owner's WM_DRAWITEM.
  QImage Draw(UINT id, UINT state)
  {
    // The upper 22 rows stay outside the item, which lets a test see drawing above its rectangle
    // or drawing that assumes a top of 0.
    HBITMAP picture = CreateCompatibleBitmap(nullptr, 200, 44);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemID = id;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = state;
    // For menus Windows passes the menu handle in hwndItem, although the field is typed as a
    // window.
    draw.hwndItem = reinterpret_cast<HWND>(menu);
    draw.rcItem = RECT{0, 22, 200, 44};
    draw.itemData = reinterpret_cast<uintptr_t>(menu);
    // The 1 is what DrawItem returned through OwnerProc, so this also shows that the message was
    // handled.
    EXPECT_EQ(SendDrawItem(owner, picture, &draw), 1);
    QImage image = *QImageOfBitmap(picture);
    DeleteObject(picture);
    return image;
  }
  static COLORREF At(const QImage &image, int x, int y)
  {
    // QRgb keeps red in its high colour byte and COLORREF in its lowest, so the channels are taken
    // apart and put together again rather than cast.
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }
  // Whether any pixel of the area differs from `colour`.
  static bool Marked(const QImage &image, int left, int top, int right, int bottom, COLORREF colour)
  {
    // Right and bottom are left out, as in a RECT, so neighbouring areas can share an edge value.
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (At(image, x, y) != colour)
          return true;
    return false;
  }
  HWND owner = nullptr;
  HMENU menu = nullptr;
  cMenuBitmap painter{true};
  COLORREF band = 0, normal = 0;
};

TEST_F(MenuItems, ItemsFillTheirBandAndBackgroundByState)
{
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  auto darker = [](COLORREF c) {
    // A channel above 15 drops by 15 and a smaller one stays as it is, so it cannot fall below
    // zero: 200 becomes 185, while 10 stays 10.
    auto ch = [](int v) { return v > 15 ? v - 15 : v; };
    return RGB(ch(c & 0xFF), ch((c >> 8) & 0xFF), ch((c >> 16) & 0xFF));
  };
  // Selection alone gives the highlight colour. Selected together with greyed or disabled gives
  // only a darker normal background, and greyed alone changes nothing behind the text.
  struct {
    UINT state;
    COLORREF background;
  } cases[] = {
      {0, normal},
      {ODS_SELECTED, highlight},
      {ODS_SELECTED | ODS_GRAYED, darker(normal)},
      {ODS_SELECTED | ODS_DISABLED, darker(normal)},
      {ODS_GRAYED, normal},
  };
  for (const auto &c : cases) {
    // Item 12 has neither a tab in its text nor a command image, so the band and the right part
    // must stay plain in every state.
    const QImage image = Draw(12, c.state);
    EXPECT_EQ(At(image, 199, 23), c.background) << c.state;
    // Across the item, columns 0 to 22 are the band, 23 a dark line, 24 a light line, and the
    // state's background begins at 25.
    EXPECT_EQ(At(image, 5, 30), band) << c.state;
    EXPECT_EQ(At(image, 23, 30), SchemeShadowColor) << c.state;
    EXPECT_EQ(At(image, 24, 30), SchemeLightColor) << c.state;
    EXPECT_EQ(At(image, 25, 30), c.background) << c.state;
    EXPECT_EQ(At(image, 100, 10), RGB(0, 0, 0)) << "above the item rectangle";
    EXPECT_TRUE(Marked(image, 31, 22, 120, 44, c.background)) << "label of state " << c.state;
    EXPECT_FALSE(Marked(image, 130, 22, 200, 44, c.background)) << "no accelerator without a tab";
  }
  // Greyed text is lighter than normal text.
  auto darkest = [](const QImage &image) {
    // Starts at the highest possible brightness, so any pixel of the label area can lower it.
    int low = 765;
    for (int y = 22; y < 44; ++y)
      for (int x = 31; x < 120; ++x)
        low = std::min(low, Brightness(At(image, x, y)));
    return low;
  };
  // The margin of 100 on the scale to 765 asks for a clear difference, not just a rounding step
  // between the two text colours.
  EXPECT_LT(darkest(Draw(12, 0)) + 100, darkest(Draw(12, ODS_GRAYED)));
}

TEST_F(MenuItems, AcceleratorsImagesChecksAndIconProgramsShowInTheBand)
{
  // The accelerator text right-aligned before the check-mark width.
  const QImage newItem = Draw(40001, 0);
  // The width of a check mark is kept free at the right edge, and the accelerator text ends where
  // that space begins.
  const int right = 200 - GetSystemMetrics(SM_CXMENUCHECK);
  EXPECT_TRUE(Marked(newItem, right - 40, 22, right, 44, normal));
  EXPECT_FALSE(Marked(newItem, right + 1, 22, 200, 44, normal));
  // The command's image from the main strip at (3, 3) in the item, drawn transparently on the band.
  bool drawn = false;
  // With no background colour set, ImageList_GetPixel returns CLR_NONE for a masked pixel instead
  // of the colour that would fill it. The call returns the old colour, which is put back after the
  // loop.
  const COLORREF listBackground = ImageList_SetBkColor(painter.Images(), CLR_NONE); // to read the mask
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const COLORREF expected = ImageList_GetPixel(painter.Images(), 1, x, y);
      // A masked pixel must show the band through it. Row 25 is the item's top at 22 plus the
      // offset of 3, and image 1 is the one the main table gives for 40001.
      EXPECT_EQ(At(newItem, 3 + x, 25 + y), expected == CLR_NONE ? band : expected) << x << "," << y;
      // Records that the image has at least one visible pixel; a fully transparent one would
      // otherwise pass the comparison against a plain band.
      drawn = drawn || expected != CLR_NONE;
    }
  ImageList_SetBkColor(painter.Images(), listBackground);
  EXPECT_TRUE(drawn);
  // A checked item shows the check mark instead.
  const QImage checked = Draw(40001, ODS_CHECKED);
  EXPECT_TRUE(Marked(checked, 0, 22, 23, 44, band));
  EXPECT_NE(At(checked, 10, 33), At(newItem, 10, 33));
  // An id below 1001 shows nothing without an icon program, and its program with one.
  EXPECT_FALSE(Marked(Draw(12, 0), 0, 22, 23, 44, band));
  // With its origin at (3,41) the window spans rows 26 to 41 and its title bar rows 26 to 31. Row
  // 28 is therefore white and row 36 shows the band.
  MenuIconTable[12] = Program({'f', 0, 0, 0, 15, 15, 15, 15, 0, 'h', 0, 10, 15, 15});
  const QImage program = Draw(12, 0);
  EXPECT_LT(Brightness(At(program, 3, 35)), 60);              // left side, origin (3, 44 - 3)
  EXPECT_EQ(At(program, 10, 28), RGB(255, 255, 255));         // the title bar
  EXPECT_EQ(At(program, 10, 36), band);                       // inside the window
  // 'l' draws from the first toolbar of the active page, which the main window tells.
  HIMAGELIST pageImages = ImageList_Create(15, 15, ILC_COLOR32, 2, 1);
  QImage strip(30, 15, QImage::Format_RGB32);
  // Both images are the same green, so the check is about where the list comes from and not about
  // the index.
  strip.fill(QColor(0, 160, 0));
  HBITMAP bitmap = CreateBitmapFromQImage(strip);
  ImageList_Add(pageImages, bitmap, nullptr);
  MenuIconTable[12] = Program({'l', 1});
  EXPECT_EQ(At(Draw(12, 0), 10, 33), band) << "no page";
  // The function is asked for the list when an item is drawn, so setting it affects the very next
  // Draw.
  SetActivePageToolbarImages([pageImages] { return pageImages; });
  EXPECT_EQ(At(Draw(12, 0), 10, 33), RGB(0, 160, 0));
  // Removed before the list is destroyed, otherwise a later 'l' program would be given a dead
  // handle.
  SetActivePageToolbarImages(nullptr);
  ImageList_Destroy(pageImages);
  DeleteObject(bitmap);
}

TEST_F(MenuItems, SeparatorsAreEtchedAcrossTheirMiddle)
{
  // The first round is a real separator, recognised with id 0 in the menu; the second has an
  // ordinary id but no menu to look it up in.
  for (HMENU handle : {menu, static_cast<HMENU>(nullptr)}) {
    HBITMAP picture = CreateCompatibleBitmap(nullptr, 200, 44);
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_MENU;
    draw.itemID = handle ? 0 : 40002; // an id without a menu handle is a separator too
    // Eight rows, 22 to 29, with the middle at 22 + 4 = 26. The dark line lies just above it at 25
    // and the light line on it at 26.
    draw.rcItem = RECT{0, 22, 200, 30};
    draw.itemData = reinterpret_cast<uintptr_t>(handle);
    SendDrawItem(owner, picture, &draw);
    const QImage image = *QImageOfBitmap(picture);
    DeleteObject(picture);
    EXPECT_EQ(At(image, 100, 23), normal);
    EXPECT_EQ(At(image, 100, 25), SchemeShadowColor);
    EXPECT_EQ(At(image, 100, 26), SchemeLightColor);
    EXPECT_EQ(At(image, 100, 27), normal);
    EXPECT_EQ(At(image, 10, 25), band);
    // The vertical pair of lines beside the band runs through the separator too, so the band looks
    // unbroken from item to item.
    EXPECT_EQ(At(image, 23, 27), SchemeShadowColor);
    EXPECT_EQ(At(image, 24, 27), SchemeLightColor);
    EXPECT_EQ(At(image, 100, 31), RGB(0, 0, 0)) << "below the item rectangle";
  }
}

// ---------------------------------------------------------------------------------------------
// Icons

TEST_F(MenuDrawing, GlyphImagesAreTintedOnTheListBackground)
{
  // Three different channel values, so that a mix-up of red and blue in the tinting would show in
  // the limits below.
  const COLORREF face = RGB(240, 230, 200);
  cImageList list(18, 18, ILC_COLOR8 | ILC_MASK, 8, 1, face);
  EXPECT_EQ(list.AddGlyph(0xE74E), 0);
  // This code has no picture of its own and must come out the same as kUnknownGlyph, which is
  // added next for comparison.
  EXPECT_EQ(list.AddGlyph(0x1234), 1);
  EXPECT_EQ(list.AddGlyph(kUnknownGlyph), 2);
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 3);
  ImageList_SetBkColor(list.Handle(), CLR_NONE); // to read the mask
  // One flag must hold for every pixel and the other needs a single difference, so they start from
  // opposite values.
  bool same = true, differs = false;
  int dark = 0;
  for (int y = 0; y < 18; ++y)
    for (int x = 0; x < 18; ++x) {
      same = same && ImageList_GetPixel(list.Handle(), 1, x, y) == ImageList_GetPixel(list.Handle(), 2, x, y);
      differs = differs || ImageList_GetPixel(list.Handle(), 0, x, y) != ImageList_GetPixel(list.Handle(), 2, x, y);
      const COLORREF c = ImageList_GetPixel(list.Handle(), 0, x, y);
      if (c == CLR_NONE)
        continue;
      // The background colour scaled by brightness: no channel above the background's.
      EXPECT_LE(c & 0xFF, face & 0xFF);
      EXPECT_LE((c >> 8) & 0xFF, (face >> 8) & 0xFF);
      EXPECT_LE((c >> 16) & 0xFF, (face >> 16) & 0xFF);
      // The comparison adds 1 or 0, counting the clearly dark pixels; a tint that only repeats the
      // background would leave the count at 0.
      dark += Brightness(c) < 300;
    }
  EXPECT_TRUE(same) << "an unknown glyph draws the help glyph";
  EXPECT_TRUE(differs);
  EXPECT_GT(dark, 10);
  EXPECT_EQ(ImageList_GetPixel(list.Handle(), 0, 0, 0), CLR_NONE); // the background is the mask
  EXPECT_EQ(AddGlyphImage(nullptr, 0xE74E), -1);
}

TEST_F(MenuDrawing, EveryPictureOfEveryStripAndGlyphDraws)
{
  const COLORREF face = RGB(10, 20, 30);
  std::vector<std::string> names;
  // insert needs both iterators from one container, so this relies on IconStripNames giving the
  // same vector on both calls.
  for (int strip : {kMainToolbarStrip, kPage2DStrip, kPage3DStrip, kTabKindStrip})
    names.insert(names.end(), IconStripNames(strip).begin(), IconStripNames(strip).end());
  for (unsigned code : {0xE74Eu, 0xE715u, 0xE8C8u, 0xE70Fu, 0xE7ADu, 0xE896u, 0xE894u, 0xE724u, kUnknownGlyph})
    names.emplace_back(GlyphIconName(code));
  names.emplace_back("modelith");
  for (const std::string &name : names) {
    // Stops the test at the first missing picture, since the drawing after it would have nothing
    // to work with.
    ASSERT_FALSE(IconSvg(name).empty()) << name;
    HBITMAP bitmap = RenderIconBitmap(name, 22, face);
    ASSERT_TRUE(bitmap) << name;
    EXPECT_EQ(GetBitmapSize(bitmap).cx, 22);
    bool marked = false;
    for (int y = 0; y < 22 && !marked; ++y)
      for (int x = 0; x < 22 && !marked; ++x)
        marked = GetBitmapPixel(bitmap, x, y) != face;
    // Exactly the picture called "blank" must leave the face colour untouched; any other that
    // draws nothing is an error.
    EXPECT_EQ(marked, name != "blank") << name;
    DeleteObject(bitmap);
  }
  // Unknown names and strip numbers give a null bitmap or an empty list, which callers can test
  // for.
  EXPECT_FALSE(RenderIconBitmap("no such picture", 22, face));
  EXPECT_TRUE(IconStripNames(4242).empty());

  HBITMAP strip = LoadIconStripBitmap(kMainToolbarStrip, 22, face);
  ASSERT_TRUE(strip);
  // The pictures lie side by side, each as wide as the strip is high, so the width is 22 times
  // their number.
  EXPECT_EQ(GetBitmapSize(strip).cx, 22 * static_cast<int>(IconStripNames(kMainToolbarStrip).size()));
  EXPECT_EQ(GetBitmapSize(strip).cy, 22);
  DeleteObject(strip);
  EXPECT_FALSE(LoadIconStripBitmap(4242, 22, face));
  EXPECT_FALSE(ProgramIcon().isNull());
  EXPECT_NE(ProgramIconSvg().find("<svg"), std::string_view::npos);
}

TEST_F(MenuDrawing, TabImagesStandForThePageKinds)
{
  HIMAGELIST tabs = CreateTabKindImages(RGB(200, 200, 200));
  // Image 0 is part of the count but is not compared below; the loop covers the pairs 1-2, 1-3 and
  // 2-3.
  ASSERT_EQ(ImageList_GetImageCount(tabs), 4);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(tabs, &cx, &cy);
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(cy, 15);
  // Images 1, 2, 3 (2D page, 3D page, note page) differ from one another.
  for (int a = 1; a <= 3; ++a)
    for (int b = a + 1; b <= 3; ++b) {
      bool differs = false;
      for (int y = 0; y < cy && !differs; ++y)
        for (int x = 0; x < cx && !differs; ++x)
          differs = ImageList_GetPixel(tabs, a, x, y) != ImageList_GetPixel(tabs, b, x, y);
      EXPECT_TRUE(differs) << a << " and " << b;
    }
  EXPECT_EQ(AddIconStrip(tabs, 4242), 0);
  ImageList_Destroy(tabs);
  EXPECT_EQ(AddIconStrip(tabs, kTabKindStrip), 0);
}

TEST_F(MenuDrawing, StripsDrawnAheadGiveTheSamePixelsAndOnlyForTheirOwnTerms)
{
  // Each list is filled once with nothing drawn ahead (the reference), then after a strip was
  // drawn ahead for the case's terms, then once more (nothing is kept from the one before); every
  // pixel of every image agrees with the reference.
  struct Case {
    const char *what;
    // The ahead fields are the terms given to PrepareIconStrip, the others those of the list that
    // is filled afterwards. Only the first two cases have both alike.
    int aheadStrip, aheadWidth, aheadHeight;
    COLORREF aheadBackground;
    int strip, width, height;
    COLORREF background;
  };
  const COLORREF blue = RGB(200, 209, 224), grey = RGB(196, 196, 196);
  const Case cases[] = {
      {"toolbar, same terms", kMainToolbarStrip, 22, 22, blue, kMainToolbarStrip, 22, 22, blue},
      {"tabs, same terms", kTabKindStrip, 16, 15, grey, kTabKindStrip, 16, 15, grey},
      {"another background", kMainToolbarStrip, 22, 22, blue, kMainToolbarStrip, 22, 22, grey},
      {"another size", kMainToolbarStrip, 22, 22, blue, kMainToolbarStrip, 16, 16, blue},
      {"another strip", kMainToolbarStrip, 22, 22, blue, kTabKindStrip, 22, 22, blue},
  };
  const auto filled = [](int strip, int width, int height, COLORREF background) {
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 0, 1);
    // AddIconStrip is given only the list and the strip number, so size and background have to be
    // set on the list before the call.
    ImageList_SetBkColor(list, background);
    AddIconStrip(list, strip);
    return list;
  };
  for (const Case &c : cases) {
    // Must be filled before PrepareIconStrip is called, as it is the measure for the two lists
    // after it.
    HIMAGELIST reference = filled(c.strip, c.width, c.height, c.background);
    PrepareIconStrip(c.aheadStrip, c.aheadWidth, c.aheadHeight, c.aheadBackground);
    HIMAGELIST ahead = filled(c.strip, c.width, c.height, c.background);
    // The second filling shows that a strip drawn ahead and already used once does not spoil the
    // next one.
    HIMAGELIST again = filled(c.strip, c.width, c.height, c.background);
    const int count = ImageList_GetImageCount(reference);
    // Counts are settled before any pixel is read: empty lists would otherwise agree without
    // comparing anything, and shorter ones would be read past their end.
    ASSERT_EQ(count, static_cast<int>(IconStripNames(c.strip).size())) << c.what;
    ASSERT_EQ(ImageList_GetImageCount(ahead), count) << c.what;
    ASSERT_EQ(ImageList_GetImageCount(again), count) << c.what;
    int differing = 0;
    for (int k = 0; k < count; ++k)
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const COLORREF want = ImageList_GetPixel(reference, k, x, y);
          differing += ImageList_GetPixel(ahead, k, x, y) != want;
          differing += ImageList_GetPixel(again, k, x, y) != want;
        }
    EXPECT_EQ(differing, 0) << c.what;
    ImageList_Destroy(reference);
    ImageList_Destroy(ahead);
    ImageList_Destroy(again);
  }
}

TEST_F(MenuDrawing, StripsAreThePicturesDrawnSideBySideOnTheirBackground)
{
  // Every pixel of a strip is the one its pictures give drawn side by side, anti-aliased and in
  // proportion, onto a picture of the background with its own alpha channel (each strip, two
  // sizes, three backgrounds: the colour schemes' faces and white).
  int differing = 0, compared = 0;
  for (const int strip : {kMainToolbarStrip, kPage2DStrip, kPage3DStrip, kTabKindStrip})
    for (const int size : {16, 22})
      for (const COLORREF background : {RGB(200, 209, 224), RGB(196, 196, 196), RGB(255, 255, 255)}) {
        SCOPED_TRACE(testing::Message() << "strip " << strip << ", size " << size << ", background " << background);
        const std::vector<std::string> &names = IconStripNames(strip);
        QImage expected(size * static_cast<int>(names.size()), size, QImage::Format_ARGB32);
        // COLORREF holds red in its lowest byte, so the channels are passed to QColor one by one.
        expected.fill(QColor(background & 0xFF, (background >> 8) & 0xFF, (background >> 16) & 0xFF));
        {
          // The inner block ends the painter before the pixels are read, so that all drawing on
          // the image is finished.
          QPainter p(&expected);
          for (size_t k = 0; k < names.size(); ++k) {
            const std::string_view svg = IconSvg(names[k]);
            QSvgRenderer picture(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
            // A picture that cannot be drawn leaves its cell in the background colour. The index
            // still moves on, so the pictures after it keep their places.
            if (svg.empty() || !picture.isValid())
              continue;
            picture.setAspectRatioMode(Qt::KeepAspectRatio);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // Cell k starts at k * size: at size 22 the third picture covers columns 44 to 65.
            picture.render(&p, QRectF(static_cast<int>(k) * size, 0, size, size));
          }
        }
        HBITMAP bitmap = LoadIconStripBitmap(strip, size, background);
        ASSERT_NE(bitmap, nullptr);
        for (int y = 0; y < expected.height(); ++y)
          for (int x = 0; x < expected.width(); ++x, ++compared) {
            const QRgb want = expected.pixel(x, y);
            differing += GetBitmapPixel(bitmap, x, y) != RGB(qRed(want), qGreen(want), qBlue(want));
          }
        DeleteObject(bitmap);
      }
  // Guards against a run in which the strips were empty and nothing was compared.
  EXPECT_GT(compared, 0);
  EXPECT_EQ(differing, 0);
}

TEST_F(MenuDrawing, ThemeIconsStandInOnlyWhenAskedAndOursRemainTheFallback)
{
  // A theme holding one picture, "document-new", plain red.
  const std::filesystem::path root = mdlt::testing::MakeTempDir("h18-theme");
  std::filesystem::create_directories(root / "studio-test" / "22x22" / "actions");
  // The stream is a temporary and closes at the end of this statement, so the file is complete on
  // disk before the theme is read.
  std::ofstream(root / "studio-test" / "index.theme")
      << "[Icon Theme]\nName=studio-test\nDirectories=22x22/actions\n\n[22x22/actions]\nSize=22\nType=Fixed\n";
  QImage red(22, 22, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString((root / "studio-test" / "22x22" / "actions" / "document-new.png").string())));
  // Search paths and theme name are global to the application, so both are kept here and put back
  // at the end.
  const QStringList oldPaths = QIcon::themeSearchPaths();
  const QString oldName = QIcon::themeName();
  QIcon::setThemeSearchPaths({QString::fromStdString(root.string())});
  QIcon::setThemeName("studio-test");

  auto centre = [](std::string_view name) {
    // Drawn on black at 22 pixels, the size of the theme's folder; the pixel at (11,11) then tells
    // the plain red picture from the built-in one.
    HBITMAP bitmap = RenderIconBitmap(name, 22, RGB(0, 0, 0));
    const COLORREF c = GetBitmapPixel(bitmap, 11, 11);
    DeleteObject(bitmap);
    return c;
  };
  const COLORREF ours = centre("new");
  EXPECT_NE(ours, RGB(255, 0, 0));
  // UseThemeIcons returns the setting that held before the call: false here, and true when it is
  // switched off again below.
  EXPECT_FALSE(UseThemeIcons(true));
  EXPECT_EQ(centre("new"), RGB(255, 0, 0));
  const COLORREF open = centre("open"); // not in the theme: ours
  EXPECT_TRUE(UseThemeIcons(false));
  // "open" has the same centre with the theme on and off, which shows that a picture the theme
  // lacks comes from the built-in set.
  EXPECT_EQ(centre("open"), open);
  EXPECT_EQ(centre("new"), ours);

  QIcon::setThemeSearchPaths(oldPaths);
  QIcon::setThemeName(oldName);
}

} // namespace
