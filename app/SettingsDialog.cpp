/*
 * Shows the stored settings in one dialog and, on OK, reads the controls back into the registry
 * and has the program load its settings again. A page is not a window of its own: OnInitDialog
 * links the controls that follow each group box into a chain through their user data, LayoutPages
 * moves the chains onto one spot beside the list, and ShowPage shows one chain and hides the rest.
 * The chains must therefore be built before either of those runs. The browse methods store their
 * choice at once instead of waiting for OK, while a changed database is only noted in
 * databaseChanged and reopened by OnOK.
 */
#include "SettingsDialog.h"

#include "AppSettings.h"
#include "DatabaseConnection.h"
#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "ProgramSettings.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "TraceOutput.h"
#include "cDB.h"
#include "cRegistry.h"
#include "cStockTexture.h"

#include "Utf8Text.h"
#include "WinCommCtrl.h"
#include "WinQt.h"

#include <QFileDialog>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <strings.h>

std::string_view SettingsResourceText();

// Indexes both `pages` and the entries of the list, so the two must keep the same order.
int SettingsPage = 0;

namespace {

// The position in this table is the bit number in the techno mask: 1359 is bit 0, 1362 is bit 2,
// 1372 is bit 12. The ids skip 1361, which is the button that sets a fixed mask in OnCommand, so
// an id cannot be computed from its bit.
constexpr int kTechnoIds[13] = {1359, 1360, 1362, 1363, 1364, 1365, 1366, 1367, 1368, 1369, 1370, 1371, 1372};

// The desktop's folder dialog, started on the folder by the folder browser's start rules.
class cQtFolderBrowser : public cFolderBrowser {
public:
  // Keeps a reference only, so the dialog must outlive this object.
  explicit cQtFolderBrowser(QFileDialog &dialog) : dialog(dialog) {}
  void SelectFolder(const std::string &folder) override { dialog.setDirectory(QString::fromStdString(folder)); }
  void ExpandSelection() override {} // the dialog shows the folder opened
  void SetStatusText(const std::string &text) override
  {
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(text));
  }

private:
  QFileDialog &dialog;
};

// Runs modally and answers the first selected folder, or nothing when the dialog is cancelled or
// has no selection. The start rules are applied twice over: once on creation and again at each
// change of the current entry.
std::optional<std::string> DesktopFolderChooser(HWND owner, const std::string &title, const std::string &start)
{
  QFileDialog dialog(owner ? mdlt::win::WidgetOfWindow(owner) : nullptr, QString::fromStdString(title));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  cQtFolderBrowser browser(dialog);
  FolderBrowserStart(browser, FolderBrowserEvent::Created, start.c_str());
  // The browser is captured by reference, which holds because it lives until exec() has returned;
  // `start` is copied into the handler.
  QObject::connect(&dialog, &QFileDialog::currentChanged, [&browser, start](const QString &) {
    FolderBrowserStart(browser, FolderBrowserEvent::SelectionChanged, start.c_str());
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

// Holds the one chooser shared by SetSettingsFolderChooser and BrowseTextureFolder. It is never
// left empty, so it can be called without a test.
cFolderChooser &FolderChooser()
{
  static cFolderChooser chooser = DesktopFolderChooser;
  return chooser;
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

double Number(HWND dialog, int id) { return ReadNumberField(GetDlgItem(dialog, id)); }
// Reads a signed number. Text that is not a number gives 0, and with no success flag requested the
// caller cannot tell the two apart.
int Integer(HWND dialog, int id) { return static_cast<int>(GetDlgItemInt(dialog, id, nullptr, true)); }

int ComboSelection(HWND dialog, int id) { return static_cast<int>(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

// Empties the box first, so filling it again does not double the entries. The position of an item
// is the stored value of its setting. A selection outside the list leaves nothing selected, which
// ComboSelection later reports as -1 and OnOK replaces by a default.
void FillCombo(HWND dialog, int id, std::initializer_list<const char *> items, int selection)
{
  SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
  for (const char *item : items)
    SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendDlgItemMessage(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// A text of the resource INI's 3D view menu cut at its first tab and its first "..", without '&'.
std::string ProjectionName(const char *key, const char *builtin)
{
  std::string text;
  ResIniGetText(key, text, 260, "MENU Vue 3D");
  if (const size_t tab = text.find('\t'); tab != std::string::npos)
    text.resize(tab);
  if (const size_t dots = text.find(".."); dots != std::string::npos)
    text.resize(dots);
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text.size() < 2 ? builtin : text;
}

// Push buttons, check boxes and radio buttons share the class BUTTON with group boxes, so the type
// bits of the style have to decide.
bool IsGroupBox(HWND window)
{
  return strcasecmp(GetClassNameString(window).c_str(), "BUTTON") == 0 && (GetWindowLongPtr(window, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The controls chained from a page's group box through their user data.
template <class F> void ForPage(HWND groupBox, F &&f)
{
  for (HWND h = groupBox; h; h = reinterpret_cast<HWND>(GetWindowLongPtr(h, GWLP_USERDATA)))
    f(h);
}

RECT WindowRect(HWND h)
{
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

} // namespace

// Hands back the chooser that was in place, so a caller can restore it later. An empty argument is
// replaced here because calling an empty std::function throws.
cFolderChooser SetSettingsFolderChooser(cFolderChooser chooser)
{
  cFolderChooser previous = std::move(FolderChooser());
  FolderChooser() = chooser ? std::move(chooser) : cFolderChooser(DesktopFolderChooser);
  return previous;
}

void EnsureSettingsResources()
{
  // The initialiser of a function's static runs once, which is what keeps later calls from adding
  // the text again.
  static const bool added = mdlt::win::AddResourceText(SettingsResourceText(), "app/resources/settings.res");
  (void)added;
}

// The resources must be in place before DoModal looks for the dialog template.
bool cDlgSettings::Run(HWND owner)
{
  EnsureSettingsResources();
  return DoModal(kSettingsDialog, owner) == IDOK;
}

// The order matters: entry 0 is the perspective and entry 1 the isometric view, and OnOK stores
// that index.
void cDlgSettings::FillProjections()
{
  const std::string perspective = ProjectionName("0.0", "Perspective");
  const std::string isometric = ProjectionName("0.1", "Isométrique");
  FillCombo(hWnd, 1005, {perspective.c_str(), isometric.c_str()}, SettingInitialProjection());
}

bool cDlgSettings::OnInitDialog(HWND)
{
  const HWND h = hWnd;
  SetDlgNumber(1106, SettingCursorStep2D(), 2);
  SetDlgNumber(1107, SettingCursorStep3D(), 2);
  // The entry index is the stored unit, so "?" is 0, [cm] is 1 and [mm] is 2.
  FillCombo(h, 1002, {"?", "[cm]", "[mm]"}, SettingLengthUnits());
  SetDlgItemInt(h, 1249, static_cast<UINT>(SettingDecorClassNumber()), true);
  const cProgramSettings &p = ProgramSettings();
  SetTextLimit(1250, 254);
  SetDlgItemText(h, 1250, p.decorLibraries.c_str());
  SetTextLimit(1252, 31);
  SetDlgItemText(h, 1252, p.decorPrefix.c_str());
  Check(h, 1199, SettingPrintWithGenericGL());
  SetDlgNumber(1251, SettingPrintLineWidth(), 2);
  SetDlgNumber(1001, SettingNumberingScale(), 2);
  Check(h, 1198, SettingFeetInchMode());
  Check(h, 1202, SettingAutoBackup());
  Check(h, 1196, SettingConstructionXorMode());
  Check(h, 1197, SettingWireWhiteOnBlack());
  Check(h, 1200, SettingDragDrawVolumeOnly());
  FillProjections();
  FillCombo(h, 1027, {"Native", "Blue", "Green", "Red", "Gray", "Dark gray"}, SettingColorScheme());
  CheckRadioButton(h, 1330, 1332, 1330);
  Check(h, 1410, SettingMenuSkin());
  Check(h, 1411, SettingMenuUppercase());
  SetDlgNumber(1103, SettingTextureScale(), 2);
  Check(h, 1232, SettingTextureQuality2D());
  Check(h, 1233, SettingTextureQuality3D());
  Check(h, 1404, SettingTextureUseNtDialog());
  bool oldSize = false;
  RegReadBool("TEX_USE_OLDSIZE", oldSize);
  Check(h, 1405, oldSize);
  SetDlgItemText(h, 1335, TextureFolder().c_str());
  SetDlgNumber(1104, SettingPolygonOffset(), 4);
  SetDlgNumber(1105, SettingShadowOffset(), 4);
  // The box says the opposite of the setting: it is checked when the buffer is not to be tried.
  // OnOK turns it round again.
  Check(h, 1194, !SettingTryPBuffer());
  SetDlgNumber(1112, SettingLightingIntensity(), 2);
  SetDlgNumber(1109, SettingAmbientIntensity(), 2);
  SetDlgNumber(1110, SettingTesselMaxDim(), 2);
  const int quality = SettingRenderQualityMask();
  // The two low bits pick one of four radio buttons and the bits 0x10 and 0x20 are separate boxes.
  // A mask of 0x12 selects 1269 and checks 1271.
  CheckRadioButton(h, 1267, 1270, 1267 + (quality & 3));
  Check(h, 1271, quality & 0x10);
  Check(h, 1272, quality & 0x20);
  SetDlgNumber(1391, SettingPixelCenterOffsetX(), 3);
  SetDlgNumber(1392, SettingPixelCenterOffsetY(), 3);
  // No stored program: the desktop's opener serves (the button shows nothing).
  std::string editor, viewer;
  RegReadStdString("JPEG-EDITOR", editor);
  RegReadStdString("pano_viewer", viewer);
  SetDlgItemText(h, 1004, editor.c_str());
  SetDlgItemText(h, 1006, viewer.c_str());
  SetTechnoChecks(SettingTechnoMask());
  SetDlgItemInt(h, 1108, static_cast<UINT>(SettingAnimationFrameRate()), true);
  SetDlgItemInt(h, 1111, static_cast<UINT>(SettingAnimationAAPasses()), true);
  SetDlgNumber(1113, SettingLightingIntensityAnim(), 2);
  std::string database;
  GetDatabaseFile(database);
  SetDlgItemText(h, 1049, database.c_str());
  Check(h, 1429, SettingUseLocalHelpFile());
  Check(h, 1427, SettingStatusBarClicks());
  Check(h, 1201, SettingScrollDirection() < 0);
  Check(h, 1426, SettingSwapYZKeys());
  Check(h, 1428, SettingFastRotationDraw());
  // The range comes before the position, since a trackbar limits its position to the range in
  // force.
  SendDlgItemMessage(h, 1048, TBM_SETRANGE, 0, MAKELPARAM(0, 9));
  SendDlgItemMessage(h, 1048, TBM_SETTICFREQ, 2, 0);
  SendDlgItemMessage(h, 1048, TBM_SETPOS, 1, SettingRotationSensitivity());

  // Microsoft Access is not offered: the running provider falls back to SQLite.
  if (DatabaseProvider > 1)
    DatabaseProvider = 0;
  // CheckDlgButton does not clear the other buttons of a group, so each of the three is set by
  // hand.
  Check(h, DatabaseProvider == 1 ? 1275 : 1277, true);
  Check(h, DatabaseProvider == 1 ? 1277 : 1275, false);
  Check(h, 1274, false);
  EnableWindow(GetDlgItem(h, 1274), false);
  // Reads the provider buttons, so it has to follow the checks above.
  UpdateProviderButtons();

  CenterOnParent(this);
  SetFocus(h);

  // The pages: each group box (not the list) starts one; the controls after it are chained to it.
  list = GetDlgItem(h, 1003);
  int count = 0;
  HWND current = nullptr;
  // Walks the children in sibling order, so the template must place each group box ahead of its
  // controls. Controls before the first box join no page.
  for (HWND child = GetWindow(h, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child == list)
      continue;
    if (IsGroupBox(child)) {
      // `pages` has 33 slots and the last is kept for the end mark. Clearing `current` keeps the
      // controls of a surplus box from joining the page before it.
      if (count >= 32) {
        current = nullptr;
        continue;
      }
      pages[count++] = child;
      current = child;
      SetWindowLongPtr(child, GWLP_USERDATA, 0);
      const std::string text = mdlt::Utf8FirstCharacters(GetWindowTextString(child), 31);
      // Entry i of the list must select pages[i], so the list has to keep the order in which
      // entries are added.
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
      continue;
    }
    const int id = GetDlgCtrlID(child);
    // OK and Cancel stay out of the chains and so remain visible on every page.
    if (!current || id == IDOK || id == IDCANCEL)
      continue;
    // Inserted right after the group box.
    SetWindowLongPtr(child, GWLP_USERDATA, GetWindowLongPtr(current, GWLP_USERDATA));
    // With A, B and C after a box, the links end up as box, C, B, A. The order is reversed, but
    // moving and showing do not depend on it.
    SetWindowLongPtr(current, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(child));
  }
  // This null ends the loops over `pages` in LayoutPages and ShowPage.
  pages[count] = nullptr;

  LayoutPages();
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(SettingsPage), 0);
  ShowPage();
  // Centred once more because LayoutPages has changed the size of the dialog.
  CenterOnParent(this);
  return true;
}

// Works in three steps: move each page beside the list, shrink or grow the dialog to end just past
// Cancel, then stretch the group boxes to the space left. It needs the finished chains and the
// null after the last page.
void cDlgSettings::LayoutPages()
{
  const RECT listRect = ChildRectInParent(hWnd, list);
  const int mx = listRect.left, my = listRect.top, w = listRect.right - listRect.left;
  for (int i = 0; pages[i]; ++i) {
    const RECT box = ChildRectInParent(hWnd, pages[i]);
    // The box lands one margin right of the list and level with its top. With a list at left 10
    // and 100 wide, a box at 300 gets dx = 20 + 100 - 300 = -180 and moves to 120. The whole chain
    // takes the same shift, so the controls keep their places inside the box.
    const int dx = 2 * mx + w - box.left, dy = my - box.top;
    ForPage(pages[i], [&](HWND control) {
      const RECT r = ChildRectInParent(hWnd, control);
      SetWindowPos(control, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
  }
  const HWND cancel = GetDlgItem(hWnd, IDCANCEL);
  if (!cancel)
    return;
  const RECT cancelScreen = WindowRect(cancel);
  const RECT self = WindowRect(hWnd);
  // Screen coordinates, so that subtracting the dialog's own left and top gives its outer size,
  // with a margin and the frame beyond Cancel.
  const int right = cancelScreen.right + mx + 2 * GetSystemMetrics(SM_CXBORDER) + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  const int bottom = cancelScreen.bottom + my + 2 * GetSystemMetrics(SM_CYBORDER) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
  SetWindowPos(hWnd, nullptr, 0, 0, right - self.left, bottom - self.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (!pages[0])
    return;
  const RECT first = ChildRectInParent(hWnd, pages[0]);
  const RECT cancelClient = ChildRectInParent(hWnd, cancel);
  // Only the boxes are resized here; each gets the right edge of Cancel and ends one margin above
  // it.
  for (int i = 0; pages[i]; ++i)
    SetWindowPos(pages[i], nullptr, first.left, first.top, cancelClient.right - first.left,
                 cancelClient.top - my - first.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void cDlgSettings::ShowPage()
{
  for (int i = 0; pages[i]; ++i)
    ForPage(pages[i], [&](HWND control) { ShowWindow(control, i == SettingsPage ? SW_SHOW : SW_HIDE); });
}

// Sets or clears all thirteen boxes, so bits absent from the mask are unchecked.
void cDlgSettings::SetTechnoChecks(int mask)
{
  for (int bit = 0; bit < 13; ++bit)
    Check(hWnd, kTechnoIds[bit], (mask >> bit) & 1);
}

// Answers 1 for MySQL, 2 for the disabled button 1274, and 0 for SQLite, also when none is
// checked.
int cDlgSettings::GetProvider()
{
  if (Checked(hWnd, 1275))
    return 1;
  return Checked(hWnd, 1274) ? 2 : 0;
}

// SQLite needs a database file and the others a data source, so only the matching button is
// enabled.
void cDlgSettings::UpdateProviderButtons()
{
  const bool sqlite = Checked(hWnd, 1277);
  EnableWindow(GetDlgItem(hWnd, 1355), !sqlite);
  EnableWindow(GetDlgItem(hWnd, 1356), sqlite);
}

// The path goes to the registry here; OnOK does not write it, so a later Cancel keeps the new
// program.
void cDlgSettings::BrowseImageEditor()
{
  cDlgOpenExe dialog;
  RegReadStdString("JPEG-EDITOR", dialog.path);
  if (!dialog.DoOpen(hWnd))
    return;
  RegWriteString("JPEG-EDITOR", dialog.path);
  SetDlgItemText(hWnd, 1004, dialog.path.c_str());
}

void cDlgSettings::BrowsePanoViewer()
{
  cDlgOpenExe dialog;
  RegReadStdString("pano_viewer", dialog.path);
  if (!dialog.DoOpen(hWnd))
    return;
  RegWriteString("pano_viewer", dialog.path);
  SetDlgItemText(hWnd, 1006, dialog.path.c_str());
}

// The folder takes effect in the running program and in the registry at once. An empty answer
// counts as cancelled.
void cDlgSettings::BrowseTextureFolder()
{
  const std::optional<std::string> folder = FolderChooser()(hWnd, "TEXTURE directory", TextureFolder());
  if (!folder || folder->empty())
    return;
  SetTextureFolder(*folder);
  RegWriteString("TEXTURE_DIRECTORY", *folder);
  SetDlgItemText(hWnd, 1335, folder->c_str());
}

// The new path is stored now, but the connection is reopened only when the dialog ends with OK.
void cDlgSettings::BrowseDatabaseFile()
{
  cDlgOpenSQlite dialog;
  GetDatabaseFile(dialog.path);
  if (!dialog.DoOpen(hWnd))
    return;
  RegWriteString("sqlite_file", dialog.path);
  databaseChanged = true;
  SetDlgItemText(hWnd, 1049, dialog.path.c_str());
}

void cDlgSettings::ConfigureOdbc()
{
  switch (GetProvider()) {
  case 1:
    // Data sources live in the user's odbc.ini (unixODBC's tools, or the desktop's ODBC manager).
    if (myConfirmMsg("%s", "Please setup the MySQL ODBC driver.\n\nData source name = MODELITH5"))
      databaseChanged = true;
    break;
  default: break; // Microsoft Access is not offered; SQLite needs no data source
  }
}

bool cDlgSettings::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case 1003:
    // Other notifications of the list are taken as handled without any action.
    if (code == LBN_SELCHANGE) {
      SettingsPage = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
      if (SettingsPage >= 0)
        ShowPage();
    }
    return true;
  case 1004: BrowseImageEditor(); return true;
  case 1006: BrowsePanoViewer(); return true;
  case 1274:
  case 1275:
  case 1277:
    UpdateProviderButtons();
    // A click counts as a change even on the provider already chosen, so OK then reopens the
    // connection.
    databaseChanged = true;
    return true;
  case 1334: BrowseTextureFolder(); return true;
  case 1355: ConfigureOdbc(); return true;
  case 1356: BrowseDatabaseFile(); return true;
  // 96 is 32 + 64, bits 5 and 6: boxes 1365 and 1366 are checked and the other eleven cleared.
  case 1361: SetTechnoChecks(96); return true;
  case IDOK:
  case IDYES: OnOK(); return true;
  case IDCANCEL:
  case IDCLOSE: OnCancel(); return true;
  default: (void)control; return false;
  }
}

// The order is fixed: write every control, load the settings, reopen the database if needed, and
// close last.
void cDlgSettings::OnOK()
{
  const HWND h = hWnd;
  const auto writeBool = [h](const char *name, int id) { RegWriteBool(name, Checked(h, id)); };
  RegWriteDouble("CURSOR_STEP_2D", Number(h, 1106));
  RegWriteDouble("CURSOR_STEP_3D", Number(h, 1107));
  int units = ComboSelection(h, 1002);
  // No selection reads as -1 and falls back to [mm]. The two boxes below do the same with
  // perspective and "Blue".
  if (units < 0 || units >= 3)
    units = 2;
  RegWriteInt("UNITS", units);
  ProgramSettings().units = units;
  RegWriteInt("MASK_DECORS", Integer(h, 1249));
  RegWriteString("DECORS_LIBRARIES", GetItemTextString(1250, 255));
  RegWriteString("PREFIX_DECORS", GetItemTextString(1252, 31));
  RegWriteInt("TUNE_PRINT_METHOD", Checked(h, 1199) ? 1 : 0);
  RegWriteDouble("TUNE_LINE_WIDTH_PRINTING", Number(h, 1251));
  RegWriteDouble("TUNE_NUMBERING_SCALE", Number(h, 1001));
  writeBool("TUNE_FOOTINCH_METRIC", 1198);
  writeBool("TUNE_BAKFILE", 1202);
  writeBool("VISI_XOR_MODE", 1196);
  writeBool("VISI_WHITE_ON_BLACK", 1197);
  writeBool("DRAW_ONLY_VOLUME_SEL", 1200);
  int projection = ComboSelection(h, 1005);
  if (projection < 0 || projection >= 2)
    projection = 0;
  RegWriteInt("INITIAL_PROJECTION", projection);
  ProgramSettings().initialProjection = projection;
  int colours = ComboSelection(h, 1027);
  if (colours < 0 || colours >= 6)
    colours = 1;
  RegWriteInt("TOOLBAR_CLR", colours);
  RegWriteInt("BUTTON_RELIEF", Checked(h, 1330) ? 0 : Checked(h, 1332) ? 2 : 1);
  writeBool("MENU_SKIN", 1410);
  writeBool("MENU_UPPERCASE", 1411);
  RegWriteDouble("TUNE_TEXTURE_SCALE", Number(h, 1103));
  writeBool("TEX_QUALITY_2D", 1232);
  writeBool("TEX_QUALITY_3D", 1233);
  writeBool("TEX_USE_NTDLG", 1404);
  writeBool("TEX_USE_OLDSIZE", 1405);
  RegWriteDouble("TUNE_POLYGON_OFFSET", Number(h, 1104));
  RegWriteDouble("TUNE_SHADOW_OFFSET", Number(h, 1105));
  RegWriteBool("TUNE_TRY_PBUFFER", !Checked(h, 1194));
  RegWriteDouble("K_LIGHTING_INTENSITY", Number(h, 1112));
  RegWriteDouble("AMBIENT_LIGHTING_INTENSITY", Number(h, 1109));
  RegWriteDouble("RENDERING_TESSEL_MAXDIM", Number(h, 1110));
  // Rebuilds the mask split up in OnInitDialog: 1269 with 1272 gives 2 | 0x20 = 0x22. With no
  // radio button checked the low bits are 0.
  int quality = Checked(h, 1268) ? 1 : Checked(h, 1269) ? 2 : Checked(h, 1270) ? 3 : 0;
  if (Checked(h, 1271))
    quality |= 0x10;
  if (Checked(h, 1272))
    quality |= 0x20;
  RegWriteInt("RENDERING_QUALITY_MASK", quality);
  RegWriteDouble("PIXEL_CENTER_OFFSET_X", Number(h, 1391));
  RegWriteDouble("PIXEL_CENTER_OFFSET_Y", Number(h, 1392));
  int techno = 0;
  // The inverse of SetTechnoChecks; boxes 1359 and 1363 alone give 1 + 8 = 9.
  for (int bit = 0; bit < 13; ++bit)
    if (Checked(h, kTechnoIds[bit]))
      techno |= 1 << bit;
  RegWriteInt("TECHNO_MASK", techno);
  ProgramSettings().technoMask = static_cast<uint32_t>(techno);
  RegWriteInt("ANI_FRAME_FREQ", Integer(h, 1108));
  RegWriteInt("ANI_AA_COUNT", Integer(h, 1111));
  RegWriteDouble("K_LIGHTING_INTENSITY_ANIM", Number(h, 1113));
  const int provider = GetProvider();
  RegWriteInt("DB_PROVIDER", provider);
  // Set before the reopening below, so that the new provider is already in place by then.
  DatabaseProvider = provider;
  writeBool("USE_LOCAL_HELP_FILE", 1429);
  writeBool("ENABLE_STATUSCLICK", 1427);
  writeBool("TUNE_INVSCROLL", 1201);
  writeBool("EXCHG_YZ_KEYS", 1426);
  writeBool("FAST_ROT_DRAW_MODE", 1428);
  RegWriteInt("K_ROT_DRAW_MODE", static_cast<int>(SendDlgItemMessage(h, 1048, TBM_GETPOS, 0, 0)));

  // Must follow the last registry write, or the program would go on with older values.
  LoadAllSettings(); // also the colour scheme and the dialog brush

  if (databaseChanged)
    ReopenDatabaseConnection();
  EndDialog(IDOK);
}
