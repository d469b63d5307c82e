#include "SafeFiles.h"

#include "Paths.h"
#include "cArcFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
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

// A new file beside `target` that nobody else has: created exclusively, never through a link.
int CreateSibling(const fs::path &target, mode_t mode, std::string &name)
{
  static std::mt19937_64 random{std::random_device{}()};
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
    name = (folder / ("." + target.filename().string() + suffix)).string();
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST)
      return fd;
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
    return false;
  }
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
