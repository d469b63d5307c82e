// The target dialog "Cibler Composant" and its installation behind the 3D view's material requests.
#include "TargetComponentsDialog.h"

#include "AtomTypes.h"
#include "InfoResources.h"
#include "InfoTextDialogs.h"
#include "ObjectTargetDialog.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cDlg.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

constexpr int kIdNamed = 1284, kIdOpenTree = 1285, kIdSelect = 1286, kIdReset = 3, kIdTree = 1282;
constexpr size_t kItemTextMax = 31;
constexpr const char *kClassName = "ObjCibleDlg3D";

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

cAtomList *GroupOf(cAtom &element) { return element.IsList() ? dynamic_cast<cAtomList *>(&element) : nullptr; }

// Shows the page's selection as a tree whose items carry pointers to the elements themselves. The
// sign of selectionNumber is the mark: positive is selected, negative is selected and marked, 0 is
// not selected and not shown. Marks are written straight into the elements, so OK has nothing to
// copy, while Cancel has to take them away.
class cDlgObjCible : public cDlg {
public:
  explicit cDlgObjCible(cAtomList &list) : list(list) {}
  const char *GetClassName() override { return kClassName; }

  bool OnInitDialog(HWND) override
  {
    // The size is measured before the saved window rectangle is restored, so the smallest size
    // allowed later is the one the dialog opens with, not the one the user left.
    RECT r{};
    GetWindowRect(hWnd, &r);
    openingWidth = r.right - r.left;
    openingHeight = r.bottom - r.top;
    tree = GetDlgItem(hWnd, kIdTree);
    // The tree's left and top distances are taken while it still stands at its first place; Layout
    // uses them for each later size.
    const RECT at = ChildRectInParent(hWnd, tree);
    margin = at.left;
    treeTop = at.top;
    bool named = false, open = false;
    RegReadBool((std::string(kClassName) + "_FiltNamed").c_str(), named);
    RegReadBool((std::string(kClassName) + "_OpenDir").c_str(), open);
    // Both boxes are set before Fill, which reads the first to filter the elements and the second,
    // through ExpandRoots, to open or close the groups.
    Check(hWnd, kIdNamed, named);
    Check(hWnd, kIdOpenTree, open);
    Fill();
    SaveRestoreWinRect(false, true);
    CenterOnParent(this);
    Layout();
    SetFocus(tree);
    return true;
  }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // This message can arrive while the window is being created, before OnInitDialog has measured
    // it; until then the base class handles it.
    if (message == WM_GETMINMAXINFO && openingWidth > 0) {
      reinterpret_cast<MINMAXINFO *>(lParam)->ptMinTrackSize = {openingWidth, openingHeight};
      return true;
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }

  bool OnSize(int, int, int) override
  {
    Layout();
    return true;
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (id != kIdTree)
      return cDlg::OnNotify(id, header);
    switch (header->code) {
    case TVN_SELCHANGED: ShowCurrentMark(); return 0;
    case NM_DBLCLK: ToggleCurrent(); return 0;
    case TVN_KEYDOWN:
      if (reinterpret_cast<NMTVKEYDOWN *>(header)->wVKey == VK_SPACE)
        ToggleCurrent();
      return 0;
    default: return 0;
    }
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (code == BN_CLICKED) {
      switch (id) {
      case kIdNamed: Fill(); return true;
      case kIdOpenTree: ExpandRoots(); return true;
      case kIdSelect: ToggleCurrent(); return true;
      case kIdReset:
        // Renumbering takes the marks away, so the tree is filled again to drop the bold items.
        RenumberSelection(list);
        Fill();
        return true;
      default: break;
      }
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnCancel() override
  {
    RenumberSelection(list);
    EndDialog(IDCANCEL);
  }

  bool OnDestroy() override
  {
    SaveRestoreWinRect(true, true);
    // Done on destruction, so the two options are kept after OK and after Cancel alike. The check
    // boxes still exist at this point, as a parent window gets the message before its children.
    RegWriteBool((std::string(kClassName) + "_FiltNamed").c_str(), Checked(hWnd, kIdNamed));
    RegWriteBool((std::string(kClassName) + "_OpenDir").c_str(), Checked(hWnd, kIdOpenTree));
    return false;
  }

private:
  // The tree anew: the selected elements of the main list, inside groups their members with a
  // selection number; with "&Nommés" only the named ones (an unnamed group with all it holds is
  // left out).
  void Fill()
  {
    SendMessage(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    AddChildren(list, TVI_ROOT);
    if (HTREEITEM first = Item(nullptr, TVGN_ROOT))
      SendMessage(tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(first));
    ExpandRoots();
    ShowCurrentMark();
  }

  void AddChildren(cAtomList &group, HTREEITEM parent)
  {
    const bool namedOnly = Checked(hWnd, kIdNamed);
    // A skipped element takes its whole branch with it, since the recursion starts from its item.
    // In a group of three members numbered 4, 0 and -5, the first appears plain, the second is
    // left out and the third appears bold.
    for (cAtom *e = group.First(); e; e = e->next) {
      if (e->selectionNumber == 0 || (namedOnly && !e->Name()))
        continue;
      const std::string text = TargetItemText(*e);
      TVINSERTSTRUCT insert;
      insert.hParent = parent;
      insert.hInsertAfter = TVI_LAST;
      insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
      insert.item.pszText = const_cast<char *>(text.c_str());
      // The item keeps the bare pointer, so the elements must outlive the tree. The text may be a
      // local string, because the tree copies it on insertion.
      insert.item.lParam = reinterpret_cast<LPARAM>(e);
      insert.item.stateMask = TVIS_BOLD;
      insert.item.state = e->selectionNumber < 0 ? TVIS_BOLD : 0;
      HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
      if (cAtomList *members = GroupOf(*e); members && item)
        AddChildren(*members, item);
    }
  }

  void ExpandRoots()
  {
    const UINT action = Checked(hWnd, kIdOpenTree) ? TVE_EXPAND : TVE_COLLAPSE;
    // Only items at the top level are opened or closed; groups deeper down keep their state.
    for (HTREEITEM i = Item(nullptr, TVGN_ROOT); i; i = Item(i, TVGN_NEXT))
      if (Item(i, TVGN_CHILD))
        SendMessage(tree, TVM_EXPAND, action, reinterpret_cast<LPARAM>(i));
  }

  HTREEITEM Item(HTREEITEM from, UINT relation)
  {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
  }

  cAtom *ElementOf(HTREEITEM item)
  {
    if (!item)
      return nullptr;
    TVITEM get;
    get.mask = TVIF_PARAM;
    get.hItem = item;
    if (!SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get)))
      return nullptr;
    return reinterpret_cast<cAtom *>(get.lParam);
  }

  void ShowCurrentMark()
  {
    const cAtom *e = ElementOf(Item(nullptr, TVGN_CARET));
    // Without a current item the box is cleared. It follows the element and not the click, so a
    // click with nothing current leaves it unchecked.
    Check(hWnd, kIdSelect, e && e->selectionNumber < 0);
  }

  // The current item's element marked when it is not, unmarked when it is; the item and all below
  // it shown bold as their elements now are.
  void ToggleCurrent()
  {
    HTREEITEM item = Item(nullptr, TVGN_CARET);
    if (cAtom *e = ElementOf(item)) {
      // The new state is decided once, from the current element, and MarkComponent gives it to the
      // whole group. A group with mixed members thus becomes uniform and the members are not
      // toggled one by one.
      MarkComponent(*e, e->selectionNumber > 0);
      ShowBold(item);
    }
    ShowCurrentMark();
  }

  void ShowBold(HTREEITEM item)
  {
    if (const cAtom *e = ElementOf(item)) {
      TVITEM set;
      set.mask = TVIF_STATE;
      set.hItem = item;
      set.stateMask = TVIS_BOLD;
      set.state = e->selectionNumber < 0 ? TVIS_BOLD : 0;
      SendMessage(tree, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&set));
    }
    // The walk goes down the items, not the elements: members left out by the filter have no item
    // to redraw, though MarkComponent has changed them too.
    for (HTREEITEM child = Item(item, TVGN_CHILD); child; child = Item(child, TVGN_NEXT))
      ShowBold(child);
  }

  // The tree keeps its top-left corner and takes the rest, its left margin kept at the right and
  // at the bottom.
  void Layout()
  {
    // A size message can come before OnInitDialog has found the tree.
    if (!tree)
      return;
    RECT client{};
    GetClientRect(hWnd, &client);
    // With a margin of 10, a top of 40 and a client area of 300 by 400, the tree becomes 280 wide
    // and 350 high. A very small window still gives at least 1 by 1.
    const int width = std::max(1, int(client.right) - 2 * margin);
    const int height = std::max(1, int(client.bottom) - treeTop - margin);
    MoveWindow(tree, margin, treeTop, width, height, true);
  }

  cAtomList &list;
  HWND tree = nullptr;
  int openingWidth = 0, openingHeight = 0, margin = 0, treeTop = 0;
};

} // namespace

void MarkComponent(cAtom &element, bool mark)
{
  // The magnitude is kept, so the selection number survives marking and unmarking: 7 becomes -7
  // and then 7 again. Marking twice changes nothing more, and 0 stays 0, so an unselected member
  // of a group does not become marked.
  const int32_t magnitude = std::abs(element.selectionNumber);
  element.selectionNumber = mark ? -magnitude : magnitude;
  if (cAtomList *members = GroupOf(element))
    for (cAtom *e = members->First(); e; e = e->next)
      MarkComponent(*e, mark);
}

std::string TargetItemText(cAtom &element)
{
  std::string text = element.Name() ? element.Name() : "<" + std::string(AtomTypeName(element.TypeId())) + ">";
  if (element.TypeId() == ATOM_POLYG3D)
    if (const cColor3D *material = element.GetColor(); material && material->GetReflect() >= 0.05f)
      text += " r";
  // The cut comes after the suffix, so the limit covers both: a name of 29 characters keeps its "
  // r", while one of 31 shows none of it.
  return CutUtf8Characters(text, kItemTextMax);
}

bool RunTargetComponentsDialog(HWND parent, cAtomList &mainList)
{
  EnsureInfoResources();
  cDlgObjCible dialog(mainList);
  return dialog.DoModal(kObjectTargetDialog, parent) == IDOK;
}

void InstallTargetComponentsDialog() { SetObjectTargetDialog(RunTargetComponentsDialog); }
