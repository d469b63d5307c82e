// The rebar of the render-result dialog: one toolbar whose buttons come from a menu resource.
#include "cToolbarRebar.h"

#include "ResIni.h"
#include "ShellResources.h"
#include "cDlg.h"

#include "ResourceCatalogue.h"
#include "WinGdi.h"
#include "WinMenu.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// Turns the items of a menu resource into toolbar buttons and runs the modal dialog that shows
// them. LoadButtons parses each item into a command, a name and a glyph and adds the glyph's
// picture to the image list. Create then builds the rebar and its toolbar from those buttons, so
// LoadButtons has to run first. ShowRenderDialog owns the image list and lends it to the rebar
// while the dialog runs.
cGlyphAdder gAddGlyph = &AddGlyphImage;
cRenderResultDialogMaker gRenderDialogMaker;

} // namespace

// A null adder becomes the default one, so LoadButtons can call gAddGlyph without testing it.
void SetGlyphAdder(cGlyphAdder adder) { gAddGlyph = adder ? adder : &AddGlyphImage; }

cToolbarRebar::cButton cToolbarRebar::ParseItem(int command, const std::string &text)
{
  cButton b;
  b.command = command;
  const size_t open = text.find('(');
  b.name = text.substr(0, open);
  if (open != std::string::npos) {
    char *end = nullptr;
    // Reading stops at the first character that is no hex digit, so the closing bracket ends the
    // number. For "Open(" nothing is read, end stays at the start and the glyph keeps its default.
    const unsigned long code = std::strtoul(text.c_str() + open + 1, &end, 16);
    if (end != text.c_str() + open + 1 && code > 0 && code <= 0x10FFFF)
      b.glyph = static_cast<uint32_t>(code);
  }
  return b;
}

void cToolbarRebar::LoadButtons()
{
  EnsureShellResources();
  buttons.clear();
  HMENU menu = LoadMenu(kRebarMenuId);
  if (!menu)
    return;
  if (ResIniReady())
    ResIniTranslateMenu(menu, "RAY-TRACING", 1);
  // Index -1 removes every image, so the pictures added below count from 0 again.
  if (imageList)
    ImageList_Remove(imageList, -1);
  for (int k = 0, n = GetMenuItemCount(menu); k < n; ++k) {
    char text[80] = {};
    GetMenuString(menu, static_cast<UINT>(k), text, sizeof text, MF_BYPOSITION);
    cButton b = ParseItem(static_cast<int>(GetMenuItemID(menu, k)), text);
    // Create uses a button's position as its image index, so the pictures have to be added in menu
    // order, one per button.
    if (imageList)
      gAddGlyph(imageList, b.glyph);
    buttons.push_back(std::move(b));
  }
  DestroyMenu(menu);
}

HWND cToolbarRebar::Create(HWND parent)
{
  hRebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, nullptr,
                          WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_AUTOSIZE | RBS_VARHEIGHT |
                              CCS_NODIVIDER,
                          0, 0, 32, 32, parent, 0, nullptr);
  if (!hRebar)
    return nullptr;
  REBARINFO info;
  if (!SendMessage(hRebar, RB_SETBARINFO, 0, reinterpret_cast<LPARAM>(&info))) {
    DestroyWindow(hRebar);
    hRebar = nullptr;
    return nullptr;
  }
  hToolbar = CreateWindowEx(WS_EX_TOPMOST, TOOLBARCLASSNAME, nullptr, WS_CHILD | TBSTYLE_FLAT | CCS_TOP, 0, 0, 0, 0,
                            hRebar, 0, nullptr);
  if (hToolbar) {
    SendMessage(hToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessage(hToolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(imageList));
    std::string names;
    for (const cButton &b : buttons) {
      names += b.name;
      names += '\0';
    }
    // TB_ADDSTRING takes a run of null-terminated names closed by an extra null, and answers the
    // index of the first one; button 2 therefore shows string first + 2.
    names += '\0';
    const LRESULT first = buttons.empty() ? 0 : SendMessage(hToolbar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names.data()));
    std::vector<TBBUTTON> tb(buttons.size());
    for (size_t k = 0; k < buttons.size(); ++k) {
      tb[k].iBitmap = static_cast<int>(k);
      tb[k].idCommand = buttons[k].command;
      tb[k].fsState = TBSTATE_ENABLED;
      tb[k].fsStyle = BTNS_SHOWTEXT;
      tb[k].iString = first + static_cast<intptr_t>(k);
    }
    if (!tb.empty())
      SendMessage(hToolbar, TB_ADDBUTTONS, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
    SendMessage(hToolbar, TB_AUTOSIZE, 0, 0);
    ShowWindow(hToolbar, SW_SHOW);
  }
  char title[] = "Tool Bar";
  REBARBANDINFO band;
  band.fMask = RBBIM_STYLE | RBBIM_COLORS | RBBIM_TEXT | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
  band.fStyle = RBBS_CHILDEDGE | RBBS_FIXEDBMP;
  band.clrBack = SchemeFaceColor;
  band.lpText = title;
  band.hwndChild = hToolbar;
  // The high word holds the button height: 24 gives a minimum band height of 22, and with no
  // toolbar 0 - 2 is raised to 0.
  const int buttonHeight = hToolbar ? HIWORD(static_cast<uintptr_t>(SendMessage(hToolbar, TB_GETBUTTONSIZE, 0, 0))) : 0;
  band.cyMinChild = static_cast<UINT>(std::max(buttonHeight - 2, 0));
  band.cx = 250;
  SendMessage(hRebar, RB_INSERTBAND, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&band));
  SendMessage(hRebar, RB_SETBKCOLOR, 0, static_cast<LPARAM>(SchemeFaceColor));
  return hRebar;
}

cRenderResultDialogMaker InstallRenderResultDialog(cRenderResultDialogMaker maker)
{
  return std::exchange(gRenderDialogMaker, std::move(maker));
}

intptr_t ShowRenderDialog(HWND owner)
{
  std::unique_ptr<cRenderResultDialog> dialog = gRenderDialogMaker ? gRenderDialogMaker() : nullptr;
  if (!dialog)
    return -1;
  HIMAGELIST images = ImageList_Create(18, 18, ILC_COLOR8 | ILC_MASK, 8, 1);
  ImageList_SetBkColor(images, GetSysColor(COLOR_MENU));
  intptr_t result = -1;
  {
    cToolbarRebar rebar(images);
    result = dialog->Run(owner, rebar);
  }
  // The dialog is destroyed while the image list still exists, because the rebar it ran with only
  // borrowed that list.
  dialog.reset();
  ImageList_Destroy(images);
  return result;
}
