// Benchmark: the library browser over a library of 10,000 3D objects.
// - Its first screen with thumbnails (the form opened, its list filled, the preview and the
//   visible items drawn, no thumbnail and no object list kept yet) against rendering and reading back the same
//   visible thumbnails alone (their objects already read), in the same run. Goal <= 1.5.
// - The browser of a page opened again by its command (the form kept hidden when it closed, shown
//   again with its visible items drawn) and scrolling back over rows it showed, each
//   against the sqlite3 program reading those rows' Ref and blob (SELECT Ref, Data3D ... ORDER BY
//   1 LIMIT n to /dev/null). Goal <= 1: the thumbnails are kept for the session by object version,
//   and the object list and the kept thumbnails are taken without reading while the database is
//   unchanged.
// - For information: a scroll through every item (each drawn once with its thumbnail) against the
//   sqlite3 read of every row, and the first screen in a new process once this run filled the GL
//   driver's shader cache (the studio's first screen after its first run) against the thumbnails
//   alone.
// The GL driver keeps the shaders it compiles in its disk cache (under XDG_CACHE_HOME, which this run
// points at a folder of its own, new at each run, unless MESA_SHADER_CACHE_DIR names another).
//   data_library_browser_bench [objects]
//   data_library_browser_bench --first-screens n [objects]
// The second form opens the first screen n times (its thumbnails forgotten before each) and the
// visible thumbnails alone as often, in turns, and prints both medians and their ratio: a steadier
// reading of the first row, and a loop to profile.
#include "DatabaseConnection.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "LibraryManagement.h"
#include "LibraryStorage.h"
#include "OffscreenRender.h"
#include "cDIBDC.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cDB_sqlite.h"
#include "cDlgLoadArchive.h"
#include "cMatrix3D.h"
#include "cRegistry.h"
#include "cVIEW_PARAM2D.h"

#include "LibraryBrowserWindows.h"
#include "cWin.h"
#include "../../pages/tests/TestGraphPage.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Draws items [first, last) of the browser's list as the list would, each into the picture the
// list keeps for its items.
void DrawItems(cDlgLoadArchive &browser, int first, int last, int height)
{
  static cItemPicture picture;
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  for (int i = first; i < last; ++i) {
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = kLibraryListId;
    draw.itemID = UINT(i);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = list;
    draw.rcItem = RECT{0, 0, 240, height};
    picture.Draw(browser.hWnd, &draw, RGB(0, 0, 0));
  }
}

// Opens the browser over the library the run made and draws its visible items; answers the number
// of items drawn.
int FirstScreen(cDlgLoadArchiveModeless &browser, int &height, double *formSeconds = nullptr)
{
  const double form = Seconds([&] { browser.CreateModeless(229, nullptr); });
  if (formSeconds)
    *formSeconds = form;
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  RECT client{0, 0, 0, 0};
  GetClientRect(list, &client);
  height = std::max(1, int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
  const int visible = std::max(1, int(client.bottom / height) + 1);
  DrawItems(browser, 0, visible, height);
  return visible;
}

// The page whose command opens the browser (a 3D page of its own window).
class cBenchPage : public cTestGraphPage {};

constexpr const char *kLaterOpening = "--first-screen-of-a-later-run";
constexpr const char *kFirstScreens = "--first-screens";

double Median(std::vector<double> values)
{
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The first screen in a new process (started by the run with kLaterOpening, its user folders and
// library in place): prints its time in seconds, or nothing when the library cannot be opened.
int TimeLaterFirstScreen(const std::filesystem::path &folder)
{
  cDB_sqlite db((folder / "bench.db3").string());
  if (!db.Connect())
    return 1;
  SetDatabaseConnection(&db);
  AddLibraryResources();
  RegWriteString("CURRENT_LIBRARY_3D", "BENCH");
  RegWriteBool("LoadObjDlg_Prev3D", true);
  cDlgLoadArchiveModeless browser(true, nullptr);
  int height = 60;
  const double seconds = Seconds([&] { FirstScreen(browser, height); });
  DestroyWindow(browser.hWnd);
  SetDatabaseConnection(nullptr);
  std::printf("%.6f\n", seconds);
  return 0;
}

// Runs this program again with kLaterOpening; its time in seconds, or a negative number.
double LaterFirstScreen()
{
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.string().find('\'') != std::string::npos)
    return -1;
  std::string command = "'";
  command.append(self.string()).append("' ").append(kLaterOpening).append(" 2>/dev/null");
  FILE *child = popen(command.c_str(), "r");
  if (!child)
    return -1;
  double seconds = -1;
  if (std::fscanf(child, "%lf", &seconds) != 1)
    seconds = -1;
  return pclose(child) == 0 ? seconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
  const bool later = argc > 1 && std::string(argv[1]) == kLaterOpening;
  const bool repeated = argc > 2 && std::string(argv[1]) == kFirstScreens;
  const int openings = repeated ? std::max(1, std::atoi(argv[2])) : 0;
  const char *objectCount = repeated ? (argc > 3 ? argv[3] : nullptr) : (argc > 1 && !later ? argv[1] : nullptr);
  const int objects = objectCount ? std::max(10, std::atoi(objectCount)) : 10000;
  if (later) {
    // The run that started this one set the user folders (in its own folder) and put its library
    // in place.
    const char *config = getenv("XDG_CONFIG_HOME");
    if (!config)
      return 1;
    QApplication app(argc, argv);
    RegisterElements3D();
    RegisterOglDrawModes();
    return TimeLaterFirstScreen(std::filesystem::path(config).parent_path());
  }
  // Qt ends the process where it finds no display, past the removal of the run's folder below.
  if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "no display: set DISPLAY or QT_QPA_PLATFORM (offscreen)\n");
    return 1;
  }
  // The user's settings and data stay out of reach: every user folder is one of the run's own, in
  // a new folder of this run (two runs at once do not share one).
  std::string pattern = (std::filesystem::temp_directory_path() / "library_browser_bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "no folder for the run\n");
    return 1;
  }
  const std::filesystem::path folder = pattern;
  // Gone at every return, after everything that may still write in it (made after this).
  struct Removed {
    std::filesystem::path folder;
    ~Removed()
    {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } removed{folder};
  for (const char *name : {"config", "data", "cache", "runtime"}) {
    std::filesystem::create_directories(folder / name);
    std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
  }
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
  QApplication app(argc, argv);
  RegisterElements3D();
  RegisterOglDrawModes();
  const std::string file = (folder / "bench.db3").string();
  cDB_sqlite db(file);
  if (!db.Connect() || !db.CreateLibTable("BENCH", true)) {
    std::fprintf(stderr, "no library\n");
    return 1;
  }
  SetDatabaseConnection(&db);
  AddLibraryResources();
  db.ExecuteSQL("BEGIN");
  for (int i = 0; i < objects; ++i) {
    cAtomBox box;
    cMatrix3D m;
    Matrix3DIdentity(m);
    Matrix3DScale(m, 1 + i % 17, 1 + i % 5, 1 + i % 11);
    box.Transform3D(m);
    char name[32];
    std::snprintf(name, sizeof name, "OBJ%05d", i);
    float scale = 0;
    SaveArchiveObject(box, true, "BENCH", name, scale, false);
  }
  db.ExecuteSQL("COMMIT");
  RegWriteString("CURRENT_LIBRARY_3D", "BENCH");
  RegWriteBool("LoadObjDlg_Prev3D", true);

  // The sqlite3 program reading the first `rows` rows (all when 0), Ref and blob.
  const auto sqliteRead = [&](int rows) {
    std::string command = "sqlite3 '" + file + "' 'SELECT Ref, Data3D FROM BENCH ORDER BY 1";
    if (rows > 0)
      command += " LIMIT " + std::to_string(rows);
    command += "' >/dev/null";
    return Seconds([&] {
      if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "sqlite3 failed\n");
    });
  };
  const double sqliteAll = sqliteRead(0);

  // The drawing state both sides use made first (the preview's context, the tile buffer at the
  // size of a screen of pictures, the shaders): one opening whose thumbnails and object list are
  // then forgotten.
  {
    cDlgLoadArchiveModeless warm(true, nullptr);
    int warmHeight = 60;
    FirstScreen(warm, warmHeight);
    DestroyWindow(warm.hWnd);
  }
  cDlgLoadArchive::ForgetKeptThumbnails();
  cDlgLoadArchiveModeless browser(true, nullptr);
  int visible = 0, height = 60;
  double firstForm = 0;
  const double first = Seconds([&] { visible = FirstScreen(browser, height, &firstForm); });
  const int pictureSize = ThumbnailLayout(0, 0, height).pictureSize;

  // The visible thumbnails alone: their objects read beforehand, rendered and read back.
  std::vector<std::string> refs;
  for (int i = 0; i < visible; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "OBJ%05d", i);
    refs.emplace_back(name);
  }
  std::vector<std::unique_ptr<cAtom>> read = LoadLibraryObjects(true, "BENCH", refs);
  std::vector<std::unique_ptr<cDIBDC>> pictures;
  std::vector<cAtom *> elements;
  std::vector<cDIBDC *> dibs;
  for (auto &object : read) {
    pictures.push_back(std::make_unique<cDIBDC>());
    if (!object || !pictures.back()->Create(pictureSize, pictureSize))
      continue;
    elements.push_back(object.get());
    dibs.push_back(pictures.back().get());
  }
  const float scale = Current2DScale;
  Current2DScale = 1.0f;
  const double alone = Seconds([&] { RenderViewsToDIBs(true, elements, dibs); });
  Current2DScale = scale;
  if (repeated) {
    DestroyWindow(browser.hWnd);
    std::vector<double> screens, alones;
    for (int i = 0; i < openings; ++i) {
      // What the last closing posted handled, then a pause as a user's before the next opening:
      // the context that closing asks for ahead is made by then (opened at once, the next form
      // would wait for it).
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      cDlgLoadArchive::ForgetKeptThumbnails();
      cDlgLoadArchiveModeless again(true, nullptr);
      int againHeight = 60;
      screens.push_back(Seconds([&] { FirstScreen(again, againHeight); }));
      // As above: the thumbnails alone while the form is open, before its closing.
      Current2DScale = 1.0f;
      alones.push_back(Seconds([&] { RenderViewsToDIBs(true, elements, dibs); }));
      Current2DScale = scale;
      DestroyWindow(again.hWnd);
    }
    const double screen = Median(screens), thumbnails = Median(alones);
    std::printf("%d first screens with thumbnails, median %.3f ms: ratio %.3f against the median of rendering and "
                "reading back their thumbnails alone, %.3f ms\n",
                openings, screen * 1e3, screen / thumbnails, thumbnails * 1e3);
    SetDatabaseConnection(nullptr);
    return 0;
  }

  // Rows shown by this opening, to scroll back over in the next.
  const int shownRows = std::min(objects, 500);
  DrawItems(browser, 0, shownRows, height);
  DestroyWindow(browser.hWnd);

  // The browser of a page opened again by its command (the page's toggle, the form shown), after
  // an opening closed: its first screen, then back from the last row shown to the first.
  cBenchPage page;
  std::string pageError;
  if (!page.Open(pageError, 600)) {
    std::fprintf(stderr, "no page: %s\n", pageError.c_str());
    return 1;
  }
  // The first opening shown and painted (what it posted handled) before it closes.
  cLibraryBrowserWindows windows;
  windows.ToggleLibraryBrowser(page);
  QCoreApplication::processEvents();
  const double firstClosing = Seconds([&] {
    windows.ToggleLibraryBrowser(page);
    QCoreApplication::processEvents();
  });
  const uint64_t readBefore = cDlgLoadArchive::ThumbnailWork().objectsRead;
  double form = 0;
  cDlgLoadArchiveModeless *again = nullptr;
  const double reopened = Seconds([&] {
    form = Seconds([&] { windows.ToggleLibraryBrowser(page); });
    again = dynamic_cast<cDlgLoadArchiveModeless *>(WinMapFind(windows.BrowserWindow(page)));
    if (again)
      DrawItems(*again, 0, visible, height);
  });
  // What the opening posted (the preview's first picture, the form's paint), for information.
  const double reopenedPosted = Seconds([] { QCoreApplication::processEvents(); });
  if (!again) {
    std::fprintf(stderr, "the page's browser did not open\n");
    return 1;
  }
  DrawItems(*again, visible, shownRows, height);
  double back = 0;
  for (int i = shownRows - 1; i >= 0; --i)
    back += Seconds([&] { DrawItems(*again, i, i + 1, height); });
  const uint64_t readAgain = cDlgLoadArchive::ThumbnailWork().objectsRead - readBefore;
  windows.ToggleLibraryBrowser(page);
  // The same opening with a new form (the kept one forgotten), for information.
  windows.ForgetKeptBrowsers();
  QCoreApplication::processEvents();
  const double freshForm = Seconds([&] {
    windows.ToggleLibraryBrowser(page);
    if (auto *fresh = dynamic_cast<cDlgLoadArchiveModeless *>(WinMapFind(windows.BrowserWindow(page))))
      DrawItems(*fresh, 0, visible, height);
  });
  const double freshPosted = Seconds([] { QCoreApplication::processEvents(); });
  windows.ToggleLibraryBrowser(page);
  windows.ForgetKeptBrowsers();
  const double sqliteVisible = sqliteRead(visible), sqliteShown = sqliteRead(shownRows);

  // Every item once, in a browser of its own (its pictures past those kept are drawn).
  cDlgLoadArchiveModeless through(true, nullptr);
  through.CreateModeless(229, nullptr);
  const double scroll = Seconds([&] { DrawItems(through, 0, objects, height); });
  DestroyWindow(through.hWnd);
  SetDatabaseConnection(nullptr);
  const double laterRun = LaterFirstScreen();
  std::filesystem::remove_all(folder);

  std::printf("%d objects, sqlite3 read of every Ref and blob %.1f ms; of the %d visible rows %.1f ms; of the %d "
              "rows shown %.1f ms\n",
              objects, sqliteAll * 1e3, visible, sqliteVisible * 1e3, shownRows, sqliteShown * 1e3);
  std::printf("first screen with thumbnails, %d items, %.1f ms (the form, its list and preview %.1f ms): ratio %.3f "
              "against rendering and reading back its thumbnails alone, %.1f ms (goal <= 1.5)\n",
              visible, first * 1e3, firstForm * 1e3, first / alone, alone * 1e3);
  std::printf("first screen of the browser opened again, %.1f ms (the form and its list %.1f ms): ratio %.3f against "
              "the sqlite3 read of its rows (goal <= 1)\n",
              reopened * 1e3, form * 1e3, reopened / sqliteVisible);
  std::printf("first screen of the browser opened again with a new form, %.1f ms: ratio %.3f against the kept form's "
              "(for information)\n",
              freshForm * 1e3, freshForm / reopened);
  std::printf("what the opening again posted (the preview's first picture, the form's paint): the kept form's %.1f ms, "
              "a new form's %.1f ms; the first closing (the form kept hidden) %.1f ms (for information)\n",
              reopenedPosted * 1e3, freshPosted * 1e3, firstClosing * 1e3);
  std::printf("scrolling back over the %d rows shown, %.1f ms: ratio %.3f against the sqlite3 read of those rows "
              "(goal <= 1); objects read again on opening again: %llu\n",
              shownRows, back * 1e3, back / sqliteShown, static_cast<unsigned long long>(readAgain));
  std::printf("scroll through every item %.1f ms: ratio %.3f against the sqlite3 read of every row (goal: retired)\n",
              scroll * 1e3, scroll / sqliteAll);
  if (laterRun < 0)
    std::printf("first screen in a new process after this run: the process failed\n");
  else
    std::printf("first screen in a new process, the driver's shader cache filled by this run, %.1f ms: ratio %.3f "
                "against this run's thumbnails alone\n",
                laterRun * 1e3, laterRun / alone);
  return 0;
}
