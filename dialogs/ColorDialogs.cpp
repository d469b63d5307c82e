/*
 * Runs the colour dialogs for 2D styles and 3D materials, each as a modeless window beside a view
 * and as a modal variant. A dialog works on its own copy of the values: Refresh puts them in the
 * controls, ReadControls takes them back, and the modeless form exchanges them with its view
 * through AskView. The `updating` flag is up during filling, so that notifications raised by it
 * are not taken for edits. InitCommon must bind sliders and previews before they are filled.
 * Custom colours and the 2D defaults live in the registry.
 */
#include "ColorDialogs.h"
#include "TextureChoosers.h"
#include "cDIBDC.h"

#include "ColorHSL.h"
#include "ColourControls.h"
#include "EditResources.h"
#include "MaterialHost.h"
#include "MaterialPresets.h"
#include "MessageBoxes.h"
#include "cAtom2D.h"
#include "cRegistry.h"
#include "MenuUtils.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinMenu.h"
#include "WinWindow.h"

#include <QColor>
#include <QColorDialog>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kSmallest = 1.0f / 8388608.0f; // 2^-23
// A COLORREF has red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// notation.
constexpr COLORREF kRedChannel = 0x0000FF, kGreenChannel = 0x00FF00, kBlueChannel = 0xFF0000;

// ---- the chooser ---------------------------------------------------------------------------------

bool QtColourChooser(HWND, COLORREF &colour, CustomColours &custom)
{
  // These two convert between byte orders: 0x0080FF becomes red 255, green 128, blue 0, and back.
  auto qt = [](COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); };
  auto ref = [](const QColor &c) { return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16)); };
  // Bounded by both sides, so neither Qt's slots nor the array is overrun.
  const int slotCount = std::min<int>(QColorDialog::customCount(), int(custom.size()));
  for (int i = 0; i < slotCount; ++i)
    QColorDialog::setCustomColor(i, qt(custom[size_t(i)]));
  const QColor chosen = QColorDialog::getColor(qt(colour), nullptr, QString());
  // The slots are read back before the cancel test, because Qt lets the user change them without
  // accepting a colour. ChooseUserColor still stores them just after an accepted choice.
  for (int i = 0; i < slotCount; ++i)
    custom[size_t(i)] = ref(QColorDialog::customColor(i));
  // Qt answers an invalid colour when the user cancels; the caller's colour is then left alone.
  if (!chosen.isValid())
    return false;
  colour = ref(chosen);
  return true;
}

ColourChooserFn &Chooser()
{
  // A static inside the function is built at first use, so the chooser can be replaced at any
  // moment, start-up included.
  static ColourChooserFn chooser = QtColourChooser;
  return chooser;
}

std::string ValueName(const char *format, int i)
{
  // The format needs exactly one int conversion. A null one gives USER_CLR0, USER_CLR1 and so on;
  // a result over 127 characters is cut.
  char name[128];
  std::snprintf(name, sizeof name, format ? format : "USER_CLR%d", i);
  return name;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }
int SliderPos(HWND dialog, int id) { return int(SendDlgItemMessage(dialog, id, TBM_GETPOS, 0, 0)); }
// The 1 in wParam makes the track bar redraw at its new position.
void SetSlider(HWND dialog, int id, int value) { SendDlgItemMessage(dialog, id, TBM_SETPOS, 1, value); }

COLORREF RefOf(const cRGBA &c) { return c.ColorRef(); }
// Writes the three colour channels and leaves alpha as it was, since a COLORREF carries none.
void SetRef(cRGBA &c, COLORREF ref)
{
  c.r = uint8_t(ref & 0xFF);
  c.g = uint8_t((ref >> 8) & 0xFF);
  c.b = uint8_t((ref >> 16) & 0xFF);
}

// The tooltip of a control is its own window text (at most 127 characters).
LRESULT AnswerTooltip(NMHDR *header)
{
  if (header->code != TTN_GETDISPINFO)
    return 0;
  auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
  // Static because the tooltip reads the text after this function has returned; the next request
  // overwrites it. `idFrom` is used as a window handle, so tools have to be registered by window
  // and not by number.
  static char text[128];
  const std::string own = GetWindowTextString(reinterpret_cast<HWND>(header->idFrom));
  std::snprintf(text, sizeof text, "%s", own.c_str());
  info->lpszText = text;
  return 0;
}

// ---- 2D ------------------------------------------------------------------------------------------

constexpr int kIdFillChoose = 1138, kIdFillPreview = 1142, kIdFillStyle = 1140, kIdLineChoose = 1139,
              kIdLinePreview = 1143, kIdLineStyle = 1061, kIdWidth = 1300, kIdWidthSpin = 1301, kIdRead = 1079;
// The order of the entries matters, not their numbers: index 0 to 5 pairs with the channel arrays
// in InitCommon, FillControls and ReadControls.
constexpr int kSliderIds2D[6] = {1016, 1018, 1017, 1021, 1019, 1020}; // fill r g b, line r g b
constexpr int kMaxLineWidth = 25;
// The item texts of the two style lists.
constexpr const char *kFillStyleNames[8] = {"Plein", "/ / /", "\\ \\ \\", "X X X", "= = =", "| | |", "+ + +", "Vide"};
constexpr const char *kLineStyleNames[4] = {"______", "_ _ _ _", "__ . __ .", "_ . . _ . ."};

// ---- 3D ------------------------------------------------------------------------------------------

constexpr int kSliderIds3D[3] = {1016, 1018, 1017};
constexpr int kIdPreview3D = 1142, kIdLightness = 1035, kIdChoose = 1078, kIdSpecular = 1020, kIdShininess = 1021,
              kIdMetal = 1255, kIdReflect = 1022, kIdTransmit = 1023, kIdNoTexture = 1089,
              kIdScaleButton = 1376, kIdScale = 1104, kIdOrientButton = 1375, kIdRotation = 1107,
              kIdRotationSpin = 1374, kIdRandom = 1232, kIdSymmetric = 1233, kIdShift = 1234, kIdTexturePreview = 1015,
              kIdTextureName = 1031, kIdEffects = 1043, kIdPreset = 1409, kIdCopy = 1407, kIdPaste = 1408,
              kIdReplaceTexture = 1001, kIdSaveTexture = 1105, kIdChooseTexture = 1088;
// Each parameter slider and the label that shows its value.
struct cParamSlider {
  int slider, label;
};
constexpr cParamSlider kParamSliders[4] = {
    {kIdSpecular, 1030}, {kIdShininess, 1032}, {kIdReflect, 1033}, {kIdTransmit, 1034}};
constexpr const char *kPresetNames[6] = {"white", "black", "mirror", "glass", "metal", "brass"};

// Maps a slider id to its material value. Any id outside the first three cases means transmit here
// and in SetParamOf, so a new parameter slider needs a case in both.
float ParamOf(const cColor3D &m, int slider)
{
  switch (slider) {
  case kIdSpecular: return m.GetSpecular();
  case kIdShininess: return m.GetShininess();
  case kIdReflect: return m.GetReflect();
  default: return m.GetTransmit();
  }
}

void SetParamOf(cColor3D &m, int slider, float value)
{
  switch (slider) {
  case kIdSpecular: m.SetSpecular(value); break;
  case kIdShininess: m.SetShininess(value); break;
  case kIdReflect: m.SetReflect(value); break;
  default: m.SetTransmit(value); break;
  }
}

} // namespace

// ---- the chooser ---------------------------------------------------------------------------------

ColourChooserFn SetColourChooser(ColourChooserFn chooser)
{
  // The former chooser is handed back so that a caller can reinstate it later. Passing an empty
  // function brings back the Qt dialog.
  ColourChooserFn old = std::move(Chooser());
  Chooser() = chooser ? std::move(chooser) : ColourChooserFn(QtColourChooser);
  return old;
}

bool ChooseUserColor(HWND owner, COLORREF &colour, const char *valueFormat)
{
  CustomColours custom{};
  for (int i = 0; i < 16; ++i) {
    // Reset on each turn, so a slot whose read leaves it untouched starts black and does not
    // repeat the slot before.
    uint32_t value = 0;
    RegReadBinary(ValueName(valueFormat, i).c_str(), &value, 4);
    custom[size_t(i)] = value;
  }
  // The top byte is not part of the colour and is masked off.
  COLORREF chosen = colour & 0xFFFFFF;
  // A cancel leaves both the stored slots and the caller's colour unchanged.
  if (!Chooser()(owner, chosen, custom))
    return false;
  for (int i = 0; i < 16; ++i) {
    const uint32_t value = custom[size_t(i)];
    RegWriteBinary(ValueName(valueFormat, i).c_str(), &value, 4);
  }
  colour = chosen;
  return true;
}

// ---- what both dialogs share ----------------------------------------------------------------------

cColourDlgBase::cColourDlgBase(int sliderCount, int previewCount)
{
  // The wrappers exist before the window does; BindControls attaches them to real controls later.
  // The counts given here set how many entries its arrays must have.
  for (int i = 0; i < sliderCount; ++i)
    sliders.push_back(new cTrackBarClr);
  for (int i = 0; i < previewCount; ++i)
    previews.push_back(new cStaticClr);
}

cColourDlgBase::~cColourDlgBase()
{
  // The window goes first, because OnDestroy still uses the slider and preview objects to
  // unsubclass them. Deleting them earlier would leave it with dangling pointers.
  if (hWnd)
    DestroyWindow(hWnd);
  for (cTrackBarClr *slider : sliders)
    delete slider;
  for (cStaticClr *preview : previews)
    delete preview;
}

HWND cColourDlgBase::CreateBeside(int resourceId, HWND ownerView)
{
  EnsureEditResources();
  // The view has to be known before the window is created, as OnInitDialog already asks it for
  // values through Refresh.
  view = ownerView;
  return CreateModeless(resourceId, ownerView);
}

bool cColourDlgBase::RunModal(int resourceId, HWND owner)
{
  EnsureEditResources();
  return DoModal(resourceId, owner) == IDOK;
}

// `sliderIds` and `channels` need one entry for each slider, `previewIds` one for each preview.
// Sliders get the range 0 to 255, so a position is directly a channel byte.
void cColourDlgBase::BindControls(const int *sliderIds, const COLORREF *channels, const int *previewIds)
{
  for (size_t i = 0; i < sliders.size(); ++i) {
    HWND control = GetDlgItem(hWnd, sliderIds[i]);
    sliders[i]->Subclass(control);
    sliders[i]->SetColor(channels[i]);
    SendMessage(control, TBM_SETRANGE, 1, MAKELPARAM(0, 255));
  }
  for (size_t i = 0; i < previews.size(); ++i)
    previews[i]->Subclass(GetDlgItem(hWnd, previewIds[i]));
}

// `value` is an address when the view fills or reads a structure, and a plain number for a line
// width or style. SendMessage returns once the view is done, so addresses of members can be
// passed. Without a view nothing is sent and the fields keep their values.
LRESULT cColourDlgBase::AskView(int code, LPARAM value)
{
  return view ? SendMessage(view, kColourViewMessage, static_cast<WPARAM>(code), value) : 0;
}

LRESULT cColourDlgBase::OnNotify(int, NMHDR *header) { return AnswerTooltip(header); }

bool cColourDlgBase::OnDestroy()
{
  // Just the modeless form remembers its place; the modal variants do not restore one either and
  // stay centred.
  if (!modal)
    SaveRestoreWinRect(true, false);
  for (cTrackBarClr *slider : sliders)
    slider->Unsubclass();
  for (cStaticClr *preview : previews)
    preview->Unsubclass();
  // The handle is cleared as it is taken, so a second pass cannot destroy the tooltip twice.
  if (tooltip)
    DestroyWindow(std::exchange(tooltip, nullptr));
  return false;
}

// A modal dialog ends itself. A modeless one sends its command to the view and leaves the closing
// to it.
void cColourDlgBase::OnCancel()
{
  if (modal)
    EndDialog(IDCANCEL);
  else if (view)
    SendMessage(view, WM_COMMAND, kColourDialogCommand, 0);
}

// ---- 2D dialog -----------------------------------------------------------------------------------

HWND cColorDlg2D::Create(HWND ownerView) { return CreateBeside(kColorDialog2D, ownerView); }

void cColorDlg2D::InitCommon()
{
  tooltip = CreateTooltipWindow();
  AddTooltip(tooltip, kIdRead);
  AddTooltip(tooltip, IDOK);
  SetButtonBitmap(kIdRead, 253);
  SetButtonBitmap(IDOK, 254);
  // Paired by index with kSliderIds2D: three channels of the fill, then three of the line.
  const COLORREF channels[6] = {kRedChannel, kGreenChannel, kBlueChannel, kRedChannel, kGreenChannel, kBlueChannel};
  const int previewIds[2] = {kIdFillPreview, kIdLinePreview};
  BindControls(kSliderIds2D, channels, previewIds);
  SendDlgItemMessage(hWnd, kIdWidthSpin, UDM_SETRANGE32, 0, kMaxLineWidth);
  // The position of a name in its list is the style number, since ReadControls stores the selected
  // index. Reordering the names would change the meaning of stored styles.
  for (const char *name : kLineStyleNames)
    SendDlgItemMessage(hWnd, kIdLineStyle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (const char *name : kFillStyleNames)
    SendDlgItemMessage(hWnd, kIdFillStyle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The current style is loaded first so that the colours are defined even when no view answers;
  // Refresh then overwrites them with whatever the view gives.
  fill = Current2DStyle.fillColor;
  line = Current2DStyle.lineColor;
  Refresh();
  // 1021, 1019 and 1020 are the line's colour sliders; together with the other line controls they
  // are switched off when only a fill is edited.
  if (fillOnly)
    for (int id : {1021, 1019, 1020, kIdLineChoose, kIdLineStyle, kIdWidth, kIdWidthSpin})
      Enable(hWnd, id, false);
  CenterOnParent(this);
  SetFocus(GetDlgItem(hWnd, IDOK));
}

bool cColorDlg2D::OnInitDialog(HWND)
{
  InitCommon();
  // Done after InitCommon has centred the dialog, so that a remembered place takes precedence.
  SaveRestoreWinRect(false, false);
  return true;
}

void cColorDlg2D::Refresh()
{
  // Each call passes the address of a field for the view to write. A field it does not write keeps
  // its old value and is shown again.
  AskView(kReadFillColour2D, reinterpret_cast<LPARAM>(&fill));
  AskView(kReadLineColour2D, reinterpret_cast<LPARAM>(&line));
  AskView(kReadLineWidth2D, reinterpret_cast<LPARAM>(&lineWidth));
  AskView(kReadLineStyle2D, reinterpret_cast<LPARAM>(&lineStyle));
  AskView(kReadFillStyle2D, reinterpret_cast<LPARAM>(&fillStyle));
  FillControls();
}

void cColorDlg2D::FillControls()
{
  // Setting the width text raises EN_CHANGE at once; the flag keeps OnCommand from acting on it. A
  // line width of 40 would be shown as 25.
  updating = true;
  const uint8_t channels[6] = {fill.r, fill.g, fill.b, line.r, line.g, line.b};
  for (int i = 0; i < 6; ++i)
    SetSlider(hWnd, kSliderIds2D[i], channels[i]);
  previews[0]->SetColor(RefOf(fill), true);
  previews[1]->SetColor(RefOf(line), true);
  SetDlgItemInt(hWnd, kIdWidth, std::min<UINT>(lineWidth, kMaxLineWidth), false);
  SendDlgItemMessage(hWnd, kIdLineStyle, LB_SETCURSEL, lineStyle, 0);
  SendDlgItemMessage(hWnd, kIdFillStyle, LB_SETCURSEL, fillStyle, 0);
  updating = false;
}

void cColorDlg2D::ReadControls()
{
  // Alpha is not among the channels, so fill and line keep theirs through every read.
  uint8_t *channels[6] = {&fill.r, &fill.g, &fill.b, &line.r, &line.g, &line.b};
  for (int i = 0; i < 6; ++i)
    *channels[i] = static_cast<uint8_t>(std::clamp(SliderPos(hWnd, kSliderIds2D[i]), 0, 255));
  // An empty or unreadable field counts as 0, and anything above 25 becomes 25.
  lineWidth = static_cast<uint8_t>(std::min<UINT>(GetDlgItemInt(hWnd, kIdWidth, nullptr, false), kMaxLineWidth));
  const LRESULT lineSel = SendDlgItemMessage(hWnd, kIdLineStyle, LB_GETCURSEL, 0, 0);
  const LRESULT fillSel = SendDlgItemMessage(hWnd, kIdFillStyle, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL answers a negative value without a selection; style 0, the solid one, is taken
  // then.
  lineStyle = static_cast<uint8_t>(lineSel < 0 ? 0 : lineSel);
  fillStyle = static_cast<uint8_t>(fillSel < 0 ? 0 : fillSel);
}

// The picture of a fill-style item: the style's brush in 0x808000 over white, a 2-pixel line along
// the bottom, everything inverted when the item is selected or focused.
static void DrawFillStyleItem(HDC dc, const RECT &box, int style, bool inverted)
{
  // XOR with all ones inverts a colour, XOR with 0 keeps it: 0x808000 becomes 0x7F7FFF on an
  // inverted item.
  const COLORREF flip = inverted ? 0xFFFFFF : 0;
  HBRUSH white = CreateSolidBrush(0xFFFFFF ^ flip);
  FillRect(dc, &box, white);
  DeleteObject(white);
  // Styles 1 to 6 take entries 0 to 5. Style 7, and the -1 of an empty list, get no brush and show
  // just the background and the bottom line.
  constexpr int kHatches[6] = {HS_BDIAGONAL, HS_FDIAGONAL, HS_DIAGCROSS, HS_HORIZONTAL, HS_VERTICAL, HS_CROSS};
  // The lower margin is 4 pixels: 2 for the black line and 2 of gap above it.
  const RECT inner{box.left + 2, box.top + 2, box.right - 2, box.bottom - 4};
  HBRUSH brush = style == 0                ? CreateSolidBrush(0x808000 ^ flip)
                 : style >= 1 && style <= 6 ? CreateHatchBrush(kHatches[style - 1], 0x808000 ^ flip)
                                            : nullptr;
  if (brush) {
    // A filled path takes the selected brush, hatches included, over the background colour.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, 0xFFFFFF ^ flip);
    HBRUSH oldBrush = SelectObject(dc, brush);
    BeginPath(dc);
    MoveToEx(dc, inner.left, inner.top, nullptr);
    LineTo(dc, inner.right, inner.top);
    LineTo(dc, inner.right, inner.bottom);
    LineTo(dc, inner.left, inner.bottom);
    CloseFigure(dc);
    EndPath(dc);
    FillPath(dc);
    // The brush must be out of the device context before it is deleted, as GDI does not allow
    // deleting a selected one.
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
  }
  HBRUSH black = CreateSolidBrush(0x000000 ^ flip);
  const RECT bottom{box.left, box.bottom - 2, box.right, box.bottom};
  FillRect(dc, &bottom, black);
  DeleteObject(black);
}

// The picture of a line-style item: white, with a black band at mid-height (4 pixels thick when
// selected, else 1), solid or dashed by the style's dash table, each length 6 pixels a unit.
static void DrawLineStyleItem(HDC dc, const RECT &box, int style, bool selected)
{
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(dc, &box, white);
  DeleteObject(white);
  // Drawn and blank lengths alternate: {4, 1, 0.5, 1} gives 24 pixels drawn, 6 blank, 3 drawn, 6
  // blank. A table needs an even number of entries, or drawn and blank would swap meaning on
  // wrapping, and positive lengths, or the loop would not advance.
  static const std::vector<double> kDashes[4] = {{}, {1, 1}, {4, 1, 0.5, 1}, {3, 1}};
  const std::vector<double> &dashes = kDashes[style >= 0 && style <= 3 ? style : 0];
  const int thickness = selected ? 4 : 1;
  // Centres the band: in a box from 0 to 24, a thickness of 4 runs from 10 to 14.
  const int top = (box.top + box.bottom - thickness) / 2;
  HBRUSH black = CreateSolidBrush(0x000000);
  const int left = box.left + 4, right = box.right - 4;
  if (dashes.empty()) {
    const RECT band{left, top, right, top + thickness};
    FillRect(dc, &band, black);
  } else {
    double x = left;
    for (size_t i = 0; x < right; i = (i + 1) % dashes.size()) {
      // Cutting at the right edge also ends the loop, since x then equals `right`.
      const double end = std::min<double>(x + dashes[i] * 6, right);
      if (i % 2 == 0) {
        const RECT dash{int(std::lround(x)), top, int(std::lround(end)), top + thickness};
        FillRect(dc, &dash, black);
      }
      x = end;
    }
  }
  DeleteObject(black);
}

bool cColorDlg2D::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_MEASUREITEM) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    if (measure->CtlID != UINT(kIdLineStyle) && measure->CtlID != UINT(kIdFillStyle))
      return cColourDlgBase::OnMessage(message, wParam, lParam);
    RECT box{};
    GetClientRect(GetDlgItem(hWnd, int(measure->CtlID)), &box);
    measure->itemWidth = UINT(box.right - box.left);
    measure->itemHeight = measure->CtlID == UINT(kIdLineStyle) ? 24 : 32;
    return true;
  }
  if (message == WM_DRAWITEM) {
    auto *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
    // An empty list box draws its focus with item -1, which both drawing functions accept.
    const int style = int(draw->itemID);
    if (draw->CtlID == UINT(kIdFillStyle))
      DrawFillStyleItem(draw->hDC, draw->rcItem, style, draw->itemState & (ODS_SELECTED | ODS_FOCUS));
    else if (draw->CtlID == UINT(kIdLineStyle))
      DrawLineStyleItem(draw->hDC, draw->rcItem, style, draw->itemState & ODS_SELECTED);
    else
      return cColourDlgBase::OnMessage(message, wParam, lParam);
    return true;
  }
  return cColourDlgBase::OnMessage(message, wParam, lParam);
}

void cColorDlg2D::OnHScroll(HWND, int code, int)
{
  // TB_ENDTRACK also follows key presses and clicks on the channel, so the previews keep up with
  // those and not just with dragging.
  if (updating || (code != TB_THUMBTRACK && code != TB_ENDTRACK))
    return;
  ReadControls();
  previews[0]->SetColor(RefOf(fill), true);
  previews[1]->SetColor(RefOf(line), true);
}

bool cColorDlg2D::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case kIdFillChoose:
  case kIdLineChoose: {
    if (code != BN_CLICKED)
      return false;
    // The controls are read before the chooser opens, because FillControls rewrites all of them
    // from the fields and would otherwise discard slider, width or style changes not yet taken
    // over.
    ReadControls();
    cColor2D &target = id == kIdFillChoose ? fill : line;
    COLORREF colour = RefOf(target);
    if (ChooseUserColor(hWnd, colour)) {
      SetRef(target, colour);
      FillControls();
      ReadControls();
    }
    return true;
  }
  case kIdLineStyle:
  case kIdFillStyle:
    if (code == LBN_SELCHANGE) {
      if (!updating)
        ReadControls();
      return true;
    }
    // A double click counts as OK: it applies to the view in the modeless dialog and closes the
    // modal one.
    if (code == LBN_DBLCLK) {
      OnOK();
      return true;
    }
    return false;
  case kIdWidth:
    // A width above the largest is replaced at once; writing 25 back changes nothing further.
    if (code == EN_CHANGE && !updating && GetDlgItemInt(hWnd, kIdWidth, nullptr, false) > UINT(kMaxLineWidth)) {
      updating = true;
      SetDlgItemInt(hWnd, kIdWidth, kMaxLineWidth, false);
      updating = false;
    }
    return code == EN_CHANGE;
  case kIdRead:
    if (code == BN_CLICKED) {
      // Asks the view again, so edits not yet applied are replaced by its values.
      Refresh();
      return true;
    }
    return false;
  default: return cDlgModeless::OnCommand(id, code, control);
  }
}

void cColorDlg2D::ApplyToView()
{
  ReadControls();
  // The colours go by address, the width and the two styles by value; the receiving side has to
  // tell them apart by code.
  AskView(kApplyFillColour2D, reinterpret_cast<LPARAM>(&fill));
  AskView(kApplyLineColour2D, reinterpret_cast<LPARAM>(&line));
  AskView(kApplyLineWidth2D, lineWidth);
  AskView(kApplyLineStyle2D, lineStyle);
  AskView(kApplyFillStyle2D, fillStyle);
  // The view writes its answer here. A nonzero value ends the work; with 0 the user is asked
  // whether the values become the defaults for `Current2DStyle` and the registry.
  int selection = 0;
  AskView(kApplyDone2D, reinterpret_cast<LPARAM>(&selection));
  if (selection || !myConfirmNo(kColourDefaultsQuestion))
    return;
  Current2DStyle.fillColor = fill;
  Current2DStyle.lineColor = line;
  Current2DStyle.lineStyle = lineStyle;
  Current2DStyle.fillStyle = fillStyle;
  Current2DStyle.lineWidth = lineWidth;
  const uint32_t fillWord = fill.Packed(), lineWord = line.Packed();
  // Names and sizes must match those in LoadCurrent2DStyle, which unpacks the two colour words
  // with red in the lowest byte and alpha in the highest.
  RegWriteBinary("2d_fillcolor", &fillWord, 4);
  RegWriteBinary("2d_linecolor", &lineWord, 4);
  RegWriteBinary("2d_line_style", &lineStyle, 1);
  RegWriteBinary("2d_fill_style", &fillStyle, 1);
  RegWriteBinary("2d_line_width", &lineWidth, 1);
}

void cColorDlg2D::OnOK() { ApplyToView(); }

bool cColorModalDlg2D::OnInitDialog(HWND)
{
  Enable(hWnd, kIdRead, false);
  SetDlgItemText(hWnd, IDOK, "OK");
  // InitCommon overwrites both colours from Current2DStyle, so the caller's are held here across
  // the call.
  const cColor2D keepFill = fill, keepLine = line;
  InitCommon();
  // The modal dialog edits the colours it was given, not the current ones.
  fill = keepFill;
  line = keepLine;
  FillControls();
  return true;
}

// InitCommon reaches this override too. It shows the fields as they stand and asks no view, so the
// width and styles set by the caller survive.
void cColorModalDlg2D::Refresh() { FillControls(); }

void cColorModalDlg2D::OnOK()
{
  // The fields are the result of the dialog, so they have to be read while the controls still
  // exist.
  ReadControls();
  EndDialog(IDOK);
}

bool cColorModalDlg2D::Run(HWND owner) { return RunModal(kColorDialog2D, owner); }

void LoadCurrent2DStyle()
{
  uint32_t word = 0;
  // Splits a stored word by bytes: 0x80FF4020 gives red 0x20, green 0x40, blue 0xFF and alpha
  // 0x80.
  auto setWord = [](cColor2D &colour, uint32_t w) {
    colour.r = uint8_t(w), colour.g = uint8_t(w >> 8), colour.b = uint8_t(w >> 16), colour.a = uint8_t(w >> 24);
  };
  // A colour that cannot be read leaves the current one in force.
  if (RegReadBinary("2d_fillcolor", &word, 4))
    setWord(Current2DStyle.fillColor, word);
  if (RegReadBinary("2d_linecolor", &word, 4))
    setWord(Current2DStyle.lineColor, word);
  RegReadBinary("2d_line_style", &Current2DStyle.lineStyle, 1);
  RegReadBinary("2d_fill_style", &Current2DStyle.fillStyle, 1);
  RegReadBinary("2d_line_width", &Current2DStyle.lineWidth, 1);
}

// ---- 3D dialog -----------------------------------------------------------------------------------

cColor3D &MaterialClipboard()
{
  // One material shared by all 3D dialogs while the program runs, so a copy in one can be pasted
  // in another. Before the first copy it is a default material.
  static cColor3D clipboard;
  return clipboard;
}

HWND cColorDlg3D::Create(HWND ownerView) { return CreateBeside(kColorDialog3D, ownerView); }

void cColorDlg3D::InitCommon()
{
  tooltip = CreateTooltipWindow();
  for (int id : {kIdPreset, kIdCopy, kIdPaste, kIdRead, IDOK, kIdSaveTexture, kIdChoose, kIdReplaceTexture,
                 kIdLightness})
    AddTooltip(tooltip, id);
  // Tooltips show a control's window text, so this text is what appears over the lightness arrows.
  SetWindowText(GetDlgItem(hWnd, kIdLightness), "Luminance");
  Enable(hWnd, kIdReplaceTexture, true);
  const std::pair<int, int> bitmaps[] = {{kIdPreset, 315}, {kIdCopy, 256},        {kIdPaste, 257},
                                         {kIdRead, 253},   {IDOK, 254},           {kIdSaveTexture, 258},
                                         {kIdChoose, 255}, {kIdReplaceTexture, 181}};
  for (auto [id, bitmap] : bitmaps)
    SetButtonBitmap(id, bitmap);
  // Paired by index with kSliderIds3D. The four parameter sliders are not part of this binding and
  // get their range separately below.
  const COLORREF channels[3] = {kRedChannel, kGreenChannel, kBlueChannel};
  const int previewIds[1] = {kIdPreview3D};
  BindControls(kSliderIds3D, channels, previewIds);
  for (int id : {kIdSpecular, kIdShininess, kIdReflect, kIdTransmit})
    SendDlgItemMessage(hWnd, id, TBM_SETRANGE, 1, MAKELPARAM(0, 255));
  SendDlgItemMessage(hWnd, kIdRotationSpin, UDM_SETRANGE32, 0, 359);
  HWND effects = GetDlgItem(hWnd, kIdEffects);
  SendMessage(effects, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
              LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  if (DialogBrushColor)
    SendMessage(effects, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(DialogBrushColor));
  RECT box{};
  GetClientRect(effects, &box);
  LVCOLUMN column;
  column.mask = LVCF_WIDTH;
  column.cx = box.right - box.left - 5;
  SendMessage(effects, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
  for (const char *name : {"Roughness", "Fresnel reflectivity"}) {
    LVITEM item;
    item.mask = LVIF_TEXT;
    // An index past the end appends the row, so the names land in rows 0 and 1. Those rows stand
    // for effect bits 0 and 1 in Refresh and ReadControls, which ties the order of names to the
    // bits.
    item.iItem = 99;
    item.pszText = const_cast<char *>(name);
    SendMessage(effects, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  }
  // Comes after the rows are inserted, because it sets their tick marks by index.
  Refresh();
  CenterOnParent(this);
  SetFocus(GetDlgItem(hWnd, IDOK));
}

bool cColorDlg3D::OnInitDialog(HWND)
{
  InitCommon();
  SaveRestoreWinRect(false, false);
  return true;
}

// Keeps the caption up to its first space and writes the value after it: with the slider at 128,
// "Word 0.00" becomes "Word 0.50". An id that is not in kParamSliders changes nothing.
void cColorDlg3D::RewriteLabel(int sliderId)
{
  for (const cParamSlider &p : kParamSliders) {
    if (p.slider != sliderId)
      continue;
    const std::string text = GetDlgItemTextString(hWnd, p.label);
    const std::string word = text.substr(0, text.find(' '));
    char label[96];
    std::snprintf(label, sizeof label, "%s %.2f", word.c_str(), SliderPos(hWnd, sliderId) * 0.003921569);
    SetDlgItemText(hWnd, p.label, label);
  }
}

void cColorDlg3D::Refresh()
{
  updating = true;
  const uint8_t channels[3] = {material.r, material.g, material.b};
  for (int i = 0; i < 3; ++i)
    SetSlider(hWnd, kSliderIds3D[i], channels[i]);
  previews[0]->SetColor(RefOf(material), true);
  for (const cParamSlider &p : kParamSliders) {
    // Values from 0 to 1 become positions from 0 to 255: 0.5 gives 127.5, rounded to 128, and is
    // read back as about 0.502. A full read therefore moves a parameter to the nearest slider
    // step.
    SetSlider(hWnd, p.slider, int(std::lround(ParamOf(material, p.slider) * 255)));
    RewriteLabel(p.slider);
  }
  char number[64];
  std::snprintf(number, sizeof number, "%.4f", material.GetTexFactor());
  SetDlgItemText(hWnd, kIdScale, number);
  SetDlgItemInt(hWnd, kIdRotation, UINT(material.GetTexRotation()), true);
  Check(hWnd, kIdMetal, material.IsMetal());
  Check(hWnd, kIdRandom, material.IsTexRandomPos());
  Check(hWnd, kIdSymmetric, material.IsTexSymmetric());
  Check(hWnd, kIdShift, material.IsTexHShift());
  // Id 0 means no texture. The name also stays blank when there is no material host to ask.
  const int texture = material.GetTextureId();
  std::string name;
  if (texture && MaterialHost())
    name = MaterialHost()->TextureFileName(texture);
  SetDlgItemText(hWnd, kIdTextureName, name.c_str());
  for (int bit = 0; bit < 2; ++bit) {
    LVITEM item;
    item.stateMask = LVIS_STATEIMAGEMASK;
    // In a list view with check boxes, state image 2 is the ticked box and 1 the empty one.
    item.state = INDEXTOSTATEIMAGEMASK((material.GetEffect1() >> bit) & 1 ? 2 : 1);
    SendDlgItemMessage(hWnd, kIdEffects, LVM_SETITEMSTATE, static_cast<WPARAM>(bit), reinterpret_cast<LPARAM>(&item));
  }
  Enable(hWnd, kIdNoTexture, texture != 0);
  // Left alone in the modal dialog, which keeps this button disabled.
  if (!modal)
    Enable(hWnd, kIdReplaceTexture, texture != 0);
  // The texture preview is drawn by OnMessage on WM_DRAWITEM, so it has to be invalidated to show
  // a new texture.
  InvalidateRect(GetDlgItem(hWnd, kIdTexturePreview), nullptr, true);
  updating = false;
}

// With `full` false just the colour is taken, enough for the preview during a drag. The other
// controls are first read by a full pass, so actions that use or redisplay the edited material
// make one beforehand.
void cColorDlg3D::ReadControls(bool full)
{
  material.r = uint8_t(std::clamp(SliderPos(hWnd, 1016), 0, 255));
  material.g = uint8_t(std::clamp(SliderPos(hWnd, 1018), 0, 255));
  material.b = uint8_t(std::clamp(SliderPos(hWnd, 1017), 0, 255));
  material.a = 255;
  if (!full)
    return;
  for (const cParamSlider &p : kParamSliders)
    SetParamOf(material, p.slider, std::clamp(SliderPos(hWnd, p.slider), 0, 255) * 0.003921569f);
  const float factor = static_cast<float>(ReadNumberField(GetDlgItem(hWnd, kIdScale)));
  // A factor that is not finite or practically zero becomes 1. Negative ones are kept: -2 stays
  // -2.
  material.SetTexFactor(std::isfinite(factor) && std::fabs(factor) >= kSmallest ? factor : 1.0f);
  material.SetMetal(Checked(hWnd, kIdMetal));
  if (material.IsTexRandomPos() != Checked(hWnd, kIdRandom))
    material.SetTexRandomPos(Checked(hWnd, kIdRandom));
  material.SetTexSymmetric(Checked(hWnd, kIdSymmetric));
  material.SetTexHShift(Checked(hWnd, kIdShift));
  const int rotation = static_cast<int>(GetDlgItemInt(hWnd, kIdRotation, nullptr, true));
  // C++ keeps the sign in a remainder, so 360 is added before the second one: -90 becomes 270, and
  // 720 becomes 0.
  material.SetTexRotation(((rotation % 360) + 360) % 360);
  int effects = 0;
  // The state image index sits in the bits from 12 upwards; 2 there means ticked.
  for (int bit = 0; bit < 2; ++bit)
    if ((SendDlgItemMessage(hWnd, kIdEffects, LVM_GETITEMSTATE, static_cast<WPARAM>(bit), LVIS_STATEIMAGEMASK) >>
         12) == 2)
      effects |= 1 << bit;
  // Just bits 0 and 1 are replaced; the other effect bits of the material pass through unchanged.
  material.SetEffect1((material.GetEffect1() & ~3) | effects);
}

void cColorDlg3D::OnHScroll(HWND control, int, int)
{
  if (updating)
    return;
  const int id = GetDlgCtrlID(control);
  // A colour slider updates the material and the preview at once. Any other slider just has its
  // label rewritten, and its value waits for the next full read.
  if (id == 1016 || id == 1018 || id == 1017) {
    ReadControls(false);
    previews[0]->SetColor(RefOf(material), true);
  } else {
    RewriteLabel(id);
  }
}

void cColorDlg3D::StepLightness(int delta)
{
  double h = 0, s = 0, l = 0;
  ColorToHSL(RefOf(material), h, s, l);
  // One click moves lightness by 5/255, or by 1/255 with Shift or Ctrl held. A negative delta
  // lightens; at 0.99 a step up is held at 1.
  const double step = (IsShiftOrCtrlDown() ? 1.0 : 5.0) / 255.0;
  l = std::clamp(delta < 0 ? l + step : l - step, 0.0, 1.0);
  SetRef(material, HSLToColor(h, s, l));
  updating = true;
  const uint8_t channels[3] = {material.r, material.g, material.b};
  for (int i = 0; i < 3; ++i)
    SetSlider(hWnd, kSliderIds3D[i], channels[i]);
  updating = false;
  previews[0]->SetColor(RefOf(material), true);
}

LRESULT cColorDlg3D::OnNotify(int id, NMHDR *header)
{
  if (id == kIdLightness && header->code == UDN_DELTAPOS) {
    StepLightness(reinterpret_cast<NMUPDOWN *>(header)->iDelta);
    return 0;
  }
  return cColourDlgBase::OnNotify(id, header);
}

bool cColorDlg3D::OnCommand(int id, int code, HWND control)
{
  if (code != BN_CLICKED)
    return cDlgModeless::OnCommand(id, code, control);
  switch (id) {
  case kIdRead:
    ReadControls(true);
    // With Shift or Ctrl the material comes from a component instead. The material read from the
    // controls is passed in, so whatever the view does not overwrite stays as shown.
    AskView(IsShiftOrCtrlDown() ? kReadMaterialFromComponent3D : kReadMaterial3D, reinterpret_cast<LPARAM>(&material));
    Refresh();
    return true;
  case kIdChoose: {
    ReadControls(true);
    COLORREF colour = RefOf(material);
    if (ChooseUserColor(hWnd, colour)) {
      SetRef(material, colour);
      Refresh();
    }
    return true;
  }
  case kIdOrientButton: {
    const int shown = static_cast<int>(GetDlgItemInt(hWnd, kIdRotation, nullptr, true));
    // Any angle other than 0 goes back to 0, and 0 becomes 90. Just the field changes; the
    // material follows at the next full read.
    SetDlgItemInt(hWnd, kIdRotation, shown == 0 ? 90 : 0, true);
    return true;
  }
  case kIdScaleButton: {
    char number[64];
    // Flips the sign of the scale in the field: 2.0000 becomes -2.0000.
    std::snprintf(number, sizeof number, "%.4f", -ReadNumberField(GetDlgItem(hWnd, kIdScale)));
    SetDlgItemText(hWnd, kIdScale, number);
    return true;
  }
  case kIdCopy:
    ReadControls(true);
    MaterialClipboard() = material;
    return true;
  case kIdPaste:
    // No read of the controls is needed first, since the whole material is replaced.
    material = MaterialClipboard();
    Refresh();
    return true;
  case kIdPreset: {
    HMENU menu = CreatePopupMenu();
    // Item numbers start at 1 because 0 means the menu was dismissed. The texts are also the keys
    // for FindMaterialPreset, so they cannot be reworded on their own.
    for (int i = 0; i < 6; ++i)
      AppendMenu(menu, MF_STRING, UINT_PTR(i + 1), kPresetNames[i]);
    const UINT chosen = PopupMenuAtButton(menu, nullptr, true, false);
    DestroyMenu(menu);
    if (chosen >= 1 && chosen <= 6) {
      int found = 0;
      const cColor3D &preset = FindMaterialPreset(kPresetNames[chosen - 1], found);
      // The returned preset is copied only when `found` is set.
      if (found)
        material = preset;
      Refresh();
    }
    return true;
  }
  case kIdNoTexture:
    ReadControls(true);
    RemoveMaterialTexture(material);
    Refresh();
    return true;
  case kIdChooseTexture:
    ReadControls(true);
    if (ChooseMaterialTexture(hWnd, material))
      Refresh();
    return true;
  case kIdSaveTexture:
    ReadControls(true);
    SaveTextureDescription(hWnd, material);
    return true;
  case kIdReplaceTexture:
    ReadControls(true);
    AskView(kReplaceTexture3D, reinterpret_cast<LPARAM>(&material));
    return true;
  default: return cDlgModeless::OnCommand(id, code, control);
  }
}

void cColorDlg3D::OnOK()
{
  ReadControls(true);
  // The dialog stays open after applying. Shift or Ctrl sends the material to components instead.
  AskView(IsShiftOrCtrlDown() ? kApplyMaterialToComponents3D : kApplyMaterial3D, reinterpret_cast<LPARAM>(&material));
}

bool cColorDlg3D::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_DRAWITEM) {
    const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (draw->CtlID == UINT(kIdTexturePreview)) {
      const uint32_t texture = uint32_t(material.GetTextureId());
      // The result may be null, so it is tested before its size is compared with the limit.
      const cDIBDC *picture = texturePreview.Draw(draw->hDC, draw->rcItem, texture);
      if (picture && (picture->Width() > kMaxPreviewTextureSide || picture->Height() > kMaxPreviewTextureSide))
        bigTexture.Warn(hWnd, texture); // the texture stays in use
      return true;
    }
  }
  return cColourDlgBase::OnMessage(message, wParam, lParam);
}

void cColorDlg3D::OnTimer(UINT_PTR id, LPARAM lParam)
{
  // Ticks of this timer belong to the large-texture warning raised while drawing; other timers go
  // on to the base class.
  if (id == kBigTextureTimer)
    bigTexture.Tick(hWnd);
  else
    cColourDlgBase::OnTimer(id, lParam);
}

bool cColorModalDlg3D::OnInitDialog(HWND)
{
  Enable(hWnd, kIdRead, false);
  SetDlgItemText(hWnd, IDOK, "OK");
  InitCommon();
  // InitCommon enables this button, so it can be disabled only afterwards.
  Enable(hWnd, kIdReplaceTexture, false);
  return true;
}

void cColorModalDlg3D::OnOK()
{
  ReadControls(true);
  EndDialog(IDOK);
}

// `material` changes as the user works, so only the answer here tells whether the result was
// accepted with OK.
bool cColorModalDlg3D::Run(HWND owner) { return RunModal(kColorDialog3D, owner); }
