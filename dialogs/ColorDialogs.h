// The colour choosers: the system colour chooser with the 16 custom colours kept in the settings,
// the 2D colour dialog and the 3D material dialog beside every view (modeless, talking to their
// view through WM_USER+102), and their modal variants that edit one colour set or material.
#pragma once

#include "TexturePreview.h"
#include "cColor2D.h"
#include "cColor3D.h"
#include "cDlg.h"

#include <array>
#include <functional>
#include <vector>

class cStaticClr;
class cTrackBarClr;

// ---- the system colour chooser ---------------------------------------------------------------------

using CustomColours = std::array<COLORREF, 16>;
// The chooser itself: starts on `colour` with the custom colours shown; on OK answers true with
// the chosen colour and the custom colours as the user left them. The default is Qt's colour
// dialog; tests install one that answers.
using ColourChooserFn = std::function<bool(HWND owner, COLORREF &colour, CustomColours &custom)>;
ColourChooserFn SetColourChooser(ColourChooserFn chooser);

// Runs the chooser on `colour` (COLORREF 0x00BBGGRR) with the custom colours read from the
// settings values named by `valueFormat` with 0..15 ("USER_CLR%d" when null; a missing value
// counts as 0); on OK writes all 16 back and answers true. Cancel changes nothing.
bool ChooseUserColor(HWND owner, COLORREF &colour, const char *valueFormat = nullptr);

// ---- the view protocol ------------------------------------------------------------------------------

// Sent to the view (wParam a code, lParam a pointer or a value); command 40026 to the view shows or
// hides its colour dialog.
inline constexpr UINT kColourViewMessage = WM_USER + 102;
inline constexpr int kColourDialogCommand = 40026;
// 2D codes: reads fill what lParam points to from the first selected element, applies set the
// value on the selection; 11 answers through an int whether there was a selection.
enum : int {
  kReadLineColour2D = 1, kApplyLineColour2D = 2, kReadFillColour2D = 3, kApplyFillColour2D = 4,
  kReadLineStyle2D = 5, kApplyLineStyle2D = 6, kReadFillStyle2D = 7, kApplyFillStyle2D = 8,
  kReadLineWidth2D = 9, kApplyLineWidth2D = 10, kApplyDone2D = 11,
};
// 3D codes (lParam a cColor3D*).
enum : int {
  kApplyMaterial3D = 1, kApplyMaterialToComponents3D = 2, kReplaceTexture3D = 3,
  kReadMaterial3D = -1, kReadMaterialFromComponent3D = -2,
};

// ---- what both dialogs share ------------------------------------------------------------------------

// The coloured sliders and previews a colour dialog owns (made with the object, bound to their
// controls when the dialog opens, released when it closes), its tooltip window and the view it
// speaks to. Modeless, Cancel asks the view (command 40026) to hide the dialog; modal, it ends it.
class cColourDlgBase : public cDlgModeless {
public:
  ~cColourDlgBase() override;
  int GetHelpId() override { return kColourDialogCommand; }
  LRESULT OnNotify(int id, NMHDR *header) override; // tooltips: the controls' own texts
  bool OnDestroy() override;                        // stores the position when modeless
  void OnCancel() override;

  bool modal = false;

protected:
  cColourDlgBase(int sliderCount, int previewCount);
  HWND CreateBeside(int resourceId, HWND ownerView);
  bool RunModal(int resourceId, HWND owner);
  // Binds slider i to control sliderIds[i] (range 0..255, channel colour channels[i]) and
  // preview i to previewIds[i].
  void BindControls(const int *sliderIds, const COLORREF *channels, const int *previewIds);
  LRESULT AskView(int code, LPARAM value);

  HWND view = nullptr;
  HWND tooltip = nullptr;
  std::vector<cTrackBarClr *> sliders;
  std::vector<cStaticClr *> previews;
  bool updating = false; // the dialog is filling its controls: slider notices are its own
};

// ---- the 2D colour dialog ---------------------------------------------------------------------------

class cColorDlg2D : public cColourDlgBase {
public:
  cColorDlg2D() : cColourDlgBase(6, 2) {}
  const char *GetClassName() override { return "ColorDlg2D"; }

  // Creates the modeless dialog beside `view` (null when the window could not be made).
  HWND Create(HWND view);

  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnHScroll(HWND control, int code, int position) override;
  // The owner-drawn style lists: item heights and pictures.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override; // Apply
  // Fills the controls: modeless from the view's selection, modal from the fields.
  virtual void Refresh();

  cColor2D fill, line;
  uint8_t lineStyle = 0, lineWidth = 0, fillStyle = 0;
  bool fillOnly = false; // set by a caller: the line controls are disabled

protected:
  void InitCommon();
  void FillControls();
  void ReadControls();
  void ApplyToView();
};

// Edits one colour set for another dialog: ends with IDOK after reading the controls.
class cColorModalDlg2D : public cColorDlg2D {
public:
  cColorModalDlg2D() { modal = true; }
  bool OnInitDialog(HWND focus) override;
  void OnOK() override;
  void Refresh() override;
  // Runs the dialog over `owner`; true on OK with the fields updated.
  bool Run(HWND owner);
};

// ---- the 3D material dialog -------------------------------------------------------------------------

class cColorDlg3D : public cColourDlgBase {
public:
  cColorDlg3D() : cColourDlgBase(3, 1) {}
  const char *GetClassName() override { return "ColorDlg3D"; }

  HWND Create(HWND view);

  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnHScroll(HWND control, int code, int position) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  void OnOK() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override; // the texture preview
  void OnTimer(UINT_PTR id, LPARAM lParam) override;                   // end of the big-texture warning

  void Refresh();
  // Reads the colour sliders, and with `full` every other control.
  void ReadControls(bool full);

  cColor3D material;
  cTexturePreview texturePreview;
  cBigTextureWarning bigTexture;

protected:
  void InitCommon();
  void RewriteLabel(int sliderId);
  void StepLightness(int delta);
};

class cColorModalDlg3D : public cColorDlg3D {
public:
  cColorModalDlg3D() { modal = true; }
  bool OnInitDialog(HWND focus) override;
  void OnOK() override;
  bool Run(HWND owner);
};

// The material clipboard of "Copier" and "Coller" (one material for the program's run).
cColor3D &MaterialClipboard();

// Reads the 2D defaults the dialog stores ("2d_fillcolor", "2d_linecolor", "2d_line_style",
// "2d_fill_style", "2d_line_width") into Current2DStyle; values missing there are left alone.
void LoadCurrent2DStyle();
