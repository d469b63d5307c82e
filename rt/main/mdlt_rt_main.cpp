// mdlt_rt: the photon renderer. One instance per user: a second start raises the first window
// and ends.
#include "PhotonRecords.h"
#include "RtWindow.h"

#include "CTracer.h"
#include "ChildProcess.h"
#include "IpcChannel.h"
#include "TraceOutput.h"
#include "IpcServer.h"
#include "MessageLoop.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "RouteCout.h"
#include "SharedLibrary.h"

#include <QApplication>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// With tracing on, the trace console at once: connected when it listens, else started by its
// path beside this program (in a terminal), then tried 5 times 100 ms apart.
void OpenTraceConsole()
{
  CTracer &tracer = Tracer();
  if (tracer.IsConnected() || tracer.Open())
    return;
  mdlt::cChildProcess console;
  mdlt::ChildProcessOptions options;
  options.arguments = {"x-terminal-emulator", "-e", CompanionProgram("echoport").string()};
  if (!console.Start(options))
    return;
  console.Detach();
  for (int attempt = 0; attempt < 5 && !tracer.Open(); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace

int main(int argc, char **argv)
{
  InitProgramFolder();
  // The standard streams go to the trace, line by line, and not to the terminal.
  InstallRouteCout(RouteCout::Mode::LinesOnly);
  mdlt::IpcOptions options;
  options.maxFrameBytes = photon::kMaxRecordBytes;
  auto server = std::make_shared<mdlt::cIpcServer>();
  if (!server->Listen(photon::kRendererName, options)) {
    // Another renderer holds the name: bring it to the front.
    if (auto other = mdlt::IpcConnect(photon::kRendererName, options)) {
      mdlt::IpcRequest raise;
      raise.code = photon::kRaiseWindow;
      mdlt::IpcReply reply;
      other->Request(raise, &reply, 5000);
    }
    return 0;
  }
  QApplication app(argc, argv);
  const std::filesystem::path data = mdlt::UserDataDir();
  mdlt::CreatePrivateDirs(data);
  cRtIni ini(ProgramFolder() + "/RT.INI");
  int code = 0;
  {
    cRtWindow window(server, ini, (data / "rndr.jpg").string());
    if (!window.Handle())
      return 0; // no window: nothing to do
    window.quitOnDestroy = true;
    mdlt::win::MessageLoopState().mainWindow = window.Handle();
    ini.SetSection("renderer");
    if (ini.GetOrWriteInt("trace_mode", 0))
      OpenTraceConsole();
    window.Show();
    code = mdlt::win::RunMessageLoop();
  }
  return code;
}
