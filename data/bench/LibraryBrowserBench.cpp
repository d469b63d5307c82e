// Benchmark: the library browser over a library of 10,000 3D objects. The time to its first screen
// with thumbnails (the form opened, its list filled, the preview and the visible items drawn) and
// a scroll through every item (each drawn once with its thumbnail), each as a ratio against the
// sqlite3 program reading the same Ref and blob rows (SELECT Ref, Data3D ... ORDER BY 1 to
// /dev/null) in the same run. Goals: first screen <= 1 (only the visible rows' blobs are read),
// full scroll <= 5.
// The GL driver keeps the shaders it compiles in its disk cache (under XDG_CACHE_HOME, which this run
// points at a folder of its own, new at each run, unless MESA_SHADER_CACHE_DIR names another): the
// first screen above is that of a studio whose driver never ran before. A last row times the first
// screen again in a new process over the same library once this run has filled that cache, as the
// studio's first screen is after its first run.
//   data_library_browser_bench [objects]
#include "DatabaseConnection.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "LibraryManagement.h"
#include "LibraryStorage.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "cAtomBox.h"
#include "cDB_sqlite.h"
#include "cDlgLoadArchive.h"
#include "cMatrix3D.h"
#include "cRegistry.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Draws items [first, last) of the browser's list as the list would, each into one picture.
void DrawItems(cDlgLoadArchive &browser, int first, int last, int height)
{
  HBITMAP picture = CreateCompatibleBitmap(nullptr, 240, height);
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  for (int i = first; i < last; ++i) {
    DRAWITEMSTRUCT draw;
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = kLibraryListId;
    draw.itemID = UINT(i);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = list;
    draw.rcItem = RECT{0, 0, 240, height};
    SendDrawItem(browser.hWnd, picture, &draw);
  }
  DeleteObject(picture);
}

// Opens the browser over the library the run made and draws its visible items; answers the number
// of items drawn.
int FirstScreen(cDlgLoadArchiveModeless &browser, int &height)
{
  browser.CreateModeless(229, nullptr);
  HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
  RECT client{0, 0, 0, 0};
  GetClientRect(list, &client);
  height = std::max(1, int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
  const int visible = std::max(1, int(client.bottom / height) + 1);
  DrawItems(browser, 0, visible, height);
  return visible;
}

constexpr const char *kLaterOpening = "--first-screen-of-a-later-run";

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
  const int objects = argc > 1 && !later ? std::max(10, std::atoi(argv[1])) : 10000;
  // The user's settings and data stay out of reach: every user folder is one of the run's own.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "library_browser_bench";
  if (later) {
    // The run that started this one set the user folders; its library is in place.
    QApplication app(argc, argv);
    RegisterElements3D();
    RegisterOglDrawModes();
    return TimeLaterFirstScreen(folder);
  }
  std::filesystem::remove_all(folder);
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

  const std::string plain = "sqlite3 '" + file + "' 'SELECT Ref, Data3D FROM BENCH ORDER BY 1' >/dev/null";
  const double sqlite = Seconds([&] {
    if (std::system(plain.c_str()) != 0)
      std::fprintf(stderr, "sqlite3 failed\n");
  });

  cDlgLoadArchiveModeless browser(true, nullptr);
  int visible = 0, height = 60;
  const double first = Seconds([&] { visible = FirstScreen(browser, height); });
  const double scroll = Seconds([&] { DrawItems(browser, 0, objects, height); });
  DestroyWindow(browser.hWnd);
  // The browser opened again in the same process (as the studio does when its thumbnails are
  // switched, or on the next opening): the drawing state made by the first one serves it.
  cDlgLoadArchiveModeless again(true, nullptr);
  const double reopened = Seconds([&] {
    again.CreateModeless(229, nullptr);
    DrawItems(again, 0, visible, height);
  });
  DestroyWindow(again.hWnd);
  SetDatabaseConnection(nullptr);
  const double laterRun = LaterFirstScreen();
  std::filesystem::remove_all(folder);

  std::printf("%d objects, sqlite3 read of every Ref and blob %.1f ms\n", objects, sqlite * 1e3);
  std::printf("first screen with thumbnails, %d items, %.1f ms: ratio %.3f against the sqlite3 read (goal <= 1)\n",
              visible, first * 1e3, first / sqlite);
  std::printf("first screen of the browser opened again, %.1f ms: ratio %.3f against the sqlite3 read (goal <= 1)\n",
              reopened * 1e3, reopened / sqlite);
  std::printf("scroll through every item %.1f ms: ratio %.3f against the sqlite3 read (goal <= 5)\n", scroll * 1e3,
              scroll / sqlite);
  if (laterRun < 0)
    std::printf("first screen in a new process after this run: the process failed\n");
  else
    std::printf("first screen in a new process, the driver's shader cache filled by this run, %.1f ms: ratio %.3f "
                "against the sqlite3 read (goal <= 1)\n",
                laterRun * 1e3, laterRun / sqlite);
  return 0;
}
