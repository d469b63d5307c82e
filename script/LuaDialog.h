// Dialog boxes built by scripts: the global Dialog turns a description table into a dialog template,
// runs it modally and calls the description's message function back for every user action; the
// dialog object's methods read and change the controls. The resizable layout (cResizeLuaDlg), the
// per-kind set and get commands and the list view behaviour live here too.
#pragma once

#include "DialogInput.h"
#include "DlgCtrlSizer.h"
#include "ListCtrl.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// ---- layout anchors ----------------------------------------------------------------------------

struct ResizeAnchor {
  int32_t id = 0;
  char letters[16] = {}; // at most 15 characters, always NUL-terminated
};

// The anchor list of a script dialog, in the order the controls were described; the first entry of
// an id counts.
class cResizeLuaDlg : public cDlgCtrlSizer {
public:
  void Add(int id, const char *letters);
  bool GetAnchor(HWND control, char letters[16]) override;
  const std::vector<ResizeAnchor> &Anchors() const { return anchors; }

private:
  std::vector<ResizeAnchor> anchors;
};

// ---- control kinds -----------------------------------------------------------------------------

enum class LuaDlgKind {
  None, // no kind: another class, or no window
  PushButton,
  CheckBox, // also group boxes (their two lowest style bits are set)
  Radio,
  Static,
  Edit,
  ListBox,
  ComboBox,
  Trackbar,
  View3D,
  View2D,
  ListView,
  Editor, // the code editor ("Scintilla")
};

// The kind of a control window by its class (compared without regard to case) and, for buttons,
// its style.
LuaDlgKind GetControlKind(HWND control);

// The record attached to a list view item as its item data.
struct ListItemData {
  int32_t value = 0;
  uint32_t textColor = 0; // COLORREF in the low 24 bits, mask of the columns using it in the top 8
  uint32_t backColor = 0;
};
// Records alive now (made and not yet freed), for the checks that deleting items frees them.
int ListItemDataLive();

// ---- the dialog --------------------------------------------------------------------------------

class cLuaDialog : public cDlg {
public:
  // Ids of the pseudo controls.
  static constexpr int kTabId = 98, kCommandId = 99, kFirstId = 100;
  // Nested dialogs and nested events (sendCommand from message, setText raising "change", a
  // Dialog inside an event): beyond this depth an error is reported instead.
  static constexpr int kMaxNesting = 32;

  cLuaDialog(lua_State *L, int descriptionRef);
  ~cLuaDialog() override;

  bool OnCommand(int id, int code, HWND control) override;
  bool OnSize(int type, int width, int height) override;
  void OnHScroll(HWND scrollBar, int code, int position) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int GetHelpId() override;
  void EndDialog(intptr_t result) override;
  void OnOK() override;
  void OnCancel() override;
  bool OnInitDialog(HWND focus) override;
  bool OnDestroy() override;

  // Builds the template from the description on top of... the registry reference (Lua errors for a
  // bad description). Public for the tests of the template's bytes.
  void BuildTemplate();
  const std::vector<uint16_t> &TemplateWords() const { return tmpl.Words(); }
  const std::vector<std::string> &Names() const { return names; }
  const cResizeLuaDlg &Sizer() const { return sizer; }
  bool Resizable() const { return resizable; }
  int PageCount() const { return static_cast<int>(pages.size()); }

  // The window of the named control (the first exact match); null when none or when the dialog has
  // ended.
  HWND FindControl(const char *name) const;
  // The dialog window while it runs; null before, and once exit or the end has been asked.
  HWND Window() const { return ended ? nullptr : hWnd; }
  void SetSelfRef(int ref) { selfRef = ref; }
  int SelfRef() const { return selfRef; }
  bool HasMessage();
  // Raises message(dlg, id, value) for control `id` (the name pushed as the event's id) unless the
  // dialog is busy or the control has no name; the value is pushed by `push`.
  template <class F> void RaiseFor(int id, F push);
  void RaiseText(int id, const char *value);
  void RaiseCommand(const std::string &command, const std::string &argument);
  // The Lua state's message(dlg, id, value) with the two values on top of the stack (popped).
  void CallMessage();
  // OK and Cancel: the "ok" or "cancel" event when the description has a message function, else
  // the end of the dialog with `result`.
  void CloseRequest(const char *event, intptr_t result);

  // Methods (index 1 is the dialog object).
  int Set(lua_State *L);
  int Get(lua_State *L);
  int SetPage(int n);
  int GetPage() const;
  void SendCommand(const char *command, const char *argument);
  void ShowPage();
  void SavePosition(const char *key);
  void RestorePosition(const char *key);
  void Exit(intptr_t code);

  bool busy = true;
  std::string pendingError; // an error of the initialisation, raised once Dialog returns

private:
  friend struct cLuaDialogBuilder;
  void AddControls(int tableIndex);
  void InitControls();
  void InitListView(HWND list);
  void SetCodeFont(HWND edit);
  LRESULT ListViewNotify(int id, NMHDR *header);
  // Per-kind commands.
  void SetListBox(lua_State *L, HWND control, int top);
  int GetListBox(lua_State *L, HWND control, int top);
  void SetComboBox(lua_State *L, HWND control, int top);
  int GetComboBox(lua_State *L, HWND control, int top);
  int SetListView(lua_State *L, HWND control, int top);
  int GetListView(lua_State *L, HWND control, int top);
  void SetEdit(lua_State *L, HWND control, int top);
  int GetEdit(lua_State *L, HWND control, int top);
  void SetViewCtrl(lua_State *L, HWND control, int top, bool is3D);
  int GetViewCtrl(lua_State *L, HWND control);
  void SetRadio(HWND control);
  // The code editor (LuaDialogEditor.cpp).
  void SetupCodeEditor(HWND editor);
  void SetEditor(lua_State *L, HWND control, int top);
  int GetEditor(lua_State *L, HWND control, int top);
  LRESULT EditorNotify(int id, NMHDR *header);

  lua_State *L = nullptr;
  int descRef = LUA_NOREF, selfRef = LUA_NOREF;
  cDlgTemplate tmpl;
  cResizeLuaDlg sizer;
  std::string title = "noname";
  bool resizable = false;
  int marge = -1;
  int fontSize = 9;
  int runningId = kFirstId;
  std::vector<std::string> names, tooltips;
  std::unordered_set<std::string> usedNames;
  std::string tipBuffer;
  bool ended = false;
  HWND tooltip = nullptr;
  HFONT codeFont = nullptr;
  std::string command, argument;
  bool hasTabs = false;
  HWND tabs = nullptr;
  struct Page {
    int first = 0, end = 0;
  };
  std::vector<Page> pages;
  int shownPage = -1;
  int minWidth = 0, minHeight = 0;
  std::vector<int> editableLists; // negated ids
  cListCtrlEditSub cellEditor;
  HWND cellEditorList = nullptr;
  int markedLine = 0;     // the line "gotoline" marked (0: none)
  int lastCaretLine = -1; // the caret's line at the last selection update
};

// True when the "Scintilla" window class is there, loading the editor library on first need; the
// first failure shows one error box for the whole run, and the editor is then a plain edit.
bool EditorClassAvailable();

// Registers "lua_dialogbox1" and the global Dialog.
void LuaOpenDialog(lua_State *L);
// The innermost script dialog open now (owner of the next one), or null.
HWND CurrentScriptDialog();
