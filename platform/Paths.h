// Where things live: the program folder, the user's folders, the private temporary folder,
// Windows-style paths from documents and the case-insensitive lookup of program files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mdlt {

// ---------------------------------------------------------------------------------------------
// The program folder: the folder holding the program's data (resource INI, help, textures,
// database, plug-ins). Chosen in this order, first that is an existing folder:
//   1. $MODELITH_HOME when set and not empty (a diagnostic says so when it is not a folder);
//   2. <folder of the executable>/../share/modelith (an installed program);
//   3. the data folder of the source tree (a program run from its build tree);
//   4. the folder of the executable (nothing better exists; a diagnostic says so).
// The answer is absolute, lexically normal and has no trailing separator.

struct cProgramFolderSources {
  std::string homeOverride;             // value of $MODELITH_HOME, empty when unset
  std::filesystem::path executable;     // the running program (/proc/self/exe)
  std::filesystem::path sourceDataDir;  // <repository>/data_files, fixed at build time
};

// The sources of the running process.
cProgramFolderSources CurrentProgramFolderSources();

// Applies the rules above to `sources` (no caching); `why`, when given, receives which rule won.
std::filesystem::path FindProgramDataDir(const cProgramFolderSources &sources, std::string *why = nullptr);

// The program folder of this process, found once at the first call.
const std::filesystem::path &ProgramDataDir();
// Whether it is an installed program's (rule 2): a folder of the system, never written at run time.
bool ProgramDataDirInstalled();

// ---------------------------------------------------------------------------------------------
// The user's folders (XDG base directories): $XDG_CONFIG_HOME/modelith, $XDG_DATA_HOME/modelith,
// $XDG_CACHE_HOME/modelith, defaulting to ~/.config, ~/.local/share and ~/.cache. A relative
// XDG value is ignored, as the XDG rules say. These only compute the path; CreatePrivateDirs
// makes it when a caller is about to write there.
std::filesystem::path UserConfigDir();
std::filesystem::path UserDataDir();
std::filesystem::path UserCacheDir();

// The user's documents folder, where the user's own files start: XDG_DOCUMENTS_DIR of
// user-dirs.dirs (in $XDG_CONFIG_HOME or ~/.config) when it names an existing folder other than
// the home folder, else ~/Documents when it exists, else the home folder (empty without one).
std::filesystem::path UserDocumentsDir();

// Creates `dir` and its missing parents with mode 0700. Existing folders keep their mode.
// True when `dir` is an existing folder afterwards.
bool CreatePrivateDirs(const std::filesystem::path &dir);

// ---------------------------------------------------------------------------------------------
// The per-user temporary folder: <$TMPDIR or /tmp>/modelith-<uid>, mode 0700.

// What CheckPrivateDir found (or did) at a folder that must belong to one user alone.
enum class PrivateDirState {
  Created,             // did not exist; made with mode 0700
  Ready,               // a real folder of the owner with no access for others
  Tightened,           // the owner's folder, readable by others but writable by nobody else: now 0700
  RefusedSymlink,      // the name is a symbolic link: never followed
  RefusedNotFolder,    // the name is a file or something else
  RefusedOwner,        // the folder belongs to another user
  RefusedOpenToOthers, // the owner's folder but others could write into it: its contents are not trusted
  Failed,              // the folder could not be made or examined
};

// True for the states in which the folder may be used.
bool IsUsable(PrivateDirState state);

// Makes sure `dir` is a folder private to user `ownerUid`, creating it when missing. Never
// follows a symbolic link at `dir` and never deletes anything.
PrivateDirState CheckPrivateDir(const std::filesystem::path &dir, unsigned ownerUid);

// The temporary folder of user `ownerUid` below `base`: base/modelith-<uid> when CheckPrivateDir
// accepts it; otherwise (another user's folder, a symlink, a folder others could write into) a
// fresh base/modelith-<uid>-XXXXXX made by mkdtemp, with a diagnostic. Empty when neither works.
std::optional<std::filesystem::path> MakeUserTempDir(const std::filesystem::path &base, unsigned ownerUid);

// The temporary folder of the current user below $TMPDIR (when absolute) or /tmp, checked at
// every call; a fall-back folder chosen once is kept for the rest of the process.
std::optional<std::filesystem::path> UserTempDir();

// ---------------------------------------------------------------------------------------------
// Paths written by the Windows program (documents, scripts, INI files).

// Turns a path as documents and scripts write it into a '/' path:
//  - every '\' becomes '/', and runs of separators collapse into one (a UNC "\\host\share\f"
//    becomes "/host/share/f": there are no network shares by that name here);
//  - a drive prefix "C:" is removed (its letter goes to `drive` when given, else 0): "C:\a\b"
//    becomes the absolute "/a/b" and the drive-relative "C:a" the relative "a"; there are no
//    drives, so the caller decides where to look for such a file (usually by its name);
//  - a trailing separator is dropped except for the root "/";
//  - "." and ".." are kept: resolving them lexically would be wrong across symbolic links.
std::string NormalizePath(std::string_view path, char *drive = nullptr);

// Finds `relative` (any separators, see NormalizePath) below `folder` the way Windows would:
// each component is taken as it stands when it exists, otherwise the entry of that folder that
// equals it without regard to case (the smallest by bytes when several do, so the answer does not
// depend on the order of the directory). An absolute `relative` is searched from "/". Symbolic
// links are followed, a loop counts as a missing entry. Empty when nothing matches.
std::optional<std::filesystem::path> FindFileNoCase(const std::filesystem::path &folder, std::string_view relative);

// FindFileNoCase below the program folder: "MDLT5_RES.INI" finds mdlt5_res.ini.
std::optional<std::filesystem::path> FindProgramFile(std::string_view relative);

// ---------------------------------------------------------------------------------------------
// Paths typed by the user (command lines), taken in the folder the user was in.

// `path` made absolute against `folder` (an absolute folder, usually the caller's working folder
// before the program moved): an absolute or empty path stays as it is; "." parts go; a path with
// ".." parts is resolved through the file system (symbolic links before a ".." decide where it
// leads), as far as it exists.
std::string AbsolutePathFrom(const std::filesystem::path &folder, const std::string &path);

} // namespace mdlt
