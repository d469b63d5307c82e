// The photon renderer's window: the status parts, the commands without a render, the Tools menu's
// user tools, Start without a studio, denoise answered No, and the denoise against G'MIC's smooth.
#include "RtWindow.h"

#include "ChildProcess.h"
#include "IpcChannel.h"
#include "IpcServer.h"
#include "PhotonRecords.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <thread>

namespace {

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

TEST_F(RtWindow, StartsIdleWithTheRedPictureAndSplitsStatusLines)
{
  EXPECT_EQ(window->windowTitle(), "Modelith photon renderer");
  EXPECT_EQ(window->StatusPart(0), " OK");
  EXPECT_FALSE(window->Action(kCmdStop)->isEnabled());
  EXPECT_FALSE(window->Action(kCmdPause)->isEnabled());
  EXPECT_TRUE(window->Action(kCmdCopy)->isEnabled());
  EXPECT_TRUE(window->Action(kCmdFastAo)->isChecked()); // renderer 1, written back
  EXPECT_NE(IniText().find("renderer=1"), std::string::npos);
  window->SetStatusText("a,,b");
  EXPECT_EQ(window->StatusPart(0), "a");
  EXPECT_EQ(window->StatusPart(1), "b");
  EXPECT_EQ(window->StatusPart(2), "");
  EXPECT_EQ(window->StatusPart(3), "");
  // Copy before any render: the 8 × 8 red start picture.
  window->Command(kCmdCopy);
  const QImage clip = QApplication::clipboard()->image();
  ASSERT_EQ(clip.width(), 8);
  EXPECT_EQ(clip.pixel(3, 3) & 0xFFFFFF, 0xFF0000u);
  // Pause with nothing rendering: unchecked.
  window->Command(kCmdPause);
  EXPECT_FALSE(window->Action(kCmdPause)->isChecked());
  // Fast AO unchecked writes renderer=0.
  window->Action(kCmdFastAo)->setChecked(false);
  window->Command(kCmdFastAo);
  EXPECT_NE(IniText().find("renderer=0"), std::string::npos);
}

TEST_F(RtWindow, StartWithoutAStudioSaysSo)
{
  EXPECT_FALSE(window->RequestRerender());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], kNoStudioText);
}

TEST_F(RtWindow, ADenoisedPictureThatCannotBeSavedLeavesTheFolderAsItWas)
{
  // A folder stands where the picture goes: the temporary file can be written but not renamed.
  std::filesystem::create_directories(dir / "rndr.jpg");
  EXPECT_FALSE(window->Denoise([](double) { return true; }));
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
    EXPECT_FALSE(served.Action(kCmdStart)->isEnabled());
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
  EXPECT_FALSE(window->Denoise([&](double s) {
    shownSeconds = s;
    return false;
  }));
  EXPECT_GE(shownSeconds, 0.0);
  EXPECT_EQ(window->Renderer().image.pixels, noisy.pixels);
  EXPECT_NE(IniText().find("amplitude=60"), std::string::npos);
  EXPECT_NE(IniText().find("interpolation_type_012=0"), std::string::npos);

  // Yes: the smoothed picture is saved; G'MIC's smooth with the same arguments gives the same one.
  ASSERT_TRUE(window->Denoise([](double) { return true; }));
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

} // namespace
