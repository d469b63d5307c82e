// The cut element's edit dialog.
#include "SculptureDialog.h"

#include "ElementResources.h"
#include "PageRequests.h"
#include "cAtomCsg3D.h"
#include "cAtomList.h"
#include "cConstruct.h"
#include "cDlg.h"
#include "cPageWin.h"
#include "cPageWinBase.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <cstdio>
#include <string>

namespace {

constexpr int kIdShapeGroup = 1239, kIdAddSolid = 1123, kIdAddTool = 3, kIdToolGroup = 1240, kIdToolStep = 1058,
              kIdDeleteTool = 1166, kIdExtractTool = 1167, kIdSmooth = 1042;

void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// Works on the cut element itself through the reference, so a tool change takes effect at once and
// closing the dialog does not undo it. cut.highlightedTool is the state shared with the element: 0
// means no tool, and 1 to tools.size() names one, counted from 1. Buttons, caption and 3D view are
// brought up to date from it after a step, a deletion or an extraction.
class cDlgCut3D : public cDlg {
public:
  cDlgCut3D(cAtomCsg3D &cut, cConstruct3D *points, HWND parent) : cut(cut), points(points), parent(parent) {}
  const char *GetClassName() override { return "DLG_CUT3D"; }
  int GetHelpId() override { return 40000; }

  bool OnInitDialog(HWND) override
  {
    // Null construction points count as 0, which leaves both add buttons disabled and the group
    // titled "?". The title follows from the number of points alone.
    const int n = points ? points->Count() : 0;
    SetDlgItemText(hWnd, kIdShapeGroup, n == 2 ? "Box" : n == 3 ? "Cylinder" : n >= 4 ? "Extruded" : "?");
    Enable(hWnd, kIdAddTool, n >= 2);
    Enable(hWnd, kIdAddSolid, n >= 2);
    EnableTools();
    CheckDlgButton(hWnd, kIdSmooth, SmoothCutSurfaces ? BST_CHECKED : BST_UNCHECKED);
    CenterOnParent(this);
    // The focus on OK, which Enter presses and which does nothing: Enter never adds a shape.
    SetFocus(GetDlgItem(hWnd, IDOK));
    // The caption is read from the control before ShowToolCaption writes over it. ShowToolCaption
    // builds on this copy, so the counter is replaced at each call and not appended to the
    // previous one.
    toolCaption = GetDlgItemTextString(hWnd, kIdToolGroup);
    ShowToolCaption();
    SaveRestoreWinRect(false, false);
    return false; // the focus is set
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (code != BN_CLICKED)
      return cDlg::OnCommand(id, code, control);
    switch (id) {
    case kIdAddSolid:
    case kIdAddTool:
      if (points && points->Count() >= 2)
        cut.AddShape(points->Count(), points->Point(0), id == kIdAddTool,
                     points->frameSet ? &points->axes : nullptr); // a failure is not reported
      End(id == kIdAddSolid ? 1 : 2);
      return true;
    case kIdDeleteTool:
      if (DeleteCutTool(cut, cut.highlightedTool))
        AfterToolChange();
      return true;
    case kIdExtractTool: {
      // Extraction needs the main list of the page in the parent window. If that window is not a
      // 3D page, the request is not done or the answer holds another type, list stays null and
      // ExtractCutTool refuses without changing anything.
      cWin *page = WinMapFind(parent);
      cAtomList *list = nullptr;
      if (page && page->GetKind() == kPageKind3D) {
        cPageRequest request;
        if (SendPageRequest(parent, PageRequest::kMainList, request) == kPageRequestDone)
          if (auto *answer = std::get_if<cAtomList *>(&request.answer))
            list = *answer;
      }
      if (ExtractCutTool(cut, cut.highlightedTool, list)) {
        if (auto *base = dynamic_cast<cPageWinBase *>(page))
          base->SetDocModified(true);
        AfterToolChange();
      }
      return true;
    }
    case kIdSmooth:
      SmoothCutSurfaces = IsDlgButtonChecked(hWnd, kIdSmooth) == BST_CHECKED;
      changed = true;
      return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (id != kIdToolStep || !header || header->code != UDN_DELTAPOS)
      return cDlg::OnNotify(id, header);
    const int m = int(cut.tools.size());
    if (m >= 1) {
      // Steps through m + 1 positions, because 0 stands for no highlighted tool. With 3 tools, up
      // from 3 gives 4, which wraps to 0, and down from 0 gives -1, which wraps to 3. A negative
      // iDelta counts as up. Stepping does not set changed, so closing after nothing but steps
      // still gives 0.
      int k = cut.highlightedTool + (reinterpret_cast<const NMUPDOWN *>(header)->iDelta < 0 ? 1 : -1);
      if (k < 0)
        k = m;
      else if (k > m)
        k = 0;
      cut.highlightedTool = k;
      ShowToolCaption();
      Enable(hWnd, kIdDeleteTool, k > 0);
      Enable(hWnd, kIdExtractTool, k > 0);
      if (parent) {
        InvalidateRect(parent, nullptr, false);
        UpdateWindow(parent);
      }
    }
    return 1; // the up-down's own position does not move
  }

  void OnOK() override {} // Enter does nothing
  void OnCancel() override { End(changed ? 1 : 0); }

  bool changed = false;

private:
  void End(int result)
  {
    SaveRestoreWinRect(true, false);
    EndDialog(result);
  }
  void EnableTools()
  {
    const int m = int(cut.tools.size()), k = cut.highlightedTool;
    Enable(hWnd, kIdDeleteTool, m >= 1 && k >= 1);
    Enable(hWnd, kIdExtractTool, m >= 1 && k >= 1);
    Enable(hWnd, kIdToolStep, m >= 1);
  }
  void ShowToolCaption()
  {
    char text[128];
    std::snprintf(text, sizeof text, "%s (%d/%d)", toolCaption.c_str(), cut.highlightedTool, int(cut.tools.size()));
    SetDlgItemText(hWnd, kIdToolGroup, text);
  }
  // Called after a tool has left the element, when its count and perhaps the highlight differ. The
  // view is asked for a full redraw here, where a mere step only invalidates the window.
  void AfterToolChange()
  {
    EnableTools();
    if (parent) {
      SendPageRequest(parent, PageRequest::kRedrawAll);
      UpdateWindow(parent);
    }
    changed = true;
    ShowToolCaption();
  }

  cAtomCsg3D &cut;
  cConstruct3D *points;
  HWND parent;
  std::string toolCaption;
};

class cStudioCutEditDialog : public cCutEditDialog {
public:
  // The untyped pointers are cast back unchecked: the caller must pass a window handle and a
  // cConstruct3D, or null for either.
  int32_t EditCut(cAtomCsg3D &cut, void *parentWindow, void *points) override
  {
    return RunSculptureDialog(static_cast<HWND>(parentWindow), cut, static_cast<cConstruct3D *>(points));
  }
};

} // namespace

int32_t RunSculptureDialog(HWND parent, cAtomCsg3D &cut, cConstruct3D *points)
{
  EnsureElementResources();
  cDlgCut3D dialog(cut, points, parent);
  const intptr_t result = dialog.DoModal(kSculptureDialog, parent);
  // Any other result, such as that of a dialog that could not be opened, is reported as 0, no
  // change.
  return result == 1 || result == 2 ? int32_t(result) : 0;
}

bool DeleteCutTool(cAtomCsg3D &cut, int32_t k)
{
  if (k < 1 || k > int32_t(cut.tools.size()))
    return false;
  cut.tools.erase(cut.tools.begin() + (k - 1));
  // The highlight must not point past the end. With 3 tools and the third highlighted, deleting it
  // leaves 2, so the highlight goes from 3 to 2; deleting the sole tool brings it to 0, none. If
  // the first of 3 is deleted while highlighted, the highlight stays at 1 and now names the
  // following tool.
  if (cut.highlightedTool > int32_t(cut.tools.size()))
    --cut.highlightedTool;
  cut.Rebuild();
  return true;
}

cAtomCsg3D *ExtractCutTool(cAtomCsg3D &cut, int32_t k, cAtomList *pageList)
{
  // The page is checked first: without one the tool stays where it is.
  if (!pageList || k < 1 || k > int32_t(cut.tools.size()))
    return nullptr;
  auto *extracted = new cAtomCsg3D;
  // The tool is copied as the new element's solid, so the cut element is still whole if the list
  // refuses the new one. The element's matrix is applied after the rebuild and puts the piece
  // where the cut element stands.
  extracted->solids.push_back(cut.tools[size_t(k - 1)]);
  extracted->Rebuild();
  extracted->Transform3D(*cut.GetMatrix());
  if (!pageList->Prepend(extracted)) {
    delete extracted;
    return nullptr;
  }
  // The tool is removed only once the list has taken the new element, which from then on must not
  // be deleted here.
  DeleteCutTool(cut, k);
  return extracted;
}

void InstallSculptureDialog()
{
  static cStudioCutEditDialog dialog;
  SetCutEditDialog(&dialog);
}
