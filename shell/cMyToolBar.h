// The program's own toolbars: a generated modeless dialog of owner-drawn image buttons with
// hover, tooltips, per-button state in the button's user data, and auto-repeat while held.
#pragma once

#include "StudioIcons.h" // ToolbarButtonEntry
#include "WinCommCtrl.h"
#include "WinPaint.h"
#include "cDlg.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>


// Layout and behaviour flags of a toolbar.
inline constexpr int kToolbarModeMask = 3;         // 0 vertical, edge right; 1 vertical, edge left;
                                                   // 2 horizontal; 3 horizontal on the alternate face
inline constexpr int kToolbarWide = 4;             // two columns (vertical) / tall (horizontal)
inline constexpr int kToolbarKeepSize = 8;         // the window keeps its size at init
inline constexpr int kToolbarFloating = 16;        // captioned popup; buttons repeat while held

// The state bits a button keeps in its GWLP_USERDATA.
inline constexpr LONG_PTR kButtonChecked = 1;   // drawn pressed
inline constexpr LONG_PTR kButtonDisabled = 2;  // drawn greyed, ignores clicks, hover and repeat
inline constexpr LONG_PTR kButtonExecuting = 4; // drawn pressed while its command runs

inline constexpr int kSeparatorId = 0xFFFF;
inline constexpr UINT_PTR kRepeatTimerId = 13;
inline constexpr COLORREF kToolbarMaskColour = 0x999933; // RGB(51, 153, 153)
inline constexpr int kToolbarImageSize = 22; // the width and height of a toolbar button's picture

// The auto-repeat timing shared by every repeating control (toolbars, the keypad): the hold time
// before the first repeat and the time between repeats, in milliseconds. 0 = not read yet.
extern int KeyRepeatDelay;
extern int KeyRepeatInterval;
// The repeat timing from the desktop's keyboard settings: `delaySetting` 0..3 (quarter seconds
// less one), `speedSetting` 0..31; std::nullopt when the desktop does not tell.
struct cKeyRepeat {
  int delay = 400, interval = 150;
};
cKeyRepeat KeyRepeatFromSettings(std::optional<int> delaySetting, std::optional<int> speedSetting);
// Fills KeyRepeatDelay and KeyRepeatInterval from the desktop's settings.
void ReadKeyRepeat();

// Adds the picture strip of a resource id to a toolbar's image list (answers the images added):
// the studio's icons unless a test installs its own. Null puts the icons back.
using cToolbarStripAdder = int (*)(HIMAGELIST list, int strip);
void SetToolbarStripAdder(cToolbarStripAdder adder);

// A millisecond clock (the repeat timing reads it); tests give their own.
using cToolbarClock = std::function<int32_t()>;
// The process clock in milliseconds.
int32_t ToolbarProcessClock();

// The dialog template of a toolbar (dialog units): buttons 18 x 18 in rows or columns, separators
// between them.
std::vector<uint16_t> ToolbarTemplate(int flags, const ToolbarButtonEntry *entries);

class cMyToolBar : public cDlg {
public:
  cMyToolBar() = default;
  ~cMyToolBar() override;
  const char *GetClassName() override { return "cMyToolBar"; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  bool OnSetFocus(HWND losing) override;
  void OnTimer(UINT_PTR id, LPARAM) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  HBRUSH GetCtlBrush(HDC dc, HWND control) override;
  bool OnInitDialog(HWND focus) override;

  // Makes the toolbar window from a table: `imageResource` names a strip of 22 x 22 pictures
  // (0: none). A null parent means the main window. Answers the window, or null.
  HWND Create(HWND parent, int flags, int imageResource, const ToolbarButtonEntry *entries);
  // Makes the toolbar from a finished template whose title names its picture strip (a ".PNG" file,
  // else a bitmap strip), relative to the program folder unless it starts with '/'.
  HWND CreateFromFile(const std::vector<uint16_t> &words, HWND parent);
  // Makes a docked panel from the dialog resource `resourceId` in `parent` instead of a button
  // table: the window keeps the resource's size, and its image list (22 x 22, empty) stays for
  // the pictures a hosted window may want. Answers the window, or null.
  HWND CreatePanel(int resourceId, HWND parent);
  // Lays a vertical toolbar out in pixels: mode 2 two columns, otherwise one.
  void ArrangeButtons(int mode);
  // Sets or clears the disabled / checked bit of a button and repaints it; false when no button
  // has that id.
  bool EnableButton(int id, bool enable);
  bool CheckButton(int id, bool checked);
  // Each value: low 16 bits the id, bit 16 set = enabled.
  void EnableButtons(int count, const uint32_t *values);
  // Clears (enable) or sets the disabled bit of every child of `toolbar`, without repainting.
  static void EnableAllButtons(HWND toolbar, bool enable);
  // Stops the repeat of `id` (-1: of any button).
  void StopRepeat(int id);

  // The repeat clock (the process clock unless a test sets one).
  void SetClock(cToolbarClock clock) { this->clock = std::move(clock); }
  int RepeatCommand() const { return repeatId; }
  int Flags() const { return flags; }
  HIMAGELIST ImageList() const { return imageList; }
  HWND Tooltip() const { return tooltip; }
  // The window that gets the focus back after a click.
  HWND hParentFocus = nullptr;
  // An optional window object the toolbar owns: it fills the toolbar and takes its focus.
  cWin *hosted = nullptr;

protected:
  // The background colour of the toolbar: the alternate face in mode 3, else the face.
  COLORREF Background() const;
  // Runs a button: drawn executing while the main window handles the command.
  virtual void RunButton(int id);
  void SetButtonBits(HWND button, LONG_PTR set, LONG_PTR clear, bool repaint);
  void StartRepeat(int id);
  void DrawButton(DRAWITEMSTRUCT *draw);
  void DrawSeparator(DRAWITEMSTRUCT *draw);
  void Paint();
  // Makes the toolbar's window from a template, bound to this object.
  HWND CreateWindowFrom(const std::vector<uint16_t> &words, HWND parent);

  int flags = 0;
  HIMAGELIST imageList = nullptr;
  HWND tooltip = nullptr;
  HBRUSH ownBrush = nullptr; // the background of the toolbar's controls
  int32_t lastRepeat = 0; // clock milliseconds
  int repeatId = 0;       // 0 = not repeating
  cToolbarClock clock;
  std::vector<uint16_t> templateWords;
};

// Set by a toolbar command and cleared by every button release: the release then leaves the focus
// where the command put it.
extern bool ToolbarCommandIssued;

// The separators of `window`'s children shown again and every child repainted (the main window
// runs it over itself and over the toolbars of its pages after the colours changed).
void RepaintToolbarChildren(HWND window);
