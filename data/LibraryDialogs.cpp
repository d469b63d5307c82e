// The library dialogs: save and alias (173), libraries (175), check and update progress (227),
// import (228) and the two-list manager (148), and their installation behind the pages.
#include "LibraryDialogs.h"

#include "AtomStream.h"
#include "DatabaseConnection.h"
#include "DialogInput.h"
#include "FileDialogs.h"
#include "GraphPageDialogs.h"
#include "LibraryBrowserWindows.h"
#include "LibraryManagement.h"
#include "LibraryStorage.h"
#include "MessageBoxes.h"
#include "OffscreenRender.h"
#include "cAtom.h"
#include "cDB.h"
#include "cDIBDC.h"
#include "cDlg.h"
#include "cDlgInput.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"

#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinMessages.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace mdlt::win;

// Control numbers count within one dialog template, so the same number can serve twice: 1031 is
// the description in the libraries dialog and the source path in the import dialog, and 1000 is a
// name field in both 173 and 228.
enum : int {
  kIdLibrary = 1160,
  kIdName = 1000,
  kIdKeepSize = 1232,
  kIdTables = 1167,
  kIdDescription = 1031,
  kIdCreate = 1165,
  kIdDrop = 1166,
  kIdUpdate = 1168,
  kIdImport = 1169,
  kIdCheck = 1001,
  kIdProgressText = 40249,
  kIdProgressBar = 1207,
  kIdSourcePath = 1031,
};
// Numbers of message texts. EnsureLibraryTexts is called before each use of them in these dialogs.
constexpr int kDropQuestion = 40046, kUpdateNotPossible = 40066, kUpdateDone = 40067;
constexpr float kSmallestScale = 1.1920929e-07f; // 2^-23

HWND Item(HWND dialog, int id)
{
  return GetDlgItem(dialog, id);
}

// The selected text of a list box (empty without one).
std::string ListSelection(HWND list)
{
  const auto index = SendMessage(list, LB_GETCURSEL, 0, 0);
  if (index < 0)
    return {};
  const auto length = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
  if (length <= 0)
    return {};
  // One byte more for the terminator. LB_GETTEXTLEN may report more than the text really has, so
  // the string is cut at its terminator afterwards.
  std::string text(size_t(length) + 1, '\0');
  SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::strlen(text.c_str()));
  return text;
}

// The selected text of a drop-down list combo box.
std::string ComboSelection(HWND combo)
{
  const auto index = SendMessage(combo, CB_GETCURSEL, 0, 0);
  if (index < 0)
    return {};
  char text[256] = {};
  SendMessage(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// Serves list boxes and combo boxes alike, as LB_ADDSTRING and CB_ADDSTRING both take the text in
// lParam. It adds to what is there, so a refill must empty the control first; without a database
// nothing is added.
void FillWithTables(HWND control, UINT addMessage, int kind)
{
  if (cDB *db = DatabaseConnection())
    db->SendTablesToCB(
        [&](const std::string &name) { SendMessage(control, addMessage, 0, reinterpret_cast<LPARAM>(name.c_str())); },
        kind);
}

// ---- save and alias (173) ----------------------------------------------------------------------

class cDlgSaveArchive : public cDlg {
public:
  const char *GetClassName() override { return "cDlgSaveArchive"; }
  bool OnInitDialog(HWND) override
  {
    HWND combo = Item(hWnd, kIdLibrary);
    SendMessage(combo, CB_LIMITTEXT, 80, 0);
    FillWithTables(combo, CB_ADDSTRING, is3D ? 2 : 1);
    std::string current;
    RegReadString(is3D ? "CURRENT_LIBRARY_3D" : "CURRENT_LIBRARY_2D", current, 80);
    // Searching from -1 covers the whole list. When the remembered library is no longer there, the
    // first entry is selected instead.
    const auto found = SendMessage(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(current.c_str()));
    SendMessage(combo, CB_SETCURSEL, found >= 0 ? WPARAM(found) : 0, 0);
    SendDlgItemMessage(hWnd, kIdName, EM_LIMITTEXT, 31, 0);
    SetDlgItemText(hWnd, kIdName, element && element->Name() ? element->Name() : "");
    if (is3D) {
      DestroyWindow(Item(hWnd, kIdKeepSize));
      FitToControls(7, false);
    } else if (element) {
      // A value carried by the element's own mark replaces the scale given by the caller. The box
      // starts checked only when a mark was found and the resulting scale is above the threshold,
      // so a scale of 0 leaves it unchecked.
      const cScaledMark mark = ReadScaledMark(*element);
      if (mark.hasValue)
        scale = mark.value;
      CheckDlgButton(hWnd, kIdKeepSize, mark.found && scale > kSmallestScale ? BST_CHECKED : BST_UNCHECKED);
    }
    CenterOnParent(this);
    SetFocus(Item(hWnd, kIdName));
    return true;
  }
  void OnOK() override
  {
    // Set before Save, which reads this member, and kept after a refused attempt, so it holds the
    // library of the last OK.
    library = GetItemTextString(kIdLibrary, 79);
    const std::string name = GetItemTextString(kIdName, 30);
    const bool keepSize = IsDlgButtonChecked(hWnd, kIdKeepSize) == BST_CHECKED;
    const ArchiveSaveOutcome outcome = Save(name, keepSize);
    // StayOpen leaves the dialog up for another try. Any other outcome closes it with 1, so the
    // DoModal result does not tell whether something was stored; the stored member does.
    if (outcome == ArchiveSaveOutcome::StayOpen)
      return;
    stored = outcome == ArchiveSaveOutcome::Stored;
    EndDialog(1);
  }

  bool is3D = false;
  cAtom *element = nullptr;
  float scale = 0.0f;
  std::string library;
  bool stored = false;

protected:
  virtual ArchiveSaveOutcome Save(const std::string &name, bool keepSize)
  {
    return SaveArchiveObject(*element, is3D, library, name, scale, keepSize);
  }
};

// Uses the same template and fields as its base, but the keep-size answer is ignored and scale is
// not handed on.
class cDlgSaveAs : public cDlgSaveArchive {
public:
  const char *GetClassName() override { return "cDlgSaveAs"; }

protected:
  ArchiveSaveOutcome Save(const std::string &name, bool) override
  {
    return SaveArchiveAlias(element, is3D, library, name);
  }
};

// ---- progress (227) ----------------------------------------------------------------------------

class cProgressDlg : public cDlg {
public:
  bool OnInitDialog(HWND) override
  {
    SetWindowText(hWnd, title.c_str());
    if (!message.empty()) {
      SendDlgItemMessage(hWnd, kIdProgressBar, PBM_SETPOS, 0, 0);
      SetDlgItemText(hWnd, kIdProgressText, message.c_str());
    }
    CenterOnParent(this);
    SetFocus(Item(hWnd, IDOK));
    return true;
  }
  void Show(const std::string &text, int percent)
  {
    SetDlgItemText(hWnd, kIdProgressText, text.c_str());
    SendDlgItemMessage(hWnd, kIdProgressBar, PBM_SETPOS, WPARAM(percent), 0);
    // Paints at once, because the run occupies the thread and the normal paint message would have
    // to wait.
    UpdateWindow(hWnd);
  }
  void Buttons(bool on)
  {
    EnableWindow(Item(hWnd, IDOK), on);
    EnableWindow(Item(hWnd, IDCANCEL), on);
  }

  std::string title, message;
};

class cDlgProgressLib : public cProgressDlg {
public:
  const char *GetClassName() override { return "cDlgProgressLib"; }
  void OnOK() override
  {
    // The callback below handles messages during the check, so a second OK or a Cancel could
    // otherwise arrive in the middle of it. The buttons are not enabled again, as the dialog ends
    // with the run.
    Buttons(false);
    // The window title carries the name of the library to check; RunLibraryCheck puts it there.
    // Decorating the title would make the check look for another library.
    const std::string library = GetWindowTextString(hWnd);
    std::string firstError;
    CheckLibrary(library, [&](const cCheckProgress &step) {
      char text[160];
      std::snprintf(text, sizeof text, "%d: %s\nOK=%d\nConvert=%d\nErrors=%d", step.number, step.ref.c_str(), step.ok,
                    step.convert, step.errors);
      Show(text, step.percent);
      firstError = step.firstError;
      WaitHandlingMessages(0);
    });
    WaitHandlingMessages(500);
    // Objects that did not read: the first one and why, once the check is over.
    if (!firstError.empty())
      myErrorMsg("%s", firstError.c_str());
    else
      myNotaMsg("OK");
    EndDialog(1);
  }
};

// The update run: its Cancel, while the commands run, stops them and rolls the whole update back.
class cProgressDbUpdate : public cProgressDlg {
public:
  const char *GetClassName() override { return "cProgressDbUpdate"; }
  void OnOK() override
  {
    // Messages are handled during the run, so OnOK can be entered again while the first call is
    // still working; this stops a second update from starting inside the first.
    if (running)
      return;
    running = true;
    EnableWindow(Item(hWnd, IDOK), false);
    cDB *db = DatabaseConnection();
    bool done = false;
    bool empty = false; // _SQL_ read without a row: nothing to run, the run ends as one that ran
    if (db) {
      size_t count = 0;
      const bool readable = db->OpenRecordset("SELECT REF, SQLCMD From _SQL_ ORDER BY 1");
      if (readable) {
        // The counting pass shows each REF, the bar moving 5 a row.
        for (bool row = !db->IsEOF(); row; row = db->MoveNext()) {
          Show(db->GetColVal(0).substr(0, 79), int(std::min<size_t>(5 * count, 100)));
          WaitHandlingMessages(0);
          // The total is the divisor for the percentage of the run below, which is why the rows
          // are gone through once beforehand.
          ++count;
        }
        // The recordset is closed before the run starts to work on the same connection.
        db->CloseRecordset();
      }
      if (!readable) {
        myErrorMsg("%s", "Table _SQL_ invalid");
      } else if (count == 0) {
        myErrorMsg("%s", "Table _SQL_ is empty");
        empty = true;
      } else {
        size_t k = 0;
        done = RunDatabaseUpdate(
            *db, file,
            [&](const std::string &ref) {
              ++k;
              // With 3 commands the bar goes to 33, 66 and 100. The division is sound because this
              // branch is reached only with at least one row.
              Show(ref.substr(0, 1023), int(100 * k / count));
            },
            [&] {
              // The dialog's own messages (its Cancel button) are handled here; Escape cancels too.
              if (WaitHandlingMessages(0))
                cancelled = true;
              return cancelled;
            });
      }
      // A run that did not commit leaves _SQL_ as it was: it goes now, whatever happened.
      if (!done && db->CheckTableDesign("_SQL_") >= 0)
        db->ExecuteSQL("DROP TABLE _SQL_");
      // The table itself is looked up again instead of relying on the DROP. If it is still there,
      // that message takes precedence even over a successful update.
      const bool dropped = !HasTable(*db, "_SQL_");
      Show(!dropped ? "End of Update - _SQL_ not deleted" : done || empty ? "Update OK" : "End of Update", 100);
    }
    if (done || empty) {
      EnsureLibraryTexts();
      myNota(kUpdateDone);
    }
    running = false;
    // ImportUpdateSpecifications takes 1 as success. Everything else, a missing database included,
    // ends with 2.
    EndDialog(done || empty ? 1 : 2);
  }
  void OnCancel() override
  {
    // While the run is on, OnOK is still on the stack and uses this window, so Cancel may only
    // leave a flag. The run reads it at its next query; pressed during the counting pass, it waits
    // until then.
    if (running)
      cancelled = true;
    else
      EndDialog(2);
  }

  std::string file;

private:
  bool running = false;
  bool cancelled = false;
};

// ---- import (228) ------------------------------------------------------------------------------

class cImportLib : public cDlg {
public:
  const char *GetClassName() override { return "cImportLib"; }
  bool OnInitDialog(HWND) override
  {
    SetDlgItemText(hWnd, kIdSourcePath, path.c_str());
    SetDlgItemText(hWnd, IDOK, "&Importer");
    SetDlgItemText(hWnd, IDCANCEL, "Fermer");
    for (const std::string &table : tables)
      SendDlgItemMessage(hWnd, kIdTables, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(table.c_str()));
    SendDlgItemMessage(hWnd, kIdName, EM_LIMITTEXT, 80, 0);
    CenterOnParent(this);
    SetFocus(Item(hWnd, kIdTables));
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdTables && code == LBN_SELCHANGE) {
      // Proposes the table's own name as the destination; picking another table overwrites what
      // was typed.
      SetDlgItemText(hWnd, kIdName, ListSelection(Item(hWnd, kIdTables)).c_str());
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    source = ListSelection(Item(hWnd, kIdTables)).substr(0, 80);
    // Without a selected table OK does nothing and the dialog stays open.
    if (source.empty())
      return;
    destination = GetItemTextString(kIdName, 80);
    if (destination.empty())
      destination = source;
    EndDialog(1);
  }

  std::string path;
  std::vector<std::string> tables;
  std::string source, destination;
};

// ---- libraries (175) ---------------------------------------------------------------------------

class cDlgLibraries : public cDlg {
public:
  const char *GetClassName() override { return "cDlgLibraries"; }
  bool OnInitDialog(HWND) override
  {
    SetWindowText(hWnd, (GetWindowTextString(hWnd) + (is3D ? " 3D" : " 2D")).c_str());
    SetDlgItemText(hWnd, IDOK, "Fermer"); // the standard buttons' translation names it OK
    Refill();
    EnableWindow(Item(hWnd, kIdCheck), false);
    // The update button stays enabled: the SQLite and ODBC providers copy _SQL_ from an SQLite file.
    CenterOnParent(this);
    SetFocus(Item(hWnd, kIdTables));
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    cDB *db = DatabaseConnection();
    switch (id) {
    case kIdTables:
      if (code == LBN_SELCHANGE)
        Describe();
      return true;
    case kIdCreate:
      Create();
      return true;
    case kIdDrop:
      Drop();
      return true;
    case kIdCheck:
      RunLibraryCheck();
      return true;
    case kIdUpdate:
      // The list is refilled whatever the result, since even an update that was given up has
      // touched the _SQL_ table.
      if (db)
        ImportUpdateSpecifications(*db);
      Refill();
      return true;
    case kIdImport:
      if (db && Import(*db))
        Refill();
      return true;
    default:
      return cDlg::OnCommand(id, code, control);
    }
  }

  bool is3D = false;

private:
  HWND List() { return Item(hWnd, kIdTables); }
  std::string Selected() { return ListSelection(List()); }

  void Refill(const std::string &select = {})
  {
    SendMessage(List(), LB_RESETCONTENT, 0, 0);
    FillWithTables(List(), LB_ADDSTRING, 0);
    if (!select.empty()) {
      // A name that is not found gives -1, and LB_SETCURSEL with -1 clears the selection; Describe
      // then empties the description and disables the check button.
      const auto at = SendMessage(List(), LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(select.c_str()));
      SendMessage(List(), LB_SETCURSEL, WPARAM(at), 0);
    }
    Describe();
  }
  void Describe()
  {
    cDB *db = DatabaseConnection();
    const std::string name = Selected();
    SetDlgItemText(hWnd, kIdDescription, name.empty() || !db ? "" : DescribeLibrary(*db, name).c_str());
    // The test for a positive value is needed beside the bit test: a negative result such as -1
    // has bit 2 set as well and would pass for a checkable library.
    EnableWindow(Item(hWnd, kIdCheck), db && !name.empty() && (db->CheckTableDesign(name) & 2) &&
                                           db->CheckTableDesign(name) > 0 && DatabaseProvider != 0);
  }
  void Create()
  {
    cDB *db = DatabaseConnection();
    cDlgInput input;
    input.owner = hWnd;
    input.mode = cDlgInput::kText;
    const std::string title = GetWindowTextString(hWnd);
    const std::string button = GetDlgItemTextString(hWnd, kIdCreate);
    // The button's caption without its first character labels the input dialog, so "&New" would
    // give "New". An empty caption is cut at 0, because substr(1) on an empty string throws.
    if (!input.DoModal(title.c_str(), button.substr(button.empty() ? 0 : 1).c_str()))
      return;
    if (!db || !CreateLibrary(*db, input.value, is3D)) {
      MessageBeep(0);
      return;
    }
    Refill(input.value);
  }
  void Drop()
  {
    cDB *db = DatabaseConnection();
    // The position is noted now because emptying the list loses it. Afterwards the same position
    // holds the entry that followed the dropped one; if the last of 5 was dropped, selecting index
    // 4 fails and 3 is taken.
    const auto index = SendMessage(List(), LB_GETCURSEL, 0, 0);
    const std::string name = Selected();
    if (index < 0 || !db) {
      MessageBeep(0);
      return;
    }
    if (name.empty())
      return;
    EnsureLibraryTexts();
    if (!myConfirmNo(kDropQuestion, name.c_str()))
      return;
    // The outcome is kept and reported last, so the list already shows the real state of the
    // database when the message appears.
    const bool dropped = DropLibrary(*db, name);
    SendMessage(List(), LB_RESETCONTENT, 0, 0);
    FillWithTables(List(), LB_ADDSTRING, 0);
    if (SendMessage(List(), LB_SETCURSEL, WPARAM(index), 0) < 0 && index > 0)
      SendMessage(List(), LB_SETCURSEL, WPARAM(index - 1), 0);
    Describe();
    if (!dropped) // the database's reason is in the trace
      myErrorMsg("La biblioth\xC3\xA8que [%s] n'a pas pu \xC3\xAAtre supprim\xC3\xA9"
                 "e.",
                 name.c_str());
  }
  void RunLibraryCheck()
  {
    cDB *db = DatabaseConnection();
    const std::string name = Selected();
    if (name.empty()) {
      myErrorMsg("Please select a library to check");
      return;
    }
    // The design is tested again here, so the check does not depend on the state of its button.
    if (!db || db->CheckTableDesign(name) <= 0 || !(db->CheckTableDesign(name) & 2)) {
      myErrorMsg("This tool is to use with 3D libraries only");
      return;
    }
    cDlgProgressLib progress;
    progress.title = name;
    progress.message = "Click <OK> to check library";
    progress.DoModal(227, hWnd);
  }
  // The file's _SQL_ table is copied into the open database, then the progress dialog confirms and
  // runs its commands. The table is only a working copy: it is dropped before the copy and, where
  // it still exists, after the dialog.
  bool ImportUpdateSpecifications(cDB &db)
  {
    cDlgOpenMDB open;
    if (!open.DoOpen(hWnd))
      return false;
    // Clears what an earlier update may have left. The result is not looked at, as the table is
    // normally absent.
    db.ExecuteSQL("DROP TABLE _SQL_");
    if (!db.ImportTable(open.path, "_SQL_", "_SQL_")) {
      EnsureLibraryTexts();
      myError(kUpdateNotPossible);
      return false;
    }
    cProgressDbUpdate progress;
    progress.title = "Mise \xC3\xA0 Jour";
    progress.message = "Confirmer la mise \xC3\xA0 jour.";
    progress.file = open.path;
    const bool done = progress.DoModal(227, hWnd) == 1;
    if (db.CheckTableDesign("_SQL_") >= 0) // cancelled before the run: _SQL_ goes too
      db.ExecuteSQL("DROP TABLE _SQL_");
    return done;
  }
  bool Import(cDB &db)
  {
    cDlgOpenMDB open;
    if (!open.DoOpen(hWnd))
      return false;
    // The dialog only chooses the source table and the destination name; the import itself starts
    // after it has closed with 1.
    cImportLib choose;
    choose.path = open.path;
    if (!db.ListFileTables(open.path, choose.tables)) {
      if (DatabaseProvider == 0) // the ODBC provider says why itself
        myErrorMsg("Le fichier [%s] n'est pas une base de donn\xC3\xA9"
                   "es lisible.",
                   open.path.c_str());
      return false;
    }
    if (choose.DoModal(228, hWnd) != 1)
      return false;
    return ImportLibraryFile(db, open.path, choose.source, choose.destination);
  }
};

// ---- the two-list manager (148) ----------------------------------------------------------------

class cManageLib : public cDlg {
public:
  const char *GetClassName() override { return "cManageLib"; }
  bool OnInitDialog(HWND) override
  {
    // Both combos and both pictures must be ready before the first FillSide, which compares the
    // two libraries and renders both previews.
    for (int side : {1, 0}) {
      FillWithTables(Combo(side), CB_ADDSTRING, is3D ? 2 : 1);
      SendMessage(Combo(side), CB_SETCURSEL, 0, 0);
      RECT box{};
      GetClientRect(Preview(side), &box);
      // A picture has the size of its control, but at least 1 by 1, so a collapsed control does
      // not ask for an empty one.
      images[side].Create(std::max(1, int(box.right - box.left)), std::max(1, int(box.bottom - box.top)));
    }
    // Both combos start on their first entry and so name the same library: the left list is
    // filled, while the call for the right side returns early with that column empty and disabled.
    FillSide(1);
    FillSide(0);
    SetDlgItemText(hWnd, IDOK, "Fermer");
    CenterOnParent(this);
    SetFocus(List(1));
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    switch (id) {
    case kLeftCombo:
    case kRightCombo:
      if (code == CBN_SELCHANGE)
        FillSide(id == kLeftCombo ? 1 : 0);
      return true;
    case kLeftList:
    case kRightList:
      if (code == LBN_SELCHANGE)
        UpdatePreview(id == kLeftList ? 1 : 0);
      return true;
    case kMoveRight:
      CopyObjects(1, true);
      return true;
    case kMoveLeft:
      CopyObjects(0, true);
      return true;
    case kCopyRight:
      CopyObjects(1, false);
      return true;
    case kCopyLeft:
      CopyObjects(0, false);
      return true;
    case kRenameLeft:
      RenameObject(1);
      return true;
    case kRenameRight:
      RenameObject(0);
      return true;
    case kDeleteLeft:
      DeleteObjects(1);
      return true;
    case kDeleteRight:
      DeleteObjects(0);
      return true;
    default:
      return cDlg::OnCommand(id, code, control);
    }
  }

  // The previews are drawn by the dialog: each side's picture stretched over its control.
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_DRAWITEM) {
      const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
      const int side = draw->CtlID == UINT(kLeftPreview) ? 1 : draw->CtlID == UINT(kRightPreview) ? 0 : -1;
      if (side >= 0) {
        const RECT &box = draw->rcItem;
        // The background is painted first, so a side with nothing to show loses its former
        // picture.
        FillRect(draw->hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
        const cDIBDC &image = images[side];
        if (shown[side] && !image.IsEmpty()) {
          BITMAPINFOHEADER info;
          info.biWidth = image.Width();
          info.biHeight = image.Height();
          SetStretchBltMode(draw->hDC, HALFTONE);
          StretchDIBits(draw->hDC, box.left, box.top, box.right - box.left, box.bottom - box.top, 0, 0, image.Width(),
                        image.Height(), image.Pixels(), &info, 0, SRCCOPY);
        }
        return true;
      }
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }

  bool is3D = false;

private:
  // In the move and copy names, Left and Right say where the object goes: kMoveRight takes it from
  // the left list. In the other names they say which column the control belongs to.
  enum : int {
    kLeftPreview = 1013,
    kRightPreview = 1014,
    kLeftCombo = 1006,
    kRightCombo = 1007,
    kLeftList = 1060,
    kRightList = 1061,
    kMoveRight = 1008,
    kMoveLeft = 1010,
    kCopyRight = 1016,
    kCopyLeft = 1017,
    kRenameLeft = 1011,
    kRenameRight = 1012,
    kDeleteLeft = 1009,
    kDeleteRight = 1015,
  };
  // Side 1 is the left column, side 0 the right one.
  HWND Combo(int side) { return Item(hWnd, side ? kLeftCombo : kRightCombo); }
  HWND List(int side) { return Item(hWnd, side ? kLeftList : kRightList); }
  std::string Library(int side) { return ComboSelection(Combo(side)); }
  cDIBDC images[2]; // the pictures of side 0 (right) and side 1 (left)
  // Whether images[side] holds the current selection; when false, the drawing skips the picture
  // even though its pixels remain.
  bool shown[2] = {false, false};
  HWND Preview(int side) { return Item(hWnd, side ? kLeftPreview : kRightPreview); }

  // Renders the side's selected object into its picture (off screen; the caller's GL context
  // comes back) and repaints the control; an empty side or an object that does not read shows
  // nothing. A 2D object is drawn at the 2D scale 1, whatever the scale of the page below.
  void UpdatePreview(int side)
  {
    const std::string ref = ListSelection(List(side));
    cAtomReadReasons unsaid; // a preview that does not read shows nothing, without a box
    std::unique_ptr<cAtom> element(ref.empty() ? nullptr : LoadLibraryObject(is3D, Library(side), ref, false));
    // Current2DScale is global and shared with the page, so it is saved here and put back right
    // after the rendering. A return added in between would leave the page at scale 1.
    const float pageScale = Current2DScale;
    if (!is3D)
      Current2DScale = 1.0f;
    shown[side] = element && RenderViewToDIB(is3D, element.get(), images[side], nullptr);
    Current2DScale = pageScale;
    InvalidateRect(Preview(side), nullptr, true);
  }
  void UpdatePreviews()
  {
    UpdatePreview(1);
    UpdatePreview(0);
  }

  // LB_FINDSTRINGEXACT ignores case, so "abc" also finds "ABC". Only when it finds nothing are the
  // entries compared one by one, exactly; -1 means neither way found the name.
  int Find(int side, const std::string &ref)
  {
    auto at = int(SendMessage(List(side), LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(ref.c_str())));
    if (at >= 0)
      return at;
    const int count = int(SendMessage(List(side), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      char text[256] = {};
      SendMessage(List(side), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      if (ref == text)
        return i;
    }
    return -1;
  }
  void FillSide(int side)
  {
    SendMessage(List(side), LB_RESETCONTENT, 0, 0);
    const bool same = Library(0) == Library(1);
    // With the same library on both sides there is nowhere to move or copy to, so those buttons
    // and the right column's list, rename and delete are switched off. The left column stays
    // usable.
    for (int id : {kMoveRight, kMoveLeft, kCopyRight, kCopyLeft, kRenameRight, kDeleteRight, kRightList})
      EnableWindow(Item(hWnd, id), !same);
    if (same && side == 0) {
      shown[0] = false;
      InvalidateRect(Preview(0), nullptr, true);
      return;
    }
    for (const std::string &ref : LibraryKeys(Library(side)))
      SendMessage(List(side), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ref.c_str()));
    SendMessage(List(side), LB_SETCURSEL, 0, 0);
    SetFocus(List(side));
    UpdatePreviews();
  }
  void CopyObjects(int from, bool move)
  {
    const int to = 1 - from;
    const std::string ref = ListSelection(List(from));
    if (ref.empty())
      return;
    // Looked up before the copy, for two uses: it tells ManagerCopyObject that the target already
    // lists this name, and it prevents a second entry afterwards.
    const int there = Find(to, ref);
    if (!ManagerCopyObject(is3D, Library(from), Library(to), ref, there >= 0, move))
      return;
    if (there < 0)
      SendMessage(List(to), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ref.c_str()));
    // The position is searched again because a sorted list box does not put a new string at the
    // end.
    SendMessage(List(to), LB_SETCURSEL, WPARAM(Find(to, ref)), 0);
    if (move)
      RemoveSelected(from);
    UpdatePreviews();
  }
  void RemoveSelected(int side)
  {
    const auto index = SendMessage(List(side), LB_GETCURSEL, 0, 0);
    if (index < 0)
      return;
    SendMessage(List(side), LB_DELETESTRING, WPARAM(index), 0);
    const auto count = SendMessage(List(side), LB_GETCOUNT, 0, 0);
    // After the deletion the next entry has moved to the same index. Deleting index 2 of 3 leaves
    // 2 entries and selects 1; deleting the only one gives -1, which selects nothing.
    SendMessage(List(side), LB_SETCURSEL, WPARAM(index < count ? index : count - 1), 0);
  }
  void DeleteObjects(int side)
  {
    const std::string ref = ListSelection(List(side));
    if (!ref.empty() && ManagerDeleteObject(Library(side), ref, true)) {
      RemoveSelected(side);
      UpdatePreview(side);
    }
  }
  void RenameObject(int side)
  {
    const std::string ref = ListSelection(List(side));
    if (ref.empty())
      return;
    // The generated form: one upper-case text field of 16 characters labelled Ref.
    std::string typed = ref;
    if (!DialogInput(hWnd, 0, "Renommer", "Ref %16S", &typed))
      return;
    const std::string newName = mdlt::Utf8FirstCharacters(typed, 16);
    // The last argument says whether another entry already has the new name. The comparison with
    // ref keeps an unchanged name from being taken for its own duplicate.
    if (!ManagerRenameObject(Library(side), ref, newName, newName != ref && Find(side, newName) >= 0))
      return;
    const auto index = SendMessage(List(side), LB_GETCURSEL, 0, 0);
    // A list box string cannot be changed in place, so the entry is deleted and added again, then
    // searched for, as sorting may have moved it.
    SendMessage(List(side), LB_DELETESTRING, WPARAM(index), 0);
    SendMessage(List(side), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(newName.c_str()));
    SendMessage(List(side), LB_SETCURSEL, WPARAM(Find(side, newName)), 0);
    SetFocus(List(side));
  }
};

// ---- installation behind the pages -------------------------------------------------------------

// Forwards the page's other dialogs to those installed before.
class cLibraryPageDialogs : public cGraphPageDialogs {
public:
  explicit cLibraryPageDialogs(cGraphPageDialogs *inner) : inner(inner) {}
  bool ObjectList(cGraphPage &page) override { return inner && inner->ObjectList(page); }
  bool ObjectName(HWND owner, std::string &name, uint32_t &classWord) override
  {
    return inner && inner->ObjectName(owner, name, classWord);
  }
  void Libraries(HWND owner, bool is3D) override { RunLibrariesDialog(owner, is3D); }
  void ManageLibraries(HWND owner, bool is3D) override { RunLibraryManager(owner, is3D); }
  void DeleteArchive(HWND owner, bool is3D) override
  {
    if (inner)
      inner->DeleteArchive(owner, is3D);
  }
  bool SaveArchive(HWND owner, cAtom &copy, bool is3D, float scale, std::string &library) override
  {
    return RunSaveArchiveDialog(owner, copy, is3D, scale, library);
  }
  std::optional<std::string> InputText(HWND owner, const std::string &title, const std::string &initial) override
  {
    return inner ? inner->InputText(owner, title, initial) : std::nullopt;
  }
  bool AskYesNo(HWND owner, const std::string &text) override { return inner && inner->AskYesNo(owner, text); }

private:
  // Not owned, and null when no dialogs were installed before. The forwarding methods then answer
  // false or nullopt, and DeleteArchive does nothing.
  cGraphPageDialogs *inner;
};

} // namespace

bool RunSaveArchiveDialog(HWND owner, cAtom &element, bool is3D, float scale, std::string &library)
{
  EnsureLibraryTexts();
  cDlgSaveArchive dialog;
  dialog.is3D = is3D;
  dialog.element = &element;
  dialog.scale = scale;
  dialog.DoModal(173, owner);
  // Written whatever the outcome: it is the library of the last OK, and empty if the dialog was
  // left without one. Callers should rely on the returned value first.
  library = dialog.library;
  return dialog.stored;
}

bool RunSaveAliasDialog(HWND owner, const cAtom &element, bool is3D, std::string &library)
{
  EnsureLibraryTexts();
  cDlgSaveAs dialog;
  dialog.is3D = is3D;
  dialog.element = const_cast<cAtom *>(&element); // the alias dialog never changes its element
  dialog.DoModal(173, owner);
  library = dialog.library;
  return dialog.stored;
}

void RunLibrariesDialog(HWND owner, bool is3D)
{
  EnsureLibraryTexts();
  cDlgLibraries dialog;
  dialog.is3D = is3D;
  dialog.DoModal(175, owner);
}

void RunLibraryManager(HWND owner, bool is3D)
{
  EnsureLibraryTexts();
  cManageLib dialog;
  dialog.is3D = is3D;
  dialog.DoModal(148, owner);
}

// The browser's archive menu on its selected object: an alias saved (40071), a rename (40072),
// the aliases of the library replaced by copies (40185); true when the list must be rebuilt.
bool RunLibraryArchiveCommand(int command, bool is3D, const std::string &library, std::string &object, HWND dialog)
{
  switch (command) {
  case 40071: {
    // Without a selected object the alias dialog could only refuse its OK with this message.
    if (library.empty() || object.empty()) {
      myErrorMsg("target must be selected in object list");
      return false;
    }
    std::unique_ptr<cAtom> element;
    // The reason is copied out before the inner block ends, because the collector lives only
    // there. The message box therefore opens after collecting has stopped.
    std::string why;
    {
      cAtomReadReasons stream;
      element.reset(LoadLibraryObject(is3D, library, object, true));
      why = stream.First();
    }
    if (!element) {
      if (!why.empty())
        myErrorMsg("%s", why.c_str());
      return false;
    }
    // RunSaveAliasDialog writes to its library argument, so it gets a copy; the browser's own
    // library stays as it is.
    std::string chosen = library;
    return RunSaveAliasDialog(dialog, *element, is3D, chosen);
  }
  case 40072:
    // RenameLibraryObject calls the lambda when it needs the new name and passes the text to start
    // from. nullopt tells it that the user gave up, and only the outcome Renamed asks for a
    // rebuilt list.
    return RenameLibraryObject(library, object, [dialog](const std::string &ref) -> std::optional<std::string> {
             cDlgInput input;
             input.owner = dialog;
             input.mode = cDlgInput::kText | cDlgInput::kUpperCase;
             input.value = ref;
             if (!input.DoModal(ref.c_str(), "Rename Object"))
               return std::nullopt;
             return input.value;
           }, &object) == RenameOutcome::Renamed;
  case 40185: return !library.empty() && UpdateLibraryAliases(is3D, library) > 0;
  default: return false;
  }
}

void InstallLibraryPageDialogs()
{
  // Static, because the page keeps the pointer after this function has returned.
  static cLibraryPageDialogs dialogs(nullptr);
  // On a second call the installed dialogs are already these. Wrapping them again would make inner
  // point to the object itself, and each forwarded call would recurse without end.
  if (GraphPageDialogs() != &dialogs)
    dialogs = cLibraryPageDialogs(GraphPageDialogs());
  SetGraphPageDialogs(&dialogs);
  SetLibraryArchiveCommand(RunLibraryArchiveCommand);
}
