// Starting programs and asking the processor who made it.
#include "ProgramUtils.h"

#include "ChildProcess.h"
#include "WinWindow.h"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

// Starts programs through cChildProcess, names the processor's maker and walks the program's own
// top-level windows. StartProgram refuses an empty vector, or an empty first word when no program
// is given, and hands the started child to its caller; RunProgramWait builds on it but keeps only
// the process id. FindProcessWindowProc is a callback fit for EnumWindows and leaves its find in
// the global FoundProcessWindow, which it does not touch when nothing matches.
std::unique_ptr<mdlt::cChildProcess> StartProgram(const std::vector<std::string> &arguments, std::string *error,
                                                  const std::string &program, const std::string &folder)
{
  if (arguments.empty() || (program.empty() && arguments[0].empty())) {
    if (error)
      *error = "no program to start";
    return nullptr;
  }
  auto child = std::make_unique<mdlt::cChildProcess>();
  mdlt::ChildProcessOptions options;
  options.arguments = arguments;
  options.program = program;
  options.workingFolder = folder;
  if (!child->Start(options, error))
    return nullptr;
  return child;
}

int RunProgramWait(const std::vector<std::string> &arguments, bool /*hidden*/, std::string *error,
                   const std::string &program, const std::string &folder)
{
  auto child = StartProgram(arguments, error, program, folder);
  if (!child)
    return 0;
  // The id is read while the child is still held: Detach lets go of it, and the object ends with
  // this function.
  int pid = child->Pid();
  child->Wait(kProgramStartPauseMs); // the pause; a program that ends at once still answers its id
  child->Detach();
  return pid;
}

int CpuVendorFromText(const std::string &vendor)
{
  auto same = [&](std::string_view name) {
    // Equal lengths come first, since the loop indexes vendor by the length of name.
    if (vendor.size() != name.size())
      return false;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(vendor[i])) != std::tolower(static_cast<unsigned char>(name[i])))
        return false;
    return true;
  };
  if (same("GenuineIntel"))
    return 1;
  if (same("AuthenticAMD"))
    return 2;
  return 0;
}

int CpuVendor()
{
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
    return 0;
  char vendor[12];
  // The twelve letters come in the order EBX, EDX, ECX: "Genu", "ineI", "ntel". No zero byte ends
  // them, hence the explicit length below.
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  return CpuVendorFromText(std::string(vendor, 12));
#else
  return 0;
#endif
}

mdlt::win::HWND FoundProcessWindow = nullptr;

bool FindProcessWindowProc(mdlt::win::HWND window, mdlt::win::LPARAM processId)
{
  // Every window of the layer belongs to this process.
  if (mdlt::win::IsWindow(window) && processId == static_cast<mdlt::win::LPARAM>(getpid())) {
    FoundProcessWindow = window;
    return false;
  }
  return true;
}

bool EnumWindows(bool (*callback)(mdlt::win::HWND, mdlt::win::LPARAM), mdlt::win::LPARAM parameter)
{
  if (!callback)
    return false;
  // A callback's false ends the walk and is passed on, so with FindProcessWindowProc an answer of
  // false means found.
  for (mdlt::win::HWND window : mdlt::win::GetTopLevelWindows())
    if (mdlt::win::IsWindow(window) && !callback(window, parameter))
      return false;
  return true;
}
