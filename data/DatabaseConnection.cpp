// The process-wide database connection: provider choice, replacement, quoting, display text.
#include "DatabaseConnection.h"

#include "MessageBoxes.h"
#include "Paths.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "cDB_sqlite.h"
#include "cRegistry.h"

#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::unique_ptr<cDB> &OwnedConnection()
{
  static std::unique_ptr<cDB> connection;
  return connection;
}

// The connect of StartOpeningDatabaseConnection: joinable while it runs or until it is waited for;
// joined at exit at the latest, before the connection it uses is deleted (made after it, so gone
// before it).
struct cConnectThread {
  std::mutex mutex;
  std::thread thread;
  ~cConnectThread()
  {
    if (thread.joinable())
      thread.join();
    SetDatabaseConnectionWait(nullptr);
  }
};

cConnectThread &ConnectThread()
{
  OwnedConnection();
  cDB_sqlite::InitialSchema(); // what the connect reads outlives it too
  static cConnectThread connect;
  return connect;
}

thread_local bool insideConnect = false;

void WaitForConnect()
{
  if (insideConnect)
    return; // the connect itself may trace through the connection
  cConnectThread &connect = ConnectThread();
  std::lock_guard lock(connect.mutex);
  if (connect.thread.joinable())
    connect.thread.join();
  SetDatabaseConnectionWait(nullptr);
}

cDatabaseProviderFactory &OdbcFactory()
{
  static cDatabaseProviderFactory factory;
  return factory;
}

size_t Utf16Units(std::string_view utf8)
{
  size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80)
      continue;
    units += c >= 0xF0 ? 2 : 1; // four-byte sequences need a surrogate pair
  }
  return units;
}

} // namespace

cDatabaseProviderFactory SetOdbcProviderFactory(cDatabaseProviderFactory factory)
{
  std::swap(OdbcFactory(), factory);
  return factory;
}

std::string ConfiguredDatabaseFile()
{
  std::string file;
  GetDatabaseFile(file);
  return file;
}

namespace {

// OpenDatabaseConnection up to the connect: the configured connection made and installed, or null
// (nothing changed) when one exists already or none can be made.
cDB *InstallConfiguredConnection()
{
  std::unique_ptr<cDB> &owned = OwnedConnection();
  if (owned || DatabaseConnection())
    return nullptr;
  int32_t provider = 0;
  if (!RegReadBinary("DB_PROVIDER", &provider, 4))
    provider = 0;
  DatabaseProvider = provider;
  if (provider == 1 || provider == 2) {
    if (OdbcFactory())
      owned = OdbcFactory()(provider);
    if (!owned) {
      TracePrintf("ODBC database provider %d is not available\n", provider);
      return nullptr;
    }
  } else {
    owned = std::make_unique<cDB_sqlite>(ConfiguredDatabaseFile());
    DatabaseProvider = 0;
  }
  SetDatabaseConnection(owned.get());
  return owned.get();
}

} // namespace

bool OpenDatabaseConnection()
{
  cDB *connection = InstallConfiguredConnection();
  return connection && connection->Connect();
}

void StartOpeningDatabaseConnection()
{
  cDB *connection = InstallConfiguredConnection();
  if (!connection)
    return;
  if (DatabaseProvider != 0) {
    connection->Connect(); // an ODBC driver connects on the thread that uses it
    return;
  }
  cConnectThread &connect = ConnectThread();
  std::lock_guard lock(connect.mutex);
  SetDatabaseConnectionWait(&WaitForConnect);
  try {
    connect.thread = std::thread([connection] {
      insideConnect = true;
      connection->Connect();
    });
  } catch (const std::system_error &) {
    SetDatabaseConnectionWait(nullptr); // no thread to be had: connect here
    connection->Connect();
  }
}

void WaitForDatabaseConnect() { WaitForConnect(); }

void CloseDatabaseConnection()
{
  WaitForConnect();
  std::unique_ptr<cDB> &owned = OwnedConnection();
  if (!owned)
    return;
  if (DatabaseConnection() == owned.get())
    SetDatabaseConnection(nullptr);
  owned->Disconnect();
  owned.reset();
}

bool ReopenDatabaseConnection()
{
  CloseDatabaseConnection();
  const bool connected = OpenDatabaseConnection();
  TracePrintf("Database connection opened again: provider %d, %s\n", static_cast<int>(DatabaseProvider),
              connected ? "connected" : "not connected");
  // An ODBC driver says why itself; the SQLite file is told here, once, to the settings' command.
  if (!connected)
    TellUnopenedDatabaseFile();
  return connected;
}

bool TellUnopenedDatabaseFile()
{
  WaitForConnect();
  auto *sqlite = dynamic_cast<cDB_sqlite *>(DatabaseConnection());
  if (!sqlite || DatabaseProvider != 0 || sqlite->IsConnected())
    return false;
  myErrorMsg("La base de donn\xC3\xA9"
             "es [%s] ne peut \xC3\xAAtre ouverte :\n%s",
             sqlite->DatabaseFile().c_str(), sqlite->ConnectError().c_str());
  return true;
}

std::string QuoteIdentifier(std::string_view name)
{
  if (cDB *db = DatabaseConnection())
    return db->QuoteIdentifier(name);
  return QuoteIdentifierWith(name, '"', '"');
}

std::string Utf8ToAnsi(std::string_view text)
{
  std::string shown = mdlt::IsValidUtf8(text) ? std::string(text) : mdlt::Utf8FromCp1252(text);
  if (shown.size() > 1023 || Utf16Units(shown) > 1023)
    return {};
  return shown;
}
