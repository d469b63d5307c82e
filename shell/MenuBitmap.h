// Menus drawn by the program: an icon band on the left with the command's toolbar image, a
// small vector icon or an icon glyph for the items of script and tool popups, check marks, the
// label and the accelerator text, and etched separators. Also the small icon programs that tools
// hand over for their popup items.
#pragma once

#include "StudioIcons.h"

#include "WinPaint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Setting "MENU_SKIN": menus are owner-drawn with icons (filled by the settings loader).
extern bool MenuSkin;

// Icon programs of popup items, by menu item id (ids below 1001). Tools fill it just before they
// show a popup; the code that shows the popup clears it afterwards.
extern std::map<int, std::string> MenuIconTable;

// The width of "12345678" in the user-interface font, measured by the first SetOwnerDraw of the
// run (0 before); the owner window's item measuring uses it.
extern int MenuGlyphCellWidth;

// ---------------------------------------------------------------------------------------------
// Icon programs: a byte string read from the start, drawn in the 15 x 15 square above the origin
// (x0, y0) (the bottom-left corner of the item's icon square; y grows upwards in the program).
//   byte <= 100 (signed; negative too): it and the next byte are dx, dy of a point (x0+dx, y0-dy)
//   'e' 'f' 'h' 'i' 'j' 'k': draw the pending command, make this one pending, clear the points
//       e closed polygon (2+ points), f polyline (2+), h filled rectangle (2: bottom-left, top-right),
//       i rectangle outline (2), j ellipse in the box of two points (2), k dot around a point (1+)
//   'g' lo hi: glyph lo + 256 hi of the icon font in the square; clears the points
//   'l' k: image k of the active page's first toolbar, scaled into the square
//   bytes above 'l' are ignored; at the end the pending command is drawn.
// What an icon program draws with (a device context in the program, a recorder in tests).
class cIconPainter {
public:
  virtual ~cIconPainter() = default;
  // Outline black, 1 pixel; fill white.
  virtual void Polygon(const std::vector<POINT> &points) = 0;
  virtual void Polyline(const std::vector<POINT> &points) = 0;
  virtual void Rectangle(POINT bottomLeft, POINT topRight, bool filled) = 0;
  virtual void Ellipse(POINT a, POINT b) = 0;
  virtual void Dot(POINT at) = 0;
  virtual void Glyph(unsigned code, const RECT &square) = 0;
  virtual void ToolbarImage(int index, const RECT &square) = 0;
};

void RunIconProgram(std::string_view program, int x0, int y0, cIconPainter &painter);

// An icon painter on a device context, anti-aliased; 'l' draws from `toolbarImages` (may be null).
class cDcIconPainter : public cIconPainter {
public:
  cDcIconPainter(HDC dc, HIMAGELIST toolbarImages) : dc(dc), toolbarImages(toolbarImages) {}
  void Polygon(const std::vector<POINT> &points) override;
  void Polyline(const std::vector<POINT> &points) override;
  void Rectangle(POINT bottomLeft, POINT topRight, bool filled) override;
  void Ellipse(POINT a, POINT b) override;
  void Dot(POINT at) override;
  void Glyph(unsigned code, const RECT &square) override;
  void ToolbarImage(int index, const RECT &square) override;

private:
  HDC dc;
  HIMAGELIST toolbarImages;
};

// ---------------------------------------------------------------------------------------------
// Which toolbar tables the menu painter looks command images up in (zero-terminated tables of
// command id and image index, as the toolbars take them). The main table defaults to
// MainToolbarButtons, the page tables to the tool palettes of 2D and 3D pages (null: none).
void SetMenuImageTables(const ToolbarButtonEntry *main, const ToolbarButtonEntry *page2D,
                        const ToolbarButtonEntry *page3D);

// The image list of the active page's first toolbar, for the icon programs' 'l' command (null
// without a page). The main window installs it; answers the one it replaces.
using ActivePageToolbarImages = std::function<HIMAGELIST()>;
ActivePageToolbarImages SetActivePageToolbarImages(ActivePageToolbarImages images);

// ---------------------------------------------------------------------------------------------
// The menu painter. The main window owns one made at start-up with the three strips; a popup
// with icon glyphs makes a temporary one without strips.
class cMenuBitmap {
public:
  explicit cMenuBitmap(bool loadStrips);
  cMenuBitmap(const cMenuBitmap &) = delete;
  cMenuBitmap &operator=(const cMenuBitmap &) = delete;
  virtual ~cMenuBitmap();

  // Every item of `menu` becomes owner-drawn (MenuSkin on) or a plain text item (off); separators
  // stay separators; each item's data becomes the menu handle. An item that cannot be changed
  // writes "Error menu info\n" to the trace.
  void SetOwnerDraw(HMENU menu);

  // Draws one menu item. `context` is the kind of the active page (0 without one; 2 a 2D page, 3
  // a 3D page, 4 a note page): it chooses the toolbar tables searched for the command's image.
  bool DrawItem(const DRAWITEMSTRUCT *draw, int context);

  HIMAGELIST Images() const { return LoadStrips(), images; }
  int MainCount() const { return LoadStrips(), mainCount; }
  int Page2DCount() const { return LoadStrips(), page2DCount; }
  int Page3DCount() const { return LoadStrips(), page3DCount; }

private:
  // The strips go into the list when it is first used (the first menu drawn), not at start-up.
  void LoadStrips() const;

  HIMAGELIST images = nullptr;
  mutable bool stripsPending = false;
  mutable int mainCount = 0, page2DCount = 0, page3DCount = 0;
};

// The image index (in a cMenuBitmap's list, strip offsets applied) that the menu shows for a
// command in a context; 0 when none. Counts are those of the strips in the list.
int MenuImageOfCommand(UINT command, int context, int mainCount, int page2DCount);
