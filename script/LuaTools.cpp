// Module "tools", system and program functions, and the math additions.
#include "LuaTools.h"

#include "ChildProcess.h"
#include "CommandLineSplit.h"
#include "IpcChannel.h"
#include "LuaInternet.h"
#include "LuaPlugins.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "ProgramUtils.h"
#include "ResIni.h"
#include "ScriptStudio.h"
#include "Text1252.h"
#include "TraceOutput.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

// ================================================================================================
// Seams and process-wide state
// ================================================================================================

std::function<int64_t()> gUidNow;
// Stands in for the one-millisecond pause of genUID, as gUidNow does for its clock. Each is tested
// separately: an empty one falls back to the system's clock or to a real sleep.
std::function<void()> gUidSleep;
int64_t gLastUid = 0; // 0 at start, set by genUID

// Holds the opener in a function-local static, created on the first call. The reference lets
// SetShellOpener replace the same string that ShellExecuteAction reads.
std::string &ShellOpener()
{
  static std::string opener = "xdg-open";
  return opener;
}

// Wall-clock time rather than a steady clock, because FileTimeFromUnixMs needs a count from 1970.
int64_t SystemNowMs()
{
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Sumtrix answers within these times or the request counts as failed (Sumtrix 6: as the Part's
// send with its 1000 ms limit; Sumtrix 5 was asked without a limit, which no script may hang on).
constexpr int kSumtrix5TimeoutMs = 10000;
constexpr int kSumtrix6TimeoutMs = 1000;

// ================================================================================================
// Helpers
// ================================================================================================

const char *OptionalString(lua_State *L, int index)
{
  // The exact type test keeps numbers out, which lua_tostring would otherwise turn into text in
  // place on the stack. The pointer belongs to Lua and holds only while the value stays on the
  // stack.
  return lua_type(L, index) == LUA_TSTRING ? lua_tostring(L, index) : nullptr;
}

// A file name of a script joined to a folder: backslashes become '/', and a leading separator is
// not doubled.
std::string JoinFolder(const std::string &folder, std::string_view name)
{
  std::string tail(name);
  for (char &c : tail)
    if (c == '\\')
      c = '/';
  // "/opt/app" with "\data\a.txt" gives "/opt/app/data/a.txt". An empty name gives the folder with
  // a '/' at its end.
  if (!tail.empty() && tail.front() == '/')
    return folder + tail;
  return folder + "/" + tail;
}

// A path limit of the Windows buffers: longer paths are refused with a script error.
constexpr size_t kStartDirLimit = 259;
// Bounds the folder together with the script's name, while kSystemTempLimit bounds the folder
// alone. A path of exactly the limit still passes.
constexpr size_t kTempPathLimit = 271;
constexpr size_t kSystemTempLimit = 260;

// An unset or empty TMPDIR gives "/tmp/". The result ends with exactly the separator
// ToolsGetTempPath relies on when it appends a name directly.
std::string TempFolder()
{
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/')
    folder += '/';
  return folder;
}

bool IsAddress(const std::string &file)
{
  if (file.rfind("mailto:", 0) == 0)
    return true;
  const size_t colon = file.find("://");
  if (colon == std::string::npos || colon == 0)
    return false;
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(file[i])) && file[i] != '+' && file[i] != '-' && file[i] != '.')
      return false;
  return true;
}

bool EqualsNoCase(const std::string &a, const char *b)
{
  return strcasecmp(a.c_str(), b) == 0;
}

// ================================================================================================
// The functions
// ================================================================================================

int ToolsGetVersion(lua_State *L)
{
  lua_pushinteger(L, kStudioScriptVersion);
  return 1;
}

int ToolsGetLang(lua_State *L)
{
  std::string lang;
  // A return of 0 means no text was found, and the language is then French.
  if (ResIniGetText("Lang", lang, 4, "General") == 0)
    lang = "FR";
  lua_pushstring(L, lang.c_str());
  return 1;
}

int ToolsGetProjectFileName(lua_State *L)
{
  cScriptStudio *studio = ScriptStudio();
  // A script may run without a studio or before its main window exists; it then gets nil instead
  // of a name.
  if (!studio || !studio->MainWindow()) {
    lua_pushnil(L);
    return 1;
  }
  const std::string name = studio->ProjectFileName();
  lua_pushlstring(L, name.data(), name.size());
  return 1;
}

// startProgram(application, command line, hidden): the command line is split as the Windows C
// runtime splits it and reaches the program word by word (its first word as argv[0]); no shell
// ever sees it.
int ToolsStartProgram(lua_State *L)
{
  const std::string application = luaL_checkstring(L, 1);
  std::vector<std::string> arguments;
  if (!lua_isnoneornil(L, 2))
    arguments = SplitWindowsCommandLine(luaL_checkstring(L, 2));
  const bool hidden = lua_toboolean(L, 3);
  // Without a command line, the application itself becomes argv[0], so the argument list is never
  // empty.
  if (arguments.empty())
    arguments.push_back(application);
  std::string error;
  // A pid of 0 marks a failed start. The reason goes to the trace output only; the script receives
  // 0 and no Lua error.
  const int pid = RunProgramWait(arguments, hidden, &error, application);
  if (pid == 0)
    TraceWrite("startProgram: " + error + "\n");
  lua_pushinteger(L, pid);
  return 1;
}

int ToolsIs64(lua_State *L)
{
  lua_pushboolean(L, 1);
  return 1;
}

// charoc(s, c): a value that is no string counts as an empty text (false).
int ToolsCharoc(lua_State *L)
{
  const char *s = OptionalString(L, 1);
  const char *c = OptionalString(L, 2);
  // Only the first character of c is looked for, so charoc("abc", "bx") is true. The *c test is
  // needed because strchr also finds the terminating zero, which would make an empty c true for
  // every s.
  lua_pushboolean(L, s && c && *c && std::strchr(s, *c) != nullptr);
  return 1;
}

int ToolsPrint(lua_State *L)
{
  // Only real strings are written; a number or a missing argument prints nothing. The length is
  // passed along, so zero bytes inside the text do not end it.
  if (lua_type(L, 1) == LUA_TSTRING) {
    size_t length = 0;
    const char *text = lua_tolstring(L, 1, &length);
    TraceWrite(std::string_view(text, length));
  }
  return 0;
}

int ToolsLua(lua_State *) { return 0; }

int ToolsGetUnits(lua_State *L)
{
  lua_pushinteger(L, ProgramSettings().units);
  return 1;
}

int ToolsGetStartDir(lua_State *L)
{
  std::string path = ProgramFolder();
  // The name is used only when it is the sole argument; with none, or with two and more, the plain
  // program folder is answered.
  if (lua_gettop(L) == 1)
    path = JoinFolder(path, luaL_checkstring(L, 1));
  if (path.size() > kStartDirLimit)
    return luaL_error(L, "start path too long string");
  lua_pushlstring(L, path.data(), path.size());
  return 1;
}

int ToolsGetTempPath(lua_State *L)
{
  std::string path = TempFolder();
  if (path.size() > kSystemTempLimit)
    return luaL_error(L, "temp path too long string");
  // Appended as it stands, since the folder already ends with '/'. Unlike JoinFolder, this leaves
  // backslashes alone: "a.txt" with TMPDIR "/var/tmp" gives "/var/tmp/a.txt".
  if (lua_gettop(L) >= 1)
    path += luaL_checkstring(L, 1);
  if (path.size() > kTempPathLimit)
    return luaL_error(L, "temp path too long string");
  lua_pushlstring(L, path.data(), path.size());
  return 1;
}

// Sumtrix 5: only a Sumtrix already listening on this user's socket is reached; nothing is
// started (a script must not start programs by a fixed path).
int ToolsSendSumtrixCommand(lua_State *L)
{
  // The connection comes before the argument check: with nobody listening the script gets false,
  // even for a missing argument, whose type error appears only once connected.
  auto channel = mdlt::IpcConnect(kSumtrix5Server);
  if (!channel) {
    lua_pushboolean(L, 0);
    return 1;
  }
  size_t length = 0;
  const char *command = luaL_checklstring(L, 1, &length);
  // An empty command sends nothing and so works as a probe: true means that the connection was
  // made.
  if (length == 0) {
    lua_pushboolean(L, 1);
    return 1;
  }
  mdlt::IpcRequest request;
  request.code = kSumtrix5Code;
  request.sender = static_cast<uint64_t>(getpid());
  request.data.assign(command, length);
  mdlt::IpcReply reply;
  // True needs both an answer within the time limit and a result code of 0 in it.
  const bool answered = channel->Request(request, &reply, kSumtrix5TimeoutMs);
  lua_pushboolean(L, answered && reply.result == 0);
  return 1;
}

int ToolsMsg(lua_State *L)
{
  auto channel = mdlt::IpcConnect(kSumtrix6Server);
  if (!channel) {
    lua_pushboolean(L, 0);
    return 1;
  }
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);
  mdlt::IpcRequest request;
  request.code = kSumtrix6Code;
  request.sender = static_cast<uint64_t>(getpid());
  request.data.assign(text, length);
  // The text travels with its terminating zero here, unlike the Sumtrix 5 command, which is sent
  // without one.
  request.data.push_back('\0');
  mdlt::IpcReply reply;
  // Only the arrival of an answer counts; reply.result is not looked at.
  lua_pushboolean(L, channel->Request(request, &reply, kSumtrix6TimeoutMs));
  return 1;
}

int ToolsGet(lua_State *L)
{
  cLua lua(L);
  // The return value of GetVariable goes straight to Lua as the number of results on the stack.
  return lua.GetVariable(LuaGlobalVarMap(), 1, 2);
}

int ToolsSet(lua_State *L)
{
  cLua lua(L);
  lua.SetVariable(LuaGlobalVarMap(), 1, 2);
  return 0;
}

int ToolsTest(lua_State *)
{
  LuaTracePrintf("arch = %d", CpuVendor());
  return 0;
}

int ToolsSetDebug(lua_State *L)
{
  // Lua truth applies: everything except false and nil turns it on, even 0, and a call without an
  // argument turns it off.
  SetLuaDebugEnabled(lua_toboolean(L, 1));
  return 0;
}

int ToolsHash(lua_State *L)
{
  // luaL_checkstring turns a number into its text, so hash(12) equals hash("12").
  lua_pushinteger(L, ToolsTextHash(luaL_checkstring(L, 1)));
  return 1;
}

// The Windows buffers held 1023 bytes: longer results give the empty text (utf8toansi) or are cut
// on a character boundary (ansitoutf8).
constexpr size_t kConversionLimit = 1023;

int ToolsUtf8ToAnsi(lua_State *L)
{
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);
  std::string ansi = mdlt::Cp1252FromUtf8(std::string_view(text, strnlen(text, length)));
  if (ansi.size() > kConversionLimit)
    ansi.clear();
  lua_pushlstring(L, ansi.data(), ansi.size());
  return 1;
}

int ToolsAnsiToUtf8(lua_State *L)
{
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);
  // The input is limited before the conversion, which is enough because no character gets shorter
  // in UTF-8. Reading also stops at the first zero byte.
  length = std::min(strnlen(text, length), kConversionLimit);
  std::string utf8 = mdlt::Utf8FromCp1252(std::string_view(text, length));
  if (utf8.size() > kConversionLimit) {
    size_t cut = kConversionLimit;
    // Steps back while the first byte to be dropped is a continuation byte (10xxxxxx), so no
    // character is split. For 1023 times "é", the conversion gives 2046 bytes; byte 1023 is the
    // second half of a pair, the cut moves to 1022, and 511 whole characters remain.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
      --cut;
    utf8.resize(cut);
  }
  lua_pushlstring(L, utf8.data(), utf8.size());
  return 1;
}

int ToolsTranslate(lua_State *L)
{
  const char *key = luaL_checkstring(L, 1);
  const char *fallback = lua_gettop(L) >= 2 ? luaL_checkstring(L, 2) : key;
  std::string text;
  // Section "LUA" is asked first and "RUNIC" only if it has no entry. When both fail, the second
  // argument is used, or the key itself if there is none.
  if (ResIniGetText(key, text, 255, "LUA") == 0 && ResIniGetText(key, text, 255, "RUNIC") == 0)
    text = fallback;
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int ToolsShellExecute(lua_State *L)
{
  if (lua_gettop(L) != 4)
    return luaL_error(L, "shellExecute ( strOper, strFile, strParam, strDir ) - Error parameters count");
  std::string parts[4];
  // Anything that is no string, such as nil or a number, passes as an empty text, but all four
  // places must be filled.
  for (int i = 0; i < 4; ++i)
    if (lua_type(L, i + 1) == LUA_TSTRING)
      parts[i] = lua_tostring(L, i + 1);
  lua_pushinteger(L, ShellExecuteAction(parts[0], parts[1], parts[2], parts[3]));
  return 1;
}

int ToolsSendCmdMsg(lua_State *L)
{
  const lua_Integer command = luaL_checkinteger(L, 1);
  LRESULT answer = 0;
  if (HWND main = ScriptMainWindow())
    answer = SendMessage(main, WM_COMMAND, static_cast<WPARAM>(command), 0);
  // The answer is cut to its low 32 bits and read as unsigned, so -1 reaches the script as
  // 4294967295. Without a main window it is 0.
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<uint32_t>(answer)));
  return 1;
}

int ToolsGenUid(lua_State *L)
{
  auto now = [] { return FileTimeFromUnixMs(gUidNow ? gUidNow() : SystemNowMs()); };
  int64_t uid = now();
  // Readings within one millisecond are equal, so it waits until the low 32 bits differ from those
  // of the last id. After 12 readings in all it stops and takes the last one even if it is
  // unchanged, so a standing clock cannot hang the script.
  for (int reading = 1; reading < 12 && static_cast<uint32_t>(uid) == static_cast<uint32_t>(gLastUid); ++reading) {
    if (gUidSleep)
      gUidSleep();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uid = now();
  }
  gLastUid = uid;
  lua_pushinteger(L, uid);
  return 1;
}

int ToolsDelay(lua_State *L)
{
  // A whole number of any size (an integer, or a float with an exact integer value) counts; below 0
  // or above 10000 it is 10000. Anything else is 0.
  lua_Integer limit = 0;
  if (lua_isinteger(L, 1)) {
    limit = lua_tointeger(L, 1);
    if (limit < 0 || limit > 10000)
      limit = 10000;
  } else if (lua_type(L, 1) == LUA_TNUMBER) {
    const lua_Number value = lua_tonumber(L, 1);
    // Infinity equals its own floor and would otherwise count as 10000; the finite test leaves it
    // at 0. The range is checked before the cast, as converting a float too large for the integer
    // type is undefined. So delay(250.0) waits up to 250, delay(-1.0) up to 10000 and delay(2.5)
    // 0.
    if (std::isfinite(value) && value == std::floor(value))
      limit = value < 0 || value > 10000 ? 10000 : static_cast<lua_Integer>(value);
  }
  lua_pushboolean(L, WaitHandlingMessages(static_cast<int>(limit)));
  return 1;
}

// Registration list of module "tools", in its order.
const luaL_Reg kTools[] = {
    {"getVersion", ToolsGetVersion},
    {"getLang", ToolsGetLang},
    {"getProjectFileName", ToolsGetProjectFileName},
    {"startProgram", ToolsStartProgram},
    {"is64", ToolsIs64},
    {"charoc", ToolsCharoc},
    {"print", ToolsPrint},
    {"lua", ToolsLua},
    {"getUnits", ToolsGetUnits},
    {"getStartDir", ToolsGetStartDir},
    {"getTempPath", ToolsGetTempPath},
    {"sendSumtrixCommand", ToolsSendSumtrixCommand},
    {"msg", ToolsMsg},
    {"get", ToolsGet},
    {"set", ToolsSet},
    {"test", ToolsTest},
    {"setDebug", ToolsSetDebug},
    {"hash", ToolsHash},
    {"utf8toansi", ToolsUtf8ToAnsi},
    {"ansitoutf8", ToolsAnsiToUtf8},
    {"translate", ToolsTranslate},
    {"shellExecute", ToolsShellExecute},
    {"sendCmdMsg", ToolsSendCmdMsg},
    {"genUID", ToolsGenUid},
    {"delay", ToolsDelay},
    {nullptr, nullptr},
};

// ================================================================================================
// math additions
// ================================================================================================

int MathHypot(lua_State *L)
{
  const int n = lua_gettop(L);
  if (n == 3) {
    const lua_Number x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), z = luaL_checknumber(L, 3);
    lua_pushnumber(L, std::sqrt(x * x + y * y + z * z));
    return 1;
  }
  // Two arguments, or the last two of more than three. With fewer than two the missing one raises
  // the standard type error (the last two would lie below the first argument).
  if (n < 2) {
    luaL_checknumber(L, 1);
    luaL_checknumber(L, 2);
  }
  // For hypot(1, 2, 3, 4) this takes 3 and 4 and gives 5.
  const lua_Number x = luaL_checknumber(L, n - 1), y = luaL_checknumber(L, n);
  lua_pushnumber(L, std::sqrt(x * x + y * y));
  return 1;
}

int MathAtof(lua_State *L)
{
  const int n = lua_gettop(L);
  // Reads the last argument, and only if it is a string: atof("3.5") is 3.5, but atof(3.5) is 0.
  // Text that does not start with a number also gives 0.
  lua_pushnumber(L, n >= 1 && lua_type(L, n) == LUA_TSTRING ? std::atof(lua_tostring(L, n)) : 0.0);
  return 1;
}

int MathAtoi(lua_State *L)
{
  const int n = lua_gettop(L);
  int32_t value = 0;
  if (n >= 1 && lua_type(L, n) == LUA_TSTRING) {
    // atoi's result outside 32 bits is undefined; the conversion is saturated instead.
    const long long wide = std::strtoll(lua_tostring(L, n), nullptr, 10);
    // "3000000000" becomes 2147483647. Text beyond 64 bits is already saturated by strtoll, so it
    // ends at the same bounds; "12abc" gives 12.
    value = static_cast<int32_t>(std::clamp<long long>(wide, INT32_MIN, INT32_MAX));
  }
  lua_pushinteger(L, value);
  return 1;
}

const luaL_Reg kMathExtras[] = {
    {"hypot", MathHypot},
    {"atof", MathAtof},
    {"atoi", MathAtoi},
    {nullptr, nullptr},
};

} // namespace

// ================================================================================================
// Exported
// ================================================================================================

LuaVarMap &LuaGlobalVarMap()
{
  static LuaVarMap map;
  return map;
}

void LuaOpenTools(lua_State *L)
{
  LuaOpenLib(L, "tools", kTools);
  // Drops the module table again, so the two calls below start from a balanced stack and add their
  // functions to the module. The last call brings no functions and only leaves the table on top.
  lua_pop(L, 1);
  LuaOpenPluginTools(L);
  LuaOpenInternetTools(L);
  LuaOpenLib(L, "tools", nullptr); // left on the stack as before
}

void LuaOpenMathExtras(lua_State *L) { LuaOpenLib(L, "math", kMathExtras); }

uint32_t ToolsTextHash(std::string_view text)
{
  uint32_t h = 0;
  for (char c : text) {
    if (c == '\0')
      break;
    const signed char b = static_cast<signed char>(c);
    // toupper is defined only for unsigned char values and EOF, so negative bytes bypass it. "ab"
    // and "AB" hash alike: 65, then 66 + 65 * 65599 = 4264001. Byte 0xE9 counts as -23, which
    // wraps modulo 2^32.
    const int upper = b >= 0 ? std::toupper(static_cast<unsigned char>(b)) : b;
    h = static_cast<uint32_t>(upper) + h * 65599u;
  }
  return h;
}

void SetUidClock(std::function<int64_t()> nowMs, std::function<void()> sleepOneMs)
{
  gUidNow = std::move(nowMs);
  gUidSleep = std::move(sleepOneMs);
}

// One millisecond is 10000 units, and the constant is the distance from 1601 to 1970, so 0 gives
// 116444736000000000 and 1 gives 116444736000010000.
int64_t FileTimeFromUnixMs(int64_t ms) { return ms * 10000 + 116444736000000000LL; }

std::string SetShellOpener(std::string opener)
{
  std::string previous = std::move(ShellOpener());
  ShellOpener() = std::move(opener);
  return previous;
}

int ShellExecuteAction(const std::string &operation, const std::string &file, const std::string &parameters,
                       const std::string &folder)
{
  if (!operation.empty() && !EqualsNoCase(operation, "open"))
    return kShellNoAssociation;
  if (file.empty())
    return kShellFileNotFound;
  if (IsAddress(file))
    return mdlt::OpenWithDesktop(file, nullptr, ShellOpener()) ? kShellOk : kShellNoAssociation;

  const std::string workFolder = folder.empty() ? std::string() : mdlt::NormalizePath(folder);
  std::string path = mdlt::NormalizePath(file);
  // Decided before the working folder is joined on, because the joined path always contains a '/'.
  // A bare name missing from that folder still gets its chance in PATH.
  const bool bareName = path.find('/') == std::string::npos;
  if (!workFolder.empty() && !path.empty() && path.front() != '/')
    path = workFolder + "/" + path;
  // The overload with an error code does not throw; a path that cannot be examined counts as
  // missing.
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (!exists && !bareName)
    return kShellFileNotFound;

  // The regular-file test keeps folders out, since their execute bit only means they may be
  // entered; they go to the opener. A bare name that was not found counts as executable here, so
  // that the PATH lookup below is reached.
  const bool executable =
      exists ? std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0 : true;
  if (!executable)
    return mdlt::OpenWithDesktop(path, nullptr, ShellOpener()) ? kShellOk : kShellNoAssociation;

  // A program: by its path, or a bare name looked up in PATH as the shell looked it up.
  std::vector<std::string> arguments = {exists ? path : file};
  for (std::string &word : SplitWindowsCommandLine(parameters, false))
    arguments.push_back(std::move(word));
  std::unique_ptr<mdlt::cChildProcess> child = StartProgram(arguments, nullptr, {}, workFolder);
  // A file that exists but does not start answers access denied whatever the cause; a bare name
  // that does not start answers file not found.
  if (!child)
    return exists ? kShellAccessDenied : kShellFileNotFound;
  // Success means only that the program was started; its exit code is not collected here.
  child->Detach();
  return kShellOk;
}
