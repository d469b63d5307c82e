// The user's settings: typed values under case-insensitive names, kept in one file that is
// replaced atomically. It stands where the program kept its registry key
// HKEY_CURRENT_USER\SOFTWARE\Modelith-3D\TABLO\.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt {

// Value types with the registry's numbers.
enum class SettingsType : uint32_t {
  Sz = 1,     // REG_SZ: text bytes, stored exactly as given (with or without a terminating zero)
  Binary = 3, // REG_BINARY: any bytes
  Dword = 4,  // REG_DWORD: exactly 4 bytes, little-endian
};

struct cSettingsValue {
  SettingsType type = SettingsType::Binary;
  std::string bytes; // the stored data, byte for byte; its size is the value's size
};

// The settings file's text (format at the top of SettingsStore.cpp): the values in file order,
// or an empty list and the reason ("line N: ...") when the text is damaged.
struct cSettingsText {
  std::vector<std::pair<std::string, cSettingsValue>> values;
  std::string error; // empty when the text is sound
};
cSettingsText ParseSettingsText(std::string_view text);
// The text of a settings file holding `values` in that order (names must differ by more than case).
std::string FormatSettingsText(const std::vector<std::pair<std::string, cSettingsValue>> &values);

// Fault injection for tests: called before each step of an atomic write ("create", "write",
// "sync", "rename", "sync folder"); answering true makes that step fail.
using SettingsFaultHook = std::function<bool(std::string_view step)>;

class cSettingsStore {
public:
  // The store kept in `file`; nothing is read or created before the first operation.
  explicit cSettingsStore(std::filesystem::path file, SettingsFaultHook faultHook = {});
  ~cSettingsStore();
  cSettingsStore(const cSettingsStore &) = delete;
  cSettingsStore &operator=(const cSettingsStore &) = delete;

  const std::filesystem::path &File() const { return file; }

  // True when the file exists (the registry key has been created by a first write). A file
  // that exists but cannot be read also counts: it is not ours to replace.
  bool KeyExists();

  // The value of `name` (case-insensitive), or nothing when absent.
  std::optional<cSettingsValue> Read(std::string_view name);

  // Stores a value; a name already present keeps the spelling it was first written with.
  // False (with a diagnostic) when the file cannot be written or could not be read, when a
  // REG_DWORD is not 4 bytes long, or for an unknown type. The file is then left as it was.
  bool Write(std::string_view name, SettingsType type, std::string_view bytes);

  // Removes a value; false when it was absent or the file cannot be written.
  bool Delete(std::string_view name);

  // The names of all values, in the order they were first written.
  std::vector<std::string> Names();

  // While a batch is open (see cSettingsBatch), Write and Delete change the values this store
  // answers at once and the file only when the last batch ends, in one atomic, synced
  // replacement that applies them in their order to the file as it is then. Write then answers
  // false only for a value it refuses (type, size); a file that cannot be written is reported
  // when the batch ends, and the values are then left as the file has them.
  void BeginBatch();
  bool EndBatch(); // false when the gathered changes could not be saved

private:
  struct cEntry {
    std::string name;
    cSettingsValue value;
  };
  struct cFileId {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const cFileId &) const = default;
  };
  enum class State { Missing, Loaded, Unreadable };

  // Brings the values up to date with the file when it changed since the last look.
  void Refresh();
  enum class LoadResult { Done, FileReplaced };
  LoadResult Load(int fd, const cFileId &id);
  LoadResult KeepAside(int fd, const cFileId &id, const std::string &reason);
  void Report(const std::string &line);
  bool Modify(const std::function<bool(std::vector<cEntry> &)> &change);
  // Replaces the file with `text`; `replaced` tells whether the new file is in place even when
  // the answer is false (its folder could not be synced).
  bool WriteFile(const std::string &text, bool &replaced);
  bool Fault(std::string_view step) const;
  void Pin(int fd, const cFileId &id);
  // No file: no values, nothing pinned, no problem remembered.
  void Forget();
  std::vector<cEntry>::iterator Find(std::string_view name);
  // The changes gathered by the open batches, in their order; a value without type is a delete.
  struct cPending {
    std::string name;
    std::optional<cSettingsValue> value;
  };
  // The value `name` has once the gathered changes are applied, and whether one of them names it.
  std::optional<cSettingsValue> Current(std::string_view name, bool &pendingChange);
  static void Apply(std::vector<cEntry> &list, const cPending &change);

  std::filesystem::path file;
  SettingsFaultHook faultHook;
  std::mutex mutex;
  std::vector<cEntry> entries;
  State state = State::Missing;
  cFileId loadedId{};
  // The loaded file stays open: while it is, its inode number cannot be given to a new file,
  // so a changed (device, inode) always means the file was replaced.
  int pinnedFd = -1;
  int heldLock = -1;       // descriptor of the writers' lock file while this store holds it
  std::string lastProblem; // the last diagnostic, so one broken file is reported once
  int batchDepth = 0;
  std::vector<cPending> pending;
};

// Gathers the settings written while it lives into one replacement of the file (for a stretch of
// work that writes many values at once, such as the windows saving their settings as the program
// closes): each write would otherwise replace and sync the whole file. Batches nest.
class cSettingsBatch {
public:
  explicit cSettingsBatch(cSettingsStore &store) : store(store) { store.BeginBatch(); }
  ~cSettingsBatch() { store.EndBatch(); }
  cSettingsBatch(const cSettingsBatch &) = delete;
  cSettingsBatch &operator=(const cSettingsBatch &) = delete;

private:
  cSettingsStore &store;
};

// The store of the user's settings: UserConfigDir()/settings.reg.
cSettingsStore &DefaultSettingsStore();

} // namespace mdlt
