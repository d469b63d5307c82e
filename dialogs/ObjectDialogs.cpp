// The object list and the name dialog of graphic pages.
#include "ObjectDialogs.h"

#include "AtomTypes.h"
#include "InfoResources.h"
#include "InfoTextDialogs.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cDlg.h"
#include "cGraphPage.h"
#include "cRegistry.h"

#include "DialogTemplate.h"
#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Returns a negative, zero or positive value like strcmp. The cast keeps bytes above 127 from
// reaching tolower as negative numbers, which is undefined. The loop ends at the first difference
// or at a shared terminator: "Ab" against "abc" ends at 0 - 'c', so the shorter string comes
// first.
int CompareNoCase(const char *a, const char *b)
{
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || !x)
      return x - y;
  }
}

// ---- object list ------------------------------------------------------------------------------

constexpr int kIdList = 1060, kIdSelect = 1061, kIdCentre = 1062, kIdModify = 1126, kIdStatus = 1031,
              kIdDescription = 1000;
constexpr int kModifyCommand = 40028;
// A COLORREF holds blue in the high byte and red in the low one, so 0xC8FAFA reads as blue 200,
// green 250, red 250.
constexpr COLORREF kTextBackground = 0xC8FAFA;    // RGB(250, 250, 200)
constexpr COLORREF kSelectedRow = 0xC8ECEC;       // RGB(236, 236, 200)
constexpr COLORREF kOtherRow = 0xFFFFF0;          // RGB(240, 255, 255)
constexpr COLORREF kGroupText = 0x964B96;         // RGB(150, 75, 150)
constexpr COLORREF kLightText = 0x3232C8;         // RGB(200, 50, 50)
constexpr int kDumpLines = 50;

// Column 0 by selection number (higher first), 1 by name, 2 by type keyword, without regard to case.
int CALLBACK_CompareElements(LPARAM first, LPARAM second, LPARAM column)
{
  // The control passes the lParam of two rows, which OnInitDialog set to the element's address.
  const auto *a = reinterpret_cast<const cAtom *>(first), *b = reinterpret_cast<const cAtom *>(second);
  if (column == 0)
    return a->selectionNumber > b->selectionNumber ? -1 : a->selectionNumber < b->selectionNumber ? 1 : 0;
  if (column == 1)
    return CompareNoCase(a->Name() ? a->Name() : "", b->Name() ? b->Name() : "");
  return CompareNoCase(AtomTypeName(a->TypeId()), AtomTypeName(b->TypeId()));
}

// The element's dump goes into the description field while it runs.
class cDescriptionSink : public cOutputWindowSink {
public:
  explicit cDescriptionSink(HWND edit) : edit(edit) {}
  bool IsEmpty() const override { return GetWindowTextLength(edit) == 0; }
  void Append(std::string_view text) override
  {
    const int end = GetWindowTextLength(edit);
    // An empty selection at the end of the text makes the replacement below an append.
    SendMessage(edit, EM_SETSEL, WPARAM(end), end);
    // A string_view need not end in a null character, which EM_REPLACESEL needs, hence the copy.
    const std::string copy(text);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(copy.c_str()));
  }

private:
  HWND edit;
};

// Shows each element of the page's main list as a row with a selection mark, name and type. The
// row's lParam holds the element's address, so sorting can move rows freely and Current still
// finds the right element. Selecting and modifying act on the page at once; OK and Cancel both
// just close the dialog.
class cDlgObjList : public cDlg {
public:
  explicit cDlgObjList(cGraphPage &page) : page(page) {}
  const char *GetClassName() override { return "ObjListDlg"; }
  // Set by Modify and read by RunObjectListDialog after the dialog has closed; toggling the
  // selection leaves it alone.
  bool modified = false;

  bool OnInitDialog(HWND) override
  {
    list = GetDlgItem(hWnd, kIdList);
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    SendMessage(list, LVM_SETTEXTBKCOLOR, 0, LPARAM(kTextBackground));
    // The low word is the average character width of the system font. With 8 pixels the columns
    // become 16, 128 and 128 wide; the lower bound of 1 keeps them from having no width.
    const int unit = std::max(1, int(LOWORD(GetDialogBaseUnits())));
    const std::string reference = mdlt::win::LoadStringResource(kReferenceString).value_or("");
    const std::string type = mdlt::win::LoadStringResource(kTypeString).value_or("");
    const std::pair<const char *, int> columns[] = {{"*", 2}, {reference.c_str(), 16}, {type.c_str(), 16}};
    for (int i = 0; i < 3; ++i) {
      LVCOLUMN c;
      c.mask = LVCF_TEXT | LVCF_WIDTH;
      c.pszText = const_cast<char *>(columns[i].first);
      c.cx = columns[i].second * unit;
      SendMessage(list, LVM_INSERTCOLUMN, WPARAM(i), reinterpret_cast<LPARAM>(&c));
    }
    anonymous = mdlt::win::LoadStringResource(kAnonymousString).value_or("");
    int row = 0;
    for (cAtom *e = page.MainList().First(); e; e = e->next, ++row) {
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      item.iItem = row;
      item.pszText = const_cast<char *>(e->selectionNumber ? "*" : " ");
      item.lParam = reinterpret_cast<LPARAM>(e);
      SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      SetCell(row, 1, e->Name() ? e->Name() : anonymous.c_str());
      SetCell(row, 2, AtomTypeName(e->TypeId()));
    }
    int stored = 0;
    // Despite its name the value holds the sort column. It is read only when its size fits, and a
    // column out of range is clamped, so 7 becomes 2.
    if (RegValueSize("ObjListDlg_POS") == int(sizeof stored) && RegReadBinary("ObjListDlg_POS", &stored, sizeof stored))
      sortColumn = std::clamp(stored, 0, 2);
    Sort();
    // Comes after the sort, so the row selected is the one now on top.
    LVITEM state;
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    UpdateStatus();
    // Needed for an empty page too: no row gets selected there, and this call is what disables the
    // Modify button.
    Describe();
    SaveRestoreWinRect(false, false);
    SetFocus(list);
    return true;
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (id != kIdList)
      return cDlg::OnNotify(id, header);
    switch (header->code) {
    case LVN_COLUMNCLICK:
      sortColumn = std::clamp(reinterpret_cast<NMLISTVIEW *>(header)->iSubItem, 0, 2);
      Sort();
      return 0;
    case LVN_ITEMCHANGED: {
      const auto *n = reinterpret_cast<NMLISTVIEW *>(header);
      // The exclusive or leaves the bits that changed: from 0 to focused and selected gives 3, so
      // the description is rebuilt. A change of text alone leaves these bits equal and is ignored.
      if ((n->uNewState ^ n->uOldState) & (LVIS_FOCUSED | LVIS_SELECTED))
        Describe();
      return 0;
    }
    case NM_DBLCLK: ToggleSelection(); return 0;
    case NM_CUSTOMDRAW: {
      auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(header);
      // Without this answer to the first stage, the control would not ask about the single rows
      // and their colours would never be set.
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        const auto *e = reinterpret_cast<const cAtom *>(draw->nmcd.lItemlParam);
        if (e) {
          // The background follows the selection on the page, not the row highlighted in the list.
          draw->clrTextBk = e->selectionNumber ? kSelectedRow : kOtherRow;
          if (e->IsList())
            draw->clrText = kGroupText;
          else if (e->TypeId() == ATOM_SPOT3D)
            draw->clrText = kLightText;
        }
        // Tells the control to use the colours changed in the structure.
        return CDRF_NEWFONT;
      }
      return CDRF_DODEFAULT;
    }
    default: return 0;
    }
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (code == BN_CLICKED) {
      switch (id) {
      case kIdSelect: ToggleSelection(); return true;
      case kIdCentre:
        if (cAtom *e = Current())
          page.ZoomToAtom(e);
        return true;
      case kIdModify: Modify(); return true;
      default: break;
      }
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override { Close(); }
  void OnCancel() override { Close(); }
  bool OnDestroy() override
  {
    SaveRestoreWinRect(true, false);
    return false;
  }

private:
  // Saves the sort column in the same four-byte form that OnInitDialog checks for. The IDOK result
  // carries no meaning, as RunObjectListDialog returns `modified` instead.
  void Close()
  {
    RegWriteBinary("ObjListDlg_POS", &sortColumn, sizeof sortColumn);
    EndDialog(IDOK);
  }

  // The row travels in wParam and only the column in the structure, as LVM_SETITEMTEXT expects.
  void SetCell(int row, int column, const char *text)
  {
    LVITEM item;
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text);
    SendMessage(list, LVM_SETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  }

  int CurrentRow() const
  {
    // Searching from -1 starts before the first row; the result is -1 when no row is selected.
    return int(SendMessage(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  }
  // Reads the element from the row's lParam, since after a sort the row number says nothing about
  // the place in the main list. Null when no row is selected.
  cAtom *Current() const
  {
    const int row = CurrentRow();
    if (row < 0)
      return nullptr;
    LVITEM item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
    return reinterpret_cast<cAtom *>(item.lParam);
  }

  void Sort()
  {
    SendMessage(list, LVM_SORTITEMS, WPARAM(sortColumn), reinterpret_cast<LPARAM>(&CALLBACK_CompareElements));
    // The selection moves with its row during the sort, so the index is asked for again before
    // scrolling to it.
    const int row = CurrentRow();
    if (row >= 0)
      SendMessage(list, LVM_ENSUREVISIBLE, WPARAM(row), 0);
  }

  void UpdateStatus()
  {
    char text[64];
    // Selected elements before the total, as in "3 / 12".
    std::snprintf(text, sizeof text, "%d / %d", int(page.MainList().SelectedCount()), int(page.MainList().Count()));
    SetDlgItemText(hWnd, kIdStatus, text);
  }

  // Rewrites the mark of each row, because Modify clears the whole selection and so can change
  // rows other than the current one.
  void RefreshMarks()
  {
    const int n = int(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < n; ++row) {
      LVITEM item;
      item.mask = LVIF_PARAM;
      item.iItem = row;
      SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
      if (const auto *e = reinterpret_cast<const cAtom *>(item.lParam))
        SetCell(row, 0, e->selectionNumber ? "*" : " ");
    }
    UpdateStatus();
  }

  void Repaint()
  {
    // The page may have no window; the list is redrawn in either case, as its row colours depend
    // on the selection.
    if (page.hWnd)
      InvalidateRect(page.hWnd, nullptr, false);
    InvalidateRect(list, nullptr, false);
  }

  void ToggleSelection()
  {
    cAtom *e = Current();
    if (!e)
      return;
    // Zero means unselected, so this flips the state: an element with number 3 is unselected, one
    // with 0 is selected.
    e->Select(e->selectionNumber == 0);
    page.ComputeSelectionBox();
    // Must precede Sort, which can move the row when the list is ordered by selection.
    SetCell(CurrentRow(), 0, e->selectionNumber ? "*" : " ");
    UpdateStatus();
    Repaint();
    Sort();
  }

  // The current element's description, its dump (at most 50 writes), and whether it can be edited.
  void Describe()
  {
    HWND field = GetDlgItem(hWnd, kIdDescription);
    SetWindowText(field, "");
    // The field stays disabled unless an element is described below.
    EnableWindow(field, false);
    cAtom *e = Current();
    // The same test as in Modify, so the button is enabled only when the command would go ahead.
    EnableWindow(GetDlgItem(hWnd, kIdModify), e && e->CanModify(0, 0));
    if (!e)
      return;
    cDescriptionSink sink(field);
    cTraceOutput &output = TraceOutput();
    // The sink lives on the stack of this call, so the previous one must be put back before
    // returning, or the trace output would keep a dangling pointer.
    cOutputWindowSink *previous = output.SetOutputWindow(&sink);
    // The budget belongs to the shared trace output. It is saved and restored around the dump so
    // that the limit set here does not carry over to later output.
    const int budget = output.OutputWindowBudget();
    output.SetOutputWindowBudget(kDumpLines);
    e->Dump();
    output.SetOutputWindowBudget(budget);
    output.SetOutputWindow(previous);
    // Appending left the caret at the end; this puts it back at the start.
    SendMessage(field, EM_SETSEL, 0, 0);
    EnableWindow(field, true);
  }

  // Makes the current element the page's only selection, then has the page window run its own
  // modify command. SendMessage returns once the command has been handled, so the dialog stays
  // hidden during the edit and the marks are refreshed afterwards.
  void Modify()
  {
    cAtom *e = Current();
    if (!e || !e->CanModify(0, 0))
      return;
    page.MainList().UnselectSelected();
    e->Select(true);
    ShowWindow(hWnd, SW_HIDE);
    if (page.hWnd)
      SendMessage(page.hWnd, WM_COMMAND, kModifyCommand, 0);
    // Set without asking what the command did, so true means that the page may have changed.
    modified = true;
    RefreshMarks();
    page.ComputeSelectionBox();
    Repaint();
    ShowWindow(hWnd, SW_SHOW);
  }

  cGraphPage &page;
  HWND list = nullptr;
  int32_t sortColumn = 0;
  // Shown in the name column for elements whose name is null.
  std::string anonymous;
};

// ---- name -------------------------------------------------------------------------------------

constexpr int kIdName = 1085, kIdClasses = 1042, kIdClassList = 1058;
// Both limits count UTF-8 characters, not bytes, where CutUtf8Characters applies them.
constexpr int kNameMax = 30, kLabelMax = 63;

// Edits an object's name and its 32 class bits, where row i stands for bit i and shows the number
// i + 1. Name and bits reach the caller only after OK. The class labels are shared through the
// registry, so Store writes edited labels on Cancel as well.
class cDlgObjName : public cDlg {
public:
  cDlgObjName(std::string name, uint32_t classWord) : name(std::move(name)), classWord(classWord) {}
  const char *GetClassName() override { return "DlgObjName"; }

  bool OnInitDialog(HWND) override
  {
    list = GetDlgItem(hWnd, kIdClassList);
    SetTextLimit(kIdName, kNameMax);
    SetDlgItemText(hWnd, kIdName, name.c_str());
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    if (DialogBrush) {
      SendMessage(list, LVM_SETBKCOLOR, 0, LPARAM(DialogBrushColor));
      SendMessage(list, LVM_SETTEXTBKCOLOR, 0, LPARAM(DialogBrushColor));
    }
    RECT client{};
    GetClientRect(list, &client);
    LVCOLUMN column;
    column.mask = LVCF_WIDTH;
    column.cx = client.right;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    for (int i = 0; i < 32; ++i) {
      // The label has to be loaded before RowText, which builds the row from it.
      labels[size_t(i)] = ClassLabel(i);
      const std::string text = RowText(i);
      LVITEM item;
      item.mask = LVIF_TEXT | LVIF_PARAM;
      // Rows are added in bit order and this list is not sorted by the class, so the row index
      // serves as the bit number everywhere else.
      item.iItem = i;
      item.pszText = const_cast<char *>(text.c_str());
      item.lParam = i;
      SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
      LVITEM state;
      state.stateMask = LVIS_STATEIMAGEMASK;
      // Image 2 is ticked, image 1 empty. A class word of 5, binary 101, ticks rows 0 and 2, shown
      // as classes 1 and 3.
      state.state = INDEXTOSTATEIMAGEMASK((classWord >> i) & 1 ? 2 : 1);
      SendMessage(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
    }
    bool show = true;
    RegReadBool("dlg_objname_showclass", show);
    // Measured before ShowClasses can run, since that moves the buttons and resizes the dialog by
    // this height.
    listHeight = ChildRectInParent(hWnd, list).bottom - ChildRectInParent(hWnd, list).top;
    Check(hWnd, kIdClasses, show);
    if (!show)
      ShowClasses(false);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdName));
    return true;
  }

  LRESULT OnNotify(int id, NMHDR *header) override
  {
    if (id != kIdClassList)
      return cDlg::OnNotify(id, header);
    // The header is the start of this larger structure only for the label edit codes, so `info` is
    // used only inside those two branches.
    auto *info = reinterpret_cast<NMLVDISPINFO *>(header);
    if (header->code == LVN_BEGINLABELEDIT) {
      // Only the label is edited: the class number stays out of the user's reach.
      if (HWND edit = reinterpret_cast<HWND>(SendMessage(list, LVM_GETEDITCONTROL, 0, 0)))
        SetWindowText(edit, labels[size_t(std::clamp(info->item.iItem, 0, 31))].c_str());
      return 0;
    }
    if (header->code == LVN_ENDLABELEDIT) {
      const int row = info->item.iItem;
      // The text is null when the user cancels the edit, and the old label then stays.
      if (info->item.pszText && row >= 0 && row < 32) {
        // Only the label is kept here; RowText puts the number back in front, so "walls" typed in
        // row 2 is shown as "3 walls".
        labels[size_t(row)] = CutUtf8Characters(info->item.pszText, kLabelMax);
        const std::string text = RowText(row);
        LVITEM item;
        item.pszText = const_cast<char *>(text.c_str());
        SendMessage(list, LVM_SETITEMTEXT, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        labelsModified = true;
      }
      return 0; // the row's text is set above
    }
    return 0;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdClasses && code == BN_CLICKED) {
      ShowClasses(Checked(hWnd, kIdClasses));
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }

  void OnOK() override
  {
    name = CutUtf8Characters(GetWindowTextString(GetDlgItem(hWnd, kIdName)), kNameMax);
    // Rebuilt from the ticks alone: rows 0 and 2 give 1 | 4 = 5. The unsigned 1 matters for row
    // 31, whose bit is the sign bit of a signed int.
    classWord = 0;
    for (int i = 0; i < 32; ++i)
      if ((SendMessage(list, LVM_GETITEMSTATE, WPARAM(i), LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2))
        classWord |= 1u << i;
    Store();
    EndDialog(IDOK);
  }
  void OnCancel() override
  {
    Store();
    EndDialog(IDCANCEL);
  }

  // Holds the initial name until OnOK replaces it; the caller reads it after the dialog has
  // closed.
  std::string name;
  uint32_t classWord;

private:
  std::string RowText(int i) const { return std::to_string(i + 1) + " " + labels[size_t(i)]; }

  void Store()
  {
    // Index -1 ends a label edit that is still open, before the labels are written.
    SendMessage(list, LVM_EDITLABEL, WPARAM(-1), 0);
    // One edited label causes all 32 to be written. The value names count from 0, so class 30 is
    // stored as obj_class_29.
    if (labelsModified)
      for (int i = 0; i < 32; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "obj_class_%d", i);
        RegWriteString(value, labels[size_t(i)]);
      }
    RegWriteBool("dlg_objname_showclass", Checked(hWnd, kIdClasses));
  }

  // Hiding the list moves the buttons up by its height and shrinks the dialog; showing undoes it.
  void ShowClasses(bool show)
  {
    // The offset below is relative, so a second call with the same state would move the buttons
    // and resize the dialog again.
    if (show == shown)
      return;
    shown = show;
    ShowWindow(list, show ? SW_SHOW : SW_HIDE);
    // With a list 120 pixels high, hiding takes a dialog from 300 to 180 pixels and showing brings
    // it back to 300.
    const int dy = show ? listHeight : -listHeight;
    for (int id : {IDOK, IDCANCEL}) {
      HWND button = GetDlgItem(hWnd, id);
      // Child windows are placed in the parent's client coordinates, so the button's rectangle is
      // taken in those and not in screen coordinates.
      const RECT r = ChildRectInParent(hWnd, button);
      SetWindowPos(button, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT window{};
    GetWindowRect(hWnd, &window);
    SetWindowPos(hWnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND list = nullptr;
  std::array<std::string, 32> labels;
  bool labelsModified = false;
  // Starts true because the template's layout includes the list; the first ShowClasses(false)
  // relies on that.
  bool shown = true;
  int listHeight = 0;
};

} // namespace

// Returns the label stored for a bit counted from 0, otherwise a default: "linear" for bits 0 to
// 4, "DECOR" for bit 29, and empty for the rest. A label stored as empty counts as missing, so
// clearing the one of bit 2 brings "linear" back at the next opening.
std::string ClassLabel(int bit)
{
  char value[32];
  std::snprintf(value, sizeof value, "obj_class_%d", bit);
  std::string label;
  if (RegReadString(value, label, kLabelMax + 1) && !label.empty())
    return label;
  return bit < 5 ? "linear" : bit == 29 ? "DECOR" : "";
}

// Returns whether Modify went through, not how the dialog was closed.
bool RunObjectListDialog(cGraphPage &page)
{
  EnsureInfoResources();
  cDlgObjList dialog(page);
  dialog.DoModal(kObjectListDialog, page.hWnd);
  return dialog.modified;
}

// Works on copies inside the dialog, so `name` and `classWord` keep their values unless the user
// presses OK. Labels edited before a Cancel are stored all the same.
bool RunObjectNameDialog(HWND owner, std::string &name, uint32_t &classWord)
{
  EnsureInfoResources();
  cDlgObjName dialog(name, classWord);
  if (dialog.DoModal(kObjectNameDialog, owner) != IDOK)
    return false;
  name = dialog.name;
  classWord = dialog.classWord;
  return true;
}
