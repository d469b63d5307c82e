// The trace console: escape commands, the trace socket's connections and the lines sent to the studio.
#include "TraceConsole.h"

#include "IpcChannel.h"
#include "IpcServer.h"
#include "Text1252.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace echoport {

// Turns trace chunks into terminal output or commands, gathers them from socket clients, and
// carries typed lines the other way to the studio. An accept thread gives each client a reader
// thread, and readers pass chunks one at a time to a text callback, which can feed OnTraceText. A
// byte left in the stop pipe wakes all these threads. RunPrompt stays on its caller's thread and
// waits in its sender, apart from the socket side.
std::string CursorSequence(uint32_t position)
{
  // The argument counts from 0 and the terminal from 1: 131077 is 2 * 65536 + 5, so row 2 and
  // column 5 are sent as 3;6.
  const unsigned column = position & 0xFFFFu;
  const unsigned row = position >> 16;
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string ClearSequence() { return "\x1b[2J\x1b[H"; }

std::string TitleSequence(std::string_view title)
{
  std::string s = "\x1b]0;";
  for (char c : title) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare below 0x20 and
    // accented letters would be dropped.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F)
      s.push_back(c);
  }
  s += "\x07";
  return s;
}

long long CommandNumber(std::string_view argument)
{
  // Leading blanks, a sign and digits, as atoi reads them; anything else ends the number.
  size_t i = 0;
  while (i < argument.size() && (argument[i] == ' ' || (argument[i] >= '\t' && argument[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < argument.size() && (argument[i] == '+' || argument[i] == '-'))
    negative = argument[i++] == '-';
  long long value = 0;
  for (; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i) {
    // Clamping after each digit keeps this multiplication within 64 bits, however many digits
    // come.
    value = value * 10 + (argument[i] - '0');
    if (value > INT_MAX) // the console calls take 32-bit values: keep what atoi's range gives
      value = INT_MAX;
  }
  return negative ? -value : value;
}

// Only the start of a chunk is examined, so a command must begin its chunk, and the rest of the
// chunk is its argument. ESC with an unknown letter is swallowed, while a lone ESC has no command
// byte and is printed.
void cTraceInterpreter::OnTraceText(std::string_view chunk)
{
  if (chunk.size() >= 2 && chunk[0] == kEscape) {
    const std::string_view argument = chunk.substr(2);
    switch (chunk[1]) {
    case '?':
      if (sender)
        sender("", kPresenceCode); // the sender says so when no studio runs
      return;
    case 'A':
      console.Write(CursorSequence(static_cast<uint32_t>(CommandNumber(argument))));
      return;
    case 'C':
      console.Write(ClearSequence());
      return;
    case 'L':
      codePage = static_cast<int>(CommandNumber(argument));
      return;
    case 'Q':
      console.Quit(0);
      return;
    case 'T':
      console.Write(TitleSequence(argument));
      return;
    default:
      return;
    }
  }
  if (codePage == 1252)
    console.Write(mdlt::Utf8FromCp1252(chunk));
  else
    console.Write(chunk);
}

// ---- The trace socket ----

struct CTraceCollector::Listener {
  mdlt::cIpcServer server;
};

// The list owns the entry while its reader thread holds a raw pointer to it, so an entry may be
// destroyed only after its thread has been joined.
struct CTraceCollector::PipeConnection {
  std::unique_ptr<mdlt::cIpcChannel> channel;
  std::thread thread;
  std::atomic<bool> finished{false};
};

CTraceCollector::CTraceCollector(TextCallback callback_, size_t maxConnections_,
                                 std::function<void(size_t)> onConnections_)
    : callback(std::move(callback_)), maxConnections(maxConnections_ ? maxConnections_ : 1),
      onConnections(std::move(onConnections_)), listener(std::make_unique<Listener>())
{
}

CTraceCollector::~CTraceCollector() { Stop(); }

// Starting again first stops what runs. The pipe must exist before any thread does, because each
// poll watches it; a failed Listen closes it again.
bool CTraceCollector::StartListener(std::string_view serverName)
{
  Stop();
  if (pipe2(stopPipe, O_CLOEXEC) != 0) {
    stopPipe[0] = stopPipe[1] = -1;
    return false;
  }
  if (!listener->server.Listen(serverName)) {
    Stop();
    return false;
  }
  acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

// The byte is never read, so every poll keeps seeing it. The accept thread is joined first because
// it could still add connections, then the readers, and only then are the descriptors they poll
// closed. A callback must not call this, as its thread would join itself.
void CTraceCollector::Stop()
{
  if (stopPipe[1] >= 0) {
    const char byte = 'q';
    while (write(stopPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  if (acceptThread.joinable())
    acceptThread.join();
  Reap(true);
  listener->server.Close();
  for (int &fd : stopPipe) {
    if (fd >= 0)
      close(fd);
    fd = -1;
  }
}

size_t CTraceCollector::Connections() const
{
  std::lock_guard<std::mutex> lock(listLock);
  size_t n = 0;
  for (const auto &c : connections)
    n += c->finished ? 0 : 1;
  return n;
}

void CTraceCollector::Reap(bool all)
{
  // Entries leave the list under the lock but are joined after its release: an ending reader may
  // call Connections, which takes listLock, and the two threads would wait for each other.
  std::list<std::unique_ptr<PipeConnection>> ended;
  {
    std::lock_guard<std::mutex> lock(listLock);
    for (auto it = connections.begin(); it != connections.end();) {
      if (all || (*it)->finished) {
        ended.push_back(std::move(*it));
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto &c : ended)
    if (c->thread.joinable())
      c->thread.join(); // with `all`, the stop pipe has already woken every reader
}

void CTraceCollector::AcceptLoop()
{
  for (;;) {
    pollfd p[2] = {{listener->server.Fd(), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    const int n = poll(p, 2, -1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    if (p[1].revents)
      return;
    // Frees the places of ended connections before the limit is tested; until then they stay
    // listed, though Connections leaves them out.
    Reap(false);
    auto channel = listener->server.Accept(0);
    if (!channel)
      continue; // nothing waiting after all, or a peer of another user (refused)
    size_t count = 0;
    {
      std::lock_guard<std::mutex> lock(listLock);
      if (connections.size() >= maxConnections)
        continue; // bounded: the newcomer is closed at once
      auto connection = std::make_unique<PipeConnection>();
      connection->channel = std::move(channel);
      PipeConnection *raw = connection.get();
      connections.push_back(std::move(connection));
      raw->thread = std::thread([this, raw] { PipeConnectionThread(raw); });
      count = connections.size();
    }
    if (onConnections)
      onConnections(count);
  }
}

void CTraceCollector::PipeConnectionThread(PipeConnection *connection)
{
  std::string chunk;
  for (;;) {
    pollfd p[2] = {{connection->channel->Fd(), POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
    const int n = poll(p, 2, -1);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (p[1].revents)
      break;
    const mdlt::IpcStatus status = connection->channel->ReadSome(&chunk, kChunkBytes, 0);
    if (status == mdlt::IpcStatus::TimedOut)
      continue;
    if (status != mdlt::IpcStatus::Ok)
      break; // the client closed its end, or the connection failed
    std::lock_guard<std::mutex> lock(callbackLock);
    callback(chunk);
  }
  connection->channel.reset();
  // Set before the count is taken, so the number reported no longer includes this connection.
  connection->finished = true;
  if (onConnections)
    onConnections(Connections());
}

// ---- Lines to the studio ----

bool SendToMainWindow(IConsole &console, std::string_view text, uint32_t code)
{
  // Tried in order; the first name that accepts a connection alone gets the request. True means
  // that a window was reached, not that the request succeeded.
  for (const char *name : {"MODELITH-3D-V50", "Sumtrix-CLASS-V6"}) {
    auto channel = mdlt::IpcConnect(name);
    if (!channel)
      continue;
    mdlt::IpcRequest request;
    request.code = code;
    request.sender = static_cast<uint64_t>(getpid());
    request.data.assign(text);
    request.data.push_back('\0'); // the terminating zero goes with the text
    mdlt::IpcReply reply;
    channel->Request(request, &reply); // waits while the studio runs it; the answer is not used
    return true;
  }
  console.Write("Unable to find Modelith / Sumtrix.\n");
  return false;
}

// Gives End only when no byte came before the end of input, so a last line without a line end is
// still delivered.
LineRead ReadConsoleLine(std::istream &in, std::string *line, size_t maxBytes)
{
  line->clear();
  bool tooLong = false;
  bool any = false;
  std::streambuf *buf = in.rdbuf();
  for (;;) {
    const int c = buf ? buf->sbumpc() : std::char_traits<char>::eof();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any)
        return LineRead::End;
      break;
    }
    any = true;
    if (c == '\n')
      break;
    // One byte over the limit is kept, so that a line of exactly maxBytes followed by CR fits once
    // the CR is removed. Later bytes are read but not stored, which bounds the memory used.
    if (line->size() < maxBytes + 1)
      line->push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  if (tooLong || line->size() > maxBytes) {
    line->clear();
    return LineRead::TooLong;
  }
  return LineRead::Line;
}

void RunPrompt(std::istream &in, IConsole &console, const StudioSender &sender, size_t maxLine)
{
  std::string line;
  for (;;) {
    console.Write(">");
    switch (ReadConsoleLine(in, &line, maxLine)) {
    case LineRead::End:
      return;
    case LineRead::TooLong:
      console.Write("Line too long: not sent.\n");
      continue;
    case LineRead::Line:
      if (!line.empty())
        sender(line, kConsoleLineCode); // the sender prints when no studio runs
      continue;
    }
  }
}

} // namespace echoport
