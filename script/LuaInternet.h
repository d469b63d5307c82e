// Module "tools", internet functions: DoInternetFile runs a script downloaded from the script
// servers once its minisign signature checks against the key of the plug-in folder,
// FindInternetFiles lists an FTP folder, ReadInternetFile answers the body of a URL.
#pragma once

#include "cLua.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the functions go and how far they wait.
struct cInternetConfig {
  // The script servers' base addresses (scheme and host, maybe a path; no trailing "/"): the
  // settings "INET_SCRIPT_BASE1" and "INET_SCRIPT_BASE2", empty (no server) unless set.
  std::string scriptBase1, scriptBase2;
  // The public key downloaded scripts must be signed with: keys/scripts.pub of the plug-in folder.
  std::filesystem::path scriptKey;
  // Certificates trusted in place of the system's (setting "INET_CA_FILE"; empty: the system's).
  std::string caFile;
  int ftpPort = 21;
  long connectTimeoutMs = 15000;
  long totalTimeoutMs = 120000;
  long lowSpeedBytes = 1024; // slower than this a second ...
  long lowSpeedSeconds = 30; // ... for this long ends a transfer
  size_t maxBodyBytes = 64u << 20;
  size_t maxScriptBytes = 1u << 20; // scripts and their signatures
};

// The program's configuration, from the settings and the plug-in folder as they are now.
cInternetConfig InternetConfigFromSettings();

// Registers the three functions into module "tools", configured from the settings at each call.
void LuaOpenInternetTools(lua_State *L);
// The same with a fixed configuration (tests); `config` must outlive the state.
void LuaOpenInternetToolsWith(lua_State *L, const cInternetConfig *config);

// DoInternetFile: the script name must begin with "/" and hold only visible ASCII characters
// (no host can be slipped in after the base address), with no "." or ".." segment, backslash,
// escape, query or fragment (it stays under its base path).
bool InternetScriptNameValid(std::string_view name);
// The names of an FTP name listing (NLST): one a line, "\r\n" or "\n", empty lines skipped, at most
// 100000 names.
std::vector<std::string> FtpListingNames(std::string_view listing);
// Whether `name` matches the shell pattern (fnmatch, '*' '?' '[...]', no special case for '/').
bool FtpNameMatches(const std::string &pattern, const std::string &name);
// FTP servers are a host name or an address: letters, digits, '.', '-' (and ':' of an IPv6 address).
bool FtpServerValid(std::string_view server);
