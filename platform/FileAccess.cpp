// Whole-file access over POSIX descriptors (stat, flock, fsync, rename).
#include "FileAccess.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

int OpenRegularFileForReading(const std::string &path, bool *missing)
{
  if (missing)
    *missing = false;
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (missing)
      *missing = (errno == ENOENT || errno == ENOTDIR);
    return -1;
  }
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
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

// Writes `bytes` to a new temporary file beside `path` (forced to disk, with the permission bits
// of an existing `path`) and names it in `temp`. On failure nothing is left behind.
bool WriteTempBeside(const std::string &path, std::string_view bytes, std::string &temp, std::string *error)
{
  // Only regular files are replaced: renaming over a device or a folder entry of another kind
  // would destroy it (and as root it succeeds).
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    SetError(error, "not a regular file:", path);
    return false;
  }
  // A new file gets 0666 less the umask from the kernel; an existing one keeps its bits.
  static std::atomic<unsigned> counter{0};
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
           ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0) {
    SetError(error, "cannot create a temporary file beside", path);
    return false;
  }
  struct stat old;
  bool keepMode = ::stat(path.c_str(), &old) == 0;
  bool ok = (!keepMode || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, bytes.data(), bytes.size()) &&
            ::fsync(fd) == 0;
  if (!ok)
    SetError(error, "cannot write", temp);
  if (::close(fd) != 0 && ok) {
    ok = false;
    SetError(error, "cannot close", temp);
  }
  if (!ok)
    ::unlink(temp.c_str());
  return ok;
}

// Makes the renames in the folder durable; a failure here leaves complete files either way.
void SyncFolderOf(const std::string &path)
{
  int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

} // namespace

bool ReplaceFileAtomically(const std::string &path, const std::string &bytes, std::string *error)
{
  return ReplaceFilesTogether({{path, bytes}}, error);
}

bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string_view>> &files, std::string *error)
{
  std::vector<std::string> temps;
  bool ok = true;
  for (const auto &[path, bytes] : files) {
    std::string temp;
    if (!(ok = WriteTempBeside(path, bytes, temp, error)))
      break;
    temps.push_back(temp);
  }
  size_t renamed = 0;
  for (; ok && renamed < temps.size(); ++renamed)
    if (::rename(temps[renamed].c_str(), files[renamed].first.c_str()) != 0) {
      ok = false;
      SetError(error, "cannot replace", files[renamed].first);
      break;
    }
  for (size_t i = renamed; i < temps.size(); ++i)
    ::unlink(temps[i].c_str());
  for (size_t i = 0; i < renamed; ++i)
    SyncFolderOf(files[i].first);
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
