// The per-user runtime folder of the sockets and the file names of the servers.
#include "IpcRuntime.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace mdlt {

namespace {

// Turns a server name into the path of its socket file inside a folder private to this user.
// IpcSocketPath has IpcRuntimeFolder pick and check the folder, then appends the encoded name and
// tests the length. A refusal comes back as false or std::nullopt, with the reason in `error` when
// the caller passed one. Nothing is remembered between calls, so the folder is checked again each
// time.
void SetError(std::string *error, std::string text)
{
  if (error)
    *error = std::move(text);
}

// Creates `dir` (mode 0700) when missing, then checks that only this user can reach it.
bool EnsurePrivateFolder(const std::filesystem::path &dir, std::string *error)
{
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create the socket folder " + dir.string() + ": " + std::strerror(errno));
    return false;
  }
  struct stat st {};
  // lstat looks at a link itself, so a symbolic link fails the S_ISDIR test below even when it
  // points to a folder.
  if (lstat(dir.c_str(), &st) != 0) {
    SetError(error, "cannot examine the socket folder " + dir.string() + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetError(error, "the socket folder " + dir.string() + " is not a folder (or is a symbolic link)");
    return false;
  }
  if (st.st_uid != geteuid()) {
    SetError(error, "the socket folder " + dir.string() + " belongs to user " + std::to_string(st.st_uid) +
                        ", not to this user (" + std::to_string(geteuid()) + ")");
    return false;
  }
  // One bit for group or others is enough to refuse: mode 0750 leaves 050 here, and the message
  // shows 750.
  if ((st.st_mode & 077) != 0) {
    SetError(error, "the socket folder " + dir.string() + " is open to other users (mode " +
                        std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
                        std::to_string(st.st_mode & 7) + ")");
    return false;
  }
  return true;
}

} // namespace

std::optional<std::filesystem::path> IpcRuntimeFolder(std::string *error)
{
  std::filesystem::path dir;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored, because the folder would then depend on each program's working
  // directory.
  if (runtime && runtime[0] == '/')
    dir = std::filesystem::path(runtime) / "modelith";
  else
    dir = "/tmp/modelith-" + std::to_string(geteuid());
  if (!EnsurePrivateFolder(dir, error))
    return std::nullopt;
  return dir;
}

std::string IpcSocketFileName(std::string_view serverName)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(serverName.size());
  // The unsigned type keeps c >> 4 within 0-15 for bytes above 127. '_' is encoded too, as "_5F",
  // so a literal "_20" cannot collide with a blank.
  for (unsigned char c : serverName) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '_';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::filesystem::path> IpcSocketPath(std::string_view serverName, std::string *error)
{
  if (serverName.empty()) {
    SetError(error, "a server needs a name");
    return std::nullopt;
  }
  auto dir = IpcRuntimeFolder(error);
  if (!dir)
    return std::nullopt;
  std::filesystem::path path = *dir / IpcSocketFileName(serverName);
  if (path.native().size() >= sizeof(sockaddr_un::sun_path)) { // room for the terminating NUL
    SetError(error, "the socket path " + path.string() + " is too long for a socket address");
    return std::nullopt;
  }
  return path;
}

} // namespace mdlt
