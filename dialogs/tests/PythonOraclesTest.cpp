// The table dialog's written text, the points report and the colour-by-name selection against
// reference programs in Python (dialogs/tests/oracles): a reader of table texts written apart from
// the element's, shapely's lengths and areas, and fnmatch with ASCII case folding. Debian's python3
// with python3-shapely runs them (tools/deps.sh installs both).
#include "ColorByNameDialog.h"
#include "Element2DDialogs.h"
#include "InfoTextDialogs.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cAtomTable2D.h"
#include "cVertex.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

// Runs the oracle script with `input` on its standard input; its standard output, or nullopt (with
// a failure) when it could not run.
std::optional<std::string> Oracle(const char *script, const std::string &input)
{
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mdlt_oracle_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path in = dir / "input";
  std::ofstream(in, std::ios::binary) << input;
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command = python + " '" + MDLT_FOLDER_SOURCE_DIR + "/tests/oracles/" + script + "' < '" +
                              in.string() + "' 2>&1";
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot start " << command;
    return std::nullopt;
  }
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, n);
  const int status = pclose(pipe);
  std::filesystem::remove_all(dir);
  if (status != 0) {
    ADD_FAILURE() << script << " failed (python3 and python3-shapely come with tools/deps.sh):\n" << out;
    return std::nullopt;
  }
  return out;
}

std::vector<std::string> Split(const std::string &text, char separator)
{
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    parts.push_back(part);
  return parts;
}

// ---- table text -----------------------------------------------------------------------------------

using Rows = std::vector<std::vector<std::string>>;

// The cells of every line as the element's splitter gives them.
Rows ElementCells(const std::string &text)
{
  Rows rows(1);
  ParseTableText(
      text,
      [](int row, int column, const std::string &cell, void *user) {
        auto &out = *static_cast<Rows *>(user);
        if (out.size() <= size_t(row))
          out.resize(size_t(row) + 1);
        EXPECT_EQ(out[size_t(row)].size(), size_t(column));
        out[size_t(row)].push_back(cell);
        return true;
      },
      &rows);
  const size_t lines = size_t(std::count(text.begin(), text.end(), '\r')) + 1;
  rows.resize(std::max(rows.size(), lines));
  return rows;
}

// The reference's cells of each text, read in one run.
std::vector<Rows> OracleCells(const std::vector<std::string> &texts)
{
  std::string input;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i > 0)
      input += '\0'; // texts never hold a NUL
    input += texts[i];
  }
  std::vector<Rows> all(1);
  const auto out = Oracle("table_cells.py", input);
  if (!out)
    return {};
  for (const std::string &line : Split(*out, '\n')) {
    if (line == "--") {
      all.emplace_back();
      continue;
    }
    std::vector<std::string> fields = Split(line, '\t');
    const size_t count = fields.empty() ? 0 : std::stoul(fields[0]);
    fields.resize(count + 1); // empty trailing cells
    all.back().emplace_back(fields.begin() + 1, fields.end());
  }
  all.pop_back(); // after the last "--"
  return all;
}

class PythonOracles : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override { InstallElement2DDialogs(); }
};

// Tables edited in the dialog: what it writes reads back the same through the element's splitter
// and the reference, holds the typed texts less '|' and line breaks, and a reopened table confirmed
// unchanged is written byte for byte as before.
TEST_F(PythonOracles, TableTextReadsTheSameInBothSplittersAndSurvivesReopening)
{
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::tuple<int, int, std::string>> edits; // row, column, typed text
    Rows cells;                                           // the data rows expected
  };
  const Case cases[] = {
      {"plain edit", "10.0000|-6.5000|\r\nName|Qty|\r\nDoor|2|", {{1, 1, "12"}}, {{"Name", "Qty"}, {"Door", "12"}}},
      {"pasted bar and line breaks", "8.0000|8.0000|\r\na|b|", {{0, 0, "x|y\r\nz"}, {0, 1, "\n"}}, {{"xyz", ""}}},
      {"accents and highlight", "5.0000|\r\n|", {{0, 0, "!Étagère à 3 €"}}, {{"!Étagère à 3 €"}}},
      {"empty cells kept", "4.0000|4.0000|4.0000|\r\n|||\r\n|||", {{1, 2, " "}}, {{"", "", ""}, {"", "", " "}}},
      {"a long cell cut at 254", "6.0000|\r\nq|", {{0, 0, std::string(300, 'w')}}, {{std::string(254, 'w')}}},
  };
  std::vector<std::string> written;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cAtomTable2D table;
    table.text = c.text;
    table.ParseCells();
    WhenDialogShows([&](HWND d) {
      for (const auto &[row, column, typed] : c.edits) {
        NMLVDISPINFO info;
        info.hdr.hwndFrom = GetDlgItem(d, 1060);
        info.hdr.idFrom = 1060;
        info.hdr.code = LVN_ENDLABELEDITA;
        info.item.iItem = row;
        info.item.iSubItem = column;
        std::string t = typed;
        info.item.pszText = t.data();
        SendMessage(d, WM_NOTIFY, 1060, reinterpret_cast<LPARAM>(&info));
      }
      Press(d, IDOK);
    });
    ASSERT_TRUE(RunTable2DDialog(nullptr, table, 0));
    written.push_back(table.text);
    const Rows element = ElementCells(table.text);
    ASSERT_FALSE(element.empty());
    EXPECT_EQ(Rows(element.begin() + 1, element.end()), c.cells) << table.text;
    EXPECT_EQ(element[0].size(), c.cells[0].size()) << "one width a column";

    table.ParseCells();
    WhenDialogShows([](HWND d) { Press(d, IDOK); });
    ASSERT_TRUE(RunTable2DDialog(nullptr, table, 0));
    EXPECT_EQ(table.text, written.back()) << "reopened and confirmed";
  }
  const std::vector<Rows> reference = OracleCells(written);
  ASSERT_EQ(reference.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(ElementCells(written[i]), reference[i]) << cases[i].name << ": " << written[i];
}

// ---- points report ----------------------------------------------------------------------------------

cVertex3D Point(float x, float y)
{
  cVertex3D v;
  v.x = x, v.y = y, v.z = 0;
  return v;
}

// The report's figures against shapely's lengths and area and the angles between the neighbours:
// the square of side 10, the 3-4-5 triangle, a concave outline, a thin sliver, two points and three
// collinear ones.
TEST_F(PythonOracles, PointsReportAgreesWithShapely)
{
  const std::vector<std::vector<cVertex3D>> shapes = {
      {Point(0, 0), Point(10, 0), Point(10, 10), Point(0, 10)},
      {Point(0, 0), Point(4, 0), Point(0, 3)},
      {Point(0, 0), Point(6, 0), Point(6, 5), Point(3, 2), Point(0, 5)},
      {Point(-2.5f, 1.25f), Point(7.75f, 1.5f), Point(-2.25f, 1.75f)},
      {Point(1, 1), Point(4, 5)},
      {Point(0.1f, 0.1f), Point(0.3f, 0.3f), Point(0.7f, 0.7f)},
  };
  std::ostringstream input;
  input.precision(9);
  for (const auto &points : shapes) {
    for (const cVertex3D &p : points)
      input << p.x << ' ' << p.y << '\n';
    input << "--\n";
  }
  const auto out = Oracle("points_report.py", input.str());
  ASSERT_TRUE(out);
  struct Figures {
    std::map<std::string, double> values;
    std::vector<double> angles;
  };
  std::vector<Figures> figures(1);
  for (const std::string &line : Split(*out, '\n')) {
    if (line == "--") {
      figures.emplace_back();
      continue;
    }
    const auto fields = Split(line, ' ');
    ASSERT_EQ(fields.size(), 2u) << line;
    if (fields[0] == "angle")
      figures.back().angles.push_back(std::stod(fields[1]));
    else
      figures.back().values[fields[0]] = std::stod(fields[1]);
  }
  figures.pop_back();
  ASSERT_EQ(figures.size(), shapes.size());
  for (size_t s = 0; s < shapes.size(); ++s) {
    const auto &points = shapes[s];
    auto &expected = figures[s];
    SCOPED_TRACE("shape " + std::to_string(s + 1));
    const std::string report = PointsReportText(points.data(), int(points.size()));
    double open = 0, closed = 0, surface = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "Open Perimeter : \t%lf\r\nClosed Perimeter : \t%lf\r\n\r\nEnclosed Surface : \t%lf",
                          &open, &closed, &surface),
              3)
        << report;
    // The report shows two decimals.
    EXPECT_NEAR(open, expected.values["open"], 0.0051);
    EXPECT_NEAR(closed, expected.values["closed"], 0.0051);
    EXPECT_NEAR(surface, expected.values["surface"], 0.0051);
    ASSERT_EQ(expected.angles.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const std::string head = std::to_string(i + 1) + ": \t";
      const size_t at = report.find(head);
      ASSERT_NE(at, std::string::npos) << report;
      EXPECT_NEAR(std::stod(report.substr(at + head.size())), expected.angles[i], 0.0051) << "angle at point " << i + 1;
    }
  }
}

// ---- colour by name -----------------------------------------------------------------------------------

class cKindElement : public cAtomPolyg3D {
public:
  cKindElement(const char *name, int32_t type) : type(type) { SetName(name, false); }
  int32_t TypeId() const override { return type; }
  int32_t type;
};

// The page as the oracle reads it: one line an element, depth first.
void Describe(cAtomList &list, int depth, std::string &out)
{
  for (cAtom *e = list.First(); e; e = e->next) {
    auto *group = e->IsList() ? dynamic_cast<cAtomList *>(e) : nullptr;
    const bool hidden = group && (group->flags & 1);
    out += "element\t" + std::to_string(depth) + "\t" + (e->selectionNumber ? "1" : "0") + "\t" + (hidden ? "1" : "0") +
           "\t" + std::to_string(e->TypeId()) + "\t" + (e->Name() ? e->Name() : "") + "\n";
    if (group)
      Describe(*group, depth + 1, out);
  }
}

// The names the dialog lists and those each pattern selects, against fnmatch over the same page:
// groups and their members, a hidden group, lights and 3D dimensions, names differing in case only,
// accented names (folded as ASCII only) and names holding '[' or '*'.
TEST_F(PythonOracles, ColourByNameSelectsAsFnmatchDoes)
{
  cAtomList page;
  auto add = [](cAtomList &into, const char *name, bool selected, int32_t type = 16) {
    auto *e = new cKindElement(name, type);
    e->selectionNumber = selected ? 1 : 0;
    EXPECT_TRUE(into.Append(e));
    return e;
  };
  auto group = [](cAtomList &into, const char *name, bool selected, int32_t flags) {
    auto *g = new cAtomList;
    g->SetName(name, false);
    g->flags = flags;
    g->selectionNumber = selected ? 1 : 0;
    EXPECT_TRUE(into.Append(g));
    return g;
  };
  add(page, "Porte", true);
  add(page, "PORTE", true);
  add(page, "Porte2", false);
  add(page, "Plinthe", true);
  add(page, "Étagère", true);
  add(page, "étagère basse", true);
  add(page, "Lampe", true, 12);
  add(page, "Cote", true, 34);
  add(page, "Tiroir [A]", true);
  add(page, "Star*Board", true);
  cAtomList *kitchen = group(page, "Cuisine", true, 0);
  add(*kitchen, "Porte", false);
  add(*kitchen, "Poignée", false);
  add(*kitchen, "Lampe", false, 12);
  cAtomList *inner = group(*kitchen, "", false, 0);
  add(*inner, "Pied", false);
  cAtomList *hidden = group(*kitchen, "Caché", false, 1);
  add(*hidden, "Secret", false);
  cAtomList *unselected = group(page, "Salon", false, 0);
  add(*unselected, "Canapé", false);

  const std::vector<std::string> patterns = {"p*", "?ORTE", "*e", "*[A]", "star?board", "É*", "é*", "*", "",
                                             "*o*e*", "??", "Pi?d"};
  std::string input;
  Describe(page, 0, input);
  for (const std::string &p : patterns)
    input += "pattern\t" + p + "\n";
  const auto out = Oracle("colour_names.py", input);
  ASSERT_TRUE(out);
  std::set<std::string> names;
  std::vector<std::set<std::string>> expected(patterns.size());
  for (const std::string &line : Split(*out, '\n')) {
    const auto fields = Split(line, '\t');
    if (fields.size() == 2 && fields[0] == "name")
      names.insert(fields[1]);
    else if (fields.size() == 3 && fields[0] == "selected")
      expected[std::stoul(fields[1])].insert(fields[2]);
    else
      ADD_FAILURE() << "oracle line: " << line;
  }
  EXPECT_TRUE(names.count("Pied")) << "members of an unnamed group of a selected group";
  EXPECT_FALSE(names.count("Secret"));

  auto choose = [](HWND, cColor3D &) { return false; };
  WhenDialogShows([&](HWND d) {
    HWND list = GetDlgItem(d, 1449);
    auto texts = [&](bool selectedOnly) {
      std::set<std::string> out;
      for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i)
        if (!selectedOnly || SendMessage(list, LB_GETSEL, WPARAM(i), 0) > 0) {
          char text[128] = {};
          SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
          out.insert(text);
        }
      return out;
    };
    EXPECT_EQ(texts(false), names);
    for (size_t i = 0; i < patterns.size(); ++i) {
      SetDlgItemText(d, 1450, patterns[i].c_str());
      Press(d, 1061);
      EXPECT_EQ(texts(true), expected[i]) << "pattern \"" << patterns[i] << '"';
    }
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunColorByNameDialog(nullptr, page, choose));
}

} // namespace
