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
#include "GlProjection.h"
#include "RenderPasses.h"
#include "cGlContext.h"
#include "cGraphPageLibraryPreview.h"
#include "cIteratorListAux.h"
#include "cOglScene2D.h"
#include "cRegistry.h"
#include "SceneLink.h"
#include "ScenePreviewPage.h"

#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinMenu.h"
#include "WinWindow.h"
#include "Utf8Text.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>

namespace {

// Runs two modal dialogs that turn a 3D page into a 2D element. The first collects a page, an
// orientation and options, fills the shared HlrRun and a job, and starts a hidden-line thread
// whose window messages bring back report lines, progress and finally the resulting element. The
// second edits a cOglScene2D through a live preview that borrows the page's lists, and writes to
// the element only on OK. The free functions at the end of each half open the dialogs, and
// InstallSceneRenderDialogs connects both to the 2D view. The drawing mode and the busy flag are
// changed while the thread runs and must be put back on every way out.
constexpr int kIdPage = 1068, kIdSelection = 1060, kIdOrientation = 1016, kIdSection = 1042, kIdSeparate = 1044,
              kIdCavalierLeft = 1043, kIdCavalierRight = 1045, kIdStatus = 1038, kIdProgress = 1207;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// Buttons 1 and 6 are OK, 2 and 8 Cancel; true when `id` was one of them.
bool OkOrCancel(cDlg &dialog, int id)
{
  if (id == 1 || id == 6)
    dialog.OnOK();
  else if (id == 2 || id == 8)
    dialog.OnCancel();
  else
    return false;
  return true;
}

// A nonzero selectionNumber marks a selected element. The answer is the first in list order, not
// the one selected first.
cAtom *FirstSelected(cAtomList &list)
{
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber)
      return e;
  return nullptr;
}

class cDlgRenderLines : public cDlg {
public:
  // The thread works on `job`, a member of this object, so it has to end before the members are
  // destroyed. Destroying a joinable std::thread would also terminate the program.
  ~cDlgRenderLines() override
  {
    if (worker.joinable())
      worker.join();
  }
  const char *GetClassName() override { return "DlgRenderLines"; }
  // Passes the element out and clears the member, so a second call gives null and the element has
  // one holder.
  cAtom *TakeResult() { return std::exchange(result, nullptr); }

  bool OnInitDialog(HWND) override
  {
    cRenderLinesChoices &kept = RenderLinesChoices();
    // Taken before anything changes the mode; both the end of the worker and a failed thread start
    // return to it.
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
      // Only pages with a selection get a row. `entries` grows together with the combo box, so a
      // row number is also the index that Chosen uses; adding one without the other would pick the
      // wrong page.
      if (cAtom *first = FirstSelected(page->MainList())) {
        const std::string title = mdlt::Utf8FirstCharacters(main->TabText(i), 40);
        SendDlgItemMessage(hWnd, kIdPage, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
        entries.push_back({page, first});
      }
    }
    if (!any3D) {
      myError(kNoScene3DString);
      EndDialog(2);
      return true;
    }
    // There are 3D pages but none has a selection, which calls for a different message from having
    // no 3D page at all.
    if (entries.empty()) {
      myErrorMsg("Please select some 3D object");
      EndDialog(2);
      return true;
    }
    SendDlgItemMessage(hWnd, kIdPage, CB_SETCURSEL, 0, 0);
    // Row 0 is the page's own camera and the menu's entries follow from row 1, so the row number
    // is passed unchanged as the `orientation` of HiddenLineJobMatrix. Reordering the rows changes
    // which rotation is applied.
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
    if (OkOrCancel(*this, id))
      return true;
    switch (id) {
    // The two boxes exclude each other, yet both may be off: ticking one clears the other, and
    // unticking leaves the other alone.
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
    if (message != HlrNotifyMessage)
      return cDlg::OnMessage(message, wParam, lParam);
    // The worker's notices: 1 carries a report line, which is added and selected so that the list
    // follows the newest; 2 carries the progress, from 0 to 100; 0 comes at the end with the
    // resulting element, or null.
    if (wParam == 1) {
      const LRESULT line = SendDlgItemMessage(hWnd, kIdStatus, LB_ADDSTRING, 0, lParam);
      SendDlgItemMessage(hWnd, kIdStatus, LB_SETCURSEL, WPARAM(line), 0);
    } else if (wParam == 2) {
      SendDlgItemMessage(hWnd, kIdProgress, PBM_SETPOS, WPARAM(lParam), 0);
    } else if (wParam == 0) {
      running = false;
      // The mode and the busy flag go back before the dialog ends, so whatever runs after DoModal
      // finds them as they were before OnOK.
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
    // A second OK, for example by the Enter key, must not start another thread: assigning to a
    // joinable std::thread terminates the program.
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
    // Without a chosen row the orientation falls back to 1, which only undoes the first element's
    // own turn.
    kept.orientation = orientation < 0 ? 1 : int(orientation);
    kept.cavalier = Checked(hWnd, kIdCavalierLeft) ? 1 : Checked(hWnd, kIdCavalierRight) ? 2 : 0;
    kept.section = Checked(hWnd, kIdSection);
    kept.separate = Checked(hWnd, kIdSeparate);
    // Cavalier is 0 here on purpose: the section plane is worked out with the unslanted matrix,
    // and the slanted one replaces it further down.
    cMatrix3D matrix = HiddenLineJobMatrix(*entry->page, entry->first, kept.orientation, 0);
    HlrRun.planes.clear();
    auto *view = dynamic_cast<cView3D *>(entry->page);
    if (kept.section && view && view->points.Count() == 2) {
      cVector3D p1{view->points.points[0].x, view->points.points[0].y, view->points.points[0].z};
      cVector3D p2{view->points.points[1].x, view->points.points[1].y, view->points.points[1].z};
      Matrix3DTransformPoint(matrix, p1);
      Matrix3DTransformPoint(matrix, p2);
      // The two construction points give a plane through the first, at right angles to the line
      // between them. With p1 = (0, 0, 5) and p2 = (0, 0, 15) the length is 10, the normal (0, 0,
      // 1) and the last term -(10 * 5) / 10 = -5, so the plane is z = 5.
      const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z, l = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Points closer than 2^-23 give no usable direction, and the division would blow up; the
      // render then runs without a section.
      if (l >= 1.0 / 8388608) {
        const cPlane3D plane{float(dx / l), float(dy / l), float(dz / l),
                             float(-(dx * p1.x + dy * p1.y + dz * p1.z) / l)};
        HlrRun.planes.push_back(plane);
      }
    }
    if (kept.cavalier)
      matrix = HiddenLineJobMatrix(*entry->page, entry->first, kept.orientation, kept.cavalier);
    // The thread receives the address of this member, so it must be filled before the start and
    // left alone until the end notice.
    job = {entry->first, matrix};
    HlrRun.notifyWindow = hWnd;
    // HlrRun is shared with the worker. All its fields are set before the thread exists;
    // afterwards this dialog writes only `cancel`.
    HlrRun.cancel = false;
    HlrRun.separate = kept.separate;
    HlrRun.copyRotation = kept.orientation == 3;
    HlrRun.SetUnits(ProgramSettings().units);
    // The previous busy value is kept rather than assumed false, so a render begun inside another
    // busy stretch does not clear that one's flag.
    if (SceneServices())
      wasBusy = SceneServices()->ExchangeRenderBusy(true);
    SetDrawMode(17);
    // Starting a thread can throw when the system has none left. No end notice would ever come
    // then, so the mode and the busy flag are restored here and the dialog is closed as cancelled.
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
    // From here on OK does nothing and Cancel only asks the worker to stop. The focus moves to
    // Cancel because the other controls have just been disabled.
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
    // CB_GETCURSEL gives a negative value when no row is chosen. The pointer goes into `entries`,
    // which stays unchanged once the dialog is open.
    const LRESULT line = SendDlgItemMessage(hWnd, kIdPage, CB_GETCURSEL, 0, 0);
    return line >= 0 && size_t(line) < entries.size() ? &entries[size_t(line)] : nullptr;
  }
  void PageChanged()
  {
    const Entry *entry = Chosen();
    if (!entry)
      return;
    // The name is shown only for a single selected element; several, or one without a name, show
    // the placeholder. A section needs a view with exactly two construction points, and separate
    // results need more than one element.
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

// Changes only the hidden-line command of the 2D creation dialogs; the rest is inherited.
class cRenderView2DCreationDialogs : public cStudioView2DCreationDialogs {
public:
  cAtom *RenderSelectionLines(HWND window) override { return RunRenderLinesDialog(window); }
};

} // namespace

void *GetTabItemParam(HWND tabs, int index)
{
  TCITEM item;
  item.mask = TCIF_PARAM;
  // The answer is null both when there is no such tab and when the tab stores a null, so a caller
  // cannot tell the two apart.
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
  // Has to come before the texts are read, so that the entries carry the translated words.
  ResIniTranslateMenu(menu, "Vue 3D", 2);
  HMENU sub = mdlt::win::GetSubMenu(menu, 0);
  const int count = sub ? mdlt::win::GetMenuItemCount(sub) : 0;
  // `from` is a menu position and so counts separators too, while the last item is left out: from
  // 3 in a menu of 10 items, positions 3 to 8 are read.
  for (int i = from; i < count - 1; ++i) {
    auto item = mdlt::win::GetMenuItem(sub, UINT(i), MF_BYPOSITION);
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    // Cuts the shortcut after the tab, then the dots, then the mnemonic marks: "&Front...\tF5"
    // becomes "&Front...", "&Front" and at last "Front".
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
  // Lives until the program ends, so the next opening of the dialog starts from the choices last
  // confirmed with OK. Nothing here writes them to disk.
  static cRenderLinesChoices choices;
  return choices;
}

cMatrix3D HiddenLineJobMatrix(const cGraphPage3D &page, cAtom *first, int orientation, int cavalier)
{
  cMatrix3D m;
  cBoundBox3D box;
  // The box covers every selected element from `first` onwards, so the selection is centred as a
  // whole: a box from 2 to 6 in x is moved by -4. An empty box leaves the matrix unmoved.
  for (cAtom *e = first; e; e = e->next)
    if (e->selectionNumber)
      e->ExtentPoints(nullptr, box);
  if (!box.empty)
    Matrix3DTranslate(m, -(box.minX + box.maxX) / 2, -(box.minY + box.maxY) / 2, -(box.minZ + box.maxZ) / 2);
  // The first element's own turn about Y is undone, so that the fixed views face that element
  // rather than the scene's axes. Orientation 0 shows the scene as the camera sees it and skips
  // this.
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
  // The slant comes last and so acts on the view already turned. The choices 1 and 2 differ only
  // in the sign of one term; the other is -0.2 for both.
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
  // The resources must be in the catalogue before DoModal looks for the template. On return the
  // dialog's destructor has joined the worker, so no render thread outlives this call.
  EnsureSceneResources();
  cDlgRenderLines dialog;
  if (dialog.DoModal(kRenderLinesDialog, parent) != IDOK)
    return dialog.TakeResult(); // null, or a result that came with a cancelled end
  return dialog.TakeResult();
}

void InstallSceneRenderDialogs()
{
  // Static because only its address is handed over, and the 2D view goes on using it after this
  // function returns.
  static cRenderView2DCreationDialogs creationDialogs;
  SetView2DCreationDialogs(&creationDialogs);
  // Only the first point is passed on, as the position; the size of the new element comes from the
  // dialog's preview.
  PendingKinds().scene2D = [](const cVertex2D *points) -> cAtom * {
    const float at[2] = {points[0].x, points[0].y};
    return CreateSceneElement2D(nullptr, at);
  };
}

// =============================================================================================
// "Rendu Vectoriel"
// =============================================================================================

namespace {

constexpr int kIdFrame = 1014, kIdStatusText = 1031, kIdScene = 1068, kIdProjection = 1016, kIdRenderType = 1067,
              kIdDrawFrame = 1071, kIdShowHidden = 1072, kIdFax = 1075, kIdScale = 1073, kIdLink = 1074;

// The border of the preview: thin, or a sizing border whose edges the left button drags to
// size the preview (the picture of a new element takes the preview's size). A window of its own
// around the page window, which fills its inside.
constexpr int kThinBorder = 1, kSizingBorder = 4, kSmallestPreview = 16;
constexpr const char *kPreviewBorderClass = "MdltScenePreviewBorder";

// Belongs to its border window: CreatePreviewBorder allocates it and stores it in the window's
// user data, and WM_NCDESTROY frees it.
struct cPreviewBorder {
  int width = kThinBorder;
  bool sizing = false;
  int edges = 0; // the edges being dragged: 1 left, 2 right, 4 top, 8 bottom
  POINT pressed{0, 0};
  RECT start{0, 0, 0, 0}; // the window in its parent's client coordinates at the press
};

cPreviewBorder *BorderOf(HWND window) { return reinterpret_cast<cPreviewBorder *>(GetWindowLongPtr(window, GWLP_USERDATA)); }

RECT RectInParent(HWND window)
{
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  // Window rectangles are in screen coordinates, while MoveWindow on a child expects its parent's
  // client coordinates, hence the mapping.
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, GetParent(window), corners, 2);
  return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

LRESULT PreviewBorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  cPreviewBorder *border = BorderOf(window);
  // Messages sent during CreateWindowEx arrive before the structure is attached, and some may
  // follow its removal; both get the default handling.
  if (!border)
    return DefWindowProc(window, message, wParam, lParam);
  // The signed macros matter: during a captured drag the pointer can be left of or above the
  // window, and its coordinates are then negative.
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
  case WM_SIZE:
    if (HWND inside = GetWindow(window, GW_CHILD)) {
      // Keeps the page window inside the border: at 200 by 150 with a width of 4 it sits at (4, 4)
      // and measures 192 by 142. The lower limit of 1 avoids an empty or negative size.
      const int b = border->width;
      MoveWindow(inside, b, b, std::max(1, int(LOWORD(lParam)) - 2 * b), std::max(1, int(HIWORD(lParam)) - 2 * b), true);
    }
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT r{0, 0, 0, 0};
    GetClientRect(window, &r);
    if (dc) {
      if (border->sizing) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
        RECT inner{r.left + kSizingBorder - 1, r.top + kSizingBorder - 1, r.right - kSizingBorder + 1,
                   r.bottom - kSizingBorder + 1};
        FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNSHADOW));
      } else {
        FrameRect(dc, &r, GetSysColorBrush(COLOR_3DDKSHADOW));
      }
    }
    EndPaint(window, &paint);
    return 0;
  }
  case WM_LBUTTONDOWN: {
    if (!border->sizing)
      return 0;
    RECT r{0, 0, 0, 0};
    GetClientRect(window, &r);
    const int b = border->width;
    // The bits combine at corners: a press at (2, 2) with a width of 4 gives 1 | 4 = 5 and drags
    // left and top together. Zero means the press missed the border, and no drag begins.
    border->edges = (x < b ? 1 : 0) | (x >= r.right - b ? 2 : 0) | (y < b ? 4 : 0) | (y >= r.bottom - b ? 8 : 0);
    if (!border->edges)
      return 0;
    border->pressed = POINT{x, y};
    // The press is kept in screen coordinates because dragging the left or top edge moves the
    // window, and with it the origin of its client coordinates.
    ClientToScreen(window, &border->pressed);
    border->start = RectInParent(window);
    SetCapture(window);
    return 0;
  }
  case WM_MOUSEMOVE: {
    if (!border->edges || GetCapture() != window)
      return 0;
    POINT at{x, y};
    ClientToScreen(window, &at);
    const int dx = at.x - border->pressed.x, dy = at.y - border->pressed.y;
    // Each move is applied to the rectangle at the press, not to the current one, so rounding and
    // limits do not add up during the drag.
    RECT r = border->start;
    // The smallest outer size is 2 * 4 + 16 = 24. With the left edge at 100, the right at 300 and
    // a drag of 250 to the right, left becomes min(350, 276) = 276, and the right edge stays put.
    const int least = 2 * border->width + kSmallestPreview;
    if (border->edges & 1)
      r.left = std::min(r.left + dx, r.right - least);
    if (border->edges & 2)
      r.right = std::max(r.right + dx, r.left + least);
    if (border->edges & 4)
      r.top = std::min(r.top + dy, r.bottom - least);
    if (border->edges & 8)
      r.bottom = std::max(r.bottom + dy, r.top + least);
    // The preview stays inside its dialog.
    RECT room{0, 0, 0, 0};
    GetClientRect(GetParent(window), &room);
    r.left = std::max(r.left, room.left);
    r.top = std::max(r.top, room.top);
    // The lower limit is applied after the dialog's bounds and so wins when the two conflict.
    r.right = std::max(std::min(r.right, room.right), r.left + least);
    r.bottom = std::max(std::min(r.bottom, room.bottom), r.top + least);
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
    return 0;
  }
  case WM_LBUTTONUP:
    if (border->edges && GetCapture() == window)
      ReleaseCapture();
    border->edges = 0;
    return 0;
  case WM_NCDESTROY:
    // Detached first, so that a later message meets a null pointer instead of freed memory.
    SetWindowLongPtr(window, GWLP_USERDATA, 0);
    delete border;
    return 0;
  default: return DefWindowProc(window, message, wParam, lParam);
  }
}

// A border window over `rect` of `parent`, its inside left for the page window.
HWND CreatePreviewBorder(HWND parent, const RECT &rect, bool sizing)
{
  // The class is registered once for the program, and the result is remembered. After a failure
  // every call returns null, and CreatePreview puts the page window straight into the dialog.
  static const bool registered = RegisterWindowClass(kPreviewBorderClass, PreviewBorderProc);
  if (!registered)
    return nullptr;
  // Created without WS_VISIBLE: CreatePreview shows it once the page window is in place. Sides
  // below one pixel are raised to 1.
  HWND window = CreateWindowEx(0, kPreviewBorderClass, "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect.left,
                               rect.top, std::max<int>(rect.right - rect.left, 1), std::max<int>(rect.bottom - rect.top, 1),
                               parent, 0, nullptr);
  if (window) {
    auto *border = new cPreviewBorder;
    border->sizing = sizing;
    border->width = sizing ? kSizingBorder : kThinBorder;
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(border));
  }
  return window;
}

// Works on copies of the element's settings, so Cancel leaves the element untouched. The preview
// holds a second camera, which the keys and the mouse turn; OnOK takes that one back.
class cRenderVectDlg : public cDlg {
public:
  cRenderVectDlg(cOglScene2D &element, bool creation) : element(element), creation(creation)
  {
    renderType = element.renderStyle;
    options = element.renderOptions;
    pageName = element.SceneName();
    camera = element.camera;
  }
  // The page is only borrowed; the link is dropped before the preview is destroyed.
  ~cRenderVectDlg() override { preview.source = nullptr; }
  const char *GetClassName() override { return "RenderVectDlg"; }
  int GetHelpId() override { return 40066; }

  bool OnInitDialog(HWND) override
  {
    std::vector<std::string> names;
    // With no 3D page the helper has already shown the message and ended the dialog, so the rest
    // of the set-up is skipped.
    if (!FillScenePageList(hWnd, kIdScene, names))
      return true;
    auto known = std::find(names.begin(), names.end(), pageName);
    // A new element, or one whose page is no longer there, starts from the first 3D page with that
    // page's camera and the render type last stored. A failed registry read keeps the element's
    // type.
    if (pageName.empty() || known == names.end()) {
      SendDlgItemMessage(hWnd, kIdScene, CB_SETCURSEL, 0, 0);
      pageName = names.front();
      if (cGraphPage3D *page = Page3DNamed(pageName))
        camera = page->camera;
      int32_t stored = renderType;
      if (RegReadBinary("2D_RendType", &stored, 4))
        renderType = stored;
    } else {
      SendDlgItemMessage(hWnd, kIdScene, CB_SETCURSEL, WPARAM(known - names.begin()), 0);
    }
    for (const std::string &entry : View3DMenuEntries(0))
      SendDlgItemMessage(hWnd, kIdProjection, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendDlgItemMessage(hWnd, kIdProjection, CB_SETCURSEL, WPARAM(std::max(camera.kind, 0)), 0);
    // The order fixes the meaning of the rows: 0 is hidden lines and 1 coloured, matching the
    // renderType values written on OK.
    for (int id : {kHiddenLinesString, kColouredString}) {
      const std::string text = mdlt::win::LoadStringResource(id).value_or("");
      SendDlgItemMessage(hWnd, kIdRenderType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendDlgItemMessage(hWnd, kIdRenderType, CB_SETCURSEL, WPARAM(renderType ? 1 : 0), 0);
    Check(hWnd, kIdDrawFrame, options & cOglScene2D::kShowFrame);
    Check(hWnd, kIdShowHidden, options & cOglScene2D::kHiddenEdges);
    Check(hWnd, kIdFax, options & cOglScene2D::kDashedHiddenEdges);
    Enable(hWnd, kIdFax, Checked(hWnd, kIdShowHidden));
    Check(hWnd, kIdScale, creation);
    // Scaling is offered only for a new element and a projection other than row 0. OnOK tests both
    // conditions again, because a disabled box can still be ticked.
    Enable(hWnd, kIdScale, creation && camera.kind != 0);
    // For an existing element the box is read from its state: without a macro or a scene of its
    // own it draws the live page and so is linked. A new one takes the stored preference, or true
    // when none is stored.
    bool link = true;
    if (creation)
      RegReadBool("2D_LinkScene", link);
    else
      link = !element.Macro() && !element.Scene();
    Check(hWnd, kIdLink, link);
    CreatePreview();
    SetDlgItemText(hWnd, kIdStatusText, mdlt::win::LoadStringResource(kPreviewClickString).value_or("").c_str());
    CenterOnParent(this);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (OkOrCancel(*this, id))
      return true;
    switch (id) {
    case kIdProjection:
      if (code == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(hWnd, kIdProjection, CB_GETCURSEL, 0, 0);
        camera.kind = index < 0 ? camera.kind : int32_t(index);
        // The preview has its own copy of the camera, so the kind is set in both; changing only
        // one would show one projection and store another until OK.
        preview.camera.kind = camera.kind;
        preview.ShowAgain();
        Enable(hWnd, kIdScale, creation && camera.kind > 0);
      }
      return true;
    case kIdRenderType:
      if (code == CBN_SELCHANGE) {
        const LRESULT type = SendDlgItemMessage(hWnd, kIdRenderType, CB_GETCURSEL, 0, 0);
        renderType = type == 1 ? 1 : 0;
        preview.SetColourFlag(renderType == 1);
      }
      return true;
    case kIdScene:
      if (code == CBN_SELCHANGE) {
        pageName = GetDlgItemTextString(hWnd, kIdScene);
        const LRESULT line = SendDlgItemMessage(hWnd, kIdScene, CB_GETCURSEL, 0, 0);
        char name[64] = {};
        if (line >= 0)
          SendDlgItemMessage(hWnd, kIdScene, CB_GETLBTEXT, WPARAM(line), reinterpret_cast<LPARAM>(name));
        pageName = name;
        if (cGraphPage3D *page = Page3DNamed(pageName)) {
          // Choosing another page discards the turns made in the preview and begins from that
          // page's camera.
          camera = page->camera;
          preview.source = page;
          preview.camera = camera;
        }
        preview.ShowAgain();
      }
      return true;
    case kIdShowHidden: Enable(hWnd, kIdFax, Checked(hWnd, kIdShowHidden)); return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  void OnOK() override
  {
    cWaitCursor wait;
    const LRESULT type = SendDlgItemMessage(hWnd, kIdRenderType, CB_GETCURSEL, 0, 0);
    renderType = type == 1 ? 1 : 0;
    options = (Checked(hWnd, kIdDrawFrame) ? cOglScene2D::kShowFrame : 0) |
              (Checked(hWnd, kIdShowHidden) ? cOglScene2D::kHiddenEdges : 0) |
              (Checked(hWnd, kIdFax) ? cOglScene2D::kDashedHiddenEdges : 0);
    element.SetSceneName(mdlt::Utf8FirstCharacters(pageName, 31));
    // The old macro and scene are dropped in all cases. Leaving both null is what makes the
    // element linked; CopyScene sets a new scene below when the link is off.
    element.SetMacro(nullptr);
    element.SetScene(nullptr);
    bool scaling = false;
    if (creation) {
      RECT client{0, 0, 0, 0};
      if (preview.hWnd)
        GetClientRect(preview.hWnd, &client);
      // The inside of the preview, in pixels, becomes the size of the new element. Without a
      // preview window, or with an empty one, the default size stays.
      if (client.right > 0 && client.bottom > 0) {
        element.size[0] = float(client.right);
        element.size[1] = float(client.bottom);
      }
      scaling = Checked(hWnd, kIdScale) && camera.kind > 0;
    }
    // The preview's camera is the working camera: the keys and drags that turned it count.
    if (preview.hWnd)
      camera = preview.camera;
    // Must come before ScaleToCamera and CopyScene: the first measures with the element's camera,
    // the second with the working camera just taken from the preview.
    element.camera = camera;
    element.renderStyle = renderType;
    element.renderOptions = options;
    if (scaling)
      ScaleToCamera();
    if (!Checked(hWnd, kIdLink))
      CopyScene();
    EndDialog(1);
  }

private:
  void CreatePreview()
  {
    HWND frame = GetDlgItem(hWnd, kIdFrame);
    RECT area{0, 0, 0, 0};
    GetClientRect(frame, &area);
    POINT corner{0, 0};
    MapWindowPoints(frame, hWnd, &corner, 1);
    // The element's width-to-height ratio, full width when wider than high, else full height.
    const float ratio = element.size[1] > 0 ? element.size[0] / element.size[1] : 1.5f;
    int w = area.right, h = area.bottom;
    // In a frame of 300 by 200, an element of 400 by 200 has the ratio 2 and gets a preview of 300
    // by 150, less one pixel on each side.
    if (ratio >= 1)
      h = std::max(1, int(float(w) / ratio));
    else
      w = std::max(1, int(float(h) * ratio));
    h = std::min(h, int(area.bottom));
    const RECT rect{corner.x + 1, corner.y + 1, corner.x + 1 + w - 2, corner.y + 1 + h - 2};
    preview.source = Page3DNamed(pageName);
    preview.camera = camera;
    preview.statusWindow = GetDlgItem(hWnd, kIdStatusText);
    preview.SetColourFlag(renderType == 1);
    // A new element's picture takes the preview's size: its border sizes it.
    HWND border = CreatePreviewBorder(hWnd, rect, creation);
    const int b = creation ? kSizingBorder : kThinBorder;
    // In the border's client coordinates. Each far side is at least one pixel beyond the near one,
    // so the page window is not created empty.
    const RECT inside{b, b, std::max(b + 1, int(rect.right - rect.left) - b), std::max(b + 1, int(rect.bottom - rect.top) - b)};
    const bool created = border ? preview.CreatePreviewWindow(border, inside) : preview.CreatePreviewWindow(hWnd, rect);
    preview.camera = camera; // a new page window fits its own camera to the default scene
    if (border)
      ShowWindow(border, SW_SHOW);
    if (created) {
      ShowWindow(preview.hWnd, SW_SHOW);
      preview.ShowAgain();
    }
  }

  // The element's transform divided by the camera's scale: the largest distance, in window
  // pixels and depth, from the projected origin to the projected unit points.
  void ScaleToCamera()
  {
    // ProjectedUnit needs a current context; without one the placement is left unscaled.
    if (!preview.MakeCurrent())
      return;
    // The viewport takes the element's size, so the measured distances are in the element's own
    // units and not those of the preview.
    glViewport(0, 0, int(element.size[0]), int(element.size[1]));
    const float aspect[2] = {element.size[0], element.size[1]};
    element.camera.ApplyAspect(aspect);
    const double h = ProjectedUnit();
    // A unit axis that spans 250 pixels gives k = 0.004, so that it comes out as 1. A span near
    // zero, also the answer of a failed projection, gives 1 and leaves the placement alone.
    const double k = h < 1.1920929e-6 ? 1.0 : 1.0 / h;
    cMatrix2D &m = element.placement;
    for (double *v : {&m.m00, &m.m01, &m.m10, &m.m11, &m.tx, &m.ty})
      *v *= k;
  }

  void CopyScene()
  {
    cGraphPage3D *page = Page3DNamed(pageName);
    if (!page)
      return;
    cIteratorListAux walk(page->MainList(), page->AuxList());
    // Has to run before the copying, because `take` relies on the cached box of each group.
    RefreshGroupBoxes(walk);
    auto *group = new cAtomList;
    auto take = [&](cAtom *e) {
      // Only groups are tested against the camera: an empty one, or one outside the view, is left
      // out. Single elements are copied without a test, and an element whose Clone gives null is
      // skipped.
      auto *list = dynamic_cast<cAtomList *>(e);
      if (list) {
        const cBoundBox3D &b = list->cachedBox;
        const float box[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
        if (b.empty || !BoxTouchesFrustum(camera, box))
          return;
      }
      if (cAtom *copy = e->Clone())
        group->Append(copy);
    };
    for (cAtom *e = page->MainList().First(); e; e = e->next)
      take(e);
    // The included scenes are flattened into the same group, so the copy no longer depends on the
    // link views or on their pages.
    for (cAtomList *linked : IncludedScenes(&page->MainList(), &page->AuxList()))
      for (cAtom *e = linked->First(); e; e = e->next)
        take(e);
    group->modified = true;
    // The new list is handed to the element here; this function keeps no pointer to it.
    element.SetScene(group);
  }

  // A reference: the element has to outlive the dialog, as it does in RunRenderVectDialog, where
  // the dialog is a local.
  cOglScene2D &element;
  bool creation;
  int32_t renderType = 1, options = 0;
  std::string pageName;
  cVIEW_PARAM3D camera;
  cGraphPage3D_Ex1 preview;
};

} // namespace

cGraphPage3D *Page3DNamed(const std::string &name)
{
  cPageMainWindow *main = PageMainWindow();
  // The cast turns a page of another kind into null, so callers need one test for no main window,
  // an empty name, an unknown page and a page that is not 3D.
  return main && !name.empty() ? dynamic_cast<cGraphPage3D *>(main->FindPageByName(name)) : nullptr;
}

bool FillScenePageList(HWND dialog, int comboId, std::vector<std::string> &names)
{
  cPageMainWindow *main = PageMainWindow();
  names.clear();
  // `names` and the rows of the combo box have the same order, so a position in one can be used in
  // the other.
  for (int i = 0; main && i < main->PageCount(); ++i)
    if (dynamic_cast<cGraphPage3D *>(main->PageAt(i)))
      names.push_back(mdlt::Utf8FirstCharacters(main->TabText(i), 40));
  if (names.empty()) {
    myError(kNoScene3DString);
    // The dialog is ended here, for both kinds of caller; they only need to return when the answer
    // is false.
    if (auto *owner = dynamic_cast<cDlg *>(WinMapFind(dialog)))
      owner->EndDialog(2);
    return false;
  }
  for (const std::string &name : names)
    SendDlgItemMessage(dialog, comboId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  return true;
}

double ProjectedUnit()
{
  cGlProjection projection;
  if (!projection.Capture())
    return 0;
  float o[3], p[3];
  if (!projection.Project(0, 0, 0, o[0], o[1], o[2]))
    return 0;
  double h = 0;
  const double units[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Takes the largest change on any one axis, not the length: with the origin at (100, 100) and
  // the x unit at (130, 90), that axis contributes 30. A unit point that cannot be projected is
  // passed over.
  for (const auto &u : units)
    if (projection.Project(u[0], u[1], u[2], p[0], p[1], p[2]))
      for (int axis = 0; axis < 3; ++axis)
        h = std::max(h, double(std::fabs(p[axis] - o[axis])));
  return h;
}

int32_t RunRenderVectDialog(cOglScene2D &element, HWND parent, bool creation)
{
  EnsureSceneResources();
  cGlContext keep; // context, drawing mode and attributes come back on every exit
  cRenderVectDlg dialog(element, creation);
  cPageMainWindow *main = PageMainWindow();
  // Without a parent the main window becomes the owner, so the dialog is still modal to the
  // program.
  return dialog.DoModal(kRenderVectDialog, parent ? parent : main ? main->MainWindow() : nullptr) == IDOK ? 1 : 0;
}

cAtom *CreateSceneElement2D(const void *, const float position[2])
{
  cPageMainWindow *main = PageMainWindow();
  bool any3D = false;
  for (int i = 0; main && i < main->PageCount() && !any3D; ++i)
    any3D = dynamic_cast<cGraphPage3D *>(main->PageAt(i)) != nullptr;
  if (!any3D)
    return nullptr;
  auto element = std::make_unique<cOglScene2D>();
  // On Cancel the unique_ptr frees the unfinished element, and neither the list nor the registry
  // has been touched.
  if (RunRenderVectDialog(*element, nullptr, true) != 1)
    return nullptr;
  // Added after the dialog, because scaling multiplies tx and ty as well; set beforehand, the
  // position would be scaled with them.
  element->placement.tx += position[0];
  element->placement.ty += position[1];
  // The link choice is read from the finished element, with the same test the dialog uses, and
  // becomes the preset for the next new one.
  RegWriteBool("2D_LinkScene", !element->Macro() && !element->Scene());
  RegWriteInt("2D_RendType", element->renderStyle);
  return element.release();
}
