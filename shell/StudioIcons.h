// The studio's icons: SVG pictures drawn for this program and kept with its sources, loaded into
// the window layer's image lists as strips (toolbars, menus, tab images), as icon glyphs (menus,
// the render toolbar) and as the program icon. A theme icon of the desktop may stand in for a
// picture when theme icons are switched on; our own picture is used otherwise and as fallback.
#pragma once

#include "cWin.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QIcon;

// One entry of a toolbar table: command id and image index. Image index 0 makes the entry a
// separator (id 0xFFFF by convention); command id 0 ends the table.
struct ToolbarButtonEntry {
  uint16_t id;
  uint16_t image;
};

// The main window's toolbar: its buttons and their images in the main strip.
extern const ToolbarButtonEntry MainToolbarButtons[];
// The tool palettes of 2D and 3D pages: their buttons and their images in the 2D and 3D page strips.
extern const ToolbarButtonEntry Page2DPaletteButtons[];
extern const ToolbarButtonEntry Page3DPaletteButtons[];

// Image strips, by the resource ids the program uses for them.
inline constexpr int kMainToolbarStrip = 168; // main toolbar (image n of MainToolbarButtons)
inline constexpr int kPage2DStrip = 169;      // docked toolbars of 2D pages
inline constexpr int kPage3DStrip = 170;      // docked toolbars of 3D pages
inline constexpr int kTabKindStrip = 120;     // tab images: image kind - 1 (2D page, 3D page, note page)
inline constexpr int kTabKindImageWidth = 16, kTabKindImageHeight = 15;

// The names of a strip's pictures in order (image 0 first); empty for an unknown strip.
const std::vector<std::string> &IconStripNames(int strip);

// The SVG text of a picture by name; empty for an unknown name.
std::string_view IconSvg(std::string_view name);
// The picture's name for an icon glyph code; codes without a picture give "help" (glyph 0xE897).
std::string_view GlyphIconName(unsigned code);
inline constexpr unsigned kUnknownGlyph = 0xE897;

// Reads the pictures of these strips now (they are read once, at their first drawing otherwise):
// start-up asks it while it waits for what needs it, since reading a picture needs no font.
void ParseIconStrips(std::initializer_list<int> strips);
// Draws a strip ahead for one picture size and background (start-up asks it while it waits for
// fontconfig): the strip's next drawing for exactly those terms, and the same picture source,
// takes it instead of drawing it again; any other drawing of the strip drops it.
void PrepareIconStrip(int strip, int width, int height, COLORREF background);

// Theme icons of the desktop may stand in for our pictures (off by default: the pictures are
// then the same everywhere). Answers the previous choice.
bool UseThemeIcons(bool use);

// Renders a picture into a bitmap of `size` x `size` composed on `background` (opaque); null for
// an unknown name. The caller deletes the bitmap.
HBITMAP RenderIconBitmap(std::string_view name, int size, COLORREF background);

// A strip as one bitmap: its pictures side by side, each `size` x `size`, composed on `background`
// (opaque); null for an unknown or empty strip. The caller deletes the bitmap. Toolbars add it
// with ImageList_AddMasked (nothing of it is the mask colour RGB(51, 153, 153)).
HBITMAP LoadIconStripBitmap(int strip, int size, COLORREF background);

// Adds a strip to an image list at the list's image size, composed on the list's background
// colour (the menu colour when it has none). Answers the number of images added (0 for an
// unknown strip or a dead list).
int AddIconStrip(HIMAGELIST list, int strip);

// Adds one icon glyph (the picture of GlyphIconName) to the list: drawn dark on the list's
// background colour, that colour the mask. Answers the new image's index, -1 for a dead list.
int AddGlyphImage(HIMAGELIST list, unsigned code);

// An image list of one image size (destroyed with the object), which also takes icon glyphs.
class cImageList {
public:
  cImageList(int width, int height, UINT flags, int initial, int grow, COLORREF background);
  cImageList(const cImageList &) = delete;
  cImageList &operator=(const cImageList &) = delete;
  virtual ~cImageList();
  // Adds the glyph as one new image; answers its index (-1 when the list is gone).
  int AddGlyph(unsigned code) { return AddGlyphImage(list, code); }
  HIMAGELIST Handle() const { return list; }
  int width, height;

private:
  HIMAGELIST list;
};

// Draws an icon glyph in one colour into `square` of the context (its dark parts in `colour`, the
// light ones leaving what is below), anti-aliased. False for a dead context.
bool DrawGlyph(HDC dc, unsigned code, const RECT &square, COLORREF colour);

// An image list with the tab images of the page kinds (16 x 15, image kind - 1).
HIMAGELIST CreateTabKindImages(COLORREF background);

// The program icon (window icon, desktop entry; needs the Qt application), and its SVG text for
// files written out.
QIcon ProgramIcon();
std::string_view ProgramIconSvg();
