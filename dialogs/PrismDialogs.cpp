// "Prisme" and "Prisme Droit à Bordure Profilée", and the profile file "profil.txt".
#include "PrismDialogs.h"

#include "CIni.h"
#include "ColorDialogs.h"
#include "ProfiledSlabCommand.h"
#include "ProgramFolder.h"
#include "ResourceCatalogue.h"
#include "cAtomFun3D.h"
#include "cAtomPrism3D.h"
#include "cConstruct.h"
#include "cDlg.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace mdlt::win;

namespace {

constexpr int kIdProfile = 1012, kIdH = 1013, kIdA = 1001, kIdB = 1003, kIdOpen = 1014, kIdColouredPlane = 40251,
              kIdColour = 40252, kIdNoTop = 40253, kIdNoBottom = 40254;
constexpr int kSideGroup[] = {1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027};
constexpr int kIdHollowTop = 1200, kIdHollowBottom = 1201, kIdHole = 1202, kIdTextureTurned = 1203,
              kIdTextureWrapped = 1204, kIdResolution = 1309, kIdResolutionSpin = 1310;
constexpr int kMaxProfiles = 100;
constexpr UINT kRefreshMessage = WM_USER + 104; // the 3D view's refresh

void EnsurePrismResources()
{
  // The initialiser of a function-local static runs once per process, so the resource text goes
  // into the catalogue a single time however many dialogs are opened.
  static const bool added = [] {
    mdlt::win::AddResourceText(PrismResourceText(), "dialogs/resources/prism.res");
    return true;
  }();
  (void)added;
}

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

std::string FormatG(double value)
{
  // "%g" keeps six significant digits: 12.3456789 is stored as 12.3457, while a whole 10 is
  // written as plain 10.
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The selection of the list: the item at `index` when there is one; false (nothing selected)
// for an index outside the list.
bool SelectItem(HWND list, int index)
{
  const LRESULT count = SendMessage(list, CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count)
    return false;
  SendMessage(list, CB_SETCURSEL, WPARAM(index), 0);
  return true;
}

// Works directly on the caller's slab, which must outlive the dialog. When creating, OK applies,
// stores the settings and closes. When editing, OK applies and stays open, and Cancel closes
// without undoing what was already applied.
class cDlgPrismProfil3D : public cDlg {
public:
  cDlgPrismProfil3D(cAtomFun3D &slab, bool creating, HWND parent) : slab(slab), creating(creating), parent(parent) {}
  const char *GetClassName() override { return "DlgPrismProfil3D"; }
  int GetHelpId() override { return 40261; }

  bool OnInitDialog(HWND) override
  {
    profiles = LoadProfiles(ProfileFilePath());
    // When no profile could be loaded the built-in ones take over, and WriteSettings later puts
    // them into the file.
    if (profiles.empty())
      profiles = BuiltInProfiles();
    HWND list = GetDlgItem(hWnd, kIdProfile);
    // Apply uses the selected line directly as an index into profiles, so the list has to keep
    // this order.
    for (const cNamedProfile &p : profiles)
      SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p.name.c_str()));
    if (creating) {
      double h = 0;
      // The finite test runs only after a successful read. A stored NaN or infinity is passed
      // over, and the new slab keeps its own H.
      if (RegValueSize("PrismProfil_H") > 0 && RegReadBinary("PrismProfil_H", &h, sizeof h) && std::isfinite(h))
        slab.SetParameter('H', h);
      int n = 0;
      slab.profileChoice = RegReadBinary("PrismProfil_N", &n, sizeof n) ? n : 0;
    }
    // The remembered index can lie past the end when the file now holds fewer profiles; SelectItem
    // refuses it and the first profile is selected instead.
    if (!SelectItem(list, slab.profileChoice))
      SelectItem(list, 0);
    SetDlgNumber(kIdH, slab.H, 2);
    SetDlgNumber(kIdA, slab.A, 2);
    SetDlgNumber(kIdB, slab.B, 2);
    // Needs the selection made above, since the name of the selected profile decides which fields
    // are enabled.
    EnableVariables();
    Check(hWnd, kIdOpen, slab.flags & cAtomFun3D::kOpen);
    Check(hWnd, kIdColouredPlane, slab.flags & cAtomFun3D::kColouredPlane);
    Check(hWnd, kIdNoTop, slab.flags & cAtomFun3D::kNoTop);
    Check(hWnd, kIdNoBottom, slab.flags & cAtomFun3D::kNoBottom);
    for (int id : kSideGroup) {
      // Hiding a control does not disable it, so both are done.
      ShowWindow(GetDlgItem(hWnd, id), SW_HIDE);
      Enable(hWnd, id, false);
    }
    // While editing, OK leaves the dialog open and Cancel keeps the applied changes, so the
    // buttons are relabelled to say so.
    if (!creating) {
      SetDlgItemText(hWnd, IDOK, "Appliquer");
      SetDlgItemText(hWnd, IDCANCEL, "Fermer");
    }
    CenterOnParent(this);
    SetFocus(hWnd);
    SaveRestoreWinRect(false, false);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdProfile && code == CBN_SELCHANGE) {
      ApplyAndRefresh();
      return true;
    }
    // Typing in the H, A or B field triggers no Apply here. The number reaches the slab at the
    // next profile change, handled click or OK.
    if (code != BN_CLICKED)
      return cDlg::OnCommand(id, code, control);
    switch (id) {
    case kIdOpen:
    case kIdColouredPlane:
    case kIdNoTop:
    case kIdNoBottom: ApplyAndRefresh(); return true;
    case kIdColour: {
      cColorModalDlg3D colour;
      // The colour dialog edits its own copy of the material, so leaving it without accepting does
      // not touch the slab.
      colour.material.Assign(slab.secondMaterial);
      if (colour.Run(hWnd)) {
        slab.secondMaterial.Assign(colour.material);
        ApplyAndRefresh();
      }
      return true;
    }
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  void OnOK() override
  {
    Apply();
    if (!creating) {
      Refresh();
      return;
    }
    WriteSettings();
    Close(1);
  }

  void OnCancel() override
  {
    if (!creating)
      WriteSettings(); // "Fermer" keeps what was applied and stores the profiles
    Close(2);
  }

  // Reads the dialog into the slab (see the class comment of the header).
  void Apply()
  {
    // CB_GETCURSEL gives -1 when nothing is selected; the slab then stays exactly as it was.
    const int selection = int(SendDlgItemMessage(hWnd, kIdProfile, CB_GETCURSEL, 0, 0));
    if (selection < 0 || selection >= int(profiles.size()))
      return;
    const cNamedProfile &p = profiles[size_t(selection)];
    if (creating) {
      // A new border always starts from the profile's stored A and B.
      SetDlgNumber(kIdA, p.A, 2);
      SetDlgNumber(kIdB, p.B, 2);
    }
    slab.text = p.profile;
    slab.profileChoice = selection;
    slab.ClearSweep();
    // Only the four flags shown in this dialog are cleared and rebuilt; the slab's other flag bits
    // pass through unchanged.
    int32_t f = slab.flags & ~(cAtomFun3D::kOpen | cAtomFun3D::kColouredPlane | cAtomFun3D::kNoTop |
                               cAtomFun3D::kNoBottom);
    f |= Checked(hWnd, kIdOpen) ? cAtomFun3D::kOpen : 0;
    f |= Checked(hWnd, kIdColouredPlane) ? cAtomFun3D::kColouredPlane : 0;
    f |= Checked(hWnd, kIdNoTop) ? cAtomFun3D::kNoTop : 0;
    f |= Checked(hWnd, kIdNoBottom) ? cAtomFun3D::kNoBottom : 0;
    slab.flags = f;
    slab.SetParameter('H', ReadNumberField(GetDlgItem(hWnd, kIdH)));
    slab.SetParameter('A', ReadNumberField(GetDlgItem(hWnd, kIdA)));
    slab.SetParameter('B', ReadNumberField(GetDlgItem(hWnd, kIdB)));
    // The selection may just have changed, so the A and B fields are enabled again to suit the new
    // profile's name.
    EnableVariables();
  }

private:
  void ApplyAndRefresh()
  {
    Apply();
    // During creation the slab is still held only by RunPrismProfilDialog, so there is nothing in
    // the view to redraw.
    if (!creating)
      Refresh();
  }
  void Refresh()
  {
    if (parent)
      SendMessage(parent, kRefreshMessage, 0, 0);
  }
  void EnableVariables()
  {
    // "Trapèze <A> 45°" enables A and disables B; "Droit" has neither marker and disables both.
    const int selection = int(SendDlgItemMessage(hWnd, kIdProfile, CB_GETCURSEL, 0, 0));
    const std::string name = selection >= 0 && selection < int(profiles.size()) ? profiles[size_t(selection)].name : "";
    Enable(hWnd, kIdA, name.find("<A>") != std::string::npos);
    Enable(hWnd, kIdB, name.find("<B>") != std::string::npos);
  }
  // The dialog never alters the profiles, so the list is written back as it was loaded or built
  // in. A and B typed by the user are not remembered; H and the chosen index are.
  void WriteSettings()
  {
    SaveProfiles(ProfileFilePath(), profiles);
    RegWriteDouble("PrismProfil_H", slab.H);
    RegWriteInt("PrismProfil_N", slab.profileChoice);
  }
  void Close(int result)
  {
    // The window rectangle has to be saved while the window still exists, hence before EndDialog.
    SaveRestoreWinRect(true, false);
    EndDialog(result);
  }

  cAtomFun3D &slab;
  bool creating;
  HWND parent;
  std::vector<cNamedProfile> profiles;
};

// Edits the prism's four option bits and, when a Bezier vertex is given, the resolution in that
// vertex's flags. With a null vertex the resolution controls are disabled.
class cDlgPrism3D : public cDlg {
public:
  cDlgPrism3D(cAtomPrism3D &prism, cVertex3D *bezier) : prism(prism), bezier(bezier) {}
  int GetHelpId() override { return 40135; }

  bool OnInitDialog(HWND) override
  {
    // Each box stands for one bit: options of 5 (4 + 1) checks kIdHollowTop and kIdTextureTurned.
    Check(hWnd, kIdHollowTop, prism.options & 1);
    Check(hWnd, kIdHollowBottom, prism.options & 2);
    Check(hWnd, kIdTextureTurned, prism.options & 4);
    Check(hWnd, kIdTextureWrapped, prism.options & 8);
    Enable(hWnd, kIdHole, false);
    // The range limits the arrows only. A number typed into the field can lie outside 8..64 and is
    // handled by PrismResolution on OK.
    SendDlgItemMessage(hWnd, kIdResolutionSpin, UDM_SETRANGE32, 8, 64);
    if (bezier)
      SetDlgItemInt(hWnd, kIdResolution, UINT(bezier->flags & 0xFF), false);
    Enable(hWnd, kIdResolution, bezier != nullptr);
    Enable(hWnd, kIdResolutionSpin, bezier != nullptr);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }

  void OnOK() override
  {
    // The options are rebuilt whole from the four boxes, so no bit above 8 is carried over.
    prism.options = (Checked(hWnd, kIdHollowTop) ? 1 : 0) | (Checked(hWnd, kIdHollowBottom) ? 2 : 0) |
                    (Checked(hWnd, kIdTextureTurned) ? 4 : 0) | (Checked(hWnd, kIdTextureWrapped) ? 8 : 0);
    if (bezier && IsWindowEnabled(GetDlgItem(hWnd, kIdResolution))) {
      BOOL ok = false;
      const int typed = int(GetDlgItemInt(hWnd, kIdResolution, &ok, true));
      // The high byte is kept and only the low byte replaced: flags of 0x0310 with 32 typed become
      // 0x0320, and with 100 typed 0x0301. Text that is not a number reads as 0 and stores 0.
      bezier->flags = uint16_t((bezier->flags & 0xFF00) | (PrismResolution(typed) & 0xFF));
    }
    EndDialog(1);
  }

private:
  cAtomPrism3D &prism;
  cVertex3D *bezier;
};

// Adapts the slab's edit hook to EditPrismProfil. The parent arrives as an untyped pointer and
// must be a window handle.
class cPrismProfilEditor : public cProfiledSlabDialog {
public:
  void EditProfiledSlab(cAtomFun3D &slab, void *parentWindow) override
  {
    EditPrismProfil(slab, static_cast<HWND>(parentWindow));
  }
};

} // namespace

// "PrismProfil_N" remembers a profile by its position, so reordering this list would make a stored
// index select another shape. The first entry is also the fallback selection.
std::vector<cNamedProfile> BuiltInProfiles()
{
  return {
      {"Droit", "0,H"},
      {"Quart de cercle", "$ H, 0.0 | H, 0.552*H | 0.552*H, H | 0,H"},
      {"Demi cercle", "$$ 0.0,0.0 | 0.67*H, 0.025*H | 0.67*H, 0.95*H | 0, H"},
      {"Triangle isocèle", "H/2,H/2|0,H"},
      {"Triangle rectangle débord <A>", "A, H | 0,H"},
      {"Trapèze <A> 45°", "A,A|A,H-A|0,H"},
      {"Rectangle débord <A>", "A,0|A,H|0,H"},
  };
}

std::string ProfileFilePath() { return ProgramFolder() + "/profil.txt"; }

std::vector<cNamedProfile> LoadProfiles(const std::string &file)
{
  std::vector<cNamedProfile> out;
  CIni ini(file.c_str());
  // Numbering must have no gaps: with sections 0, 1 and 3 present, only the first two load.
  for (int i = 0; i < kMaxProfiles; ++i) {
    ini.SetSection(std::to_string(i).c_str());
    cNamedProfile p;
    p.name = ini.GetProfileString("Name", "");
    p.profile = ini.GetProfileString("Profil", "");
    if (p.name.empty() || p.profile.empty())
      break;
    // An entry that is present but not numeric becomes 0, because atof reports no error; only an
    // empty one leaves the default.
    auto number = [&](const char *key, double &target) {
      const std::string text = ini.GetProfileString(key, "");
      if (!text.empty())
        target = std::atof(text.c_str());
    };
    number("H", p.H);
    number("A", p.A);
    number("B", p.B);
    number("C", p.C);
    out.push_back(std::move(p));
  }
  return out;
}

// Saving five profiles over a file of seven leaves sections 5 and 6 in place, and LoadProfiles
// will read them again because the numbering has no gap.
bool SaveProfiles(const std::string &file, const std::vector<cNamedProfile> &profiles)
{
  CIni ini(file.c_str());
  bool ok = true;
  auto put = [&](const char *key, const std::string &value) {
    // The write stands before "&& ok" so that it still runs after an earlier failure; one failed
    // key does not skip the rest.
    ok = ini.WritePrivateProfileString(key, value.empty() ? nullptr : value.c_str()) && ok;
  };
  for (size_t i = 0; i < profiles.size(); ++i) {
    const cNamedProfile &p = profiles[i];
    ini.SetSection(std::to_string(i).c_str());
    put("Name", p.name);
    put("Profil", p.profile);
    put("H", FormatG(p.H));
    put("A", FormatG(p.A));
    put("B", FormatG(p.B));
    put("C", FormatG(p.C));
  }
  ini.Flush();
  return ok;
}

// Both substitute results lie below 8, so they cannot be mistaken for a real resolution, and every
// result fits in the low flag byte.
int PrismResolution(int typed) { return typed < 8 ? 0 : typed > 64 ? 1 : typed; }

int32_t RunPrismDialog(cAtomPrism3D &prism, cVertex3D *bezierVertex, HWND owner)
{
  EnsurePrismResources();
  cDlgPrism3D dialog(prism, bezierVertex);
  return dialog.DoModal(kPrismDialog, owner) == 1 ? 1 : 0;
}

// The slab exists before the dialog opens, because the dialog edits it by reference. OK hands it
// to the caller; any other ending deletes it here.
cAtomFun3D *RunPrismProfilDialog(HWND owner, const cConstruct3D &points)
{
  cAtomFun3D *slab = cAtomFun3D::CreateFromPoints(points.count, points.points);
  if (!slab)
    return nullptr;
  EnsurePrismResources();
  cDlgPrismProfil3D dialog(*slab, true, owner);
  if (dialog.DoModal(kPrismProfilDialog, owner) == 1)
    return slab;
  delete slab;
  return nullptr;
}

void EditPrismProfil(cAtomFun3D &slab, HWND owner)
{
  EnsurePrismResources();
  cDlgPrismProfil3D dialog(slab, false, owner);
  // The result is ignored because Apply has already written the changes into the slab.
  dialog.DoModal(kPrismProfilDialog, owner);
}

void InstallPrismDialogs()
{
  // Static because its address is handed out and must stay valid after this function returns.
  static cPrismProfilEditor editor;
  SetProfiledSlabDialog(&editor);
  SetProfiledSlabMaker([](HWND owner, const cConstruct3D &points) -> cAtom * {
    return RunPrismProfilDialog(owner, points);
  });
}
