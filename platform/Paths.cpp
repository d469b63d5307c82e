// The program folder, the user's folders, the private temporary folder and Windows-style paths.
#include "Paths.h"

#include "CaseFold.h"
#include "Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mdlt {

namespace {

// Absolute, lexically normal, without a trailing separator (except the root itself).
fs::path Tidy(const fs::path &p)
{
  std::error_code ec;
  fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
  if (ec)
    abs = p;
  // Works on the text alone and resolves no links: /opt/app/bin/../share becomes /opt/app/share. A
  // trailing slash survives this step, hence the loop below, whose size test keeps "/" itself.
  std::string s = abs.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

bool IsFolder(const fs::path &p)
{
  // The error_code overload turns an unreadable or missing path into false instead of an
  // exception.
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

std::string UidText(unsigned uid) { return std::to_string(uid); }

} // namespace

// =============================================================================================
// Program folder

cProgramFolderSources CurrentProgramFolderSources()
{
  cProgramFolderSources s;
  if (const char *home = std::getenv("MODELITH_HOME"))
    s.homeOverride = home;
  std::error_code ec;
  // On Linux this link names the running binary. When it cannot be read the path stays empty, and
  // FindProgramDataDir skips the rules that start from the executable.
  s.executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec)
    s.executable.clear();
#ifdef MDLT_SOURCE_DATA_DIR
  s.sourceDataDir = MDLT_SOURCE_DATA_DIR;
#endif
  return s;
}

// Tries the rules in a fixed order and takes the first one whose folder exists: override,
// installed layout, source tree. The last two answers, the executable's folder and the current
// one, are taken without looking for data in them.
fs::path FindProgramDataDir(const cProgramFolderSources &sources, std::string *why)
{
  auto answer = [&](const fs::path &dir, const char *rule) {
    if (why)
      *why = rule;
    return Tidy(dir);
  };
  if (!sources.homeOverride.empty()) {
    if (IsFolder(sources.homeOverride))
      return answer(sources.homeOverride, "MODELITH_HOME");
    PlatformDiagnostic("program folder: MODELITH_HOME=" + sources.homeOverride + " is not a folder; ignored");
  }
  const fs::path exeDir = sources.executable.parent_path();
  // For an executable /usr/bin/app this tests /usr/bin/../share/modelith, which Tidy then shortens
  // to /usr/share/modelith.
  if (!exeDir.empty() && IsFolder(exeDir / ".." / "share" / "modelith"))
    return answer(exeDir / ".." / "share" / "modelith", "installed");
  if (IsFolder(sources.sourceDataDir))
    return answer(sources.sourceDataDir, "source tree");
  if (!exeDir.empty()) {
    PlatformDiagnostic("program folder: no data folder found; using " + exeDir.string());
    return answer(exeDir, "executable folder");
  }
  std::error_code ec;
  PlatformDiagnostic("program folder: no data folder found and no executable path; using the current folder");
  return answer(fs::current_path(ec), "current folder");
}

namespace {

struct cProgramDataDir {
  fs::path dir;
  std::string rule;
};

const cProgramDataDir &FoundProgramDataDir()
{
  // Searched once, on the first call, and kept for the life of the process. A later change of
  // MODELITH_HOME has no effect, and references to the result stay valid.
  static const cProgramDataDir found = [] {
    cProgramDataDir d;
    d.dir = FindProgramDataDir(CurrentProgramFolderSources(), &d.rule);
    return d;
  }();
  return found;
}

} // namespace

const fs::path &ProgramDataDir() { return FoundProgramDataDir().dir; }

// Compares with the rule text that FindProgramDataDir writes through `why`, so the two strings
// must change together.
bool ProgramDataDirInstalled() { return FoundProgramDataDir().rule == "installed"; }

// =============================================================================================
// User folders

namespace {

fs::path HomeDir()
{
  const char *home = std::getenv("HOME");
  // A relative or empty HOME is ignored, and the password database is asked instead.
  if (home && home[0] == '/')
    return home;
  // getpwuid_r stores the strings of `pw` in this buffer, so pw_dir is valid only while the buffer
  // lives. The return below copies it into a path in time.
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd *found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// An absolute value in the variable wins and a relative one is ignored: XDG_CACHE_HOME=/var/c
// gives /var/c/modelith. Otherwise the fallback below the home folder is used, as in
// ~/.cache/modelith. The folder is only named here, not created.
fs::path XdgDir(const char *variable, const char *fallbackBelowHome)
{
  const char *value = std::getenv(variable);
  if (value && value[0] == '/')
    return fs::path(value) / "modelith";
  const fs::path home = HomeDir();
  if (!home.empty())
    return home / fallbackBelowHome / "modelith";
  // No home at all (a system account): a private folder below /tmp rather than the current folder.
  return fs::path("/tmp") / ("modelith-" + UidText(geteuid())) / fallbackBelowHome;
}

} // namespace

fs::path UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
fs::path UserDataDir() { return XdgDir("XDG_DATA_HOME", ".local/share"); }
fs::path UserCacheDir() { return XdgDir("XDG_CACHE_HOME", ".cache"); }

fs::path UserDocumentsDir()
{
  const fs::path home = HomeDir();
  std::error_code ec;
  // The desktop's own choice: XDG_DOCUMENTS_DIR="$HOME/..." or an absolute path, in user-dirs.dirs.
  const char *config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirsFile = (config && config[0] == '/' ? fs::path(config) : home / ".config") / "user-dirs.dirs";
  if (std::FILE *f = std::fopen(dirsFile.c_str(), "r")) {
    char line[4096];
    std::string value;
    while (std::fgets(line, sizeof line, f)) {
      std::string_view text(line);
      const std::string_view key = "XDG_DOCUMENTS_DIR=\"";
      // The key must start the line, so lines commented out with # do not match. When several
      // lines match, the last one with a closing quote wins.
      if (text.substr(0, key.size()) != key)
        continue;
      text.remove_prefix(key.size());
      const size_t end = text.find('"');
      if (end != std::string_view::npos)
        value = std::string(text.substr(0, end));
    }
    std::fclose(f);
    fs::path folder;
    // Only the exact prefix $HOME/ is expanded, and substr(6) drops it: "$HOME/Papers" becomes
    // Papers below the home folder. Any other value must be absolute, or the setting is ignored.
    if (value.rfind("$HOME/", 0) == 0 && !home.empty())
      folder = home / value.substr(6);
    else if (!value.empty() && value[0] == '/')
      folder = value;
    // A setting that points at the home folder itself counts as no choice, and the search goes on
    // to Documents.
    if (!folder.empty() && fs::is_directory(folder, ec) && !fs::equivalent(folder, home, ec))
      return folder;
  }
  if (!home.empty() && fs::is_directory(home / "Documents", ec))
    return home / "Documents";
  return home;
}

bool CreatePrivateDirs(const fs::path &dir)
{
  if (dir.empty())
    return false;
  fs::path partial;
  // Walks from the root down, so each parent exists before its child: /a/b makes /a, then /a/b.
  // Mode 0700 applies only to folders made here; existing ones keep theirs.
  for (const fs::path &part : dir) {
    partial /= part;
    if (part == "/" || part == "." || part == "..")
      continue;
    // EEXIST is also reported when a plain file has the name, so success is decided by the folder
    // test at the end, not by this loop.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      break;
  }
  return IsFolder(dir);
}

// =============================================================================================
// Private temporary folder

bool IsUsable(PrivateDirState state)
{
  return state == PrivateDirState::Created || state == PrivateDirState::Ready || state == PrivateDirState::Tightened;
}

PrivateDirState CheckPrivateDir(const fs::path &dir, unsigned ownerUid)
{
  bool created = false;
  // mkdir either makes the folder or fails with EEXIST, so `created` is true only when this very
  // call made it.
  if (::mkdir(dir.c_str(), 0700) == 0)
    created = true;
  else if (errno != EEXIST)
    return PrivateDirState::Failed;

  struct stat st{};
  // lstat describes a link itself instead of following it, which is what lets the next test see
  // one.
  if (::lstat(dir.c_str(), &st) != 0)
    return PrivateDirState::Failed;
  if (S_ISLNK(st.st_mode))
    return PrivateDirState::RefusedSymlink;
  if (!S_ISDIR(st.st_mode))
    return PrivateDirState::RefusedNotFolder;

  // Examine and fix the folder through one descriptor, so a swap after lstat cannot mislead us.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return errno == ELOOP ? PrivateDirState::RefusedSymlink : PrivateDirState::Failed;
  PrivateDirState state = PrivateDirState::Failed;
  // The owner is tested before any change of mode. A new folder gets fchmod because the umask may
  // have cut bits from the mode given to mkdir. An existing folder with mode 0755 is tightened to
  // 0700, but one with 0775 is refused, since others could already have placed or replaced entries
  // in it.
  if (::fstat(fd, &st) == 0) {
    if (st.st_uid != ownerUid)
      state = PrivateDirState::RefusedOwner;
    else if (created)
      state = ::fchmod(fd, 0700) == 0 ? PrivateDirState::Created : PrivateDirState::Failed;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
      state = PrivateDirState::RefusedOpenToOthers;
    else if (st.st_mode & (S_IRWXG | S_IRWXO))
      state = ::fchmod(fd, 0700) == 0 ? PrivateDirState::Tightened : PrivateDirState::Failed;
    else
      state = PrivateDirState::Ready;
  }
  ::close(fd);
  return state;
}

namespace {

const char *StateText(PrivateDirState state)
{
  switch (state) {
  case PrivateDirState::RefusedSymlink: return "is a symbolic link";
  case PrivateDirState::RefusedNotFolder: return "is not a folder";
  case PrivateDirState::RefusedOwner: return "belongs to another user";
  case PrivateDirState::RefusedOpenToOthers: return "is writable by other users";
  case PrivateDirState::Failed: return "cannot be made or examined";
  default: return "is usable";
  }
}

} // namespace

std::optional<fs::path> MakeUserTempDir(const fs::path &base, unsigned ownerUid)
{
  const fs::path dir = base / ("modelith-" + UidText(ownerUid));
  const PrivateDirState state = CheckPrivateDir(dir, ownerUid);
  if (IsUsable(state))
    return dir;
  // When the base is no folder, mkdtemp would fail there as well, so the message names the base
  // instead.
  if (state == PrivateDirState::Failed && !IsFolder(base)) {
    PlatformDiagnostic("temporary folder: " + base.string() + " is not a folder");
    return std::nullopt;
  }
  // mkdtemp overwrites the six X characters in place and makes the folder with mode 0700, so the
  // string must be writable and holds the final name afterwards.
  std::string pattern = (base / ("modelith-" + UidText(ownerUid) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) {
    PlatformDiagnostic("temporary folder: " + dir.string() + " " + StateText(state) + ", and no other folder can be made in " +
                       base.string() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  PlatformDiagnostic("temporary folder: " + dir.string() + " " + StateText(state) + "; using " + pattern + " instead");
  return fs::path(pattern);
}

std::optional<fs::path> UserTempDir()
{
  static std::mutex mutex;
  static std::optional<fs::path> fallback; // a mkdtemp folder chosen earlier in this process
  std::lock_guard lock(mutex);
  const unsigned uid = geteuid();
  // Checked again on each call, because the folder may have been removed or changed meanwhile. If
  // it is gone, CheckPrivateDir makes it again under the same name.
  if (fallback && IsUsable(CheckPrivateDir(*fallback, uid)))
    return fallback;
  fallback.reset();

  fs::path base = "/tmp";
  const char *tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/' && IsFolder(tmpdir))
    base = tmpdir;
  std::optional<fs::path> dir = MakeUserTempDir(base, uid);
  if (!dir && base != "/tmp")
    dir = MakeUserTempDir("/tmp", uid);
  // Only a random mkdtemp name needs remembering; without this, each call would make another
  // folder. The regular name is worked out afresh every time.
  if (dir && dir->filename() != "modelith-" + UidText(uid))
    fallback = dir;
  return dir;
}

// =============================================================================================
// Windows-style paths

std::string NormalizePath(std::string_view path, char *drive)
{
  if (drive)
    *drive = 0;
  // Only a single ASCII letter before the colon counts as a drive: C:\Data\\a.txt reports C and
  // gives /Data/a.txt. A path such as C:a.txt loses the drive and becomes the relative a.txt.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    if (drive)
      *drive = path[0];
    path.remove_prefix(2);
  }
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\')
      c = '/';
    // Repeated separators collapse at the start as well, so \\server\share becomes /server/share.
    if (c == '/' && !out.empty() && out.back() == '/')
      continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/')
    out.pop_back();
  return out;
}

std::optional<fs::path> FindFileNoCase(const fs::path &folder, std::string_view relative)
{
  const std::string normal = NormalizePath(relative);
  std::string_view rest = normal;
  fs::path current = folder.empty() ? fs::path(".") : folder;
  // A path that starts with a slash is searched from the root, and `folder` plays no part.
  if (!rest.empty() && rest.front() == '/') {
    current = "/";
    rest.remove_prefix(1);
  }

  // The parts are views into `normal`, which must outlive them and stay unchanged.
  std::vector<std::string_view> parts;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }

  // A component fits when it exists (a loop or a dangling link does not) and, unless it is the
  // last one, is a folder.
  auto fits = [](const fs::path &p, bool last) {
    std::error_code ec;
    const fs::file_status st = fs::status(p, ec);
    return !ec && fs::exists(st) && (last || fs::is_directory(st));
  };

  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == ".")
      continue;
    // The exact spelling is tried first. It wins over siblings that differ only in case and saves
    // reading the folder.
    if (fits(current / part, last)) {
      current /= part;
      continue;
    }
    // A folder listing never contains "..", so the search below could not find it.
    if (part == "..")
      return std::nullopt;
    std::optional<std::string> best;
    std::error_code ec;
    for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      // Among several matches the smallest name in byte order is taken, so README wins over Readme
      // whatever order the folder is listed in. Entries that do not fit, such as a file where a
      // folder is needed, are passed over.
      if (EqualsNoCase(name, part) && (!best || name < *best) && fits(it->path(), last))
        best = std::move(name);
    }
    if (!best)
      return std::nullopt;
    current /= *best;
  }
  // Needed when `relative` is empty or consists of "." alone: no component was tested then, and
  // `current` is still the starting folder.
  std::error_code ec;
  if (!fs::exists(current, ec))
    return std::nullopt;
  return current;
}

std::optional<fs::path> FindProgramFile(std::string_view relative)
{
  return FindFileNoCase(ProgramDataDir(), relative);
}

std::string AbsolutePathFrom(const fs::path &folder, const std::string &path)
{
  const fs::path named(path);
  // An empty path stays empty instead of turning into the folder itself.
  if (path.empty() || named.is_absolute())
    return path;
  const fs::path joined = folder / named;
  for (const fs::path &part : named)
    if (part == "..") {
      std::error_code ec;
      // With ".." the links on disk matter: if `link` points elsewhere, link/../x is not x beside
      // the link, as shortening the text would claim. weakly_canonical resolves the part that
      // exists and accepts a missing remainder, so the file need not exist yet.
      const fs::path resolved = fs::weakly_canonical(joined, ec);
      return ec ? joined.string() : resolved.string();
    }
  return joined.lexically_normal().string();
}

} // namespace mdlt
