// The walls dialogs: "Murs & Ouvertures", "Ouverture" and "Schéma Murs" with its preview.
#include "WallsDialogs.h"

#include "ColorDialogs.h"
#include "MessageBoxes.h"
#include "PageRequests.h"
#include "ProgramSettings.h"
#include "ResourceCatalogue.h"
#include "View3DWalls.h"
#include "cAtomWalls3D.h"
#include "cConstruct.h"
#include "cDlg.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

// Edits a walls element, its openings and a typed wall outline through three modal dialogs. The
// walls dialog works directly on the caller's element: UpdateFields copies the element to the
// controls, Apply copies the controls back, and the highlighted segment and opening select what
// both act on. The opening dialog fills its own fields, which the walls dialog copies over once
// they are accepted. The schema dialog recomputes its points from the typed rows both for its
// preview and on OK. Other code reaches the dialogs through the editor objects that
// InstallWallsDialogs registers.
std::string_view WallsResourceText(); // generated from resources/walls.res

namespace {

// ---- ids -------------------------------------------------------------------------------------------

constexpr int kIdWallsGroup = 1128, kIdLength = 1117, kIdAngle = 1213, kIdNextWall = 1127, kIdPrevWall = 1126,
              kIdInvisible = 1116, kIdCapWall = 1233, kIdWallFace = 1252, kIdHeight = 1113, kIdThickness = 1114,
              kIdClosed = 1115, kIdColourOpenings = 1232, kIdOpeningsGroup = 1129, kIdX = 1000, kIdXEnd = 1002,
              kIdXStep = 1294, kIdY = 1001, kIdYTop = 1003, kIdYStep = 1295, kIdWidth = 1119, kIdOpeningHeight = 1120,
              kIdDressing = 1323, kIdNextOpening = 1121, kIdPrevOpening = 1122, kIdCreate = 1123, kIdModify = 1084,
              kIdDelete = 1124, kIdCeiling = 1424, kIdFloor = 1425, kIdHatch = 1429, kIdApply = 6, kIdClose = 8;
// 1124, 1232 and 1233 are also ids of the walls dialog with other meanings there. They don't clash
// because each dialog looks up its ids in its own window.
constexpr int kIdChooseDressing = 1321, kIdRemoveDressing = 1124, kIdColourDressing = 40252, kIdCentred = 1232,
              kIdMirrored = 1233;
// A schema row has two neighbouring fields, the length at 1253 + 2 * (row - 1) and the angle just
// after it, so the 16 rows take ids 1253 to 1284.
constexpr int kIdFirstRow = 1253, kIdPreview = 1317, kRows = 16;
constexpr int kHelpId = 40077;

constexpr float kTinyLength = 1.1920929e-7f;
constexpr float kTinySegment = 4.7683716e-7f, kTinyOpening = 2.3841858e-7f;
constexpr double kPi = 3.14159265359, kTwoPi = 6.2831855, kDegrees = 57.295776;
constexpr const char *kConfirmDelete = "Confirmer la suppression."; // message 40068

void EnsureWallsResources()
{
  // The initializer of a local static runs once, so the resource text is added on the first call
  // however many dialogs are opened.
  static const bool added = [] {
    mdlt::win::AddResourceText(WallsResourceText(), "dialogs/resources/walls.res");
    return true;
  }();
  (void)added;
}

LoadArchiveRunner &ArchiveRunner()
{
  static LoadArchiveRunner runner;
  return runner;
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Modified(HWND dialog, int id) { return SendMessage(GetDlgItem(dialog, id), EM_GETMODIFY, 0, 0) != 0; }
void FocusAndSelect(HWND dialog, int id)
{
  HWND edit = GetDlgItem(dialog, id);
  SetFocus(edit);
  SendMessage(edit, EM_SETSEL, 0, -1);
}

// The text of a group box up to its first blank (the caption it had before a position was added).
std::string CaptionStem(HWND dialog, int id)
{
  std::string text = GetDlgItemTextString(dialog, id);
  // UpdateFields writes the group captions again and again; keeping only the first word stops the
  // positions from piling up. "Murs : 2 / 5" gives back "Murs".
  const size_t blank = text.find(' ');
  return blank == std::string::npos ? text : text.substr(0, blank);
}

// The name of a dressing as the dialogs show it (empty when it has none).
std::string DressingName(const cAtom *dressing)
{
  return dressing && dressing->Name() ? dressing->Name() : "";
}

// ---- the opening dialog ------------------------------------------------------------------------------

class cOVDlg : public cDlg {
public:
  int GetHelpId() override { return kHelpId; }

  // The walls dialog reuses one object for its openings, so values and dressing of the previous
  // run must be cleared before the next.
  void Reset()
  {
    x = y = width = height = 0;
    flags = 0;
    dressing.reset();
  }

  bool OnInitDialog(HWND) override
  {
    SetDlgLength(kIdX, x);
    SetDlgLength(kIdY, y);
    SetDlgLength(kIdWidth, width);
    SetDlgLength(kIdOpeningHeight, height);
    ShowDressing();
    CenterOnParent(this);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (code != BN_CLICKED)
      return cDlg::OnCommand(id, code, control);
    switch (id) {
    case kIdChooseDressing:
      if (cAtom *chosen = RunLoadArchiveDialog(hWnd, true)) {
        // The dialog takes ownership of the loaded element, and the dressing it had is destroyed.
        // A null answer skips this and keeps the old one.
        dressing.reset(chosen);
        ShowDressing();
      }
      return true;
    case kIdRemoveDressing:
      if (dressing && myConfirmMsgNo("%s", kConfirmDelete)) {
        dressing.reset();
        ShowDressing();
      }
      return true;
    case kIdColourDressing:
      if (dressing) {
        // The colour is edited on a copy that starts from the dressing's own, so leaving the
        // colour dialog without accepting changes nothing.
        cColorModalDlg3D colour;
        if (const cColor3D *current = dressing->GetColor())
          colour.material = *current;
        if (colour.Run(hWnd))
          dressing->SetColor(&colour.material, 0);
      }
      return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  void OnOK() override
  {
    // The fields reach the members only here. After a cancel the members may still hold the
    // starting values, so callers must test the result of DoModal before using them.
    x = float(ReadModifiedNumber(kIdX, x));
    y = float(ReadModifiedNumber(kIdY, y));
    width = float(ReadModifiedNumber(kIdWidth, width));
    height = float(ReadModifiedNumber(kIdOpeningHeight, height));
    flags = (Checked(hWnd, kIdCentred) ? WallOpening::kCentred : 0) |
            (Checked(hWnd, kIdMirrored) ? WallOpening::kMirrored : 0);
    EndDialog(1);
  }

  float x = 0, y = 0, width = 0, height = 0;
  int32_t flags = 0;
  std::unique_ptr<cAtom> dressing;

private:
  void ShowDressing()
  {
    SetDlgItemText(hWnd, kIdDressing, DressingName(dressing.get()).c_str());
    Check(hWnd, kIdCentred, flags & WallOpening::kCentred);
    Check(hWnd, kIdMirrored, flags & WallOpening::kMirrored);
    // These four controls act on a dressing, so they are usable only while there is one.
    for (int id : {kIdRemoveDressing, kIdCentred, kIdMirrored, kIdColourDressing})
      Enable(hWnd, id, dressing != nullptr);
  }
};

// ---- the walls dialog -------------------------------------------------------------------------------

// "Créer Sol": kept while the dialog runs, read by nothing else.
bool CreateFloorFlag = false;

// Holds a reference to the caller's walls, which must outlive the dialog. Edits go straight into
// that element, so there is no copy to fall back on and closing doesn't undo what was applied.
class cWallsDlg : public cDlg {
public:
  cWallsDlg(cAtomWalls3D &walls, HWND view) : view(view), walls(walls) {}
  const char *GetClassName() override { return "DlgWalls3D"; }
  int GetHelpId() override { return kHelpId; }

  bool OnInitDialog(HWND) override
  {
    CreateFloorFlag = false;
    SaveRestoreWinRect(false, false);
    CenterOnParent(this);
    UpdateFields(true);
    Check(hWnd, kIdColourOpenings, walls.flags & cAtomWalls3D::kOneMaterial);
    FocusAndSelect(hWnd, kIdLength);
    return true;
  }

  bool OnDestroy() override
  {
    SaveRestoreWinRect(true, false);
    return cDlg::OnDestroy();
  }

  // OK applies the fields and leaves the dialog open; only the close button and cancel end it.
  void OnOK() override { Apply(); }
  void OnCancel() override { EndDialog(2); }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (code != BN_CLICKED)
      return cDlg::OnCommand(id, code, control);
    const int n = walls.Count();
    switch (id) {
    case kIdApply: Apply(); return true;
    case kIdClose: EndDialog(2); return true;
    case kIdNextWall:
    case kIdPrevWall:
      // Apply writes to the highlighted segment, so a typed length or angle must be stored before
      // the highlight moves, or it would be lost when the fields are refilled.
      if (Modified(hWnd, kIdLength) || Modified(hWnd, kIdAngle))
        Apply();
      if (n > 0)
        walls.highlightedSegment = (walls.highlightedSegment + (id == kIdNextWall ? 1 : n - 1)) % n;
      // The opening index counts within one segment, so it means nothing for the next one.
      walls.highlightedOpening = 0;
      UpdateFields(true);
      FocusAndSelect(hWnd, kIdLength);
      return true;
    case kIdNextOpening:
    case kIdPrevOpening: {
      const int m = int(walls.SegmentOpenings(walls.highlightedSegment).size());
      if (m > 0)
        walls.highlightedOpening = (walls.highlightedOpening + (id == kIdNextOpening ? 1 : m - 1)) % m;
      UpdateFields(true);
      return true;
    }
    case kIdClosed:
      Apply();
      UpdateFields(true);
      return true;
    case kIdInvisible: Apply(); return true;
    // Only the segment index is noted here. RunWallsDialog turns it into a construction frame
    // after the dialog has closed.
    case kIdCapWall: capSegment = Checked(hWnd, kIdCapWall) ? walls.highlightedSegment : -1; return true;
    case kIdWallFace: WallFace(); return true;
    case kIdHatch: ChooseHatch(); return true;
    case kIdCreate: CreateOpening(); return true;
    case kIdModify: ModifyOpening(); return true;
    case kIdDelete: DeleteOpening(); return true;
    case kIdCeiling:
    case kIdFloor: CreateFloorFlag = Checked(hWnd, kIdFloor); return true; // no element acts on them
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if ((id != kIdXStep && id != kIdYStep) || !header || header->code != UDN_DELTAPOS)
      return cDlg::OnNotify(id, header);
    if (WallOpening *o = CurrentOpening()) {
      const float step = ProgramSettings().cursorStep3D * KeyStepFactor();
      const int delta = reinterpret_cast<const NMUPDOWN *>(header)->iDelta;
      float &value = id == kIdXStep ? o->position : o->sill;
      // A delta of zero or below raises the value, a positive one lowers it. The change goes into
      // the opening itself, and UpdateFields then shows it together with the distances that depend
      // on it.
      value += delta <= 0 ? step : -step;
      UpdateFields(true);
      Apply();
    }
    // A nonzero answer to UDN_DELTAPOS refuses the control's own change of position, so its range
    // puts no limit on the steps.
    return 1;
  }

  int capSegment = -1;
  cOVDlg opening;

private:
  // The pointer leads into the `openings` vector of the walls. Adding or erasing an opening can
  // invalidate it, so fetch it again after either. Null means that the segment has no opening at
  // the highlighted index.
  WallOpening *CurrentOpening()
  {
    std::vector<WallOpening *> list = walls.SegmentOpenings(walls.highlightedSegment);
    const int k = walls.highlightedOpening;
    return k >= 0 && k < int(list.size()) ? list[size_t(k)] : nullptr;
  }

  // The angle shown for segment c: its direction for the first, the turn from the one before
  // for the others, in degrees from 0 to 360.
  double ShownAngle(int c) const
  {
    if (c == 0)
      return walls.GetSegmentAngle(0) * kDegrees;
    // Previous direction minus this one: 90 then 60 degrees shows 30, while 30 then 60 gives -30
    // and shows 330. Apply does the reverse when an angle is typed.
    double a = double(walls.GetSegmentAngle(c - 1)) - walls.GetSegmentAngle(c);
    if (a < 0)
      a += kTwoPi;
    return a * kDegrees;
  }

  void UpdateFields(bool repaint)
  {
    hatch = WallsHatch;
    const int n = walls.Count();
    int &c = walls.highlightedSegment;
    // `c` is a reference, so an index left outside the outline is corrected in the element itself
    // before the calls below use it.
    if (c >= n || c < 0)
      c = 0;
    const int m = int(walls.SegmentOpenings(c).size());
    if (walls.highlightedOpening >= m || walls.highlightedOpening < 0)
      walls.highlightedOpening = 0;
    SetDlgLength(kIdLength, n < 2 ? 0 : walls.GetSegmentLength(c));
    // Degrees with two decimals whatever the length display shows.
    SetDlgNumber(kIdAngle, n < 2 ? 0 : ShownAngle(c), 2);
    SetDlgLength(kIdHeight, walls.height);
    SetDlgLength(kIdThickness, walls.thickness);
    // The last point starts the closing segment, which runs back to the first point. Its length
    // and angle follow from the other segments, so they can't be typed; the caption marks it with
    // "*".
    Enable(hWnd, kIdLength, c < n - 1);
    Enable(hWnd, kIdAngle, c < n - 1);
    Check(hWnd, kIdClosed, walls.IsClosed());
    // The closing segment can be hidden only when the outline is closed, since otherwise it isn't
    // there.
    Enable(hWnd, kIdInvisible, c < n - 1 || walls.IsClosed());
    Check(hWnd, kIdInvisible, !walls.SegmentHasWall(c));
    const bool closing = c == n - 1;
    char text[160];
    std::snprintf(text, sizeof text, "%s : %d / %d %s", CaptionStem(hWnd, kIdWallsGroup).c_str(), c + 1, n,
                  closing ? "*" : "");
    SetDlgItemText(hWnd, kIdWallsGroup, text);
    const WallOpening *o = CurrentOpening();
    std::snprintf(text, sizeof text, "%s : %d / %d", CaptionStem(hWnd, kIdOpeningsGroup).c_str(),
                  o ? walls.highlightedOpening + 1 : 0, m);
    SetDlgItemText(hWnd, kIdOpeningsGroup, text);
    if (o) {
      const float length = walls.GetSegmentLength(c);
      SetDlgLength(kIdX, o->position);
      // The end fields show what remains beyond the opening. On a wall 5 long, an opening at 1
      // with width 0.9 leaves 3.1; under a height of 2.5, a sill of 1 and an opening height of 1.2
      // leave 0.3.
      SetDlgLength(kIdXEnd, length - o->position - o->width);
      SetDlgLength(kIdY, o->sill);
      SetDlgLength(kIdYTop, walls.height - o->sill - o->height);
      SetDlgLength(kIdWidth, o->width);
      SetDlgLength(kIdOpeningHeight, o->height);
      SetDlgItemText(hWnd, kIdDressing, DressingName(o->dressing.get()).c_str());
    } else {
      for (int id : {kIdX, kIdXEnd, kIdY, kIdYTop, kIdWidth, kIdOpeningHeight, kIdDressing})
        SetDlgItemText(hWnd, id, "");
    }
    for (int id : {kIdXStep, kIdYStep, kIdModify, kIdDelete})
      Enable(hWnd, id, o != nullptr);
    Enable(hWnd, kIdNextOpening, m > 1);
    Enable(hWnd, kIdPrevOpening, m > 1);
    Check(hWnd, kIdCapWall, capSegment == c);
    if (repaint && view)
      InvalidateRect(view, nullptr, false);
  }

  // Copies the controls into the element in a fixed order: sizes, then the highlighted segment's
  // length and angle, then the flags. The view is told only after that, when the element is
  // complete, and the sizes and hatch are stored in the registry last.
  void Apply()
  {
    walls.height = float(ReadModifiedNumber(kIdHeight, walls.height));
    walls.thickness = float(ReadModifiedNumber(kIdThickness, walls.thickness));
    const int n = walls.Count();
    const int c = walls.highlightedSegment;
    const float current = walls.GetSegmentLength(c);
    // Both states are read before anything below rewrites a field, and they decide whether the
    // outline may move at all.
    const bool lengthTyped = Modified(hWnd, kIdLength), angleTyped = Modified(hWnd, kIdAngle);
    // Untouched fields keep the values they show rounded: nothing moves.
    float length = float(ReadModifiedNumber(kIdLength, current));
    double angle = n < 2 ? 0 : ShownAngle(c);
    if (angleTyped) {
      // An angle is a number of degrees in every unit mode.
      const bool feetInches = FeetInchMode;
      FeetInchMode = false;
      angle = ReadNumberField(GetDlgItem(hWnd, kIdAngle));
      FeetInchMode = feetInches;
    }
    // Zero, negative or tiny lengths are refused with a beep and the field gets the current length
    // back; a typed angle is still applied.
    if (length < kTinyLength) {
      MessageBeep(0);
      length = current;
      SetDlgLength(kIdLength, length);
    }
    // The last point is left out because no later point could move with it. The finite tests keep
    // a bad number from spreading to the points that follow.
    if (c >= 0 && c < n - 1 && (lengthTyped || angleTyped) && std::isfinite(length) && std::isfinite(angle)) {
      if (current >= kTinyLength) {
        const cVertex2D &S = walls.outline[size_t(c)], &E = walls.outline[size_t(c + 1)];
        // The unit direction is computed before the loop because E refers to the first point the
        // loop moves.
        const float dx = (E.x - S.x) / current, dz = (E.y - S.y) / current;
        // Shifting all later points by the same amount keeps the following segments' lengths and
        // directions. Stretching a wall from (0,0)-(4,0) to 6 adds 2 to the x of each later point.
        for (int i = c + 1; i < n; ++i) {
          walls.outline[size_t(i)].x += (length - current) * dx;
          walls.outline[size_t(i)].y += (length - current) * dz;
        }
      }
      const double radians = angle * kPi / 180;
      // The first angle is a direction, the others are turns from the segment before: after a wall
      // at 90 degrees, typing 30 sets this one to 60.
      walls.SetSegmentAngle(c, float(c == 0 ? radians : walls.GetSegmentAngle(c - 1) - radians));
    }
    // Closing needs at least three points; with fewer the flag is cleared even when the box is
    // ticked.
    if (Checked(hWnd, kIdClosed) && n > 2)
      walls.flags |= cAtomWalls3D::kClosed;
    else
      walls.flags &= ~cAtomWalls3D::kClosed;
    if (Checked(hWnd, kIdColourOpenings))
      walls.flags |= cAtomWalls3D::kOneMaterial;
    else
      walls.flags &= ~cAtomWalls3D::kOneMaterial;
    if (c >= 0 && c < n) {
      uint16_t &f = walls.outline[size_t(c)].flags;
      // The gap flag sits on the point where the segment starts, so the outline's last point holds
      // the one for the closing segment.
      f = Checked(hWnd, kIdInvisible) ? uint16_t(f | kWallGap) : uint16_t(f & ~kWallGap);
    }
    WallsHatch = hatch;
    if (view)
      SendMessage(view, WM_USER + 104, 0, 0);
    // Widened to double so that the 8 bytes written below are a complete value.
    const double height = walls.height, depth = walls.thickness;
    RegWriteBinary("walls_height", &height, 8);
    RegWriteBinary("walls_depth", &depth, 8);
    RegWriteBinary("walls_hash", &hatch, 4);
  }

  bool OpeningIsValid(float width, float height) const
  {
    // The segment and the walls need a real extent as well as the opening; otherwise the accepted
    // dialog is dropped without a change.
    return walls.GetSegmentLength(walls.highlightedSegment) >= kTinySegment && walls.height >= kTinySegment &&
           width >= kTinyOpening && height >= kTinyOpening;
  }

  void CreateOpening()
  {
    opening.Reset();
    if (opening.DoModal(kOpeningDialog, hWnd) == 1 && OpeningIsValid(opening.width, opening.height)) {
      WallOpening o;
      o.segment = walls.highlightedSegment;
      o.flags = opening.flags;
      o.position = opening.x;
      o.sill = opening.y;
      o.width = opening.width;
      o.height = opening.height;
      // The dressing moves from the dialog to the new opening, so it has one owner throughout.
      o.dressing = std::move(opening.dressing);
      if (!walls.PrependOpening(std::move(o)))
        MessageBeep(0); // the element holds as many openings as it can
    }
    opening.dressing.reset();
    // The fields are refreshed first because Apply reads them back and then notifies the view. The
    // repaint is left to that notification, hence false.
    UpdateFields(false);
    Apply();
  }

  void ModifyOpening()
  {
    WallOpening *o = CurrentOpening();
    if (!o)
      return;
    opening.Reset();
    opening.x = o->position;
    opening.y = o->sill;
    opening.width = o->width;
    opening.height = o->height;
    opening.flags = o->flags;
    if (o->dressing)
      opening.dressing.reset(o->dressing->Clone());
    if (opening.DoModal(kOpeningDialog, hWnd) == 1 && OpeningIsValid(opening.width, opening.height)) {
      o->position = opening.x;
      o->sill = opening.y;
      o->width = opening.width;
      o->height = opening.height;
      o->flags = opening.flags;
      // Frees the opening's old dressing and takes over the edited one; with the dressing removed
      // in the dialog, the opening ends up without one.
      o->dressing = std::move(opening.dressing);
      UpdateFields(false);
      Apply();
    }
    // After a cancel or invalid sizes the clone is still here and is destroyed now, not kept until
    // the next run.
    opening.dressing.reset();
  }

  void DeleteOpening()
  {
    WallOpening *o = CurrentOpening();
    if (o && myConfirmMsgNo("%s", kConfirmDelete)) {
      // The pointer's distance from the start of the vector is the index to erase. `o` must not be
      // used after this; UpdateFields then corrects a highlight that went past the end.
      walls.openings.erase(walls.openings.begin() + (o - walls.openings.data()));
      UpdateFields(false);
    }
    Apply();
  }

  void WallFace()
  {
    const int n = walls.Count();
    const int c = walls.highlightedSegment;
    if (n < 2 || c < 0 || c >= n || !view)
      return;
    // The modulo joins the last point to the first, so the closing segment has a face too.
    const cVertex2D &S = walls.outline[size_t(c)], &E = walls.outline[size_t((c + 1) % n)];
    // Three corners fix the plane of the wall: start and end at the base, then the end at full
    // height. The outline's second coordinate becomes z, as y is the height.
    cVector3D p[3] = {{S.x, 0, S.y}, {E.x, 0, E.y}, {E.x, walls.height, E.y}};
    cPageRequest request;
    cPagePlane plane;
    for (int k = 0; k < 3; ++k) {
      // The outline is in the element's own coordinates; the placement brings the corners to where
      // the walls stand before the view gets them.
      Matrix3DTransformPoint(walls.placement, p[k]);
      plane.points[k][0] = p[k].x;
      plane.points[k][1] = p[k].y;
      plane.points[k][2] = p[k].z;
    }
    request.argument = plane;
    SendPageRequest(view, PageRequest::kLookAtPlane, request);
  }

  void ChooseHatch()
  {
    cColorModalDlg2D colour;
    // The hatch packs red, green and blue from the lowest byte up and the fill style in bits 24 to
    // 26. Red 255, green 128, blue 0 with style 2 is 0x020080FF.
    colour.fill.r = uint8_t(hatch & 0xFF);
    colour.fill.g = uint8_t((hatch >> 8) & 0xFF);
    colour.fill.b = uint8_t((hatch >> 16) & 0xFF);
    colour.fillStyle = uint8_t((hatch >> 24) & 7);
    colour.fillOnly = true;
    // The result goes to the dialog's own `hatch`; Apply is what copies it to WallsHatch and the
    // registry.
    if (colour.Run(hWnd))
      hatch = uint32_t(colour.fill.r) | (uint32_t(colour.fill.g) << 8) | (uint32_t(colour.fill.b) << 16) |
              (uint32_t(colour.fillStyle & 7) << 24);
  }

  HWND view;
  cAtomWalls3D &walls;
  uint32_t hatch = 0;
};

// ---- the schema dialog ------------------------------------------------------------------------------

class cWallsSchemaDlg;

// The preview area. It keeps no points of its own: painting makes the dialog recompute them from
// the fields, so the dialog must outlive it.
class cStaticWalls : public cWin {
public:
  explicit cStaticWalls(cWallsSchemaDlg &dialog) : dialog(dialog) {}
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The background and the outline of the rows in `dc` over `r`.
  void Paint(HDC dc, const RECT &r);
  bool OnDestroy() override
  {
    Unsubclass();
    return false;
  }

  float scale = 0, offsetX = 0, offsetZ = 0;

private:
  cWallsSchemaDlg &dialog;
};

class cWallsSchemaDlg : public cDlg {
public:
  explicit cWallsSchemaDlg(const cVertex3D *start)
  {
    // Without a start the array's zeros stand, so the outline begins at the origin.
    if (start)
      points[0] = {start->x, start->y, start->z};
  }
  int GetHelpId() override { return kHelpId; }

  bool OnInitDialog(HWND) override
  {
    preview = std::make_unique<cStaticWalls>(*this);
    preview->Subclass(GetDlgItem(hWnd, kIdPreview));
    CenterOnParent(this);
    return true;
  }
  bool OnDestroy() override
  {
    // The preview may have released its window already in its own OnDestroy, hence the test. The
    // subclass must go before the object that handles its messages.
    if (preview && preview->hWnd)
      preview->Unsubclass();
    preview.reset();
    return cDlg::OnDestroy();
  }
  // Controls are drawn by the toolkit, not by their window procedure: the preview is an
  // owner-drawn static, which the dialog paints on WM_DRAWITEM (and on its invalidation).
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_DRAWITEM && preview) {
      const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      if (draw && draw->CtlID == UINT(kIdPreview)) {
        preview->Paint(draw->hDC, draw->rcItem);
        return true;
      }
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    // A change in one of the 32 row fields only invalidates the preview; the points are worked out
    // when it is painted.
    if (code == EN_CHANGE && id >= kIdFirstRow && id < kIdFirstRow + 2 * kRows) {
      if (preview && preview->hWnd)
        InvalidateRect(preview->hWnd, nullptr, true);
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    // With fewer than two points the dialog stays open.
    if (ComputePoints())
      EndDialog(1);
  }

  // Rows read in order up to the first zero length; false for fewer than two points.
  bool ComputePoints()
  {
    // The start point counts as the first, so 16 full rows give 17 points, the size of the array.
    // Restarting at 1 makes repeated calls independent of each other.
    count = 1;
    double previousAngle = 0, previousLength = 0;
    for (int row = 1; row <= kRows; ++row) {
      const double length = ReadNumberField(GetDlgItem(hWnd, kIdFirstRow + 2 * (row - 1)));
      // Written as a negated test so that NaN ends the list too. Negative lengths pass and run
      // against the row's angle.
      if (!(std::fabs(length) >= kTinyLength) || !std::isfinite(length))
        break;
      double angle = 0;
      if (row == 1) {
        angle = ReadNumberField(GetDlgItem(hWnd, kIdFirstRow + 1)) * kPi / 180;
      } else {
        // Later rows are read as text because their angle may begin with a sign that refers to the
        // row before.
        std::string text = GetDlgItemTextString(hWnd, kIdFirstRow + 2 * (row - 1) + 1);
        angle = WallsSchemaRowAngle(row, text, previousAngle, previousLength, length);
      }
      if (!std::isfinite(angle))
        angle = 0;
      const auto &p = points[size_t(count - 1)];
      // Angles turn towards negative z: from the origin, length 2 at 90 degrees leads to z = -2.
      // The height of the start point is carried along.
      points[size_t(count)] = {float(p[0] + length * std::cos(angle)), p[1], float(p[2] - length * std::sin(angle))};
      ++count;
      // The next row needs both: the angle for relative entries, the length for the triangle form.
      previousAngle = angle;
      previousLength = length;
    }
    return count >= 2;
  }

  std::array<std::array<float, 3>, kRows + 1> points{};
  int count = 0;

private:
  std::unique_ptr<cStaticWalls> preview;
};

bool cStaticWalls::OnMessage(UINT message, WPARAM, LPARAM)
{
  if (message != WM_PAINT)
    return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hWnd, &paint);
  RECT r{};
  GetClientRect(hWnd, &r);
  Paint(dc, r);
  EndPaint(hWnd, &paint);
  return true;
}

void cStaticWalls::Paint(HDC dc, const RECT &r)
{
  HBRUSH background = CreateSolidBrush(RGB(250, 250, 255));
  FillRect(dc, &r, background);
  DeleteObject(background);
  if (dialog.ComputePoints()) {
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (int i = 0; i < dialog.count; ++i) {
      minX = std::min(minX, dialog.points[size_t(i)][0]);
      maxX = std::max(maxX, dialog.points[size_t(i)][0]);
      minZ = std::min(minZ, dialog.points[size_t(i)][2]);
      maxZ = std::max(maxZ, dialog.points[size_t(i)][2]);
    }
    const float span = std::max(maxX - minX, maxZ - minZ);
    // When the points nearly coincide only the background is drawn, because the scale divides by
    // the span.
    if (span >= 0.001f) {
      // Four pixels stay free on either side of the width. In a box 208 wide, a span of 10 gives
      // 20 pixels per unit and a margin of 0.2, so the smallest x lands on pixel 4.
      scale = float(r.right - r.left - 8) / span;
      const float margin = 4 / scale;
      offsetX = minX - margin;
      offsetZ = minZ - margin;
      auto pixel = [&](int i, int &x, int &y) {
        x = int((dialog.points[size_t(i)][0] - offsetX) * scale + 0.5f);
        y = int((dialog.points[size_t(i)][2] - offsetZ) * scale + 0.5f);
      };
      int x = 0, y = 0;
      pixel(0, x, y);
      MoveToEx(dc, x, y, nullptr);
      for (int i = 1; i < dialog.count; ++i) {
        int px = 0, py = 0;
        pixel(i, px, py);
        LineTo(dc, px, py);
      }
      // `x` and `y` still hold the start point, as the loop uses its own pair. The centre and its
      // four diagonal neighbours mark it with a small red cross.
      for (const auto &[ox, oy] : {std::pair{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
        SetPixel(dc, x + ox, y + oy, RGB(255, 0, 0));
    }
  }
}

// ---- the seams ------------------------------------------------------------------------------------

class cStudioWallsEditor : public cWallsEditor {
public:
  int32_t EditWalls(cAtomWalls3D &walls, void *parentWindow, cConstruct3D *points) override
  {
    return RunWallsDialog(static_cast<HWND>(parentWindow), walls, points);
  }
};

class cStudioWallsOutline : public cWallsOutlineDialog {
public:
  bool Run(HWND owner, const cVertex3D *start, std::vector<cVertex3D> &points) override
  {
    return RunWallsSchemaDialog(owner, start, points);
  }
};

} // namespace

LoadArchiveRunner SetLoadArchiveRunner(LoadArchiveRunner runner)
{
  // The old runner goes back to the caller, who can use it to restore the earlier state.
  LoadArchiveRunner old = std::move(ArchiveRunner());
  ArchiveRunner() = std::move(runner);
  return old;
}

cAtom *RunLoadArchiveDialog(HWND owner, bool is3D)
{
  const LoadArchiveRunner &runner = ArchiveRunner();
  // Without a runner the answer is null, which the opening dialog treats as nothing chosen.
  return runner ? runner(owner, is3D) : nullptr;
}

double WallsSchemaRowAngle(int row, const std::string &text, double previousAngle, double previousLength,
                           double length)
{
  std::string t = text.substr(0, 31);
  // A decimal comma is accepted: "12,5" reads as 12.5.
  std::replace(t.begin(), t.end(), ',', '.');
  if (row <= 1)
    return std::atof(t.c_str()) * kPi / 180;
  if (t.empty())
    return 0;
  // A turn from the previous row: "*90" after a wall at 30 degrees gives 120.
  if (t[0] == '*')
    return previousAngle + std::atof(t.c_str() + 1) * 0.017453292519944444;
  // The number is the third side of a triangle, from the start of the previous wall to the end of
  // this one. The sign chooses on which side of the previous wall the new one lies.
  if (t[0] == '/' || t[0] == '\\') {
    const double v = std::atof(t.c_str() + 1);
    const double b = std::fabs(previousLength), s = std::fabs(length);
    if (b * s < 1e-5)
      return 0;
    // The law of cosines gives the cosine of the corner between the two walls. Previous length 3,
    // length 4 and "/5" give 0, a right angle; after a wall at 0 degrees "/" then yields 270 and
    // "\" 90.
    const double x = (s * s + b * b - v * v) * 0.5 / (s * b);
    // Sides that can't form a triangle put the cosine outside -1 to 1. The negated test also
    // catches NaN, and the angle falls back to 0.
    if (!(std::fabs(x) <= 1))
      return 0;
    return t[0] == '/' ? previousAngle + kPi + std::acos(x) : previousAngle + kPi - std::acos(x);
  }
  return std::atof(t.c_str()) * kPi / 180;
}

int32_t RunWallsDialog(HWND view, cAtomWalls3D &walls, cConstruct3D *points)
{
  EnsureWallsResources();
  int cap = -1;
  {
    cWallsDlg dialog(walls, view);
    dialog.DoModal(kWallsDialog, view);
    cap = dialog.capSegment;
  }
  const int n = walls.Count();
  // The count is read after the dialog, and the noted segment is checked against it before it
  // indexes the outline.
  if (cap >= 0 && cap < n && n >= 2 && points) {
    const cVertex2D &s = walls.outline[size_t(cap)], &e = walls.outline[size_t((cap + 1) % n)];
    cVector3D S{s.x, 0, s.y}, E{e.x, 0, e.y};
    Matrix3DTransformPoint(walls.placement, S);
    Matrix3DTransformPoint(walls.placement, E);
    const cVector3D V{float(walls.placement.m[4]), float(walls.placement.m[5]), float(walls.placement.m[6])};
    cMatrix3D frame;
    // The frame comes from the wall's direction and the second axis of the placement. When no
    // frame can be built from them, the construction points stay as they were.
    if (Matrix3DFromAxes(frame, E - S, V)) {
      points->placement = frame;
      points->axes = frame;
      // For a pure rotation the transpose is the inverse, so `axes` undoes the turn that
      // `placement` makes.
      Matrix3DTranspose(points->axes);
      points->origin[0] = S.x;
      points->origin[1] = S.y;
      points->origin[2] = S.z;
      points->frameSet = true;
    }
  }
  return 1;
}

bool RunWallsSchemaDialog(HWND owner, const cVertex3D *start, std::vector<cVertex3D> &points)
{
  EnsureWallsResources();
  cWallsSchemaDlg dialog(start);
  // Any result but OK returns before the caller's points are cleared, so a cancelled dialog leaves
  // them intact.
  if (dialog.DoModal(kWallsSchemaDialog, owner) != 1)
    return false;
  points.clear();
  for (int i = 0; i < dialog.count; ++i) {
    cVertex3D v;
    v.x = dialog.points[size_t(i)][0];
    v.y = dialog.points[size_t(i)][1];
    v.z = dialog.points[size_t(i)][2];
    points.push_back(v);
  }
  return points.size() >= 2;
}

void InstallWallsDialogs()
{
  // Static because their addresses are handed over below and must stay valid after this function
  // returns.
  static cStudioWallsEditor editor;
  static cStudioWallsOutline outline;
  SetWallsEditor(&editor);
  SetWallsOutlineDialog(&outline);
}
