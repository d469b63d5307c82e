// The request sender: target lookup, request text, one exchange, the reply as received.
#include "PushBuild.h"

#include "IpcChannel.h"

#include <unistd.h>

namespace pushbuild {

const std::vector<Target> &Targets()
{
  static const std::vector<Target> targets = {
      {"MODELITH-3D-V50", kStudioRequestCode, "=> Modelith 5\n"},
      {"Sumtrix-CLASS-V6", kSumtrix6RequestCode, "=> Sumtrix 6\n"},
      {"Sumtrix_V5_class", kSumtrix5RequestCode, "=> Sumtrix 5\n"},
  };
  return targets;
}

bool JoinRequest(const std::vector<std::string> &args, std::string *text)
{
  text->clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (text->size() + args[i].size() > kMaxRequestBase)
      return false;
    if (i > 0)
      text->push_back(' ');
    text->append(args[i]);
  }
  return true;
}

Connector DefaultConnector()
{
  return [](std::string_view serverName) { return mdlt::IpcConnect(serverName); };
}

int Run(const std::vector<std::string> &args, const std::function<void(std::string_view)> &out,
        const std::function<void(std::string_view)> &err, const Connector &connect)
{
  if (args.empty())
    return 1;

  // Connecting is the lookup: the first receiver that accepts is the target.
  std::unique_ptr<mdlt::cIpcChannel> channel;
  const Target *target = nullptr;
  for (const Target &candidate : Targets()) {
    channel = connect(candidate.serverName);
    if (channel) {
      target = &candidate;
      break;
    }
  }
  if (!target) {
    out("no target Modelith / Sumtrix V5 compiler\n");
    return 1;
  }
  out(target->line);

  std::string text;
  if (!JoinRequest(args, &text)) {
    out("Too long string command\n");
    return -1;
  }
  out("compile [" + text + "]\n");

  mdlt::IpcRequest request;
  request.code = target->code;
  request.sender = static_cast<uint64_t>(getpid());
  request.data = text; // the length without a terminating zero
  mdlt::IpcReply reply;
  if (!channel->Request(request, &reply)) {
    // No answer at all: an empty reply line, as when nothing came back.
    err("pushbuild: no reply from " + std::string(target->serverName) + ": " + channel->LastError() + "\n");
    out("\n");
  } else if (reply.result == 0) {
    std::string shown = reply.data.substr(0, kMaxReplyChars);
    if (const size_t nul = shown.find('\0'); nul != std::string::npos)
      shown.resize(nul);
    out(shown + "\n");
  }
  out("compile end\n");
  return 0;
}

} // namespace pushbuild
