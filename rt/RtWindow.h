// The photon renderer's main window, a window of the window layer: the rebar with the tool bar
// (Stop, Pause, Start, Copy, Fast AO, the Tools drop-down, Help), the four-part status bar, the
// picture, and the socket the studio sends its records to (each one handed to the window as
// WM_COPYDATA).
#pragma once

#include "IdleInhibit.h"
#include "PhotonRenderer.h"
#include "RtSettings.h"

#include "WinCommCtrl.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace mdlt {
class cIpcChannel;
class cIpcServer;
struct IpcReply;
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

// The window's messages besides the system's: the status text (wParam kStatusTextCode, lParam the
// text, split at commas into the four parts; another wParam answers 1 and changes nothing), and
// the render thread's start and end (wParam 1 started, 0 ended).
inline constexpr mdlt::win::UINT kStatusTextMessage = mdlt::win::WM_USER + 1;
inline constexpr mdlt::win::WPARAM kStatusTextCode = 100;
inline constexpr mdlt::win::UINT kRenderStateMessage = mdlt::win::WM_USER + 2;
inline constexpr int kStatusBarId = 9000;
inline constexpr mdlt::win::WPARAM kAboutCommand = 1; // WM_SYSCOMMAND: the About box

// The studio sends from one connection at a time (a second renderer raising this one adds
// another): more peers than this are refused at once.
inline constexpr size_t kMaxRendererClients = 4;
// The bytes of requests not yet whole that all peers together may hold: one largest record.
inline constexpr size_t kMaxBufferedRequestBytes = size_t(1) << 30;
// How long a reply may stay unread before its peer is dropped.
inline constexpr int kReplyUnreadLimitMs = 10000;
// How long Start waits for the studio's answer to its render request.
inline constexpr int kRerenderTimeoutMs = 10 * 60 * 1000;

inline constexpr const char *kRerenderScript = "/if View() then View():render(); end";
inline constexpr const char *kStudioServer = "MODELITH-3D-V50";
inline constexpr const char *kNoStudioText = "No no 3D scene to seek or Modelith is absent";


// The About box's procedure (dialog 103): the version line in control 1001; OK or Cancel closes it.
mdlt::win::LRESULT AboutDlgProc(mdlt::win::HWND dialog, mdlt::win::UINT message, mdlt::win::WPARAM wParam,
                                mdlt::win::LPARAM lParam);
// The program's version text, with a leading blank and a trailing line break.
std::string RtVersionString();

class cRtWindow : public cRenderHost {
public:
  // Registers the window class (once) and creates the window, not yet shown; Handle() is null when
  // the window could not be made.
  cRtWindow(std::shared_ptr<mdlt::cIpcServer> server, cRtIni &ini, std::string resultPath);
  ~cRtWindow() override; // stops and waits for the render, destroys the window

  mdlt::win::HWND Handle() const { return hwnd; }
  mdlt::win::HWND Toolbar() const { return toolbar; }
  mdlt::win::HWND Rebar() const { return rebar; }
  mdlt::win::HWND StatusBar() const { return status; }
  void Show();
  // Ends the program's message loop when the window is destroyed (the program; not the tests).
  bool quitOnDestroy = false;

  void OnToolbarCommand(int id);
  cPhotonRenderer &Renderer() { return *renderer; }
  bool ButtonEnabled(int id) const;
  bool IsButtonChecked(int id) const;
  std::string StatusPart(int i) const;
  std::string Title() const;
  // The four status parts from a line split at commas (empty pieces skipped), as the status text
  // message does.
  void SetStatusText(const std::string &text);
  // User tools of [T1]..[T29] (a missing [T1] is written empty); what Tools shows after the
  // two fixed items.
  std::vector<std::pair<int, std::string>> UserTools();
  bool RunUserTool(int k);
  // Denoise: the anisotropic blur of the displayed image; `keep` answers the question.
  bool DenoiseImage(const std::function<bool(double seconds)> &keep);
  // Asks the studio to send its scene again; false with the message when it does not.
  bool RequestRerender();
  // The message box: TaskMessageBox on this window; tests set `message`, which records the text
  // and answers button 1.
  int Ask(std::string_view buttons, const std::string &title, const std::string &text);
  std::function<void(const std::string &)> message;
  std::function<bool(const std::vector<std::string> &)> startProgram; // user tools (tests replace it)
  size_t bufferBudget = kMaxBufferedRequestBytes; // tests lower it
  int replyLimitMs = kReplyUnreadLimitMs;         // tests lower it
  size_t ClientCount() const { return clients.size(); }
  bool WaitingForStudio() const { return waitingForStudio; }
  // The image area: the client area between the rebar and the status bar, and where the picture
  // is drawn in it (never enlarged, centred).
  mdlt::win::RECT ImageArea() const;
  mdlt::win::RECT PictureRect() const;

  // cRenderHost: called from the render thread, handed to the user-interface thread.
  void Progress(const std::string &text) override;
  void RenderStarted() override;
  void RenderEnded() override;
  void InvalidateImage() override;
  void Trace(const std::string &line) override;
  // The session's idle inhibit while rendering (the screen saver's D-Bus service, on a connection
  // of the window's own that ends with the render); a refusal, a missing service or one that does
  // not answer in time is ignored.
  void KeepAwake(bool on, const std::function<bool()> &cancelled) override;
  bool KeepingAwake() const { return idleInhibit.Held(); }
  cIdleInhibit::End LastInhibitEnd() const { return idleInhibit.LastEnd(); }
  // The longest a render's first frame waits for the inhibit's answer (5 s: a session bus may
  // start the screen saver's service on the first call).
  void SetInhibitTimeout(int ms) { inhibitTimeoutMs = ms; }

  mdlt::win::LRESULT WndProc(mdlt::win::HWND h, mdlt::win::UINT message, mdlt::win::WPARAM wParam,
                             mdlt::win::LPARAM lParam);

private:
  void CreateBars();
  void Accept();
  void Serve(mdlt::cIpcChannel *channel);
  void Drop(mdlt::cIpcChannel *channel);
  void Reply(mdlt::cIpcChannel *channel, const mdlt::IpcReply &reply);
  void FlushReplies(mdlt::cIpcChannel *channel);
  void SetBusy(bool busy);
  void SetButtonEnabled(int id, bool enabled);
  void SetButtonChecked(int id, bool checked);
  void ShowToolsMenu(const mdlt::win::RECT &button);
  void ShowAbout();
  void PaintImage(mdlt::win::HDC dc);
  void InvalidateImageArea();
  void SavePlacement();

  mdlt::win::HWND hwnd = nullptr, status = nullptr, rebar = nullptr, toolbar = nullptr;
  mdlt::win::HIMAGELIST images = nullptr; // the tool bar's pictures
  std::shared_ptr<mdlt::cIpcServer> server;
  cRtIni &ini;
  std::string resultPath;
  std::unique_ptr<cPhotonRenderer> renderer;
  std::unique_ptr<QSocketNotifier> serverNotifier;
  struct Client {
    std::unique_ptr<mdlt::cIpcChannel> channel;
    std::unique_ptr<QSocketNotifier> notifier;
    // While replies wait unread: the socket's writability, and the peer's deadline.
    std::unique_ptr<QSocketNotifier> writable;
    std::unique_ptr<QTimer> unread;
  };
  Client *ClientOf(mdlt::cIpcChannel *channel);
  std::vector<std::unique_ptr<Client>> clients;
  bool blackBackground = true;
  bool waitingForStudio = false;
  // Used by the render thread: ~cRtWindow stops and joins the render before any member goes, so
  // no call of the render thread outlives it (the member order alone would not see to that).
  cIdleInhibit idleInhibit;
  std::atomic<int> inhibitTimeoutMs{5000};
};
