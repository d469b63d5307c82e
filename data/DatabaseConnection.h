// The process-wide database connection: the provider choice at start-up, its replacement and end,
// identifier quoting in the connection's dialect and the text conversion for display.
#pragma once

#include "cDB.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Makes the ODBC provider for provider number 1 (MySQL) or 2 (Microsoft Access). The ODBC provider
// registers its factory at start-up (before OpenDatabaseConnection); without one, those numbers
// open no connection.
using cDatabaseProviderFactory = std::function<std::unique_ptr<cDB>(int providerNumber)>;
cDatabaseProviderFactory SetOdbcProviderFactory(cDatabaseProviderFactory factory);

// The SQLite file of the settings: the text of "sqlite_file" when present (used as it is),
// otherwise "modelith.db3" in the user's data folder (the settings key's GetDatabaseFile).
std::string ConfiguredDatabaseFile();

// Creates the process-wide connection and connects it. Reads "DB_PROVIDER" (4 bytes; absent = 0)
// into DatabaseProvider: 1 or 2 takes the ODBC provider, any other value the SQLite file (and
// DatabaseProvider becomes 0, the setting keeps its value). False, changing nothing, when a
// connection exists already; otherwise the result of Connect. A failed Connect leaves the
// connection in place: each later operation fails on its own.
bool OpenDatabaseConnection();
// OpenDatabaseConnection for the start of the program: the SQLite file connects (opened, its schema
// made when new) on a thread of its own, and DatabaseConnection() waits for that before it answers
// the connection, so nothing else changes; an ODBC provider connects at once.
void StartOpeningDatabaseConnection();
// Waits until the connect StartOpeningDatabaseConnection started has ended (at once when none runs).
void WaitForDatabaseConnect();

// Disconnects and deletes the process-wide connection (shut-down, or before OpenDatabaseConnection
// runs again after the settings dialog changed the database choice).
void CloseDatabaseConnection();

// The settings changed the database choice: the connection is disconnected and deleted, and
// OpenDatabaseConnection runs again with the settings as they are now. Answers its result; an
// SQLite file that cannot be opened (not a database, say) is told in one box.
bool ReopenDatabaseConnection();

// The box saying that the SQLite file of the settings could not be opened (not a database, say)
// and why, when the connection is that file and it did not connect (after waiting for the start-up's
// connect); true when it was shown. The start-up tells it once the main window shows.
bool TellUnopenedDatabaseFile();

// `name` as a quoted identifier of the process-wide connection's dialect (SQLite's when there is
// none), the closing quote doubled inside.
std::string QuoteIdentifier(std::string_view name);

// A text read from the database made ready to show: UTF-8 as it is, a text that is not UTF-8 (an
// old library's Windows-1252 bytes) converted. Empty when it needs more than 1023 bytes or 1023
// UTF-16 units (the display buffer of every library dialog).
std::string Utf8ToAnsi(std::string_view text);
