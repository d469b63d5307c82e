// The process's Qt application object, with the numeric locale kept at "C".
#pragma once

#include <memory>
#include <string>

class QApplication;
class QWidget;

namespace mdlt {

// True when a display server is reachable (X11 or Wayland), or when Qt was told which
// platform to use (QT_QPA_PLATFORM, e.g. offscreen).
bool HasDisplay();

// What the first window of a program waits for and needs nothing of the program: fontconfig's
// configuration and font caches, and the image format plug-ins (the menu bar's first icon loads
// them), each loaded on a thread of its own from StartWindowWarmUp() on, so that start-up work
// bound to the disk or to child programs runs meanwhile. WaitForFontWarmUp() returns once
// fontconfig is loaded (before the first font is made), WaitForWindowWarmUp() once both are (at
// once when they were never started); a wait whose thread has not begun yet loads it itself.
// An image read meanwhile is safe: Qt's plug-in loader serialises the loading. Only the first
// start counts.
void StartWindowWarmUp();
void WaitForFontWarmUp();
void WaitForWindowWarmUp();

class cGuiApplication {
public:
  // Builds the QApplication; with no display, Qt's offscreen platform is chosen.
  cGuiApplication(int &argc, char **argv);
  ~cGuiApplication();

  bool Offscreen() const { return offscreen; }
  // Shows a top-level window with a title and a text (the start window of the studio).
  QWidget *ShowTextWindow(const std::string &title, const std::string &text);
  int Exec();

private:
  std::unique_ptr<QApplication> app;
  std::unique_ptr<QWidget> window;
  bool offscreen = false;
};

} // namespace mdlt
