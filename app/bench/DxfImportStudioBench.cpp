// Benchmark (one run, not run by ctest): the DXF import as a user meets it in the studio, from the
// Return on the "Import DXF" form to the studio idle again (the reader, the new group linked into
// the 3D page, the camera fitted to everything and the page's picture drawn and shown), against
// ezdxf's readfile of the same file measured in the same run. Prints both times, the share of the
// reader alone and the ratio (goal: the studio at least 25 times faster). Its home is a new folder:
// Mesa's shader cache starts empty there, as on a user's first start.
//   app_dxf_import_bench [megabytes] [--shot picture.png]
// The file is the data benchmark's drawing (about 1.4 million lines at the usual 9 MB); the
// picture, when asked for, is the main window after the import (to compare pictures before and
// after a change of the drawing code).
#include "DxfBenchFile.h"
#include "DxfImport.h"
#include "ExchangeCommands.h"
#include "PageMainWindow.h"
#include "PageRequests.h"
#include "StudioStart.h"
#include "View3DExchange.h"
#include "WinApp.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cPageWin.h"
#include "BenchHome.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double>(to - from).count();
}

// The file dialog and the form answered: what the import command does after Return on the form
// with its preset "Import 3" (the studio's own reader).
class cAnsweredImport : public cView3DExchange {
public:
  explicit cAnsweredImport(std::string path) : path(std::move(path)) {}
  cAtom *ImportFile(HWND) override
  {
    ++asked;
    return ImportWithReader(path, cImportReader::Dxf);
  }
  bool ExportElements(HWND, cAtom *) override { return false; }
  std::string path;
  int asked = 0;
};

HWND FirstPage()
{
  cPageMainWindow *main = PageMainWindow();
  cPageWin *page = main && main->PageCount() > 0 ? main->PageAt(0) : nullptr;
  return page ? page->hWnd : nullptr;
}

int MainListCount(HWND page)
{
  cPageRequest request;
  SendPageRequest(page, PageRequest::kMainList, request);
  auto **list = std::get_if<cAtomList *>(&request.answer);
  return list && *list ? (*list)->Count() : -1;
}

} // namespace

int main(int argc, char **argv)
{
  size_t megabytes = 9;
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc)
      shot = argv[++i];
    else if (std::atoi(argv[i]) > 0)
      megabytes = size_t(std::atoi(argv[i]));
  }
  std::string home;
  if (!UsePrivateBenchHome(home))
    return 1;
  const std::filesystem::path path = home + "/drawing.dxf";
  const size_t lines = WriteDxfBenchFile(path, megabytes << 20);

  QApplication qt(argc, argv);
  int status = 0;
  WireStudioServices();
  {
    cWinApp app;
    app.InitInstance();
    HWND page = FirstPage();
    cWin *mainWindow = app.MainWindow();
    if (!page || !mainWindow || SendPageRequest(page, PageRequest::kPageKind) != kPageKind3D) {
      std::fprintf(stderr, "no 3D page in the studio\n");
      status = 1;
    } else {
      ShowWindow(mainWindow->hWnd, SW_SHOWNORMAL);
      UpdateWindow(mainWindow->hWnd);
      // Idle as a user finds the studio before the import: every paint the start asked for done.
      for (const auto shown = Clock::now(); Seconds(shown, Clock::now()) < 0.5;)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
      // The reader alone, on the same file (its group thrown away).
      auto start = Clock::now();
      {
        cAtomList group;
        DxfFileIn3D reader(&group, path.string());
      }
      const double reader = Seconds(start, Clock::now());

      cAnsweredImport answered(path.string());
      cView3DExchange *installed = SetView3DExchange(&answered);
      start = Clock::now();
      SendMessage(mainWindow->hWnd, WM_COMMAND, kImportCommand3D, 0);
      UpdateWindow(mainWindow->hWnd);
      QApplication::processEvents();
      const double studio = Seconds(start, Clock::now());
      SetView3DExchange(installed);
      const int elements = MainListCount(page);
      if (answered.asked != 1 || elements < 1) {
        std::fprintf(stderr, "the import command did not run (asked %d, %d elements in the page)\n", answered.asked,
                     elements);
        status = 1;
      }
      if (!shot.empty() && !SaveWindowImage(mainWindow->hWnd, shot))
        std::fprintf(stderr, "no picture written to %s\n", shot.c_str());

      start = Clock::now();
      const std::string command =
          "/usr/bin/python3 -c \"import ezdxf,sys; ezdxf.readfile(sys.argv[1])\" " + path.string();
      const int rc = std::system(command.c_str());
      const double theirs = Seconds(start, Clock::now());
      std::printf("DXF import of %zu lines in the studio (Return on the form to idle): %.3f s, the reader alone "
                  "%.3f s; ezdxf readfile %.3f s (%s); ratio %.1f (goal >= 25); the "
                  "shader cache empty (a fresh home)\n",
                  lines, studio, reader, theirs, rc == 0 ? "read" : "FAILED", studio > 0 ? theirs / studio : 0.0);
      std::fflush(stdout);
      if (rc != 0)
        status = 1;
    }
    if (mainWindow && mainWindow->hWnd)
      DestroyWindow(mainWindow->hWnd);
    app.ExitInstance();
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}
