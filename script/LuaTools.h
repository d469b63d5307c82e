// Module "tools", system and program functions: the studio's version, language, document and
// units, programs and shell actions, the sibling program Sumtrix, the process-wide variable map,
// the text hash and conversions, translations, unique ids and the pause; and math.hypot, atof, atoi.
#pragma once

#include "cLua.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The version scripts read (tools.getVersion).
inline constexpr int kStudioScriptVersion = 9001;

// The request codes of Sumtrix 5 and 6, and the names their sockets are served under (their
// window classes).
inline constexpr uint32_t kSumtrix5Code = 45231;
inline constexpr uint32_t kSumtrix6Code = 45312;
inline constexpr const char *kSumtrix5Server = "Sumtrix_V5_class";
inline constexpr const char *kSumtrix6Server = "Sumtrix-CLASS-V6";

// The variable map of tools.get and tools.set, shared by every state for the whole run.
LuaVarMap &LuaGlobalVarMap();

// Registers module "tools" (the functions of this file) and the math additions.
void LuaOpenTools(lua_State *L);
void LuaOpenMathExtras(lua_State *L);

// The text hash of tools.hash: the text up to its first zero byte, upper-cased byte by byte
// (bytes from 128 on unchanged and counted negative), h = byte + h * 65599 in 32 bits.
uint32_t ToolsTextHash(std::string_view text);

// ---- seams --------------------------------------------------------------------------------------

// The clock of tools.genUID: milliseconds since 1970 (UTC), and a pause of one millisecond.
// Empty functions bring the system's back.
void SetUidClock(std::function<int64_t()> nowMs, std::function<void()> sleepOneMs);
// FILETIME units (100 ns since 1601) of a time in milliseconds since 1970.
int64_t FileTimeFromUnixMs(int64_t ms);

// The desktop opener tools.shellExecute hands documents and addresses to ("xdg-open" unless
// changed; tests put a recorder there). Answers the one it replaces.
std::string SetShellOpener(std::string opener);

// The codes tools.shellExecute answers: above 32 on success, as the Windows shell did.
inline constexpr int kShellOk = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellNoAssociation = 31;
// The shell action behind tools.shellExecute (empty strings pass nothing): "open" (also the
// default when no operation is given) starts an executable file with its parameters split as a
// Windows command line and `folder` as its working folder, or hands any other existing file,
// folder or an address ("scheme://...", "mailto:") to the desktop's opener. Other operations
// answer kShellNoAssociation; a file that does not exist kShellFileNotFound.
int ShellExecuteAction(const std::string &operation, const std::string &file, const std::string &parameters,
                       const std::string &folder);
