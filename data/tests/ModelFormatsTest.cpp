// The model formats of the import and export dialogs: the filter's form, and the library's lists
// checked against the library's own command-line tool.
#include "FileDialogs.h"
#include "ModelFormats.h"

#include "ToolOutput.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

std::vector<std::string> Lines(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      lines.push_back(line);
  return lines;
}

TEST(ModelFormatsTest, ImportFilterSplitsExtensionsAndSortsTheEntries)
{
  struct Case {
    std::vector<cModelImporter> importers;
    std::vector<FileFilter> expected;
  } cases[] = {
      {{}, {{"Others... (*.*)", "*.*"}}},
      {{{"Zeta", "zz"}, {"Alpha Mesh", "obj  mtl"}, {"Alpha", "3ds"}},
       {{"Others... (*.*)", "*.*"},
        {"Alpha (.3ds)", "*.3ds"},
        {"Alpha Mesh (.mtl)", "*.mtl"},
        {"Alpha Mesh (.obj)", "*.obj"},
        {"Zeta (.zz)", "*.zz"}}},
      // Byte order: upper case before lower case; an importer without extensions adds nothing.
      {{{"b", "x"}, {"B", "x"}, {"None", ""}}, {{"Others... (*.*)", "*.*"}, {"B (.x)", "*.x"}, {"b (.x)", "*.x"}}},
  };
  for (const Case &c : cases) {
    const std::string filter = ImportFilterOf(c.importers);
    EXPECT_EQ(ParseFileFilter(filter), c.expected);
    ASSERT_GE(filter.size(), 3u);
    EXPECT_EQ(filter.substr(filter.size() - 3), std::string(3, '\0')) << "ends with the empty entry";
    EXPECT_EQ(filter.find('|'), std::string::npos);
  }
}

TEST(ModelFormatsTest, LibraryListsAgreeWithTheLibrarysOwnTool)
{
  // Every extension the tool lists is offered, and nothing else.
  std::set<std::string> expected;
  std::istringstream listed(ToolOutput({"/usr/bin/assimp", "listext"}));
  for (std::string pattern; std::getline(listed, pattern, ';');) {
    while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == '\r'))
      pattern.pop_back();
    if (!pattern.empty())
      expected.insert(pattern);
  }
  ASSERT_GT(expected.size(), 20u);
  std::set<std::string> offered;
  for (const auto &[description, patterns] : ParseFileFilter(BuildImportFilter()))
    if (patterns != "*.*")
      offered.insert(patterns);
  EXPECT_EQ(offered, expected);

  // Export formats in the tool's order, each with the tool's extension and description.
  const std::vector<std::string> ids = Lines(ToolOutput({"/usr/bin/assimp", "listexport"}));
  const auto formats = LibraryModelExportFormats();
  ASSERT_EQ(formats.size(), ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    const std::vector<std::string> info = Lines(ToolOutput({"/usr/bin/assimp", "exportinfo", ids[i]}));
    ASSERT_EQ(info.size(), 3u) << ids[i];
    EXPECT_EQ(formats[i].second, info[1]) << ids[i];
    EXPECT_EQ(formats[i].first, info[2]) << ids[i];
  }
}

TEST(ModelFormatsTest, InstalledListsReachTheImportAndExportDialogs)
{
  InstallModelFormatLists();
  cDlgChooseIMPORT dialog;
  const std::vector<FileFilter> filter = ParseFileFilter(dialog.GetFilter());
  ASSERT_GT(filter.size(), 20u);
  EXPECT_EQ(filter.front(), (FileFilter{"Others... (*.*)", "*.*"}));
  // Export: the program's own OBJ and DXF writers, then the library's formats in its order.
  const auto formats = LibraryModelExportFormats();
  ASSERT_FALSE(formats.empty());
  cDlgChooseEXPORT exporter;
  const std::vector<FileFilter> exports = ParseFileFilter(exporter.GetFilter());
  ASSERT_EQ(exports.size(), 2 + formats.size());
  EXPECT_EQ(exports[1], (FileFilter{"Autocad.DXF", "*.DXF"}));
  EXPECT_EQ(exports[2], (FileFilter{formats[0].first + " ( ." + formats[0].second + " )", "*." + formats[0].second}));
  SetImportFilterBuilder({});
  SetExportFormatLister({});
}

} // namespace
