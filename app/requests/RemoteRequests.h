// Script requests from the companion programs: what each request code does and what it answers.
#pragma once

#include "IpcChannel.h"
#include "RequestHost.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mdlt::app {

// The studio's server name (its main window class), which names its socket.
inline constexpr const char *kStudioServerName = "MODELITH-3D-V50";

inline constexpr uint32_t kConsoleLineRequest = 12345; // script text; no reply text
inline constexpr uint32_t kScriptRequest = 54321;      // "/" + script text, or a script file name (an existing
                                                       // file's absolute path is one); "OK" or the error
inline constexpr uint32_t kPresenceRequest = 55555;    // nothing to do: an answer means the studio is ready

// Script text of this many bytes or more is refused.
inline constexpr size_t kMaxScriptTextBytes = 1048575;
// Longest script file name.
inline constexpr size_t kMaxScriptFileNameBytes = 519;
// Longest reply text.
inline constexpr size_t kMaxReplyChars = 1023;
inline constexpr const char *kReplyOk = "OK";

// Runs a console line: nothing for an empty text or without a main script state; "=expr" runs
// as "print(expr)", anything else as it is.
void RunConsoleLine(IRequestHost &host, std::string_view text);
// Runs a script file; a name containing ".LUA" (any case) first gets a fresh main script state.
bool RunScriptFile(IRequestHost &host, const std::string &name);

// Serves one request and answers its reply: result 0 for every request (the sender learns
// nothing from it), the text of a script request ("OK", the error of this request's run, or the
// reason it was refused), the reason of any other refusal, or nothing.
IpcReply HandleRequest(IRequestHost &host, const IpcRequest &request);

} // namespace mdlt::app
