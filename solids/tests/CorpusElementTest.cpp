// The cabinet body: schema forms, the size limits, the built-in panels as drawn faces, the
// cutting list, the defaults text, records (every version, damaged ones) and the script form's
// guards (the script name, the current cabinet).
#include "DrawModes.h"
#include "ElementRecording.h"
#include "GlTestFixture.h"
#include "PickContext.h"
#include "PickHost.h"
#include "ProgramSettings.h"
#include "RecordBytes.h"
#include "UserMessages.h"
#include "cAtomCorpus3D.h"
#include "cMemArc.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tubetest;

// The caller owns the body. Create also runs the script of a schema that starts with a colon, so a
// test that watches the script has to set its runner before calling this.
std::unique_ptr<cAtomCorpus3D> Body(const char *schema, float W, float H, float D)
{
  return std::unique_ptr<cAtomCorpus3D>(cAtomCorpus3D::Create(schema, W, H, D));
}

// The first entry of the expected list tells the form: 0 is followed by two counts, 1 by shelf
// heights. An empty list means the schema gives no shelves.
struct SchemaCase {
  const char *schema;
  std::vector<float> shelves;
};

TEST(CorpusSchema, FormsGiveTheirShelfLists)
{
  // H = 72, ep = 1.8, ee = 1.5, hs = 10.
  const float H = 72, ep = 1.8f, ee = 1.5f, hs = 10;
  const SchemaCase cases[] = {
      {"2 3", {0, 2, 3}},
      {"0 0", {0, 0, 0}},
      {"17 2", {0, 17, 2}},
      {"4", {0, 4, 0}},
      {"E 30 -20", {1, 30, H - 20}},
      {"e30;-20", {1, 30, H - 20}},
      {"E 30 x 40", {1, 30}},
      {"I 25 25", {1, ep + hs + 25, ep + hs + 25 + ee + 25}},
      {"I -10", {1, H - ep - 10 - ee}},
      {"x", {}},
      {"   ", {}},
      {"", {}},
      {":shelves 2", {}},
      {"Z", {}},
  };
  for (const SchemaCase &c : cases) {
    const std::vector<float> got = ParseShelfSchema(c.schema, H, ep, ee, hs);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(got.size(), c.shelves.size()) << c.schema;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.shelves[i], 1e-4) << c.schema << " entry " << i;
  }
}

TEST(CorpusSchema, ScriptFormNamesTheScriptAndItsParameters)
{
  std::string script;
  std::vector<std::string> params;
  // Blanks and semicolons both separate parameters, and a blank may stand between the colon and
  // the name.
  ASSERT_TRUE(ParseScriptSchema(":shelves 3 a;b", script, params));
  EXPECT_EQ(script, "shelves");
  EXPECT_EQ(params, (std::vector<std::string>{"3", "a", "b"}));
  ASSERT_TRUE(ParseScriptSchema(": other 1", script, params));
  EXPECT_EQ(script, "other");
  EXPECT_EQ(params, (std::vector<std::string>{"1"}));
  // A lone colon still counts as the script form, with an empty name; CorpusScriptNameAllowed is
  // what refuses that name.
  ASSERT_TRUE(ParseScriptSchema(":", script, params));
  EXPECT_TRUE(script.empty());
  EXPECT_FALSE(ParseScriptSchema("2 3", script, params));
}

TEST(CorpusSchema, ScriptNamesStayInTheProgramFolder)
{
  // Path separators of either kind, a colon and two dots in a row are refused anywhere in the
  // name, even in "x..y". A single dot, as in "cab.lua", is accepted.
  const std::pair<const char *, bool> names[] = {
      {"shelves", true},  {"cab.lua", true},   {"/etc/passwd", false}, {"\\x", false},
      {"a/b", false},     {"a\\b", false},     {"..", false},          {"x..y", false},
      {"C:evil", false},  {"", false},
  };
  for (const auto &[name, allowed] : names)
    EXPECT_EQ(CorpusScriptNameAllowed(name), allowed) << name;

  // A refused name never reaches the runner.
  int runs = 0;
  // The runner is global and this one refers to the local counter, so the old runner has to be put
  // back before the test ends.
  const CorpusScriptRunner old = SetCorpusScriptRunner(
      [&runs](cAtomCorpus3D &, const std::string &, const std::vector<std::string> &) { return ++runs, true; });
  auto refused = Body(":../../tmp/x 1", 60, 72, 56);
  EXPECT_FALSE(refused->scriptRan);
  EXPECT_EQ(runs, 0);
  // An accepted name goes through the same path, which shows that the zero count above comes from
  // the refusal and not from a runner that is never called.
  auto fine = Body(":shelves 1", 60, 72, 56);
  EXPECT_TRUE(fine->scriptRan);
  EXPECT_EQ(runs, 1);
  SetCorpusScriptRunner(old);
}

TEST(CorpusSchema, CurrentCabinetOnlyWhileTheScriptRunsAndNeverADeletedBody)
{
  cAtomCorpus3D *seen = nullptr;
  const CorpusScriptRunner old =
      SetCorpusScriptRunner([&seen](cAtomCorpus3D &, const std::string &, const std::vector<std::string> &) {
        // The pointer is noted during the run, since it is null again by the time Create returns.
        seen = CurrentCabinet();
        return false; // a failing script: the cabinet is cleared as well
      });
  auto body = Body(":shelves", 60, 72, 56);
  EXPECT_EQ(seen, body.get());
  EXPECT_EQ(CurrentCabinet(), nullptr);
  EXPECT_FALSE(body->scriptRan);
  SetCorpusScriptRunner(old);

  auto *doomed = new cAtomCorpus3D;
  {
    // The delete happens while the scope still names the body. The body's end must clear the
    // current cabinet, and the end of the scope must not bring the dead pointer back.
    cCurrentCabinetScope scope(doomed);
    delete doomed; // deleted by its own script (or a page) while it runs
    EXPECT_EQ(CurrentCabinet(), nullptr);
  }
  EXPECT_EQ(CurrentCabinet(), nullptr);
}

TEST(CorpusBuild, DimensionLimitsAcceptEquality)
{
  std::vector<std::string> boxes;
  // The handler collects the messages in a local vector, so it too has to be replaced by the old
  // one at the end.
  const ErrorBoxHandler old =
      SetErrorBoxHandler([&boxes](std::string_view text, std::string_view) { boxes.emplace_back(text); });
  struct Case {
    float W, H, D;
    bool detailed;
  };
  // ep 1.8, ee 1.5, ef 0.5, rf 0.5, hs 2: limits W 7.4, H 6.5, D 5.5.
  const Case cases[] = {
      {7.4f, 6.5f, 5.5f, true}, {7.3f, 60, 50, false}, {60, 6.4f, 50, false}, {60, 60, 5.4f, false}, {60, 60, 50, true},
  };
  // Each size sits on its limit or just below it: a width of 7.4 is accepted and 7.3 is not. One
  // dimension that is too small is enough to lose the detailed form, however large the others are.
  for (const Case &c : cases) {
    cAtomCorpus3D body;
    body.hs = 2;
    // The body takes its width, height and depth from the scale of its matrix.
    Matrix3DScale(body.m_matrix, c.W, c.H, c.D);
    boxes.clear();
    // The argument asks for the error box. A body that is too small loses kDetailed with or
    // without it.
    body.BuildPanels(true);
    EXPECT_EQ((body.flags & cAtomCorpus3D::kDetailed) != 0, c.detailed) << c.W << " " << c.H << " " << c.D;
    EXPECT_EQ(boxes, c.detailed ? std::vector<std::string>{} : std::vector<std::string>{"Dimensions !!!"});
    boxes.clear();
    // The build above may have cleared the flag, so it is set again to send the silent build down
    // the same path.
    body.flags |= cAtomCorpus3D::kDetailed;
    body.BuildPanels(false); // no box when not asked
    EXPECT_TRUE(boxes.empty());
  }
  SetErrorBoxHandler(old);
}

// The faces a body draws, grouped six per panel box (four when the flags leave faces out).
struct Face {
  P3 normal;
  std::vector<P3> corners;
};

// Drawing goes to the global CurrentTrap, so a recording one is swapped in for the call and the
// old one put back. The faces come out in drawing order, which ExpectSameFaces depends on.
std::vector<Face> DrawnFaces(cAtomCorpus3D &body)
{
  RecordingTrap trap;
  cGlTrapCall *old = CurrentTrap;
  CurrentTrap = &trap;
  body.Draw(0);
  CurrentTrap = old;
  std::vector<Face> faces;
  for (const Primitive &p : trap.primitives) {
    Face f;
    // A primitive without normals gets a zero normal, which matches none of the expected unit
    // normals.
    f.normal = p.normals.empty() ? P3{} : p.normals.front();
    f.corners = p.vertices;
    faces.push_back(f);
  }
  return faces;
}

// The faces a panel box of those corners and flags must give (world = body units here).
std::vector<Face> ExpectedFaces(float x, float y, float z, float w, float h, float d, uint32_t flags)
{
  // Only two flag bits change the result: 0x100 leaves out both x faces and 0x10 the front, at z +
  // d. The corners turn counter-clockwise seen from outside. For the -x face the first edges run
  // along z and then y, and their cross product points to -x.
  const double x1 = x + w, y1 = y + h, z1 = z + d;
  std::vector<Face> f;
  if (!(flags & 0x100)) {
    f.push_back({{-1, 0, 0}, {{x, y, z}, {x, y, z1}, {x, y1, z1}, {x, y1, z}}});
    f.push_back({{1, 0, 0}, {{x1, y, z}, {x1, y1, z}, {x1, y1, z1}, {x1, y, z1}}});
  }
  f.push_back({{0, -1, 0}, {{x, y, z}, {x1, y, z}, {x1, y, z1}, {x, y, z1}}});
  f.push_back({{0, 1, 0}, {{x, y1, z}, {x, y1, z1}, {x1, y1, z1}, {x1, y1, z}}});
  f.push_back({{0, 0, -1}, {{x, y, z}, {x, y1, z}, {x1, y1, z}, {x1, y, z}}});
  if (!(flags & 0x10))
    f.push_back({{0, 0, 1}, {{x, y, z1}, {x1, y, z1}, {x1, y1, z1}, {x, y1, z1}}});
  return f;
}

// Faces and corners are compared by position, so a change in drawing order or in a face's starting
// corner fails here even if the shape is the same.
void ExpectSameFaces(const std::vector<Face> &got, const std::vector<Face> &want)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i].normal[k], want[i].normal[k], 1e-5) << "face " << i;
    ASSERT_EQ(got[i].corners.size(), 4u) << "face " << i;
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[i].corners[c][k], want[i].corners[c][k], 1e-4) << "face " << i << " corner " << c;
  }
}

TEST(CorpusDraw, BuiltInPanelsAreTheTableCornersSizesAndFaces)
{
  // A body at the origin: its matrix scale is undone by the drawing, so world = body units.
  auto body = Body("1 2", 60, 72, 56);
  // These values change after Create has built the panels, hence the second BuildPanels.
  body->hs = 10;
  body->rs = 5;
  body->rae = 2;
  body->BuildPanels(false);
  const float W = 60, H = 72, D = 56, ep = 1.8f, ee = 1.5f, ef = 0.5f, rf = 0.5f, hs = 10, rs = 5, rae = 2;
  std::vector<Face> want;
  auto add = [&want](float x, float y, float z, float w, float h, float d, uint32_t f) {
    for (const Face &face : ExpectedFaces(x, y, z, w, h, d, f))
      want.push_back(face);
  };
  // The sides take the full height and depth, and the panels between them are W - 2 * ep = 56.4
  // wide.
  add(0, 0, 0, ep, H, D, 0x2);
  add(W - ep, 0, 0, ep, H, D, 0x2);
  // The front is at z = D. The plinth's front face stands rs = 5 behind it, so the panel starts at
  // 56 - 1.8 - 5 = 49.2.
  add(ep, 0, D - ep - rs, W - 2 * ep, hs, ep, 0x105);
  // The bottom rests on the plinth at y = hs. Its depth starts at ef + rf = 1, where the back
  // panel ends, since the back fills z from 0.5 to 1.
  add(ep, hs, ef + rf, W - 2 * ep, ep, D - ef - rf, 0x105);
  add(ep, H - ep, ef + rf, W - 2 * ep, ep, D - ef - rf, 0x105);
  add(ep, 0, rf, W - 2 * ep, H, ef, 0);
  // One separator makes two columns of w = (60 - 5.4) / 2 = 27.3. Two shelves leave three equal
  // gaps of l = (72 - 3.6 - 3 - 10) / 3 = 18.467. The shelves then start at y = 30.267 and 50.233,
  // and the last gap ends at 70.2, the underside of the top.
  const float w = (W - 3 * ep) / 2, t = D - ef - rf, l = (H - 2 * ep - 2 * ee - hs) / 3;
  add(ep + w, hs + ep, ef + rf, ep, H - 2 * ep - hs, t, 0);
  for (int k = 0; k <= 1; ++k)
    for (int m = 0; m < 2; ++m)
      add(ep + k * (w + ep), ep + hs + l + m * (ee + l), ef + rf, w, ee, t - rae, 0x104);
  ExpectSameFaces(DrawnFaces(*body), want);

  // Options: no top, bottom or back; height-form shelves without x faces.
  auto bare = Body("E 30", 60, 72, 56);
  // No plinth is expected because hs is still 0. The shelf keeps its start at ef + rf even though
  // there is no back.
  bare->flags |= cAtomCorpus3D::kNoTop | cAtomCorpus3D::kNoBottom | cAtomCorpus3D::kNoBack;
  want.clear();
  add(0, 0, 0, ep, H, D, 0x2);
  add(W - ep, 0, 0, ep, H, D, 0x2);
  add(ep, 30, ef + rf, W - 2 * ep, ee, D - ef - rf, 0x100);
  ExpectSameFaces(DrawnFaces(*bare), want);

  // The panels drawn follow a change made after a draw (they are kept only while nothing changed).
  for (auto change : {+[](cAtomCorpus3D &b) { b.ep = 2.5f; }, +[](cAtomCorpus3D &b) { b.flags &= ~cAtomCorpus3D::kNoTop; },
                      +[](cAtomCorpus3D &b) { b.shelves = {0, 40}; }}) {
    // The changes add up on the same body. The expected boxes come from BuiltInPanels itself, so
    // this loop checks that the drawing follows the boxes, while the sizes are checked by the
    // formulas above.
    change(*bare);
    want.clear();
    for (const cAtomCorpus3D::cPanelBox &b : bare->BuiltInPanels())
      add(b.x, b.y, b.z, b.w, b.h, b.d, b.faces);
    ExpectSameFaces(DrawnFaces(*bare), want);
  }

  // The simple representation: one box without its front.
  auto simple = Body("2 3", 60, 72, 56);
  // Without kDetailed the shelves and panels are not drawn, only the outer box.
  simple->flags &= ~cAtomCorpus3D::kDetailed;
  want.clear();
  add(0, 0, 0, W, H, D, 0x10);
  ExpectSameFaces(DrawnFaces(*simple), want);
}

TEST(CorpusDraw, ScriptedPanelsTurnByTheirLetter)
{
  cAtomCorpus3D body;
  Matrix3DScale(body.m_matrix, 60, 72, 56);
  body.BuildPanels(false);
  // Setting the flag by hand stands for a script that has run, so the body draws its panels list
  // in place of the built-in boxes.
  body.scriptRan = true;
  CabinetPanel p;
  p.pos = {1, 2, 3};
  p.size = {10, 20, 2};
  // Each letter: the box the panel must cover (min corner, max corner).
  struct Case {
    char letter;
    P3 lo, hi;
  };
  // F, R and T measure from the far side of the body: the thickness 2 is taken off after adding D,
  // W or H, so F covers z from 3 + 56 - 2 = 57 to 59. L and R turn the first size, 10, along z,
  // while B and T turn the second, 20, along z. An unknown letter leaves the panel unturned at its
  // position.
  const Case cases[] = {
      {'F', {1, 2, 3 + 56 - 2}, {11, 22, 3 + 56}},
      {'L', {1, 2, 3}, {3, 22, 13}},
      {'R', {60 + 1 - 2, 2, 3}, {61, 22, 13}},
      {'B', {1, 2, 3}, {11, 4, 23}},
      {'T', {1, 72 + 2 - 2, 3}, {11, 74, 23}},
      {'?', {1, 2, 3}, {11, 22, 5}},
  };
  for (const Case &c : cases) {
    p.orientation = c.letter;
    body.panels = {p};
    const std::vector<Face> faces = DrawnFaces(body);
    ASSERT_EQ(faces.size(), 6u) << c.letter;
    // The limits start inverted so that the first corner replaces them. Only the covered box is
    // compared, not the order of faces or corners.
    P3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const Face &f : faces)
      for (const P3 &v : f.corners)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], v[k]);
          hi[k] = std::max(hi[k], v[k]);
        }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.lo[k], 1e-4) << c.letter << " axis " << k;
      EXPECT_NEAR(hi[k], c.hi[k], 1e-4) << c.letter << " axis " << k;
    }
  }
}

// One expected line of the list: the reference, then length, width, thickness and the remark.
struct Row {
  std::string ref;
  float l, w, t;
  std::string rem;
};

// The list is emptied first, because BuildCuttingList leaves an existing one as it is. Every row
// must carry the letter L and vein -1.
std::vector<Row> CuttingList(cAtomCorpus3D &body)
{
  body.panels.clear();
  body.BuildCuttingList();
  std::vector<Row> rows;
  for (const CabinetPanel &p : body.panels) {
    EXPECT_EQ(p.orientation, 'L');
    EXPECT_EQ(p.vein, -1);
    rows.push_back({p.ref, p.size.x, p.size.y, p.size.z, p.rem});
  }
  return rows;
}

void ExpectRows(const std::vector<Row> &got, const std::vector<Row> &want)
{
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].ref, want[i].ref) << i;
    EXPECT_NEAR(got[i].l, want[i].l, 1e-4) << got[i].ref;
    EXPECT_NEAR(got[i].w, want[i].w, 1e-4) << got[i].ref;
    EXPECT_NEAR(got[i].t, want[i].t, 1e-4) << got[i].ref;
    EXPECT_EQ(got[i].rem, want[i].rem) << got[i].ref;
  }
}

TEST(CorpusCuttingList, RowsAndSizes)
{
  const int oldUnits = ProgramSettings().units;
  // The units are a global setting that scales the list. With 2 the sizes come out as they are, so
  // the formulas below apply directly.
  ProgramSettings().units = 2;
  auto body = Body("1 2", 60, 72, 56);
  body->hs = 10;
  body->prf = 0.8f;
  body->rae = 2;
  body->BuildPanels(false);
  const float W = 60, H = 72, D = 56, ep = 1.8f, ee = 1.5f, ef = 0.5f, rf = 0.5f, hs = 10, prf = 0.8f, rae = 2;
  const float w = (W - 3 * ep) / 2;
  // The back reaches into a groove of depth prf in each side, so it is 56.4 + 2 * 0.8 = 58 wide
  // and both sides carry the remark "rainure". It is listed with its height as the length.
  std::vector<Row> want = {
      {"JL", H, D, ep, "rainure"},
      {"JR", H, D, ep, "rainure"},
      {"SOCLE", W - 2 * ep, hs, ep, ""},
      {"FOND", W - 2 * ep, D - ef - rf, ep, ""},
      {"TOP", W - 2 * ep, D - ef - rf, ep, ""},
      {"DOS", H, W - 2 * ep + 2 * prf, ef, ""},
      {"SEPA", H - 2 * ep - hs, D - ef - rf, ep, ""},
  };
  // Two columns of two shelves give four equal rows, each shortened in depth by rae: 56 - 1 - 2 =
  // 53.
  for (int i = 0; i < 4; ++i)
    want.push_back({"ETAG", w, D - ef - rf - rae, ee, ""});
  ExpectRows(CuttingList(*body), want);

  // Glass shelves are not listed; the height form lists one shelf per height.
  body->flags |= cAtomCorpus3D::kGlassShelves;
  // Drops the four shelf rows; the seven panel rows must stay as they were.
  want.resize(7);
  ExpectRows(CuttingList(*body), want);
  // This body has no plinth height, back or groove, so the SOCLE and DOS rows and the remark on
  // the sides are gone as well.
  auto heights = Body("E 20 40", 60, 72, 56);
  heights->flags |= cAtomCorpus3D::kNoTop | cAtomCorpus3D::kNoBack;
  ExpectRows(CuttingList(*heights), {{"JL", H, D, ep, ""},
                                     {"JR", H, D, ep, ""},
                                     {"FOND", W - 2 * ep, D - ef - rf, ep, ""},
                                     {"ETAG", W - 2 * ep, D - ef - rf, ee, ""},
                                     {"ETAG", W - 2 * ep, D - ef - rf, ee, ""}});

  // Centimetres (UNITS 1) list millimetres.
  ProgramSettings().units = 1;
  // The same body now gives ten times the numbers: a side of 72 becomes 720 and a shelf thickness
  // of 1.5 becomes 15.
  const std::vector<Row> mm = CuttingList(*heights);
  ASSERT_EQ(mm.size(), 5u);
  EXPECT_NEAR(mm[0].l, 720, 1e-3);
  EXPECT_NEAR(mm[4].t, 15, 1e-3);
  ProgramSettings().units = oldUnits;

  // A list already there (scripted panels) is kept.
  heights->panels = {CabinetPanel{}};
  heights->BuildCuttingList();
  EXPECT_EQ(heights->panels.size(), 1u);
}

// With prf left at 0 the back is listed at the size it is drawn, so both results can be compared
// panel by panel. This also ties the order of the list to the order of BuiltInPanels. Here that
// means 6 outer panels, 2 separators and 3 columns of 3 shelves, 17 in all.
TEST(CorpusCuttingList, WithoutGroovesItMatchesTheDrawnPanels)
{
  auto body = Body("2 3", 80, 72, 56);
  body->hs = 8;
  body->BuildPanels(false);
  std::vector<cAtomCorpus3D::cPanelBox> drawn = body->BuiltInPanels();
  std::vector<Row> rows = CuttingList(*body);
  ASSERT_EQ(drawn.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // Each listed panel has the drawn panel's three sizes, in some order.
    std::vector<float> a{drawn[i].w, drawn[i].h, drawn[i].d}, b{rows[i].l, rows[i].w, rows[i].t};
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[k], b[k], 1e-4) << rows[i].ref;
  }
}

TEST(CorpusDefaults, PartsSetTheirParameters)
{
  cAtomCorpus3D body;
  // Empty parts, parts without an equals sign and unknown names are passed over. A known name
  // whose value is missing or no number is set to 0, as ee and rs are here, and does not keep its
  // default.
  body.ParseDefaults("flags=3|ep=2.5||ee=|schema=E 30 -20|junk|hs=10|rs=x|prf=0.8|rae=1.5|ef=0.3|rf=1|other=4");
  EXPECT_EQ(body.flags, 3);
  EXPECT_FLOAT_EQ(body.ep, 2.5f);
  EXPECT_FLOAT_EQ(body.ee, 0);
  EXPECT_EQ(body.schema, "E 30 -20");
  EXPECT_FLOAT_EQ(body.hs, 10);
  EXPECT_FLOAT_EQ(body.rs, 0);
  EXPECT_FLOAT_EQ(body.prf, 0.8f);
  EXPECT_FLOAT_EQ(body.rae, 1.5f);
  EXPECT_FLOAT_EQ(body.ef, 0.3f);
  EXPECT_FLOAT_EQ(body.rf, 1);

  // Missing parts keep the constructor defaults; the written text reads back.
  cAtomCorpus3D fresh;
  fresh.ParseDefaults("schema=|nothing");
  EXPECT_EQ(fresh.flags, 17);
  EXPECT_FLOAT_EQ(fresh.ep, 1.8f);
  EXPECT_EQ(fresh.schema, "");
  // The numbers are written with two decimals and in a fixed order, whatever the order of the text
  // that was read.
  EXPECT_EQ(body.DefaultsText(),
            "flags=3|ep=2.50|ee=0.00|ef=0.30|rf=1.00|schema=E 30 -20|hs=10.00|rs=0.00|prf=0.80|rae=1.50");
  cAtomCorpus3D back;
  back.ParseDefaults(body.DefaultsText());
  // The texts are compared, not the fields, since two decimals may not hold a value in full.
  EXPECT_EQ(back.DefaultsText(), body.DefaultsText());
}

// ---- records --------------------------------------------------------------------------------------

template <typename T> void Append(std::vector<uint8_t> &bytes, T value)
{
  // Copies the value's bytes as they lie in memory, with no change of byte order and no padding
  // between values.
  const auto *p = reinterpret_cast<const uint8_t *>(&value);
  bytes.insert(bytes.end(), p, p + sizeof value);
}

// The common part (header, material, matrix) a record starts with.
std::vector<uint8_t> CommonPart(const cAtomCorpus3D &body)
{
  // Naming the base class in the Save call bypasses the override, so only the part before the
  // cabinet's own fields is written. Tests use its size as the offset where the class part starts.
  cAtomCorpus3D plain;
  plain.CopyFrom(body);
  cMemArc arc;
  EXPECT_TRUE(plain.cAtomMat3D::Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// Builds the cabinet's own part by hand, independent of the code under test. The schema's length
// is one byte below 255; otherwise the byte 255 is followed by a 32-bit length. The caller passes
// as many floats as the version holds: 4 for 100, 6 for 101, 8 for 102.
std::vector<uint8_t> ClassPart(uint8_t version, int32_t flags, std::vector<float> values, const std::string &schema)
{
  std::vector<uint8_t> b;
  Append<uint8_t>(b, version);
  Append<int32_t>(b, flags);
  for (float v : values)
    Append<float>(b, v);
  if (schema.size() < 255) {
    Append<uint8_t>(b, uint8_t(schema.size()));
  } else {
    Append<uint8_t>(b, 255);
    Append<uint32_t>(b, uint32_t(schema.size()));
  }
  b.insert(b.end(), schema.begin(), schema.end());
  return b;
}

TEST(CorpusRecord, WritesVersion102AndReadsEveryVersion)
{
  auto body = Body("2 3", 60, 72, 56);
  body->flags = 0x15;
  body->ep = 1.9f, body->ee = 1.6f, body->ef = 0.4f, body->rf = 0.7f;
  body->hs = 10, body->rs = 4, body->prf = 0.8f, body->rae = 1.2f;
  body->SetName("BAS 60", true);

  std::vector<uint8_t> golden = CommonPart(*body);
  const std::vector<uint8_t> tail =
      ClassPart(102, 0x15, {1.9f, 1.6f, 0.4f, 0.7f, 10, 4, 0.8f, 1.2f}, "2 3");
  golden.insert(golden.end(), tail.begin(), tail.end());
  // Comparing whole byte strings pins the order and width of the fields, which a mere save and
  // load would not notice if both sides changed together.
  EXPECT_EQ(Saved(*body), golden);

  // release gives up the atom, and own takes it over below.
  auto *back = dynamic_cast<cAtomCorpus3D *>(Read(golden).release());
  ASSERT_NE(back, nullptr);
  std::unique_ptr<cAtomCorpus3D> own(back);
  EXPECT_EQ(Saved(*back), golden);
  // The shelf list is not stored in the record; reading works it out again from the schema.
  EXPECT_EQ(back->shelves, (std::vector<float>{0, 2, 3}));
  EXPECT_NEAR(back->box.y, 72, 1e-4);

  // Versions 100 and 101: the later values keep their defaults.
  struct Older {
    uint8_t version;
    std::vector<float> values;
    float hs, prf;
  };
  // Version 100 ends after rf, and 101 adds hs and rs. Fields that a version lacks must read as 0
  // here, not shift into the schema bytes that follow.
  const Older older[] = {
      {100, {1.9f, 1.6f, 0.4f, 0.7f}, 0, 0},
      {101, {1.9f, 1.6f, 0.4f, 0.7f, 10, 4}, 10, 0},
  };
  for (const Older &o : older) {
    std::vector<uint8_t> bytes = CommonPart(*body);
    const std::vector<uint8_t> part = ClassPart(o.version, 0x15, o.values, "E 30");
    bytes.insert(bytes.end(), part.begin(), part.end());
    std::unique_ptr<cAtom> read = Read(bytes);
    auto *b = dynamic_cast<cAtomCorpus3D *>(read.get());
    ASSERT_NE(b, nullptr) << int(o.version);
    EXPECT_FLOAT_EQ(b->hs, o.hs);
    EXPECT_FLOAT_EQ(b->prf, o.prf);
    EXPECT_FLOAT_EQ(b->rae, 0);
    EXPECT_FLOAT_EQ(b->ee, 1.6f);
    EXPECT_EQ(b->schema, "E 30");
  }
}

TEST(CorpusRecord, DamagedRecordsFail)
{
  auto body = Body("2 3", 60, 72, 56);
  // The uncut record is the base for each kind of damage below, so a failure comes from the one
  // change made.
  const std::vector<uint8_t> good = Saved(*body);
  const size_t common = CommonPart(*body).size();

  // Every cut inside the class part fails (and the common part's own cuts too).
  for (size_t cut = common - 8; cut < good.size(); ++cut)
    EXPECT_EQ(Read(std::vector<uint8_t>(good.begin(), good.begin() + cut)), nullptr) << cut;

  for (uint8_t version : {uint8_t(99), uint8_t(103), uint8_t(0), uint8_t(255)}) {
    std::vector<uint8_t> bytes = good;
    // The version is the first byte of the class part. The values tried include the direct
    // neighbours of the valid range 100 to 102.
    bytes[common] = version;
    EXPECT_EQ(Read(bytes), nullptr) << int(version);
  }

  // A matrix that is not finite is refused (not read as a unit cube).
  for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    std::vector<uint8_t> damaged = good;
    // The matrix closes the common part as 16 doubles, so element 5 lies at common - 128 + 40.
    Put(damaged, common - 16 * 8 + 5 * 8, bad); // the matrix's second diagonal element
    EXPECT_EQ(Read(damaged), nullptr);
  }
}

TEST(CorpusRecord, LongSchemaIsReadWholeThenCut)
{
  auto body = Body("", 60, 72, 56);
  std::string schema = "E";
  // Stops at 601 characters, long enough for both the 32-bit length form and the cut to 256.
  while (schema.size() < 600)
    schema += " 10";
  std::vector<uint8_t> bytes = CommonPart(*body);
  const std::vector<uint8_t> part = ClassPart(102, 17, {1.8f, 1.5f, 0.5f, 0.5f, 0, 0, 0, 0}, schema);
  bytes.insert(bytes.end(), part.begin(), part.end());
  // A second record after it must still read in step.
  const std::vector<uint8_t> second = Saved(*Body("1 1", 40, 50, 30));
  std::vector<uint8_t> stream = bytes;
  stream.insert(stream.end(), second.begin(), second.end());

  // ReadAtom needs the element kinds registered, and the static makes that happen once however
  // often the test runs in a process.
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  cMemArc arc(stream.data(), uint32_t(stream.size()));
  std::unique_ptr<cAtom> first(ReadAtom(arc));
  std::unique_ptr<cAtom> next(ReadAtom(arc));
  auto *a = dynamic_cast<cAtomCorpus3D *>(first.get());
  auto *b = dynamic_cast<cAtomCorpus3D *>(next.get());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->schema, schema.substr(0, 256));
  EXPECT_EQ(b->schema, "1 1");

  // A UTF-8 schema keeps 256 whole characters.
  std::string accents = "E";
  for (int i = 0; i < 300; ++i)
    accents += "\xc3\xa9";
  auto c = Body(accents.c_str(), 60, 72, 56);
  // The limit counts characters, not bytes: one for the E and 255 accented letters of two bytes
  // give 511 bytes. The last two bytes must still form a whole letter.
  EXPECT_EQ(c->schema.size(), 1 + 255 * 2u);
  EXPECT_EQ(c->schema.substr(c->schema.size() - 2), "\xc3\xa9");
}

TEST(CorpusElement, CloneTransformAndMethods)
{
  auto body = Body("E 30", 60, 72, 56);
  body->hs = 7;
  // Set by hand without a script, so the comparison below shows that Clone copies the list and
  // does not build it anew.
  body->panels = {CabinetPanel{{1, 2, 3}, {4, 5, 6}, "A", "r", "glass", 'F', 0}};
  std::unique_ptr<cAtomCorpus3D> copy(dynamic_cast<cAtomCorpus3D *>(body->Clone()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->schema, "E 30");
  EXPECT_EQ(copy->panels, body->panels);
  EXPECT_EQ(copy->shelves, body->shelves);
  EXPECT_FLOAT_EQ(copy->hs, 7);
  EXPECT_EQ(Saved(*copy), Saved(*body));

  // A transform that changes lengths rebuilds the box.
  cMatrix3D twice;
  Matrix3DScale(twice, 2, 1, 1);
  // Doubling x turns the width of 60 into 120 and leaves the height alone.
  body->Transform3D(twice);
  EXPECT_NEAR(body->box.x, 120, 1e-3);
  EXPECT_NEAR(body->box.y, 72, 1e-3);

  body->flags |= cAtomCorpus3D::kGlassShelves;
  EXPECT_TRUE(body->HasMixedMaterials());
  // The simple form draws no shelves, so glass shelves no longer make the materials mixed.
  body->flags &= ~cAtomCorpus3D::kDetailed;
  EXPECT_FALSE(body->HasMixedMaterials());
}

// ---- snapping on every panel corner -------------------------------------------------------------

std::vector<std::array<float, 3>> snapped;
// The pick scope gets this plain function, which has no state of its own, so the points go to the
// global list. The test empties that list before each pick.
bool CollectSnapped(float x, float y, float z, uint32_t)
{
  snapped.push_back({x, y, z});
  return true;
}

// Supplies the GL state the snap needs and gives back the global attraction setting after each
// test. The base SetUp runs first and its TearDown last.
class CorpusSnapGl : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    RegisterOglDrawModes();
    oldAttract = AttractAllCorners;
  }
  void TearDown() override
  {
    AttractAllCorners = oldAttract;
    GlTestFixture::TearDown();
  }
  bool oldAttract = false;
};

// With "attraction on every corner" the body reports the corners of its panels, as world points
// whatever the camera the view snaps under (the snap is drawn under the camera the pick context
// captured); without it, the eight corners of its box.
TEST_F(CorpusSnapGl, PanelCornersAreWorldPointsUnderTheViewsCamera)
{
  auto body = Body("", 60, 72, 56);
  // Elements 12 to 14 hold the translation. With no rotation, a panel corner's world point is its
  // body point plus (100, 5, 50).
  body->m_matrix.m[12] = 100, body->m_matrix.m[13] = 5, body->m_matrix.m[14] = 50;
  std::vector<std::array<float, 3>> corners;
  // The three bits of k choose the near or far side in x, y and z, which gives the 8 corners of
  // each panel box.
  for (const cAtomCorpus3D::cPanelBox &b : body->BuiltInPanels())
    for (int k = 0; k < 8; ++k)
      corners.push_back({100 + b.x + (k & 1 ? b.w : 0), 5 + b.y + (k & 2 ? b.h : 0), 50 + b.z + (k & 4 ? b.d : 0)});
  const auto isCorner = [&corners](const std::array<float, 3> &p) {
    for (const auto &c : corners)
      if (std::fabs(p[0] - c[0]) < 1e-3 && std::fabs(p[1] - c[1]) < 1e-3 && std::fabs(p[2] - c[2]) < 1e-3)
        return true;
    return false;
  };
  const int32_t mode = CurrentDrawMode;
  // The first pass uses an identity camera. The second turns and moves it, so points reported in
  // camera space would miss the list of world corners.
  for (bool underCamera : {false, true}) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (underCamera) {
      glRotated(30, 1, 0, 0);
      glRotated(-40, 0, 1, 0);
      glTranslated(-20, -30, -200);
    }
    for (bool all : {true, false}) {
      AttractAllCorners = all;
      snapped.clear();
      {
        // The inner block ends the pick before the drawing mode is checked, since that mode is
        // expected back only then.
        cPickScope pick(0, 0, CollectSnapped);
        ASSERT_TRUE(pick.Open());
        // The body is the current pick element only during EnumPoints and is taken out again right
        // after.
        SetPickElement(body.get());
        body->EnumPoints();
        SetPickElement(nullptr);
      }
      EXPECT_EQ(CurrentDrawMode, mode) << "the drawing mode is given back";
      if (!all) {
        // Without the attraction setting the number of panels plays no part: one box, eight
        // corners.
        EXPECT_EQ(snapped.size(), 8u);
        continue;
      }
      ASSERT_FALSE(snapped.empty()) << underCamera;
      // Stray points are counted and reported once, which keeps a failure to one message.
      size_t off = 0;
      for (const auto &p : snapped)
        off += isCorner(p) ? 0 : 1;
      EXPECT_EQ(off, 0u) << "points off the panel corners, under a camera: " << underCamera;
      // The inner top front corner of the left side is one of them.
      EXPECT_TRUE(std::any_of(snapped.begin(), snapped.end(), [](const std::array<float, 3> &p) {
        // The numbers are 100 + 1.8 for the inner face of the left side, 5 + 72 for its top and 50
        // + 56 for its front. Finding this point shows that inner corners are reported too, not
        // just those of the outer box.
        return std::fabs(p[0] - 101.8f) < 1e-3 && std::fabs(p[1] - 77) < 1e-3 && std::fabs(p[2] - 106) < 1e-3;
      })) << underCamera;
    }
  }
  // Clears the camera left by the second pass.
  glLoadIdentity();
}

} // namespace
