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
#include <thread>

namespace mdlt {

namespace {

std::mutex warmUpMutex;
// Joinable while the warm-up runs or until it is waited for; joined at exit at the latest.
struct cWarmUp {
  std::thread thread;
  ~cWarmUp()
  {
    if (thread.joinable())
      thread.join();
  }
} warmUp;

} // namespace

void StartWindowWarmUp()
{
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard lock(warmUpMutex);
    warmUp.thread = std::thread([] {
      LoadFontConfiguration();
      // Reading any image asks every format plug-in whether it can: they load now.
      QByteArray bytes("not an image");
      QBuffer buffer(&bytes);
      QImageReader(&buffer).canRead();
    });
  });
}

void WaitForWindowWarmUp()
{
  std::lock_guard lock(warmUpMutex);
  if (warmUp.thread.joinable())
    warmUp.thread.join();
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
