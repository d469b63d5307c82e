// Whole-file access over POSIX descriptors (stat, flock, fsync, rename).
#include "FileAccess.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <mutex>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "SideWork.h"

namespace mdlt {

namespace {

FileStamp StampOf(const struct stat &st)
{
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

std::string FolderOf(const std::string &path)
{
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const char *data, size_t count)
{
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void SetError(std::string *error, const std::string &what, const std::string &path)
{
  if (error)
    *error = what + " " + path + ": " + std::strerror(errno);
}

} // namespace

std::optional<FileStamp> StatFile(const std::string &path)
{
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return StampOf(st);
}

int64_t NowNs()
{
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FilePin &FilePin::operator=(FilePin &&other) noexcept
{
  if (this != &other) {
    if (fd >= 0)
      ::close(fd);
    fd = other.fd;
    other.fd = -1;
  }
  return *this;
}

FilePin::~FilePin()
{
  if (fd >= 0)
    ::close(fd);
}

namespace {

int OpenRegular(const std::string &path, int access, bool *missing)
{
  if (missing)
    *missing = false;
  // Without O_NONBLOCK, opening a FIFO waits for a writer (or a reader) that may never come.
  int fd = ::open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (missing)
      *missing = (errno == ENOENT || errno == ENOTDIR);
    return -1;
  }
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

} // namespace

int OpenRegularFileForReading(const std::string &path, bool *missing) { return OpenRegular(path, O_RDONLY, missing); }

int OpenRegularFileForUpdate(const std::string &path, bool *missing) { return OpenRegular(path, O_RDWR, missing); }

std::FILE *OpenRegularFileStream(const std::string &path)
{
  const int fd = OpenRegular(path, O_RDONLY, nullptr);
  if (fd < 0)
    return nullptr;
  std::FILE *stream = ::fdopen(fd, "rb");
  if (!stream)
    ::close(fd);
  return stream;
}

bool ReadWholeFile(const std::string &path, std::string &bytes, FileStamp &stamp, bool *missing, FilePin *pin,
                   uint64_t maxBytes)
{
  bytes.clear();
  int fd = OpenRegularFileForReading(path, missing);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  stamp = StampOf(st);
  bytes.reserve(static_cast<size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      ::close(fd);
      bytes.clear();
      return false;
    }
    if (n == 0)
      break;
    if (bytes.size() + static_cast<size_t>(n) > maxBytes) { // grew while read
      ::close(fd);
      bytes.clear();
      return false;
    }
    bytes.append(chunk, static_cast<size_t>(n));
  }
  if (pin)
    *pin = FilePin(fd);
  else
    ::close(fd);
  return true;
}

namespace {

// Makes the renames in the folder durable; a failure here leaves complete files either way.
void SyncFolderOf(const std::string &path)
{
  int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

// A descriptor on the file at `path` that keeps it (and its blocks) when a rename takes its name,
// or -1: nothing worth keeping there (missing, not a regular file, another name left, under 1 MB)
// or a file system that would keep a name in the folder for it while it is held (NFS's renamed
// leftovers).
int HoldOldFile(const std::string &path)
{
#ifdef __linux__
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  struct statfs fsInfo;
  // A small file's blocks are freed in the rename sooner than a thread is made to free them (the
  // settings files are replaced at every key written).
  constexpr off_t kWorthHolding = off_t(1) << 20;
  bool keep = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= kWorthHolding &&
              ::fstatfs(fd, &fsInfo) == 0;
  if (keep) {
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // XFS
    case 0x9123683EUL: // Btrfs
    case 0x01021994UL: // tmpfs
    case 0xF2F52010UL: // F2FS
      break;
    default:
      keep = false;
    }
  }
  if (!keep) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)path;
  return -1;
#endif
}

// Closes the old files held across their renames on a thread of its own (one at a time: the last
// is joined before the next starts), in place when no thread can be had. Never destroyed, so that a
// replacement made during the exit's destructors still finds it; a close still under way at the
// exit is the kernel's (it closes the descriptors, and the files go then).
class cOldFileRelease {
public:
  void Let(std::vector<int> &fds) noexcept
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (cSideWork *side = Side()) {
      side->Join();
      try {
        if (side->TryStart([held = fds] { CloseAll(held); })) {
          fds.clear();
          return;
        }
      } catch (...) { // the copy for the thread
      }
    }
    CloseAll(fds);
    fds.clear();
  }
  void Wait() noexcept
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (cSideWork *side = Side())
      side->Join();
  }

private:
  static void CloseAll(const std::vector<int> &fds)
  {
    for (const int fd : fds)
      ::close(fd);
  }
  // The side thread of the process that first let a file go, null in any other. A process forked
  // from it holds a copy of that thread's handle but not the thread, which would never be seen to
  // end there (a join would wait for ever): the copy is left as it is, never joined nor destroyed,
  // and the forked process closes its old files in place (no thread is started from a fork either).
  cSideWork *Side() noexcept
  {
    const pid_t self = ::getpid();
    if (owner == 0)
      owner = self;
    return owner == self ? &side : nullptr;
  }
  std::mutex mutex;
  cSideWork side;
  pid_t owner = 0;
};

cOldFileRelease &OldFileRelease()
{
  static cOldFileRelease &release = *new cOldFileRelease;
  return release;
}

} // namespace

void WaitForOldFilesLetGo()
{
  OldFileRelease().Wait();
}

Replacement::~Replacement()
{
  if (fd >= 0)
    ::close(fd);
  if (!temp.empty() && !renamed)
    ::unlink(temp.c_str());
}

bool Replacement::Fail(const std::string &what, const std::string &name, const char *reason)
{
  const int cause = errno;
  if (ok) {
    ok = false; // first: nothing is written from here on, even if the message cannot be made
    try {
      if (reason)
        error = what + " " + name + ": " + reason;
      else {
        errno = cause;
        SetError(&error, what, name);
      }
    } catch (...) {
      error.clear();
    }
  }
  return false;
}

bool Replacement::Abandon(const char *reason)
{
  return Fail("cannot write", temp.empty() ? path : temp, reason);
}

bool Replacement::Open()
{
  if (!ok || fd >= 0)
    return ok;
  // Renamed over its target already: a new temporary file would be left behind.
  if (renamed)
    return Fail("cannot write", path, "it was replaced already");
  // Only regular files are replaced: renaming over a device or a folder entry of another kind
  // would destroy it (and as root it succeeds).
  struct stat existing;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode))
    return Fail("not a regular file:", path);
  // A new file gets 0666 less the umask from the kernel; an existing one keeps its bits.
  static std::atomic<unsigned> counter{0};
  std::string name;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    name = FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           ".tmp";
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return Fail("cannot create a temporary file beside", path);
  temp = name;
  if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
    return Fail("cannot write", temp);
  return true;
}

bool Replacement::Write(std::string_view bytes, bool startWriteBack)
{
  if (!Open())
    return false;
  if (!WriteAll(fd, bytes.data(), bytes.size()))
    return Fail("cannot write", temp);
#ifdef __linux__
  // Only a hint: a failed write-back shows in the forced sync.
  if (startWriteBack && !bytes.empty())
    ::sync_file_range(fd, off_t(size), off_t(bytes.size()), SYNC_FILE_RANGE_WRITE);
#else
  (void)startWriteBack;
#endif
  size += bytes.size();
  return true;
}

bool Replacement::ForceWritten()
{
  if (!Open())
    return false;
  if (const int failure = ForceWrittenAside(); failure != 0) {
    errno = failure; // the message tells why
    return Fail("cannot write", temp);
  }
  return true;
}

int Replacement::ForceWrittenAside() const
{
  if (fd < 0)
    return EBADF;
  return ::fdatasync(fd) == 0 ? 0 : errno;
}

bool Replacement::Truncate(uint64_t length)
{
  if (!Open())
    return false;
  if (length > size)
    return Fail("cannot cut", temp, "the length asked is beyond its end");
  if (::ftruncate(fd, off_t(length)) != 0 || ::lseek(fd, off_t(length), SEEK_SET) < 0)
    return Fail("cannot write", temp);
  size = length;
  return true;
}

bool ReplaceFileAtomically(const std::string &path, const std::string &bytes, std::string *error)
{
  return ReplaceFilesTogether({{path, bytes}}, error);
}

bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string_view>> &files, std::string *error)
{
  std::vector<std::unique_ptr<Replacement>> kept;
  std::vector<Replacement *> set;
  for (const auto &[path, bytes] : files) {
    kept.push_back(std::make_unique<Replacement>(path));
    set.push_back(kept.back().get());
    if (!kept.back()->Write(bytes))
      break; // ReplaceTogether reports it
  }
  return ReplaceTogether(set, error);
}

bool ReplaceTogether(const std::vector<Replacement *> &files, std::string *error)
{
  bool ok = true;
  for (Replacement *file : files) {
    if (!file->Open())
      ok = false;
    else if (::fsync(file->fd) != 0)
      ok = file->Fail("cannot write", file->temp);
    else if (::close(std::exchange(file->fd, -1)) != 0)
      ok = file->Fail("cannot close", file->temp);
    if (!ok) {
      if (error)
        *error = file->error;
      break;
    }
  }
  size_t renamed = 0;
  std::vector<int> held; // the old files let go aside, once every rename is made
  for (; ok && renamed < files.size(); ++renamed) {
    Replacement &file = *files[renamed];
    int old = -1;
    if (file.oldAside) {
      try {
        held.reserve(files.size());
        old = HoldOldFile(file.path);
      } catch (...) { // no room to keep it: let go in the rename, as without
      }
    }
    if (::rename(file.temp.c_str(), file.path.c_str()) != 0) {
      const int cause = errno;
      if (old >= 0)
        ::close(old); // still the file at the name
      errno = cause;
      ok = false;
      SetError(error, "cannot replace", file.path);
      break;
    }
    if (old >= 0)
      held.push_back(old); // reserved: never throws
    file.renamed = true;
  }
  // The temporary files not renamed are removed (by their destructors too), and their contents
  // failed: a later write or replacement would start an empty one over the target.
  for (size_t i = renamed; i < files.size(); ++i) {
    Replacement &file = *files[i];
    file.Fail("cannot replace", file.path, "another file of its set could not be replaced");
    if (file.fd >= 0)
      ::close(std::exchange(file.fd, -1));
    if (!file.temp.empty())
      ::unlink(file.temp.c_str());
    file.temp.clear();
  }
  for (size_t i = 0; i < renamed; ++i)
    SyncFolderOf(files[i]->path);
  if (!held.empty())
    OldFileRelease().Let(held);
  return ok;
}

FileWriteLock::FileWriteLock(const std::string &path)
{
  std::string lockPath = FolderOf(path) + "/." + NameOf(path) + ".lock";
  fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      fd = -1;
      return;
    }
  }
}

FileWriteLock::~FileWriteLock()
{
  if (fd >= 0)
    ::close(fd); // closing the descriptor releases the lock
}

} // namespace mdlt
