// The INI engine against an independent reader: Python's configparser reads the same files.
#include "CIni.h"
#include "IniProfile.h"

#include "ChildProcess.h"
#include "Text1252.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// What configparser found: section -> key -> value, keys as written.
using Found = std::map<std::string, std::map<std::string, std::string>>;

std::string FromHex(const std::string &hex)
{
  if (hex == "-")
    return std::string();
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Runs the oracle on the files; std::nullopt (with `why`) when python3 cannot run.
std::optional<std::map<std::string, Found>> ReadWithConfigParser(const std::vector<std::string> &files,
                                                                 std::string &why)
{
  fs::path script = fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "ini_oracle.py";
  mdlt::ChildProcessOptions options;
  options.arguments = {"python3", script.string()};
  options.arguments.insert(options.arguments.end(), files.begin(), files.end());
  options.input = mdlt::ChildStream::Null;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  if (!child.Start(options, &why))
    return std::nullopt;
  std::string output, errors;
  if (!child.Communicate("", &output, &errors, 60000)) {
    why = "configparser did not finish in time";
    return std::nullopt;
  }
  if (child.ExitCode() != 0) {
    why = "configparser failed: " + errors;
    return std::nullopt;
  }
  std::map<std::string, Found> result;
  std::istringstream lines(output);
  std::string line, file;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag, a, b, c;
    words >> tag >> a >> b >> c;
    if (tag == "F")
      file = FromHex(a), result[file];
    else if (tag == "S")
      result[file][FromHex(a)];
    else if (tag == "K")
      result[file][FromHex(a)][FromHex(b)] = FromHex(c);
  }
  return result;
}

void WriteBytes(const fs::path &path, const std::string &bytes)
{
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Files in the syntax both readers define the same way. Left out on purpose, because the two
// read them differently: indented lines (configparser continues the previous value; Windows
// reads an entry), values in quotes (Windows drops one pair), lines without '=', a section or
// key written twice (Windows takes the first, configparser the last), blanks inside the
// brackets of a header, '#' remarks (Windows has none), entries before the first header, and
// section names that differ only by case (one section for Windows, two for configparser).
struct OracleCase {
  const char *name;
  std::string cp1252; // the file's bytes
};

const std::vector<OracleCase> &OracleCases()
{
  static const std::vector<OracleCase> cases = {
      {"plain", "[General]\r\nname=Modelith\r\ncount=42\r\n\r\n[Other]\r\nx=1\r\n"},
      {"blanks_around", "[S]\r\n  key  =  value with  inner  blanks  \r\nempty=\r\nmy key=v\r\n"},
      {"equals_in_value", "[S]\r\nk==v\r\nexpr=a=b=c\r\n"},
      {"remarks", "; head remark\r\n[S]\r\n;k=v\r\nk=v\r\n; tail\r\n[T]\r\n"},
      {"windows_1252", "[Accents]\r\ntitre=Fen\xEAtre \xE9 \xE0 \xE7 \x80 \x9C\r\n\xE9l\xE8ve=\xC9t\xE9\r\n"},
      {"header_remark", "[A] the first\r\nk=1\r\n[B]\r\nk=2\r\n"},
      {"lf_and_no_last_end", "[S]\nk=1\nj=2"},
      {"special_values",
       "[P]\r\npath=C:\\Program Files\\x;y\r\nurl=http://a/b?c=d&e=f\r\npct=100%\r\nbrackets=[x]\r\n"},
      {"rt_like", "[app]\r\nmdlt_view=3\r\n[renderer]\r\nkLight=50000\r\nambient_ao=0.5\r\nrenderer=1\r\n"
                  "[tone_mapper]\r\nexposure=1.2\r\n[T1]\r\nparam=\r\ntext=\r\n[T2]\r\nparam=gimp %s\r\ntext=Edit\r\n"},
  };
  return cases;
}

TEST(IniOracle, EngineReadsWhatConfigParserReads)
{
  fs::path dir = mdlt::testing::MakeTempDir("oracle");
  std::vector<std::string> files;
  for (const auto &c : OracleCases()) {
    files.push_back((dir / (std::string(c.name) + ".ini")).string());
    WriteBytes(files.back(), c.cp1252);
  }
  std::string why;
  auto oracle = ReadWithConfigParser(files, why);
  ASSERT_TRUE(oracle.has_value()) << "python3 configparser unavailable (tools/deps.sh installs python3): " << why;

  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const Found &theirs = (*oracle)[file];
    std::vector<std::string> sections = mdlt::ini::ProfileSectionNames(file);
    std::vector<std::string> theirSections;
    for (const auto &[name, keys] : theirs)
      theirSections.push_back(name);
    std::vector<std::string> ourSections = sections;
    std::sort(ourSections.begin(), ourSections.end());
    EXPECT_EQ(ourSections, theirSections);
    for (const auto &[section, keys] : theirs) {
      std::vector<std::string> ourKeys = mdlt::ini::ProfileKeyNames(file, section);
      std::sort(ourKeys.begin(), ourKeys.end());
      std::vector<std::string> theirKeys;
      for (const auto &[key, value] : keys) {
        theirKeys.push_back(key);
        EXPECT_EQ(mdlt::ini::ProfileGetString(file, section, key), value) << section << "/" << key;
      }
      EXPECT_EQ(ourKeys, theirKeys) << section;
    }
  }
}

TEST(IniOracle, ConfigParserReadsWhatCIniWrote)
{
  fs::path dir = mdlt::testing::MakeTempDir("oracle-write");
  std::string file = (dir / "written.ini").string();
  {
    CIni ini(file.c_str());
    ini.SetSection("renderer");
    ini.WriteInt("kLight", 50000);
    ini.WriteFloat("ambient_ao", 0.5f);
    ini.WritePrivateProfileString("title", "Fenêtre à l'été €");
    ini.WritePrivateProfileString("two_lines", "a\r\nb");
    ini.WritePrivateProfileString("gone", "x");
    ini.WritePrivateProfileString("gone", nullptr);
    ini.SetSection("doomed");
    ini.WritePrivateProfileString("k", "v");
    ini.WritePrivateProfileString(nullptr, nullptr);
    ini.SetSection("DIALOG");
    ini.Write("script1", "%d, %d %d|%d", 10, 20, 300, 200);
    ini.SetSection("renderer");
    ini.WriteInt("KLIGHT", 7); // same key, other case: replaces
  }
  std::string why;
  auto oracle = ReadWithConfigParser({file}, why);
  ASSERT_TRUE(oracle.has_value()) << "python3 configparser unavailable (tools/deps.sh installs python3): " << why;
  Found expected = {
      {"renderer", {{"kLight", "7"}, {"ambient_ao", "0.5"}, {"title", "Fenêtre à l'été €"}, {"two_lines", "a\\nb"}}},
      {"DIALOG", {{"script1", "10|20|300|200"}}},
  };
  EXPECT_EQ((*oracle)[file], expected);
}

} // namespace
