// The photon renderer's main window: tool bar (Stop, Pause, Start, Copy, Fast AO, Tools, Help),
// the four-part status bar, the picture, and the socket the studio sends its records to.
#pragma once

#include "PhotonRenderer.h"
#include "RtSettings.h"

#include <QMainWindow>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSocketNotifier;
class QToolButton;

namespace mdlt {
class cIpcChannel;
class cIpcServer;
} // namespace mdlt

// Toolbar command ids.
enum RtCommand {
  kCmdStop = 32774,
  kCmdHelp = 32777,
  kCmdCopy = 32778,
  kCmdStart = 32780,
  kCmdFastAo = 32782,
  kCmdTools = 32783,
  kCmdPause = 32784,
};

// The studio sends from one connection at a time (a second renderer raising this one adds
// another): more peers than this are refused at once.
inline constexpr size_t kMaxRendererClients = 4;
// The bytes of requests not yet whole that all peers together may hold: one largest record.
inline constexpr size_t kMaxBufferedRequestBytes = size_t(1) << 30;
// How long Start waits for the studio's answer to its render request.
inline constexpr int kRerenderTimeoutMs = 10 * 60 * 1000;

inline constexpr const char *kRerenderScript = "/if View() then View():render(); end";
inline constexpr const char *kStudioServer = "MODELITH-3D-V50";
inline constexpr const char *kNoStudioText = "No no 3D scene to seek or Modelith is absent";


class cRtWindow : public QMainWindow, public cRenderHost {
  Q_OBJECT
public:
  cRtWindow(std::shared_ptr<mdlt::cIpcServer> server, cRtIni &ini, std::string resultPath);
  ~cRtWindow() override;

  void Command(int id);
  cPhotonRenderer &Renderer() { return *renderer; }
  QAction *Action(int id) const;
  QString StatusPart(int i) const;
  // The four status parts from a line split at commas (empty pieces skipped).
  void SetStatusText(const std::string &text);
  // User tools of [T1]..[T29] (a missing [T1] is written empty); what Tools shows after the
  // two fixed items.
  std::vector<std::pair<int, std::string>> UserTools();
  bool RunUserTool(int k);
  // Denoise: the anisotropic blur of the displayed image; `keep` answers the question.
  bool Denoise(const std::function<bool(double seconds)> &keep);
  // Asks the studio to send its scene again; false with the message when it does not.
  bool RequestRerender();
  std::function<void(const std::string &)> message; // the message box (tests replace it)
  std::function<bool(const std::vector<std::string> &)> startProgram; // user tools (tests replace it)
  size_t bufferBudget = kMaxBufferedRequestBytes; // tests lower it
  size_t ClientCount() const { return clients.size(); }
  bool WaitingForStudio() const { return waitingForStudio; }

  // cRenderHost
  void Progress(const std::string &text) override;
  void RenderStarted() override;
  void RenderEnded() override;
  void InvalidateImage() override;
  void Trace(const std::string &line) override;
  // The session's idle inhibit while rendering (the screen saver's D-Bus service); a refusal or
  // a missing service is ignored.
  void KeepAwake(bool on) override;

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  void Accept();
  void Serve(mdlt::cIpcChannel *channel);
  void Drop(mdlt::cIpcChannel *channel);
  void SetBusy(bool busy);
  void ShowToolsMenu();

  std::shared_ptr<mdlt::cIpcServer> server;
  cRtIni &ini;
  std::string resultPath;
  std::unique_ptr<cPhotonRenderer> renderer;
  std::unique_ptr<QSocketNotifier> serverNotifier;
  struct Client {
    std::unique_ptr<mdlt::cIpcChannel> channel;
    std::unique_ptr<QSocketNotifier> notifier;
  };
  std::vector<std::unique_ptr<Client>> clients;
  QLabel *status[4] = {};
  QWidget *view = nullptr;
  std::map<int, QAction *> actions;
  QToolButton *toolsButton = nullptr;
  bool traceOn = false;
  bool waitingForStudio = false;
  std::atomic<uint32_t> inhibitCookie{0};
};
