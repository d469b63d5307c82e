// Qt application set-up.
#include "GuiApplication.h"

#include "NumericLocale.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstdlib>
#include <cstring>

namespace mdlt {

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
