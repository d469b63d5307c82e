// Where an INI file named by the Windows program is read and written on this system.
#pragma once

#include <string>
#include <string_view>

namespace mdlt::ini {

// The two folders the rules below use.
struct IniFolders {
  std::string programFolder; // the program folder (read-only once installed)
  std::string userFolder;    // the user's configuration folder (stands for the Windows folder too)
};

// The folders of the running program: ProgramFolder() and the platform's UserConfigDir().
IniFolders CurrentIniFolders();

struct IniPaths {
  std::string read;  // the file to read now
  std::string write; // the file a write goes to (the read file becomes its starting text)
};

// Rules, after backslashes became '/' (NormalizePath):
// - a bare name ("Modelith.INI") is the Windows folder's file: the user folder's;
// - a relative path with a folder is taken from the current folder, as the Windows profile
//   functions do, and then follows the rules for absolute paths;
// - a file in the program folder is the user's own copy in the user folder, at the same place
//   below it ("<program>/RT.INI" is "<user>/RT.INI"): it is read from there when that copy
//   exists, else from the program folder, and written there, so the first write copies the
//   program folder's file with the change into the user folder;
// - any other path is used as it stands.
// An existing file whose name differs only by case is taken in place of a missing exact name.
IniPaths ResolveIniPaths(std::string_view name, const IniFolders &folders);

} // namespace mdlt::ini
