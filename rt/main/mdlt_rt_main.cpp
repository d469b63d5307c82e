// mdlt_rt: the photon renderer. One instance per user: a second start raises the first window
// and ends.
#include "PhotonRecords.h"
#include "RtWindow.h"

#include "IpcChannel.h"
#include "IpcServer.h"
#include "Paths.h"
#include "ProgramFolder.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
  InitProgramFolder();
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
  int code;
  {
    cRtWindow window(server, ini, (data / "rndr.jpg").string());
    window.show();
    code = app.exec();
  }
  return code;
}
