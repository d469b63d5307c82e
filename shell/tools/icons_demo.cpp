// Draws the studio's icons and a menu drawn by the menu painter into one picture, as a person
// would see them (not a test): the main toolbar strip at 22 and 16 pixels, the tab images, the
// icon glyphs at 18 pixels, the program icon, and a popup with plain, selected, greyed, checked
// and separator items, an accelerator text and an icon program.
// Run: QT_QPA_PLATFORM=offscreen icons_demo out.png [scheme] (1 Blue ... 5 Dark gray, 0 native).
#include "MenuBitmap.h"
#include "StudioIcons.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "cDlg.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

QImage Copy(HBITMAP bitmap)
{
  const QImage *image = QImageOfBitmap(bitmap);
  QImage out = image ? *image : QImage();
  DeleteObject(bitmap);
  return out;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2) {
    std::fprintf(stderr, "usage: icons_demo out.png [scheme]\n");
    return 2;
  }
  QApplication app(argc, argv);
  ColorScheme = argc > 2 ? std::atoi(argv[2]) : 0;
  ApplyColorScheme();
  ReplaceDialogBrush(SchemeDialogColor);
  QImage sheet(720, 420, QImage::Format_ARGB32);
  sheet.fill(QColor(240, 240, 240));
  QPainter p(&sheet);
  const COLORREF face = RGB(240, 240, 240);
  p.drawImage(4, 4, Copy(LoadIconStripBitmap(kMainToolbarStrip, 22, face)));
  p.drawImage(4, 32, Copy(LoadIconStripBitmap(kMainToolbarStrip, 16, face)));
  p.drawImage(4, 54, Copy(LoadIconStripBitmap(kTabKindStrip, 16, face)));
  const unsigned glyphs[] = {0xE74E, 0xE715, 0xE8C8, 0xE70F, 0xE7AD, 0xE896, 0xE894, 0xE897, 0x1234};
  HIMAGELIST list = ImageList_Create(18, 18, ILC_COLOR8 | ILC_MASK, 8, 1);
  ImageList_SetBkColor(list, face);
  for (unsigned code : glyphs)
    AddGlyphImage(list, code);
  for (int i = 0; i < ImageList_GetImageCount(list); ++i)
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 18; ++x) {
        const COLORREF c = ImageList_GetPixel(list, i, x, y);
        if (c != CLR_NONE)
          sheet.setPixel(100 + i * 22 + x, 54 + y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
      }
  ImageList_Destroy(list);
  p.drawPixmap(4, 80, ProgramIcon().pixmap(64, 64));

  // A popup drawn item by item.
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, 40001, "&Nouveau");
  AppendMenu(menu, MF_STRING, 40002, "&Ouvrir...\tCtrl+O");
  AppendMenu(menu, MF_STRING, 40003, "&Enregistrer\tCtrl+S");
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenu(menu, MF_STRING | MF_CHECKED, 40337, "&Pavé Numérique");
  AppendMenu(menu, MF_STRING | MF_GRAYED, 40036, "&Imprimer...\tCtrl+P");
  AppendMenu(menu, MF_STRING, 12, "Fenêtre (programme)");
  AppendMenu(menu, MF_STRING, 13, "Glyphe (programme)");
  MenuIconTable[12] = std::string("f\0\0\0\x0f\x0f\x0f\x0f\0h\0\x0a\x0f\x0f", 14);
  MenuIconTable[13] = std::string("g\x4e\xe7", 3);
  cMenuBitmap painter(true);
  painter.SetOwnerDraw(menu);
  const int width = 240, height = 22;
  HBITMAP picture = CreateCompatibleBitmap(nullptr, width, height * GetMenuItemCount(menu) * 2);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, picture);
  for (int i = 0, top = 0; i < GetMenuItemCount(menu); ++i) {
    const auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    for (UINT selected : {0u, 1u}) {
      DRAWITEMSTRUCT draw;
      draw.CtlType = ODT_MENU;
      draw.itemID = item->id;
      draw.itemState = (selected ? ODS_SELECTED : 0) | ((item->flags & MF_GRAYED) ? ODS_GRAYED : 0) |
                       ((item->flags & MF_CHECKED) ? ODS_CHECKED : 0);
      draw.hwndItem = reinterpret_cast<HWND>(menu);
      draw.hDC = dc;
      const int itemHeight = item->id ? height : 8;
      draw.rcItem = RECT{0, top, width, top + itemHeight};
      draw.itemData = item->data;
      painter.DrawItem(&draw, 3);
      top += itemHeight;
    }
  }
  DeleteDC(dc);
  p.drawImage(100, 80, Copy(picture));
  p.end();
  DestroyMenu(menu);
  if (!sheet.save(argv[1])) {
    std::fprintf(stderr, "icons_demo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
