// "Texte" for 3D texts: the dialog, the element's edit and new texts.
#include "Text3DDialog.h"

#include "CreationForms.h"
#include "InfoResources.h"
#include "cAtomText3D.h"
#include "cDlg.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cVertex.h"

#include "WinWindow.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kIdText = 1000, kIdHeight = 1312, kIdDepth = 1313, kIdExtrude = 1232, kIdFont = 1054;
constexpr double kTiny = 1.0 / 8388608.0; // 2^-23

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void SetNumber(HWND dialog, int id, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  SetDlgItemText(dialog, id, text);
}

// Works on its own copy of the values; RunText3DDialog copies them back on OK, so Cancel leaves
// the caller's values alone. The shared defaults are written in OnOK.
class cDlgText3D : public cDlg {
public:
  cDlgText3D(const cText3DValues &values, bool creation) : values(values), creation(creation) {}
  const char *GetClassName() override { return "cDlg"; }
  int GetHelpId() override { return 40060; }

  bool OnInitDialog(HWND) override
  {
    // Setting the text of an edit field sends EN_CHANGE just as typing does. The flag keeps
    // OnCommand from taking the filling of the depth field for a user's change and checking the
    // extrusion box.
    filling = true;
    SetDlgItemText(hWnd, kIdText, values.text.c_str());
    SetNumber(hWnd, kIdHeight, values.height);
    SetNumber(hWnd, kIdDepth, values.depth);
    CheckDlgButton(hWnd, kIdExtrude, values.extrude ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(hWnd, kIdHeight), creation);
    EnableWindow(GetDlgItem(hWnd, kIdDepth), creation);
    filling = false;
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdText));
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdFont && code == BN_CLICKED) {
      if (cLogFont *chosen = ChooseFontDialog(values.font, hWnd, false))
        values.font = chosen;
      return true;
    }
    // Typing a depth implies extrusion, so the box is checked for the user, who can still clear it
    // afterwards.
    if (id == kIdDepth && code == EN_CHANGE && !filling) {
      CheckDlgButton(hWnd, kIdExtrude, BST_CHECKED);
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    values.text = GetWindowTextString(GetDlgItem(hWnd, kIdText));
    // This return comes before the other fields are read, so the height, the depth and the
    // defaults keep their values, and the font may still be null.
    if (values.text.empty()) {
      EndDialog(IDOK);
      return;
    }
    if (!values.font)
      values.font = cFontTable::CurrentFont();
    const double height = ReadNumberField(GetDlgItem(hWnd, kIdHeight));
    // The tests are written as negations so that a value that is not a number is refused as well.
    // The height must be above kTiny because MakeText3D divides by it.
    if (!(height > kTiny) || !(height < kMaxFieldValue)) {
      SetFocus(GetDlgItem(hWnd, kIdHeight));
      MessageBeep(0);
      return;
    }
    const double depth = ReadNumberField(GetDlgItem(hWnd, kIdDepth));
    if (!(depth >= 0) || !(depth < kMaxFieldValue)) {
      SetFocus(GetDlgItem(hWnd, kIdDepth));
      MessageBeep(0);
      return;
    }
    values.height = height;
    values.depth = depth;
    // A depth of 0 passes the test above but gives a flat text, even with the box checked.
    values.extrude = Checked(hWnd, kIdExtrude) && depth > kTiny;
    cText3DValues &defaults = Text3DDefaults();
    defaults.height = height;
    defaults.extrude = values.extrude;
    // In an edit the depth field is disabled and shows the default itself, so there is nothing new
    // to keep.
    if (creation)
      defaults.depth = depth;
    EndDialog(IDOK);
  }

  cText3DValues values;

private:
  bool creation;
  bool filling = false; // the fields are being filled: their changes are not the user's
};

} // namespace

cText3DValues &Text3DDefaults()
{
  static cText3DValues defaults;
  return defaults;
}

bool RunText3DDialog(void *owner, cText3DValues &values, bool creation)
{
  EnsureInfoResources();
  cDlgText3D dialog(values, creation);
  if (dialog.DoModal(kText3DDialog, static_cast<HWND>(owner)) != IDOK)
    return false;
  values = dialog.values;
  return true;
}

int32_t EditText3D(cAtomText3D &text, void *owner)
{
  // Height and depth come from the defaults and not from the element; the disabled fields show
  // them, and neither is written back to the text.
  cText3DValues values = Text3DDefaults();
  values.text = text.text;
  values.font = text.font;
  values.extrude = text.flags & cAtomText3D::kFlagSolid;
  if (!RunText3DDialog(owner, values, false))
    return 0;
  text.text = values.text;
  // The font can come back null when the text was emptied; the element then keeps its own.
  if (values.font)
    text.font = values.font;
  text.flags = (text.flags & ~cAtomText3D::kFlagSolid) | (values.extrude ? cAtomText3D::kFlagSolid : 0);
  return 1;
}

cAtomText3D *MakeText3D(const cText3DValues &values, const cVertex3D &at)
{
  auto *text = new cAtomText3D;
  text->text = values.text;
  text->font = values.font ? values.font : cFontTable::CurrentFont();
  double *m = text->m_matrix.m;
  // Indices 3, 7, 11 and 15 are left out, so the fourth column of the matrix keeps its values. The
  // translation is scaled as well, which does not matter because it is overwritten below.
  for (int i = 0; i < 16; ++i)
    if (i % 4 != 3) // the rotation rows and the translation row
      m[i] *= values.height;
  if (values.extrude && std::fabs(values.depth) > kTiny) {
    // The third row already holds the height, so it is multiplied by depth over height and ends up
    // scaled by the depth alone. With height 10 and depth 1, k is 0.1 and the row's factor is 10 *
    // 0.1 = 1. A flat text keeps the height in this row.
    const double k = values.depth / values.height;
    for (int i = 8; i < 11; ++i)
      m[i] *= k;
    text->flags |= cAtomText3D::kFlagSolid;
  }
  m[12] = at.x;
  m[13] = at.y;
  m[14] = at.z;
  // Called last, when the matrix has its final scale and position.
  text->UpdateDepthRatio();
  return text;
}

cAtom *NewText3D(const cVertex3D &at, void *owner)
{
  cText3DValues values = Text3DDefaults();
  // Only the sizes and the extrusion carry over from the defaults; a new text starts empty and
  // without a chosen font.
  values.text.clear();
  values.font = nullptr;
  if (!RunText3DDialog(owner, values, true))
    return nullptr;
  return MakeText3D(values, at);
}

void InstallText3DDialog()
{
  SetText3DEditor([](cAtomText3D &text, void *owner) { return EditText3D(text, owner); });
  PendingKinds().text3D = [](const cVertex3D &at) -> cAtom * { return NewText3D(at); };
}
