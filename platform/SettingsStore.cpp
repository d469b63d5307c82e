// The user's settings store: typed values in one text file, replaced atomically.
//
// File format (UTF-8 text, one value a line, '\n' line ends; a '\r' before it is tolerated):
//
//   MODELITH SETTINGS 1
//   # any line starting with '#' is a comment; blank lines are ignored
//   "DIM3D_SIZE" = binary:0000803f
//   "sqlite_file" = sz:"/home/ann/modelith.db3"
//   "count" = dword:0000002a
//   END
//
// - The first line names the format and its version; "END" closes the file, so a cut file is
//   recognised as damaged rather than read as a shorter list.
// - Names and texts are quoted. Inside quotes, bytes stand for themselves when they are printable
//   ASCII or part of a well-formed UTF-8 character; otherwise they are escaped: \\ \" \0 \n \r \t
//   and \xHH (exactly two hex digits) for any other byte, so every byte string survives.
// - binary: the bytes as lower-case hex pairs, nothing for a value of 0 bytes.
// - dword: the 32-bit value as 1 to 8 hex digits (written as 8); its bytes are little-endian.
// - Two values whose names differ only by case make the file damaged.
// A damaged file is renamed to <file>.damaged-<YYYYMMDD-HHMMSS> and the store starts empty;
// a diagnostic line tells where it went. Writers hold an exclusive flock on <file>.lock for the
// whole read-modify-write, then write <file>.tmp-XXXXXX, fsync it, rename it over the file and
// fsync the folder, so a reader always sees a whole file and no writer loses another's values.
#include "SettingsStore.h"

#include "CaseFold.h"
#include "Diagnostics.h"
#include "Paths.h"
#include "Text1252.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mdlt {

namespace {

constexpr std::string_view kHeader = "MODELITH SETTINGS 1";
constexpr std::string_view kTrailer = "END";
constexpr const char *kHexDigits = "0123456789abcdef";

// =============================================================================================
// Writing

size_t Utf8Length(unsigned char lead)
{
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

void AppendQuoted(std::string &out, std::string_view bytes)
{
  out += '"';
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (b) {
    case '\\': out += "\\\\"; ++i; continue;
    case '"': out += "\\\""; ++i; continue;
    case 0: out += "\\0"; ++i; continue;
    case '\n': out += "\\n"; ++i; continue;
    case '\r': out += "\\r"; ++i; continue;
    case '\t': out += "\\t"; ++i; continue;
    default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t len = Utf8Length(b);
    if (len != 0 && i + len <= bytes.size() && IsValidUtf8(bytes.substr(i, len))) {
      out += bytes.substr(i, len);
      i += len;
      continue;
    }
    out += "\\x";
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
    ++i;
  }
  out += '"';
}

void AppendHex(std::string &out, std::string_view bytes)
{
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
  }
}

// =============================================================================================
// Reading

int HexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void SkipBlanks(std::string_view &s)
{
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
}

// Reads a quoted text at the start of `s`; answers false on a malformed one.
bool TakeQuoted(std::string_view &s, std::string &out)
{
  if (s.empty() || s.front() != '"')
    return false;
  s.remove_prefix(1);
  while (!s.empty()) {
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '"')
      return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (s.empty())
      return false;
    const char e = s.front();
    s.remove_prefix(1);
    switch (e) {
    case '\\': out += '\\'; break;
    case '"': out += '"'; break;
    case '0': out += '\0'; break;
    case 'n': out += '\n'; break;
    case 'r': out += '\r'; break;
    case 't': out += '\t'; break;
    case 'x': {
      if (s.size() < 2 || HexValue(s[0]) < 0 || HexValue(s[1]) < 0)
        return false;
      out += static_cast<char>(HexValue(s[0]) * 16 + HexValue(s[1]));
      s.remove_prefix(2);
      break;
    }
    default: return false;
    }
  }
  return false; // no closing quote
}

// Parses one value line; answers an empty text on success, else what is wrong.
std::string ParseValueLine(std::string_view line, std::string &name, cSettingsValue &value)
{
  if (!TakeQuoted(line, name))
    return "bad value name";
  SkipBlanks(line);
  if (line.empty() || line.front() != '=')
    return "'=' expected after the name";
  line.remove_prefix(1);
  SkipBlanks(line);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return "type expected";
  const std::string_view type = line.substr(0, colon);
  line.remove_prefix(colon + 1);
  value.bytes.clear();
  if (type == "sz") {
    value.type = SettingsType::Sz;
    if (!TakeQuoted(line, value.bytes))
      return "bad text";
  } else if (type == "binary") {
    value.type = SettingsType::Binary;
    while (!line.empty() && HexValue(line.front()) >= 0) {
      if (line.size() < 2 || HexValue(line[1]) < 0)
        return "odd number of hex digits";
      value.bytes += static_cast<char>(HexValue(line[0]) * 16 + HexValue(line[1]));
      line.remove_prefix(2);
    }
  } else if (type == "dword") {
    value.type = SettingsType::Dword;
    uint32_t v = 0;
    size_t digits = 0;
    while (!line.empty() && HexValue(line.front()) >= 0 && digits < 9) {
      v = (v << 4) | static_cast<uint32_t>(HexValue(line.front()));
      line.remove_prefix(1);
      ++digits;
    }
    if (digits == 0 || digits > 8)
      return "a dword needs 1 to 8 hex digits";
    for (int i = 0; i < 4; ++i)
      value.bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  } else {
    return "unknown type '" + std::string(type) + "'";
  }
  SkipBlanks(line);
  if (!line.empty())
    return "unexpected text after the value";
  return {};
}

} // namespace

cSettingsText ParseSettingsText(std::string_view text)
{
  cSettingsText result;
  std::unordered_set<std::string> folded;
  size_t lineNumber = 0;
  bool headerSeen = false, ended = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    auto fail = [&](const std::string &what) {
      result.values.clear();
      result.error = "line " + std::to_string(lineNumber) + ": " + what;
      return result;
    };
    if (!headerSeen) {
      if (line != kHeader)
        return fail("not a settings file (first line is not \"" + std::string(kHeader) + "\")");
      headerSeen = true;
      continue;
    }
    std::string_view blank = line;
    SkipBlanks(blank);
    if (blank.empty() || blank.front() == '#')
      continue;
    if (ended)
      return fail("text after END");
    if (blank == kTrailer) {
      ended = true;
      continue;
    }
    std::string name;
    cSettingsValue value;
    const std::string error = ParseValueLine(blank, name, value);
    if (!error.empty())
      return fail(error);
    if (!folded.insert(FoldCase(name)).second)
      return fail("value \"" + name + "\" appears twice");
    result.values.emplace_back(std::move(name), std::move(value));
  }
  if (!headerSeen) {
    result.error = "the file is empty";
  } else if (!ended) {
    result.values.clear();
    result.error = "the file is cut short (no END line)";
  }
  return result;
}

std::string FormatSettingsText(const std::vector<std::pair<std::string, cSettingsValue>> &values)
{
  std::string text;
  text += kHeader;
  text += "\n# HKEY_CURRENT_USER\\SOFTWARE\\Modelith-3D\\TABLO\\ -- one value a line: \"name\" = type:data\n";
  for (const auto &[name, value] : values) {
    AppendQuoted(text, name);
    switch (value.type) {
    case SettingsType::Sz:
      text += " = sz:";
      AppendQuoted(text, value.bytes);
      break;
    case SettingsType::Binary:
      text += " = binary:";
      AppendHex(text, value.bytes);
      break;
    case SettingsType::Dword: {
      text += " = dword:";
      std::string bigEndian(value.bytes.rbegin(), value.bytes.rend());
      AppendHex(text, bigEndian);
      break;
    }
    }
    text += '\n';
  }
  text += kTrailer;
  text += '\n';
  return text;
}

namespace {

std::string ErrnoText() { return std::strerror(errno); }

// Holds the writers' lock file of a store for one scope; `held` tells nested scopes it is taken.
class cWriterLock {
public:
  cWriterLock(const fs::path &file, int &held) : held(held)
  {
    if (held >= 0)
      return; // taken further up this call
    const std::string lockName = file.string() + ".lock";
    fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      PlatformDiagnostic("settings: cannot open the lock file " + lockName + ": " + ErrnoText());
      return;
    }
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        PlatformDiagnostic("settings: cannot lock " + lockName + ": " + ErrnoText());
        ::close(fd);
        fd = -1;
        return;
      }
    }
    held = fd;
  }
  ~cWriterLock()
  {
    if (fd >= 0) {
      ::close(fd); // releases the flock
      held = -1;
    }
  }
  cWriterLock(const cWriterLock &) = delete;
  cWriterLock &operator=(const cWriterLock &) = delete;

  bool Locked() const { return held >= 0; }

private:
  int &held;
  int fd = -1; // ours to close, when this scope took the lock
};

void SyncFolder(const fs::path &folder, bool &ok)
{
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0 || ::fsync(dirFd) != 0)
    ok = false;
  if (dirFd >= 0)
    ::close(dirFd);
}

} // namespace

// =============================================================================================
// cSettingsStore

cSettingsStore::cSettingsStore(fs::path file, SettingsFaultHook faultHook)
    : file(std::move(file)), faultHook(std::move(faultHook))
{
}

cSettingsStore::~cSettingsStore()
{
  if (pinnedFd >= 0)
    ::close(pinnedFd);
}

bool cSettingsStore::Fault(std::string_view step) const { return faultHook && faultHook(step); }

void cSettingsStore::Pin(int fd, const cFileId &id)
{
  if (pinnedFd >= 0 && pinnedFd != fd)
    ::close(pinnedFd);
  pinnedFd = fd;
  loadedId = id;
}

void cSettingsStore::Forget()
{
  entries.clear();
  state = State::Missing;
  if (pinnedFd >= 0)
    ::close(pinnedFd);
  pinnedFd = -1;
  loadedId = {};
  lastProblem.clear();
}

void cSettingsStore::Report(const std::string &line)
{
  if (line == lastProblem)
    return;
  lastProblem = line;
  PlatformDiagnostic(line);
}

namespace {
template <class Id> Id IdOf(const struct stat &st)
{
  Id id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<uint64_t>(st.st_size);
  id.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}
} // namespace

void cSettingsStore::Refresh()
{
  // A file that keeps being replaced while we look is retried a few times, then taken as it is.
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        Forget();
        return;
      }
      state = State::Unreadable;
      Report("settings: cannot examine " + file.string() + ": " + ErrnoText());
      return;
    }
    if (state != State::Missing && IdOf<cFileId>(st) == loadedId)
      return; // unchanged since we read it (or since it proved unreadable)
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT)
        continue;
      state = State::Unreadable;
      loadedId = IdOf<cFileId>(st);
      Report("settings: cannot open " + file.string() + ": " + ErrnoText() + "; settings are not saved");
      return;
    }
    struct stat opened{};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      state = State::Unreadable;
      loadedId = IdOf<cFileId>(st);
      Report("settings: " + file.string() + " is not a regular file; settings are not saved");
      return;
    }
    if (Load(fd, IdOf<cFileId>(opened)) == LoadResult::Done)
      return;
  }
}

cSettingsStore::LoadResult cSettingsStore::Load(int fd, const cFileId &id)
{
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0)
      break;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      Report("settings: cannot read " + file.string() + ": " + ErrnoText() + "; settings are not saved");
      ::close(fd);
      state = State::Unreadable;
      loadedId = id;
      return LoadResult::Done;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  cSettingsText parsed = ParseSettingsText(text);
  if (!parsed.error.empty())
    return KeepAside(fd, id, parsed.error);
  entries.clear();
  for (auto &[name, value] : parsed.values)
    entries.push_back({std::move(name), std::move(value)});
  state = State::Loaded;
  lastProblem.clear();
  Pin(fd, id);
  return LoadResult::Done;
}

cSettingsStore::LoadResult cSettingsStore::KeepAside(int fd, const cFileId &id, const std::string &reason)
{
  ::close(fd);
  cWriterLock lock(file, heldLock);
  // Only the file we judged is moved: another process may have replaced it in the meantime.
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0 || uint64_t(st.st_dev) != id.device || uint64_t(st.st_ino) != id.inode)
    return LoadResult::FileReplaced;

  char stamp[32] = "unknown";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local))
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string aside = file.string() + ".damaged-" + stamp;
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = file.string() + ".damaged-" + stamp + "-" + std::to_string(n);

  if (!lock.Locked() || ::rename(file.c_str(), aside.c_str()) != 0) {
    state = State::Unreadable;
    loadedId = id;
    Report("settings: damaged file " + file.string() + " (" + reason + ") cannot be kept aside: " + ErrnoText() +
           "; it is left as it is and settings are not saved");
    return LoadResult::Done;
  }
  bool synced = true;
  SyncFolder(file.parent_path(), synced);
  Forget();
  PlatformDiagnostic("settings: damaged file " + file.string() + " (" + reason + "); kept aside as " + aside +
                     ", starting from empty settings");
  return LoadResult::Done;
}

bool cSettingsStore::WriteFile(const std::string &text, bool &replaced)
{
  replaced = false;
  // Through a symbolic link (a managed dotfile), the file it points to is replaced.
  fs::path target = file;
  std::error_code ec;
  if (fs::is_symlink(file, ec)) {
    target = fs::weakly_canonical(file, ec);
    if (ec) {
      Report("settings: cannot follow the link " + file.string() + ": " + ec.message());
      return false;
    }
  }
  std::string temp = target.string() + ".tmp-XXXXXX";
  auto fail = [&](const char *what, int fd) {
    const std::string why = ErrnoText();
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    PlatformDiagnostic("settings: cannot save " + file.string() + " (" + what + ": " + why + "); the file is left as it was");
    return false;
  };
  errno = EIO; // what an injected fault reports
  const int fd = Fault("create") ? -1 : ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return fail("creating a temporary file", -1);
  for (size_t done = 0; done < text.size();) {
    errno = EIO;
    const ssize_t n = Fault("write") ? -1 : ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return fail("writing", fd);
    done += static_cast<size_t>(n);
  }
  errno = EIO;
  if (Fault("sync") || ::fsync(fd) != 0)
    return fail("syncing", fd);
  errno = EIO;
  if (Fault("rename") || ::rename(temp.c_str(), target.c_str()) != 0)
    return fail("replacing the file", fd);

  replaced = true;
  struct stat st{};
  if (::fstat(fd, &st) == 0)
    Pin(fd, IdOf<cFileId>(st));
  else
    ::close(fd);
  bool synced = !Fault("sync folder");
  if (synced)
    SyncFolder(target.parent_path(), synced);
  if (!synced) {
    // The new file is in place and readable; only its survival of a power cut is in doubt.
    PlatformDiagnostic("settings: saved " + file.string() + " but could not sync its folder");
    return false;
  }
  return true;
}

bool cSettingsStore::Modify(const std::function<bool(std::vector<cEntry> &)> &change)
{
  if (!CreatePrivateDirs(file.parent_path())) {
    Report("settings: cannot create the folder " + file.parent_path().string());
    return false;
  }
  cWriterLock lock(file, heldLock);
  if (!lock.Locked())
    return false;
  Refresh(); // under the lock: what we change is the latest file, and nobody writes meanwhile
  if (state == State::Unreadable)
    return false;
  std::vector<cEntry> changed = entries;
  if (!change(changed))
    return false;

  std::vector<std::pair<std::string, cSettingsValue>> values;
  values.reserve(changed.size());
  for (const cEntry &e : changed)
    values.emplace_back(e.name, e.value);
  const std::string text = FormatSettingsText(values);

  bool replaced = false;
  const bool written = WriteFile(text, replaced);
  if (replaced) { // also after a failed folder sync: the new file is the one on disk
    entries = std::move(changed);
    state = State::Loaded;
    lastProblem.clear();
  }
  return written;
}

void cSettingsStore::Apply(std::vector<cEntry> &list, const cPending &change)
{
  const std::string key = FoldCase(change.name);
  auto it = list.begin();
  while (it != list.end() && FoldCase(it->name) != key)
    ++it;
  if (!change.value) {
    if (it != list.end())
      list.erase(it);
  } else if (it == list.end()) {
    list.push_back({change.name, *change.value});
  } else {
    it->value = *change.value;
  }
}

std::optional<cSettingsValue> cSettingsStore::Current(std::string_view name, bool &pendingChange)
{
  const std::string key = FoldCase(name);
  for (auto it = pending.rbegin(); it != pending.rend(); ++it)
    if (FoldCase(it->name) == key) {
      pendingChange = true;
      return it->value;
    }
  pendingChange = false;
  auto found = Find(name);
  if (found == entries.end())
    return std::nullopt;
  return found->value;
}

void cSettingsStore::BeginBatch()
{
  std::lock_guard guard(mutex);
  ++batchDepth;
}

bool cSettingsStore::EndBatch()
{
  std::lock_guard guard(mutex);
  if (batchDepth == 0 || --batchDepth > 0 || pending.empty())
    return true;
  std::vector<cPending> changes = std::move(pending);
  pending.clear();
  return Modify([&](std::vector<cEntry> &list) {
    for (const cPending &change : changes)
      Apply(list, change);
    return true;
  });
}

std::vector<cSettingsStore::cEntry>::iterator cSettingsStore::Find(std::string_view name)
{
  const std::string key = FoldCase(name);
  for (auto it = entries.begin(); it != entries.end(); ++it)
    if (it->name == name || FoldCase(it->name) == key)
      return it;
  return entries.end();
}

bool cSettingsStore::KeyExists()
{
  std::lock_guard guard(mutex);
  Refresh();
  // A gathered write makes the file as a write would.
  return state != State::Missing ||
         std::any_of(pending.begin(), pending.end(), [](const cPending &change) { return change.value.has_value(); });
}

std::optional<cSettingsValue> cSettingsStore::Read(std::string_view name)
{
  std::lock_guard guard(mutex);
  Refresh();
  bool pendingChange = false;
  return Current(name, pendingChange);
}

bool cSettingsStore::Write(std::string_view name, SettingsType type, std::string_view bytes)
{
  if (type != SettingsType::Sz && type != SettingsType::Binary && type != SettingsType::Dword) {
    PlatformDiagnostic("settings: value \"" + std::string(name) + "\" has an unknown type " +
                       std::to_string(static_cast<uint32_t>(type)) + "; not saved");
    return false;
  }
  if (type == SettingsType::Dword && bytes.size() != 4) {
    PlatformDiagnostic("settings: dword value \"" + std::string(name) + "\" must be 4 bytes, not " +
                       std::to_string(bytes.size()) + "; not saved");
    return false;
  }
  std::lock_guard guard(mutex);
  Refresh();
  // A value written again unchanged leaves the file as it is: views write their settings back as
  // they close, and a project read makes and closes one view per page.
  bool pendingChange = false;
  if (auto found = Current(name, pendingChange); (state == State::Loaded || pendingChange) && found &&
                                                 found->type == type && found->bytes == bytes)
    return true;
  const cPending change{std::string(name), cSettingsValue{type, std::string(bytes)}};
  if (batchDepth > 0) {
    pending.push_back(change);
    return true;
  }
  return Modify([&](std::vector<cEntry> &list) {
    Apply(list, change);
    return true;
  });
}

bool cSettingsStore::Delete(std::string_view name)
{
  std::lock_guard guard(mutex);
  Refresh();
  bool pendingChange = false;
  if (!Current(name, pendingChange))
    return false; // nothing to remove: the file is not rewritten
  if (batchDepth > 0) {
    pending.push_back({std::string(name), std::nullopt});
    return true;
  }
  return Modify([&](std::vector<cEntry> &list) {
    const std::string key = FoldCase(name);
    for (auto it = list.begin(); it != list.end(); ++it)
      if (FoldCase(it->name) == key) {
        list.erase(it);
        return true;
      }
    return false; // another process removed it first
  });
}

std::vector<std::string> cSettingsStore::Names()
{
  std::lock_guard guard(mutex);
  Refresh();
  std::vector<cEntry> list = entries;
  for (const cPending &change : pending)
    Apply(list, change);
  std::vector<std::string> names;
  for (const cEntry &e : list)
    names.push_back(e.name);
  return names;
}

cSettingsStore &DefaultSettingsStore()
{
  static cSettingsStore store(UserConfigDir() / "settings.reg");
  return store;
}

} // namespace mdlt
