// Starting programs and asking the processor who made it.
#pragma once

#include "WinMessages.h"

#include <memory>
#include <string>
#include <vector>

namespace mdlt {
class cChildProcess;
}

// How long RunProgramWait gives a new program before answering (the Windows program waited for
// its first window to be ready for input, then 100 ms; here there is no such signal to wait for).
inline constexpr int kProgramStartPauseMs = 100;

// Starts a program from an argument vector (arguments[0] is the program; nothing goes through a
// shell), in the current folder, with the parent's environment, lets it run on alone and answers
// its process id after kProgramStartPauseMs; 0 when it could not be started (`error` says why).
// `hidden` asks for no window: it has no meaning for programs here and is accepted for callers.
// `program`, when given, is run in place of arguments[0], which is then only the name the child
// sees as its argv[0] (a Windows command line names the program in its first word that way);
// `folder`, when given, is the child's working folder.
int RunProgramWait(const std::vector<std::string> &arguments, bool hidden, std::string *error = nullptr,
                   const std::string &program = {}, const std::string &folder = {});

// The same start, but the caller keeps the child (to wait for it with a time-out, or end it);
// null when it could not be started.
std::unique_ptr<mdlt::cChildProcess> StartProgram(const std::vector<std::string> &arguments,
                                                  std::string *error = nullptr, const std::string &program = {},
                                                  const std::string &folder = {});

// 1 for "GenuineIntel", 2 for "AuthenticAMD" (compared without regard to case), 0 for any other
// vendor or a processor without the CPUID instruction.
int CpuVendor();
// The vendor text as CPUID leaf 0 gives it (EBX, EDX, ECX), and its number as above.
int CpuVendorFromText(const std::string &vendor);

// The window FindProcessWindowProc found (callers clear it before enumerating).
extern mdlt::win::HWND FoundProcessWindow;
// The window-enumeration callback that finds the first top-level window of a process: stores the
// window and answers false (stop) when it belongs to process `processId`, else true. Windows are
// those of this program's window layer: only this process's own windows can be found (another
// program is reached through its socket).
bool FindProcessWindowProc(mdlt::win::HWND window, mdlt::win::LPARAM processId);
// Calls `callback` for each top-level window of the program, in creation order, until it answers
// false; answers true when every window was visited.
bool EnumWindows(bool (*callback)(mdlt::win::HWND, mdlt::win::LPARAM), mdlt::win::LPARAM parameter);
