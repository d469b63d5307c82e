#include "SafeFiles.h"

#include "Paths.h"
#include "cArcFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

SaveStepHook &StepHook()
{
  static SaveStepHook hook;
  return hook;
}

void Step(SaveStep step)
{
  if (StepHook())
    StepHook()(step);
}

std::string ErrnoText(const char *what, const std::string &path)
{
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// ---- the writer's identity and the journal of saves under way ----------------------------------
//
// A save writes a hidden sibling ".NAME.<pid>-<start>-<random>.tmp" of its target (<start>: the
// writer's start time in clock ticks since boot, both in hexadecimal) and renames it over the
// target once it is whole. A writer killed on the way leaves the sibling behind. So that the
// next start can find and remove it, the sibling's path is first written to the writer's
// journal, "saving/<pid>-<start>-<boot>" in the private state folder (<boot>: the first 8
// characters of the kernel's boot id), and taken out when the save ends either way. A journal
// whose writer no longer runs names only files that nobody will finish.

struct cWriter {
  long pid = 0;
  unsigned long long start = 0; // clock ticks after boot
};

// The start time of a running process (field 22 of /proc/PID/stat); nothing when it is gone.
std::optional<unsigned long long> ProcessStart(long pid)
{
  FILE *file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!file)
    return std::nullopt;
  char text[1024] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  // The command name in parentheses may hold blanks and parentheses: fields count after the last ')'.
  const char *close = std::strrchr(text, ')');
  if (n == 0 || !close)
    return std::nullopt;
  const char *p = close + 1;
  for (int field = 3; field < 22 && *p; ++field) {
    while (*p == ' ')
      ++p;
    while (*p && *p != ' ')
      ++p;
  }
  unsigned long long start = 0;
  if (std::sscanf(p, " %llu", &start) != 1)
    return std::nullopt;
  return start;
}

// This process (found again after a fork: a child saving writes under its own name).
const cWriter &ThisWriter()
{
  static cWriter writer;
  if (writer.pid != long(::getpid()))
    writer = {long(::getpid()), ProcessStart(long(::getpid())).value_or(0)};
  return writer;
}

std::string BootTag()
{
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id.empty() ? std::string("0") : id.substr(0, 8);
}

std::string WriterTag(const cWriter &writer)
{
  char tag[48];
  std::snprintf(tag, sizeof tag, "%lx-%llx", writer.pid, writer.start);
  return tag;
}

std::optional<fs::path> JournalFolder()
{
  const std::optional<std::string> state = PrivateStateFolder();
  if (!state)
    return std::nullopt;
  const fs::path folder = fs::path(*state) / "saving";
  std::error_code ec;
  fs::create_directory(folder, ec);
  ::chmod(folder.c_str(), 0700);
  return fs::is_directory(folder, ec) && !fs::is_symlink(fs::symlink_status(folder, ec)) ? std::optional(folder)
                                                                                          : std::nullopt;
}

// The siblings this process is writing now (saves do not nest, but a copy may follow a save).
std::vector<std::string> &SavesUnderWay()
{
  static std::vector<std::string> names;
  return names;
}

// Rewrites this process's journal from the list (removed when the list is empty). Best effort: a
// save never fails for its journal.
void WriteJournal()
{
  const std::optional<fs::path> folder = JournalFolder();
  if (!folder)
    return;
  const fs::path journal = *folder / (WriterTag(ThisWriter()) + "-" + BootTag());
  if (SavesUnderWay().empty()) {
    ::unlink(journal.c_str());
    return;
  }
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return;
  std::string text;
  for (const std::string &name : SavesUnderWay())
    text += name + "\n";
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

void JournalAdd(const std::string &name)
{
  SavesUnderWay().push_back(name);
  WriteJournal();
}

void JournalRemove(const std::string &name)
{
  auto &names = SavesUnderWay();
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  WriteJournal();
}

// A new file beside `target` that nobody else has: created exclusively, never through a link. Its
// name is in the journal before the file exists.
int CreateSibling(const fs::path &target, mode_t mode, std::string &name)
{
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[80];
    std::snprintf(suffix, sizeof suffix, ".%s-%06llx.tmp", WriterTag(ThisWriter()).c_str(),
                  static_cast<unsigned long long>(random() & 0xFFFFFFull));
    name = (folder / ("." + target.filename().string() + suffix)).string();
    JournalAdd(name);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0)
      return fd;
    const int failure = errno;
    JournalRemove(name);
    errno = failure;
    if (failure != EEXIST)
      return -1;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const fs::path &target)
{
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

} // namespace

std::optional<std::string> PrivateStateFolder(std::string *error)
{
  fs::path base;
  if (const char *state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
    base = state;
  else if (const char *home = std::getenv("HOME"); home && home[0] == '/')
    base = fs::path(home) / ".local" / "state";
  else {
    if (error)
      *error = "no home folder";
    return std::nullopt;
  }
  const fs::path folder = base / "modelith";
  mdlt::CreatePrivateDirs(base);
  const mdlt::PrivateDirState state = mdlt::CheckPrivateDir(folder, geteuid());
  if (!mdlt::IsUsable(state)) {
    if (error)
      *error = "the folder " + folder.string() + " is not private to this user";
    return std::nullopt;
  }
  return folder.string();
}

SaveStepHook SetSaveStepHook(SaveStepHook hook)
{
  SaveStepHook previous = std::move(StepHook());
  StepHook() = std::move(hook);
  return previous;
}

bool SaveFileAtomically(const std::string &targetName, const std::function<bool(cVirtualArc &)> &write,
                        std::string *error, bool privateFile, bool *created)
{
  if (created)
    *created = false;
  std::string scratch;
  std::string &why = error ? *error : scratch;
  why.clear();
  fs::path target = targetName;
  // A link is followed: the file it names is the one replaced, and the link stays.
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec)
      target = resolved;
  }
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    why = target.string() + " is not a plain file";
    return false;
  }
  std::string tempName;
  const int fd = CreateSibling(target, privateFile ? 0600 : 0666, tempName);
  if (fd < 0) {
    why = ErrnoText("cannot create a file beside", target.string());
    return false;
  }
  if (created)
    *created = true;
  // A private file stays this user's alone, whatever mode an older copy had.
  if (exists && !privateFile)
    ::fchmod(fd, old.st_mode & 07777);
  Step(SaveStep::TempCreated);
  bool ok;
  {
    cArcFile arc;
    arc.DiskFile().Attach(fd, tempName); // the archive closes the descriptor
    arc.DiskFile().SetSyncOnClose(true);
    ok = write(arc);
    if (!ok)
      why = "the project could not be written";
    Step(SaveStep::Written);
    if (ok && !arc.DiskFile().Close()) {
      ok = false;
      why = ErrnoText("cannot write", tempName);
    }
  }
  if (ok)
    Step(SaveStep::Synced);
  if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) {
    ok = false;
    why = ErrnoText("cannot replace", target.string());
  }
  if (!ok) {
    ::unlink(tempName.c_str());
    JournalRemove(tempName);
    return false;
  }
  JournalRemove(tempName);
  SyncFolder(target);
  Step(SaveStep::Renamed);
  return true;
}

bool CopyFileAtomically(const std::string &source, const std::string &target, std::string *error)
{
  cArcFile in;
  if (!in.DiskFile().Open(source, CVirtualFile::kGenericRead)) {
    if (error)
      *error = ErrnoText("cannot open", source);
    return false;
  }
  return SaveFileAtomically(
      target,
      [&in](cVirtualArc &out) {
        const uint32_t length = in.DiskFile().GetLength();
        uint32_t copied = 0;
        std::vector<char> block(1 << 16);
        for (;;) {
          const uint32_t n = in.DiskFile().Read(block.data(), static_cast<uint32_t>(block.size()));
          copied += n;
          if (n == 0)
            return copied == length;
          if (!out.Write(block.data(), n))
            return false;
        }
      },
      error);
}

int RemoveAbandonedSaveFiles()
{
  const std::optional<fs::path> folder = JournalFolder();
  if (!folder)
    return 0;
  int removed = 0;
  const std::string boot = BootTag();
  std::error_code ec;
  for (const fs::directory_entry &entry : fs::directory_iterator(*folder, ec)) {
    const std::string journal = entry.path().filename().string();
    long pid = 0;
    unsigned long long start = 0;
    char tag[16] = {};
    int consumed = 0;
    if (std::sscanf(journal.c_str(), "%lx-%llx-%15[0-9a-f]%n", &pid, &start, tag, &consumed) != 3 ||
        size_t(consumed) != journal.size() || pid <= 0)
      continue; // not a journal
    // The writer runs still (same boot, same process start): its saves are its own.
    if (tag == boot && ProcessStart(pid) == std::optional<unsigned long long>(start))
      continue;
    const std::string marker = "." + WriterTag({pid, start}) + "-";
    std::ifstream in(entry.path());
    std::string name;
    while (std::getline(in, name)) {
      // Only a writer's own siblings: a hidden file named after its target, its writer and ".tmp".
      const fs::path path(name);
      const std::string file = path.filename().string();
      const size_t at = file.rfind(marker);
      struct stat info {};
      if (file.size() < 2 || file[0] != '.' || at == std::string::npos || at == 0 ||
          file.size() != at + marker.size() + 6 + 4 || file.compare(file.size() - 4, 4, ".tmp") != 0 ||
          ::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        continue;
      if (::unlink(name.c_str()) == 0)
        ++removed;
    }
    ::unlink(entry.path().c_str());
  }
  return removed;
}
