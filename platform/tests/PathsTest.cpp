// The program folder, user folders, the private temporary folder and Windows-style paths.
#include "Paths.h"

#include "CaseFold.h"
#include "TraceCapture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mdlt {
namespace {

using testing::cTraceCapture;
using testing::MakeTempDir;
using testing::ScopedEnv;

// The file holds its own name as content, so it is never empty. The temporary stream is closed at
// the end of the statement, so the data is on disk before the caller goes on; an existing file is
// overwritten.
void Touch(const fs::path &p)
{
  fs::create_directories(p.parent_path());
  std::ofstream(p) << p.filename().string();
}

unsigned ModeOf(const fs::path &p)
{
  // Zeroed first, because a failed lstat is only a non-fatal failure here: the function then still
  // returns a defined value, 0.
  struct stat st{};
  // lstat, not stat, so a symbolic link reports its own mode and not that of its target; the
  // refusal tests below depend on this.
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
  // comparing with 0700u also proves that none of those three is set.
  return st.st_mode & 07777;
}

// ---------------------------------------------------------------------------------------------
// NormalizePath

struct NormalCase {
  const char *in;
  const char *out;
  // The letter as written, with its case kept, or 0 when the path names no drive.
  char drive;
};
// GoogleTest finds this by argument-dependent lookup and names the failing input with it;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const NormalCase &c, std::ostream *os) { *os << '"' << c.in << '"'; }

class NormalizePathCases : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalizePathCases, TurnsWindowsPathsIntoSlashPaths)
{
  const NormalCase &c = GetParam();
  // Starts as a value no case expects, so the cases with drive 0 prove that NormalizePath writes
  // the result even when there is no drive.
  char drive = 'x';
  EXPECT_EQ(NormalizePath(c.in, &drive), c.out);
  EXPECT_EQ(drive, c.drive);
}

// For "C:\\Apps\\Modelith\\" the drive is split off, backslashes become slashes and the trailing
// one goes, giving "/Apps/Modelith" and 'C'. Without a separator after the colon the rest stays
// relative, so "d:plans\\a.320" gives "plans/a.320". Runs of mixed separators shrink to one, but a
// lone separator survives as the root.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalizePathCases,
    ::testing::Values(NormalCase{"textures\\wood.jpg", "textures/wood.jpg", 0},
                      NormalCase{"C:\\Apps\\Modelith\\", "/Apps/Modelith", 'C'},
                      NormalCase{"d:plans\\a.320", "plans/a.320", 'd'},        // drive-relative
                      NormalCase{"\\\\server\\share\\f.lua", "/server/share/f.lua", 0}, // UNC
                      NormalCase{"a//b\\\\c/\\", "a/b/c", 0},
                      NormalCase{"..\\lib\\.\\x.lua", "../lib/./x.lua", 0},     // dots are kept
                      NormalCase{"/", "/", 0}, NormalCase{"\\", "/", 0}, NormalCase{"C:\\", "/", 'C'},
                      NormalCase{"C:", "", 'C'}, NormalCase{"", "", 0},
                      NormalCase{"1:\\x", "1:/x", 0},                           // not a drive letter
                      NormalCase{"caf\xC3\xA9\\menu.ini", "caf\xC3\xA9/menu.ini", 0}));

// ---------------------------------------------------------------------------------------------
// Case-insensitive lookup

class FindFileNoCaseTest : public ::testing::Test {
protected:
  // GoogleTest runs this once per test suite, so the plain tests and the parameterized ones each
  // get a tree of their own. Tests within a suite share it and must only read it.
  static void SetUpTestSuite()
  {
    root = new fs::path(MakeTempDir("nocase"));
    // Names that differ only in case need a case-sensitive file system: elsewhere the "dup" files
    // would merge, and "mixed/sub" could not be a file while "mixed/SUB" is a folder.
    for (const char *f : {"mdlt5_res.ini", "Textures/Wood.JPG", "dup/abc.txt", "dup/Abc.txt", "dup/ABC.txt",
                          "exact/File.txt", "exact/FILE.TXT", "mixed/sub", "mixed/SUB/x.txt",
                          "mat\xC3\xA9riaux/bois.txt", "\xC5\x93uvre/a.txt"})
      Touch(*root / f);
    // A relative link target is resolved from the folder that holds the link, so "loop" leads to
    // itself. Lookups through such links must end with no result instead of running on or
    // throwing.
    fs::create_directory_symlink("loop", *root / "loop");      // a link to itself
    fs::create_directory_symlink("pong", *root / "ping");       // two links pointing at each other
    fs::create_directory_symlink("ping", *root / "pong");
    fs::create_directory_symlink("Textures", *root / "linked"); // an ordinary link is followed
  }
  // Frees the path object only; the files on disk are not removed here.
  static void TearDownTestSuite() { delete root; }
  static fs::path *root;
};
fs::path *FindFileNoCaseTest::root = nullptr;

struct LookupCase {
  const char *query;
  const char *found; // relative to the folder; null when nothing may be found
};
void PrintTo(const LookupCase &c, std::ostream *os) { *os << '"' << c.query << '"'; }

// Takes the parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class FindFileNoCaseCases : public FindFileNoCaseTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(FindFileNoCaseCases, FindsWhatWindowsWouldFind)
{
  const LookupCase &c = GetParam();
  const std::optional<fs::path> found = FindFileNoCase(*root, c.query);
  if (!c.found) {
    // The streamed operand is evaluated only when the expectation fails, which is when the
    // optional holds a value, so the dereference is valid.
    EXPECT_FALSE(found) << *found;
    return;
  }
  ASSERT_TRUE(found);
  // A purely textual comparison: links and ".." stay as the lookup returned them, so the case can
  // require "linked/Wood.JPG" and not the link's target. The folder itself comes out as ".".
  EXPECT_EQ(found->lexically_relative(*root).string(), c.found);
}

// For "dup/aBC.TXT" three names match and none exactly, so the lowest bytes win: 'A' (0x41) sorts
// before 'a', then 'B' (0x42) before 'b', which leaves "ABC.txt". In "mixed/sub/X.TXT" the exact
// match "sub" is a file and cannot be entered, so the search takes "SUB" instead.
INSTANTIATE_TEST_SUITE_P(
    Paths, FindFileNoCaseCases,
    ::testing::Values(LookupCase{"MDLT5_RES.INI", "mdlt5_res.ini"},
                      LookupCase{"textures\\wood.jpg", "Textures/Wood.JPG"},
                      LookupCase{"TEXTURES\\", "Textures"},
                      // several spellings: the exact one, else the smallest by bytes
                      LookupCase{"dup/abc.txt", "dup/abc.txt"}, LookupCase{"dup/aBC.TXT", "dup/ABC.txt"},
                      LookupCase{"exact/File.txt", "exact/File.txt"}, LookupCase{"exact/file.txt", "exact/FILE.TXT"},
                      // "sub" exists as a file, but the path needs a folder there
                      LookupCase{"mixed/sub/X.TXT", "mixed/SUB/x.txt"}, LookupCase{"MIXED/SUB", "mixed/SUB"},
                      LookupCase{"MAT\xC3\x89RIAUX/BOIS.TXT", "mat\xC3\xA9riaux/bois.txt"}, // É
                      LookupCase{"\xC5\x92UVRE/A.TXT", "\xC5\x93uvre/a.txt"},              // Œ
                      LookupCase{".\\textures\\..\\Mdlt5_Res.ini", "Textures/../mdlt5_res.ini"},
                      LookupCase{"LINKED/wood.jpg", "linked/Wood.JPG"},
                      LookupCase{"", "."}, // the folder itself
                      LookupCase{"missing.ini", nullptr}, LookupCase{"textures/missing.jpg", nullptr},
                      LookupCase{"mdlt5_res.ini/x", nullptr}, // a file is no folder
                      LookupCase{"loop", nullptr}, LookupCase{"LOOP/x.txt", nullptr},
                      LookupCase{"PING/a", nullptr}));

TEST_F(FindFileNoCaseTest, SearchesAnAbsolutePathFromTheRoot)
{
  std::string query = (*root / "TEXTURES" / "wood.jpg").string();
  // The starting folder does not exist, so a match shows that it plays no part when the query is
  // absolute.
  const std::optional<fs::path> found = FindFileNoCase("/nowhere", query);
  ASSERT_TRUE(found);
  // Compares the identity of the files, not the spelling of the two paths.
  EXPECT_TRUE(fs::equivalent(*found, *root / "Textures" / "Wood.JPG"));
}

TEST(CaseFold, FoldsTheLettersWindowsFolds)
{
  EXPECT_TRUE(EqualsNoCase("WALLS_Hash", "walls_hash"));
  // The first three capitals differ from their small letters by 0x20 in the last byte, but Ÿ (C5
  // B8) and ÿ (C3 BF) differ in both bytes, so a fixed offset is not enough.
  EXPECT_TRUE(EqualsNoCase("\xC3\x80\xC3\x89\xC3\x9E\xC5\xB8", "\xC3\xA0\xC3\xA9\xC3\xBE\xC3\xBF")); // ÀÉÞŸ / àéþÿ
  // These two are exactly 0x20 apart, like a real letter pair, so folding the whole range by
  // offset would wrongly make them equal.
  EXPECT_FALSE(EqualsNoCase("\xC3\x97", "\xC3\xB7")); // × and ÷ are no letters
  EXPECT_FALSE(EqualsNoCase("abc", "abd"));
  // E9 would open a three-byte sequence and C3 a two-byte one, but neither has its continuation
  // bytes. Both pass through unchanged while the 'A' before them still folds.
  EXPECT_EQ(FoldCase("A\xE9\xC3"), "a\xE9\xC3"); // stray bytes are kept
}

// Every ASCII byte folds by hand's rule (A-Z to a-z, nothing else), alone, in a plain ASCII text
// and in one that also holds a folded capital beyond ASCII.
TEST(CaseFold, FoldsEveryAsciiByteOnlyFromAToZ)
{
  std::string ascii, folded;
  // Starts at 0, so the joined text begins with a zero byte; it is compared as std::string by
  // length, and folding must not stop there.
  for (int c = 0; c < 128; ++c) {
    const char byte = static_cast<char>(c), lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    EXPECT_EQ(FoldCase(std::string(1, byte)), std::string(1, lower)) << c;
    ascii += byte;
    folded += lower;
  }
  EXPECT_EQ(FoldCase(ascii), folded);
  EXPECT_EQ(FoldCase(ascii + "\xC3\x80" + ascii), folded + "\xC3\xA0" + folded); // ascii, \u00C0, ascii
}

// ---------------------------------------------------------------------------------------------
// Program folder

struct ProgramFolderLayout {
  fs::path prefix = MakeTempDir("prefix");
  // Only the parent is created. The data folder itself is left missing, so that the first step of
  // the test finds no candidate at all.
  fs::path source = MakeTempDir("source") / "data_files";
  cProgramFolderSources sources;
  ProgramFolderLayout()
  {
    Touch(prefix / "bin" / "modelith");
    sources.executable = prefix / "bin" / "modelith";
    sources.sourceDataDir = source;
  }
};

TEST(ProgramFolder, PrefersTheOverrideThenTheInstallThenTheSourceTree)
{
  // Candidates are added from the weakest to the strongest and none is removed, so each step shows
  // the new one winning over those already there.
  ProgramFolderLayout layout;
  std::string why;
  // Nothing exists: the executable's folder, with a diagnostic.
  {
    cTraceCapture diagnostics;
    EXPECT_EQ(FindProgramDataDir(layout.sources, &why), layout.prefix / "bin");
    EXPECT_NE(diagnostics.Text().find("no data folder"), std::string::npos);
  }
  // Run from the build tree: the source tree's data folder.
  fs::create_directories(layout.source);
  EXPECT_EQ(FindProgramDataDir(layout.sources, &why), layout.source);
  EXPECT_EQ(why, "source tree");
  // Installed: <prefix>/share/modelith, written without "..".
  fs::create_directories(layout.prefix / "share" / "modelith");
  // Compared as strings, which is stricter than comparing paths: a doubled separator would fail
  // here too.
  EXPECT_EQ(FindProgramDataDir(layout.sources, &why).string(), (layout.prefix / "share" / "modelith").string());
  EXPECT_EQ(why, "installed");
  // The override wins, without its trailing separator.
  const fs::path home = MakeTempDir("home");
  layout.sources.homeOverride = home.string() + "/";
  EXPECT_EQ(FindProgramDataDir(layout.sources, &why).string(), home.string());
  EXPECT_EQ(why, "MODELITH_HOME");
  // An override that is no folder is reported and passed over.
  layout.sources.homeOverride = (home / "missing").string();
  cTraceCapture diagnostics;
  // The source tree's folder still exists as well, so this also shows that a rejected override
  // falls back to the next in order, the installed folder.
  EXPECT_EQ(FindProgramDataDir(layout.sources, &why), layout.prefix / "share" / "modelith");
  EXPECT_NE(diagnostics.Text().find("MODELITH_HOME"), std::string::npos);
}

TEST(ProgramFolder, TestsRunWithTheSourceTreesDataFolder)
{
  if (std::getenv("MODELITH_HOME"))
    GTEST_SKIP() << "MODELITH_HOME is set for this run";
  // The test binary knows the source tree's shared test data folder; the data folder is its sibling.
  const fs::path expected = fs::path(MDLT_TESTDATA_DIR).parent_path() / "data_files";
  // The expected path is normalized because parent_path works on the text alone and keeps any ".."
  // that the build put into the macro.
  EXPECT_EQ(ProgramDataDir(), expected.lexically_normal());
  // Asked for in a different case than the file on disk, so the result must carry the real
  // spelling, "README.txt".
  const std::optional<fs::path> readme = FindProgramFile("readme.TXT");
  ASSERT_TRUE(readme);
  EXPECT_EQ(readme->filename(), "README.txt");
}

// ---------------------------------------------------------------------------------------------
// User folders

TEST(UserFolders, FollowXdgAndIgnoreRelativeValues)
{
  const fs::path home = MakeTempDir("userhome");
  ScopedEnv h("HOME", home.c_str());
  {
    // Nothing here creates folders below /x: the results follow from the variables alone. The
    // inner scope ends these settings before the second half sets its own.
    ScopedEnv c("XDG_CONFIG_HOME", "/x/config"), d("XDG_DATA_HOME", "/x/data"), k("XDG_CACHE_HOME", "/x/cache");
    EXPECT_EQ(UserConfigDir(), "/x/config/modelith");
    EXPECT_EQ(UserDataDir(), "/x/data/modelith");
    EXPECT_EQ(UserCacheDir(), "/x/cache/modelith");
  }
  // Three ways of giving no usable value: relative, null and empty. Each must lead to the default
  // below HOME.
  ScopedEnv c("XDG_CONFIG_HOME", "relative/config"), d("XDG_DATA_HOME", nullptr), k("XDG_CACHE_HOME", "");
  EXPECT_EQ(UserConfigDir(), home / ".config" / "modelith");
  EXPECT_EQ(UserDataDir(), home / ".local/share" / "modelith");
  EXPECT_EQ(UserCacheDir(), home / ".cache" / "modelith");
}

TEST(UserFolders, DocumentsFollowUserDirsThenDocumentsThenHome)
{
  const fs::path home = MakeTempDir("docshome");
  const fs::path config = home / "cfg";
  fs::create_directories(config);
  // The configuration folder is redirected too, so that the user-dirs.dirs written below is the
  // one read, not that of the user running the tests.
  ScopedEnv h("HOME", home.c_str()), c("XDG_CONFIG_HOME", config.c_str());
  // Opening truncates the file and the temporary stream closes it at once, so each case is read
  // with its own text only.
  const auto dirs = [&](const std::string &line) { std::ofstream(config / "user-dirs.dirs") << line << "\n"; };
  EXPECT_EQ(UserDocumentsDir(), home) << "nothing set and no Documents folder";
  fs::create_directories(home / "Documents");
  EXPECT_EQ(UserDocumentsDir(), home / "Documents");
  fs::create_directories(home / "Dokumente");
  fs::create_directories(home / "abs");
  struct Case {
    std::string line;
    fs::path expected;
  };
  // Both "Documents" and "abs" exist by now, so a wrong reading shows: if the commented line or
  // the desktop entry counted, the second case would give "abs". Values that are missing, relative
  // or the home folder itself fall back to "Documents".
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"", home / "Dokumente"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/abs\"\nXDG_DESKTOP_DIR=\"$HOME/abs\"", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"" + (home / "abs").string() + "\"", home / "abs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/missing\"", home / "Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"", home / "Documents"}, // the home folder itself: not a choice
      {"XDG_DOCUMENTS_DIR=\"relative\"", home / "Documents"},
  };
  for (const Case &k : cases) {
    dirs(k.line);
    // The expected folder changes from case to case within one process, so the answer must not be
    // remembered between calls.
    EXPECT_EQ(UserDocumentsDir(), k.expected) << k.line;
  }
}

TEST(UserPaths, CommandLinePathsAreTakenInTheCallersFolder)
{
  const fs::path root = MakeTempDir("callerpaths");
  fs::create_directories(root / "real" / "work");
  fs::create_directories(root / "here");
  fs::create_symlink(root / "real" / "work", root / "link");
  Touch(root / "real" / "doc.320");
  struct Case {
    std::string path;
    fs::path expected;
  };
  const fs::path caller = root / "here";
  // In the last case "../link" is a link to real/work, so the ".." after it leads to "real" and
  // the result is real/doc.320. Cancelling "link/.." as text would give doc.320 directly below the
  // root, which does not exist. The other cases name files that need not exist, and an empty path
  // stays empty.
  const Case cases[] = {
      {"doc.320", caller / "doc.320"},
      {"./sub/./doc.320", caller / "sub" / "doc.320"},
      {"/abs/doc.320", "/abs/doc.320"},
      {"", ""},
      // ".." after a symbolic link leads where the link points, as the kernel would take it.
      {"../link/../doc.320", fs::canonical(root / "real" / "doc.320")},
  };
  for (const Case &k : cases)
    EXPECT_EQ(AbsolutePathFrom(caller, k.path), k.expected.string()) << k.path;
}

TEST(UserFolders, AreCreatedPrivateOnDemand)
{
  const fs::path base = MakeTempDir("private");
  const fs::path dir = base / "a" / "b" / "modelith";
  EXPECT_TRUE(CreatePrivateDirs(dir));
  // The parents created on the way must be private as well, not just the last folder.
  EXPECT_EQ(ModeOf(base / "a"), 0700u);
  EXPECT_EQ(ModeOf(dir), 0700u);
  EXPECT_TRUE(CreatePrivateDirs(dir)); // existing is fine
  Touch(base / "file");
  // A regular file stands where a folder is needed; this must come back as false, not as an
  // exception.
  EXPECT_FALSE(CreatePrivateDirs(base / "file" / "below"));
}

// ---------------------------------------------------------------------------------------------
// Private temporary folder

TEST(TempFolder, IsMadePrivateAndReused)
{
  const fs::path base = MakeTempDir("tmpbase");
  const unsigned uid = geteuid();
  const std::optional<fs::path> dir = MakeUserTempDir(base, uid);
  ASSERT_TRUE(dir);
  // The user id is part of the name, so users sharing one base folder do not collide: id 1000
  // gives "modelith-1000".
  EXPECT_EQ(*dir, base / ("modelith-" + std::to_string(uid)));
  EXPECT_EQ(ModeOf(*dir), 0700u);
  EXPECT_EQ(CheckPrivateDir(*dir, uid), PrivateDirState::Ready);
  // The second call must accept the existing folder and return the same path, not make a fresh
  // one.
  EXPECT_EQ(MakeUserTempDir(base, uid), dir);
}

TEST(TempFolder, OfTheProcessLiesBelowTmpdir)
{
  const std::optional<fs::path> dir = UserTempDir();
  ASSERT_TRUE(dir);
  // Needs TMPDIR to be set in the test process, since the result of getenv goes straight into a
  // path.
  EXPECT_EQ(dir->parent_path(), fs::path(std::getenv("TMPDIR")));
  EXPECT_EQ(ModeOf(*dir), 0700u);
}

TEST(TempFolder, ReadableByOthersIsTightened)
{
  const fs::path dir = MakeTempDir("tighten") / "t";
  fs::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  // Mode 0755 lets others read but not write, so nobody else could have put anything inside; the
  // folder is kept and its mode cut to 0700. Contrast 0777 below, which is refused.
  EXPECT_EQ(CheckPrivateDir(dir, geteuid()), PrivateDirState::Tightened);
  EXPECT_EQ(ModeOf(dir), 0700u);
}

// A folder others could write into, a symlink, another user's folder or a file at the name:
// the folder is left alone and a fresh private one is used instead.
struct RefusalCase {
  // Becomes the last part of the test's name, so it must be unique and consist of letters, digits
  // or underscores.
  const char *name;
  PrivateDirState state;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class TempFolderRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TempFolderRefusals, LeaveTheNameAloneAndUseAFreshFolder)
{
  const RefusalCase &c = GetParam();
  const fs::path base = MakeTempDir("refuse");
  unsigned uid = geteuid();
  const fs::path dir = base / ("modelith-" + std::to_string(uid));
  // The target of the symbolic link. It is ours and gets mode 0700, so it would pass every check
  // if the link were followed; the refusal must come from the link itself.
  const fs::path elsewhere = MakeTempDir("target");
  ::chmod(elsewhere.c_str(), 0700);
  switch (c.state) {
  case PrivateDirState::RefusedOpenToOthers:
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0777);
    break;
  case PrivateDirState::RefusedSymlink: fs::create_directory_symlink(elsewhere, dir); break;
  case PrivateDirState::RefusedNotFolder: Touch(dir); break;
  case PrivateDirState::RefusedOwner:
    // The folder is ours; asking on behalf of another user makes it "someone else's".
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0700);
    // Works for every user, with or without root rights, because only the id asked about differs
    // from the owner.
    EXPECT_EQ(CheckPrivateDir(dir, uid + 1), PrivateDirState::RefusedOwner);
    if (uid == 0) {
      // As root the real thing can be arranged too.
      ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    } else {
      // Returns from the test, so for an ordinary user the check just above is all that this case
      // verifies.
      GTEST_SKIP() << "only root can give a folder to another user";
    }
    break;
  // A state added to the list without a setup here fails at once instead of running the checks
  // against a missing folder.
  default: FAIL();
  }
  // Taken after the setup and before either call, so the later comparison covers both
  // CheckPrivateDir and MakeUserTempDir. For the symbolic link it is the mode of the link.
  const unsigned before = ModeOf(dir);
  EXPECT_EQ(CheckPrivateDir(dir, uid), c.state);

  cTraceCapture diagnostics;
  const std::optional<fs::path> used = MakeUserTempDir(base, uid);
  ASSERT_TRUE(used);
  EXPECT_NE(*used, dir);
  // The replacement lies beside the refused name, in the same base folder.
  EXPECT_EQ(used->parent_path(), base);
  EXPECT_EQ(ModeOf(*used), 0700u);
  // The message must name the refused path, so that the user can find what stands in the way.
  EXPECT_NE(diagnostics.Text().find(dir.string()), std::string::npos) << diagnostics.Text();
  EXPECT_EQ(ModeOf(dir), before); // untouched
  EXPECT_EQ(ModeOf(elsewhere), 0700u);
  // Neither the mode nor the contents of the link's target may change, which shows that nothing
  // was created through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The generator replaces the numeric suffix, so a failure reads for example ".../Symlink" instead
// of ".../1".
INSTANTIATE_TEST_SUITE_P(Paths, TempFolderRefusals,
                         ::testing::Values(RefusalCase{"OpenToOthers", PrivateDirState::RefusedOpenToOthers},
                                           RefusalCase{"Symlink", PrivateDirState::RefusedSymlink},
                                           RefusalCase{"File", PrivateDirState::RefusedNotFolder},
                                           RefusalCase{"OtherOwner", PrivateDirState::RefusedOwner}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace mdlt
