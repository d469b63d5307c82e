// Qt application set-up.
#include "GuiApplication.h"

#include "FontFaces.h"
#include "NumericLocale.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>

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
    const auto loadImagePlugins = [] {
      // Reading any image asks every format plug-in whether it can: they load now.
      QByteArray bytes("not an image");
      QBuffer buffer(&bytes);
      QImageReader(&buffer).canRead();
    };
    // Where no thread can be made, the warm-up is left to the first use of each.
    try {
      warmUp.fonts = std::thread([] { LoadFontConfiguration(); });
      warmUp.images = std::thread(loadImagePlugins);
    } catch (const std::system_error &) {
    }
  });
}

void WaitForFontWarmUp() { Join(warmUp.fonts); }

void WaitForWindowWarmUp()
{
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
