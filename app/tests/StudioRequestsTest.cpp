// The studio's side of the remote requests over a real socket: script requests run in a real
// script state, errors come back once, and requests wait while the studio is busy or a modal
// dialog is open.
#include "StudioRequests.h"

#include "IpcChannel.h"
#include "ProgressWait.h"
#include "QtTestFixture.h"
#include "cLua.h"

#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

using mdlt::app::kScriptRequest;

struct Sender {
  explicit Sender(mdlt::IpcRequest request)
  {
    thread = std::thread([this, request] {
      auto channel = mdlt::IpcConnect(mdlt::app::kStudioServerName);
      if (channel)
        answered = channel->Request(request, &reply, 20000);
      done = true;
    });
  }
  ~Sender() { thread.join(); }
  mdlt::IpcReply reply;
  std::atomic<bool> answered{false}, done{false};
  std::thread thread;
};

class StudioRequestsTest : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(script.Open(0xFFFF));
    requests = std::make_unique<cStudioRequests>(script, [this] { return busy.load(); });
    ASSERT_TRUE(requests->Start());
  }
  void TearDown() override { requests.reset(); }
  // The server made again, answering a request that waits on a busy studio after `ms`.
  bool RestartAnsweringBusyAfter(int ms)
  {
    mdlt::app::RequestServerLimits limits;
    limits.busyReplyMs = ms;
    requests.reset();
    requests = std::make_unique<cStudioRequests>(script, [this] { return busy.load(); }, mdlt::app::kStudioServerName,
                                                 limits);
    return requests->Start();
  }
  // Serves until the sender has its reply.
  std::string Ask(const std::string &data)
  {
    Sender sender({kScriptRequest, 1, data});
    while (!sender.done)
      requests->Server().WaitAndServe(20);
    EXPECT_TRUE(sender.answered) << data;
    return sender.reply.data;
  }

  cLua script;
  std::atomic<bool> busy{false};
  std::unique_ptr<cStudioRequests> requests;
};

TEST_F(StudioRequestsTest, RepliesCarryThisRequestsOutcomeOnly)
{
  EXPECT_EQ(Ask("/=1+1"), "OK");
  const std::string failed = Ask("/error('no such thing')");
  EXPECT_NE(failed.find("no such thing"), std::string::npos) << failed;
  EXPECT_EQ(Ask("/x = 5"), "OK") << "a success after a failure is never answered with the old error";
  EXPECT_EQ(Ask("/assert(x == 5)"), "OK") << "requests share the main script state";
  EXPECT_EQ(Ask(std::string(520, 'f')).rfind("refused", 0), 0u);
}

TEST_F(StudioRequestsTest, RequestsWaitWhileTheStudioIsBusyOrAModalDialogRuns)
{
  for (int blocker = 0; blocker < 2; ++blocker) {
    std::unique_ptr<QDialog> dialog;
    if (blocker == 0) {
      busy = true;
    } else {
      dialog = std::make_unique<QDialog>();
      dialog->setModal(true);
      dialog->show();
      ProcessEvents();
    }
    Sender sender({kScriptRequest, 1, "/served = (served or 0) + 1"});
    for (int i = 0; i < 20 && requests->Server().Waiting() == 0; ++i)
      requests->Server().WaitAndServe(20);
    EXPECT_EQ(requests->Server().Waiting(), 1u) << blocker;
    requests->Poll();
    EXPECT_FALSE(sender.done) << "nothing runs while blocked: " << blocker;
    busy = false;
    dialog.reset();
    ProcessEvents();
    while (!sender.done)
      requests->Server().WaitAndServe(20);
    EXPECT_EQ(sender.reply.data, "OK");
  }
  EXPECT_EQ(Ask("/assert(served == 2)"), "OK");
}

// The busy reply says what the studio waits on: the box by its text, a dialog by its title, else
// the studio's own operation.
TEST_F(StudioRequestsTest, BusyReplyNamesTheBoxOrDialogThatIsOpen)
{
  ASSERT_TRUE(RestartAnsweringBusyAfter(100));
  const struct {
    const char *what;
    std::function<std::unique_ptr<QWidget>()> open;
    std::string reason;
  } cases[] = {
      {"a box",
       [] {
         auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, "Modelith", "Impossible d'ouvrir\nle fichier");
         box->setModal(true);
         return std::unique_ptr<QWidget>(std::move(box));
       },
       "the box \"Impossible d'ouvrir le fichier\" is open"},
      {"a dialog",
       [] {
         auto dialog = std::make_unique<QDialog>();
         dialog->setWindowTitle("Enregistrer sous");
         dialog->setModal(true);
         return std::unique_ptr<QWidget>(std::move(dialog));
       },
       "the dialog \"Enregistrer sous\" is open"},
      {"the busy flag", nullptr, "an operation runs (a save, the backup or the start)"},
  };
  for (const auto &c : cases) {
    std::unique_ptr<QWidget> window;
    if (c.open) {
      window = c.open();
      window->show();
    } else {
      busy = true;
    }
    ProcessEvents();
    Sender sender({kScriptRequest, 1, "/served = true"});
    while (!sender.done) {
      requests->Server().WaitAndServe(20);
      requests->Poll();
      ProcessEvents();
    }
    EXPECT_EQ(sender.reply.data, mdlt::app::BusyReply(c.reason)) << c.what;
    busy = false;
  }
  EXPECT_EQ(Ask("/assert(served == nil)"), "OK") << "nothing ran while busy";
}

// A command waiting on a child or a thread (the model import) turns the event loop, its progress
// box shown only after a while: a request that comes meanwhile is answered busy, not run inside
// the command.
TEST_F(StudioRequestsTest, RequestsWaitWhileACommandWaitsWithProgress)
{
  ASSERT_TRUE(RestartAnsweringBusyAfter(100));
  Sender sender({kScriptRequest, 1, "/served = true"});
  const bool waited = WaitWithProgress("Reading bomb.gltf...", [&] {
    EXPECT_EQ(RunningProgressWait(), "Reading bomb.gltf...");
    requests->Server().WaitAndServe(20);
    requests->Poll();
    return sender.done.load();
  }, 1 << 30);
  EXPECT_TRUE(waited);
  EXPECT_EQ(sender.reply.data, mdlt::app::BusyReply("\"Reading bomb.gltf...\" runs"));
  EXPECT_EQ(Ask("/assert(served == nil)"), "OK") << "nothing ran inside the wait";
}

cStudioRequests *gTurning = nullptr;

// A running script turns the event loop while it looks for the Escape key: a request that comes
// meanwhile waits for the script to end instead of running inside it.
TEST_F(StudioRequestsTest, RequestsWaitWhileAScriptRuns)
{
  gTurning = requests.get();
  lua_register(script.State(), "turnTheLoop", [](lua_State *) -> int {
    for (int i = 0; i < 20 && gTurning->Server().Waiting() == 0; ++i)
      gTurning->Server().WaitAndServe(20);
    gTurning->Poll();
    return 0;
  });
  Sender sender({kScriptRequest, 1, "/served = true"});
  EXPECT_TRUE(script.DoString("turnTheLoop() assert(served == nil)"));
  EXPECT_EQ(requests->Server().Waiting(), 1u);
  EXPECT_FALSE(sender.done);
  while (!sender.done)
    requests->Server().WaitAndServe(20);
  EXPECT_EQ(sender.reply.data, "OK");
  gTurning = nullptr;
}

} // namespace
