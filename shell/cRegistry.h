// cRegistry: the settings key of the current user and the typed read and write operations over it.
#pragma once

#include <string>

namespace mdlt {
class cSettingsStore;
}

// The key the Windows program kept its settings under; here the values live in the platform's
// settings store, one file in the user's configuration folder, under the same value names.
inline constexpr const char *kSettingsKeyPath = "SOFTWARE\\Modelith-3D\\TABLO\\";

// Values are the program's own variables as raw little-endian bytes (REG_BINARY: bool 1 byte,
// int 4, double 8, a float stored as a double, records their own size) and texts as REG_SZ
// without a terminating zero. The stored type is never checked on reading: a value is read as
// its raw bytes. A stored value shorter than the reader's size replaces only the leading bytes of
// the target (the others keep their old values); a longer one is not read at all (false).
class cRegistry {
public:
  // The store every operation goes to; null means the user's settings store.
  explicit cRegistry(mdlt::cSettingsStore *store = nullptr) : store(store) {}
  virtual ~cRegistry() = default;

  // Opens the key (closing a handle still open first). For reading the key must exist (false on a
  // first run, before any write); for writing it is created by the first write.
  virtual bool Open(bool forReading);
  void Close() { key = nullptr; }
  // The open key, between Open and Close (null otherwise): callers may delete a value on it.
  mdlt::cSettingsStore *Key() const { return key; }
  // Rebinds the object to another store (a test's, a portable installation's); null: the user's.
  void UseStore(mdlt::cSettingsStore *other) { store = other; }
  // The store the operations go to now.
  mdlt::cSettingsStore &Target() const;

private:
  mdlt::cSettingsStore *store = nullptr;
  mdlt::cSettingsStore *key = nullptr;
};

// The process-wide key object of the typed operations below. Each operation opens it, makes one
// call and closes it again; user-interface thread only.
extern cRegistry Registry;

// Gathers the values written through Registry while it lives into one save of its store when it
// ends (mdlt::cSettingsBatch): for the close-down, where every window writes its settings back.
class cRegistryBatch {
public:
  cRegistryBatch();
  ~cRegistryBatch();
  cRegistryBatch(const cRegistryBatch &) = delete;
  cRegistryBatch &operator=(const cRegistryBatch &) = delete;

private:
  mdlt::cSettingsStore &store;
};

bool RegWriteBinary(const char *name, const void *data, int size);
// True when the value exists and holds at most `size` bytes, which replace the first bytes of `buffer`.
bool RegReadBinary(const char *name, void *buffer, int size);
// Size of the stored value; -1 when it does not exist; 0 when the key cannot be opened.
int RegValueSize(const char *name);
bool RegWriteBool(const char *name, bool value);
bool RegWriteInt(const char *name, int value);
bool RegWriteDouble(const char *name, double value);
// Reads one byte over the target's 0 or 1; the target then becomes (byte != 0), read or not.
bool RegReadBool(const char *name, bool &target);
// Reads 8 bytes over the target's value as a double; on success the target becomes that double.
bool RegReadFloat(const char *name, float &target);
bool RegWriteString(const char *name, const std::string &text);
// The text of a value of at most `maxSize` bytes, up to its first zero byte. False (and `out`
// unchanged) when the value is missing or longer than `maxSize` bytes.
bool RegReadString(const char *name, std::string &out, int maxSize);
// The whole text of a value, up to its first zero byte; false when it is missing.
bool RegReadStdString(const char *name, std::string &out);
// Removes a value (opens the key for writing, deletes on the open key, closes); false when absent.
bool RegDeleteValue(const char *name);

// The object-library database: the text of "sqlite_file" when it exists (used as it is),
// otherwise "modelith.db3" in the user's data folder (created when missing).
void GetDatabaseFile(std::string &out);
