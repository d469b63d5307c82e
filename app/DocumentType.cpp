#include "DocumentType.h"
#include "FileAccess.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TraceOutput.h"
#include "WinRegistered.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

unsigned uniqueMessage = 0;

// The desktop's tools started without waiting (FinishDesktopTools ends their story), and those of
// the started registration held until the main window is up: they are child processes that would
// take the processor from the first window.
struct cDesktopTools {
  std::mutex mutex;
  std::vector<std::unique_ptr<mdlt::cChildProcess>> running;
  std::vector<std::vector<std::string>> held;
  fs::path heldMark;    // the marker of the held tools (empty: none)
  fs::path runningMark; // the marker FinishDesktopTools removes once the running tools have ended
  bool holding = false;
};

cDesktopTools &PendingTools()
{
  static cDesktopTools tools;
  return tools;
}

// The thread of StartDocumentTypeRegistration: joinable while it runs or until it is waited for;
// joined at exit at the latest, before the tool list it fills is deleted (made after it, so gone
// before it).
struct cRegistration {
  std::mutex mutex;
  std::thread thread;
  ~cRegistration()
  {
    if (thread.joinable())
      thread.join();
  }
};

cRegistration &Registration()
{
  PendingTools();
  static cRegistration registration;
  return registration;
}

// One argument of an Exec line: quoted, with the characters the desktop entry format reserves
// inside quotes escaped, '%' doubled; then the backslashes doubled once more for the value's own
// escaping.
std::string ExecArgument(const std::string &argument)
{
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\')
      value += '\\';
    value += c;
  }
  return value;
}

std::string ReadAll(const fs::path &file)
{
  if (!mdlt::StatFile(file.string())) // a FIFO or a device would block the open or never end
    return {};
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsCurrent(const fs::path &file, const std::string &text)
{
  std::error_code ec;
  return fs::is_regular_file(file, ec) && ReadAll(file) == text;
}

// 1 written, -1 failed.
int WriteFile(const fs::path &file, const std::string &text)
{
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) || !out.flush())
      return -1;
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return -1;
  }
  return 1;
}

// How a registration's tools run: waited for, started at once, or held until ReleaseDesktopTools.
enum class cToolStart { Wait, Now, Held };

// False when the tool had to be stopped before it ended (waited for, it took too long); a tool
// that cannot be started at all (not installed) is not to be tried again.
bool StartTool(std::vector<std::string> arguments, bool wait)
{
  mdlt::ChildProcessOptions options;
  options.arguments = std::move(arguments);
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Null;
  options.error = mdlt::ChildStream::Null;
  auto tool = std::make_unique<mdlt::cChildProcess>();
  std::string error;
  if (!tool->Start(options, &error)) {
    TracePrintf("%s\n", error.c_str());
    return true;
  }
  if (wait) {
    if (tool->Wait(10000))
      return true;
    tool->Terminate(500);
    return false;
  }
  cDesktopTools &tools = PendingTools();
  std::lock_guard lock(tools.mutex);
  tools.running.push_back(std::move(tool)); // the desktop's caches follow; start-up goes on
  return true;
}

// A marker that cannot be removed makes every later start run the tools again: said in the trace.
void RemoveMark(const fs::path &mark)
{
  std::error_code ec;
  fs::remove(mark, ec);
  if (ec)
    TracePrintf("%s: %s\n", mark.string().c_str(), ec.message().c_str());
}

// Starts the tools. The marker that says they are still to be run goes once they have ended
// without being stopped: here when they are waited for, else in FinishDesktopTools (a tool
// stopped half done, or a program that ends before the finish, leaves it for the next start).
void StartTools(std::vector<std::vector<std::string>> &tools, const fs::path &mark, bool wait)
{
  bool ended = true;
  for (std::vector<std::string> &arguments : tools)
    ended = StartTool(std::move(arguments), wait) && ended;
  if (mark.empty())
    return;
  if (!wait) {
    cDesktopTools &pending = PendingTools();
    std::lock_guard lock(pending.mutex);
    pending.runningMark = mark;
    return;
  }
  if (ended)
    RemoveMark(mark);
}

// The files are written when they differ; the tools run for those written, and all of them when
// the marker of a run that wrote files but never started its tools (killed before, or holding
// them until a paint that never came, or stopped half done) is still there. The marker is written
// before the files and removed once the tools have ended.
int RegisterDocumentTypeWith(const fs::path &program, const fs::path &dataHome, cToolStart start)
{
  const cDocumentTypeFiles files = DocumentTypeFiles(dataHome);
  const std::string mimeText = MimePackageText(), entryText = DesktopEntryText(program);
  const bool mimeCurrent = IsCurrent(files.mimePackage, mimeText);
  const bool entryCurrent = IsCurrent(files.desktopEntry, entryText);
  std::error_code ec;
  const bool lost = fs::exists(files.toolsPending, ec);
  bool marked = lost;
  if (!lost && !(mimeCurrent && entryCurrent))
    marked = WriteFile(files.toolsPending, {}) > 0; // without it the tools are not retried: no harm else
  const int mime = mimeCurrent ? 0 : WriteFile(files.mimePackage, mimeText);
  const int entry = entryCurrent ? 0 : WriteFile(files.desktopEntry, entryText);

  std::vector<std::vector<std::string>> tools;
  if (mime > 0 || lost)
    tools.push_back({"update-mime-database", (dataHome / "mime").string()});
  if (entry > 0 || lost) {
    tools.push_back({"update-desktop-database", (dataHome / "applications").string()});
    tools.push_back({"xdg-mime", "default", files.desktopEntry.filename().string(), kProjectMimeType});
  }
  const fs::path mark = marked ? files.toolsPending : fs::path();
  bool held = false;
  if (start == cToolStart::Held && !tools.empty()) {
    cDesktopTools &pending = PendingTools();
    std::lock_guard lock(pending.mutex);
    if (pending.holding) { // else released already: they start now
      for (std::vector<std::string> &arguments : tools)
        pending.held.push_back(std::move(arguments));
      pending.heldMark = mark;
      held = true;
    }
  }
  if (!held)
    StartTools(tools, mark, start == cToolStart::Wait);
  if (mime < 0 || entry < 0)
    return -1;
  return mime + entry;
}

} // namespace

cDocumentTypeFiles DocumentTypeFiles(const fs::path &dataHome)
{
  return {dataHome / "mime" / "packages" / "modelith-project.xml", dataHome / "applications" / "modelith.desktop",
          dataHome / "applications" / ".modelith-tools-pending"};
}

std::string MimePackageText()
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kProjectMimeType) +
         "\">\n"
         "    <comment>Modelith-3D project</comment>\n"
         "    <glob pattern=\"*.320\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string DesktopEntryText(const fs::path &program)
{
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Modelith-3D Graphic Studio\n"
         "Comment=2D drafting and 3D modelling\n"
         "Exec=" +
         ExecArgument(program.string()) +
         " %f\n"
         "Icon=modelith\n"
         "Terminal=false\n"
         "Categories=Graphics;3DGraphics;\n"
         "MimeType=" +
         std::string(kProjectMimeType) + ";\n";
}

fs::path UserDesktopDataHome()
{
  // The studio's own data folder is <data home>/modelith.
  return mdlt::UserDataDir().parent_path();
}

int RegisterDocumentType(const fs::path &program, const fs::path &dataHome, bool waitForTools)
{
  return RegisterDocumentTypeWith(program, dataHome, waitForTools ? cToolStart::Wait : cToolStart::Now);
}

namespace {

void RegisterUniqueMessage()
{
  uniqueMessage = mdlt::win::RegisterWindowMessage("Modelith-3D unique message"); // broadcast only, answered by none
}

int RegisterDocumentTypeOfThisProgram()
{
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  return RegisterDocumentTypeWith(ec ? fs::path("modelith") : program, UserDesktopDataHome(), cToolStart::Held);
}

} // namespace

void StartDocumentTypeRegistration()
{
  RegisterUniqueMessage();
  cRegistration &registration = Registration();
  std::lock_guard lock(registration.mutex);
  if (!registration.thread.joinable()) {
    {
      cDesktopTools &tools = PendingTools();
      std::lock_guard hold(tools.mutex);
      tools.holding = true;
    }
    try {
      registration.thread = std::thread([] { RegisterDocumentTypeOfThisProgram(); });
    } catch (const std::system_error &) { // no thread to be had: the files are written in place
      RegisterDocumentTypeOfThisProgram();
    }
  }
}

void WaitForDocumentTypeRegistration()
{
  cRegistration &registration = Registration();
  std::lock_guard lock(registration.mutex);
  if (registration.thread.joinable())
    registration.thread.join();
}

unsigned UniqueMessage() { return uniqueMessage; }

int ReleaseDesktopTools()
{
  cDesktopTools &tools = PendingTools();
  std::vector<std::vector<std::string>> held;
  fs::path mark;
  {
    std::lock_guard lock(tools.mutex);
    tools.holding = false;
    held.swap(tools.held);
    mark.swap(tools.heldMark);
  }
  const int count = static_cast<int>(held.size());
  StartTools(held, mark, false);
  return count;
}

int FinishDesktopTools(int timeoutMs)
{
  WaitForDocumentTypeRegistration();
  ReleaseDesktopTools();
  int stopped = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Nothing adds to the list now: the registration is over and its tools are started.
  for (auto &tool : PendingTools().running) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!tool->Wait(static_cast<int>(std::max<int64_t>(0, left.count())))) {
      tool->Terminate(200);
      ++stopped;
    }
  }
  PendingTools().running.clear();
  fs::path mark;
  {
    cDesktopTools &tools = PendingTools();
    std::lock_guard lock(tools.mutex);
    mark.swap(tools.runningMark);
  }
  if (!mark.empty() && stopped == 0)
    RemoveMark(mark);
  return stopped;
}
