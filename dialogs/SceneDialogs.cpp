// "Rendu Symbole 3D": a 2D symbol of a 3D page, cut by the symbol cut.
#include "SceneDialogs.h"

#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "SymbolCut.h"
#include "cAtomList.h"
#include "cGraphPage3D.h"
#include "cIteratorListAux.h"
#include "cDlg.h"
#include "cRegistry.h"
#include "cView3D.h"

#include "ResourceCatalogue.h"
#include "WinWindow.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <string>

namespace {

constexpr int kIdPages = 1068, kIdTop = 1220, kIdSource = 1221, kIdSelection = 1222, kIdVolume = 1223,
              kIdColour = 1224;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

class cDlgImport3D : public cDlg {
public:
  explicit cDlgImport3D(cSymbol2DChoice &choice) : choice(choice) {}
  const char *GetClassName() override { return "DlgImport3D"; }

  bool OnInitDialog(HWND) override
  {
    cPageMainWindow *main = PageMainWindow();
    // With no page open the dialog reports it and ends during its own initialisation, before any
    // list is filled.
    if (!main || main->PageCount() == 0) {
      myError(kNoScene3DString);
      EndDialog(2);
      return true;
    }
    // Only 3D pages are listed, so a line number is not a page index; CheckPage therefore finds
    // the page by its name.
    for (int i = 0; i < main->PageCount(); ++i)
      if (cPageWin *page = main->PageAt(i); page && page->GetKind() == kPageKind3D)
        SendDlgItemMessage(hWnd, kIdPages, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(main->TabText(i).c_str()));
    SendDlgItemMessage(hWnd, kIdPages, LB_SETCURSEL, 0, 0);
    bool top = true, colour = false;
    RegReadBool("SYMBOL2D-TOP", top);
    RegReadBool("SYMBOL2D-COLOR", colour);
    Check(hWnd, top ? kIdTop : kIdSource, true);
    Check(hWnd, kIdColour, colour);
    // Selecting a line by message sends no LBN_SELCHANGE, so the first page has to be checked
    // explicitly.
    CheckPage();
    CenterOnParent(this);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdPages && code == LBN_SELCHANGE) {
      CheckPage();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    // Checking again refreshes both choice.page and the enabled state of the options, which the
    // lines below rely on.
    if (!CheckPage()) {
      MessageBeep(0);
      EndDialog(2);
      return;
    }
    // A box keeps its check mark when a change of page disables it, so it counts only while it is
    // also enabled.
    choice.selectionOnly = Checked(hWnd, kIdSelection) && IsWindowEnabled(GetDlgItem(hWnd, kIdSelection));
    choice.topView = Checked(hWnd, kIdTop);
    choice.insideVolume = Checked(hWnd, kIdVolume) && IsWindowEnabled(GetDlgItem(hWnd, kIdVolume));
    choice.colourise = Checked(hWnd, kIdColour);
    RegWriteBool("SYMBOL2D-TOP", choice.topView);
    RegWriteBool("SYMBOL2D-COLOR", choice.colourise);
    EndDialog(1);
  }

private:
  // The chosen page found by name; the options and OK follow what it holds.
  bool CheckPage()
  {
    // Everything is reset first, so each early return leaves no page chosen and OK disabled.
    invalid = true;
    choice.page = nullptr;
    Enable(hWnd, kIdSelection, false);
    Enable(hWnd, kIdVolume, false);
    Enable(hWnd, IDOK, false);
    const LRESULT line = SendDlgItemMessage(hWnd, kIdPages, LB_GETCURSEL, 0, 0);
    if (line < 0)
      return false;
    const LRESULT length = SendDlgItemMessage(hWnd, kIdPages, LB_GETTEXTLEN, WPARAM(line), 0);
    if (length < 0)
      return false;
    // LB_GETTEXT also writes a terminating null, so a name of 5 characters needs 6 bytes. The
    // string is then cut at that null, since the reported length may exceed the real one.
    std::string name(size_t(length) + 1, '\0'); // a page name of any length
    SendDlgItemMessage(hWnd, kIdPages, LB_GETTEXT, WPARAM(line), reinterpret_cast<LPARAM>(name.data()));
    name.resize(std::strlen(name.c_str()));
    cPageMainWindow *main = PageMainWindow();
    auto *page = main ? dynamic_cast<cGraphPage3D *>(main->FindPageByName(name)) : nullptr;
    if (!page)
      return false;
    auto *view = dynamic_cast<cView3D *>(page);
    Enable(hWnd, kIdSelection, page->MainList().SelectedCount() > 0);
    // The volume is spanned by two opposite corners, so exactly two construction points are
    // required.
    Enable(hWnd, kIdVolume, view && view->points.Count() == 2);
    // OK needs something to draw: an element in the main list or a linked view in the auxiliary
    // one.
    Enable(hWnd, IDOK, page->MainList().First() || page->AuxList().FindByType(ATOM_LINKVIEW3D));
    choice.page = page;
    invalid = false;
    return true;
  }

  cSymbol2DChoice &choice;
  bool invalid = true;
};

} // namespace

std::string_view SceneResourceText();

void EnsureSceneResources()
{
  static const bool added = [] {
    mdlt::win::AddResourceText(SceneResourceText(), "dialogs/resources/scenes.res");
    return true;
  }();
  (void)added;
}

bool RunSymbol2DDialog(HWND parent, cSymbol2DChoice &choice)
{
  EnsureSceneResources();
  cDlgImport3D dialog(choice);
  // OnOK ends with 1, which is the value of IDOK.
  return dialog.DoModal(kSymbol2DDialog, parent) == IDOK && choice.page;
}

cMatrix3D Symbol2DMatrix(const cGraphPage3D &page, bool topView)
{
  if (topView)
    return SymbolTopViewMatrix();
  cMatrix3D m;
  page.camera.RotationMatrix(m);
  return m;
}

cAtom *BuildSymbol2D(HWND statusWindow, const cSymbol2DChoice &choice, float x, float y, const cMatrix2D *placement)
{
  if (!choice.page)
    return nullptr;
  cGraphPage3D &page = *choice.page;
  // Owned here until it is released, so the early returns free whatever was cut.
  auto group = std::make_unique<cAtomList>();
  const cMatrix3D matrix = Symbol2DMatrix(page, choice.topView);
  SymbolClipBox volume;
  if (auto *view = dynamic_cast<cView3D *>(&page); choice.insideVolume && view && view->points.Count() == 2) {
    cVector3D a{view->points.points[0].x, view->points.points[0].y, view->points.points[0].z};
    cVector3D b{view->points.points[1].x, view->points.points[1].y, view->points.points[1].z};
    // The corners are turned into the frame of the cut before their minimum and maximum are taken,
    // because a rotation can swap them: under a half turn about z, x values 0 and 2 become 0 and
    // -2.
    Matrix3DTransformPoint(matrix, a);
    Matrix3DTransformPoint(matrix, b);
    volume = {{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
              {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)},
              false};
  }
  const int decor = ProgramSettings().decorClassNumber;
  // Class 3 gives bit 2, a mask of 4. Numbers outside 1..32 give an empty mask, which also avoids
  // shifting a 32-bit value by 32 or more.
  const uint32_t mask = decor > 0 && decor <= 32 ? 1u << (decor - 1) : 0;
  bool made = false;
  {
    cWaitCursor wait;
    cIteratorGraphPage walk(page.MainList(), page.AuxList());
    made = BuildSymbol2DFromList(statusWindow, &matrix, walk, *group, volume.absent ? nullptr : &volume,
                                 choice.selectionOnly, mask, choice.colourise, choice.topView);
  }
  if (!made) {
    MessageBeep(0);
    return nullptr;
  }
  cExtentBox2D box;
  // The box starts inside out so that the first point measured replaces both limits.
  box.minX = box.minY = 1e10f;
  box.maxX = box.maxY = -1e10f;
  group->ExtentPoints2D(nullptr, box);
  cMatrix2D place = placement ? *placement : cMatrix2D{};
  // The shift is added to the placement's own translation. With a box from 2 to 6 in x, its centre
  // is 4, so a target x of 10 adds 6.
  place.tx += x - (box.minX + box.maxX) / 2;
  place.ty += y - (box.minY + box.maxY) / 2;
  group->Transform2D(place);
  group->Select(true);
  // Two or more elements are returned as a group, a single one on its own.
  if (group->Count() >= 2)
    return group.release();
  cAtom *only = group->First();
  if (!only)
    return nullptr;
  // The element must leave the list before the list is destroyed at the end of this function, so
  // that it survives for the caller.
  group->Unlink(only);
  only->Select(true);
  return only;
}

cAtom *Symbol2DFromPage3DDialog(HWND parent, float x, float y, const cMatrix2D *placement)
{
  cSymbol2DChoice choice;
  if (!RunSymbol2DDialog(parent, choice))
    return nullptr;
  return BuildSymbol2D(parent, choice, x, y, placement);
}
