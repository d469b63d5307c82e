// "Source Lumineuse": every change reaches the light at once and the view redraws; Cancel gives the
// current light back what it had when it became current.
#include "LightDialog.h"

#include "AtomTypes.h"
#include "ColorDialogs.h"
#include "ColorHSL.h"
#include "CreationForms.h"
#include "InfoResources.h"
#include "InfoTextDialogs.h"
#include "MessageBoxes.h"
#include "ColourControls.h"
#include "Utf8Text.h"
#include "cAtomSpot3D.h"
#include "cDlg.h"
#include "cGraphPage.h"
#include "cRegistry.h"
#include "cView3D.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Edits a spot light while the view shows the result. Control handlers write straight into the
// light and then call Apply, which reads the name and diameter fields and has the parent view
// refresh; a saved copy of the light serves Cancel. EditLight works on a light already in a page,
// where Step can switch the dialog to another one. NewSpot3D builds a light from points and
// registry defaults, lists it in the view while the dialog runs and unlinks it before handing it
// to the caller. The sliders need a guard, because moving them from code can call their own
// handler again.
constexpr int kIdIntensity = 1398, kIdGrey = 1106, kIdRed = 1016, kIdGreen = 1018, kIdBlue = 1017, kIdPreview = 1142,
              kIdBrightness = 1035, kIdPrevious = 1122, kIdNext = 1121, kIdName = 1085, kIdNamesakes = 1026,
              kIdSphere = 1052, kIdCone = 1053, kIdLocal = 1024, kIdGlow = 1025, kIdDiameter = 1056, kIdDefault = 1192,
              kIdTest = 1055;
// Bits of the light's flags; the dialog changes these three and leaves the others alone. There is
// no bit for the sphere: it is simply the cone bit being clear.
constexpr int32_t kFlagLocal = 0x01, kFlagCone = 0x02, kFlagGlow = 0x10;
// Messages the parent window must answer. The step message carries the address of a light pointer,
// which the parent may replace.
constexpr UINT kRefreshMessage = WM_USER + 104, kStepMessage = WM_USER + 109;
constexpr int kLitRenderCommand = 40169;
constexpr float kByte = 0.003921569f; // 1 / 255

struct cTooltip {
  int id;
  const char *text;
};
// Looked up by control id in OnNotify when a tooltip asks for its text.
constexpr cTooltip kTooltips[] = {
    {kIdIntensity, "Light color and brightness"},
    {kIdGrey, "White light"},
    {kIdBrightness, "Power"},
    {kIdPrevious, "Select previous spot"},
    {kIdNext, "Select next spot"},
    {kIdNamesakes, "Copy settings to light with same name"},
    {kIdSphere, "Multi-directional lighting"},
    {kIdCone, "Directional lighting from point N-1 to point N"},
    {kIdLocal, "Real world spot with quadratic decay"},
    {kIdGlow, "Show light glow"},
    {kIdDiameter, "Twilight effect"},
    {kIdTest, "Fast shadow rendering"},
};

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// Rounds to the nearest byte and clamps: 0.5 gives 128, 1.2 gives 255. A byte turned into a float
// with kByte comes back as the same byte.
int Byte(float channel) { return std::clamp(int(channel * 255.0f + 0.5f), 0, 255); }

// The page a view's window shows, or null.
cGraphPage *PageOf(HWND window) { return window ? dynamic_cast<cGraphPage *>(WinMapFind(window)) : nullptr; }

// Counts the spots on the page's main list; the dialog uses the number for its title and its
// navigation buttons.
int LightsIn(cGraphPage &page)
{
  int n = 0;
  for (cAtom *e = page.MainList().First(); e; e = e->next)
    n += e->TypeId() == ATOM_SPOT3D ? 1 : 0;
  return n;
}

bool SameName(const char *a, const char *b)
{
  // A null name counts as empty, so two lights without a name are namesakes.
  const std::string x = a ? a : "", y = b ? b : "";
  // The cast to unsigned char is required: toupper is undefined for negative values, which the
  // bytes of accented letters can be.
  return x.size() == y.size() &&
         std::equal(x.begin(), x.end(), y.begin(), [](char p, char q) { return std::toupper((unsigned char)p) == std::toupper((unsigned char)q); });
}

// Guards the slider handling against the notices its own moves of the sliders cause.
bool sliderGuard = false;

// Points at the light instead of holding a copy, because changes must show at once and Step can
// move to another light. The light is not owned and must outlive the dialog.
class cDlgSpot : public cDlgModeless {
public:
  cDlgSpot(cAtomSpot3D &light, int count, bool testAllowed) : light(&light), count(count), testAllowed(testAllowed) {}
  const char *GetClassName() override { return "AtomSpot3D"; }
  int GetHelpId() override { return 40018; }
  // Set before the dialog runs. When null, refreshing, stepping, the test render and the search
  // for namesakes all drop out.
  HWND parent = nullptr;

  bool OnInitDialog(HWND) override
  {
    tooltip = CreateTooltipWindow();
    for (const cTooltip &t : kTooltips)
      AddTooltip(tooltip, t.id);
    // Subclassing needs the control windows, which exist only from this point on; OnDestroy undoes
    // it.
    preview.Subclass(GetDlgItem(hWnd, kIdPreview));
    const int sliderIds[3] = {kIdRed, kIdGreen, kIdBlue};
    // A COLORREF has red in its low byte, so 0x0000FF is red and 0xFF0000 blue.
    const COLORREF channels[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i) {
      HWND control = GetDlgItem(hWnd, sliderIds[i]);
      sliders[i].Subclass(control);
      sliders[i].SetColor(channels[i]);
      SendMessage(control, TBM_SETRANGE, 1, MAKELPARAM(0, 255));
      // A tick every 51 divides 0 to 255 into five equal parts.
      SendMessage(control, TBM_SETTICFREQ, 51, 0);
    }
    SetButtonBitmap(kIdTest, kLightTestBitmap);
    Enable(hWnd, kIdTest, testAllowed);
    // Moving between lights or copying to namesakes takes at least two; a new light comes with a
    // count of 0, so these stay off.
    for (int id : {kIdPrevious, kIdNext, kIdNamesakes})
      Enable(hWnd, id, count > 1);
    // Must come before the SlidersMoved call below, which already rewrites the light, or Cancel
    // would restore the rewritten values.
    SaveState();
    SetSliders();
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, IDOK));
    SaveRestoreWinRect(false, false);
    Show();
    // Appends the number of lights, as in "Title (3)"; with 0 the title stays as it is.
    if (count > 0) {
      const std::string title = GetWindowTextString(hWnd);
      char text[300];
      std::snprintf(text, sizeof text, "%s (%d)", title.c_str(), count);
      SetWindowText(hWnd, text);
    }
    // 0 means no slider was moved by hand, so the grey coupling is skipped while the preview and
    // the view are brought up to date.
    SlidersMoved(0);
    return true;
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (header->code == TTN_GETDISPINFO) {
      auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
      // For these tools idFrom holds a window handle, not an id, so the control id is taken from
      // the window.
      const int control = GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom));
      for (const cTooltip &t : kTooltips)
        if (t.id == control)
          info->lpszText = const_cast<char *>(t.text);
      return 0;
    }
    // Sent before the up-down control changes its position; returning 0 lets the change go ahead.
    if (id == kIdBrightness && header->code == UDN_DELTAPOS) {
      StepBrightness(reinterpret_cast<NMUPDOWN *>(header)->iDelta);
      return 0;
    }
    return cDlgModeless::OnNotify(id, header);
  }

  void OnHScroll(HWND scrollBar, int, int) override
  {
    // A null handle means the window's own scroll bar; the sliders send theirs.
    if (scrollBar)
      SlidersMoved(GetDlgCtrlID(scrollBar));
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    // Only clicks are handled here. Text typed into the name or diameter field is read at the next
    // Apply.
    if (code != BN_CLICKED)
      return cDlgModeless::OnCommand(id, code, control);
    switch (id) {
    case kIdLocal:
    case kIdGlow:
      light->flags ^= id == kIdLocal ? kFlagLocal : kFlagGlow;
      Show();
      Apply();
      return true;
    case kIdSphere:
    case kIdCone:
      // The two buttons set or clear the same bit, so sphere and cone can never both hold.
      light->flags = id == kIdCone ? (light->flags | kFlagCone) : (light->flags & ~kFlagCone);
      Apply();
      return true;
    case kIdGrey:
      // Turning grey on levels the channels to their average: 0.9, 0.6, 0.3 becomes 0.6 three
      // times. Turning it off leaves the colour as it is.
      if (Checked(hWnd, kIdGrey)) {
        const float grey = (light->colour[0] + light->colour[1] + light->colour[2]) * 0.33333334f;
        SetColour(grey, grey, grey);
        SetSliders();
        Show();
        Apply();
      }
      return true;
    case kIdIntensity: {
      COLORREF colour = preview.Color();
      if (ChooseUserColor(hWnd, colour, "USER_LIGHT%d")) {
        // Red is unpacked from the low byte: 0x0080FF gives red 1, green about 0.5, blue 0.
        SetColour(float(colour & 0xFF) * kByte, float((colour >> 8) & 0xFF) * kByte, float((colour >> 16) & 0xFF) * kByte);
        SetSliders();
        Show();
        Apply();
      }
      return true;
    }
    case kIdNamesakes: CopyToNamesakes(); return true;
    case kIdPrevious:
    case kIdNext: Step(id == kIdPrevious); return true;
    case kIdTest:
      // SendMessage returns only when the parent has handled the command, so the dialog is
      // disabled meanwhile and no click can change the light.
      EnableWindow(hWnd, false);
      if (parent)
        SendMessage(parent, WM_COMMAND, kLitRenderCommand, 0);
      EnableWindow(hWnd, true);
      return true;
    default: return cDlgModeless::OnCommand(id, code, control);
    }
  }

  void OnOK() override
  {
    // Picks up a name or diameter typed since the last change before anything is stored.
    Apply();
    if (Checked(hWnd, kIdDefault)) {
      // These values become the defaults for new lights. NewSpot3D accepts each one only at its
      // exact size (a double, four bytes, an int32), so a change of type here must be made there
      // too.
      RegWriteDouble("SPOT_RADIUS", double(light->radius));
      const uint8_t power[4] = {uint8_t(Byte(light->colour[0])), uint8_t(Byte(light->colour[1])),
                                uint8_t(Byte(light->colour[2])), 0};
      RegWriteBinary("SPOT_POWER", power, sizeof power);
      RegWriteBinary("SPOT_FLAGS", &light->flags, sizeof light->flags);
      RegWriteBool("SPOT_BW", Checked(hWnd, kIdGrey));
    }
    EndDialog(IDOK);
  }

  // Only the light now shown is restored: lights left through Step, and namesakes that received a
  // copy, keep their new settings.
  void OnCancel() override
  {
    light->SetName(saved.name.c_str(), true);
    light->radius = saved.radius;
    light->flags = saved.flags;
    std::copy(std::begin(saved.colour), std::end(saved.colour), light->colour);
    Refresh();
    EndDialog(IDCANCEL);
  }

  bool OnDestroy() override
  {
    // The window's place is saved while the window still exists.
    SaveRestoreWinRect(true, false);
    for (cTrackBarClr &slider : sliders)
      slider.Unsubclass();
    preview.Unsubclass();
    // The handle is cleared as it is destroyed, so a second call would find nothing to destroy.
    if (tooltip)
      DestroyWindow(std::exchange(tooltip, nullptr));
    return false;
  }

  cAtomSpot3D *light;

private:
  // Holds the fields this dialog can change, including the fourth colour value, which SetColour
  // sets to 0.
  struct cSaved {
    std::string name;
    float radius = 0;
    int32_t flags = 0;
    float colour[4] = {0, 0, 0, 0};
  };

  void SaveState()
  {
    saved.name = light->Name() ? light->Name() : "";
    saved.radius = light->radius;
    saved.flags = light->flags;
    std::copy(std::begin(light->colour), std::end(light->colour), saved.colour);
  }

  void SetColour(float r, float g, float b)
  {
    light->colour[0] = r;
    light->colour[1] = g;
    light->colour[2] = b;
    light->colour[3] = 0;
  }

  COLORREF ColourRef() const
  {
    return COLORREF(Byte(light->colour[0]) | (Byte(light->colour[1]) << 8) | (Byte(light->colour[2]) << 16));
  }

  void SetSliders()
  {
    // Without the guard the first move could run SlidersMoved while the other two sliders still
    // hold the old colour, and that mix would be written to the light.
    sliderGuard = true;
    SendDlgItemMessage(hWnd, kIdRed, TBM_SETPOS, 1, Byte(light->colour[0]));
    SendDlgItemMessage(hWnd, kIdGreen, TBM_SETPOS, 1, Byte(light->colour[1]));
    SendDlgItemMessage(hWnd, kIdBlue, TBM_SETPOS, 1, Byte(light->colour[2]));
    sliderGuard = false;
  }

  // The light's values in the controls.
  void Show()
  {
    SetDlgItemText(hWnd, kIdName, light->Name() ? light->Name() : "");
    const int r = Byte(light->colour[0]), g = Byte(light->colour[1]), b = Byte(light->colour[2]);
    // Compared as bytes, so float differences too small to move a slider do not untick the box.
    Check(hWnd, kIdGrey, r == g && g == b);
    SetSliders();
    Check(hWnd, kIdLocal, light->flags & kFlagLocal);
    Check(hWnd, kIdSphere, !(light->flags & kFlagCone));
    Check(hWnd, kIdCone, light->flags & kFlagCone);
    Check(hWnd, kIdGlow, light->flags & kFlagGlow);
    // The field shows the whole-number diameter, not the radius: a radius of 2.75 shows as 5, a
    // negative one as 0.
    SetDlgItemInt(hWnd, kIdDiameter, UINT(std::max(0.0f, std::trunc(light->radius * 2.0f))), false);
    preview.SetColor(ColourRef(), false);
    InvalidateRect(GetDlgItem(hWnd, kIdPreview), nullptr, false);
  }

  // The name and diameter fields reach the light, and the view redraws.
  void Apply()
  {
    // 31 characters kept, never a character cut in two.
    const std::string name = mdlt::Utf8FirstCharacters(GetItemTextString(kIdName, 255), 31);
    light->SetName(name.c_str(), true);
    // The field holds a diameter and the light a radius, so 5 is stored as 2.5.
    light->radius = float(ReadNumberField(GetDlgItem(hWnd, kIdDiameter))) * 0.5f;
    Refresh();
  }

  void Refresh()
  {
    if (parent) {
      // Handled by the parent before the call returns, so the repaint forced next already uses the
      // new values.
      SendMessage(parent, kRefreshMessage, 0, 0);
      UpdateWindow(parent); // the user sees the lighting while adjusting it
    }
  }

  void SlidersMoved(int movedId)
  {
    // Moves made by the code end here; whoever set the guard updates the light itself.
    if (sliderGuard)
      return;
    int r = int(SendDlgItemMessage(hWnd, kIdRed, TBM_GETPOS, 0, 0));
    int g = int(SendDlgItemMessage(hWnd, kIdGreen, TBM_GETPOS, 0, 0));
    int b = int(SendDlgItemMessage(hWnd, kIdBlue, TBM_GETPOS, 0, 0));
    // With grey on, the other two sliders follow the one just moved: red dragged to 200 sets all
    // three to 200.
    if (Checked(hWnd, kIdGrey) && movedId) {
      const int moved = movedId == kIdRed ? r : movedId == kIdGreen ? g : b;
      r = g = b = moved;
      sliderGuard = true;
      for (int id : {kIdRed, kIdGreen, kIdBlue})
        SendDlgItemMessage(hWnd, id, TBM_SETPOS, 1, moved);
      sliderGuard = false;
    }
    SetColour(float(r) * kByte, float(g) * kByte, float(b) * kByte);
    preview.SetColor(ColourRef(), false);
    InvalidateRect(GetDlgItem(hWnd, kIdPreview), nullptr, false);
    Apply();
  }

  void StepBrightness(int delta)
  {
    double hue = 0, saturation = 0, lightness = 0;
    ColorToHSL(ColourRef(), hue, saturation, lightness);
    // A step is five byte levels, or one with Shift or Ctrl held.
    const double step = IsShiftOrCtrlDown() ? 1.0 / 255 : 5.0 / 255;
    // A delta below 1 brightens and a positive one darkens, limited to 0 to 1. Working on
    // lightness changes the power without choosing a new hue.
    lightness = std::clamp(delta < 1 ? lightness + step : lightness - step, 0.0, 1.0);
    const uint32_t c = HSLToColor(hue, saturation, lightness);
    SetColour(float(c & 0xFF) * kByte, float((c >> 8) & 0xFF) * kByte, float((c >> 16) & 0xFF) * kByte);
    // The sliders must take the new colour first, because SlidersMoved reads it back from them and
    // would otherwise restore the old one.
    SetSliders();
    SlidersMoved(0);
  }

  void CopyToNamesakes()
  {
    if (cGraphPage *page = PageOf(parent))
      for (cAtom *e = page->MainList().First(); e; e = e->next) {
        auto *other = e->TypeId() == ATOM_SPOT3D ? static_cast<cAtomSpot3D *>(e) : nullptr;
        if (!other || other == light || !SameName(other->Name(), light->Name()))
          continue;
        // Colour, flags and radius are copied; the namesake keeps its own name, points and
        // direction.
        std::copy(std::begin(light->colour), std::end(light->colour), other->colour);
        other->flags = light->flags;
        other->radius = light->radius;
      }
    // One refresh after the loop shows all the copies together.
    Apply();
  }

  void Step(bool previous)
  {
    // Saves the fields to the light being left before the dialog switches to another.
    Apply();
    if (!parent)
      return;
    cAtom *current = light;
    // The parent puts its choice into current; the address of a local is fine because SendMessage
    // waits for the answer. -1 asks for the previous light, 0 for the next.
    SendMessage(parent, kStepMessage, previous ? WPARAM(-1) : 0, reinterpret_cast<LPARAM>(&current));
    // A null answer or an element of another type keeps the dialog on the present light.
    if (current && current->TypeId() == ATOM_SPOT3D)
      light = static_cast<cAtomSpot3D *>(current);
    // Starts a new reference point for Cancel, so the light just left can no longer be undone.
    SaveState();
    Show();
  }

  int count;
  bool testAllowed;
  cSaved saved;
  cTrackBarClr sliders[3];
  cStaticClr preview;
  HWND tooltip = nullptr;
};

} // namespace

bool RunLightDialog(HWND parent, cAtomSpot3D &light, int lightCount, bool testAllowed)
{
  // Called before the dialog is created from its kLightDialog resource.
  EnsureInfoResources();
  cDlgSpot dialog(light, lightCount, testAllowed);
  dialog.parent = parent;
  return dialog.DoModal(kLightDialog, parent) == IDOK;
}

int32_t EditLight(cAtomSpot3D &light, HWND parent)
{
  // A parent that is not a graph page gives a count of 0 and no test, which leaves those buttons
  // disabled.
  cGraphPage *page = PageOf(parent);
  const int count = page ? LightsIn(*page) : 0;
  const bool test = page && page->renderStyle == 0;
  // Answers -1 for OK and 0 for Cancel.
  return RunLightDialog(parent, light, count, test) ? -1 : 0;
}

cAtomSpot3D *NewSpot3D(HWND parent, int32_t n, const cVertex3D *points, void *view)
{
  // Accepts 1 to 32 points; anything else creates no light.
  if (n < 1 || n > 32 || !points)
    return nullptr;
  auto *light = new cAtomSpot3D;
  // Built-in values; the registry values read further down replace those that are present and
  // valid.
  light->colour[0] = light->colour[1] = light->colour[2] = 0.3f;
  light->colour[3] = 1.0f;
  light->flags = 1;
  light->radius = 0;
  light->direction = {0, -1, 0};
  const auto at = [](const cVertex3D &v) { return cVector3D{v.x, v.y, v.z}; };
  cVector3D first = at(points[0]), second{}, direction{};
  if (n >= 3) {
    // From three points on, the last two give only the direction: with four points the light keeps
    // the first three and aims from the third to the fourth.
    const cVector3D a = at(points[n - 2]), b = at(points[n - 1]);
    direction = {b.x - a.x, b.y - a.y, b.z - a.z};
    for (int i = 0; i < n - 1; ++i)
      light->points.push_back(at(points[i]));
  } else {
    second = n == 2 ? at(points[1]) : first;
    const float dx = second.x - first.x, dy = second.y - first.y, dz = second.z - first.z;
    // With a single point, or two less than 0.01 apart, the light aims straight down.
    if (n == 1 || std::sqrt(dx * dx + dy * dy + dz * dz) < 0.01f)
      second = {first.x, first.y - 1.0f, first.z};
    direction = {second.x - first.x, second.y - first.y, second.z - first.z};
    light->points.push_back(first);
  }
  const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Catches what the branches above let through, such as equal last points or an infinite length,
  // and aims down instead of dividing by it.
  light->direction = length > 0 && std::isfinite(length) ? cVector3D{direction.x / length, direction.y / length, direction.z / length}
                                                         : cVector3D{0, -1, 0};
  double radius = 0;
  // A value of the wrong size, or a radius that is not finite, is ignored and the built-in one
  // stays.
  if (RegValueSize("SPOT_RADIUS") == int(sizeof radius) && RegReadBinary("SPOT_RADIUS", &radius, sizeof radius) &&
      std::isfinite(radius))
    light->radius = float(radius);
  int32_t flags = 0;
  if (RegValueSize("SPOT_FLAGS") == int(sizeof flags) && RegReadBinary("SPOT_FLAGS", &flags, sizeof flags))
    light->flags = flags;
  uint8_t power[4] = {};
  if (RegValueSize("SPOT_POWER") == int(sizeof power) && RegReadBinary("SPOT_POWER", power, sizeof power)) {
    for (int i = 0; i < 3; ++i)
      light->colour[i] = float(power[i]) * kByte;
    light->colour[3] = 0;
  }
  // The light shows in the view while the dialog runs.
  auto *page = static_cast<cView3D *>(view);
  // Listed in the view so that the dialog's refreshes can show it. The void pointer is cast back
  // without a check, so callers must pass a cView3D.
  if (page) {
    page->MainList().Append(light);
    page->SetDocModified(true);
  }
  // The count of 0 keeps the step buttons off, so the dialog stays on this light.
  const bool ok = RunLightDialog(parent, *light, 0, page && page->renderStyle == 0);
  if (page) {
    // Taken out after OK as well as Cancel: the caller receives an unlinked light and owns it. On
    // Cancel this must precede the delete, or the list would keep a dangling pointer.
    page->MainList().Unlink(light);
    page->SetDocModified(true);
  }
  if (!ok) {
    delete light;
    return nullptr;
  }
  return light;
}

// Registers the editor for existing lights and the maker for new ones; the lambdas turn the
// untyped window pointers back into HWND.
void InstallLightDialog()
{
  SetLightEditor([](cAtomSpot3D &light, void *parentWindow) { return EditLight(light, static_cast<HWND>(parentWindow)); });
  PendingKinds().light = [](void *window, int32_t n, const cVertex3D *points, void *view) -> cAtom * {
    return NewSpot3D(static_cast<HWND>(window), n, points, view);
  };
}
