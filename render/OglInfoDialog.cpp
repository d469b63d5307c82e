// The OpenGL driver report dialog.
#include "OglInfoDialog.h"

#include "GlBackend.h"
#include "MessageBoxes.h"
#include "RenderViewer.h"
#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "WinWindow.h"
#include "cGlContext.h"

#include <vector>

namespace {
// A report text as a tree item: the line breaks the file needs are left out.
std::string ItemText(std::string_view text)
{
  // Only trailing line breaks go: "Vendor\r\n" becomes "Vendor", breaks inside the text stay, and
  // a text made only of breaks becomes an empty string.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}
} // namespace

void cOglInfos::Heading(std::string_view text)
{
  // The handle is null until OnInitDialog finds the control and again after OnDestroy, so text
  // arriving outside that span is dropped.
  if (!tree)
    return;
  // The copy gives the writable, null-terminated buffer that pszText needs, since a string_view
  // need not be terminated. SendMessage returns only once the item is inserted, so a local is
  // enough.
  std::string s = ItemText(text);
  TVINSERTSTRUCT insert;
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_STATE;
  insert.item.state = insert.item.stateMask = TVIS_BOLD;
  insert.item.pszText = s.data();
  // The new item's handle becomes the parent of the lines that follow, until the next heading
  // replaces it.
  lastHeading = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
}

void cOglInfos::Line(std::string_view text)
{
  if (!tree)
    return;
  std::string s = ItemText(text);
  TVINSERTSTRUCT insert;
  // A line that comes before the first heading is placed at the root instead of being lost.
  insert.hParent = lastHeading ? lastHeading : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = s.data();
  SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert));
}

bool cOglInfos::OnInitDialog(HWND)
{
  tree = GetDlgItem(hWnd, 1282);
  lastHeading = nullptr;
  // The tree handle and the cleared heading must be in place first, because the report can call
  // Heading and Line while it runs. The earlier listener goes back straight afterwards.
  cOglInfoListener *previous = SetOglInfoListener(this);
  ReportOpenGlInfo(label.c_str());
  SetOglInfoListener(previous);
  if (tree) {
    // The root handles are collected before the sorting starts. TVM_SORTCHILDREN is sent for each
    // root, so lines are sorted within their heading while the headings keep the order of the
    // report.
    std::vector<HTREEITEM> roots;
    for (auto item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item;
         item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item))))
      roots.push_back(item);
    for (HTREEITEM root : roots)
      SendMessage(tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(root));
    if (!roots.empty()) {
      SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(roots.front()));
      SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(roots.front()));
    }
  }
  CenterOnParent(this);
  SetFocus(hWnd);
  return false;
}

bool cOglInfos::Report()
{
  // Without a listener, this second run of the report adds nothing to the tree that is already
  // filled.
  cOglInfoListener *previous = SetOglInfoListener(nullptr);
  ReportOpenGlInfo(label.c_str());
  SetOglInfoListener(previous);
  const std::filesystem::path file = CloseOglInfoFile();
  if (file.empty()) {
    // The literal is split after \xA9 because the "c" of "crit" is a hex digit and would otherwise
    // be read as part of the escape.
    myErrorMsg("Le rapport OpenGL n'a pas pu \xC3\xAAtre \xC3\xA9" "crit dans %s", OglInfoFolder().c_str());
    return false;
  }
  if (!StartOutsideProgram({"xdg-open", file.string()})) {
    myErrorMsg("Le rapport OpenGL est dans %s mais ne peut pas \xC3\xAAtre affich\xC3\xA9.", file.c_str());
    return false;
  }
  return true;
}

bool cOglInfos::OnCommand(int id, int, HWND)
{
  switch (id) {
  case 1297: Report(); return true;
  case 1:
  case 6:
  case 8: OnOK(); return true;
  case 2: OnCancel(); return true;
  default: return false;
  }
}

bool cOglInfos::OnDestroy()
{
  tree = nullptr;
  return false;
}

intptr_t cOglInfos::Run(HWND owner)
{
  EnsureRenderDialogResources();
  return DoModal(219, owner);
}

intptr_t ShowOglInfo(HWND owner, const std::string &label)
{
  cOglInfos dialog(label);
  return dialog.Run(owner);
}

intptr_t ShowOffscreenGlInfo(HWND owner)
{
  std::unique_ptr<mdlt::cGlRenderContext> context = CreateBitmapGlContext(32, 32);
  if (!context || !context->MakeCurrent())
    return -1;
  // The dialog is modal, so the context stays current for the whole report and is released only
  // after the dialog has closed.
  const intptr_t result = ShowOglInfo(owner, "2D RENDERING");
  context->DoneCurrent();
  return result;
}
