// The trace console: serves the trace socket, prints what arrives, obeys its escape commands and
// sends the lines typed at its prompt to the studio.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace echoport {

// Request codes sent to the studio.
inline constexpr uint32_t kConsoleLineCode = 12345;
inline constexpr uint32_t kPresenceCode = 55555;
// Bytes taken by one read of a connection: a chunk, the unit escape commands are recognised in.
inline constexpr size_t kChunkBytes = 511;
// Connections served at once; further clients are closed at once until one ends.
inline constexpr size_t kDefaultMaxConnections = 32;
// Longest typed line sent: the studio refuses console lines of 1048575 bytes or more, its NUL included.
inline constexpr size_t kMaxTypedLine = 1048573;
// Escape byte that starts a command chunk.
inline constexpr char kEscape = '\x1b';

// Where the console's text goes; called from the prompt and from connection threads at once.
class IConsole {
public:
  virtual ~IConsole() = default;
  virtual void Write(std::string_view bytes) = 0;
  // Ends the program (escape command Q).
  virtual void Quit(int exitCode) = 0;
};

// Sends a text with a request code to the studio (or a Sumtrix window); false when none runs.
using StudioSender = std::function<bool(std::string_view text, uint32_t code)>;

// Terminal sequences standing for the console calls of the escape commands.
std::string CursorSequence(uint32_t position); // low 16 bits column, high 16 bits row
std::string ClearSequence();
// Control bytes of the title are dropped, so a title cannot carry sequences of its own.
std::string TitleSequence(std::string_view title);
// The decimal argument of an escape command, read as the C library reads a leading integer.
long long CommandNumber(std::string_view argument);

// Interprets each chunk of trace text: an escape command or text to print.
class cTraceInterpreter {
public:
  cTraceInterpreter(IConsole &console, StudioSender sender) : console(console), sender(std::move(sender)) {}
  void OnTraceText(std::string_view chunk);
  // Code page the incoming text is taken in: 1252 converts it to UTF-8, anything else passes as it is.
  int CodePage() const { return codePage.load(); }

private:
  IConsole &console;
  StudioSender sender;
  std::atomic<int> codePage{65001};
};

// Serves the trace socket: one thread waits for clients, one thread reads each connected client.
// Text callbacks of different connections are serialised, so chunks never interleave.
class CTraceCollector {
public:
  using TextCallback = std::function<void(std::string_view chunk)>;
  // `onConnections` (optional) hears the number of connections after each change.
  explicit CTraceCollector(TextCallback callback, size_t maxConnections = kDefaultMaxConnections,
                           std::function<void(size_t)> onConnections = {});
  ~CTraceCollector(); // stops every thread and closes every connection
  CTraceCollector(const CTraceCollector &) = delete;
  CTraceCollector &operator=(const CTraceCollector &) = delete;

  // Starts listening as `serverName`; false (nothing printed) when the socket cannot be made,
  // for instance because another console serves the name.
  bool StartListener(std::string_view serverName);
  void Stop();
  size_t Connections() const;

private:
  struct PipeConnection;
  void AcceptLoop();
  void PipeConnectionThread(PipeConnection *connection);
  void Reap(bool all);

  TextCallback callback;
  size_t maxConnections;
  std::function<void(size_t)> onConnections;
  std::mutex callbackLock; // serialises text callbacks
  mutable std::mutex listLock; // guards `connections`; never held with callbackLock
  std::list<std::unique_ptr<PipeConnection>> connections;
  struct Listener;
  std::unique_ptr<Listener> listener;
  int stopPipe[2] = {-1, -1};
  std::thread acceptThread;
};

// Sends to the first studio window found, else to a Sumtrix 6 window: `text` with its NUL, and
// waits for the answer. Prints "Unable to find Modelith / Sumtrix.\n" to `console` when none runs.
bool SendToMainWindow(IConsole &console, std::string_view text, uint32_t code);

// What one read of the console input gave.
enum class LineRead { Line, TooLong, End };
// Reads one line (without its end; a CR before it is dropped); a line longer than `maxBytes` is
// read to its end and dropped.
LineRead ReadConsoleLine(std::istream &in, std::string *line, size_t maxBytes = kMaxTypedLine);

// The prompt loop: ">" then one line, sent with code 12345 when not empty; returns at the end of input.
void RunPrompt(std::istream &in, IConsole &console, const StudioSender &sender, size_t maxLine = kMaxTypedLine);

} // namespace echoport
