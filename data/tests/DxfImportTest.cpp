// The DXF reader: files written by ezdxf read into the vertices, block names and left-out kinds
// ezdxf reads from them, the batch, order and element rules, what the import command says, and
// hostile files (values that are not numbers, blocks inserting themselves, block bombs, overlong
// lines).
#include "DxfImport.h"

#include "AtomTypes.h"
#include "ExchangeCommands.h"

#include "MessageBox.h"
#include "PythonOracle.h"
#include "cAtomGrid3D.h"
#include "cAtomList.h"
#include "cMatrix3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct cPoint {
  double x, y, z;
};
struct cEntity {
  std::string kind;
  std::vector<cPoint> points;
};

// The fixtures, written once for the suite, and ezdxf's reading of each.
struct cFixtures {
  fs::path folder;
  std::map<std::string, std::vector<cEntity>> read;
  std::map<std::string, std::vector<std::string>> blocks; // the blocks the modelspace inserts
  std::string why;
};

const cFixtures &Fixtures()
{
  static const cFixtures fixtures = [] {
    cFixtures f;
    f.folder = fs::path(::testing::TempDir()) / ("dxf-fixtures-" + std::to_string(::getpid()));
    const auto out = mdlt::testing::RunPythonOracle(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests/dxf_fixtures.py", "",
                                                    f.why, {f.folder.string()});
    std::istringstream lines(out.value_or(""));
    std::string line, current;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string head;
      words >> head;
      if (head == "file") {
        words >> current;
        f.read[current];
      } else if (head == "entity") {
        cEntity e;
        words >> e.kind;
        for (cPoint p; words >> p.x >> p.y >> p.z;)
          e.points.push_back(p);
        f.read[current].push_back(e);
      } else if (head == "block") {
        std::string name;
        words >> name;
        f.blocks[current].push_back(name);
      }
    }
    return f;
  }();
  return fixtures;
}

// Every leaf element of the group (inserted blocks walked into).
std::vector<cAtom *> Leaves(cAtomList &group)
{
  std::vector<cAtom *> leaves, stack;
  for (cAtom *e = group.First(); e; e = e->next)
    stack.push_back(e);
  while (!stack.empty()) {
    cAtom *e = stack.back();
    stack.pop_back();
    if (e->IsList())
      for (cAtom *c = static_cast<cAtomList *>(e)->First(); c; c = c->next)
        stack.push_back(c);
    else
      leaves.push_back(e);
  }
  return leaves;
}

std::vector<cPoint> PointsOf(cAtom *e)
{
  std::vector<cPoint> points;
  for (int32_t i = 0; i < e->VertexCount(); ++i) {
    cVertex3D v;
    e->GetVertex(i, &v);
    points.push_back({v.x, v.y, v.z});
  }
  return points;
}

// True when both hold the same points (each matched once) within 1e-3.
::testing::AssertionResult SamePoints(std::vector<cPoint> ours, const std::vector<cPoint> &theirs)
{
  if (ours.size() != theirs.size())
    return ::testing::AssertionFailure() << ours.size() << " points read, ezdxf reads " << theirs.size();
  for (const cPoint &p : theirs) {
    auto match = std::find_if(ours.begin(), ours.end(), [&](const cPoint &q) {
      return std::abs(p.x - q.x) < 1e-3 && std::abs(p.y - q.y) < 1e-3 && std::abs(p.z - q.z) < 1e-3;
    });
    if (match == ours.end()) {
      auto failure = ::testing::AssertionFailure();
      failure << "ezdxf's point " << p.x << " " << p.y << " " << p.z << " not read; unmatched:";
      for (size_t i = 0; i < ours.size() && i < 12; ++i)
        failure << " (" << ours[i].x << " " << ours[i].y << " " << ours[i].z << ")";
      return failure;
    }
    ours.erase(match);
  }
  return ::testing::AssertionSuccess();
}

// Message boxes shown while it lives.
class cBoxes {
public:
  cBoxes() : scope([this](const mdlt::cMessageBoxRequest &r) {
      texts.push_back(r.text);
      return mdlt::IDOK;
    })
  {
  }
  std::vector<std::string> texts;

private:
  mdlt::cScopedMessageBoxPresenter scope;
};

struct cRead {
  std::unique_ptr<cAtomList> group = std::make_unique<cAtomList>();
  bool ok = false;
  DxfVertex offset;
  std::string report;
};

cRead ReadFixtureWhole(const std::string &name)
{
  cRead r;
  DxfFileIn3D reader(r.group.get(), (Fixtures().folder / (name + ".dxf")).string());
  r.ok = reader.succeeded;
  r.offset = reader.offset;
  r.report = reader.Report();
  return r;
}

std::unique_ptr<cAtomList> ReadFixture(const std::string &name, bool *succeeded = nullptr)
{
  cRead r = ReadFixtureWhole(name);
  if (succeeded)
    *succeeded = r.ok;
  return std::move(r.group);
}

// A DXF text from pairs: code, value, code, value ...
std::string Pairs(std::initializer_list<std::string> items)
{
  std::string text;
  for (const std::string &item : items)
    text += item + "\n";
  return text;
}
const std::string kHead = Pairs({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "0", "ENDSEC"});
const std::string kEntities = Pairs({"0", "SECTION", "2", "ENTITIES"});
const std::string kEnd = Pairs({"0", "ENDSEC", "0", "EOF"});
std::string Line(double x0, double x1)
{
  std::ostringstream s;
  s << "0\nLINE\n8\n0\n10\n" << x0 << "\n20\n0\n30\n0\n11\n" << x1 << "\n21\n1\n31\n0\n";
  return s.str();
}

std::unique_ptr<cAtomList> ReadText(const std::string &text, int64_t *elements = nullptr)
{
  auto group = std::make_unique<cAtomList>();
  DxfFileIn3D reader(group.get(), std::make_unique<std::istringstream>(text), "test.dxf");
  if (elements)
    *elements = reader.heldElements;
  return group;
}

} // namespace

TEST(DxfImport, EveryFixtureGivesTheVerticesEzdxfReads)
{
  // Blocks nested in any order and about their base points, $ANGDIR 1, no HEADER section, map
  // coordinates, code-page names, LWPOLYLINEs, long polylines: each read as ezdxf reads it.
  ASSERT_FALSE(Fixtures().read.empty()) << "python3-ezdxf (tools/deps.sh installs it): " << Fixtures().why;
  cBoxes boxes;
  for (const auto &[name, entities] : Fixtures().read) {
    SCOPED_TRACE(name);
    cRead r = ReadFixtureWhole(name);
    EXPECT_TRUE(r.ok);
    std::vector<cPoint> ours, theirs;
    for (cAtom *e : Leaves(*r.group))
      for (const cPoint &p : PointsOf(e))
        ours.push_back({p.x + r.offset.x, p.y + r.offset.y, p.z + r.offset.z});
    // Polyface meshes give nothing; kinds this import does not read are said, with their counts.
    std::map<std::string, int> leftOut;
    for (const cEntity &e : entities) {
      if (e.kind == "POLYFACE")
        ++leftOut["POLYLINE (polyface mesh)"];
      else if (e.points.empty())
        ++leftOut[e.kind];
      else
        theirs.insert(theirs.end(), e.points.begin(), e.points.end());
    }
    EXPECT_TRUE(SamePoints(ours, theirs));
    for (const auto &[kind, count] : leftOut)
      EXPECT_NE(r.report.find(std::to_string(count) + " " + kind), std::string::npos) << kind << ": " << r.report;
    if (leftOut.empty()) {
      EXPECT_EQ(r.report.find("left out"), std::string::npos) << r.report;
    }
    // A drawing far from the origin comes near it by its extent's minimum, in whole units.
    double low[3] = {1e300, 1e300, 1e300};
    for (const cPoint &p : theirs) {
      low[0] = std::min(low[0], p.x);
      low[1] = std::min(low[1], p.y);
      low[2] = std::min(low[2], p.z);
    }
    const double moved[3] = {r.offset.x, r.offset.y, r.offset.z};
    for (int a = 0; a < 3; ++a)
      EXPECT_EQ(moved[a], low[a] > 1e5 ? std::floor(low[a]) : 0.0) << a;
    if (moved[0] != 0) {
      EXPECT_NE(r.report.find("moved by (" + std::to_string(-int64_t(moved[0])) + ", " +
                              std::to_string(-int64_t(moved[1])) + ", " + std::to_string(-int64_t(moved[2])) + ")"),
                std::string::npos)
          << r.report;
    }
    // The placed blocks are named as ezdxf reads their names (ASCII letters upper-cased).
    std::multiset<std::string> named, inserted;
    for (cAtom *e = r.group->First(); e; e = e->next)
      if (e->IsList())
        named.insert(e->Name());
    for (const std::string &block : Fixtures().blocks.count(name) ? Fixtures().blocks.at(name) : std::vector<std::string>{}) {
      std::string upper = block;
      for (char &c : upper)
        if (c >= 'a' && c <= 'z')
          c = char(c - 'a' + 'A');
      inserted.insert(upper);
    }
    EXPECT_EQ(named, inserted);
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(DxfImport, ElementsFollowTheBatchOrderAndKindRules)
{
  ASSERT_FALSE(Fixtures().read.empty()) << Fixtures().why;
  struct Case {
    const char *file;
    std::vector<std::pair<int32_t, int32_t>> elements; // type, vertex count, in the group's order
  } cases[] = {
      {"lines2", {{ATOM_LINE3D, 4}}},
      // 126 lines make one batch; the result holds the entities in reverse file order.
      {"lines200", {{ATOM_LINE3D, 148}, {ATOM_LINE3D, 252}}},
      {"polylines12", {{ATOM_LINE3D, 2}, {ATOM_POLYG3D, 4}, {ATOM_LINE3D, 4}}},
      {"polylines2000", {{ATOM_LINE3D, 2}, {ATOM_POLYG3D, 4}, {ATOM_LINE3D, 4}}},
      {"poly254", {{ATOM_LINE3D, 254}}},
      {"poly255", {{ATOM_LINE3D, 255}}},
      {"poly400", {{ATOM_LINE3D, 400}}},
      {"plan", {{ATOM_LINE3D, 4}, {ATOM_POLYG3D, 4}}}, // LWPOLYLINEs, open and closed
      // Blocks inserting blocks defined after them.
      {"later", {{ATOM_GROUP, 0}, {ATOM_GROUP, 0}}},
      {"meshes", {{ATOM_GRID3D, 12}}},
      {"meshes12", {{ATOM_GRID3D, 12}}},
      {"faces", {{ATOM_POLYG3D, 4}, {ATOM_POLYG3D, 3}}},
      {"crlf", {{ATOM_POLYG3D, 4}, {ATOM_POLYG3D, 3}}},
      // The line, the inner block, the outer block: blocks are groups placed by their inserts.
      {"inserts", {{ATOM_LINE3D, 2}, {ATOM_GROUP, 0}, {ATOM_GROUP, 0}}},
  };
  for (const Case &c : cases) {
    auto group = ReadFixture(c.file);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (cAtom *e = group->First(); e; e = e->next)
      got.push_back({e->TypeId(), e->IsList() ? 0 : e->VertexCount()});
    EXPECT_EQ(got, c.elements) << c.file;
    if (std::string(c.file) == "lines2") {
      cVertex3D v[4];
      for (int i = 0; i < 4; ++i)
        group->First()->GetVertex(i, &v[i]);
      EXPECT_EQ(v[0].flags & 0x8000, 0x8000);
      EXPECT_EQ(v[1].flags & 0x8000, 0);
      EXPECT_EQ(v[2].flags & 0x8000, 0x8000); // the second line is a separate segment
    }
  }
  // The polygon mesh keeps its rows: 3 rows of 4 columns, in ezdxf's vertex order.
  auto group = ReadFixture("meshes");
  ASSERT_EQ(group->Count(), 1);
  auto *grid = dynamic_cast<cAtomGrid3D *>(group->First());
  ASSERT_TRUE(grid);
  const cEntity &mesh = Fixtures().read.at("meshes").front();
  ASSERT_EQ(mesh.kind, "MESH");
  for (int i = 0; i < 12; ++i) {
    cVertex3D v;
    grid->GetVertex(i, &v);
    EXPECT_NEAR(v.x, mesh.points[i].x, 1e-4) << i;
    EXPECT_NEAR(v.y, mesh.points[i].y, 1e-4) << i;
  }
}

// The reader opens no box: it leaves its reason, and the import command says it once.
TEST(DxfImport, RefusedFilesSayWhy)
{
  ASSERT_FALSE(Fixtures().read.empty()) << Fixtures().why;
  cBoxes boxes;
  const std::string missing = (Fixtures().folder / "absent.dxf").string();
  const fs::path fifo = Fixtures().folder / "pipe.dxf";
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path garbage = Fixtures().folder / "garbage.dxf";
  {
    std::ofstream out(garbage, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << std::string(600, '\xff') << "\n";
  }
  const fs::path empty = Fixtures().folder / "empty-file.dxf";
  std::ofstream{empty};
  const struct {
    std::string path, error;
  } refused[] = {
      {missing, "Impossible d'ouvrir le fichier [" + missing + "]"},
      {fifo.string(), "Impossible d'ouvrir le fichier [" + fifo.string() + "]"},
      {Fixtures().folder.string(), "Impossible d'ouvrir le fichier [" + Fixtures().folder.string() + "]"},
      {garbage.string(), "Cannot import DXF file " + garbage.string()},
      {empty.string(), "Cannot import DXF file " + empty.string()},
  };
  for (const auto &c : refused) {
    cAtomList group;
    {
      DxfFileIn3D reader(&group, c.path);
      EXPECT_FALSE(reader.succeeded) << c.path;
      EXPECT_EQ(reader.error, c.error);
    }
    EXPECT_TRUE(boxes.texts.empty()) << c.path << ": " << (boxes.texts.empty() ? "" : boxes.texts[0]);
    boxes.texts.clear();
    EXPECT_EQ(ImportWithReader(c.path, cImportReader::Dxf), nullptr) << c.path;
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.error}) << c.path;
    boxes.texts.clear();
  }
  fs::remove(fifo);
  // A file without an ENTITIES section.
  auto group = ReadText(kHead + Pairs({"0", "SECTION", "2", "BLOCKS", "0", "ENDSEC", "0", "EOF"}));
  EXPECT_EQ(group->Count(), 0);
  EXPECT_TRUE(boxes.texts.empty());

  // A line beyond 511 characters is a read failure; what came before stays.
  boxes.texts.clear();
  group = ReadText(kHead + kEntities + Line(0, 1) + "0\nLINE\n8\n" + std::string(600, 'L') + "\n" + kEnd);
  EXPECT_EQ(group->Count(), 0); // the batch was still open
  group = ReadText(kHead + kEntities + Line(0, 1) + Pairs({"0", "3DFACE", "8", std::string(511, 'L')}) +
                   Pairs({"10", "0", "11", "1", "21", "1", "12", "1", "22", "2"}) + Pairs({"0", "POINT", "8",
                   std::string(512, 'L')}) + kEnd);
  EXPECT_EQ(group->Count(), 2); // a 511-character value is read; 512 fail the file
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(DxfImport, AFileEndingInsideABlockStillGivesItsEntities)
{
  // The entities come first; the file then ends in a block's head, before or inside its first
  // pair, or within its pairs.
  cBoxes boxes;
  const std::string entities = kHead + kEntities + Line(0, 1) + Line(2, 3) + Pairs({"0", "ENDSEC"});
  const int whole = ReadText(entities + Pairs({"0", "EOF"}))->Count();
  ASSERT_GT(whole, 0);
  const std::string block = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK"});
  for (const std::string &tail : {std::string(), std::string("2"), std::string("2\n"), std::string("2\nB1\n70"),
                                  std::string("2\nB1\n")}) {
    auto group = ReadText(entities + block + tail);
    EXPECT_EQ(group->Count(), whole) << tail;
  }
  // The block's head itself cut short.
  EXPECT_EQ(ReadText(entities + Pairs({"0", "SECTION", "2", "BLOCKS", "0"}) + "BLOCK")->Count(), whole);
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(DxfImport, ValuesThatAreNoNumbersSkipTheirEntity)
{
  cBoxes boxes;
  for (const char *bad : {"nan", "inf", "-inf", "1e300", "NAN"}) {
    const std::string text =
        kHead + kEntities + Line(0, 1) + Pairs({"0", "POINT"}) +
        Pairs({"0", "POLYLINE", "66", "1", "70", "1", "0", "VERTEX", "10", "0", "20", "0", "0", "VERTEX", "10", bad,
               "20", "1", "0", "VERTEX", "10", "2", "20", "0", "0", "SEQEND"}) +
        Pairs({"0", "3DFACE", "10", "0", "11", "1", "12", "1", "22", bad}) +
        Pairs({"0", "POLYLINE", "66", "1", "70", "0", "0", "VERTEX", "10", "5", "0", "VERTEX", "10", "6", "0", "SEQEND"}) +
        kEnd;
    auto group = ReadText(text);
    ASSERT_EQ(group->Count(), 2) << bad; // the open polyline and the first line
    EXPECT_EQ(group->First()->VertexCount(), 2);
    for (cAtom *e : Leaves(*group))
      for (const cPoint &p : PointsOf(e))
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << bad;
    // A line batch with such a value is skipped whole.
    group = ReadText(kHead + kEntities + Line(0, 1) + Pairs({"0", "LINE", "10", bad, "11", "1"}) + kEnd);
    EXPECT_EQ(group->Count(), 0) << bad;
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(DxfImport, BlockBombsStopAtTheDepthAndTheBudget)
{
  // Block Bk inserts B(k-1) ten times: B7 would hold ten million lines.
  std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B0", "70", "0"}) + Line(0, 1) +
                       Pairs({"0", "ENDBLK"});
  for (int k = 1; k <= 7; ++k) {
    blocks += Pairs({"0", "BLOCK", "2", "B" + std::to_string(k)});
    for (int i = 0; i < 10; ++i)
      blocks += Pairs({"0", "INSERT", "2", "B" + std::to_string(k - 1), "10", std::to_string(i)});
    blocks += Pairs({"0", "ENDBLK"});
  }
  blocks += Pairs({"0", "ENDSEC"});
  const std::string bomb = kHead + blocks + kEntities + Pairs({"0", "INSERT", "2", "B7", "0", "INSERT", "2", "B5"}) +
                           Line(0, 1) + kEnd;
  int64_t elements = 0;
  auto group = ReadText(bomb, &elements);
  // B6's inserts of B5 (100000 lines each) pass the budget: B6 stays empty, B7 finds nothing and
  // the top inserts are refused; the import stays inside its budget and reads on after them.
  EXPECT_GT(elements, 100000);
  EXPECT_LE(elements, DxfFileIn3D::kElementBudget);
  ASSERT_EQ(group->Count(), 1);
  EXPECT_EQ(group->First()->TypeId(), ATOM_LINE3D);

  // A chain of blocks each inserting the one before stops at the nesting depth.
  std::string chain = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "C0"}) + Line(0, 1) +
                      Pairs({"0", "ENDBLK"});
  for (int k = 1; k <= 30; ++k)
    chain += Pairs({"0", "BLOCK", "2", "C" + std::to_string(k), "0", "INSERT", "2", "C" + std::to_string(k - 1),
                    "0", "ENDBLK"});
  chain += Pairs({"0", "ENDSEC"});
  for (auto [name, inserted] : {std::pair{"C15", true}, {"C16", false}, {"C30", false}}) {
    group = ReadText(kHead + chain + kEntities + Pairs({"0", "INSERT", "2", name}) + kEnd);
    EXPECT_EQ(group->Count(), inserted ? 1 : 0) << name;
  }
}

TEST(DxfImport, InsertsFindTheirBlockByItsWholeName)
{
  // Element names keep at most 31 characters; a block is still found by its whole name, and two
  // names alike in their first 31 characters stay two blocks. Names are alike whatever the case of
  // their ASCII letters.
  const std::string shared(31, 'B');
  struct Case {
    std::string defined, inserted;
    double x; // the line's start once placed; < 0: nothing placed
  } cases[] = {
      {std::string(40, 'a'), std::string(40, 'A'), 10}, // a long name, in another case
      {"other", shared + "-one", 10},
      {"other", shared + "-two", 12},
      // a part of the name, such as the one the element keeps, names no block
      {"other", shared, -1},
      {"other", std::string(30, 'B'), -1},
      {"short", "SHORT", 10},
      // every letter, in words of eight bytes and a part of one, in the other case; the characters
      // next to the letters in the code table stay what they are
      {"abcdefghijklmnopqrstuvwxyz-09", "ABCDEFGHIJKLMNOPQRSTUVWXYZ-09", 10},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ-09", "abcdefghijklmnopqrstuvwxyz-09", 10},
      {"name@[`{~", "NAME@[`{~", 10},
      {"`{", "@[", -1},
      {"\xe9t\xe9", "\xc9T\xc9", -1}, // letters beyond ASCII keep their case
      {"\xe9t\xe9", "\xe9T\xe9", 10},
  };
  for (const Case &c : cases) {
    const std::string blocks =
        Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", shared + "-one", "70", "0"}) + Line(0, 1) +
        Pairs({"0", "ENDBLK", "0", "BLOCK", "2", shared + "-two", "70", "0"}) + Line(2, 3) +
        Pairs({"0", "ENDBLK", "0", "BLOCK", "2", c.defined, "70", "0"}) + Line(0, 1) +
        Pairs({"0", "ENDBLK", "0", "ENDSEC"});
    auto group = ReadText(kHead + blocks + kEntities + Pairs({"0", "INSERT", "2", c.inserted, "10", "10"}) + kEnd);
    SCOPED_TRACE(c.inserted);
    if (c.x < 0) {
      EXPECT_EQ(group->Count(), 0);
      continue;
    }
    EXPECT_EQ(group->Count(), 1);
    auto *placed = dynamic_cast<cAtomList *>(group->First());
    if (group->Count() != 1 || !placed || !placed->First()) {
      ADD_FAILURE() << "the block was not placed";
      continue;
    }
    cVertex3D v;
    placed->First()->GetVertex(0, &v);
    EXPECT_FLOAT_EQ(v.x, float(c.x));
  }
}

TEST(DxfImport, NamesWhoseKeysHashAlikeStayTwoBlocks)
{
  // P22966 and P72851 share the hash of their keys (and so their first slot in the table of
  // blocks): each insert, in either case, still finds its own block.
  const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "P22966", "70", "0"}) +
                             Line(0, 1) + Pairs({"0", "ENDBLK", "0", "BLOCK", "2", "p72851", "70", "0"}) + Line(2, 3) +
                             Pairs({"0", "ENDBLK", "0", "ENDSEC"});
  for (auto [inserted, x] : {std::pair{"p22966", 10.0f}, {"P72851", 12.0f}, {"P72852", -1.0f}}) {
    SCOPED_TRACE(inserted);
    auto group = ReadText(kHead + blocks + kEntities + Pairs({"0", "INSERT", "2", inserted, "10", "10"}) + kEnd);
    auto *placed = dynamic_cast<cAtomList *>(group->First());
    if (x < 0) {
      EXPECT_EQ(group->Count(), 0);
      continue;
    }
    ASSERT_TRUE(placed && placed->First());
    cVertex3D v;
    placed->First()->GetVertex(0, &v);
    EXPECT_EQ(v.x, x);
  }
}

TEST(DxfImport, TheLastBlockOfANameIsTheOneInserted)
{
  // Names alike but for the case of their letters name one block: the one defined last, whether
  // the entities come before the blocks or after them.
  const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "Dup", "70", "0"}) + Line(5, 6) +
                             Pairs({"0", "ENDBLK", "0", "BLOCK", "2", "other", "70", "0"}) + Line(1, 2) +
                             Pairs({"0", "ENDBLK", "0", "BLOCK", "2", "DUP", "70", "0"}) + Line(7, 8) +
                             Pairs({"0", "ENDBLK", "0", "ENDSEC"});
  const std::string entities = kEntities + Pairs({"0", "INSERT", "2", "dup", "10", "10"}) + Pairs({"0", "ENDSEC"});
  const std::string end = Pairs({"0", "EOF"});
  for (const std::string &text : {kHead + blocks + entities + end, kHead + entities + blocks + end}) {
    auto group = ReadText(text);
    auto *placed = dynamic_cast<cAtomList *>(group->First());
    EXPECT_EQ(group->Count(), 1);
    if (!placed || !placed->First()) {
      ADD_FAILURE() << "the block was not placed";
      continue;
    }
    cVertex3D v;
    placed->First()->GetVertex(0, &v);
    EXPECT_EQ(v.x, 17.0f);
  }
}

TEST(DxfImport, PlacedBlocksAreNamedAsTheirNamesDecode)
{
  // ASCII letters upper-cased, 30 characters kept, "\U+" escapes and the drawing's code page
  // (windows-1252 without one) decoded to UTF-8; a backslash without an escape stays.
  const struct {
    std::string defined, named;
  } cases[] = {
      {"door", "DOOR"},
      {std::string(40, 'a'), std::string(30, 'A')},
      {"A\\U+00E9b", "A\xc3\xa9" "B"},
      {"x\\u+0041y", "XAY"},
      {"back\\slash", "BACK\\SLASH"},
      {"Fa\xe7" "ade", "FA\xc3\xa7" "ADE"},
  };
  for (const auto &c : cases) {
    const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", c.defined, "70", "0"}) +
                               Line(0, 1) + Pairs({"0", "ENDBLK", "0", "ENDSEC"});
    auto group = ReadText(kHead + blocks + kEntities + Pairs({"0", "INSERT", "2", c.defined, "10", "1"}) + kEnd);
    SCOPED_TRACE(c.defined);
    const cAtom *placed = group->First();
    if (!placed || !placed->IsList() || !placed->Name()) {
      ADD_FAILURE() << "no named group placed";
      continue;
    }
    EXPECT_EQ(std::string(placed->Name()), c.named);
  }
}

TEST(DxfImport, KeywordsAreKnownByTheirWholeText)
{
  const struct {
    const char *text;
    DxfKeyword keyword;
  } cases[] = {
      {"SECTION", kDxfSection}, {"ENDSEC", kDxfEndsec},     {"EOF", kDxfEof},           {"ENDTAB", kDxfEndtab},
      {"ENDBLK", kDxfEndblk},   {"BLOCK", kDxfBlock},       {"BLOCKS", kDxfBlocks},     {"TABLE", kDxfTable},
      {"TABLES", kDxfTables},   {"LINE", kDxfLine},         {"LWPOLYLINE", kDxfLwPolyline}, {"3DFACE", kDxf3DFace},
      {"$ACADVER", kDxfAcadver}, {"$ANGDIR", kDxfAngdir},   {"$DWGCODEPAGE", kDxfCodepage}, {"SEQEND", kDxfSeqend},
      // a block's name, a part or more of a keyword, another case, a long text: no keyword
      {"B1234", kDxfNone},      {"LIN", kDxfNone},          {"LINES", kDxfNone},        {"line", kDxfNone},
      {"BLOCKX", kDxfNone},     {"", kDxfNone},             {"$DWGCODEPAGES-AND-MORE", kDxfNone}, {"\xe9", kDxfNone},
  };
  for (const auto &c : cases)
    EXPECT_EQ(DxfKeywordOf(c.text), c.keyword) << c.text;
}

TEST(DxfImport, AMovedBlockLandsAtItsPointsPlusTheMove)
{
  // An insert neither scaled nor turned (the values given, or left to their defaults) places the
  // block's point p about its base b at float(float(p - b) + insert point), to the last bit.
  struct Case {
    double base, point, at;
    std::vector<std::string> extra; // the insert's further pairs
  } cases[] = {
      {0, 0.1, 3.7, {}},
      {1.25, -0.3, -2.9, {"41", "1", "42", "1", "43", "1", "50", "0"}},
      {-7.5, 12345.678, 0.2, {"50", "-0"}},
      {0.5, 0.5, -0.0, {}},
      {3, 1.0 / 3, 1e4 + 1.0 / 7, {"41", "1.0"}},
  };
  for (const Case &c : cases) {
    std::ostringstream point, base, at;
    point.precision(17);
    base.precision(17);
    at.precision(17);
    point << c.point;
    base << c.base;
    at << c.at;
    std::string insert = Pairs({"0", "INSERT", "2", "MOVED", "10", at.str(), "20", at.str(), "30", at.str()});
    for (const std::string &pair : c.extra)
      insert += pair + "\n";
    const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "MOVED", "70", "0", "10",
                                      base.str(), "20", base.str(), "30", base.str(), "0", "LINE", "8", "0", "10",
                                      point.str(), "20", point.str(), "30", point.str(), "11", "0", "21", "0", "31",
                                      "0", "0", "ENDBLK", "0", "ENDSEC"});
    auto group = ReadText(kHead + blocks + kEntities + insert + kEnd);
    SCOPED_TRACE(point.str() + " at " + at.str());
    auto *placed = dynamic_cast<cAtomList *>(group->First());
    if (!placed || !placed->First()) {
      ADD_FAILURE() << "the block was not placed";
      continue;
    }
    cVertex3D v;
    placed->First()->GetVertex(0, &v);
    const float expected = float(double(float(c.point - c.base)) + c.at);
    EXPECT_EQ(v.x, expected);
    EXPECT_EQ(v.y, expected);
    EXPECT_EQ(v.z, expected);
  }
}

TEST(DxfImport, ABlockPlacedWhereItsBaseIsHoldsWhatTheEntitiesWouldHold)
{
  // Each kind of entity read inside a block (base at the origin, placed at the origin) gives the
  // element the same entity gives in the entities: kind, points, flags and ids alike.
  std::string mesh = Pairs({"0", "POLYLINE", "66", "1", "70", "16", "71", "3", "72", "4"});
  for (int i = 0; i < 12; ++i)
    mesh += Pairs({"0", "VERTEX", "10", std::to_string(i % 4 * 1.5), "20", std::to_string(i / 4 * 0.75), "30",
                   std::to_string(i * 0.1)});
  mesh += Pairs({"0", "SEQEND"});
  const struct {
    const char *what;
    std::string text;
  } cases[] = {
      {"two lines (one batch of two segments)", Line(0.3, 1.7) + Line(2.1, 3.9)},
      {"closed polyline", Pairs({"0", "POLYLINE", "66", "1", "70", "1", "0", "VERTEX", "10", "0.1", "20", "0.2", "0",
                                 "VERTEX", "10", "3.3", "20", "0.4", "0", "VERTEX", "10", "2.5", "20", "4.6", "0",
                                 "SEQEND"})},
      {"open lwpolyline", Pairs({"0", "LWPOLYLINE", "70", "0", "10", "1.25", "20", "2.5", "10", "7.75", "20", "0.5"})},
      {"polygon mesh", mesh},
  };
  for (const auto &c : cases) {
    auto plain = ReadText(kHead + kEntities + c.text + kEnd);
    auto placed = ReadText(kHead + Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "K", "10", "0", "20", "0",
                                          "30", "0"}) +
                           c.text + Pairs({"0", "ENDBLK", "0", "ENDSEC"}) + kEntities +
                           Pairs({"0", "INSERT", "2", "K", "10", "0", "20", "0", "30", "0"}) + kEnd);
    ASSERT_EQ(plain->Count(), 1) << c.what;
    ASSERT_EQ(placed->Count(), 1) << c.what;
    ASSERT_TRUE(placed->First()->IsList()) << c.what;
    auto *group = static_cast<cAtomList *>(placed->First());
    ASSERT_EQ(group->Count(), 1) << c.what;
    cAtom *want = plain->First(), *got = group->First();
    EXPECT_EQ(got->TypeId(), want->TypeId()) << c.what;
    ASSERT_EQ(got->VertexCount(), want->VertexCount()) << c.what;
    for (int32_t i = 0; i < want->VertexCount(); ++i) {
      cVertex3D a, b;
      want->GetVertex(i, &a);
      got->GetVertex(i, &b);
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.flags == b.flags && a.id == b.id)
          << c.what << ": vertex " << i << " (" << b.x << ", " << b.y << ", " << b.z << ", " << b.flags
          << ") against (" << a.x << ", " << a.y << ", " << a.z << ", " << a.flags << ")";
    }
  }
}

TEST(DxfImport, BlocksInsertingThemselvesAreLeftOutAndSaid)
{
  // A inserts itself and B; B inserts A again; the entities insert both: each block is placed
  // with what it holds besides the loop, and the import ends.
  cBoxes boxes;
  const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "A", "10", "0", "20", "0",
                                    "30", "0", "0", "INSERT", "2", "A", "10", "5"}) +
                             Line(0, 1) + Pairs({"0", "INSERT", "2", "B", "0", "ENDBLK", "0", "BLOCK", "2", "B"}) +
                             Line(2, 3) + Pairs({"0", "INSERT", "2", "a", "0", "ENDBLK", "0", "ENDSEC"});
  auto group = std::make_unique<cAtomList>();
  std::string report;
  {
    DxfFileIn3D reader(group.get(),
                       std::make_unique<std::istringstream>(kHead + kEntities +
                                                            Pairs({"0", "INSERT", "2", "A", "0", "INSERT", "2", "B"}) +
                                                            Pairs({"0", "ENDSEC"}) + blocks + Pairs({"0", "EOF"})),
                       "loop.dxf");
    EXPECT_TRUE(reader.succeeded);
    report = reader.Report();
  }
  ASSERT_EQ(group->Count(), 2);
  // B (built inside A) holds its line only; A holds its line and B.
  std::vector<size_t> sizes;
  for (cAtom *e = group->First(); e; e = e->next)
    sizes.push_back(Leaves(*static_cast<cAtomList *>(e)).size());
  EXPECT_EQ(sizes, (std::vector<size_t>{1, 2}));
  EXPECT_NE(report.find("2 INSERT of a block into itself"), std::string::npos) << report;
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(DxfImport, EveryPlacementOfABlockIsAnElementOfItsOwn)
{
  // L is placed three times from the entities and once inside P (placed once); the last
  // placement takes the block's own group. Each placement holds its own line, moved by its own
  // insert, and moving one leaves the others where they are.
  const int32_t before = AtomSerialCounter;
  const std::string blocks = Pairs({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "L"}) + Line(0, 1) +
                             Pairs({"0", "ENDBLK", "0", "BLOCK", "2", "P", "0", "INSERT", "2", "L", "10", "100",
                                    "0", "ENDBLK", "0", "ENDSEC"});
  auto group = ReadText(kHead + blocks + kEntities +
                        Pairs({"0", "INSERT", "2", "L", "10", "10", "0", "INSERT", "2", "P", "20", "7", "0", "INSERT",
                               "2", "L", "10", "20", "0", "INSERT", "2", "L", "10", "30"}) +
                        kEnd);
  // By hand, in build order: the result group; L built (group and line) and copied for its first
  // placement; P built and its copy of L inside it; a copy for L at 20; L's own group at 30, the
  // last placement and the first element (the entities come in reverse order).
  EXPECT_EQ(AtomSerialCounter - before, 1 + 2 + 2 + 1 + 2 + 2);
  ASSERT_TRUE(group->First() && group->First()->IsList());
  EXPECT_EQ(group->First()->serialNumber, before + 1);
  const cAtom *ownLine = static_cast<cAtomList *>(group->First())->First();
  ASSERT_TRUE(ownLine);
  EXPECT_EQ(ownLine->serialNumber, before + 2);
  std::vector<cAtom *> leaves = Leaves(*group);
  ASSERT_EQ(leaves.size(), 4u);
  std::set<cAtom *> distinct(leaves.begin(), leaves.end());
  EXPECT_EQ(distinct.size(), 4u);
  std::multiset<std::pair<float, float>> starts;
  for (cAtom *leaf : leaves) {
    cVertex3D v;
    leaf->GetVertex(0, &v);
    starts.insert({v.x, v.y});
  }
  EXPECT_EQ(starts, (std::multiset<std::pair<float, float>>{{10, 0}, {20, 0}, {30, 0}, {100, 7}}));
  cMatrix3D move;
  Matrix3DTranslate(move, 0, 0, 5);
  group->First()->TransformAll(move);
  int raised = 0;
  for (cAtom *leaf : leaves) {
    cVertex3D v;
    leaf->GetVertex(0, &v);
    raised += v.z == 5;
  }
  EXPECT_EQ(raised, 1);
}

TEST(DxfImport, TheImportCommandSaysWhatItLeftOutAndWhenNothingCameIn)
{
  ASSERT_FALSE(Fixtures().read.empty()) << Fixtures().why;
  cBoxes boxes;
  // A present-day plan: the polylines come in, the circles, arc and text are counted.
  std::unique_ptr<cAtom> plan(ImportWithReader((Fixtures().folder / "plan.dxf").string(), cImportReader::Dxf));
  ASSERT_TRUE(plan);
  ASSERT_EQ(boxes.texts.size(), 1u);
  for (const char *part : {"2 CIRCLE", "1 ARC", "1 TEXT"})
    EXPECT_NE(boxes.texts[0].find(part), std::string::npos) << boxes.texts[0];
  // Map coordinates: the move is said.
  boxes.texts.clear();
  std::unique_ptr<cAtom> far(ImportWithReader((Fixtures().folder / "far.dxf").string(), cImportReader::Dxf));
  ASSERT_TRUE(far);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("far from the origin"), std::string::npos) << boxes.texts[0];
  // Nothing this import reads: said, and no group.
  boxes.texts.clear();
  const fs::path circles = Fixtures().folder / "circles.dxf";
  {
    std::ofstream out(circles);
    out << kHead << kEntities << Pairs({"0", "CIRCLE", "10", "0", "20", "0", "40", "1"}) << kEnd;
  }
  EXPECT_EQ(ImportWithReader(circles.string(), cImportReader::Dxf), nullptr);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Nothing was imported from " + circles.string() + ": Entities left out: 1 CIRCLE.");
  // A plain drawing says nothing.
  boxes.texts.clear();
  std::unique_ptr<cAtom> faces(ImportWithReader((Fixtures().folder / "faces.dxf").string(), cImportReader::Dxf));
  EXPECT_TRUE(faces);
  EXPECT_TRUE(boxes.texts.empty());
}
