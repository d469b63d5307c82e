// Whole-file access for settings and INI files: stamps for parse caches, whole-file reads,
// atomic replacement and the writers' lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdlt {

// What identifies one version of a file on disk. Every write of ours replaces the file by a
// rename, so the inode changes with each write even when size and time stay the same.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtimeNs = 0; // modification time, nanoseconds since the epoch
  bool operator==(const FileStamp &) const = default;
};

// The stamp of `path`; std::nullopt when it does not exist or is not a regular file.
std::optional<FileStamp> StatFile(const std::string &path);

// Nanoseconds since the epoch, on the clock file times are taken from.
int64_t NowNs();

// An open descriptor kept on a file that was read: while it is open, the file's inode number
// cannot be given to another file, so a changed (device, inode) always means a new file.
class FilePin {
public:
  FilePin() = default;
  explicit FilePin(int fd) : fd(fd) {}
  FilePin(FilePin &&other) noexcept : fd(other.fd) { other.fd = -1; }
  FilePin &operator=(FilePin &&other) noexcept;
  ~FilePin();

private:
  int fd = -1;
};

// Opens `path` for reading only when it is a regular file: the open itself never waits (a FIFO
// with no writer, a device), and anything else is closed and refused. The descriptor answered
// reads blocking as usual; -1 on refusal (`missing` set when nothing is there).
int OpenRegularFileForReading(const std::string &path, bool *missing = nullptr);

// The same for reading and writing an existing regular file (nothing is created).
int OpenRegularFileForUpdate(const std::string &path, bool *missing = nullptr);

// A stdio stream on a regular file opened for reading as OpenRegularFileForReading does; null on
// refusal (errno is EINVAL for what is not a regular file). The caller closes it with fclose.
std::FILE *OpenRegularFileStream(const std::string &path);

// Reads the whole regular file; `stamp` is taken from the open descriptor, so it belongs to
// the bytes read. False when the file is missing, is not a regular file, is larger than
// `maxBytes` or cannot be read (`missing` tells which). With `pin`, the descriptor stays open in it.
bool ReadWholeFile(const std::string &path, std::string &bytes, FileStamp &stamp, bool *missing = nullptr,
                   FilePin *pin = nullptr, uint64_t maxBytes = UINT64_MAX);

// Replaces `path` by `bytes` without ever leaving a half file: the bytes go to a temporary file
// in the same folder, are forced to disk, and the temporary file is renamed over `path`.
// An existing file keeps its permission bits; a new one gets 0666 less the umask.
// On failure `path` is untouched, the temporary file is removed and `error` says why. An existing
// `path` that is not a regular file (a device, a folder) is refused.
bool ReplaceFileAtomically(const std::string &path, const std::string &bytes, std::string *error = nullptr);

// Replaces several files as one set (a model and its material file): every content is written
// to its temporary file first, and only when all are complete on disk are they renamed over
// their targets, in the order given. A failed write leaves every target untouched; a failed
// rename (rare: the folder changed meanwhile) stops there and answers false. The contents are
// views: the caller keeps them alive for the call (a large export is not copied).
bool ReplaceFilesTogether(const std::vector<std::pair<std::string, std::string_view>> &files,
                          std::string *error = nullptr);

// A file's new content handed to a temporary file beside it in pieces, for a writer that makes
// the content as it goes (the temporary file of ReplaceFilesTogether: named, refused and removed
// the same way). Nothing replaces `path` until ReplaceTogether; a replacement destroyed before
// removes its temporary file. With `startWriteBack`, the kernel is asked to start writing each
// piece to disk at once (Linux), so that the forced sync at the end waits only for the last ones.
class Replacement {
public:
  explicit Replacement(std::string path) : path(std::move(path)) {}
  ~Replacement();
  Replacement(const Replacement &) = delete;
  Replacement &operator=(const Replacement &) = delete;

  // Makes the temporary file (done by the first Write too); false when refused or impossible, and
  // once the replacement was renamed over its target.
  bool Open();
  // Appends `bytes`; false from the first failure on (nothing more is written then).
  bool Write(std::string_view bytes, bool startWriteBack = false);
  // Forces what was written so far to disk (the data, not the file's times): the forced sync at
  // the end then has only what follows to write. A writer calls it on a thread of its own while
  // it makes the rest; the sync's failure fails the replacement (a later sync may not report it).
  bool ForceWritten();
  // The same from another thread while the writer goes on (its writes may run meanwhile; joined
  // before it cuts, forces or replaces): it changes nothing of the replacement and answers the
  // failure's errno (0: forced), which the writer then hands to Abandon.
  int ForceWrittenAside() const;
  // Cuts the content back to its first `length` bytes (never longer); the next Write follows them.
  bool Truncate(uint64_t length);
  // Fails the replacement for a reason of the writer's (a content it could not make whole):
  // nothing more is written, the target is never replaced. Always false; never throws.
  bool Abandon(const char *reason);
  // The old file at the target, 1 MB or more, is let go on a thread of its own once renamed over
  // (the default): a rename over a file's last name frees its blocks before it returns
  // (milliseconds for a few MB), so the old file is held open across the rename and closed aside,
  // where the freeing then happens (a forked process closes it in place). The name holds the old or the new file at every moment as before, and nothing is left
  // in the folder (a file system that would keep a name for the held file is not asked: NFS and
  // the like). False lets it go inside the rename.
  void LetOldFileGoAside(bool aside) { oldAside = aside; }
  uint64_t Size() const { return size; }
  bool Ok() const { return ok; }
  // Why the first failure happened, as ReplaceFilesTogether says it.
  const std::string &Error() const { return error; }
  const std::string &Path() const { return path; }

private:
  friend bool ReplaceTogether(const std::vector<Replacement *> &files, std::string *error);
  // Never throws (the error is left empty when even it cannot be made); `reason` null: errno's.
  bool Fail(const std::string &what, const std::string &name, const char *reason = nullptr);
  std::string path, temp, error;
  int fd = -1;
  bool ok = true, renamed = false, oldAside = true;
  uint64_t size = 0;
};

// Waits until the old files that replacements let go aside are closed (their space free again).
void WaitForOldFilesLetGo();

// Forces each replacement's content to disk and, only when all are complete there, renames them
// over their targets in the order given, as ReplaceFilesTogether does (which is this after writing
// every content whole). The first failure's reason goes to `error`.
bool ReplaceTogether(const std::vector<Replacement *> &files, std::string *error = nullptr);

// An exclusive advisory lock held by writers around read-modify-write of one file, so that two
// processes writing the same file do not lose each other's keys. The lock lives on a hidden
// companion file ".<name>.lock" in the same folder (the file itself is replaced at every write,
// so it cannot carry the lock). Readers need no lock: they see either the old or the new file.
class FileWriteLock {
public:
  explicit FileWriteLock(const std::string &path); // blocks until the lock is held
  ~FileWriteLock();
  FileWriteLock(const FileWriteLock &) = delete;
  FileWriteLock &operator=(const FileWriteLock &) = delete;
  // False when the lock file could not be made (folder missing or read-only); the caller's
  // write will then fail on its own.
  bool Held() const { return fd >= 0; }

private:
  int fd = -1;
};

} // namespace mdlt
