// A drag source for the end-to-end checks, as a file manager is one: a small window that starts a
// real drag of a file (XDND on X11, Qt's own drag and nothing of the studio's) when the mouse is
// pressed in it. The file dragged is the first line of the control file named on the command line,
// read at each press, so one source serves a whole check. On standard output, one line each:
//   "ready"              once the window is shown
//   "dragging"           when a press started a drag
//   "over <action>"      when the window under the pointer takes the drag where the window the
//                        pointer left refused it (the studio answered, after the source's own)
//   "ended <action>"     when the drag ended: "copy" dropped, "ignore" refused or cancelled
// Usage: drag_source_peer CONTROL-FILE [X Y] (the window's place, 80 x 80 pixels; default 0 0).
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace {

const char *ActionName(Qt::DropAction action)
{
  switch (action) {
  case Qt::CopyAction: return "copy";
  case Qt::MoveAction: return "move";
  case Qt::LinkAction: return "link";
  default: return "ignore";
  }
}

void Say(const char *what, const char *action)
{
  std::printf("%s %s\n", what, action);
  std::fflush(stdout);
}

class cDragSourceWindow : public QWidget {
public:
  explicit cDragSourceWindow(QString control) : control(std::move(control))
  {
    setWindowTitle("drag source");
    setFixedSize(80, 80);
    setStyleSheet("background: #3070c0");
  }

protected:
  void mousePressEvent(QMouseEvent *e) override
  {
    if (e->button() != Qt::LeftButton)
      return;
    QFile file(control);
    if (!file.open(QIODevice::ReadOnly)) {
      Say("ended", "ignore");
      return;
    }
    const QString path = QString::fromUtf8(file.readLine()).trimmed();
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
      if (action != Qt::IgnoreAction)
        Say("over", ActionName(action));
    });
    Say("dragging", "");
    Say("ended", ActionName(drag->exec(Qt::CopyAction)));
  }

private:
  QString control;
};

} // namespace

int main(int argc, char **argv)
{
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: drag_source_peer CONTROL-FILE [X Y]\n");
    return 2;
  }
  cDragSourceWindow window(QString::fromLocal8Bit(argv[1]));
  window.move(argc >= 4 ? QString(argv[2]).toInt() : 0, argc >= 4 ? QString(argv[3]).toInt() : 0);
  window.show();
  QTimer::singleShot(0, [] { Say("ready", ""); });
  return QApplication::exec();
}
