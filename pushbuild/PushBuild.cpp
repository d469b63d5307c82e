// The request sender: target lookup, request text, one exchange, the reply as received.
#include "PushBuild.h"

#include "IpcChannel.h"
#include "Paths.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace pushbuild {

// Turns the command line into one request for the first receiver that accepts a connection, and
// prints the reply. Run connects first, then joins the arguments, resolves a file name and makes
// one exchange over the channel the lookup opened, so a missing target is reported before an
// overlong text. The order of this list decides who is preferred when several receivers run. The
// list is static, so the pointer Run keeps into it stays valid.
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
    // Tested before the blank is added: two arguments of 500 pass as 500 + 500 = 1000 and give
    // 1001 characters, after which even a one-character argument is refused.
    if (text->size() + args[i].size() > kMaxRequestBase)
      return false;
    if (i > 0)
      text->push_back(' ');
    text->append(args[i]);
  }
  return true;
}

const char *const kUsage =
    "Usage: pushbuild ARGUMENT...\n"
    "Sends one script request to the running Modelith studio (or else to a Sumtrix window) and\n"
    "prints its reply. The arguments are joined with single blanks (at most 1000 characters).\n"
    "  pushbuild /CHUNK   runs the Lua text after the \"/\" (\"/=EXPR\" prints the value of EXPR)\n"
    "  pushbuild FILE     runs the script file FILE: an existing file, absolute or relative to\n"
    "                     this folder; another name is looked for in the studio's own folder\n"
    "Exit status: 0 request answered, 1 no argument or no studio running, 2 no reply (the request\n"
    "may not have run), 255 request too long.\n";

std::string ResolveRequestText(const std::string &text, const std::string &workingFolder)
{
  namespace fs = std::filesystem;
  if (text.empty())
    return text;
  std::error_code ec;
  const fs::path named(text);
  const fs::path file = named.is_absolute() ? named : fs::path(workingFolder) / named;
  // With an error code the test answers false instead of throwing. A chunk such as "/=1+1" counts
  // as an absolute path here, but it names no file and so is sent as typed.
  if (!fs::is_regular_file(file, ec))
    return text;
  return mdlt::AbsolutePathFrom(workingFolder, text);
}

Connector DefaultConnector()
{
  return [](std::string_view serverName) { return mdlt::IpcConnect(serverName); };
}

int Run(const std::vector<std::string> &args, const std::function<void(std::string_view)> &out,
        const std::function<void(std::string_view)> &err, const Connector &connect,
        const std::string &workingFolder)
{
  if (args.empty())
    return 1;
  // Only a lone "--help" is caught; with further arguments it becomes part of the request text.
  if (args.size() == 1 && args[0] == "--help") {
    out(kUsage);
    return 0;
  }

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
    // The shell sees the low eight bits of -1, which is the 255 that kUsage lists.
    return -1;
  }
  std::string folder = workingFolder;
  if (folder.empty()) {
    std::error_code ec;
    // A failure gives an empty path instead of an exception.
    folder = std::filesystem::current_path(ec).string();
  }
  text = ResolveRequestText(text, folder);
  out("compile [" + text + "]\n");

  mdlt::IpcRequest request;
  request.code = target->code;
  request.sender = static_cast<uint64_t>(getpid());
  request.data = text; // the length without a terminating zero
  mdlt::IpcReply reply;
  const bool answered = channel->Request(request, &reply);
  if (!answered) {
    // No answer at all: an empty reply line, as when nothing came back, and a failure for the
    // caller (the request may never have run).
    err("pushbuild: no reply from " + std::string(target->serverName) + ": " + channel->LastError() + "\n");
    out("\n");
  } else if (reply.result == 0) {
    std::string shown = reply.data.substr(0, kMaxReplyChars);
    // Printing goes by length, so a zero byte, such as a terminator sent along with the text, has
    // to be cut off here.
    if (const size_t nul = shown.find('\0'); nul != std::string::npos)
      shown.resize(nul);
    out(shown + "\n");
  }
  out("compile end\n");
  // A reply with a nonzero result prints no text but still counts as answered, so it exits with 0
  // too.
  return answered ? 0 : 2;
}

} // namespace pushbuild
