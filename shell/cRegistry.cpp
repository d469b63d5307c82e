// cRegistry: the settings key over the platform's settings store.
#include "cRegistry.h"

#include "Paths.h"
#include "ProgramFolder.h"
#include "SettingsStore.h"
#include "TraceOutput.h"

#include <filesystem>

#include <cstring>
#include <optional>

cRegistry Registry;

mdlt::cSettingsStore &cRegistry::Target() const { return store ? *store : mdlt::DefaultSettingsStore(); }

// The store is bound here by reference, so EndBatch reaches the one that began the batch even if
// UseStore rebinds Registry meanwhile.
cRegistryBatch::cRegistryBatch() : store(Registry.Target()) { store.BeginBatch(); }

cRegistryBatch::~cRegistryBatch() { store.EndBatch(); }

bool cRegistry::Open(bool forReading)
{
  Close();
  mdlt::cSettingsStore &target = Target();
  if (forReading && !target.KeyExists())
    return false;
  key = &target;
  return true;
}

namespace {

// One operation on the open key: open, call, close.
template <class F> auto WithKey(bool forReading, F call) -> std::optional<decltype(call(*Registry.Key()))>
{
  // An empty optional means the key did not open, which keeps that case apart from an operation
  // that ran and failed.
  if (!Registry.Open(forReading))
    return std::nullopt;
  auto result = call(*Registry.Key());
  Registry.Close();
  return result;
}

bool Write(const char *name, mdlt::SettingsType type, std::string_view bytes)
{
  if (!name)
    return false;
  return WithKey(false, [&](mdlt::cSettingsStore &key) { return key.Write(name, type, bytes); }).value_or(false);
}

std::optional<mdlt::cSettingsValue> Read(const char *name)
{
  if (!name)
    return std::nullopt;
  // The optional is nested: the outer one is empty when the key does not open, the inner one when
  // the value is missing. Both flatten to nullopt.
  return WithKey(true, [&](mdlt::cSettingsStore &key) { return key.Read(name); }).value_or(std::nullopt);
}

} // namespace

bool RegWriteBinary(const char *name, const void *data, int size)
{
  if (size < 0 || (size > 0 && !data))
    return false;
  return Write(name, mdlt::SettingsType::Binary,
               std::string_view(static_cast<const char *>(data), static_cast<size_t>(size)));
}

bool RegReadBinary(const char *name, void *buffer, int size)
{
  auto value = Read(name);
  if (!value || size < 0 || value->bytes.size() > static_cast<size_t>(size))
    return false;
  if (!value->bytes.empty())
    std::memcpy(buffer, value->bytes.data(), value->bytes.size());
  return true;
}

int RegValueSize(const char *name)
{
  if (!name)
    return -1;
  // The lambda answers -1 for a missing value, while value_or below gives 0 when the key itself
  // did not open.
  auto size = WithKey(true, [&](mdlt::cSettingsStore &key) {
    auto value = key.Read(name);
    return value ? static_cast<int>(value->bytes.size()) : -1;
  });
  return size.value_or(0);
}

bool RegWriteBool(const char *name, bool value)
{
  unsigned char byte = value ? 1 : 0;
  return RegWriteBinary(name, &byte, 1);
}

bool RegWriteInt(const char *name, int value)
{
  unsigned char bytes[4];
  // Unsigned, so the shifts are well defined. The low byte goes first: 0x01020304 is stored as 04
  // 03 02 01.
  auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return RegWriteBinary(name, bytes, 4);
}

bool RegWriteDouble(const char *name, double value)
{
  static_assert(sizeof(double) == 8);
  return RegWriteBinary(name, &value, 8); // the machine's own (little-endian) layout, as stored
}

bool RegReadBool(const char *name, bool &target)
{
  // Seeded from the target, so a missing value keeps it; a stored byte of 2 reads as true.
  unsigned char byte = target ? 1 : 0;
  bool ok = RegReadBinary(name, &byte, 1);
  target = byte != 0;
  return ok;
}

bool RegReadFloat(const char *name, float &target)
{
  // Widened first because floats are stored as 8-byte doubles; a shorter stored value then
  // overlays only the low-order bytes.
  double value = target;
  if (!RegReadBinary(name, &value, 8))
    return false;
  target = static_cast<float>(value);
  return true;
}

bool RegWriteString(const char *name, const std::string &text)
{
  return Write(name, mdlt::SettingsType::Sz, text);
}

bool RegReadString(const char *name, std::string &out, int maxSize)
{
  auto value = Read(name);
  if (!value || maxSize < 0 || value->bytes.size() > static_cast<size_t>(maxSize))
    return false;
  // Without a zero byte, find answers npos and the whole value is taken.
  out = value->bytes.substr(0, value->bytes.find('\0'));
  return true;
}

bool RegReadStdString(const char *name, std::string &out)
{
  // An unopened key gives 0 here, not -1; RegReadString then fails to open it too, so the answer
  // is still false.
  int size = RegValueSize(name);
  if (size < 0)
    return false;
  return RegReadString(name, out, size);
}

bool RegDeleteValue(const char *name)
{
  if (!name)
    return false;
  return WithKey(false, [&](mdlt::cSettingsStore &key) { return key.Delete(name); }).value_or(false);
}

void GetDatabaseFile(std::string &out)
{
  // An empty stored text counts as unset and falls through to the default.
  if (RegReadStdString("sqlite_file", out) && !out.empty())
    return;
  // The program folder is not writable by users here: the default database lives in the
  // user's data folder, made when missing.
  const std::filesystem::path folder = mdlt::UserDataDir();
  // A failure is only traced: the path is still answered, though its folder may not exist.
  if (!mdlt::CreatePrivateDirs(folder))
    TracePrintf("cannot create the data folder %s\n", folder.c_str());
  out = (folder / "modelith.db3").string();
}
