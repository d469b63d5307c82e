/*
 * Runs the renderer's window: it takes requests from a local socket, hands the scene records among
 * them to cPhotonRenderer, and shows the picture that comes back. A record read by Serve is sent
 * to the window as WM_COPYDATA, so both ways in meet in WndProc. The render thread reports through
 * the host methods, and those that touch the window post their work to the user-interface thread.
 * The picture is shared between the two threads under `imageMutex`. The settings' current section
 * is shared too, so methods that switch it put [renderer] back.
 */
#include "RtWindow.h"

#include "Denoise.h"
#include "ParametersDialog.h"
#include "PhotonRecords.h"
#include "RtResources.h"
#include "TaskMessageBox.h"

#include "ChildProcess.h"
#include "Clipboard.h"
#include "DialogTemplate.h"
#include "CommandLineSplit.h"
#include "HelpTopics.h"
#include "IpcChannel.h"
#include "IpcServer.h"
#include "TraceOutput.h"
#include "WinCrossThread.h"
#include "WinGdi.h"
#include "WinMenu.h"
#include "WinPaint.h"
#include "ResourceCatalogue.h"
#include "WinQt.h"
#include "WinWindow.h"

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>

using namespace photon;
using namespace mdlt::win;

namespace {

// The tool bar (the texts of string 104, '~' between them): position, command, text, kind.
struct cToolbarEntry {
  int command;
  const char *text;
  BYTE style;
};
// The order matters: CreateBars numbers the entries that are not separators from 0 and uses that
// number for both picture and text, so the picture strip and the text list must follow this order.
constexpr cToolbarEntry kToolbar[] = {
    {kCmdStop, "Stop", BTNS_BUTTON},         {kCmdPause, "Pause", BTNS_CHECK},
    {kCmdStart, "Start", BTNS_BUTTON},       {0, nullptr, BTNS_SEP},
    {kCmdCopy, "Copy", BTNS_BUTTON},         {kCmdFastAo, "Fast AO", BTNS_CHECK},
    {kCmdTools, "Tools", BTNS_WHOLEDROPDOWN}, {0, nullptr, BTNS_SEP},
    {kCmdHelp, "Help", BTNS_BUTTON},
};
constexpr int kToolbarId = 9001;
constexpr int kRebarId = 9002;
// The smallest int, written to the file when no placement is stored. It fails the range tests in
// the constructor, which then takes its own position and size.
constexpr int kDefaultPosition = -2147483647 - 1;

// The tools menu's fixed items.
constexpr UINT kMenuParameters = 1, kMenuDenoise = 2, kMenuFirstTool = 100;

// Ties the window handle to its cRtWindow. The object arrives as the creation parameter in
// WM_NCCREATE and is kept in the window's user data; a message that comes before that has no
// object and gets the default handling.
LRESULT RendererWndProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_NCCREATE) {
    const auto *create = reinterpret_cast<const CREATESTRUCT *>(lParam);
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto *window = reinterpret_cast<cRtWindow *>(GetWindowLongPtr(h, GWLP_USERDATA));
  return window ? window->WndProc(h, message, wParam, lParam) : DefWindowProc(h, message, wParam, lParam);
}

// Runs `task` on the user-interface thread for a window that may be gone by then: only its
// handle is kept, and a dead handle takes no message.
void SendLater(HWND h, UINT message, WPARAM wParam, std::string text = {})
{
  // The text moves into the posted task, so the pointer given to SendMessage stays valid until the
  // window has dealt with it.
  PostAcross([h, message, wParam, text = std::move(text)] {
    if (IsWindow(h))
      SendMessage(h, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
  });
}

} // namespace

LRESULT AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
  if (message == WM_INITDIALOG) {
    // "VERSION %s" with the version text, which brings its own leading blank: two blanks.
    SetDlgItemText(dialog, kAboutVersionControl, ("VERSION " + RtVersionString()).c_str());
    return 1;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return 1;
  }
  return 0;
}

std::string RtVersionString() { return " 5.0\n"; }

cRtWindow::cRtWindow(std::shared_ptr<mdlt::cIpcServer> server, cRtIni &ini, std::string resultPath)
    : server(std::move(server)), ini(ini), resultPath(std::move(resultPath))
{
  // The answer is dropped here; the call serves to put the key into the file with its default when
  // it is missing.
  ini.SetSection("renderer");
  ini.GetOrWriteInt("trace_mode", 0);
  // Made before the window, because creating and painting the window already uses the renderer and
  // its picture.
  renderer = std::make_unique<cPhotonRenderer>(*this, ini, this->resultPath);
  {
    // The start picture: 8 x 8 opaque red.
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    renderer->image.Create(8, 8);
    // Four bytes a pixel in the order blue, green, red, alpha: offset 2 is red and offset 3 is
    // alpha.
    for (size_t i = 0; i < renderer->image.pixels.size(); i += 4) {
      renderer->image.pixels[i + 2] = 255;
      renderer->image.pixels[i + 3] = 255;
    }
  }
  ini.SetSection("app");
  const int left = ini.GetOrWriteInt("left", kDefaultPosition), top = ini.GetOrWriteInt("top", kDefaultPosition);
  const int w = ini.GetOrWriteInt("width", kDefaultPosition), h = ini.GetOrWriteInt("height", kDefaultPosition);
  blackBackground = ini.GetOrWriteInt("black_background", 1) != 0;
  ini.SetSection("renderer");
  // Only positions strictly within 100000 of the origin are taken, and both must qualify;
  // otherwise the window opens at 80, 60. Width and height are each judged alone: a width of 100
  // falls back to 760 while a good height is kept.
  const bool placed = left > -100000 && top > -100000 && left < 100000 && top < 100000;
  if (!IsWindowClassRegistered(kRendererName))
    RegisterWindowClass(kRendererName, RendererWndProc);
  // `this` travels to RendererWndProc as the creation parameter. WM_CREATE runs inside this call,
  // so the bars exist when it returns.
  hwnd = CreateWindowEx(0, kRendererName, kRendererName, (WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX) | WS_CLIPCHILDREN,
                        placed ? left : 80, placed ? top : 60, w > 100 && w < 10000 ? w : 760,
                        h > 100 && h < 10000 ? h : 520, nullptr, 0, this);
  if (hwnd && this->server && this->server->Listening()) {
    serverNotifier = std::make_unique<QSocketNotifier>(this->server->Fd(), QSocketNotifier::Read);
    QObject::connect(serverNotifier.get(), &QSocketNotifier::activated, [this] { Accept(); });
  }
}

// The render is stopped and joined first, since its thread calls this object as its host.
// DestroyWindow still sends WM_DESTROY, which saves the placement, so the settings must outlive
// this object. The image list goes after the tool bar that draws from it.
cRtWindow::~cRtWindow()
{
  renderer->StopRender();
  renderer->Join();
  clients.clear();
  serverNotifier.reset();
  if (IsWindow(hwnd))
    DestroyWindow(hwnd);
  if (images)
    ImageList_Destroy(images);
}

void cRtWindow::Show()
{
  ShowWindow(hwnd, SW_SHOW);
  UpdateWindow(hwnd);
}

// Runs from WM_CREATE, inside CreateWindowEx; `hwnd` is usable because WndProc has set it already.
// Each bar is optional: if one cannot be made, its handle stays null and the code that lays out
// the picture leaves it out.
void cRtWindow::CreateBars()
{
  status = CreateWindowEx(0, STATUSCLASSNAME, " OK", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, hwnd,
                          kStatusBarId, nullptr);
  if (status) {
    const int icon = GetSystemMetrics(SM_CXSMICON);
    // Right edges of the four status parts, scaled by the small icon's width: at 16 pixels they
    // are 160, 320 and 480, and -1 carries the last part to the window's edge.
    int edges[4] = {10 * icon, 20 * icon, 30 * icon, -1};
    SendMessage(status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
    SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(" OK"));
  }
  rebar = CreateWindowEx(WS_EX_TOOLWINDOW, REBARCLASSNAME, nullptr,
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | RBS_VARHEIGHT | CCS_NODIVIDER, 0, 0,
                         0, 0, hwnd, kRebarId, nullptr);
  if (!rebar)
    return;
  toolbar = CreateWindowEx(0, TOOLBARCLASSNAME, nullptr,
                           WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_NORESIZE | CCS_NODIVIDER |
                               CCS_NOPARENTALIGN,
                           0, 0, 0, 0, rebar, kToolbarId, nullptr);
  if (!toolbar)
    return;
  // The control must know the structure's size before buttons are added.
  SendMessage(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // The pictures of bitmap 136, 18 pixels wide each, on their magenta key colour.
  EnsureRtResources();
  images = ImageList_Create(18, 18, ILC_COLOR32 | ILC_MASK, 7, 0);
  if (HBITMAP strip = LoadBitmap(kToolbarBitmap)) {
    ImageList_AddMasked(images, strip, RGB(255, 0, 255));
    DeleteObject(strip);
  }
  SendMessage(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  // The list ends at an empty string: the last written null and the literal's own null make the
  // two that close it. The answer is the index of the first text, from which the others count up.
  const LRESULT first =
      SendMessage(toolbar, TB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Stop\0Pause\0Start\0Copy\0Fast AO\0Tools\0Help\0"));
  ini.SetSection("renderer");
  const bool fastAo = ini.GetOrWriteInt("renderer", 1) != 0;
  std::vector<TBBUTTON> buttons;
  int text = 0;
  // `text` moves on only for real buttons, so a separator uses up no picture or text. Copy is the
  // fifth entry but takes picture 3, after Stop, Pause and Start.
  for (const cToolbarEntry &e : kToolbar) {
    TBBUTTON b;
    b.idCommand = e.command;
    b.fsStyle = e.style == BTNS_SEP ? e.style : BYTE(e.style | BTNS_SHOWTEXT);
    if (e.style != BTNS_SEP) {
      b.iBitmap = text;
      b.iString = first + text++;
      // Stop, Pause, Start and Fast AO begin disabled; the first SetBusy call sets them by the
      // render's state. Fast AO already shows the stored renderer choice.
      const bool startsEnabled = e.command == kCmdCopy || e.command == kCmdTools || e.command == kCmdHelp;
      b.fsState = BYTE((startsEnabled ? TBSTATE_ENABLED : 0) | (e.command == kCmdFastAo && fastAo ? TBSTATE_CHECKED : 0));
    }
    buttons.push_back(b);
  }
  SendMessage(toolbar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  SendMessage(toolbar, TB_AUTOSIZE, 0, 0);
  REBARBANDINFO band;
  band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
  band.fStyle = RBBS_CHILDEDGE | RBBS_NOGRIPPER;
  band.hwndChild = toolbar;
  // The band takes the button height less 2 pixels: 24 gives 22. The floor of 4 keeps the unsigned
  // subtraction from wrapping when the size comes back as 0.
  band.cyMinChild = std::max<UINT>(HIWORD(uintptr_t(SendMessage(toolbar, TB_GETBUTTONSIZE, 0, 0))), 4) - 2;
  band.cx = 250;
  SendMessage(rebar, RB_INSERTBAND, WPARAM(-1), reinterpret_cast<LPARAM>(&band));
}

bool cRtWindow::ButtonEnabled(int id) const { return SendMessage(toolbar, TB_ISBUTTONENABLED, WPARAM(id), 0) != 0; }
bool cRtWindow::IsButtonChecked(int id) const { return SendMessage(toolbar, TB_ISBUTTONCHECKED, WPARAM(id), 0) != 0; }
// Enabling or disabling keeps the checked bit.
void cRtWindow::SetButtonEnabled(int id, bool enabled) { SendMessage(toolbar, TB_ENABLEBUTTON, WPARAM(id), MAKELPARAM(enabled, 0)); }
void cRtWindow::SetButtonChecked(int id, bool checked) { SendMessage(toolbar, TB_CHECKBUTTON, WPARAM(id), MAKELPARAM(checked, 0)); }

std::string cRtWindow::StatusPart(int i) const
{
  char text[512] = {};
  SendMessage(status, SB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
  return text;
}

std::string cRtWindow::Title() const { return GetWindowTextString(hwnd); }

// Takes one waiting connection and gives it a notifier that calls Serve whenever its socket has
// something to read.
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
  // The address names the channel in the signal handlers. Moving the unique_ptr does not move the
  // channel itself, so it holds until Drop erases the client.
  mdlt::cIpcChannel *raw = channel.get();
  client->channel = std::move(channel);
  QObject::connect(client->notifier.get(), &QSocketNotifier::activated, [this, raw] { Serve(raw); });
  clients.push_back(std::move(client));
}

// Reads what the socket holds without waiting and answers once a request is complete. An
// incomplete one stays buffered in its channel until the notifier fires again. After Drop the
// channel no longer exists, so each path returns without touching it again.
void cRtWindow::Serve(mdlt::cIpcChannel *channel)
{
  mdlt::IpcRequest request;
  const mdlt::IpcStatus st = channel->ReceiveRequestNow(&request);
  if (st == mdlt::IpcStatus::Incomplete) {
    // The budget covers all peers together. The peer whose data has just arrived while the sum is
    // over the limit is the one dropped, even if another holds more.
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
      ShowWindow(hwnd, SW_RESTORE);
      if (QWidget *w = WidgetOfWindow(hwnd)) {
        w->raise();
        w->activateWindow();
      }
    } else {
      // A record is what WM_COPYDATA brought: the window procedure answers it.
      COPYDATASTRUCT copy;
      copy.dwData = request.code;
      copy.cbData = DWORD(request.data.size());
      copy.lpData = request.data.data();
      // SendMessage returns only when the record has been handled, so `copy` may point straight
      // into the request's data.
      reply.result = int32_t(SendMessage(hwnd, WM_COPYDATA, WPARAM(request.sender), reinterpret_cast<LPARAM>(&copy)));
    }
    Reply(channel, reply);
    return;
  }
  // The peer left or broke the framing: forget the channel.
  Drop(channel);
}

cRtWindow::Client *cRtWindow::ClientOf(mdlt::cIpcChannel *channel)
{
  for (auto &c : clients)
    if (c->channel.get() == channel)
      return c.get();
  return nullptr;
}

// The reply never waits for the peer: what the socket does not take now is queued and sent as it
// becomes writable; a peer that leaves it unread past the limit is dropped.
void cRtWindow::Reply(mdlt::cIpcChannel *channel, const mdlt::IpcReply &reply)
{
  // Looked up by address: if the client has left the list, there is nobody to answer and the
  // pointer is not followed.
  Client *client = ClientOf(channel);
  if (!client)
    return;
  if (!channel->QueueReply(reply)) {
    Drop(channel);
    return;
  }
  // With a write notifier in place, an earlier reply is still waiting and its deadline is running.
  // The new reply joins that queue and the deadline is not extended.
  if (channel->QueuedReplyBytes() == 0 || client->writable)
    return;
  client->writable = std::make_unique<QSocketNotifier>(channel->Fd(), QSocketNotifier::Write);
  QObject::connect(client->writable.get(), &QSocketNotifier::activated, [this, channel] { FlushReplies(channel); });
  client->unread = std::make_unique<QTimer>();
  client->unread->setSingleShot(true);
  QObject::connect(client->unread.get(), &QTimer::timeout, [this, channel] {
    Trace("Connection dropped: the peer left its reply unread for " + std::to_string(replyLimitMs) + " ms\n");
    Drop(channel);
  });
  client->unread->start(replyLimitMs);
}

// Sends more of the queue each time the socket can take it. A partial send leaves the notifier and
// the deadline as they are, so progress alone buys the peer no extra time: the whole queue must be
// gone before the timer fires.
void cRtWindow::FlushReplies(mdlt::cIpcChannel *channel)
{
  Client *client = ClientOf(channel);
  if (!client)
    return;
  if (!channel->FlushReplies()) {
    Drop(channel);
    return;
  }
  if (channel->QueuedReplyBytes() == 0 && client->writable) {
    // All taken: no more watching, no deadline (deleted later: this runs in the notifier's signal).
    client->writable->setEnabled(false);
    client->writable.release()->deleteLater();
    client->unread->stop();
    client->unread.release()->deleteLater();
  }
}

// Forgets one client. The notifiers and the timer are switched off and released to the event loop
// first, then erasing the client destroys its channel. The handlers still hold the address, so
// they must be silent before it goes. A channel not in the list is ignored.
void cRtWindow::Drop(mdlt::cIpcChannel *channel)
{
  for (auto it = clients.begin(); it != clients.end(); ++it)
    if ((*it)->channel.get() == channel) {
      // Deleted later: Drop runs inside the signals of these objects.
      (*it)->notifier->setEnabled(false);
      (*it)->notifier.release()->deleteLater();
      if ((*it)->writable) {
        (*it)->writable->setEnabled(false);
        (*it)->writable.release()->deleteLater();
      }
      if ((*it)->unread) {
        (*it)->unread->stop();
        (*it)->unread.release()->deleteLater();
      }
      clients.erase(it);
      break;
    }
}

void cRtWindow::SetStatusText(const std::string &text)
{
  // Goes through the window's own message, so a text set here is split and the picture repainted
  // just as for a line from the render thread.
  SendMessage(hwnd, kStatusTextMessage, kStatusTextCode, reinterpret_cast<LPARAM>(text.c_str()));
}

// The client area less the bars that exist: the tool bar's height and one more pixel at the top,
// the status bar's height at the bottom.
RECT cRtWindow::ImageArea() const
{
  RECT client{}, r{};
  GetClientRect(hwnd, &client);
  if (rebar && GetWindowRect(rebar, &r))
    client.top += r.bottom - r.top + 1;
  if (status && GetWindowRect(status, &r))
    client.bottom -= r.bottom - r.top;
  return client;
}

// Where the picture goes: centred, shrunk to fit with its proportions kept, and never enlarged. A
// 1600 x 800 picture in an area 800 wide and 501 high has 500 rows to use, so the scale is 0.5 and
// it becomes 800 x 400, starting at the left edge and 51 pixels down. An empty picture or area
// gives an empty rectangle.
RECT cRtWindow::PictureRect() const
{
  const RECT area = ImageArea();
  int iw, ih;
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    iw = renderer->image.width, ih = renderer->image.height;
  }
  const int width = area.right - area.left, availH = area.bottom - area.top - 1;
  if (iw < 1 || ih < 1 || width < 1 || availH < 1)
    return RECT{area.left, area.top, area.left, area.top};
  double scale = 1;
  if (iw > width)
    scale = double(width) / iw;
  if (ih > availH)
    scale = std::min(scale, double(availH) / ih);
  const int dw = int(iw * scale), dh = int(ih * scale);
  const int x = area.left + std::max(0, (width - dw) / 2), y = area.top + 1 + std::max(0, (availH - dh) / 2);
  return RECT{x, y, x + dw, y + dh};
}

void cRtWindow::PaintImage(HDC dc)
{
  // Both are worked out before the lock below: PictureRect takes `imageMutex` itself, and a
  // std::mutex must not be locked twice by one thread.
  const RECT area = ImageArea(), picture = PictureRect();
  PaintOnDc(dc, [&](QPainter &p) {
    p.fillRect(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top),
               blackBackground ? Qt::black : Qt::white);
    {
      std::lock_guard<std::mutex> lock(renderer->imageMutex);
      const DibImage &img = renderer->image;
      if (!img.Empty() && picture.right > picture.left) {
        // The frame buffer's alpha (0 where rays missed, fractional on silhouettes) and the
        // denoised picture's 0 are no part of the picture: shown opaque, as it is saved and copied.
        QImage q(img.width, img.height, QImage::Format_RGB32);
        // Copied row by row, since QImage keeps its own rows. The alpha byte is set in the copy,
        // which leaves the shared picture untouched.
        for (int y = 0; y < img.height; ++y) {
          const uint8_t *from = img.pixels.data() + size_t(y) * img.Stride();
          uint8_t *to = q.scanLine(y);
          std::memcpy(to, from, img.Stride());
          for (int x = 3; x < img.width * 4; x += 4)
            to[x] = 255;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform); // the halftone stretch
        p.drawImage(QRect(picture.left, picture.top, picture.right - picture.left, picture.bottom - picture.top), q);
      }
    }
    // The line lies on the area's first row, which PictureRect keeps free by starting one pixel
    // lower.
    p.setPen(QColor(64, 64, 64));
    p.drawLine(area.left, area.top, area.right, area.top);
  });
}

// Repaints now and not at the next turn of the event loop. Painting locks `imageMutex`, so the
// caller must not hold it.
void cRtWindow::InvalidateImageArea()
{
  const RECT area = ImageArea();
  InvalidateRect(hwnd, &area, true);
  UpdateWindow(hwnd);
}

void cRtWindow::Progress(const std::string &text) { SendLater(hwnd, kStatusTextMessage, kStatusTextCode, text); }
void cRtWindow::RenderStarted() { SendLater(hwnd, kRenderStateMessage, 1); }
void cRtWindow::RenderEnded() { SendLater(hwnd, kRenderStateMessage, 0); }

void cRtWindow::InvalidateImage()
{
  // Only the handle is captured, so the task stays valid if this object is gone when it runs.
  const HWND h = hwnd;
  PostAcross([h] {
    if (IsWindow(h))
      InvalidateRect(h, nullptr, true);
  });
}

void cRtWindow::SetBusy(bool busy)
{
  SetWindowText(hwnd, busy ? kRendererBusyTitle : kRendererName);
  SetButtonEnabled(kCmdStop, busy);
  SetButtonEnabled(kCmdPause, busy);
  // Pause is unchecked on both changes, so each render starts and ends with the button up.
  SetButtonChecked(kCmdPause, false);
  for (int id : {kCmdStart, kCmdCopy, kCmdFastAo, kCmdTools})
    SetButtonEnabled(id, !busy);
  // A scene may arrive and its render end while RequestRerender still waits; Start must stay
  // disabled then, or a second request would begin inside the first.
  if (waitingForStudio)
    SetButtonEnabled(kCmdStart, false);
}

void cRtWindow::Trace(const std::string &line) { TraceWrite(line); }

void cRtWindow::KeepAwake(bool on, const std::function<bool()> &cancelled)
{
  // Bounded both ways: the render's first frame waits at most for the inhibit's answer, and a
  // window being closed for its release.
  if (on)
    idleInhibit.Inhibit("mdlt_rt", "Rendering", inhibitTimeoutMs, cancelled);
  else
    idleInhibit.Release(2000, cancelled);
}

void cRtWindow::OnToolbarCommand(int id)
{
  switch (id) {
  case kCmdStop:
    // Uses the same stop record as the link, so the button and the studio stop a render by one
    // path.
    renderer->OnCopyDataScene(kStop, {});
    break;
  case kCmdPause:
    // The click has already flipped the button. It is set again from the renderer's answer, which
    // is false when there is no render to pause.
    SetButtonChecked(kCmdPause, renderer->TogglePause());
    break;
  case kCmdStart:
    RequestRerender();
    break;
  case kCmdCopy: {
    mdlt::cClipboardPicture picture;
    {
      // The lock lasts only for the copy; the alpha bytes and the clipboard are dealt with after
      // it, so the render thread is not held up.
      std::lock_guard<std::mutex> lock(renderer->imageMutex);
      const DibImage &img = renderer->image;
      if (img.Empty())
        break;
      picture.width = img.width;
      picture.height = img.height;
      // 5000 dots a metre is 127 dots an inch (5000 x 0.0254).
      picture.dotsPerMeter = 5000;
      picture.bgra = img.pixels;
    }
    for (size_t i = 3; i < picture.bgra.size(); i += 4)
      picture.bgra[i] = 255; // a DIB has no alpha (the denoised picture holds 0 there)
    mdlt::cClipboardContent content;
    content.picture = std::move(picture);
    mdlt::CurrentClipboard().Put(std::move(content));
    break;
  }
  case kCmdFastAo:
    ini.SetSection("renderer");
    // The button has changed state before its command arrives, so this stores the new choice. A
    // running render is not touched: the value counts when the settings are next loaded.
    ini.WriteInt("renderer", IsButtonChecked(kCmdFastAo) ? 1 : 0);
    break;
  case kCmdHelp:
    ShowHelpTopicOrSay("vision-rendus-photorealiste");
    break;
  default: // Tools opens its menu through the drop-down
    break;
  }
}

void cRtWindow::ShowToolsMenu(const RECT &button)
{
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, kMenuParameters, "Parameters...");
  AppendMenu(menu, MF_STRING, kMenuDenoise, "Denoise...");
  const auto tools = UserTools();
  if (!tools.empty())
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  // Tool n has the menu number 100 + n. As n starts at 1, a choice above 100 is a tool: 103 runs
  // the one in [T3]. A menu closed without a choice gives 0 and matches no branch.
  for (const auto &[n, text] : tools)
    AppendMenu(menu, MF_STRING, kMenuFirstTool + UINT(n), text.c_str());
  // Under the button's bottom-left corner, 2 pixels down.
  POINT at{button.left, button.bottom + 2};
  ClientToScreen(toolbar, &at);
  const UINT chosen = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, hwnd));
  DestroyMenu(menu);
  if (chosen == kMenuParameters) {
    RunParametersDialog(hwnd, ini);
  } else if (chosen == kMenuDenoise) {
    DenoiseImage([this](double seconds) {
      char text[160];
      std::snprintf(text, sizeof text, "Denoised image computed in %.2f\"\n\nDo you want to save it ?", seconds);
      // Answer 1 keeps the denoised picture; anything else brings the former one back.
      return Ask("Yes,No", "Confirm", text) == 1;
    });
  } else if (chosen > kMenuFirstTool) {
    RunUserTool(int(chosen - kMenuFirstTool));
  }
}

int cRtWindow::Ask(std::string_view buttons, const std::string &title, const std::string &text)
{
  // When the `message` hook is set it replaces the box and the answer is 1, which the denoise
  // question takes as a yes.
  if (message) {
    message(text);
    return 1;
  }
  return TaskMessageBox(hwnd, buttons, title, text);
}

void cRtWindow::ShowAbout()
{
  EnsureRtResources();
  DialogBoxParam(kAboutDialog, hwnd, AboutDlgProc, 0);
}

void cRtWindow::SavePlacement()
{
  RECT r;
  // A maximized or minimized window has no useful rectangle, so the last stored placement is left
  // alone.
  if (IsZoomed(hwnd) || IsIconic(hwnd) || !GetWindowRect(hwnd, &r))
    return;
  ini.SetSection("app");
  ini.WriteInt("left", r.left);
  ini.WriteInt("top", r.top);
  ini.WriteInt("width", r.right - r.left);
  ini.WriteInt("height", r.bottom - r.top);
  ini.SetSection("renderer");
}

// Handles the window's messages on the user-interface thread: records, commands, status lines and
// render state from the other thread, painting and closing. A case that breaks out of the switch
// goes on to the default handling; one that returns does not.
LRESULT cRtWindow::WndProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!hwnd)
    hwnd = h; // from WM_NCCREATE on, before CreateWindowEx answers
  switch (message) {
  case WM_CREATE:
    CreateBars(); // a bar that cannot be made does not stop the window
    return 0;
  case WM_COPYDATA: {
    const auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
    if (!copy)
      return 0;
    // The view points into the sender's memory and is good only for the length of this call.
    return renderer->OnCopyDataScene(
        uint32_t(copy->dwData), std::string_view(static_cast<const char *>(copy->lpData), copy->cbData));
  }
  case WM_COMMAND:
    // Commands count as tool bar commands only between these two numbers, so a new button's number
    // must lie within them.
    if (LOWORD(wParam) >= kCmdStop && LOWORD(wParam) <= kCmdPause)
      OnToolbarCommand(LOWORD(wParam));
    return 0;
  case WM_NOTIFY: {
    const auto *n = reinterpret_cast<const NMTOOLBAR *>(lParam);
    if (n && n->hdr.hwndFrom == toolbar && n->hdr.code == TBN_DROPDOWN && n->iItem == kCmdTools) {
      ShowToolsMenu(n->rcButton);
      return TBDDRET_DEFAULT;
    }
    return 0;
  }
  case WM_KEYDOWN:
    if (wParam == VK_F1) {
      OnToolbarCommand(kCmdHelp);
      return 0;
    }
    break;
  case WM_CONTEXTMENU: {
    // The window manager's system menu is out of reach: "About…" is on the context menu.
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, kAboutCommand, "&About\xE2\x80\xA6");
    // The coordinates are signed 16-bit halves: 0xFFF6 is -10, on a screen to the left of the main
    // one. A menu asked for by keyboard comes with -1, -1, and the pointer's position is used.
    POINT at{short(LOWORD(uintptr_t(lParam))), short(HIWORD(uintptr_t(lParam)))};
    if (at.x == -1 && at.y == -1)
      GetCursorPos(&at);
    const UINT chosen = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RETURNCMD, at.x, at.y, hwnd));
    DestroyMenu(menu);
    if (chosen)
      SendMessage(hwnd, WM_SYSCOMMAND, chosen, 0);
    return 0;
  }
  case WM_SYSCOMMAND:
    if (wParam == kAboutCommand) {
      ShowAbout();
      return 0;
    }
    break;
  case kStatusTextMessage: {
    if (wParam != kStatusTextCode)
      return 1;
    const std::string text = lParam ? reinterpret_cast<const char *>(lParam) : "";
    const std::vector<std::string> parts = CommaPieces(text, 4);
    // All four parts are written each time, so a shorter line leaves no old text in the later
    // ones.
    for (int i = 0; i < 4; ++i)
      SendMessage(status, SB_SETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(i < int(parts.size()) ? parts[i].c_str() : ""));
    // The picture at once, as the line tells of it.
    InvalidateImageArea();
    return 0;
  }
  case kRenderStateMessage:
    if (!wParam)
      renderer->Join(); // the thread has ended its work
    SetBusy(wParam != 0);
    return 0;
  case WM_SIZE:
    // The bars place themselves along the window's edges when they get this message. The whole
    // window is then repainted, as the picture's scale and centre depend on its size.
    if (status)
      SendMessage(status, WM_SIZE, wParam, lParam);
    if (rebar)
      SendMessage(rebar, WM_SIZE, wParam, lParam);
    InvalidateRect(hwnd, nullptr, true);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    PaintImage(dc);
    EndPaint(hwnd, &paint);
    return 0;
  }
  // The stop comes first, or Join would wait for the render to reach its own limit. Join blocks
  // this thread, which is possible because the render thread posts its reports and does not wait
  // for the window to take them.
  case WM_CLOSE:
    renderer->OnCopyDataScene(kStop, {});
    renderer->Join(); // the thread saves "rndr.jpg" before it ends
    DestroyWindow(hwnd);
    return 0;
  case WM_DESTROY:
    // The handle is still valid here, so the rectangle can still be read.
    SavePlacement();
    if (quitOnDestroy)
      PostQuitMessage(0);
    return 0;
  default:
    break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}
// Lists the user's tools from [T1] to [T29], up to the first with an empty text: with T1 and T2
// filled and T3 empty it gives two and does not look at T4. Reading writes missing keys back
// empty, so the file then offers the next section to fill in.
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
  // An empty or one-character command counts as no tool and is refused without a message.
  if (command.size() <= 1)
    return false;
  // The command with its parameters split one argument each, never through a shell; a document
  // (a file that is not a program) opens with the desktop's opener.
  std::vector<std::string> argv;
  std::error_code ec;
  const std::filesystem::path p(command);
  // The shell opens folders and addresses ("scheme:..." with a scheme of two characters or more,
  // so a drive letter is none) as it opens documents.
  const size_t colon = command.find(':');
  // "mailto:x" has its colon at 6 and is an address; "C:/x" has it at 1 and is not. A missing
  // colon gives npos, which is above 2 as well, so it needs its own test, and that test also keeps
  // the scan below within the text.
  const bool address = colon >= 2 && colon != std::string::npos && std::isalpha(static_cast<unsigned char>(command[0])) &&
                       std::all_of(command.begin(), command.begin() + std::ptrdiff_t(colon), [](char c) {
                         // The cast is needed because isalnum is undefined for negative values,
                         // which a plain char can hold.
                         return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
                       });
  // A folder, or a regular file without its owner's execute bit, is opened as a document. A path
  // that does not exist is not a document, so a bare program name is started as a program. The
  // `ec` forms report errors without throwing.
  const bool document = address || std::filesystem::is_directory(p, ec) ||
                        (std::filesystem::is_regular_file(p, ec) &&
                         (std::filesystem::status(p, ec).permissions() & std::filesystem::perms::owner_exec) ==
                             std::filesystem::perms::none);
  if (document) {
    // A document gets no parameters; `param` is used only for programs.
    argv = {"xdg-open", command};
  } else {
    argv = {command};
    for (std::string &a : SplitWindowsCommandLine(param, false))
      argv.push_back(std::move(a));
  }
  bool ok;
  // The hook, when set, gets the finished argument list in place of a real start, and its answer
  // is treated the same way.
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
    Ask("", "Info.", "Cannot run command [" + command + "].\n\nPlease check parameters.");
  }
  return ok;
}

// Filters a copy of the picture, shows the result and asks `keep`, giving it the seconds taken. A
// yes saves the picture to the result file; a no restores the former one. True means that the file
// was written: if saving fails, the answer is false but the denoised picture stays on view.
bool cRtWindow::DenoiseImage(const std::function<bool(double)> &keep)
{
  SetWindowText(hwnd, kRendererBusyTitle);
  PushWaitCursor();
  DibImage saved;
  int w, h;
  std::vector<uint8_t> work;
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    // The full copy is what a no restores; `work` is a second copy for the filter to change.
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
  // The filter runs on its own copy with no lock held, so its length does not block other users of
  // the picture.
  DenoiseBgra(work, w, h, p);
  {
    std::lock_guard<std::mutex> lock(renderer->imageMutex);
    // Only the pixels are replaced; the size stays as it is, so `work` must keep the length it
    // had.
    renderer->image.pixels = work;
  }
  InvalidateImageArea();
  // Taken after the repaint, so the time shown includes it.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  PopWaitCursor();
  // Called with the lock released: `keep` may show a box, and the window behind it must be able to
  // paint, which needs the lock.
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
  InvalidateImageArea();
  SetWindowText(hwnd, kRendererName);
  return result;
}

// Asks the studio to send the scene again and waits for its reply in a nested event loop. The
// scene's records arrive through Serve during that wait, so other methods of this object run
// before this one returns. The answer is false at once if a request is already waiting.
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
      // Failure until a reply says otherwise: if the timer ends the wait, -1 is still there.
      reply.result = -1;
      waitingForStudio = true;
      SetButtonEnabled(kCmdStart, false);
      QEventLoop wait;
      QSocketNotifier answer(studio->Fd(), QSocketNotifier::Read);
      QObject::connect(&answer, &QSocketNotifier::activated, &wait, [&] {
        // Switched off before the read, so the notifier cannot fire again for the same reply.
        answer.setEnabled(false);
        if (studio->ReceiveReply(&reply, 10000) != mdlt::IpcStatus::Ok)
          reply.result = -1;
        wait.quit();
      });
      // Tied to `wait`, so a timer still pending when the reply comes is cancelled with the loop
      // and cannot reach a dead object.
      QTimer::singleShot(kRerenderTimeoutMs, &wait, &QEventLoop::quit);
      wait.exec();
      waitingForStudio = false;
      // The studio may have started a render during the wait; Start then stays disabled until that
      // render ends.
      SetButtonEnabled(kCmdStart, !renderer->Busy());
      ini.SetSection("app");
      // Needs a reply of 0 and a `mdlt_view` other than 0. The key is read, and its default
      // written, only after a reply of 0.
      done = reply.result == 0 && ini.GetOrWriteInt("mdlt_view", 1) != 0;
      ini.SetSection("renderer");
    }
  }
  // One message covers every failure: no connection, a request that could not be sent, no reply in
  // time, or a refusal.
  if (!done) {
    Ask("", "Info.", kNoStudioText);
    std::cout << "no target Modelith V5 compiler\n" << std::flush; // routed to the trace
  }
  return done;
}

