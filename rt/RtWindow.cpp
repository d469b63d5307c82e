#include "RtWindow.h"

#include "Denoise.h"
#include "ParametersDialog.h"
#include "PhotonRecords.h"

#include "ChildProcess.h"
#include "CommandLineSplit.h"
#include "HelpTopics.h"
#include "IpcChannel.h"
#include "IpcServer.h"
#include "TraceOutput.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <chrono>
#include <filesystem>

using namespace photon;

namespace {

// The picture area: the image never enlarged, centred, a dark line along its top.
class cImageView : public QWidget {
public:
  explicit cImageView(cRtWindow &w) : window(w) {}
  void paintEvent(QPaintEvent *) override
  {
    QPainter p(this);
    std::lock_guard<std::mutex> lock(window.Renderer().imageMutex);
    const DibImage &img = window.Renderer().image;
    if (!img.Empty()) {
      const int availH = height() - 1;
      double scale = 1;
      if (img.width > width())
        scale = double(width()) / img.width;
      if (img.height > availH)
        scale = std::min(scale, double(availH) / img.height);
      const int dw = int(img.width * scale), dh = int(img.height * scale);
      const int x = std::max(0, (width() - dw) / 2), y = 1 + std::max(0, (availH - dh) / 2);
      QImage q(img.pixels.data(), img.width, img.height, int(img.Stride()), QImage::Format_RGB32);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRect(x, y, dw, dh), q);
    }
    p.setPen(QColor(64, 64, 64));
    p.drawLine(0, 0, width(), 0);
  }
  cRtWindow &window;
};

} // namespace

cRtWindow::cRtWindow(std::shared_ptr<mdlt::cIpcServer> server, cRtIni &ini, std::string resultPath)
    : server(std::move(server)), ini(ini), resultPath(std::move(resultPath))
{
  setWindowTitle(kRendererName);
  setObjectName("Modelith photon renderer");
  ini.SetSection("renderer");
  traceOn = ini.GetOrWriteInt("trace_mode", 0) != 0;
  renderer = std::make_unique<cPhotonRenderer>(*this, ini, this->resultPath);
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    renderer->image.Create(8, 8);
    for (size_t i = 0; i < renderer->image.pixels.size(); i += 4) {
      renderer->image.pixels[i + 2] = 255; // opaque red
      renderer->image.pixels[i + 3] = 255;
    }
  }
  QToolBar *bar = addToolBar("toolbar");
  bar->setObjectName("toolbar");
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto add = [&](int id, const char *text, bool checkable) {
    QAction *a = bar->addAction(text);
    a->setObjectName(text);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, id] { Command(id); });
    actions[id] = a;
    return a;
  };
  add(kCmdStop, "Stop", false)->setEnabled(false);
  add(kCmdPause, "Pause", true)->setEnabled(false);
  add(kCmdStart, "Start", false)->setEnabled(false);
  bar->addSeparator();
  add(kCmdCopy, "Copy", false);
  QAction *fast = add(kCmdFastAo, "Fast AO", true);
  fast->setChecked(ini.GetOrWriteInt("renderer", 1) != 0);
  fast->setEnabled(false);
  QAction *tools = add(kCmdTools, "Tools", false);
  toolsButton = qobject_cast<QToolButton *>(bar->widgetForAction(tools));
  bar->addSeparator();
  add(kCmdHelp, "Help", false);
  for (int i = 0; i < 4; ++i) {
    status[i] = new QLabel(i == 0 ? " OK" : "");
    status[i]->setMinimumWidth(i < 3 ? 160 : 260);
    statusBar()->addWidget(status[i], i == 3 ? 1 : 0);
  }
  view = new cImageView(*this);
  view->setAutoFillBackground(true);
  QPalette pal = view->palette();
  ini.SetSection("app");
  pal.setColor(QPalette::Window, ini.GetOrWriteInt("black_background", 1) ? Qt::black : Qt::white);
  view->setPalette(pal);
  setCentralWidget(view);
  const int left = ini.GetOrWriteInt("left", -2147483647 - 1), top = ini.GetOrWriteInt("top", -2147483647 - 1);
  const int w = ini.GetOrWriteInt("width", -2147483647 - 1), h = ini.GetOrWriteInt("height", -2147483647 - 1);
  ini.SetSection("renderer");
  resize(w > 100 && w < 10000 ? w : 760, h > 100 && h < 10000 ? h : 520);
  if (left > -100000 && top > -100000 && left < 100000 && top < 100000)
    move(left, top);
  QAction *about = new QAction(QString::fromUtf8("&About\xE2\x80\xA6"), this);
  about->setObjectName("About");
  connect(about, &QAction::triggered, this, [this] {
    QMessageBox::about(this, "Info", "Modelith photon renderer\nVERSION 5.0\n");
  });
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  if (this->server && this->server->Listening()) {
    serverNotifier = std::make_unique<QSocketNotifier>(this->server->Fd(), QSocketNotifier::Read);
    connect(serverNotifier.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
  }
}

cRtWindow::~cRtWindow()
{
  renderer->StopRender();
  renderer->Join();
  QCoreApplication::removePostedEvents(this);
}

QAction *cRtWindow::Action(int id) const
{
  auto it = actions.find(id);
  return it == actions.end() ? nullptr : it->second;
}

QString cRtWindow::StatusPart(int i) const { return status[i]->text(); }

void cRtWindow::Accept()
{
  auto channel = server->Accept(0);
  if (!channel)
    return;
  if (clients.size() >= kMaxRendererClients) {
    // Closed at once: the peer's request fails instead of waiting.
    Trace("Connection refused: " + std::to_string(clients.size()) + " peers are connected already\n");
    return;
  }
  auto client = std::make_unique<Client>();
  client->notifier = std::make_unique<QSocketNotifier>(channel->Fd(), QSocketNotifier::Read);
  mdlt::cIpcChannel *raw = channel.get();
  client->channel = std::move(channel);
  connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Serve(raw); });
  clients.push_back(std::move(client));
}

void cRtWindow::Serve(mdlt::cIpcChannel *channel)
{
  mdlt::IpcRequest request;
  const mdlt::IpcStatus st = channel->ReceiveRequestNow(&request);
  if (st == mdlt::IpcStatus::Incomplete) {
    size_t buffered = 0;
    for (auto &c : clients)
      buffered += c->channel->BufferedBytes();
    if (buffered > bufferBudget) {
      Trace("Connection dropped: the peers' unfinished requests hold " + std::to_string(buffered) +
            " bytes, more than " + std::to_string(bufferBudget) + "\n");
      Drop(channel);
    }
    return;
  }
  if (st == mdlt::IpcStatus::Ok) {
    mdlt::IpcReply reply;
    if (request.code == kQueryBusy) {
      reply.result = renderer->Busy() ? 1 : 0;
    } else if (request.code == kRaiseWindow) {
      showNormal();
      raise();
      activateWindow();
    } else {
      reply.result = renderer->OnCopyDataScene(request.code, request.data);
    }
    channel->SendReply(reply, 10000);
    return;
  }
  // The peer left or broke the framing: forget the channel.
  Drop(channel);
}

void cRtWindow::Drop(mdlt::cIpcChannel *channel)
{
  for (auto it = clients.begin(); it != clients.end(); ++it)
    if ((*it)->channel.get() == channel) {
      (*it)->notifier->setEnabled(false);
      (*it)->notifier.release()->deleteLater();
      clients.erase(it);
      break;
    }
}

void cRtWindow::SetStatusText(const std::string &text)
{
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos)
      end = text.size();
    if (end > start)
      parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (int i = 0; i < 4; ++i) {
    QString s = i < int(parts.size()) ? QString::fromStdString(parts[i]) : QString();
    status[i]->setText(s.trimmed().isEmpty() && !s.isEmpty() ? QString() : s);
  }
  view->update();
}

void cRtWindow::Progress(const std::string &text)
{
  QMetaObject::invokeMethod(this, [this, text] { SetStatusText(text); }, Qt::QueuedConnection);
}

void cRtWindow::SetBusy(bool busy)
{
  setWindowTitle(busy ? kRendererBusyTitle : kRendererName);
  Action(kCmdStop)->setEnabled(busy);
  Action(kCmdPause)->setEnabled(busy);
  Action(kCmdPause)->setChecked(false);
  for (int id : {kCmdStart, kCmdCopy, kCmdFastAo, kCmdTools})
    Action(id)->setEnabled(!busy);
  if (waitingForStudio)
    Action(kCmdStart)->setEnabled(false);
}

void cRtWindow::RenderStarted()
{
  QMetaObject::invokeMethod(this, [this] { SetBusy(true); }, Qt::QueuedConnection);
}

void cRtWindow::RenderEnded()
{
  QMetaObject::invokeMethod(this, [this] {
    renderer->Join();
    SetBusy(false);
  }, Qt::QueuedConnection);
}

void cRtWindow::InvalidateImage()
{
  QMetaObject::invokeMethod(this, [this] { view->update(); }, Qt::QueuedConnection);
}

void cRtWindow::Trace(const std::string &line) { TraceWrite(line); }

void cRtWindow::KeepAwake(bool on)
{
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                       bus);
  if (!saver.isValid())
    return;
  if (on) {
    QDBusReply<uint32_t> cookie = saver.call("Inhibit", "mdlt_rt", "Rendering");
    if (cookie.isValid())
      inhibitCookie = cookie.value();
  } else if (const uint32_t cookie = inhibitCookie.exchange(0)) {
    saver.call("UnInhibit", cookie);
  }
}

void cRtWindow::Command(int id)
{
  switch (id) {
  case kCmdStop:
    renderer->OnCopyDataScene(kStop, {});
    break;
  case kCmdPause:
    Action(kCmdPause)->setChecked(renderer->TogglePause());
    break;
  case kCmdStart:
    RequestRerender();
    break;
  case kCmdCopy: {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    const DibImage &img = renderer->image;
    if (!img.Empty())
      QApplication::clipboard()->setImage(
          QImage(img.pixels.data(), img.width, img.height, int(img.Stride()), QImage::Format_RGB32).copy());
    break;
  }
  case kCmdFastAo:
    ini.SetSection("renderer");
    ini.WriteInt("renderer", Action(kCmdFastAo)->isChecked() ? 1 : 0);
    break;
  case kCmdTools:
    ShowToolsMenu();
    break;
  case kCmdHelp:
    ShowHelpTopic("vision-rendus-photorealiste");
    break;
  default:
    break;
  }
}

void cRtWindow::keyPressEvent(QKeyEvent *event)
{
  if (event->key() == Qt::Key_F1) {
    Command(kCmdHelp);
    return;
  }
  QMainWindow::keyPressEvent(event);
}

std::vector<std::pair<int, std::string>> cRtWindow::UserTools()
{
  std::vector<std::pair<int, std::string>> tools;
  for (int n = 1; n <= 29; ++n) {
    ini.SetSection("T" + std::to_string(n));
    ini.GetOrWrite("param", "");
    const std::string text = ini.GetOrWrite("text", "");
    if (text.empty())
      break;
    tools.emplace_back(n, text);
  }
  ini.SetSection("renderer");
  return tools;
}

bool cRtWindow::RunUserTool(int n)
{
  ini.SetSection("T" + std::to_string(n));
  const std::string command = ini.GetOrWrite("command", "");
  const std::string param = ini.GetOrWrite("param", "");
  ini.SetSection("renderer");
  if (command.size() <= 1)
    return false;
  // The command with its parameters split one argument each, never through a shell; a document
  // (a file that is not a program) opens with the desktop's opener.
  std::vector<std::string> argv;
  std::error_code ec;
  const std::filesystem::path p(command);
  const bool document = std::filesystem::is_regular_file(p, ec) &&
                        (std::filesystem::status(p, ec).permissions() & std::filesystem::perms::owner_exec) ==
                            std::filesystem::perms::none;
  if (document) {
    argv = {"xdg-open", command};
  } else {
    argv = {command};
    for (std::string &a : SplitWindowsCommandLine(param, false))
      argv.push_back(std::move(a));
  }
  bool ok;
  if (startProgram) {
    ok = startProgram(argv);
  } else {
    mdlt::cChildProcess child;
    mdlt::ChildProcessOptions options;
    options.arguments = argv;
    ok = child.Start(options);
    if (ok)
      child.Detach();
  }
  if (!ok) {
    const std::string text = "Cannot run command [" + command + "].\n\nPlease check parameters.";
    if (message)
      message(text);
    else
      QMessageBox::information(this, "Info.", QString::fromStdString(text));
  }
  return ok;
}

void cRtWindow::ShowToolsMenu()
{
  QMenu menu(this);
  QAction *params = menu.addAction("Parameters...");
  QAction *denoise = menu.addAction("Denoise...");
  auto tools = UserTools();
  std::map<QAction *, int> toolActions;
  if (!tools.empty())
    menu.addSeparator();
  for (auto &[n, text] : tools)
    toolActions[menu.addAction(QString::fromStdString(text))] = n;
  QPoint at = toolsButton ? toolsButton->mapToGlobal(QPoint(0, toolsButton->height() + 2)) : QCursor::pos();
  QAction *chosen = menu.exec(at);
  if (chosen == params) {
    RunParametersDialog(this, ini);
  } else if (chosen == denoise) {
    Denoise([this](double seconds) {
      char text[160];
      std::snprintf(text, sizeof text, "Denoised image computed in %.2f\"\n\nDo you want to save it ?", seconds);
      return QMessageBox::question(this, "Confirm", text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
  } else if (toolActions.count(chosen)) {
    RunUserTool(toolActions[chosen]);
  }
}

bool cRtWindow::Denoise(const std::function<bool(double)> &keep)
{
  setWindowTitle(kRendererBusyTitle);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  DibImage saved;
  int w, h;
  std::vector<uint8_t> work;
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    saved = renderer->image;
    w = saved.width, h = saved.height;
    work = saved.pixels;
  }
  ini.SetSection("denoise_blur_anisotropic");
  DenoiseParams p;
  p.amplitude = ini.GetOrWriteFloat("amplitude", 60.f);
  p.alpha = ini.GetOrWriteFloat("alpha", 0.6f);
  p.sigma = ini.GetOrWriteFloat("sigma", 1.1f);
  p.interpolation = ini.GetOrWriteInt("interpolation_type_012", 0);
  ini.SetSection("renderer");
  const auto t0 = std::chrono::steady_clock::now();
  DenoiseBgra(work, w, h, p);
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    renderer->image.pixels = work;
  }
  view->update();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  QApplication::restoreOverrideCursor();
  const bool yes = keep(seconds);
  bool result = false;
  if (yes) {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    std::string error;
    result = renderer->image.Save(resultPath, &error);
    if (!result)
      Trace("Denoise: cannot write " + resultPath + ": " + error + "\n");
  } else {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    renderer->image = saved;
  }
  view->update();
  setWindowTitle(kRendererName);
  return result;
}

bool cRtWindow::RequestRerender()
{
  if (waitingForStudio)
    return false; // Start is disabled while the studio works; a second request would nest
  bool done = false;
  std::string error;
  if (auto studio = mdlt::IpcConnect(kStudioServer, {}, &error)) {
    mdlt::IpcRequest request;
    request.code = 54321;
    request.sender = 1;
    request.data = kRerenderScript;
    if (studio->SendRequest(request, 10000)) {
      // While the studio runs the script it sends the scene back to this window: the wait runs
      // the event loop, so the window keeps serving its socket and painting.
      mdlt::IpcReply reply;
      reply.result = -1;
      waitingForStudio = true;
      Action(kCmdStart)->setEnabled(false);
      QEventLoop wait;
      QSocketNotifier answer(studio->Fd(), QSocketNotifier::Read);
      connect(&answer, &QSocketNotifier::activated, &wait, [&] {
        answer.setEnabled(false);
        if (studio->ReceiveReply(&reply, 10000) != mdlt::IpcStatus::Ok)
          reply.result = -1;
        wait.quit();
      });
      QTimer::singleShot(kRerenderTimeoutMs, &wait, &QEventLoop::quit);
      wait.exec();
      waitingForStudio = false;
      Action(kCmdStart)->setEnabled(!renderer->Busy());
      ini.SetSection("app");
      done = reply.result == 0 && ini.GetOrWriteInt("mdlt_view", 1) != 0;
      ini.SetSection("renderer");
    }
  }
  if (!done) {
    if (message)
      message(kNoStudioText);
    else
      QMessageBox::information(this, "Info.", kNoStudioText);
    std::fputs("no target Modelith V5 compiler\n", stdout);
  }
  return done;
}

void cRtWindow::closeEvent(QCloseEvent *event)
{
  renderer->OnCopyDataScene(kStop, {});
  renderer->Join(); // the thread saves "rndr.jpg" before it ends
  if (!isMaximized() && !isMinimized()) {
    ini.SetSection("app");
    ini.WriteInt("left", x());
    ini.WriteInt("top", y());
    ini.WriteInt("width", width());
    ini.WriteInt("height", height());
    ini.SetSection("renderer");
  }
  event->accept();
}
