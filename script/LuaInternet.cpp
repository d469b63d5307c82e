// Module "tools", internet functions.
#include "LuaInternet.h"
#include "FileAccess.h"

#include "HttpGet.h"
#include "MinisignCheck.h"
#include "SharedLibrary.h"
#include "TraceOutput.h"
#include "cRegistry.h"

#include <algorithm>
#include <curl/curl.h>
#include <fnmatch.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// ================================================================================================
// Downloads
// ================================================================================================

cHttpGetOptions DownloadOptions(const cInternetConfig &config, size_t maxBytes)
{
  // The size limit comes separately because scripts and plain bodies have different ones in the
  // configuration.
  cHttpGetOptions options;
  options.connectTimeoutMs = config.connectTimeoutMs;
  options.totalTimeoutMs = config.totalTimeoutMs;
  options.lowSpeedBytes = config.lowSpeedBytes;
  options.lowSpeedSeconds = config.lowSpeedSeconds;
  options.maxBytes = maxBytes;
  options.caFile = config.caFile;
  options.cancel = [] { return LuaInterruptRequested(); }; // Ctrl-C
  return options;
}

// An address as traces show it: no user or password before the host, no query or fragment (a
// script's address may carry a token there).
std::string ShownAddress(const std::string &address)
{
  // Query and fragment go first, so a '/' or '@' inside them cannot mislead the search for the
  // host. "user:pw@host/a?k=1" ends up as "host/a".
  std::string shown = address.substr(0, address.find_first_of("?#"));
  const size_t scheme = shown.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = std::min(shown.find('/', start), shown.size());
  // The last '@' before the path is taken, so a password that itself contains '@' is removed
  // whole.
  const size_t at = shown.rfind('@', end - 1);
  if (at != std::string::npos && at >= start && end > start)
    shown.erase(start, at + 1 - start);
  return shown;
}

// Traces the reason for a failure with the address shortened by ShownAddress; callers only need
// the bool.
bool Download(const std::string &address, std::vector<uint8_t> &body, bool addZero, const cInternetConfig &config,
              size_t maxBytes)
{
  std::string error;
  if (HttpGet(address, body, addZero, DownloadOptions(config, maxBytes), &error))
    return true;
  TracePrintf("download %s: %s\n", ShownAddress(address).c_str(), error.c_str());
  return false;
}

std::string ReadSmallFile(const fs::path &path, size_t limit, bool &ok)
{
  std::ifstream in;
  if (mdlt::StatFile(path.string())) // a FIFO or a device would block the open or never end
    in.open(path, std::ios::binary);
  std::string text;
  // Stays false unless the file was opened and read within the limit. Callers must test it,
  // because text over the limit is returned as well.
  ok = false;
  if (!in.is_open())
    return text;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ok = text.size() <= limit;
  return text;
}

// ================================================================================================
// DoInternetFile
// ================================================================================================

// True when one of the comment's tab-separated fields is "file:<file>".
bool TrustedCommentNamesFile(std::string_view comment, std::string_view file)
{
  // Takes one field per round: in "timestamp:1\tfile:a.lua" the second one matches "a.lua".
  while (!comment.empty()) {
    const size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    // The 5 is the length of "file:". Comparing sizes first makes the match exact, so
    // "file:a.lua.bak" does not pass for "a.lua".
    if (field.size() == file.size() + 5 && field.substr(0, 5) == "file:" && field.substr(5) == file)
      return true;
    if (tab == std::string_view::npos)
      break;
    comment.remove_prefix(tab + 1);
  }
  return false;
}

// The script's bytes (up to the first zero byte: what runs) once its signature, fetched from the
// same server, checks against the key. False when either download fails or the check does.
bool FetchCheckedScript(const std::string &base, const std::string &name, const cMinisignKey &key,
                        const cInternetConfig &config, std::string &script, bool &downloaded)
{
  // Tells the caller which kind of failure it was: false means this server delivered no script,
  // true that one arrived but was not accepted.
  downloaded = false;
  // An empty base stands for a server that is not configured.
  if (base.empty())
    return false;
  std::vector<uint8_t> body;
  if (!Download(base + name, body, true, config, config.maxScriptBytes))
    return false;
  downloaded = true;
  // The assignment below reads up to a zero byte, so one must be there even when the body is empty
  // or contains none.
  body.push_back(0);
  // From here on only this copy is used. The signature is checked over exactly the bytes that are
  // later loaded, so nothing after a zero byte can slip past the check.
  script.assign(reinterpret_cast<const char *>(body.data()));
  std::vector<uint8_t> signatureBytes;
  if (!Download(base + name + ".minisig", signatureBytes, false, config, config.maxScriptBytes)) {
    TracePrintf("DoInternetFile %s: no signature, not run\n", name.c_str());
    return false;
  }
  cMinisignSignature signature;
  std::string why;
  // The || order matters: the signature must be parsed before it can be verified, and its comment
  // is looked at only after verification succeeded. Whichever step fails leaves its reason in why.
  if (!ReadMinisignSignature(std::string_view(reinterpret_cast<const char *>(signatureBytes.data()), signatureBytes.size()),
                             signature, &why) ||
      !MinisignVerify(key, signature, reinterpret_cast<const uint8_t *>(script.data()), script.size(), &why)) {
    TracePrintf("DoInternetFile %s: %s, not run\n", name.c_str(), why.c_str());
    return false;
  }
  // The signed comment names the file that was signed ("file:<name>", as the signing tool writes
  // it): a server must not hand out one signed script under another script's name.
  if (!TrustedCommentNamesFile(signature.trustedComment, name.substr(name.rfind('/') + 1))) {
    TracePrintf("DoInternetFile %s: the signature is of another file, not run\n", name.c_str());
    return false;
  }
  return true;
}

// Runs the steps in a fixed order: name, key, download with check, load, call. Each failure before
// the load is traced and answers false, with nothing left on the Lua stack.
bool RunInternetScript(lua_State *L, const std::string &name, const cInternetConfig &config)
{
  // Must come before any download, because the name is appended to the base addresses unchanged.
  if (!InternetScriptNameValid(name)) {
    TracePrintf("DoInternetFile: the name must begin with \"/\" and hold visible characters only\n");
    return false;
  }
  // Fails closed: without the key nothing is downloaded, and nothing runs unchecked.
  bool readable = false;
  const std::string keyText = ReadSmallFile(config.scriptKey, 4096, readable);
  cMinisignKey key;
  std::string why;
  // A file that could not be read leaves why empty, so the trace names only the path; a malformed
  // key adds its reason after a colon.
  if (!readable || !ReadMinisignKey(keyText, key, &why)) {
    TracePrintf("DoInternetFile: no script key at %s%s%s\n", config.scriptKey.c_str(), why.empty() ? "" : ": ",
                why.c_str());
    return false;
  }
  std::string script;
  bool downloaded = false;
  bool checked = FetchCheckedScript(config.scriptBase1, name, key, config, script, downloaded);
  // The second server is asked only when the first delivered no script. One that arrived but
  // failed its check ends the attempt, so a bad signature is not covered up by a retry elsewhere.
  if (!checked && !downloaded)
    checked = FetchCheckedScript(config.scriptBase2, name, key, config, script, downloaded);
  if (!checked)
    return false;
  // Text only: a precompiled chunk is never loaded from the network.
  int status = luaL_loadbufferx(L, script.data(), script.size(), "=(command line)", "t");
  // Called without arguments and without results. Errors from loading and from running both end up
  // in status, and LuaReport handles them the same way.
  if (status == LUA_OK)
    status = LuaDoCall(L, 0, 0);
  return LuaReport(L, status) == LUA_OK;
}

// ================================================================================================
// FindInternetFiles
// ================================================================================================

size_t CollectListing(char *bytes, size_t size, size_t count, void *user)
{
  // libcurl hands over the listing in pieces and treats any return value other than the piece's
  // size as a write error. Returning 0 therefore aborts the transfer once the listing would exceed
  // 16 MiB.
  auto *listing = static_cast<std::string *>(user);
  const size_t n = size * count;
  if (listing->size() + n > (16u << 20))
    return 0;
  listing->append(bytes, n);
  return n;
}

// A nonzero answer makes libcurl abort the transfer, so Ctrl-C also ends a listing that is
// stalled.
int CancelOnInterrupt(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return LuaInterruptRequested() ? 1 : 0; }

// The names of the server's folder that match the pattern (its folder part, up to the last '/',
// names the folder; the rest is matched here and never sent). False when the listing fails.
bool FtpFind(const std::string &server, const std::string &user, const std::string &password, const std::string &pattern,
             const cInternetConfig &config, std::vector<std::string> &names)
{
  // The server name becomes part of the address below, so it is checked before anything is built
  // from it.
  if (!FtpServerValid(server)) {
    TracePrintf("FindInternetFiles: not a server name: %s\n", server.c_str());
    return false;
  }
  HttpGlobalInit();
  CURL *curl = curl_easy_init();
  if (!curl)
    return false;
  const size_t slash = pattern.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash);
  const std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::string path;
  size_t start = 0;
  // Escapes each folder segment on its own, so the slashes between them remain separators. Empty
  // segments are dropped: "/a//b c" becomes "a/b%20c/".
  while (start <= folder.size() && !folder.empty()) {
    const size_t end = std::min(folder.find('/', start), folder.size());
    const std::string part = folder.substr(start, end - start);
    if (!part.empty()) {
      char *escaped = curl_easy_escape(curl, part.c_str(), static_cast<int>(part.size()));
      path += std::string(escaped ? escaped : "") + "/";
      curl_free(escaped);
    }
    // After the last segment end equals the size, so start goes one past it and the loop ends.
    start = end + 1;
  }
  // A colon can only belong to an IPv6 address, since the port comes from the configuration. The
  // brackets keep its colons apart from the one before the port: "::1" becomes "[::1]".
  const std::string host = server.find(':') != std::string::npos ? "[" + server + "]" : server;
  // The address always ends in '/', which is how libcurl knows to list a folder instead of
  // fetching a file.
  const std::string url = "ftp://" + host + ":" + std::to_string(config.ftpPort) + "/" + path;
  std::string listing;
  // The user and password go to libcurl alone: never into the address, a trace or an error.
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Limits the handle to FTP, whatever other protocols libcurl was built with.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
  curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L); // NLST
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");     // direct
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, config.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, config.totalTimeoutMs);
  // Together with the next option this ends a transfer that stays below lowSpeedBytes per second
  // for lowSpeedSeconds, well before the total timeout if that is long.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, config.lowSpeedBytes);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, config.lowSpeedSeconds);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectListing);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &listing);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CancelOnInterrupt);
  // Despite its name this is what turns the callback on: libcurl calls the progress function only
  // when NOPROGRESS is 0.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  const CURLcode result = curl_easy_perform(curl);
  // The handle is released before the result is examined, so success and failure share one
  // cleanup. The listing is a local string and stays valid.
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    TracePrintf("FindInternetFiles %s: %s\n", server.c_str(), curl_easy_strerror(result));
    return false;
  }
  for (std::string &name : FtpListingNames(listing)) {
    // Some servers answer NLST with the folder in front of each name.
    const size_t cut = name.rfind('/');
    std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
    if (FtpNameMatches(namePattern, bare))
      names.push_back(std::move(bare));
  }
  return true;
}

// ================================================================================================
// The script functions
// ================================================================================================

const cInternetConfig &ConfigOf(lua_State *L, cInternetConfig &fromSettings)
{
  // The first upvalue is the pointer stored by Open. When it is null the settings are read anew on
  // every call, so a change takes effect without reopening the module. The result refers either to
  // the fixed configuration or to the caller's fromSettings, which must therefore outlive its use.
  if (auto *fixed = static_cast<const cInternetConfig *>(lua_touserdata(L, lua_upvalueindex(1))))
    return *fixed;
  fromSettings = InternetConfigFromSettings();
  return fromSettings;
}

// Refusals, failed downloads and script errors all answer false; only a bad argument raises an
// error here.
int ToolsDoInternetFile(lua_State *L)
{
  const std::string name = luaL_checkstring(L, 1);
  cInternetConfig settings;
  const cInternetConfig &config = ConfigOf(L, settings);
  lua_pushboolean(L, RunInternetScript(L, name, config));
  return 1;
}

int ToolsFindInternetFiles(lua_State *L)
{
  const std::string server = luaL_checkstring(L, 1);
  const std::string user = luaL_checkstring(L, 2);
  std::string password = luaL_checkstring(L, 3);
  const std::string pattern = luaL_checkstring(L, 4);
  // The arguments were copied into strings above because Lua guarantees their pointers only while
  // the values are on the stack.
  lua_settop(L, 0);
  cInternetConfig settings;
  const cInternetConfig &config = ConfigOf(L, settings);
  std::vector<std::string> names;
  const bool listed = FtpFind(server, user, password, pattern, config, names);
  std::fill(password.begin(), password.end(), '\0');
  // A failed listing and one without a match both answer nil; only the trace tells them apart.
  if (!listed || names.empty()) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    // Lua arrays start at 1, hence i + 1. The name is on top of the stack and the table just below
    // it.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int ToolsReadInternetFile(lua_State *L)
{
  const std::string url = luaL_checkstring(L, 1);
  // An omitted second argument means true. An explicit false turns it off, and so does an explicit
  // nil, since it still counts as an argument.
  const bool append = !(lua_gettop(L) >= 2 && !lua_toboolean(L, 2));
  cInternetConfig settings;
  const cInternetConfig &config = ConfigOf(L, settings);
  std::vector<uint8_t> body;
  if (!Download(url, body, append, config, config.maxBodyBytes)) {
    lua_pushnil(L);
    return 1;
  }
  // The length is passed explicitly, so zero bytes inside the body reach the script.
  lua_pushlstring(L, reinterpret_cast<const char *>(body.data()), body.size());
  return 1;
}

// Opens the module table without functions and then adds each one as a closure, because every
// function needs the configuration pointer as its upvalue. Lua keeps only the address, so a given
// configuration must live as long as the functions can be called.
void Open(lua_State *L, const cInternetConfig *config)
{
  static const luaL_Reg kNone[] = {{nullptr, nullptr}};
  static const luaL_Reg kFunctions[] = {
      {"DoInternetFile", ToolsDoInternetFile},
      {"FindInternetFiles", ToolsFindInternetFiles},
      {"ReadInternetFile", ToolsReadInternetFile},
  };
  LuaOpenLib(L, "tools", kNone);
  for (const luaL_Reg &f : kFunctions) {
    // Lua takes a plain void pointer, hence the const_cast; ConfigOf turns it back into a pointer
    // to const.
    lua_pushlightuserdata(L, const_cast<cInternetConfig *>(config));
    lua_pushcclosure(L, f.func, 1);
    lua_setfield(L, -2, f.name);
  }
  lua_pop(L, 1);
}

} // namespace

// ================================================================================================
// Exported
// ================================================================================================

cInternetConfig InternetConfigFromSettings()
{
  cInternetConfig config;
  RegReadStdString("INET_SCRIPT_BASE1", config.scriptBase1);
  RegReadStdString("INET_SCRIPT_BASE2", config.scriptBase2);
  RegReadStdString("INET_CA_FILE", config.caFile);
  // Without a plugin folder scriptKey keeps the default of cInternetConfig.
  const fs::path folder = PluginFolder();
  if (!folder.empty())
    config.scriptKey = folder / "keys" / "scripts.pub";
  return config;
}

void LuaOpenInternetTools(lua_State *L) { Open(L, nullptr); }

void LuaOpenInternetToolsWith(lua_State *L, const cInternetConfig *config) { Open(L, config); }

// Decides whether a name may be appended to a base address as it stands. '%' is refused because it
// could spell a dot or slash in encoded form, '?' and '#' because they would end the path.
bool InternetScriptNameValid(std::string_view name)
{
  if (name.empty() || name.front() != '/' || name.size() > 2048)
    return false;
  // The casts matter where char is signed: bytes from 0x80 up would otherwise be negative and be
  // taken for control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f || c == '\\' || c == '%' ||
        c == '?' || c == '#')
      return false;
  // The name stays under its base: no "." or ".." segment (a server or a proxy resolves them).
  for (size_t from = 1; from <= name.size();) {
    // Starts behind the leading slash. "/a/../b" fails at its second segment, while "/a..b" passes
    // because only whole segments are compared. A trailing slash gives an empty last segment,
    // which is accepted.
    const size_t end = std::min(name.find('/', from), name.size());
    const std::string_view segment = name.substr(from, end - from);
    if (segment == "." || segment == "..")
      return false;
    from = end + 1;
  }
  return true;
}

// Splits at LF and drops a CR before it, so both line endings work, and a last line without an
// ending still counts. Empty lines and lines holding a zero byte are left out; at most 100000
// names are returned.
std::vector<std::string> FtpListingNames(std::string_view listing)
{
  std::vector<std::string> names;
  while (!listing.empty() && names.size() < 100000) {
    const size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty() && line.find('\0') == std::string_view::npos)
      names.emplace_back(line);
    if (end == std::string_view::npos)
      break;
    listing.remove_prefix(end + 1);
  }
  return names;
}

// With no flags set, '*' also matches a leading dot, and letter case counts. A malformed pattern
// that makes fnmatch fail counts as no match.
bool FtpNameMatches(const std::string &pattern, const std::string &name)
{
  return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

// The allowed characters cover host names and IPv6 addresses and leave out '/', '@' and brackets,
// which would change the meaning of the address FtpFind builds.
bool FtpServerValid(std::string_view server)
{
  if (server.empty() || server.size() > 253)
    return false;
  for (char c : server) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-' || c == ':';
    if (!allowed)
      return false;
  }
  return server.front() != '-' && server.front() != '.';
}
