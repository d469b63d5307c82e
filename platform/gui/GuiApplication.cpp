// Qt application set-up.
#include "GuiApplication.h"

#include "FontFaces.h"
#include "NumericLocale.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace mdlt {

namespace {

std::mutex warmUpMutex;
// Each joinable while it runs or until it is waited for; joined at exit at the latest.
struct cWarmUp {
  std::thread fonts, images;
  ~cWarmUp()
  {
    for (std::thread *thread : {&fonts, &images})
      if (thread->joinable())
        thread->join();
  }
} warmUp;

// Each loading runs once, on its thread or on the thread that waits for it, whichever comes first:
// a waiter whose warm-up thread has not had the processor yet (a busy machine) loads it itself
// instead of waiting idle; one that finds it under way waits for it to end.
std::atomic<bool> warmUpStarted{false};
std::once_flag fontsLoaded, imagePluginsLoaded;

void LoadFonts()
{
  std::call_once(fontsLoaded, [] { LoadFontConfiguration(); });
}

void LoadImagePlugins()
{
  std::call_once(imagePluginsLoaded, [] {
    // Reading any image asks every format plug-in whether it can: they load now.
    QByteArray bytes("not an image");
    QBuffer buffer(&bytes);
    QImageReader(&buffer).canRead();
  });
}

void Join(std::thread &thread)
{
  std::lock_guard lock(warmUpMutex);
  if (thread.joinable())
    thread.join();
}

} // namespace

void StartWindowWarmUp()
{
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(warmUpMutex);
    // The two need nothing of each other: each on its own thread, the longer one sets the wait.
    // Where no thread can be made, the warm-up is left to the first use of each.
    try {
      warmUp.fonts = std::thread(LoadFonts);
      warmUp.images = std::thread(LoadImagePlugins);
    } catch (const std::system_error &) {
    }
    warmUpStarted = true;
  });
}

void WaitForFontWarmUp()
{
  // Loaded here when its thread has not begun; its thread is joined with the images'.
  if (warmUpStarted)
    LoadFonts();
}

void WaitForWindowWarmUp()
{
  if (warmUpStarted) {
    LoadFonts();
    LoadImagePlugins();
  }
  Join(warmUp.fonts);
  Join(warmUp.images);
}

bool HasDisplay()
{
  auto set = [](const char *name) {
    const char *v = std::getenv(name);
    return v && *v;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

cGuiApplication::cGuiApplication(int &argc, char **argv)
{
  if (!HasDisplay()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const char *platform = std::getenv("QT_QPA_PLATFORM");
  offscreen = platform && std::strcmp(platform, "offscreen") == 0;
  app = std::make_unique<QApplication>(argc, argv);
  // QApplication took the locale from the environment: numbers must stay with '.'.
  ResetNumericLocale();
}

cGuiApplication::~cGuiApplication()
{
  window.reset();
  app.reset();
}

QWidget *cGuiApplication::ShowTextWindow(const std::string &title, const std::string &text)
{
  auto main = std::make_unique<QMainWindow>();
  main->setWindowTitle(QString::fromStdString(title));
  auto *label = new QLabel(QString::fromStdString(text), main.get());
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setMargin(16);
  main->setCentralWidget(label);
  main->resize(720, 420);
  main->show();
  window = std::move(main);
  return window.get();
}

int cGuiApplication::Exec() { return app->exec(); }

} // namespace mdlt
