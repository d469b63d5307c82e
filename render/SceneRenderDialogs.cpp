// "Rendu Filaire Sélection 3D": the hidden-line worker started from a modal dialog that shows its
// status lines and progress, and the 2D view's seam behind it.
#include "SceneRenderDialogs.h"

#include "CreationForms.h"
#include "HiddenLines.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "ResIni.h"
#include "SceneDialogs.h"
#include "SceneServices.h"
#include "TextLabelDialogs.h"
#include "View2DCreationDialogs.h"
#include "cAtomList.h"
#include "cDlg.h"
#include "cGlTrapCall.h"
#include "cGraphPage3D.h"
#include "cView3D.h"

#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "WinMenu.h"
#include "WinWindow.h"

#include <cmath>
#include <memory>
#include <thread>
#include <utility>

namespace {

constexpr int kIdPage = 1068, kIdSelection = 1060, kIdOrientation = 1016, kIdSection = 1042, kIdSeparate = 1044,
              kIdCavalierLeft = 1043, kIdCavalierRight = 1045, kIdStatus = 1038, kIdProgress = 1207;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

cAtom *FirstSelected(cAtomList &list)
{
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber)
      return e;
  return nullptr;
}

class cDlgRenderLines : public cDlg {
public:
  ~cDlgRenderLines() override
  {
    if (worker.joinable())
      worker.join();
  }
  const char *GetClassName() override { return "DlgRenderLines"; }
  cAtom *TakeResult() { return std::exchange(result, nullptr); }

  bool OnInitDialog(HWND) override
  {
    cRenderLinesChoices &kept = RenderLinesChoices();
    savedMode = CurrentDrawMode;
    Check(hWnd, kIdSection, kept.section);
    Check(hWnd, kIdSeparate, kept.separate);
    cPageMainWindow *main = PageMainWindow();
    bool any3D = false;
    for (int i = 0; main && i < main->PageCount(); ++i) {
      auto *page = dynamic_cast<cGraphPage3D *>(main->PageAt(i));
      if (!page)
        continue;
      any3D = true;
      if (cAtom *first = FirstSelected(page->MainList())) {
        const std::string title = main->TabText(i).substr(0, 40);
        SendDlgItemMessage(hWnd, kIdPage, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
        entries.push_back({page, first});
      }
    }
    if (!any3D) {
      myError(kNoScene3DString);
      EndDialog(2);
      return true;
    }
    if (entries.empty()) {
      myErrorMsg("Please select some 3D object");
      EndDialog(2);
      return true;
    }
    SendDlgItemMessage(hWnd, kIdPage, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(hWnd, kIdOrientation, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Actual 3D rotation"));
    for (const std::string &entry : View3DMenuEntries(3))
      SendDlgItemMessage(hWnd, kIdOrientation, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendDlgItemMessage(hWnd, kIdOrientation, CB_SETCURSEL, WPARAM(kept.orientation), 0);
    Check(hWnd, kIdCavalierLeft, kept.cavalier == 1);
    Check(hWnd, kIdCavalierRight, kept.cavalier == 2);
    SendDlgItemMessage(hWnd, kIdProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    PageChanged();
    CenterOnParent(this);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    switch (id) {
    case 1:
    case 6: OnOK(); return true;
    case 2:
    case 8: OnCancel(); return true;
    case kIdCavalierLeft:
      if (Checked(hWnd, kIdCavalierLeft))
        Check(hWnd, kIdCavalierRight, false);
      return true;
    case kIdCavalierRight:
      if (Checked(hWnd, kIdCavalierRight))
        Check(hWnd, kIdCavalierLeft, false);
      return true;
    case kIdPage:
      if (code == CBN_SELCHANGE)
        PageChanged();
      return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message != kHlrNotifyMessage)
      return cDlg::OnMessage(message, wParam, lParam);
    if (wParam == 1) {
      const LRESULT line = SendDlgItemMessage(hWnd, kIdStatus, LB_ADDSTRING, 0, lParam);
      SendDlgItemMessage(hWnd, kIdStatus, LB_SETCURSEL, WPARAM(line), 0);
    } else if (wParam == 2) {
      SendDlgItemMessage(hWnd, kIdProgress, PBM_SETPOS, WPARAM(lParam), 0);
    } else if (wParam == 0) {
      running = false;
      SetDrawMode(savedMode);
      if (SceneServices())
        SceneServices()->ExchangeRenderBusy(wasBusy);
      result = reinterpret_cast<cAtom *>(lParam);
      EndDialog(result ? 1 : 2);
    }
    return true;
  }

  void OnOK() override
  {
    if (running)
      return;
    for (int id : {IDOK, kIdPage, kIdCavalierLeft, kIdCavalierRight, kIdOrientation, kIdSection, kIdSeparate})
      Enable(hWnd, id, false);
    const Entry *entry = Chosen();
    if (!entry) {
      EndDialog(2);
      return;
    }
    cRenderLinesChoices &kept = RenderLinesChoices();
    const LRESULT orientation = SendDlgItemMessage(hWnd, kIdOrientation, CB_GETCURSEL, 0, 0);
    kept.orientation = orientation < 0 ? 1 : int(orientation);
    kept.cavalier = Checked(hWnd, kIdCavalierLeft) ? 1 : Checked(hWnd, kIdCavalierRight) ? 2 : 0;
    kept.section = Checked(hWnd, kIdSection);
    kept.separate = Checked(hWnd, kIdSeparate);
    cMatrix3D matrix = HiddenLineJobMatrix(*entry->page, entry->first, kept.orientation, 0);
    HlrRun.planes.clear();
    auto *view = dynamic_cast<cView3D *>(entry->page);
    if (kept.section && view && view->points.Count() == 2) {
      cVector3D p1{view->points.points[0].x, view->points.points[0].y, view->points.points[0].z};
      cVector3D p2{view->points.points[1].x, view->points.points[1].y, view->points.points[1].z};
      Matrix3DTransformPoint(matrix, p1);
      Matrix3DTransformPoint(matrix, p2);
      const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z, l = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (l >= 1.0 / 8388608) {
        const cPlane3D plane{float(dx / l), float(dy / l), float(dz / l),
                             float(-(dx * p1.x + dy * p1.y + dz * p1.z) / l)};
        HlrRun.planes.push_back(plane);
      }
    }
    if (kept.cavalier)
      matrix = HiddenLineJobMatrix(*entry->page, entry->first, kept.orientation, kept.cavalier);
    job = {entry->first, matrix};
    HlrRun.notifyWindow = hWnd;
    HlrRun.cancel = false;
    HlrRun.separate = kept.separate;
    HlrRun.copyRotation = kept.orientation == 3;
    HlrRun.SetUnits(ProgramSettings().units);
    if (SceneServices())
      wasBusy = SceneServices()->ExchangeRenderBusy(true);
    SetDrawMode(17);
    try {
      worker = std::thread([this] { HlrRenderThread(&job); });
    } catch (...) {
      HlrRun.cancel = true;
      SetDrawMode(savedMode);
      if (SceneServices())
        SceneServices()->ExchangeRenderBusy(wasBusy);
      EndDialog(2);
      return;
    }
    running = true;
    SetFocus(GetDlgItem(hWnd, IDCANCEL));
  }

  void OnCancel() override
  {
    if (!running) {
      EndDialog(2);
      return;
    }
    HlrRun.cancel = true; // the worker's result notice ends the dialog
  }

private:
  struct Entry {
    cGraphPage3D *page;
    cAtom *first;
  };
  const Entry *Chosen() const
  {
    const LRESULT line = SendDlgItemMessage(hWnd, kIdPage, CB_GETCURSEL, 0, 0);
    return line >= 0 && size_t(line) < entries.size() ? &entries[size_t(line)] : nullptr;
  }
  void PageChanged()
  {
    const Entry *entry = Chosen();
    if (!entry)
      return;
    const int32_t selected = entry->page->MainList().SelectedCount();
    const char *name = entry->first->Name();
    SetDlgItemText(hWnd, kIdSelection, selected == 1 && name ? name : "<selection>");
    auto *view = dynamic_cast<cView3D *>(entry->page);
    Enable(hWnd, kIdSection, view && view->points.Count() == 2);
    Enable(hWnd, kIdSeparate, selected > 1);
  }

  std::vector<Entry> entries;
  int32_t savedMode = 0;
  bool running = false, wasBusy = false;
  HlrJob job;
  std::thread worker;
  cAtom *result = nullptr;
};

class cRenderView2DCreationDialogs : public cStudioView2DCreationDialogs {
public:
  cAtom *RenderSelectionLines(HWND window) override { return RunRenderLinesDialog(window); }
};

} // namespace

void *GetTabItemParam(HWND tabs, int index)
{
  TCITEM item;
  item.mask = TCIF_PARAM;
  if (!SendMessage(tabs, TCM_GETITEM, WPARAM(index), reinterpret_cast<LPARAM>(&item)))
    return nullptr;
  return reinterpret_cast<void *>(item.lParam);
}

std::vector<std::string> View3DMenuEntries(int from)
{
  EnsurePagesResources();
  std::vector<std::string> out;
  HMENU menu = mdlt::win::LoadMenu(148);
  if (!menu)
    return out;
  ResIniTranslateMenu(menu, "Vue 3D", 2);
  HMENU sub = mdlt::win::GetSubMenu(menu, 0);
  const int count = sub ? mdlt::win::GetMenuItemCount(sub) : 0;
  for (int i = from; i < count - 1; ++i) {
    auto item = mdlt::win::GetMenuItem(sub, UINT(i), MF_BYPOSITION);
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    std::string text = item->text.substr(0, item->text.find('\t'));
    if (size_t dots = text.find(".."); dots != std::string::npos)
      text.resize(dots);
    std::erase(text, '&');
    out.push_back(text);
  }
  mdlt::win::DestroyMenu(menu);
  return out;
}

cRenderLinesChoices &RenderLinesChoices()
{
  static cRenderLinesChoices choices;
  return choices;
}

cMatrix3D HiddenLineJobMatrix(const cGraphPage3D &page, cAtom *first, int orientation, int cavalier)
{
  cMatrix3D m;
  cBoundBox3D box;
  for (cAtom *e = first; e; e = e->next)
    if (e->selectionNumber)
      e->ExtentPoints(nullptr, box);
  if (!box.empty)
    Matrix3DTranslate(m, -(box.minX + box.maxX) / 2, -(box.minY + box.maxY) / 2, -(box.minZ + box.maxZ) / 2);
  if (orientation > 0 && first)
    Matrix3DRotateY(m, -first->roty);
  switch (orientation) {
  case 0: {
    cMatrix3D rotation;
    page.camera.RotationMatrix(rotation);
    Matrix3DMultiply(m, rotation);
    break;
  }
  case 2: Matrix3DRotateY(m, 3.14159265359); break;
  case 3: Matrix3DRotateX(m, 1.570796326795); break;
  case 4: Matrix3DRotateX(m, -1.570796326795); break;
  case 5: Matrix3DRotateY(m, 1.570796326795); break;
  case 6: Matrix3DRotateY(m, -1.570796326795); break;
  default: break;
  }
  if (cavalier) {
    cMatrix3D shear;
    shear(2, 0) = cavalier == 1 ? -0.2 : 0.2;
    shear(2, 1) = -0.2;
    Matrix3DMultiply(m, shear);
  }
  return m;
}

cAtom *RunRenderLinesDialog(HWND parent)
{
  EnsureSceneResources();
  cDlgRenderLines dialog;
  if (dialog.DoModal(kRenderLinesDialog, parent) != IDOK)
    return dialog.TakeResult(); // null, or a result that came with a cancelled end
  return dialog.TakeResult();
}

void InstallSceneRenderDialogs()
{
  static cRenderView2DCreationDialogs creationDialogs;
  SetView2DCreationDialogs(&creationDialogs);
}
