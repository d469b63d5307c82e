// Script requests: codes, limits, console lines, script files, reply texts.
#include "RemoteRequests.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace mdlt::app {

namespace {

bool ContainsLuaExtension(std::string_view name)
{
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  const std::string_view ext = ".lua";
  return std::search(name.begin(), name.end(), ext.begin(), ext.end(),
                     [&](char a, char b) { return lower(a) == b; }) != name.end();
}

// The data as text: up to its first NUL when it holds one.
std::string_view AsText(std::string_view data)
{
  const size_t nul = data.find('\0');
  return nul == std::string_view::npos ? data : data.substr(0, nul);
}

IpcReply Refused(std::string reason) { return {0, "refused: " + std::move(reason)}; }

// Absolute paths begin with "/" here, as script chunks do: data that would be a valid file name
// and names an existing file by its absolute path is that file.
bool NamesAbsoluteFile(std::string_view data)
{
  const std::string_view text = AsText(data);
  if (text.size() < 2 || text.front() != '/' || data.size() > kMaxScriptFileNameBytes)
    return false;
  struct stat st {};
  return ::stat(std::string(text).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void RunConsoleLine(IRequestHost &host, std::string_view text)
{
  if (text.empty() || !host.HasScriptState())
    return;
  if (text.front() == '=')
    host.RunChunk("print(" + std::string(text.substr(1)) + ")");
  else
    host.RunChunk(std::string(text));
}

bool RunScriptFile(IRequestHost &host, const std::string &name)
{
  if (ContainsLuaExtension(name))
    host.ReopenScriptState();
  if (!host.HasScriptState())
    return false;
  return host.RunScriptFile(name);
}

IpcReply HandleRequest(IRequestHost &host, const IpcRequest &request)
{
  const std::string_view data = request.data;
  switch (request.code) {
  case kPresenceRequest:
    return {};
  case kConsoleLineRequest:
    if (data.size() >= kMaxScriptTextBytes)
      return Refused("a script text of " + std::to_string(data.size()) + " bytes is too long");
    RunConsoleLine(host, AsText(data));
    return {};
  case kScriptRequest: {
    if (data.empty())
      return Refused("empty request");
    // Only this request's own error may answer it.
    host.ClearLastScriptError();
    if (data.front() == '/' && !NamesAbsoluteFile(data)) {
      if (data.size() >= kMaxScriptTextBytes)
        return Refused("a script text of " + std::to_string(data.size()) + " bytes is too long");
      if (!host.HasScriptState())
        return {0, "cannot run: the main script state is closed"};
      RunConsoleLine(host, AsText(data.substr(1)));
    } else {
      if (data.size() > kMaxScriptFileNameBytes)
        return Refused("a script file name of " + std::to_string(data.size()) + " bytes is too long");
      const std::string name(AsText(data));
      if (name.empty())
        return Refused("empty script file name");
      if (!RunScriptFile(host, name) && host.LastScriptError().empty()) {
        // A file that did not run is never answered "OK", even when no script error was kept.
        host.ClearLastScriptError();
        return {0, ("cannot run the script file " + name).substr(0, kMaxReplyChars)};
      }
    }
    std::string error = host.LastScriptError();
    host.ClearLastScriptError();
    if (error.empty())
      return {0, kReplyOk};
    if (error.size() > kMaxReplyChars)
      error.resize(kMaxReplyChars);
    return {0, error};
  }
  default:
    return Refused("unknown request code " + std::to_string(request.code));
  }
}

} // namespace mdlt::app
