// The ".320" project file: its envelope (header, fonts, one record per page, textures) written
// from and read into the main window, and read into groups without any window.
#pragma once

#include <cstdint>
#include <string>

class cMainWin;
class cVirtualArc;
class cAtomList;

inline constexpr int32_t kProjectMagic = 0x54326798;
inline constexpr int32_t kProjectVersion = 9001;
// A version value read as current, without the newer-version notice and without texture flag.
inline constexpr int32_t kProjectVersionSpecial = 0x50000001;
// Files above this version carry the texture flag.
inline constexpr int32_t kProjectVersionTextureFlag = 5914;
// Versions up to this one are suspicious.
inline constexpr int32_t kProjectVersionOld = 5000;
inline constexpr size_t kPageNameWritten = 62; // characters of a page name written
inline constexpr size_t kPageNameKept = 40;    // characters of a page name read

// The version of the project being read (0 outside a read).
extern int32_t ReadingProjectVersion;

// The name a page is written under: its first 62 characters (never half a character).
std::string PageNameForFile(const std::string &name);

// Writes the whole project; false at the first failed write, `problem` then says what failed
// (a page that cannot write its record is named). Unused fonts are dropped from the table first
// (the first font of the table always stays).
bool WriteProject(cMainWin &main, cVirtualArc &arc, bool withTextures, std::string *problem = nullptr);

struct cProjectReadResult {
  bool ok = false;      // the project replaced the open one (possibly damaged)
  bool damaged = false; // the page list or the texture block could not be read whole
  std::string problem;  // what failed, for the user
  int32_t version = 0;
};
// Replaces the open project by the archive's. Not ok when the header or the font table cannot be
// read or the user declines a suspicious header (every page is closed then). A damaged page list
// keeps the pages read so far and answers ok and damaged.
cProjectReadResult ReadProject(cMainWin &main, cVirtualArc &arc);

// Reads a project's pages without windows and adds, for each 2D or 3D page, a group named after
// the page (30 characters, upper case, class word = the kind) holding its elements, at the head
// of `group`'s children. The project's own fonts do not change, nor does the element serial
// counter: the elements read are numbered after those of the open project. False for a bad header, an
// unknown kind or a page record that fails (the groups read so far stay). A file of a newer
// version is told to the user unless `tellNewer` is false.
bool ReadDocumentElements(cVirtualArc &arc, cAtomList &group, bool tellNewer = true);

// Gives scripts the element kind "FILE": Atom("FILE", path) is a group of the groups that
// ReadDocumentElements makes of the project file at `path`, or nil when the file cannot be read or
// holds no 2D or 3D page.
void InstallProjectFileAtomKind();
