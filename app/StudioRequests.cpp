#include "StudioRequests.h"

#include "IpcServer.h"
#include "PageUpdateBatch.h"
#include "ProgressWait.h"
#include "TraceOutput.h"
#include "cLua.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <unistd.h>

bool cStudioRequestHost::HasScriptState() const { return script.State() != nullptr; }

// A request's changes to the pages are shown once, when it ends (PageUpdateBatch.h).
void cStudioRequestHost::RunChunk(const std::string &chunk)
{
  cPageUpdateBatch batch;
  script.DoString(chunk.c_str());
}

void cStudioRequestHost::ReopenScriptState() { script.Open(0xFFFF); }

bool cStudioRequestHost::RunScriptFile(const std::string &name)
{
  cPageUpdateBatch batch;
  return script.Include(name.c_str(), false);
}

bool cStudioRequestHost::Busy() const
{
  // A running script (its Escape poll turns the event loop) finishes before a request runs.
  // A command that waits with a progress box turns the event loop before its box shows.
  return (busyNow && busyNow()) || QApplication::activeModalWidget() != nullptr || LuaRunningCalls() > 0 ||
         !RunningProgressWait().empty();
}

std::string cStudioRequestHost::BusyReason() const
{
  if (const QWidget *modal = QApplication::activeModalWidget()) {
    // A box's title is the program's name: its text says what it waits for (its first line's
    // worth: the reply is read in a terminal).
    std::string text;
    if (const auto *box = qobject_cast<const QMessageBox *>(modal)) {
      const QString all = box->text().simplified();
      text = (all.size() > 160 ? all.left(160) + QStringLiteral("...") : all).toStdString();
    }
    const std::string title = modal->windowTitle().toStdString();
    if (!text.empty())
      return "the box \"" + text + "\" is open";
    return title.empty() ? std::string("a dialog is open") : "the dialog \"" + title + "\" is open";
  }
  if (LuaRunningCalls() > 0)
    return "a script runs";
  if (const std::string wait = RunningProgressWait(); !wait.empty())
    return "\"" + wait + "\" runs";
  return "an operation runs (a save, the backup or the start)";
}

std::string cStudioRequestHost::LastScriptError() const { return LuaLastError(); }

void cStudioRequestHost::ClearLastScriptError() { LuaClearLastError(); }

cStudioRequests::cStudioRequests(cLua &script, std::function<bool()> busy, std::string serverName_,
                                 mdlt::app::RequestServerLimits limits)
    : serverName(std::move(serverName_)), host(script, std::move(busy)),
      server(std::make_unique<mdlt::app::cRequestServer>(host, serverName, limits))
{
}

cStudioRequests::~cStudioRequests()
{
  notifier.reset();
  server->Stop();
}

bool cStudioRequests::Start()
{
  if (!server->Start()) {
    if (!refusalTraced)
      TracePrintf("Remote requests are not served yet: %s; this studio serves them once the other one has gone.\n",
                  server->LastError().c_str());
    refusalTraced = true;
    return false;
  }
  if (refusalTraced)
    TracePrintf("%s\n", "Remote requests are served by this studio now.");
  refusalTraced = false;
  notifier = std::make_unique<QSocketNotifier>(server->WakeFd(), QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { Poll(); });
  return true;
}

void cStudioRequests::Poll()
{
  if (!server->Listening()) {
    // Quietly, while the other studio holds the name; at once when it has gone.
    if (!mdlt::IpcServerNameFree(serverName) || !Start())
      return;
  }
  server->ServePending();
  // While the studio is busy the waiting requests keep the descriptor readable: the watch rests
  // until the next poll (the main timer polls every 500 ms) instead of spinning.
  if (notifier)
    notifier->setEnabled(server->Waiting() == 0);
}
