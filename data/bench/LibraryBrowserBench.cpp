// Benchmark: the library browser over a library of 10,000 3D objects. The time to its first screen
// with thumbnails (the form opened, its list filled, the preview and the visible items drawn) and
// a scroll through every item (each drawn once with its thumbnail), each as a ratio against the
// sqlite3 program reading the same Ref and blob rows (SELECT Ref, Data3D ... ORDER BY 1 to
// /dev/null) in the same run. Goals: first screen <= 1 (only the visible rows' blobs are read),
// full scroll <= 5.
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

} // namespace

int main(int argc, char **argv)
{
  const int objects = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  // The user's settings and data stay out of reach: every user folder is one of the run's own.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "library_browser_bench";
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
  const double first = Seconds([&] {
    browser.CreateModeless(229, nullptr);
    HWND list = GetDlgItem(browser.hWnd, kLibraryListId);
    RECT client{0, 0, 0, 0};
    GetClientRect(list, &client);
    height = std::max(1, int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
    visible = std::max(1, int(client.bottom / height) + 1);
    DrawItems(browser, 0, visible, height);
  });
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
  std::filesystem::remove_all(folder);

  std::printf("%d objects, sqlite3 read of every Ref and blob %.1f ms\n", objects, sqlite * 1e3);
  std::printf("first screen with thumbnails, %d items, %.1f ms: ratio %.3f against the sqlite3 read (goal <= 1)\n",
              visible, first * 1e3, first / sqlite);
  std::printf("first screen of the browser opened again, %.1f ms: ratio %.3f against the sqlite3 read (goal <= 1)\n",
              reopened * 1e3, reopened / sqlite);
  std::printf("scroll through every item %.1f ms: ratio %.3f against the sqlite3 read (goal <= 5)\n", scroll * 1e3,
              scroll / sqlite);
  return 0;
}
