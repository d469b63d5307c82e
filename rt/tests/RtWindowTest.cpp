// The photon renderer's window: the status parts, the commands without a render, the Tools menu's
// user tools, Start without a studio, denoise answered No, the denoise against G'MIC's smooth, and
// the session kept awake while it renders (on a bus daemon of the test's own).
#include "RtWindow.h"

#include "IdleInhibit.h"

#include "ChildProcess.h"
#include "IpcChannel.h"
#include "IpcServer.h"
#include "PhotonRecords.h"
#include "QtTestFixture.h"
#include "RouteCout.h"
#include "TestEnvironment.h"

#include "WinMenu.h"
#include "WinQt.h"
#include "WinWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTimer>
#include <QToolButton>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace {

using namespace mdlt::win;

class RtWindow : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    dir = mdlt::testing::MakeTempDir("rt-window");
    iniPath = (dir / "RT.INI").string();
    ini = std::make_unique<cRtIni>(iniPath);
    window = std::make_unique<cRtWindow>(nullptr, *ini, (dir / "rndr.jpg").string());
    window->message = [this](const std::string &m) { messages.push_back(m); };
    window->startProgram = [this](const std::vector<std::string> &argv) {
      started.push_back(argv);
      return argv[0] != "/missing";
    };
  }
  std::string IniText()
  {
    std::ifstream in(iniPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir;
  std::string iniPath;
  std::unique_ptr<cRtIni> ini;
  std::unique_ptr<cRtWindow> window;
  std::vector<std::string> messages;
  std::vector<std::vector<std::string>> started;
};

// The tool bar's button of a command, as the user clicks it.
QToolButton *Button(HWND toolbar, int command)
{
  const LRESULT index = SendMessage(toolbar, TB_COMMANDTOINDEX, WPARAM(command), 0);
  int k = 0;
  for (LRESULT i = 0; i < index; ++i) {
    TBBUTTON b;
    SendMessage(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b));
    k += (b.fsStyle & BTNS_SEP) ? 0 : 1;
  }
  const auto buttons = WidgetOfWindow(toolbar)->findChildren<QToolButton *>();
  return index < 0 || k >= buttons.size() ? nullptr : buttons[k];
}

TEST_F(RtWindow, StartsIdleWithTheRedPictureAndItsBarsAndRunsTheButtonsCommands)
{
  ASSERT_NE(window->Handle(), nullptr);
  EXPECT_EQ(window->Title(), "Modelith photon renderer");
  EXPECT_EQ(GetClassNameString(window->Handle()), "Modelith photon renderer");
  EXPECT_EQ(GetDlgCtrlID(window->StatusBar()), kStatusBarId);
  EXPECT_EQ(GetParent(window->Toolbar()), window->Rebar()); // the tool bar is the rebar's band
  EXPECT_EQ(window->StatusPart(0), " OK");
  // Four parts, their right edges 10, 20 and 30 small icons, the last to the window's edge.
  int edges[4] = {};
  ASSERT_EQ(SendMessage(window->StatusBar(), SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 4);
  const int icon = GetSystemMetrics(SM_CXSMICON);
  EXPECT_EQ(edges[0], 10 * icon);
  EXPECT_EQ(edges[1], 20 * icon);
  EXPECT_EQ(edges[2], 30 * icon);
  EXPECT_EQ(edges[3], -1);
  // The nine entries (two separators); the states at start.
  EXPECT_EQ(SendMessage(window->Toolbar(), TB_BUTTONCOUNT, 0, 0), 9);
  // Their pictures: seven of 18 x 18 from bitmap 136, the key colour masked out (Stop's red square).
  const auto images = reinterpret_cast<HIMAGELIST>(SendMessage(window->Toolbar(), TB_GETIMAGELIST, 0, 0));
  int cx = 0, cy = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
  EXPECT_EQ(cx, 18);
  EXPECT_EQ(cy, 18);
  EXPECT_EQ(ImageList_GetImageCount(images), 7);
  const QImage stop = Button(window->Toolbar(), kCmdStop)->icon().pixmap(18, 18, QIcon::Normal).toImage();
  ASSERT_FALSE(stop.isNull());
  EXPECT_EQ(qAlpha(stop.pixel(0, 0)), 0);
  EXPECT_GT(qRed(stop.pixel(9, 9)), 150);
  EXPECT_LT(qGreen(stop.pixel(9, 9)), 80);
  struct {
    int id;
    bool enabled, checked;
  } const start[] = {{kCmdStop, false, false}, {kCmdPause, false, false}, {kCmdStart, false, false},
                     {kCmdCopy, true, false},  {kCmdFastAo, false, true},  {kCmdTools, true, false},
                     {kCmdHelp, true, false}};
  for (const auto &b : start) {
    EXPECT_EQ(window->ButtonEnabled(b.id), b.enabled) << b.id;
    EXPECT_EQ(window->IsButtonChecked(b.id), b.checked) << b.id; // Fast AO: renderer 1, written back
  }
  // Their texts, in the order of the window's string ("~Stop~Pause~Start~Copy~Fast AO~Tools~Help~~").
  std::string texts;
  for (const int id : {kCmdStop, kCmdPause, kCmdStart, kCmdCopy, kCmdFastAo, kCmdTools, kCmdHelp}) {
    char text[32] = {};
    SendMessage(window->Toolbar(), TB_GETBUTTONTEXTA, WPARAM(id), reinterpret_cast<LPARAM>(text));
    texts += std::string("~") + text;
  }
  EXPECT_EQ(texts + "~~", "~Stop~Pause~Start~Copy~Fast AO~Tools~Help~~");
  EXPECT_NE(IniText().find("renderer=1"), std::string::npos);
  // Copy before any render: the 8 x 8 red start picture.
  Button(window->Toolbar(), kCmdCopy)->click();
  const QImage clip = QApplication::clipboard()->image();
  ASSERT_EQ(clip.width(), 8);
  EXPECT_EQ(clip.pixel(3, 3), 0xFFFF0000u);
  // Pause with nothing rendering: unchecked.
  window->OnToolbarCommand(kCmdPause);
  EXPECT_FALSE(window->IsButtonChecked(kCmdPause));
  // Fast AO clicked off (enabled once the window is idle after a render) writes renderer=0.
  SendMessage(window->Handle(), kRenderStateMessage, 0, 0);
  ASSERT_TRUE(window->ButtonEnabled(kCmdFastAo));
  Button(window->Toolbar(), kCmdFastAo)->click();
  EXPECT_FALSE(window->IsButtonChecked(kCmdFastAo));
  EXPECT_NE(IniText().find("renderer=0"), std::string::npos);
}

TEST_F(RtWindow, TheWindowsMessagesKeepTheirMeaning)
{
  const HWND h = window->Handle();
  // The status text: wParam 100, split at commas, empty pieces skipped, missing parts emptied.
  EXPECT_EQ(SendMessage(h, kStatusTextMessage, kStatusTextCode, reinterpret_cast<LPARAM>("a,,b")), 0);
  const char *parts[] = {"a", "b", "", ""};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(window->StatusPart(i), parts[i]) << i;
  window->SetStatusText(" Frame 3 / 8, Variance 1.00 / 2.50, Chrono 0:00:01, running... \n");
  EXPECT_EQ(window->StatusPart(0), " Frame 3 / 8");
  EXPECT_EQ(window->StatusPart(3), " running... \n");
  // Another code is not a status text: 1, nothing changes.
  EXPECT_EQ(SendMessage(h, kStatusTextMessage, 7, reinterpret_cast<LPARAM>("x")), 1);
  EXPECT_EQ(window->StatusPart(0), " Frame 3 / 8");

  // WM_COPYDATA: a record of the studio, answered 0.
  std::string init(12, '\0');
  photon::PutF32(init, 4, 2.f);
  COPYDATASTRUCT copy;
  copy.dwData = photon::kInit;
  copy.cbData = DWORD(init.size());
  copy.lpData = init.data();
  EXPECT_EQ(SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)), 0);
  EXPECT_EQ(window->Renderer().Units(), 2);

  // A render's start and end as the render thread tells them.
  SendMessage(h, kRenderStateMessage, 1, 0);
  EXPECT_EQ(window->Title(), "Modelith running...");
  for (int id : {kCmdStop, kCmdPause})
    EXPECT_TRUE(window->ButtonEnabled(id)) << id;
  for (int id : {kCmdStart, kCmdCopy, kCmdFastAo, kCmdTools})
    EXPECT_FALSE(window->ButtonEnabled(id)) << id;
  EXPECT_TRUE(window->IsButtonChecked(kCmdFastAo)); // disabling keeps the checked bit
  SendMessage(h, kRenderStateMessage, 0, 0);
  EXPECT_EQ(window->Title(), "Modelith photon renderer");
  EXPECT_FALSE(window->ButtonEnabled(kCmdStop));
  EXPECT_TRUE(window->ButtonEnabled(kCmdStart));

  // WM_COMMAND of a tool bar id runs the command; Tools is no command.
  SendMessage(h, WM_COMMAND, MAKEWPARAM(kCmdPause, BN_CLICKED), reinterpret_cast<LPARAM>(window->Toolbar()));
  EXPECT_FALSE(window->IsButtonChecked(kCmdPause));

  // A click on Tools drops its menu down under the button's bottom-left corner, 2 pixels lower.
  std::ofstream(iniPath) << "[T1]\ntext=Viewer\ncommand=/usr/bin/tool\nparam=x\n";
  std::vector<std::string> items;
  POINT shownAt{};
  const auto previous = SetPopupMenuPresenter([&](HMENU menu, POINT at) -> UINT {
    shownAt = at;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      char text[64] = {};
      GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      items.push_back(text);
    }
    return GetMenuItemID(menu, UINT(GetMenuItemCount(menu) - 1)); // the user tool
  });
  Button(window->Toolbar(), kCmdTools)->click();
  SetPopupMenuPresenter(previous);
  EXPECT_EQ(items, (std::vector<std::string>{"Parameters...", "Denoise...", "", "Viewer"}));
  RECT tools;
  ASSERT_TRUE(SendMessage(window->Toolbar(), TB_GETITEMRECT, SendMessage(window->Toolbar(), TB_COMMANDTOINDEX, kCmdTools, 0),
                          reinterpret_cast<LPARAM>(&tools)));
  POINT corner{tools.left, tools.bottom + 2};
  ClientToScreen(window->Toolbar(), &corner);
  EXPECT_EQ(shownAt.x, corner.x);
  EXPECT_EQ(shownAt.y, corner.y);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"/usr/bin/tool", "x"}));
}

LRESULT SendRecord(HWND h, uint32_t code, const std::string &data)
{
  COPYDATASTRUCT copy;
  copy.dwData = code;
  copy.cbData = DWORD(data.size());
  copy.lpData = data.data();
  return SendMessage(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

std::string Floats(std::initializer_list<float> values)
{
  std::string out;
  for (float v : values) {
    out.resize(out.size() + 4);
    photon::PutF32(out, out.size() - 4, v);
  }
  return out;
}

// The studio's records of a one-triangle scene in a 16 x 12 view, up to the render record.
void SendTriangleScene(HWND h)
{
  std::string viewport(8, '\0'), triangle;
  photon::PutU32(viewport, 0, 16);
  photon::PutU32(viewport, 4, 12);
  for (const auto &p : {std::array<float, 3>{-1, 0, -1}, {1, 0, -1}, {0, 0, 1}}) {
    triangle += Floats({p[0], p[1], p[2]});
    triangle.resize(triangle.size() + 4);
    photon::PutU32(triangle, triangle.size() - 4, photon::PackNormal(0, 1, 0));
  }
  std::string material(photon::kMaterialBytes, '\0');
  photon::PutF32(material, 0, 1.f);
  SendRecord(h, photon::kInit, Floats({0, 1, 0}));
  SendRecord(h, photon::kViewport, viewport);
  SendRecord(h, photon::kCamera, Floats({0, 1, 3, 0, -0.3f, -1, 0, 1, 0, 1.33f, 0.1f, 40}));
  SendRecord(h, photon::kMaterial, material);
  SendRecord(h, photon::kTriangles, triangle);
}

// Settings of a render that goes on until it is stopped.
constexpr const char *kEndlessRender = "[renderer]\nvp_use=0\nrenderer=1\npass_ao=100000\nvariance_min=0\n";

TEST_F(RtWindow, ClosingDuringARenderStopsItAndTheRenderStillSavesItsPicture)
{
  std::ofstream(iniPath) << kEndlessRender;
  const HWND h = window->Handle();
  SendTriangleScene(h);
  EXPECT_EQ(SendRecord(h, photon::kRender, {}), 0);
  ASSERT_TRUE(window->Renderer().Busy());
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(window->Renderer().Busy());
  EXPECT_LT(window->Renderer().FramesRendered(), 100000);
  EXPECT_TRUE(std::filesystem::exists(dir / "rndr.jpg"));
  EXPECT_NE(IniText().find("\nwidth="), std::string::npos); // the placement, written as the window went
}

TEST_F(RtWindow, ThePictureIsNeverEnlargedAndCentredBetweenTheBars)
{
  const HWND h = window->Handle();
  MoveWindow(h, 0, 0, 800, 600, true);
  const RECT area = window->ImageArea();
  RECT client, bar;
  GetClientRect(h, &client);
  GetWindowRect(window->Rebar(), &bar);
  EXPECT_EQ(area.top, bar.bottom - bar.top + 1);
  GetWindowRect(window->StatusBar(), &bar);
  EXPECT_EQ(area.bottom, client.bottom - (bar.bottom - bar.top));
  const int width = area.right - area.left, availH = area.bottom - area.top - 1;
  struct Case {
    int w, h;
  } cases[] = {{8, 8}, {width * 2, width}, {100, availH * 4}};
  for (const Case &c : cases) {
    {
      std::lock_guard<std::mutex> lock(window->Renderer().imageMutex);
      window->Renderer().image.Create(c.w, c.h);
    }
    const RECT r = window->PictureRect();
    const double scale = std::min({1.0, double(width) / c.w, double(availH) / c.h});
    EXPECT_EQ(r.right - r.left, int(c.w * scale)) << c.w;
    EXPECT_EQ(r.bottom - r.top, int(c.h * scale)) << c.w;
    EXPECT_EQ(r.left - area.left, (width - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top - area.top - 1, (availH - (r.bottom - r.top)) / 2);
  }
}

TEST_F(RtWindow, StartWithoutAStudioSaysSo)
{
  // The program's standard output goes to the trace: the line must take that road.
  std::vector<std::string> traced;
  {
    RouteCout routing(RouteCout::Mode::LinesOnly, {}, [&](const std::string &t) { traced.push_back(t); });
    routing.Install();
    EXPECT_FALSE(window->RequestRerender());
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], kNoStudioText);
  EXPECT_EQ(traced, (std::vector<std::string>{"no target Modelith V5 compiler", "\n"}));
}

TEST_F(RtWindow, ADenoisedPictureThatCannotBeSavedLeavesTheFolderAsItWas)
{
  // A folder stands where the picture goes: the temporary file can be written but not renamed.
  std::filesystem::create_directories(dir / "rndr.jpg");
  EXPECT_FALSE(window->DenoiseImage([](double) { return true; }));
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".RT.INI.lock") // the settings file's lock
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"RT.INI", "rndr.jpg"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "rndr.jpg"));
}

// Runs the event loop until `done` holds (at most 10 s).
template <class F> bool ProcessUntil(F done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

bool Readable(const mdlt::cIpcChannel &c)
{
  pollfd fd{c.Fd(), POLLIN, 0};
  return poll(&fd, 1, 0) > 0;
}

mdlt::IpcOptions RecordOptions()
{
  mdlt::IpcOptions options;
  options.maxFrameBytes = photon::kMaxRecordBytes;
  return options;
}

// The renderer's socket as mdlt_rt opens it, under another name.
std::shared_ptr<mdlt::cIpcServer> Listening(const char *name)
{
  auto server = std::make_shared<mdlt::cIpcServer>();
  EXPECT_TRUE(server->Listen(name, RecordOptions()));
  return server;
}

// The window paints the picture it saves and copies: where rays missed (alpha 0) and on the
// triangle's silhouette (fractional alpha) as well as inside it.
TEST_F(RtWindow, TheWindowShowsThePictureItSavesAndCopies)
{
  std::ofstream(iniPath) << "[renderer]\nvp_use=0\nrenderer=1\npass_ao=3\nvariance_min=0\n";
  const HWND h = window->Handle();
  MoveWindow(h, 0, 0, 400, 300, true);
  SendTriangleScene(h);
  SendRecord(h, photon::kRender, {});
  ASSERT_TRUE(ProcessUntil([&] { return !window->Renderer().Busy(); }));
  ASSERT_TRUE(ProcessUntil([&] { return window->ButtonEnabled(kCmdCopy); }));
  DibImage picture;
  {
    std::lock_guard<std::mutex> lock(window->Renderer().imageMutex);
    picture = window->Renderer().image;
  }
  ASSERT_EQ(picture.width, 16);
  ShowWindow(h, SW_SHOW);
  InvalidateRect(h, nullptr, true);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QImage shown = WidgetOfWindow(h)->grab().toImage();
  const RECT at = window->PictureRect();
  ASSERT_EQ(at.right - at.left, 16); // shown at its own size
  Button(window->Toolbar(), kCmdCopy)->click();
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_EQ(copied.width(), 16);
  DibImage saved;
  ASSERT_TRUE(saved.Load((dir / "rndr.jpg").string()));
  ASSERT_EQ(saved.width, 16);
  int missed = 0, edges = 0, coloured = 0;
  double jpegError = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t *p = &picture.pixels[(size_t(y) * 16 + size_t(x)) * 4];
      missed += p[3] == 0;
      edges += p[3] > 0 && p[3] < 255;
      coloured += p[3] == 255 && p[2] > 100 && p[0] < 40; // the red triangle
      const QRgb want = qRgb(p[2], p[1], p[0]);
      const QRgb s = shown.pixel(at.left + x, at.top + y), c = copied.pixel(x, y);
      for (auto [got, what] : {std::pair{s, "window"}, {c, "clipboard"}}) {
        EXPECT_LE(std::abs(qRed(got) - qRed(want)), 1) << what << " " << x << "," << y;
        EXPECT_LE(std::abs(qGreen(got) - qGreen(want)), 1) << what << " " << x << "," << y;
        EXPECT_LE(std::abs(qBlue(got) - qBlue(want)), 1) << what << " " << x << "," << y;
      }
      for (int k = 0; k < 3; ++k)
        jpegError += std::abs(int(saved.pixels[(size_t(y) * 16 + size_t(x)) * 4 + size_t(k)]) - int(p[k]));
    }
  EXPECT_GT(missed, 0);
  EXPECT_GT(edges, 0);
  EXPECT_GT(coloured, 0);
  EXPECT_LT(jpegError / (16 * 12 * 3), 14.0) << "the saved picture is the one shown (a JPEG of red edges)";
}

TEST_F(RtWindow, PeersBeyondTheLimitAndUnfinishedRequestsBeyondTheBudgetAreRefused)
{
  const mdlt::IpcOptions options = RecordOptions();
  cRtWindow served(Listening("rt-window-peers"), *ini, (dir / "rndr.jpg").string());
  std::vector<std::unique_ptr<mdlt::cIpcChannel>> peers;
  for (size_t i = 0; i <= kMaxRendererClients; ++i) {
    peers.push_back(mdlt::IpcConnect("rt-window-peers", options));
    ASSERT_NE(peers.back(), nullptr);
  }
  // The one beyond the limit is closed at once: its request gets no answer.
  ASSERT_TRUE(ProcessUntil([&] { return Readable(*peers.back()); }));
  EXPECT_EQ(served.ClientCount(), kMaxRendererClients);
  mdlt::IpcReply reply;
  EXPECT_NE(peers.back()->ReceiveReply(&reply, 1000), mdlt::IpcStatus::Ok);
  peers.pop_back();
  // The others are served.
  ASSERT_TRUE(peers[0]->SendRequest(photon::kQueryBusy, 0, {}, 1000));
  ASSERT_TRUE(ProcessUntil([&] { return Readable(*peers[0]); }));
  ASSERT_EQ(peers[0]->ReceiveReply(&reply, 1000), mdlt::IpcStatus::Ok);
  EXPECT_EQ(reply.result, 0);

  // Two peers each start a large request and stop half-way: the one whose bytes take the total
  // beyond the budget is dropped, the other keeps its place.
  served.bufferBudget = 100000;
  auto startFrame = [](mdlt::cIpcChannel &c, size_t sent) {
    std::string frame(mdlt::kIpcRequestHeaderBytes, '\0');
    const uint32_t magic = mdlt::kIpcRequestMagic, code = photon::kTriangles, size = 200000;
    std::memcpy(frame.data(), &magic, 4);
    std::memcpy(frame.data() + 4, &code, 4);
    std::memcpy(frame.data() + 16, &size, 4);
    frame.append(sent, 'x');
    return c.Write(frame, 1000);
  };
  ASSERT_TRUE(startFrame(*peers[1], 60000));
  ASSERT_TRUE(ProcessUntil([&] { return !Readable(*peers[1]); }));
  ProcessEvents();
  EXPECT_EQ(served.ClientCount(), kMaxRendererClients);
  ASSERT_TRUE(startFrame(*peers[2], 60000));
  ASSERT_TRUE(ProcessUntil([&] { return served.ClientCount() == kMaxRendererClients - 1; }));
  EXPECT_NE(peers[2]->ReceiveReply(&reply, 1000), mdlt::IpcStatus::Ok); // closed
  // A new peer takes the freed place.
  auto late = mdlt::IpcConnect("rt-window-peers", options);
  ASSERT_NE(late, nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return served.ClientCount() == kMaxRendererClients; }));
}

TEST_F(RtWindow, APeerThatLeavesItsRepliesUnreadNeverHoldsTheWindowAndIsDroppedPastTheLimit)
{
  const mdlt::IpcOptions options = RecordOptions();
  cRtWindow served(Listening("rt-window-unread"), *ini, (dir / "rndr.jpg").string());
  served.replyLimitMs = 300;
  auto deaf = mdlt::IpcConnect("rt-window-unread", options);
  auto other = mdlt::IpcConnect("rt-window-unread", options);
  ASSERT_NE(deaf, nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return served.ClientCount() == 2; }));
  // The deaf peer sends request after request and reads no reply, until the window's replies
  // fill its socket (or it is dropped).
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    for (int i = 0; i < 200000 && !stop; ++i)
      if (!deaf->SendRequest(photon::kQueryBusy, 0, {}, 2000))
        break;
  });
  // Meanwhile the window answers the other peer: a blocking reply would hold it here.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(other->SendRequest(photon::kQueryBusy, 0, {}, 1000));
    ASSERT_TRUE(ProcessUntil([&] { return Readable(*other); })) << i;
    mdlt::IpcReply reply;
    ASSERT_EQ(other->ReceiveReply(&reply, 1000), mdlt::IpcStatus::Ok);
    EXPECT_EQ(reply.result, 0);
  }
  // Past the limit the deaf peer is dropped; the other keeps its place.
  const bool dropped = ProcessUntil([&] { return served.ClientCount() == 1; });
  stop = true;
  shutdown(deaf->Fd(), SHUT_RDWR);
  flood.join();
  ASSERT_TRUE(dropped);
  ASSERT_TRUE(other->SendRequest(photon::kQueryBusy, 0, {}, 1000));
  ASSERT_TRUE(ProcessUntil([&] { return Readable(*other); }));
}

TEST_F(RtWindow, StartKeepsTheEventLoopRunningAndServesTheSceneWhileTheStudioWorks)
{
  const mdlt::IpcOptions options = RecordOptions();
  cRtWindow served(Listening("rt-window-start"), *ini, (dir / "rndr.jpg").string());
  served.message = [this](const std::string &m) { messages.push_back(m); };
  mdlt::cIpcServer studio;
  ASSERT_TRUE(studio.Listen(kStudioServer));
  // The studio: takes the script, sends a record back to the renderer and waits for its answer,
  // then answers the script.
  std::string script;
  int recordResult = -2;
  std::thread studioThread([&] {
    auto peer = studio.Accept(10000);
    if (!peer)
      return;
    mdlt::IpcRequest request;
    if (peer->ReceiveRequest(&request, 10000) != mdlt::IpcStatus::Ok)
      return;
    script = request.data;
    if (auto renderer = mdlt::IpcConnect("rt-window-start", options)) {
      mdlt::IpcReply reply;
      if (renderer->Request(photon::kInit, 0, std::string(12, '\0'), &reply, 10000))
        recordResult = reply.result;
    }
    mdlt::IpcReply answer;
    peer->SendReply(answer, 10000);
  });
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    EXPECT_TRUE(served.WaitingForStudio());
    EXPECT_FALSE(served.ButtonEnabled(kCmdStart));
  });
  ticker.start(0);
  const bool done = served.RequestRerender();
  ticker.stop();
  studioThread.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(script, kRerenderScript);
  EXPECT_EQ(recordResult, 0); // the record was answered during the wait
  EXPECT_GT(ticks, 0);        // the user interface went on
  EXPECT_FALSE(served.WaitingForStudio());
  EXPECT_TRUE(messages.empty());
}

TEST_F(RtWindow, UserToolsListedUntilTheFirstEmptyTextAndRunWithTheirArguments)
{
  EXPECT_TRUE(window->UserTools().empty());
  EXPECT_NE(IniText().find("[T1]"), std::string::npos); // an empty [T1] is written
  std::ofstream(iniPath) << "[T1]\ntext=Viewer\ncommand=/usr/bin/tool\nparam=\"my file.jpg\" $(touch x) -q\n"
                            "[T2]\ntext=Broken\ncommand=/missing\nparam=\n";
  auto tools = window->UserTools();
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].second, "Viewer");
  EXPECT_NE(IniText().find("[T3]"), std::string::npos);
  EXPECT_TRUE(window->RunUserTool(1));
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"/usr/bin/tool", "my file.jpg", "$(touch", "x)", "-q"}));
  EXPECT_FALSE(window->RunUserTool(2));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Cannot run command [/missing].\n\nPlease check parameters.");
  // A document (not a program) opens with the desktop's opener, as one argument.
  const std::string doc = (dir / "notes.txt").string();
  std::ofstream(doc) << "x";
  std::ofstream(iniPath) << "[T1]\ntext=Notes\ncommand=" << doc << "\nparam=ignored\n";
  EXPECT_TRUE(window->RunUserTool(1));
  EXPECT_EQ(started.back(), (std::vector<std::string>{"xdg-open", doc}));
  // Folders and addresses open as documents do; a program, a drive-letter path and a colon
  // further on run as commands.
  std::filesystem::create_directories(dir / "shots");
  struct {
    std::string command;
    bool opened;
  } const cases[] = {{(dir / "shots").string(), true},
                     {"https://example.org/help?a=1", true},
                     {"mailto:someone@example.org", true},
                     {"/usr/bin/tool", false},
                     {"C:/tools/view.exe", false},
                     {"/usr/bin/tool:x", false}};
  for (const auto &c : cases) {
    std::ofstream(iniPath) << "[T1]\ntext=T\ncommand=" << c.command << "\nparam=-q\n";
    EXPECT_TRUE(window->RunUserTool(1)) << c.command;
    const std::vector<std::string> expected =
        c.opened ? std::vector<std::string>{"xdg-open", c.command} : std::vector<std::string>{c.command, "-q"};
    EXPECT_EQ(started.back(), expected) << c.command;
  }
}

TEST_F(RtWindow, DenoiseAnsweredNoRestoresEveryByteAndMatchesGmicSmooth)
{
  DibImage noisy;
  noisy.Create(48, 32);
  uint32_t seed = 7;
  for (size_t i = 0; i < noisy.pixels.size(); i += 4) {
    const int x = int(i / 4 % 48);
    for (int c = 0; c < 3; ++c) {
      seed = seed * 1664525u + 1013904223u;
      noisy.pixels[i + c] = uint8_t((x < 24 ? 50 : 190) + int(seed >> 27) - 16 + 20 * c);
    }
    noisy.pixels[i + 3] = 255;
  }
  {
    std::lock_guard<std::mutex> lock(window->Renderer().imageMutex);
    window->Renderer().image = noisy;
  }
  double shownSeconds = -1;
  EXPECT_FALSE(window->DenoiseImage([&](double s) {
    shownSeconds = s;
    return false;
  }));
  EXPECT_GE(shownSeconds, 0.0);
  EXPECT_EQ(window->Renderer().image.pixels, noisy.pixels);
  EXPECT_NE(IniText().find("amplitude=60"), std::string::npos);
  EXPECT_NE(IniText().find("interpolation_type_012=0"), std::string::npos);

  // Yes: the smoothed picture is saved; G'MIC's smooth with the same arguments gives the same one.
  ASSERT_TRUE(window->DenoiseImage([](double) { return true; }));
  const DibImage ours = window->Renderer().image;
  EXPECT_EQ(ours.pixels[3], 0); // the denoise leaves alpha 0 (the saved file is opaque)
  ASSERT_TRUE(std::filesystem::exists(dir / "rndr.jpg"));
  ASSERT_TRUE(noisy.Save((dir / "in.png").string()));
  mdlt::cChildProcess gmic;
  mdlt::ChildProcessOptions o;
  o.arguments = {"gmic", (dir / "in.png").string(), "-smooth", "60,0.7,0.6,0.6,1.1,0.8,30,2,0,0", "-o",
                 (dir / "gmic.png").string()};
  o.environment = {{"HOME", dir.string()}};
  o.output = mdlt::ChildStream::Pipe;
  o.error = mdlt::ChildStream::Pipe;
  std::string out, err;
  ASSERT_TRUE(gmic.Start(o));
  ASSERT_TRUE(gmic.Communicate({}, &out, &err, 60000));
  DibImage theirs;
  ASSERT_TRUE(theirs.Load((dir / "gmic.png").string())) << err;
  ASSERT_EQ(theirs.pixels.size(), ours.pixels.size());
  int worst = 0;
  double total = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    if (i % 4 == 3)
      continue;
    const int d = std::abs(int(ours.pixels[i]) - int(theirs.pixels[i]));
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LE(worst, 6); // G'MIC smooths in floats, we in bytes: rounding apart, the same picture
  EXPECT_LT(total / (48 * 32 * 3), 0.6) << "mean difference";
  int changed = 0;
  for (size_t i = 0; i < ours.pixels.size(); i += 4)
    changed += ours.pixels[i] != noisy.pixels[i];
  EXPECT_GT(changed, 48 * 32 / 2); // it did smooth
}

// Polls `done` for at most 10 s, without the event loop (the bus is served by its own threads).
template <class F> bool WaitFor(F done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// A session bus of the test's own: a bus daemon listening on `dir`/bus.
class cPrivateBus {
public:
  explicit cPrivateBus(const std::filesystem::path &dir) : socket(dir / "bus")
  {
    const std::filesystem::path config = dir / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << socket.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    mdlt::ChildProcessOptions o;
    o.arguments = {"dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + config.string()};
    o.output = mdlt::ChildStream::Null;
    o.error = mdlt::ChildStream::Null;
    // The socket is there from the daemon's bind on, but taken only once it listens: ready when a
    // connection is.
    started = daemon.Start(o) && WaitFor([&] { return Connects(); });
  }
  ~cPrivateBus()
  {
    Continue();
    daemon.Terminate(1000);
  }
  bool Started() const { return started; }
  // The daemon stopped as by a debugger or a job control stop, and let go on.
  bool Stop() { return daemon.Pid() > 0 && kill(daemon.Pid(), SIGSTOP) == 0; }
  void Continue()
  {
    if (daemon.Pid() > 0)
      kill(daemon.Pid(), SIGCONT);
  }
  std::string Address() const { return "unix:path=" + socket.string(); }

private:
  // Bounded: a wedged daemon fails the test instead of holding it.
  bool Connects() const
  {
    DBusConnection *c = busclient::Open(Address(), busclient::Clock::now() + std::chrono::seconds(2));
    busclient::Close(c);
    return c != nullptr;
  }

  std::filesystem::path socket;
  mdlt::cChildProcess daemon;
  bool started = false;
};

// On that bus, in place of the screen saver's service: answers Inhibit with a cookie of its own
// (or refuses it, or does not own the service's name at all) and records the calls, and which
// connections came to the bus and left it while it watched.
class cScreenSaverStandIn {
public:
  enum Mode { Answer, Refuse, NameUnowned };
  static constexpr uint32_t kCookie = 4711;

  cScreenSaverStandIn(const std::string &address, Mode mode) : mode(mode)
  {
    // Every step bounded: a wedged daemon fails the test instead of holding it.
    const auto deadline = busclient::Clock::now() + std::chrono::seconds(5);
    connection = busclient::Open(address, deadline);
    if (!connection)
      return;
    const auto busCall = [&](const char *member, auto... args) {
      DBusMessage *call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, member);
      dbus_message_append_args(call, args..., DBUS_TYPE_INVALID);
      return busclient::Call(connection, call, deadline);
    };
    const char *rule = "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'";
    DBusMessage *matched = busCall("AddMatch", DBUS_TYPE_STRING, &rule);
    if (!matched)
      return;
    dbus_message_unref(matched);
    if (mode != NameUnowned) {
      const char *name = "org.freedesktop.ScreenSaver";
      const dbus_uint32_t flags = DBUS_NAME_FLAG_DO_NOT_QUEUE;
      DBusMessage *owned = busCall("RequestName", DBUS_TYPE_STRING, &name, DBUS_TYPE_UINT32, &flags);
      if (!owned)
        return;
      DBusError error;
      dbus_error_init(&error);
      dbus_uint32_t answer = 0;
      const bool read = dbus_message_get_args(owned, &error, DBUS_TYPE_UINT32, &answer, DBUS_TYPE_INVALID);
      dbus_error_free(&error);
      dbus_message_unref(owned);
      if (!read || answer != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        return;
    }
    ready = true;
    server = std::thread([this] { Serve(); });
  }
  ~cScreenSaverStandIn()
  {
    stop = true;
    if (server.joinable())
      server.join();
    busclient::Close(connection);
  }
  bool Ready() const { return ready; }

  struct Seen {
    std::vector<std::pair<std::string, std::string>> inhibits; // application, reason
    std::vector<uint32_t> uninhibits;
    std::set<std::string> came, left; // unique names of connections
  };
  Seen Now()
  {
    std::lock_guard guard(lock);
    return seen;
  }

private:
  void Serve()
  {
    while (!stop) {
      dbus_connection_read_write(connection, 10);
      while (DBusMessage *m = dbus_connection_pop_message(connection)) {
        Handle(m);
        dbus_message_unref(m);
      }
    }
  }
  void Handle(DBusMessage *m)
  {
    DBusError error;
    dbus_error_init(&error);
    std::lock_guard guard(lock);
    const char *a = nullptr, *b = nullptr, *c = nullptr;
    dbus_uint32_t cookie = 0;
    DBusMessage *reply = nullptr;
    if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged") &&
        dbus_message_get_args(m, &error, DBUS_TYPE_STRING, &a, DBUS_TYPE_STRING, &b, DBUS_TYPE_STRING, &c,
                              DBUS_TYPE_INVALID)) {
      if (a[0] == ':' && !*b)
        seen.came.insert(a);
      else if (a[0] == ':' && !*c)
        seen.left.insert(a);
    } else if (dbus_message_is_method_call(m, "org.freedesktop.ScreenSaver", "Inhibit") &&
               dbus_message_get_args(m, &error, DBUS_TYPE_STRING, &a, DBUS_TYPE_STRING, &b, DBUS_TYPE_INVALID)) {
      seen.inhibits.emplace_back(a, b);
      if (mode == Refuse) {
        reply = dbus_message_new_error(m, DBUS_ERROR_ACCESS_DENIED, "not now");
      } else {
        reply = dbus_message_new_method_return(m);
        const dbus_uint32_t value = kCookie;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID);
      }
    } else if (dbus_message_is_method_call(m, "org.freedesktop.ScreenSaver", "UnInhibit") &&
               dbus_message_get_args(m, &error, DBUS_TYPE_UINT32, &cookie, DBUS_TYPE_INVALID)) {
      seen.uninhibits.push_back(cookie);
      reply = dbus_message_new_method_return(m);
    }
    dbus_error_free(&error);
    if (reply) {
      dbus_connection_send(connection, reply, nullptr);
      dbus_message_unref(reply);
    }
  }

  Mode mode;
  DBusConnection *connection = nullptr;
  bool ready = false;
  std::atomic<bool> stop{false};
  std::thread server;
  std::mutex lock;
  Seen seen;
};

// Every connection that came to the bus while the stand-in watched has left it.
bool AllLeft(cScreenSaverStandIn &saver)
{
  return WaitFor([&] {
    const auto seen = saver.Now();
    return seen.came == seen.left;
  });
}

TEST(IdleInhibit, HoldsNothingAndLeavesNoConnectionWithoutABusAServiceOrItsYes)
{
  const auto dir = mdlt::testing::MakeTempDir("idle-inhibit");
  {
    // No address and no user bus in the runtime folder: nothing is asked of anyone.
    mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    mdlt::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.string().c_str());
    EXPECT_EQ(SessionBusAddress(), "");
    cIdleInhibit inhibit;
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering"));
    EXPECT_FALSE(inhibit.Held());
  }
  cPrivateBus bus(dir);
  ASSERT_TRUE(bus.Started());
  for (const auto mode : {cScreenSaverStandIn::NameUnowned, cScreenSaverStandIn::Refuse}) {
    cScreenSaverStandIn saver(bus.Address(), mode);
    ASSERT_TRUE(saver.Ready()) << mode;
    // The user bus's socket in the runtime folder is found without an address.
    mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
    mdlt::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.string().c_str());
    EXPECT_EQ(SessionBusAddress(), bus.Address());
    cIdleInhibit inhibit;
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 30000)) << mode; // answered at once
    EXPECT_EQ(inhibit.LastEnd(), cIdleInhibit::End::Failed) << mode;
    EXPECT_FALSE(inhibit.Held()) << mode;
    inhibit.Release(); // nothing held: no call
    EXPECT_EQ(saver.Now().inhibits.size(), mode == cScreenSaverStandIn::Refuse ? 1u : 0u) << mode;
    EXPECT_TRUE(saver.Now().uninhibits.empty()) << mode;
    EXPECT_TRUE(WaitFor([&] { return !saver.Now().came.empty(); })) << mode; // it did connect
    EXPECT_TRUE(AllLeft(saver)) << mode;
  }
}

// A socket in the place of a bus that takes every connection and never says a word, as a bus
// daemon that hangs in its own work would; or (Full) one that has stopped taking connections and
// whose queue of waiting ones is full, as a stopped daemon's ends up.
class cSilentListener {
public:
  enum Kind { Accepts, Full };

  explicit cSilentListener(const std::filesystem::path &path, Kind kind = Accepts) : path(path)
  {
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof(where.sun_path) - 1);
    listening = fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0 &&
                listen(fd, kind == Full ? 0 : 16) == 0;
    if (listening && kind == Full) {
      listening = false; // until the queue is seen full
      for (int i = 0; i < 64 && !listening; ++i) {
        const int waiting = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (connect(waiting, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0) {
          peers.push_back(waiting);
        } else {
          listening = errno == EAGAIN;
          close(waiting);
        }
      }
    } else if (listening)
      acceptor = std::thread([this] {
        while (!stop) {
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, 10) > 0)
            if (const int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); peer >= 0) {
              std::lock_guard guard(lock);
              peers.push_back(peer);
            }
        }
      });
  }
  ~cSilentListener()
  {
    stop = true;
    if (acceptor.joinable())
      acceptor.join();
    for (int peer : peers)
      close(peer);
    if (fd >= 0)
      close(fd);
    std::filesystem::remove(path);
  }
  bool Listening() const { return listening; }
  std::string Address() const { return "unix:path=" + path.string(); }
  size_t Accepted()
  {
    std::lock_guard guard(lock);
    return peers.size();
  }

private:
  std::filesystem::path path;
  int fd = -1;
  bool listening = false;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  std::mutex lock;
  std::vector<int> peers;
};

using SteadyClock = std::chrono::steady_clock;

// A bound that tells a bounded wait from one that would never end, with room for a loaded machine:
// whether it ended by its deadline or by a cancel is asked of the inhibit, not of the clock.
constexpr int64_t kNoHangMs = 30000;

int64_t MsSince(SteadyClock::time_point start)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

TEST(IdleInhibit, OnlyASocketAddressIsTakenAndNothingIsStartedForOne)
{
  const struct {
    const char *address, *taken;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {"unix:path=/tmp/a%20b,guid=0123456789abcdef0123456789abcdef", "unix:path=/tmp/a%20b"},
      {"unix:abstract=/tmp/dbus-XYZ", "unix:abstract=/tmp/dbus-XYZ"},
      {"autolaunch:;unix:path=/tmp/second", "unix:path=/tmp/second"},
      {"autolaunch:", ""},
      {"unixexec:path=/bin/sh,argv1=-c", ""},
      {"tcp:host=localhost,port=4711", ""},
      {"launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", ""},
      {"unix:tmpdir=/tmp", ""},                 // a place to listen, not a bus
      {"unix:path=/tmp/a,abstract=/tmp/b", ""}, // not one socket
      {"unix:path=", ""},
      {"no address at all", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(busclient::SocketAddress(c.address), c.taken) << c.address;

  // A program named by the address is never run (unixexec's would leave the marker; autolaunch's
  // is only refused, as the table says).
  const auto dir = mdlt::testing::MakeTempDir("idle-inhibit-exec");
  const auto marker = dir / "ran";
  for (const std::string &address :
       {"unixexec:path=/usr/bin/touch,argv0=touch,argv1=" + marker.string(), "autolaunch:scope=" + marker.string()}) {
    mdlt::testing::ScopedEnv value("DBUS_SESSION_BUS_ADDRESS", address.c_str());
    cIdleInhibit inhibit;
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 500)) << address;
    EXPECT_FALSE(inhibit.Held()) << address;
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(IdleInhibit, AUserBusInARuntimeFolderWhoseNameHoldsAddressCharactersIsFoundWhole)
{
  mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  for (const char *tag : {"runtime,guid=1", "runtime;unix:path=elsewhere", "runtime 100%", "plain-runtime"}) {
    const auto dir = mdlt::testing::MakeTempDir(tag);
    cSilentListener bus(dir / "bus");
    ASSERT_TRUE(bus.Listening()) << tag;
    mdlt::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.string().c_str());
    // The address names that one socket, whatever the folder is called.
    DBusAddressEntry **entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    const std::string found = SessionBusAddress();
    ASSERT_TRUE(dbus_parse_address(found.c_str(), &entries, &count, &error)) << tag << ": " << found;
    dbus_error_free(&error);
    EXPECT_EQ(count, 1) << tag;
    if (count >= 1) {
      EXPECT_STREQ(dbus_address_entry_get_method(entries[0]), "unix") << tag;
      const char *path = dbus_address_entry_get_value(entries[0], "path");
      EXPECT_EQ(path ? std::string(path) : std::string(), (dir / "bus").string()) << tag;
    }
    dbus_address_entries_free(entries);
  }
}

TEST(IdleInhibit, ASilentOrStoppedBusCostsNoMoreThanTheTimeGivenOrUntilCancelled)
{
  const auto dir = mdlt::testing::MakeTempDir("idle-inhibit-silent");
  {
    cSilentListener silent(dir / "silent");
    ASSERT_TRUE(silent.Listening());
    mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", silent.Address().c_str());
    cIdleInhibit inhibit;
    auto start = SteadyClock::now();
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 500));
    EXPECT_LT(MsSince(start), kNoHangMs);
    EXPECT_EQ(inhibit.LastEnd(), cIdleInhibit::End::TimedOut);
    EXPECT_FALSE(inhibit.Held());
    EXPECT_TRUE(WaitFor([&] { return silent.Accepted() >= 2; })); // the probe, then libdbus's own

    // With all the time in the world, the caller's word ends the wait.
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      cancel = true;
    });
    start = SteadyClock::now();
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 60000, [&] { return cancel.load(); }));
    canceller.join();
    EXPECT_LT(MsSince(start), kNoHangMs);
    EXPECT_EQ(inhibit.LastEnd(), cIdleInhibit::End::Cancelled) << "ended before its time";
    EXPECT_FALSE(inhibit.Held());
  }
  {
    // A connect to it would wait until the listener takes connections again.
    cSilentListener full(dir / "full", cSilentListener::Full);
    ASSERT_TRUE(full.Listening());
    mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", full.Address().c_str());
    cIdleInhibit inhibit;
    const auto start = SteadyClock::now();
    EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 500));
    EXPECT_LT(MsSince(start), kNoHangMs);
    EXPECT_EQ(inhibit.LastEnd(), cIdleInhibit::End::Failed); // refused by the probe, not timed out
    EXPECT_FALSE(inhibit.Held());
  }

  cPrivateBus bus(dir);
  ASSERT_TRUE(bus.Started());
  cScreenSaverStandIn saver(bus.Address(), cScreenSaverStandIn::Answer);
  ASSERT_TRUE(saver.Ready());
  mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
  cIdleInhibit inhibit;
  ASSERT_TRUE(inhibit.Inhibit("mdlt_rt", "Rendering", 5000)); // the bus works while it runs
  inhibit.Release(5000);
  ASSERT_EQ(saver.Now().uninhibits, std::vector<uint32_t>{cScreenSaverStandIn::kCookie});

  ASSERT_TRUE(bus.Stop());
  auto start = SteadyClock::now();
  EXPECT_FALSE(inhibit.Inhibit("mdlt_rt", "Rendering", 500));
  EXPECT_LT(MsSince(start), kNoHangMs);
  EXPECT_EQ(inhibit.LastEnd(), cIdleInhibit::End::TimedOut);
  EXPECT_FALSE(inhibit.Held());
  bus.Continue();
  EXPECT_TRUE(AllLeft(saver));

  // Held, then the daemon stops: the release is bounded as well and closes the connection.
  ASSERT_TRUE(inhibit.Inhibit("mdlt_rt", "Rendering", 5000));
  ASSERT_TRUE(bus.Stop());
  start = SteadyClock::now();
  inhibit.Release(500);
  EXPECT_LT(MsSince(start), kNoHangMs);
  EXPECT_FALSE(inhibit.Held());
  bus.Continue();
  EXPECT_TRUE(AllLeft(saver));
}

TEST_F(RtWindow, AWindowClosedWhileItsInhibitWaitsOnASilentBusClosesAtOnce)
{
  cSilentListener silent(dir / "silent");
  ASSERT_TRUE(silent.Listening());
  mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", silent.Address().c_str());
  std::ofstream(iniPath) << kEndlessRender << "disableSleepMode=1\n";
  window->SetInhibitTimeout(60000); // longer than any wait on a loaded machine: only a cancel ends it
  const HWND h = window->Handle();
  SendTriangleScene(h);
  SendRecord(h, photon::kRender, {});
  ASSERT_TRUE(window->Renderer().Busy());
  ASSERT_TRUE(WaitFor([&] { return silent.Accepted() >= 2; })); // the inhibit is waiting (past the probe)
  SendMessage(h, WM_CLOSE, 0, 0);
  // The close cancelled the wait (it did not run out of the inhibit's own time).
  EXPECT_EQ(window->LastInhibitEnd(), cIdleInhibit::End::Cancelled);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(window->Renderer().Busy());
  EXPECT_FALSE(window->KeepingAwake());
  EXPECT_EQ(window->Renderer().FramesRendered(), 0);      // stopped before its first frame
  EXPECT_TRUE(std::filesystem::exists(dir / "rndr.jpg")); // and still saved its picture
}

TEST_F(RtWindow, ARenderKeepsTheSessionAwakeUntilItIsClosedAndLeavesNoConnectionBehind)
{
  cPrivateBus bus(dir);
  ASSERT_TRUE(bus.Started());
  cScreenSaverStandIn saver(bus.Address(), cScreenSaverStandIn::Answer);
  ASSERT_TRUE(saver.Ready());
  mdlt::testing::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());

  std::ofstream(iniPath) << kEndlessRender << "disableSleepMode=1\n";
  const HWND h = window->Handle();
  SendTriangleScene(h);
  SendRecord(h, photon::kRender, {});
  ASSERT_TRUE(window->Renderer().Busy());
  ASSERT_TRUE(WaitFor([&] { return window->KeepingAwake(); }));
  ASSERT_EQ(saver.Now().inhibits.size(), 1u);
  EXPECT_EQ(saver.Now().inhibits[0], (std::pair<std::string, std::string>{"mdlt_rt", "Rendering"}));
  EXPECT_TRUE(saver.Now().uninhibits.empty()); // held while the render runs
  // Closed while it renders: the inhibit is given back with its cookie, the connection is gone.
  SendMessage(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(window->Renderer().Busy());
  EXPECT_FALSE(window->KeepingAwake());
  EXPECT_TRUE(WaitFor([&] { return !saver.Now().uninhibits.empty(); }));
  EXPECT_EQ(saver.Now().uninhibits, std::vector<uint32_t>{cScreenSaverStandIn::kCookie});
  EXPECT_EQ(saver.Now().came.size(), 1u);
  EXPECT_TRUE(AllLeft(saver));

  // With the setting off a render asks nothing.
  std::ofstream(iniPath) << kEndlessRender << "disableSleepMode=0\n";
  cRtWindow quiet(nullptr, *ini, (dir / "rndr.jpg").string());
  SendTriangleScene(quiet.Handle());
  SendRecord(quiet.Handle(), photon::kRender, {});
  ASSERT_TRUE(quiet.Renderer().Busy());
  SendMessage(quiet.Handle(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(quiet.Renderer().Busy());
  EXPECT_EQ(saver.Now().inhibits.size(), 1u);
  EXPECT_EQ(saver.Now().came.size(), 1u);
}

} // namespace
