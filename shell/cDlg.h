// The dialog base: every dialog is a cDlg bound through WndProcCommon; shared dialog operations
// (numbers and lengths in fields, texts, the stored rectangle, text limits, the size grip,
// fitting and centring, button bitmaps and tooltips), the modeless variant, the colour schemes
// and the dialog brush, and cMoveWindow.
#pragma once

#include "cWin.h"

#include "WinGdi.h"

#include <string>
#include <vector>

class cMoveWindow;

class cDlg : public cWin {
public:
  const char *GetClassName() override { return "cDlg"; }
  // IDOK and IDYES run OnOK, IDCANCEL and IDCLOSE run OnCancel (handled); others are not handled.
  bool OnCommand(int id, int code, HWND control) override;
  // WM_INITDIALOG: the dialog's texts are translated through the resource INI, then OnInitDialog.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The dialog default procedure: the context-help button (WM_SYSCOMMAND SC_CONTEXTHELP becomes
  // WM_HELP to the dialog itself), the dialog colours (WM_CTLCOLOR*: DialogBrush for the dialog,
  // its statics and scroll bars, GetCtlBrush for edits and statics), else 0 (the dialog manager
  // acts) or the saved procedure.
  LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // A brush of the dialog's own for an edit or a static (null: none); the dialog keeps it alive.
  virtual HBRUSH GetCtlBrush(HDC, HWND /*control*/) { return nullptr; }
  // 0: help for the dialog; > 0: a help id; < 0: no help at all.
  virtual int GetHelpId() { return 0; }
  virtual void EndDialog(intptr_t result);
  virtual void OnOK() { EndDialog(1); }
  virtual void OnCancel() { EndDialog(2); }
  // Fills the controls and sets the focus itself (the answer of WM_INITDIALOG is always 0).
  virtual bool OnInitDialog(HWND focus) = 0;

  // Creating: publishes this object as the window being created and runs the dialog resource
  // modally (answers the EndDialog result, -1 on failure) or modelessly (answers the window).
  // A null owner means the main window.
  intptr_t DoModal(int resourceId, HWND owner);
  HWND CreateModeless(int resourceId, HWND owner);
  // The same from a template in memory (generated dialogs).
  intptr_t DoModalIndirect(const std::vector<uint16_t> &words, HWND owner);

  // Shared operations.
  void SetDlgNumber(int id, double value, int precision);
  void SetDlgLength(int id, double length);
  // The number in edit `id` (ReadNumberField) when the user changed the text since it was last
  // set (the control's modified flag); otherwise `current`, so an untouched field keeps the full
  // precision of the value it shows rounded.
  double ReadModifiedNumber(int id, double current);
  const char *GetItemText(int id, uint8_t maxCount); // rotating buffer, as cWin::GetText
  std::string GetItemTextString(int id, uint8_t maxCount);
  void SaveRestoreWinRect(bool save, bool withSize);
  void SetTextLimit(int id, int limit);
  HWND CreateSizeGrip();
  void PlaceSizeGrip();
  void MoveSizeGrip(cMoveWindow &batch);
  void FitToControls(int margin, bool everyControl);
  // Puts the bitmap resource on the push button, its background (the area of the colour of the
  // top-left pixel) painted in the button face colour. Answers the bitmap, which the button keeps
  // for the program's life; null (and the button unchanged) when the resource or the button is missing.
  HBITMAP SetButtonBitmap(int id, int bitmapId);
};

// Modeless dialogs: the active one is the message loop's current modeless dialog; Cancel
// destroys the window.
class cDlgModeless : public cDlg {
public:
  const char *GetClassName() override { return "cDlgModeless"; }
  void OnActivate(int state, HWND other, bool minimised) override;
  void OnCancel() override;
  // Gives the control `id` a tooltip whose text the dialog is asked for each time (WM_NOTIFY
  // TTN_GETDISPINFO with the control's window as idFrom); true when the tooltip took it.
  bool AddTooltip(HWND tooltip, int id);
};

// A top-most tooltip window without owner, for AddTooltip and the toolbars.
HWND CreateTooltipWindow();

inline constexpr int kSizeGripId = 321;

// The largest magnitude a numeric field gives (centimetres for a size or a coordinate: 100 km).
// The studio draws and measures in single precision: beyond this, extents, zooms and picking
// break. A size field refuses a value that reaches it.
inline constexpr double kMaxFieldValue = 1e7;

// The value typed in a numeric field: ',' read as '.', a leading '.' as "0."; feet and inches in
// feet-inch mode, else the text evaluated as an expression (its leading number when it is none).
// Clamped to +-kMaxFieldValue (a text that is no number, "nan", stays one: callers refuse it).
double ReadNumberField(HWND control);
// Fills the window's whole client area with `colour` through `dc`; answers the client rectangle.
RECT FillClientArea(HWND window, HDC dc, COLORREF colour);
// A child window's rectangle in its parent's client coordinates (empty for a null child).
RECT ChildRectInParent(HWND parent, HWND child);
// Centres the dialog over its owner (the screen when it has none), then pulls it onto the screen.
void CenterOnParent(cDlg *dialog);

// A batch of window moves applied together when the scope ends.
class cMoveWindow {
public:
  cMoveWindow() { moves.reserve(16); }
  virtual ~cMoveWindow();
  cMoveWindow(const cMoveWindow &) = delete;
  cMoveWindow &operator=(const cMoveWindow &) = delete;
  void Defer(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

private:
  struct cMove {
    HWND window, insertAfter;
    int x, y, width, height;
    UINT flags;
  };
  std::vector<cMove> moves;
};

// ---------------------------------------------------------------------------------------------
// Colour schemes and process-wide dialog state.
extern int ColorScheme; // 0 native, 1 Blue, 2 Green, 3 Red, 4 Gray, 5 Dark gray
extern COLORREF SchemeFaceColor, SchemeDialogColor, SchemeGradientTopColor, SchemeAltFaceColor, SchemeLightColor,
    SchemeShadowColor;
extern COLORREF DialogBrushColor; // the colour of DialogBrush
// The solid brush of the dialog background (null: the system colours). One shared object.
extern HBRUSH DialogBrush;
// DialogBrushColor becomes `colour` and DialogBrush a new solid brush of it (the old one is
// deleted); black leaves DialogBrush null. The settings loader calls it after ApplyColorScheme.
void ReplaceDialogBrush(COLORREF colour);
extern bool FeetInchMode; // lengths shown and read in feet, inches and sixteenths
// The colours of a scheme (the dialog colour is the face colour); ApplyColorScheme sets the
// globals from those of ColorScheme.
struct cSchemeColours {
  COLORREF face, gradientTop, alt, light, shadow;
};
cSchemeColours SchemeColoursOf(int scheme);
void ApplyColorScheme();
