// List-view wrappers the dialogs share: columns, selection, column widths kept as text, and a list
// view whose cells are edited in place; the list-view and combo-box helpers.
#pragma once

#include "cWin.h"
#include "WinCommCtrl.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class cListCtrl : public cWin {
public:
  // Inserts a column; a negative width makes a right-aligned column of the absolute width. True
  // when the list view took it.
  bool InsertColumn(int index, const char *text, int width);
  // Clears every item's selection, then gives `index` the focus and, unless focusOnly, the selection.
  void SelectItem(int index, bool focusOnly);
  // The widths of all columns in pixels, joined by ", "; answers the column count.
  int GetColumnWidths(std::string &out);
  // Takes the numbers of the text (separated by commas and/or blanks) as the widths of the first
  // columns; extra numbers are ignored, an empty text changes nothing.
  void SetColumnWidths(const char *text);
  // Inserts a left-aligned column `width` average characters wide (the dialog base unit, the pixel
  // width taken modulo 65536); answers the new column's index or -1.
  static int InsertColumnDlu(HWND listView, int index, const char *title, int width);

  int ColumnCount();
};

// The cell editor's hooks and the list view that opens it on a click.
class cListCtrlEditSub : public cListCtrl {
public:
  ~cListCtrlEditSub() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnHScroll(HWND, int, int) override;
  void OnVScroll(HWND, int, int) override;
  // A changed cell text, before it is told to the parent; false drops it.
  virtual bool OnCellEdited(int /*item*/, int /*column*/, const char * /*text*/) { return true; }
  virtual bool IsCellReadOnly(int /*item*/, int /*column*/) { return false; }

  bool SetColumnOption(int column, uint64_t value);
  uint64_t ColumnOption(int column) const;

  // Opens the editor over a cell (also what a click does); false when the cell cannot be edited.
  bool EditCell(int item, int column);
  HWND Editor() const { return editor; }

  bool firstColumnReadOnly = false; // Tab skips column 0
  // The library dialogs' modifier value: 16 or 17 (Shift or Ctrl held by them) stops forward Tab.
  static int (*LibraryModifierKey)();

private:
  friend class cCellEditor;
  void Commit(bool destroy);
  void Tab(bool forward);
  std::unique_ptr<std::map<int, uint64_t>> columnOptions;
  HWND editor = nullptr;
  std::unique_ptr<cWin> editorObject;
  bool committing = false;
};

// The item data (lParam) of a list-view item, 0 when it cannot be read.
LPARAM ListViewGetItemData(HWND listView, int item);
// True when the window's class (its first 30 characters) is "Combobox", any case.
bool IsComboBox(HWND window);
// The drop-down list of a combo box: a child, or else the next sibling, of class "ComboLBox"; null
// when there is none (the combo boxes of this layer draw their list themselves and have none).
HWND FindComboListBox(HWND combo);
// Copies the selected item's text into the combo's edit field; answers the selection (negative
// when there is none, and nothing is copied).
int ComboSyncTextToSel(HWND combo);
