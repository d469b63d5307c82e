// Runs the studio on a real display and takes two pictures: the main window as the studio painted
// it (main.png) and the whole screen while the File menu is open (menu.png); then closes the studio.
// Usage: studio_shot_peer <output folder>. The caller gives the display and a private home.
#include "GuiApplication.h"
#include "StudioIcons.h"
#include "StudioStart.h"
#include "WinApp.h"
#include "WinGl.h"
#include "WinMenu.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
  if (argc < 2)
    return 2;
  const std::string out = argv[1];
  WireStudioServices();
  mdlt::cGuiApplication gui(argc, argv);
  QApplication::setWindowIcon(ProgramIcon());
  mdlt::win::InstallWindowGlBackend();
  bool mainSaved = false, menuSaved = false;
  int code = 0;
  {
    cWinApp app;
    mdlt::win::RunLater([&] {
      // Give the window manager-less display a moment to map and paint the window.
      QTimer::singleShot(500, [&] {
        cMainWin *main = app.Main();
        mainSaved = mdlt::win::SaveWindowImage(main->hWnd, out + "/main.png");
        QTimer::singleShot(500, [&] {
          menuSaved = QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(out + "/menu.png"));
          if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        });
        RECT r{};
        GetWindowRect(main->hWnd, &r);
        HMENU file = GetSubMenu(GetMenu(main->hWnd), 0);
        TrackPopupMenu(file, TPM_RETURNCMD, r.left + 10, r.top + 40, main->hWnd);
        PostMessage(main->hWnd, WM_CLOSE, 0, 0);
      });
    });
    code = WinMain(app, SW_SHOWNORMAL);
  }
  std::printf("main %d\nmenu %d\nexit %d\n", mainSaved ? 1 : 0, menuSaved ? 1 : 0, code);
  return mainSaved && menuSaved && code == 0 ? 0 : 1;
}
