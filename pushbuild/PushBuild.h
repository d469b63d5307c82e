// The request sender: hands one script request to the running studio and prints its reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt {
class cIpcChannel;
}

namespace pushbuild {

// Request codes each kind of target understands.
inline constexpr uint32_t kStudioRequestCode = 54321;
inline constexpr uint32_t kSumtrix6RequestCode = 45312;
inline constexpr uint32_t kSumtrix5RequestCode = 45231;

// Longest text the arguments may reach before the next one is appended (the joining blank is
// not counted, so a request holds at most one character more).
inline constexpr size_t kMaxRequestBase = 1000;
// Longest reply printed.
inline constexpr size_t kMaxReplyChars = 1023;

// One kind of receiver, looked for in the order of `Targets()`.
struct Target {
  const char *serverName; // the receiver's window class, which names its socket
  uint32_t code;          // request code it understands
  const char *line;       // what is printed when it is chosen
};
const std::vector<Target> &Targets();

// Joins the arguments with single blanks; false when the text would grow too long (see
// kMaxRequestBase). `text` then holds what was joined so far.
bool JoinRequest(const std::vector<std::string> &args, std::string *text);

// What `pushbuild --help` prints.
extern const char *const kUsage;

// The request text as sent: a text naming an existing file (absolute, or relative to
// `workingFolder`) becomes that file's absolute path, so the studio runs that file wherever it
// runs; any other text is sent as typed (a leading "/" then means a script chunk, and a file name
// is looked for by the receiver in its own folder).
std::string ResolveRequestText(const std::string &text, const std::string &workingFolder);

// Connects to the server of a name; nullptr when none listens (replaceable in tests).
using Connector = std::function<std::unique_ptr<mdlt::cIpcChannel>(std::string_view serverName)>;
Connector DefaultConnector();

// The whole program: `args` without the program name; everything is printed to `out`, the
// reason of a failed exchange to `err`. A single "--help" prints kUsage. Answers the exit code
// (1 no argument or no target, -1 request too long, 0 sent or help printed). File names are
// taken relative to `workingFolder` (empty: the process's current folder).
int Run(const std::vector<std::string> &args, const std::function<void(std::string_view)> &out,
        const std::function<void(std::string_view)> &err, const Connector &connect = DefaultConnector(),
        const std::string &workingFolder = {});

} // namespace pushbuild
