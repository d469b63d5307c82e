// The creation forms of the studio: resource dialogs of the disc, cone, axis angle, 2D rectangle,
// regular polygon, 2D arc and parallel circuit, and the seams this folder fills.
#include "CreationDialogs.h"

#include "Create2D.h"
#include "Create3D.h"
#include "CreationResources.h"
#include "EditResources.h"
#include "ElementEditDialogs.h"
#include "Elements3DServices.h"
#include "ResourceCatalogue.h"
#include "cAtomArc2D.h"
#include "cAtomArc3D.h"
#include "cAtomBox.h"
#include "cAtomCone3D.h"
#include "cDlgInput.h"

#include "WinCommCtrl.h"
#include "WinMessages.h"

#include <cmath>
#include <cstdlib>
#include <utility>

// Runs the modal forms that ask for the sizes of new or edited shapes and offers them to the rest
// of the studio through replaceable interfaces. A dialog fills its controls in OnInitDialog, and
// its OnOK ends it with 1 once the fields are accepted; any other result counts as cancelled. The
// small forms write to the caller's variables at that point, while the disc and cone dialogs work
// on copies that Run writes back. Callers get the forms from CreationForms(), and
// InstallCreationDialogs registers the edit dialogs. Templates must be registered before DoModal,
// so the code that opens one calls an Ensure function first.
std::string_view DialogsCreateResourceText(); // generated from resources/create.res

namespace {

// One threshold serves for lengths, for radians in the 2D arc and for degrees in the disc, so
// changing it moves all those limits.
constexpr float kEps = kDegenerateLength;
// The cone dialog runs the disc's handlers on its own template, so both templates must use the
// same numbers for the shared controls; the 2D arc also uses the radius and angle numbers.
constexpr int kIdRadius = 1135, kIdTop = 1136, kIdHeight = 1137, kIdAngle = 1213, kIdSector = 1246, kIdFull = 1247,
              kIdTopFace = 1175, kIdBottomFace = 1174;

// Typing sets an edit control's modify flag and setting its text from code clears it. False
// therefore means the field still holds what the program wrote, and callers then keep their stored
// value instead of parsing the displayed text.
bool Modified(HWND dialog, int id) { return SendMessage(GetDlgItem(dialog, id), EM_GETMODIFY, 0, 0) != 0; }
double Number(HWND dialog, int id) { return ReadNumberField(GetDlgItem(dialog, id)); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
// Leaves the dialog open with the cursor in the offending field. It returns void so that an OnOK
// can refuse and leave in one statement.
void Refuse(HWND dialog, int id)
{
  SetFocus(GetDlgItem(dialog, id));
  MessageBeep(0);
}

// Null selects the studio's own forms. The pointer is borrowed: nothing here deletes it, so an
// installed object must outlive its use.
cCreationForms *installedForms = nullptr;

// ---- "Orienter les Axes" --------------------------------------------------------------------------

class cDlgCap : public cDlg {
public:
  cDlgCap(double &degrees, bool twoD) : degrees(degrees), twoD(twoD) {}
  const char *GetClassName() override { return twoD ? "cDlgCap2D" : "cDlgCap"; }
  bool OnInitDialog(HWND) override
  {
    SetDlgNumber(1000, degrees, 2);
    if (HWND spin = GetDlgItem(hWnd, 1001)) {
      // The 2D and 3D variants share template 128; the arrows appear only in 2D.
      ShowWindow(spin, twoD ? SW_SHOW : SW_HIDE);
      SendMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(hWnd, 1000)), 0);
      SendMessage(spin, UDM_SETRANGE32, WPARAM(-360), LPARAM(360));
    }
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1000));
    return true;
  }
  LRESULT OnNotify(int id, NMHDR *header) override
  {
    // An arrow steps the typed angle by one degree (up raises it); the spin keeps no position.
    if (id == 1001 && header->code == UDN_DELTAPOS) {
      const auto *change = reinterpret_cast<NMUPDOWN *>(header);
      SetDlgNumber(1000, Number(hWnd, 1000) - change->iDelta, 2);
      return 1;
    }
    return cDlg::OnNotify(id, header);
  }
  void OnOK() override
  {
    // There is no range check here: a negative angle or one beyond a full turn reaches the caller
    // as typed.
    degrees = Number(hWnd, 1000);
    EndDialog(1);
  }

private:
  double &degrees;
  bool twoD;
};

// ---- "Rectangle" (2D) ----------------------------------------------------------------------------

class cRectDlg : public cDlg {
public:
  cRectDlg(float &width, float &height) : width(width), height(height) {}
  const char *GetClassName() override { return "cRectDlg"; }
  bool OnInitDialog(HWND) override
  {
    SetDlgLength(1119, width);
    SetDlgLength(1120, height);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1119));
    return true;
  }
  void OnOK() override
  {
    float w = width, h = height;
    if (Modified(hWnd, 1119))
      w = float(Number(hWnd, 1119));
    if (Modified(hWnd, 1120))
      h = float(Number(hWnd, 1120));
    // The size is tested without its sign, so -50 passes and 0 does not. The negated comparison
    // also refuses NaN, which fails every comparison. Both fields must pass before either
    // reference is written.
    if (!(std::fabs(w) >= kEps) || !(std::fabs(h) >= kEps)) {
      MessageBeep(0);
      return;
    }
    width = w;
    height = h;
    EndDialog(1);
  }

private:
  float &width, &height;
};

// ---- "Polygone Régulier" (2D) ------------------------------------------------------------------

class cDlgRegulPolyg2D : public cDlg {
public:
  cDlgRegulPolyg2D(float &radius, int &sides) : radius(radius), sides(sides) {}
  const char *GetClassName() override { return "cDlgRegulPolyg2D"; }
  bool OnInitDialog(HWND) override
  {
    SetDlgNumber(1203, radius, 2);
    SetDlgItemInt(hWnd, 1205, UINT(sides), false);
    // These controls of the shared template play no part here: this form asks just for radius and
    // number of sides.
    for (int id : {1201, 1202, 1204})
      EnableWindow(GetDlgItem(hWnd, id), false);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, 1203));
    return true;
  }
  void OnOK() override
  {
    const float r = float(Number(hWnd, 1203));
    if (std::fabs(r) < kEps)
      return Refuse(hWnd, 1203);
    BOOL ok = 0;
    const UINT k = GetDlgItemInt(hWnd, 1205, &ok, false);
    // ok is 0 when the text is not a number or does not fit. Three sides is the smallest polygon;
    // 255 is accepted and 256 refused.
    if (!ok || k < 3 || k > 255)
      return Refuse(hWnd, 1205);
    radius = r;
    sides = int(k);
    EndDialog(1);
  }

private:
  float &radius;
  int &sides;
};

// ---- "Arc de Cercle" (2D) -------------------------------------------------------------------------

class cDlgAtomArc2D : public cDlg {
public:
  cDlgAtomArc2D(float &sweep, float &radius, int32_t &status, bool fixed)
      : sweep(sweep), radius(radius), status(status), fixed(fixed)
  {
  }
  const char *GetClassName() override { return "cDlgAtomArc2D"; }
  int GetHelpId() override { return 40145; }
  bool OnInitDialog(HWND) override
  {
    // The caller's sweep is in radians and the field in degrees, so a quarter turn of 1.5708 shows
    // as 90; OnOK converts back.
    SetDlgNumber(kIdAngle, sweep * 57.29577951307855, 2);
    SetDlgLength(kIdRadius, radius);
    EnableWindow(GetDlgItem(hWnd, kIdRadius), !fixed);
    Check(hWnd, 1211, status & cAtomArc2D::kClosedOutline);
    Check(hWnd, 1212, status & cAtomArc2D::kSector);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdAngle));
    return true;
  }
  void OnOK() override
  {
    double angle = Number(hWnd, kIdAngle) * 0.017453292519944444;
    // More than a full turn is cut rather than refused: 400 degrees is about 6.98 radians and
    // becomes 6.28318530718. Zero and negative angles are refused below.
    if (angle > 6.28318530718)
      angle = 6.28318530718;
    if (angle < kEps)
      return Refuse(hWnd, kIdAngle);
    float r = radius;
    if (Modified(hWnd, kIdRadius))
      r = float(Number(hWnd, kIdRadius));
    if (r < kEps)
      return Refuse(hWnd, kIdRadius);
    sweep = float(angle);
    radius = r;
    // On return status holds just these two flags; a caller that keeps other bits in it must merge
    // them itself.
    status = (Checked(hWnd, 1211) ? cAtomArc2D::kClosedOutline : 0) | (Checked(hWnd, 1212) ? cAtomArc2D::kSector : 0);
    EndDialog(1);
  }

private:
  float &sweep, &radius;
  int32_t &status;
  bool fixed;
};

// ---- the studio's forms ------------------------------------------------------------------------

class cStudioForms : public cCreationForms {
public:
  bool Form(void *owner, int helpId, const char *title, const char *format,
            const std::vector<DialogTarget> &targets) override
  {
    return DialogInputTargets(static_cast<HWND>(owner), helpId, title, format, targets);
  }
  bool AskNumber(const char *title, const char *prompt, double &value) override
  {
    cDlgInput box;
    box.mode = cDlgInput::kNumber;
    box.number = value;
    if (!box.DoModal(prompt, title))
      return false;
    value = box.number;
    return true;
  }
  bool Disc(cDiscValues &values, void *owner) override { return cDlgArc3D(values).Run(owner); }
  bool Cone(cConeValues &values, void *owner) override { return cDlgCone3D(values).Run(owner); }
  bool AxisAngle(double &degrees, bool twoD) override
  {
    EnsureCreationResources();
    cDlgCap dialog(degrees, twoD);
    // On cancel the caller's angle is untouched, since only OnOK writes through the reference.
    return dialog.DoModal(128, nullptr) == 1;
  }
  bool RegularPolygon2D(float &radius, int &sides) override
  {
    EnsureEditResources(); // the template is shared with the polygons of 3D views
    cDlgRegulPolyg2D dialog(radius, sides);
    return dialog.DoModal(191, nullptr) == 1;
  }
  bool Rectangle2D(float &width, float &height, void *owner) override
  {
    EnsureCreationResources();
    cRectDlg dialog(width, height);
    return dialog.DoModal(208, static_cast<HWND>(owner)) == 1;
  }
  bool Tube(float &diameter, int32_t &flags) override { return RunTubeDialog(nullptr, diameter, flags); }
};

// ---- seams of the element folders ----------------------------------------------------------------

class cPrimitiveEditDialogs : public cPrimitiveDialogs {
public:
  int32_t EditBox(cAtomBox &box, void *parentWindow) override { return EditBoxElement(box, parentWindow); }
  int32_t EditArc(cAtomArc3D &arc, void *parentWindow) override { return EditArcElement(arc, parentWindow); }
  int32_t EditCone(cAtomCone3D &cone, void *parentWindow) override { return EditConeElement(cone, parentWindow); }
};

class cArc2DEditDialog : public cArc2DDialog {
public:
  bool Run(void *parentWindow, float &sweep, float &radius, int32_t &status, bool radiusFixed) override
  {
    EnsureCreationResources();
    cDlgAtomArc2D dialog(sweep, radius, status, radiusFixed);
    return dialog.DoModal(193, static_cast<HWND>(parentWindow)) == 1;
  }
};

} // namespace

void EnsureCreationResources()
{
  // The initialiser of a local static runs once, on the first call, so every opener can call this
  // freely without adding the templates twice.
  static const bool added = [] {
    mdlt::win::AddResourceText(DialogsCreateResourceText(), "dialogs/resources/create.res");
    return true;
  }();
  (void)added;
}

// ---- the disc and cone dialogs -----------------------------------------------------------------------

bool cDlgArc3D::Run(void *owner)
{
  EnsureCreationResources();
  // Each run starts from the caller's current values, so entries from an earlier cancelled run do
  // not come back.
  edited = values;
  if (DoModal(ResourceId(), static_cast<HWND>(owner)) != 1)
    return false;
  static_cast<cDiscValues &>(values) = edited;
  return true;
}

bool cDlgArc3D::OnInitDialog(HWND)
{
  EnableWindow(GetDlgItem(hWnd, kIdRadius), edited.editable);
  SetDlgLength(kIdRadius, edited.radius);
  Check(hWnd, kIdSector, edited.sector);
  // An angle within the threshold of 360 is snapped to exactly 360, because OnCommand ticks the
  // full circle box on exact equality.
  if (std::fabs(edited.angle - 360.0f) < kEps) {
    edited.angle = 360.0f;
    edited.fullCircle = true;
  } else
    edited.fullCircle = false;
  SetDlgNumber(kIdAngle, edited.angle, 2);
  Check(hWnd, kIdFull, edited.fullCircle);
  CenterOnParent(this);
  SetFocus(GetDlgItem(hWnd, kIdRadius));
  return true;
}

// Keeps the angle field and the full circle box in step. Typing 400 rewrites the field as 360 and
// ticks the box; typing 90 clears it. Setting the box from code sends no click, so the two
// branches do not chase each other.
bool cDlgArc3D::OnCommand(int id, int code, HWND control)
{
  if (id == kIdAngle && code == EN_CHANGE) {
    if (settingAngle)
      return true;
    double angle = Number(hWnd, kIdAngle);
    if (angle > 360) {
      angle = 360;
      // Writing the field back notifies again; the guard keeps that from recursing.
      settingAngle = true;
      SetDlgNumber(kIdAngle, angle, 2);
      settingAngle = false;
    }
    edited.angle = float(angle);
    Check(hWnd, kIdFull, angle == 360);
    return true;
  }
  if (id == kIdFull && code == BN_CLICKED) {
    edited.fullCircle = Checked(hWnd, kIdFull);
    // This write comes back as EN_CHANGE and updates edited.angle. Clearing the box leaves the
    // angle as it is for the user to change.
    if (edited.fullCircle)
      SetDlgNumber(kIdAngle, 360, 2);
    return true;
  }
  return cDlg::OnCommand(id, code, control);
}

bool cDlgArc3D::ReadDisc()
{
  if (Modified(hWnd, kIdRadius))
    edited.radius = float(Number(hWnd, kIdRadius));
  edited.angle = float(Number(hWnd, kIdAngle));
  edited.sector = Checked(hWnd, kIdSector);
  edited.fullCircle = Checked(hWnd, kIdFull);
  // A radius the user cannot edit is not checked, as refusing it would leave no way to press OK.
  if (edited.editable && edited.radius < kEps) {
    MessageBeep(0);
    return false;
  }
  // Accepts 360 itself and refuses zero, negative angles and NaN. The fields are already in edited
  // by now, but that is harmless: Run copies them out only after OK succeeds.
  if (!(edited.angle >= kEps && edited.angle <= 360.0f)) {
    MessageBeep(0);
    return false;
  }
  return true;
}

void cDlgArc3D::OnOK()
{
  if (ReadDisc())
    EndDialog(1);
}

// Hides the disc's Run rather than overriding it, so call it on a cDlgCone3D: the disc version
// would write back only the disc part.
bool cDlgCone3D::Run(void *owner)
{
  EnsureCreationResources();
  edited = cone;
  coneEdited = cone;
  if (DoModal(ResourceId(), static_cast<HWND>(owner)) != 1)
    return false;
  // The inherited handlers changed edited, not coneEdited, so the disc part must be merged in
  // before the whole cone is copied out.
  static_cast<cDiscValues &>(coneEdited) = edited;
  cone = coneEdited;
  return true;
}

bool cDlgCone3D::OnInitDialog(HWND focus)
{
  cDlgArc3D::OnInitDialog(focus);
  for (int id : {kIdTop, kIdHeight})
    EnableWindow(GetDlgItem(hWnd, id), edited.editable);
  // Must follow the disc's initialisation: filling the base radius there notifies OnCommand, which
  // copies it into this field. With base 50 and top 20 the field briefly gets 50, then 20 here.
  SetDlgLength(kIdTop, coneEdited.topRadius);
  if (edited.editable)
    SetDlgLength(kIdHeight, coneEdited.height);
  Check(hWnd, kIdTopFace, coneEdited.topFace);
  Check(hWnd, kIdBottomFace, coneEdited.bottomFace);
  // Filling the top field above counted as typing, so the flag is cleared last.
  topTyped = false;
  return true;
}

bool cDlgCone3D::OnCommand(int id, int code, HWND control)
{
  if (code == EN_CHANGE && id == kIdTop) {
    topTyped = true;
    return true;
  }
  if (code == EN_CHANGE && id == kIdRadius) {
    // The top radius follows the base until the user types one.
    if (!topTyped) {
      SetDlgLength(kIdTop, Number(hWnd, kIdRadius));
      // The write just above raised the flag through its own notification. Clearing it keeps the
      // top following: as the base goes from 2 to 25, the top shows 2, then 25.
      topTyped = false;
    }
    return true;
  }
  return cDlgArc3D::OnCommand(id, code, control);
}

void cDlgCone3D::OnOK()
{
  coneEdited.topFace = Checked(hWnd, kIdTopFace);
  coneEdited.bottomFace = Checked(hWnd, kIdBottomFace);
  edited.radius = float(Number(hWnd, kIdRadius));
  // Read without the modify test, because a top radius that followed the base was written by code
  // and its flag is clear.
  coneEdited.topRadius = float(Number(hWnd, kIdTop));
  if (Modified(hWnd, kIdHeight))
    coneEdited.height = float(Number(hWnd, kIdHeight));
  // A top radius of 0 is allowed and gives a pointed cone, but the height must reach the
  // threshold. ReadDisc then checks base radius and angle.
  if (edited.editable && (coneEdited.height < kEps || coneEdited.topRadius < 0)) {
    MessageBeep(0);
    return;
  }
  if (ReadDisc())
    EndDialog(1);
}

// ---- seams -------------------------------------------------------------------------------------------

cCreationForms &StudioCreationForms()
{
  static cStudioForms forms;
  return forms;
}

// Returns the previous pointer so that a caller can restore it later; passing null goes back to
// the studio's forms.
cCreationForms *SetCreationForms(cCreationForms *forms) { return std::exchange(installedForms, forms); }

cCreationForms &CreationForms() { return installedForms ? *installedForms : StudioCreationForms(); }

cPendingKinds &PendingKinds()
{
  static cPendingKinds kinds;
  return kinds;
}

void InstallCreationDialogs()
{
  // Static because their addresses are handed out and must stay valid after this function returns.
  static cPrimitiveEditDialogs primitives;
  static cArc2DEditDialog arc2D;
  SetPrimitiveDialogs(&primitives);
  SetArc2DDialog(&arc2D);
}
