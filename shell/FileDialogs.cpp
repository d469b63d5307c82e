// File dialogs: filters, initial and last folders, the Qt dialog behind them.
#include "FileDialogs.h"

#include "MenuUtils.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "TextUtils.h"
#include "Utf8Text.h"
#include "WinMenu.h"
#include "WinQt.h"
#include "WinRegistered.h"
#include "cRegistry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

#include <filesystem>
#include <mutex>

#include <unistd.h>

namespace {

// A regular file the user may run.
bool IsExecutableFile(const std::string &path)
{
  // The error_code overload makes a missing or unreachable path answer false instead of throwing.
  // The regular-file test comes first because folders usually carry the execute permission too and
  // would pass access() alone.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// The function-local static is built at first use, so a setter may run before this unit's globals
// would be ready; the accessors below work the same way. An empty function means that the Qt
// dialog is used.
FileChooser &InstalledChooser()
{
  static FileChooser chooser;
  return chooser;
}

std::string &DialogFolder()
{
  static std::string folder;
  return folder;
}

std::function<std::string()> &ImportFilterBuilder()
{
  static std::function<std::string()> builder;
  return builder;
}

std::function<std::vector<std::pair<std::string, std::string>>()> &ExportFormatLister()
{
  static std::function<std::vector<std::pair<std::string, std::string>>()> lister;
  return lister;
}

std::function<std::string()> &TextureFolderSource()
{
  static std::function<std::string()> source;
  return source;
}

// The system's form of a filter list.
std::string SystemFilter(const std::vector<FileFilter> &entries)
{
  // The NULs go in with push_back because appending "\0" as a C string would add nothing. One
  // entry {"A", "*.a"} becomes A, NUL, *.a, NUL, NUL; an empty list becomes a single NUL, which
  // ParseFileFilter reads back as no entries.
  std::string s;
  for (const auto &[description, patterns] : entries) {
    s += description;
    s.push_back('\0');
    s += patterns;
    s.push_back('\0');
  }
  s.push_back('\0');
  return s;
}

std::optional<FileDialogAnswer> RunQtDialog(const FileDialogRequest &request)
{
  auto dialog = MakeQtFileDialog(request);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
    return std::nullopt;
  FileDialogAnswer answer;
  answer.path = dialog->selectedFiles().front().toStdString();
  answer.filterIndex = QtDialogFilterNumber(*dialog);
  return answer;
}

// The patterns of a filter entry, ';'-separated, without surrounding blanks or empty ones.
std::vector<std::string> SplitPatterns(std::string_view patterns)
{
  std::vector<std::string> out;
  size_t at = 0;
  // For "*.BMP; *.GIF" (12 characters) the first piece ends at 5 and the next starts at 6; no
  // further ';' is found, so end is 12, at becomes 13 and the loop stops. An empty text gives one
  // empty piece, which is dropped.
  while (at <= patterns.size()) {
    size_t end = patterns.find(';', at);
    if (end == std::string_view::npos)
      end = patterns.size();
    std::string_view one = patterns.substr(at, end - at);
    while (!one.empty() && one.front() == ' ')
      one.remove_prefix(1);
    while (!one.empty() && one.back() == ' ')
      one.remove_suffix(1);
    if (!one.empty())
      out.emplace_back(one);
    at = end + 1;
  }
  return out;
}

} // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view s)
{
  std::vector<FileFilter> out;
  size_t at = 0;
  // Reads up to the next NUL and steps past it. Without a NUL it takes the rest and leaves `at` at
  // the size, which the loop below treats as the end.
  auto next = [&](std::string *text) {
    const size_t end = s.find('\0', at);
    *text = std::string(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? s.size() : end + 1;
  };
  // An empty description marks the end, which is how the closing NUL is recognised. A text that
  // stops right after its last patterns, without that NUL, is read just as well.
  while (at < s.size() && s[at] != '\0') {
    FileFilter entry;
    next(&entry.first);
    if (at >= s.size())
      break; // a description without patterns ends the list
    next(&entry.second);
    out.push_back(std::move(entry));
  }
  return out;
}

bool FileFilterMatches(std::string_view patterns, std::string_view name)
{
  for (const std::string &one : SplitPatterns(patterns))
    // "*.*" stands for every name, with or without a dot.
    if (one == "*.*" || WildcardMatchNoCase(one, name))
      return true;
  return false;
}

std::string CaseBlindPattern(std::string_view pattern)
{
  std::string out;
  for (char c : pattern) {
    // Only ASCII letters give two different forms here. Digits, '*', '.' and the bytes of UTF-8
    // characters have lower equal to upper and are copied as they are, so "a7" becomes "[aA]7".
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char upper = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (lower != upper)
      out += std::string("[") + lower + upper + "]";
    else
      out.push_back(c);
  }
  return out;
}

int QtDialogFilterNumber(const QFileDialog &dialog)
{
  // With the filter details hidden, the dialog answers the chosen type by its shown text, which is
  // none of its filters: the type list's position is the reliable answer.
  int index = dialog.nameFilters().indexOf(dialog.selectedNameFilter());
  // The list position counts from 0 and the answer from 1, so position 2 answers 3. A position
  // outside the filters, or no type list at all, ends as -1 and answers 1.
  if (index < 0)
    if (const auto *types = dialog.findChild<QComboBox *>("fileTypeCombo"))
      index = types->currentIndex() < dialog.nameFilters().size() ? types->currentIndex() : -1;
  return index < 0 ? 1 : index + 1;
}

void SetFileChooser(FileChooser chooser) { InstalledChooser() = std::move(chooser); }

std::unique_ptr<QFileDialog> MakeQtFileDialog(const FileDialogRequest &request)
{
  auto dialog = std::make_unique<QFileDialog>(request.owner ? mdlt::win::WidgetOfWindow(request.owner) : nullptr);
  // Qt's own dialog is required: the Help button below and QtDialogFilterNumber look up its child
  // widgets, which a native dialog would not offer.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  dialog->setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.title.empty())
    dialog->setWindowTitle(QString::fromStdString(request.title));
  // Qt expects the patterns in parentheses, separated by blanks: "Textures" with "*.BMP;*.GIF"
  // becomes "Textures (*.[bB][mM][pP] *.[gG][iI][fF])". "*.*" is turned into "*" because Qt's
  // match would otherwise demand a dot in the name.
  QStringList filters;
  for (const auto &[description, patterns] : request.filters) {
    QString blind;
    for (const std::string &one : SplitPatterns(patterns))
      blind += (blind.isEmpty() ? "" : " ") + QString::fromStdString(one == "*.*" ? "*" : CaseBlindPattern(one));
    filters << QString::fromStdString(description) + " (" + blind + ")";
  }
  if (!filters.isEmpty())
    dialog->setNameFilters(filters);
  // AllDirs keeps the folders listed whatever the name filters say, so the user can still move
  // around.
  if (request.executablesOnly)
    dialog->setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
  // The folder is set before the proposed name: when that name is a full path, selectFile moves
  // the dialog to the path's own folder, and the reverse order would undo this.
  dialog->setDirectory(QString::fromStdString(request.folder));
  if (!request.proposedName.empty())
    dialog->selectFile(QString::fromStdString(request.proposedName));
  if (request.helpButton) {
    if (auto *buttons = dialog->findChild<QDialogButtonBox *>()) {
      QPushButton *help = buttons->addButton(QDialogButtonBox::Help);
      // The handle is copied for the lambda because the button can be clicked after `request`,
      // which is only a reference here, is gone.
      HWND owner = request.owner;
      QObject::connect(help, &QPushButton::clicked, [owner] {
        if (owner)
          mdlt::win::SendMessage(owner, FileDialogHelpMessage(), 0, 0);
      });
    }
  }
  return dialog;
}

UINT FileDialogHelpMessage() { return RegisterWindowMessage("commdlg_help"); }

std::string FileDialogFolder()
{
  // The working folder is fetched only while no folder is known. If that fails, the text stays
  // empty and the next call tries again.
  if (DialogFolder().empty()) {
    std::error_code ec;
    DialogFolder() = std::filesystem::current_path(ec).string();
  }
  return DialogFolder();
}

void SetFileDialogFolder(const std::string &folder) { DialogFolder() = folder; }

void SetImportFilterBuilder(std::function<std::string()> builder) { ImportFilterBuilder() = std::move(builder); }

void SetExportFormatLister(std::function<std::vector<std::pair<std::string, std::string>>()> lister)
{
  ExportFormatLister() = std::move(lister);
}

void SetTextureFolderSource(std::function<std::string()> source) { TextureFolderSource() = std::move(source); }

// ---- cDlgOpenFile ----

std::optional<std::string> cDlgOpenFile::GetInitialDir() { return std::nullopt; }

// `path` is both the proposal and the result. The members are written only once the answer has
// passed every check, so a cancelled or refused dialog leaves path, fileTitle and filterIndex as
// they were, and the dialog folder does not move.
bool cDlgOpenFile::Run(HWND owner, bool save)
{
  FileDialogRequest request;
  request.save = save;
  request.owner = owner;
  request.filters = ParseFileFilter(GetFilter());
  request.folder = GetInitialDir().value_or(FileDialogFolder());
  request.proposedName = path;
  request.title = mdlt::Utf8Cut(title, 80);
  // Must be read after GetFilter() above, since cDlgOpenAny::GetFilter clears `help` when it makes
  // its default filter.
  request.helpButton = help;
  request.executablesOnly = ExecutablesOnly();
  const FileChooser &chooser = InstalledChooser();
  const std::optional<FileDialogAnswer> answer = chooser ? chooser(request) : RunQtDialog(request);
  if (!answer || answer->path.empty())
    return false;
  // The listing alone is not enough: an installed chooser may answer a file that is not
  // executable, so the choice is tested again.
  if (request.executablesOnly && !IsExecutableFile(answer->path))
    return false;
  path = answer->path;
  const std::filesystem::path chosen(answer->path);
  if (!save)
    fileTitle = chosen.filename().string();
  filterIndex = answer->filterIndex;
  // The next dialog that starts in "the current folder" opens here.
  SetFileDialogFolder(chosen.parent_path().string());
  return true;
}

// An exception from the filter, the folder lookup or the chooser is answered like a cancel.
bool cDlgOpenFile::DoOpen(HWND owner)
{
  try {
    return Run(owner, false);
  } catch (...) {
    return false;
  }
}

bool cDlgOpenFile::DoSave(HWND owner) { return Run(owner, true); }

// It stores the folder shared by all dialogs, not the one in `path`, so call it right after a
// successful DoOpen or DoSave, before another dialog moves that folder.
void cDlgOpenFile::SaveLastDir()
{
  const std::string folder = FileDialogFolder();
  if (folder.empty())
    return;
  RegWriteString(GetLastDirValue(), folder);
}

// ---- The family ----

std::string cDlgOpenMdltFile::GetFilter() { return SystemFilter({{"Modelith Project (*.320)", "*.320"}}); }

// GetLastDirValue is virtual, so the template dialog inherits this search but looks under its own
// TPL_LAST_DIR.
std::optional<std::string> cDlgOpenMdltFile::GetInitialDir()
{
  // The last folder used while it exists, else the user's documents (never the program's data).
  std::string stored;
  std::error_code ec;
  if (RegReadStdString(GetLastDirValue(), stored) && !stored.empty() && std::filesystem::is_directory(stored, ec))
    return stored;
  const std::filesystem::path documents = mdlt::UserDocumentsDir();
  return documents.empty() ? ProgramFolder() : documents.string();
}

std::string TemplateDialogTitle(HMENU menu) { return MenuDialogTitle(menu, kNewFromTemplateCommand, " - "); }

std::string MenuDialogTitle(HMENU menu, UINT command, const char *separator)
{
  std::string found;
  const int count = GetMenuItemCount(menu);
  // The first item that yields a text wins. With " - " as separator, a popup "&File" holding "New"
  // gives "&File - New", and the cleaning below takes out the '&'.
  for (int i = 0; i < count && found.empty(); ++i) {
    auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    if (item->submenu) {
      std::string inner;
      if (MenuPathOfCommand(item->submenu, command, inner, true))
        found = mdlt::Utf8Cut(item->text, 49) + separator + inner;
    } else if (item->id == command) {
      found = item->text;
    }
  }
  // Cleaning comes before the cut, so removed marks do not use up the 80 characters.
  MenuTextClean(found, true);
  return mdlt::Utf8Cut(found, 80);
}

// This overload hides the base Run(HWND, bool) but does not override it; DoOpen still calls the
// base one, so there is no recursion.
bool cDlgOpenMdltTemplate::Run(HWND mainWindow)
{
  title = TemplateDialogTitle(GetMenu(mainWindow));
  if (!DoOpen(mainWindow))
    return false;
  SaveLastDir();
  return true;
}

std::string cDlgOpenMDB::GetFilter()
{
  // Values 0 and 3 select SQLite, 2 selects MDB, and others, such as 1, list every file.
  int32_t provider = 0;
  RegReadBinary("DB_PROVIDER", &provider, sizeof provider);
  if (provider == 0 || provider == 3)
    return SystemFilter({{"SQLite files (*.db3)", "*.db3"}});
  if (provider == 2)
    return SystemFilter({{"MBD files (*.MDB)", "*.MDB"}});
  return SystemFilter({{"Database file (*.*)", "*.*"}});
}

std::string cDlgOpenExe::GetFilter() { return SystemFilter({{"Executable", "*"}}); }

std::string cDlgOpenImage::GetFilter()
{
  // The order fixes what filterIndex answers: 1 for JPG, 2 for BMP, 6 for all files. An entry
  // inserted in the middle shifts the later numbers.
  return SystemFilter({{"JPG JPEG - JPG", "*.JPG"},
                       {"BMP Windows Bitmap", "*.BMP"},
                       {"GIF Compuserve", "*.GIF"},
                       {"JIF JPEG - JFIF", "*.JIF"},
                       {"ICO Windows Icons", "*.ICO"},
                       {"*.*", "*.*"}});
}

std::string cDlgSaveJPG::GetFilter() { return SystemFilter({{"Jpeg image .JPG", "*.JPG"}}); }

std::string cDlgOpenSQlite::GetFilter() { return SystemFilter({{"SQLITE3 .DB3", "*.DB3"}}); }

std::string cDlgSaveTex::GetFilter() { return SystemFilter({{"TEXTURE.TEX", "*.TEX"}}); }

std::optional<std::string> cDlgSaveTex::GetInitialDir() { return ProgramFolder() + "/TEXTURE"; }

std::string cDlgChooseTextureEx::GetFilter()
{
  return SystemFilter({{"Textures", "*.BMP;*.GIF;*.ICO;*.JIF;*.JPG;*.TEX"}});
}

std::optional<std::string> cDlgChooseTextureEx::GetInitialDir()
{
  // The source is asked at each call, so a changed texture folder takes effect at the next dialog.
  // Calling an empty std::function would throw, hence the test.
  std::string folder = TextureFolderSource() ? TextureFolderSource()() : std::string();
  return folder.empty() ? ProgramFolder() : folder;
}

std::string cDlgChooseIMPORT::GetFilter()
{
  // The builder's text is kept per object. The fallback is not stored, so a later call asks the
  // builder again.
  if (generatedFilter.empty() && ImportFilterBuilder())
    generatedFilter = ImportFilterBuilder()();
  if (generatedFilter.empty())
    return SystemFilter({{"Files... ( .* )", "*.*"}});
  return generatedFilter;
}

std::string cDlgChooseEXPORT::GetFilter()
{
  static std::once_flag built;
  static std::string filter;
  // The lister must be installed before the first call, as a later one is never consulted. A
  // format ("Name", "EXT") becomes "Name ( .EXT )" with "*.EXT", starting at entry 3.
  std::call_once(built, [] {
    std::vector<FileFilter> entries = {{"Wavefront.OBJ", "*.OBJ"}, {"Autocad.DXF", "*.DXF"}};
    if (ExportFormatLister())
      for (const auto &[description, extension] : ExportFormatLister()())
        entries.push_back({description + " ( ." + extension + " )", "*." + extension});
    filter = SystemFilter(entries);
  });
  return filter;
}

void cDlgOpenAny::SetFilter(const std::string &description, const std::string &patterns)
{
  help = false;
  // Even two empty texts give a non-empty filter of three NULs, so GetFilter keeps it and the
  // dialog opens without file types.
  generatedFilter = SystemFilter({{description, patterns}});
}

std::string cDlgOpenAny::GetFilter()
{
  if (generatedFilter.empty()) {
    help = false;
    generatedFilter = SystemFilter({{"Files... ( .* )", "*.*"}});
  }
  return generatedFilter;
}
