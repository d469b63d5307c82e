// INI files on disk: the parse cache, the encodings at the file boundary and the locked, atomic writes.
#include "IniProfile.h"

#include "FileAccess.h"
#include "Text1252.h"

#include <list>
#include <memory>
#include <mutex>

namespace mdlt::ini {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// File times may be as coarse as this (FAT keeps two seconds): a file modified closer than
// this to the moment it was read may change again without its time changing.
constexpr int64_t kRacyWindowNs = 2'000'000'000;
constexpr size_t kCacheCapacity = 16;

struct Parsed {
  std::string path;
  FileStamp stamp;
  int64_t checkedNs = 0; // when the bytes were last known to match the file
  std::string bytes;
  IniDocument doc;
  bool utf8 = false;
  FilePin pin;
};

struct Cache {
  std::mutex mutex;
  std::list<std::shared_ptr<Parsed>> entries; // most recently used first
};

Cache &TheCache()
{
  static Cache cache;
  return cache;
}

std::shared_ptr<Parsed> LoadFresh(const std::string &path, bool &unreadable)
{
  auto parsed = std::make_shared<Parsed>();
  parsed->path = path;
  bool missing = false;
  parsed->checkedNs = NowNs();
  if (!ReadWholeFile(path, parsed->bytes, parsed->stamp, &missing, &parsed->pin)) {
    unreadable = !missing;
    return nullptr;
  }
  unreadable = false;
  parsed->doc = IniDocument::Parse(DecodeIniBytes(parsed->bytes, &parsed->utf8));
  return parsed;
}

// The parsed file, from the cache when it still matches the disk; null when the file is
// missing or cannot be read.
std::shared_ptr<const Parsed> Lookup(const std::string &path)
{
  Cache &cache = TheCache();
  std::lock_guard lock(cache.mutex);
  auto it = cache.entries.begin();
  while (it != cache.entries.end() && (*it)->path != path)
    ++it;
  std::shared_ptr<Parsed> entry;
  if (it != cache.entries.end()) {
    entry = *it;
    cache.entries.erase(it);
  }
  auto stamp = StatFile(path);
  if (!stamp)
    return nullptr; // a missing file drops its entry
  if (entry && entry->stamp == *stamp && entry->checkedNs - stamp->mtimeNs < kRacyWindowNs) {
    // Same stamp but too recent to trust: compare what is there now with what was parsed.
    std::string bytes;
    FileStamp now;
    int64_t when = NowNs();
    if (ReadWholeFile(path, bytes, now) && now == entry->stamp && bytes == entry->bytes)
      entry->checkedNs = when;
    else
      entry.reset();
  } else if (entry && entry->stamp != *stamp) {
    entry.reset();
  }
  if (!entry) {
    bool unreadable = false;
    entry = LoadFresh(path, unreadable);
    if (!entry)
      return nullptr;
  }
  cache.entries.push_front(entry);
  if (cache.entries.size() > kCacheCapacity)
    cache.entries.pop_back();
  return entry;
}

void Store(std::shared_ptr<Parsed> entry)
{
  Cache &cache = TheCache();
  std::lock_guard lock(cache.mutex);
  cache.entries.remove_if([&](const auto &e) { return e->path == entry->path; });
  cache.entries.push_front(std::move(entry));
  if (cache.entries.size() > kCacheCapacity)
    cache.entries.pop_back();
}

} // namespace

std::string DecodeIniBytes(std::string_view bytes, bool *utf8)
{
  bool isUtf8 = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
  if (utf8)
    *utf8 = isUtf8;
  if (isUtf8)
    return std::string(bytes.substr(kUtf8Bom.size()));
  return Utf8FromCp1252(bytes);
}

std::string EncodeIniText(std::string_view text, bool utf8)
{
  if (utf8)
    return std::string(kUtf8Bom) + std::string(text);
  return Cp1252FromUtf8(text);
}

std::optional<std::string> ProfileGetString(const std::string &path, std::string_view section, std::string_view key)
{
  auto parsed = Lookup(path);
  if (!parsed)
    return std::nullopt;
  return parsed->doc.Get(section, key);
}

std::vector<std::string> ProfileSectionNames(const std::string &path)
{
  auto parsed = Lookup(path);
  return parsed ? parsed->doc.SectionNames() : std::vector<std::string>{};
}

std::vector<std::string> ProfileKeyNames(const std::string &path, std::string_view section)
{
  auto parsed = Lookup(path);
  return parsed ? parsed->doc.KeyNames(section) : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> ProfileGetSection(const std::string &path, std::string_view section)
{
  auto parsed = Lookup(path);
  if (!parsed)
    return std::nullopt;
  return parsed->doc.SectionEntries(section);
}

bool ProfileEdit(const std::string &readPath, const std::string &writePath,
                 const std::function<bool(IniDocument &)> &change, std::string *error, bool locked)
{
  std::optional<FileWriteLock> lock;
  if (locked)
    lock.emplace(writePath);
  if (lock && !lock->Held()) {
    if (error)
      *error = "cannot lock " + writePath + " for writing";
    return false;
  }
  // Under the lock the file is read afresh: another process may have written it a moment ago.
  IniDocument doc;
  bool utf8 = false;
  {
    std::string bytes;
    FileStamp stamp;
    bool missing = false;
    if (ReadWholeFile(readPath, bytes, stamp, &missing))
      doc = IniDocument::Parse(DecodeIniBytes(bytes, &utf8));
    else if (!missing) {
      if (error)
        *error = "cannot read " + readPath;
      return false;
    }
  }
  if (!change(doc))
    return true;
  std::string bytes = EncodeIniText(doc.Serialize(), utf8);
  if (!ReplaceFileAtomically(writePath, bytes, error)) {
    ProfileForget(writePath);
    return false;
  }
  // Keep what was written as the cached parse, stamped as it stands on disk now.
  auto entry = std::make_shared<Parsed>();
  entry->path = writePath;
  bool missing = false;
  entry->checkedNs = NowNs();
  if (ReadWholeFile(writePath, entry->bytes, entry->stamp, &missing, &entry->pin)) {
    entry->doc = IniDocument::Parse(DecodeIniBytes(entry->bytes, &entry->utf8));
    Store(std::move(entry));
  } else {
    ProfileForget(writePath);
  }
  return true;
}

void ProfileForget(const std::string &path)
{
  Cache &cache = TheCache();
  std::lock_guard lock(cache.mutex);
  cache.entries.remove_if([&](const auto &e) { return e->path == path; });
}

} // namespace mdlt::ini
