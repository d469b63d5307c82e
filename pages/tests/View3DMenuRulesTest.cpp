// The 3D view's enabling rules: tables of (selection n, list N, points a, kinds, flags) against
// enabled and ticked, the tracked table that feeds the tool palette, and the toolbar's buttons.
#include "View3DMenuRules.h"

#include "AtomTypes.h"
#include "cWin.h"
#include "WinMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

// Checks the enabling, ticking and pressing answers of the 3D view's commands against hand-written
// states. Each state starts from Counts, gets its flags through With or by direct assignment, and
// goes either to View3DMenuItem for one command or to View3DPopupRules for a popup's whole list of
// steps. The later tests then hold the menu, the tracked table, the palette and the toolbar
// against those same rules, so a changed rule shows up in several places. The one state that
// outlives a call is the table behind TrackedEnableTable, which ApplyView3DPopupRules refills, so
// its content has to be compared before the next update.
cView3DMenuInputs Counts(int n, int N, int a, int32_t firstType = ATOM_BOX3D)
{
  cView3DMenuInputs in;
  in.selected = n;
  in.elements = N;
  in.points = a;
  in.firstType = firstType;
  return in;
}

// Takes the inputs by value, so the state passed in stays as it was and the changed copy is
// returned. That lets a const state serve as the base of another, as the row does that turns
// editable into a two-element selection.
template <class F> cView3DMenuInputs With(cView3DMenuInputs in, F change)
{
  change(in);
  return in;
}

// One row: the command is named by popup and id together, because a rule belongs to one popup and
// the same id asked under another gets no answer.
struct EnableCase {
  int popup;
  int id;
  cView3DMenuInputs in;
  bool enabled;
};

TEST(View3DMenuRules, EnablingByCountsKindsAndFlags)
{
  // Differs from repeatList only in the kind of the first element. Both are lists, yet 40062 must
  // accept this one and refuse the other, and 40174 must accept the repeat, so the list flag alone
  // cannot decide either command.
  const auto group = With(Counts(1, 3, 0, ATOM_GROUP), [](auto &in) { in.firstIsList = true; });
  const auto repeatList = With(Counts(1, 3, 0, ATOM_REPEAT), [](auto &in) { in.firstIsList = true; });
  // 40125 accepts four points, or two points with a selected line of at least three vertices. This
  // state sits on that limit and line2 just below it.
  const auto line3 = With(Counts(1, 1, 2, ATOM_LINE3D), [](auto &in) { in.firstVertexCount = 3; });
  const auto line2 = With(Counts(1, 1, 2, ATOM_LINE3D), [](auto &in) { in.firstVertexCount = 2; });
  // Eight vertices would pass the vertex limit of 40125, but the element is a box, so the row
  // fails on the kind alone.
  const auto box3 = With(Counts(1, 1, 2, ATOM_BOX3D), [](auto &in) { in.firstVertexCount = 8; });
  // Three points are what 40094 asks for, so when it is greyed in this state the plan view is the
  // cause and not the point count.
  const auto plan = With(Counts(0, 1, 3), [](auto &in) { in.planView = true; });
  const auto browser = With(Counts(0, 0, 0), [](auto &in) { in.libraryBrowserOpen = true; });
  const auto editable = With(Counts(1, 2, 0), [](auto &in) { in.firstCanModify = true; });
  const auto editing = With(Counts(1, 2, 0), [](auto &in) { in.editInProgress = true; });
  const auto filtered = With(Counts(0, 0, 0), [](auto &in) { in.filteredNonEmpty = true; });
  // An open group and a filtered view are separate flags: this one enables 40175 but not 40234,
  // while filtered enables 40234.
  const auto openGroup = With(Counts(0, 2, 0), [](auto &in) { in.groupFilteredNonEmpty = true; });
  const auto running = With(Counts(0, 1, 0), [](auto &in) { in.outsideRendererRunning = true; });
  // The list is empty here, so 40236 can owe its enabling only to the link view flag.
  const auto linkOnly = With(Counts(0, 0, 0), [](auto &in) { in.auxHasLinkView = true; });
  const auto topView = With(Counts(0, 1, 0), [](auto &in) { in.projection = 5; });
  const auto spot = With(Counts(0, 1, 0), [](auto &in) { in.mainHasSpot = true; });
  // The same counts without this selection kind leave 40122 greyed, as the row beside it shows.
  const auto cuttable = With(Counts(1, 1, 0), [](auto &in) { in.selectionKind = 2; });

  // Limits are tested on both sides: 40018 refuses 0 points, takes 1 and 31 and refuses 32. Some
  // ranges have gaps, so a plain minimum and maximum will not do: 40053 takes 4 and 6 points but
  // not 5. 40142 has two routes, by points (81 pass, 82 fail) or by selection (2 pass, 1 and 10
  // fail). When a limit moves, move both rows of its pair.
  const EnableCase cases[] = {
      {0, 40286, Counts(0, 0, 0), false}, {0, 40286, Counts(0, 1, 0), true}, {0, 40036, Counts(1, 1, 1), false},
      {0, 40284, Counts(0, 0, 0), true},
      // Grouping needs two; ungrouping one group.
      {1, 40061, Counts(1, 2, 0), false}, {1, 40061, Counts(2, 2, 0), true},
      {1, 40062, Counts(1, 1, 0), false}, {1, 40062, group, true},
      {1, 40062, repeatList, false},      {1, 40174, repeatList, true},
      {1, 40174, Counts(1, 1, 0), false}, {1, 40040, Counts(2, 2, 0), false},
      {1, 40040, Counts(1, 2, 0), true},  {1, 40048, Counts(0, 0, 0), false},
      {1, 40075, Counts(1, 1, 1), false}, {1, 40075, Counts(1, 1, 2), true},
      {1, 40075, Counts(0, 1, 2), false}, {1, 40245, Counts(2, 2, 0), false},
      {1, 40234, filtered, true},         {1, 40234, Counts(0, 0, 0), false},
      {1, 40234, openGroup, false},       {1, 40175, openGroup, true},
      {2, 40071, Counts(1, 1, 1), true},  {2, 40071, Counts(1, 1, 2), false},
      {2, 40073, browser, false},         {2, 32795, Counts(0, 0, 0), true},
      // Position.
      {3, 40046, Counts(1, 1, 0), true},  {3, 40046, Counts(2, 2, 0), false},
      {3, 40046, Counts(0, 0, 3), true},  {3, 40046, Counts(0, 0, 4), false},
      {3, 40126, Counts(1, 1, 2), true},  {3, 40126, Counts(1, 1, 1), false},
      {3, 40324, Counts(1, 1, 2), true},  {3, 40324, Counts(1, 1, 3), false},
      {3, 40326, Counts(0, 0, 1), true},  {3, 40326, Counts(0, 0, 0), false},
      {3, 40178, Counts(0, 0, 2), true},  {3, 40223, Counts(0, 0, 0), true},
      // Transforms: translation with 0 to 4 or 6 points.
      {4, 40053, Counts(1, 1, 4), true},  {4, 40053, Counts(1, 1, 5), false},
      {4, 40053, Counts(1, 1, 6), true},  {4, 40053, Counts(1, 1, 7), false},
      {4, 40053, Counts(0, 1, 0), false}, {4, 40055, Counts(1, 1, 5), true},
      {4, 40055, Counts(1, 1, 6), false}, {4, 40054, Counts(1, 1, 3), true},
      {4, 40057, Counts(1, 1, 4), false}, {4, 40056, Counts(1, 1, 2), true},
      {4, 40056, Counts(1, 1, 3), false}, {4, 32791, Counts(2, 2, 0), false},
      {4, 40312, Counts(1, 1, 2), true},  {4, 40312, Counts(1, 1, 1), false},
      {4, 40122, Counts(1, 1, 0), false}, {4, 40122, cuttable, true},
      {4, 40208, Counts(1, 1, 2), true},  {4, 40208, Counts(1, 1, 1), false},
      {4, 40086, Counts(0, 0, 1), true},  {4, 40168, Counts(1, 1, 1), false},
      // Creation by points, kinds and edit state.
      {5, 40028, Counts(1, 2, 0), false}, {5, 40028, editable, true},
      {5, 40028, editing, true},          {5, 40028, With(editable, [](auto &in) { in.selected = 2; }), false},
      {5, 40018, Counts(0, 0, 0), false}, {5, 40018, Counts(0, 0, 1), true},
      {5, 40018, Counts(0, 0, 31), true}, {5, 40018, Counts(0, 0, 32), false},
      {5, 40010, Counts(0, 0, 2), false}, {5, 40010, Counts(0, 0, 3), true},
      {5, 40140, Counts(0, 0, 3), true},  {5, 40140, Counts(0, 0, 4), false},
      {5, 40141, Counts(0, 0, 2), true},  {5, 40141, Counts(0, 0, 3), false},
      {5, 40149, Counts(0, 0, 1), false}, {5, 40149, Counts(0, 0, 2), true},
      {5, 40007, Counts(0, 0, 4), true},  {5, 40007, Counts(0, 0, 5), false},
      {5, 40021, Counts(0, 0, 3), true},  {5, 40021, Counts(0, 0, 2), false},
      {5, 40060, Counts(0, 0, 1), true},  {5, 40060, Counts(0, 0, 2), false},
      {5, 40160, Counts(0, 0, 3), true},  {5, 40160, Counts(0, 0, 2), false},
      {5, 40080, Counts(0, 0, 4), true},  {5, 40080, Counts(0, 0, 3), false},
      {5, 40125, Counts(0, 0, 4), true},  {5, 40125, line3, true},
      {5, 40125, line2, false},           {5, 40125, box3, false},
      {5, 40138, line3, true},            {5, 40135, Counts(0, 0, 6), true},
      {5, 40135, Counts(0, 0, 7), false}, {5, 40135, Counts(0, 0, 4), false},
      {5, 40135, line3, false},           {5, 40142, Counts(0, 0, 81), true},
      {5, 40142, Counts(0, 0, 82), false}, {5, 40142, Counts(2, 2, 0), true},
      {5, 40142, Counts(10, 10, 0), false}, {5, 40142, Counts(1, 2, 0), false},
      {5, 40194, Counts(0, 0, 16), true}, {5, 40194, Counts(0, 0, 17), false},
      {5, 40154, Counts(2, 2, 0, ATOM_LSPLINE3D), true}, {5, 40154, Counts(1, 2, 0, ATOM_LSPLINE3D), false},
      {5, 40212, Counts(1, 1, 0, ATOM_WALLS3D), true},   {5, 40212, Counts(1, 1, 0), false},
      {5, 40173, Counts(1, 1, 0, ATOM_ANIM3D), true},    {5, 40203, Counts(1, 1, 0, ATOM_REPEAT), true},
      {5, 40317, Counts(1, 1, 0, ATOM_CUT3D), true},     {5, 40317, Counts(2, 2, 0, ATOM_CUT3D), false},
      {5, 40201, Counts(1, 1, 2), true},  {5, 40201, Counts(1, 1, 1), false},
      {5, 40000, Counts(2, 2, 0), true},  {5, 40000, Counts(1, 2, 1), false},
      {5, 40000, Counts(0, 0, 2), true},  {5, 40139, Counts(5, 5, 5), false},
      {5, 40329, Counts(0, 0, 2), true},  {5, 40329, Counts(0, 0, 3), false},
      // View: renders, plan view, lights and the plane face.
      {6, 40327, Counts(0, 1, 0), true},  {6, 40327, Counts(0, 0, 0), false},
      {6, 40236, linkOnly, true},         {6, 40327, running, false},
      {6, 40327, topView, false},         {6, 40205, topView, false},
      {6, 40169, plan, false},            {6, 40193, plan, false},
      {6, 40192, plan, false},            {6, 40169, Counts(0, 0, 0), true},
      {6, 40110, spot, true},             {6, 40110, Counts(0, 1, 0), false},
      {6, 40094, Counts(0, 0, 3), true},  {6, 40094, plan, false},
      {6, 40094, Counts(0, 0, 4), false}, {6, 40016, Counts(1, 1, 0), true},
      {7, 40179, browser, false},         {7, 40262, Counts(0, 0, 0), true},
      {8, 40182, Counts(0, 0, 0), true},
  };
  for (const EnableCase &c : cases) {
    const cMenuItemAnswer3D answer = View3DMenuItem(c.popup, c.id, c.in);
    // The enabled value is an answer only where a rule exists, so a row without one ends the test
    // here instead of being compared.
    ASSERT_TRUE(answer.ruled) << c.popup << "/" << c.id;
    // The message gives the counts but not the flags or the kind. Rows such as group and
    // repeatList under 40062 share popup, id and counts, and are told apart by the expected value.
    EXPECT_EQ(answer.enabled, c.enabled) << "popup " << c.popup << " id " << c.id << " n=" << c.in.selected
                                         << " N=" << c.in.elements << " a=" << c.in.points;
  }
  // Items of other popups and other indices are left alone.
  EXPECT_FALSE(View3DMenuItem(1, 40053, Counts(1, 1, 0)).ruled);
  // Popup indices run from 0 to 8, so 9 and -1 lie just outside at either end and must give an
  // empty list of steps.
  EXPECT_TRUE(View3DPopupRules(9, Counts(1, 1, 1)).empty());
  EXPECT_TRUE(View3DPopupRules(-1, Counts(1, 1, 1)).empty());
}

// The exchange, shape, material and scenery commands the 3D view answers itself: in a state where
// each applies, no rule of any popup greys it (those without a rule stay enabled).
TEST(View3DMenuRules, ReachableExchangeShapeAndSceneryCommandsAreNeverGreyed)
{
  const auto one = Counts(1, 2, 0);
  const auto cuttable = With(one, [](auto &in) { in.selectionKind = 2; });
  // One state carries both ground and sky because 40167 and 40239 are each tried with their
  // scenery present; with neither, 40239 is expected to be greyed.
  const auto scenery = With(Counts(0, 1, 0), [](auto &in) { in.auxHasGround = in.auxHasSky = true; });
  const auto bare = Counts(0, 1, 0);
  const std::pair<int, cView3DMenuInputs> cases[] = {
      {40122, cuttable}, {40217, one},     {40264, Counts(2, 2, 0)}, {40026, bare},    {32785, one},
      {40166, bare},     {40167, scenery}, {40238, bare},            {40239, scenery}, {40284, Counts(0, 0, 0)},
      {40286, bare},
  };
  for (const auto &[id, in] : cases) {
    int rules = 0;
    // Every popup is searched because the table gives only the id. Tick steps are passed over:
    // their on value means ticked, so an item that is merely unticked, such as 40026 with its
    // dialog closed, would otherwise count as greyed.
    for (int popup = 0; popup <= 8; ++popup)
      for (const cMenuAction3D &step : View3DPopupRules(popup, in))
        if (step.id == id && !step.check) {
          ++rules;
          EXPECT_TRUE(step.on) << "popup " << popup << " greys " << id;
        }
    // No rule at all is accepted, since such a command stays enabled. Two rules would leave the
    // result to whichever was applied last, even if both enable the command in this state.
    EXPECT_LE(rules, 1) << id << " has competing rules";
  }
}

// Same shape as EnableCase, but compared with the tick half of the answer, which has its own flag,
// checkRuled, to say that a rule exists.
struct TickCase {
  int popup;
  int id;
  cView3DMenuInputs in;
  bool ticked;
};

TEST(View3DMenuRules, TicksFollowTheFlags)
{
  // Style picks the pair of items and wireframe picks one within it: 6 or 7 gives 40022 when false
  // and 40095 when true, while style 0 gives 40088 when false and 40089 when true.
  const auto lit = [](int style, bool wire) {
    return With(Counts(0, 0, 0), [=](auto &in) {
      in.renderStyle = style;
      in.wireframe = wire;
    });
  };
  // The ids do not follow the order of the presets (2 ticks 40093, 3 ticks 40081), so the pairs
  // are written out and cannot be computed from one another.
  const auto preset = [](int p) { return With(Counts(0, 0, 0), [=](auto &in) { in.projection = p; }); };
  // All flags are on together because each row asks about a single item; the Counts(0, 0, 0) rows
  // give the unticked side for several of them.
  const auto flags = With(Counts(0, 0, 0), [](auto &in) {
    in.frameActive = in.attractionConstraint = in.showRelativeCoordinates = in.materialDialogOpen = true;
    in.planView = in.recorderOpen = in.auxHasGround = in.auxHasSky = in.auxHasLinkView = true;
    in.showFilter = in.paletteShown = in.libraryPanelShown = in.libraryBrowserOpen = in.scrollBars = true;
    in.showInformation = 3;
  });
  const TickCase cases[] = {
      // Render styles: 6 or 7 tick the colour items, others the line items.
      {6, 40022, lit(6, false), true},  {6, 40095, lit(6, false), false}, {6, 40095, lit(7, true), true},
      {6, 40089, lit(6, true), false},  {6, 40088, lit(7, false), false}, {6, 40089, lit(0, true), true},
      {6, 40088, lit(0, true), false},  {6, 40088, lit(0, false), true},  {6, 40022, lit(0, false), false},
      {6, 40095, lit(0, true), false},
      // Projection presets.
      {6, 40049, preset(0), true},      {6, 40049, preset(1), false},     {6, 40092, preset(1), true},
      {6, 40093, preset(2), true},      {6, 40081, preset(3), true},      {6, 40084, preset(6), true},
      {6, 40090, preset(7), true},      {6, 40091, preset(8), true},      {6, 40091, preset(7), false},
      // Flags on and off.
      {3, 40047, flags, true},          {3, 40047, Counts(0, 0, 0), false}, {3, 40156, flags, true},
      {3, 40158, flags, true},          {5, 40026, flags, true},          {5, 40026, Counts(0, 0, 0), false},
      {6, 40251, flags, true},          {6, 40132, flags, true},          {6, 40166, flags, true},
      {6, 40238, flags, true},          {6, 40306, flags, true},          {6, 40306, Counts(0, 0, 0), false},
      {6, 40163, flags, true},          {6, 40163, Counts(0, 0, 0), false}, {6, 40214, flags, true},
      {7, 40215, flags, true},          {7, 40179, flags, true},          {7, 40272, flags, true},
      {2, 40070, flags, true},          {2, 40070, Counts(0, 0, 0), false},
  };
  for (const TickCase &c : cases) {
    const cMenuItemAnswer3D answer = View3DMenuItem(c.popup, c.id, c.in);
    ASSERT_TRUE(answer.checkRuled) << c.popup << "/" << c.id;
    EXPECT_EQ(answer.ticked, c.ticked) << "popup " << c.popup << " id " << c.id;
  }
  // The ground's colour item follows the ground; the plan view still enables the filter item's tick.
  EXPECT_TRUE(View3DMenuItem(6, 40167, flags).enabled);
  EXPECT_FALSE(View3DMenuItem(6, 40239, Counts(0, 0, 0)).enabled);
  // The table above expects 40214 to be ticked in this very state, yet here it is greyed. Ticked
  // and enabled are independent answers, and neither may be derived from the other.
  EXPECT_FALSE(View3DMenuItem(6, 40214, flags).enabled);
}

TEST(View3DMenuRules, TrackedTableKeepsSixtyFourEntriesInOrder)
{
  cTrackedEnableTable table;
  // Six records more than the table holds. The first 64 must stay and the last six be dropped; a
  // ring that wrapped round would have 40064 at index 0.
  for (int i = 0; i < 70; ++i)
    table.Record(40000 + i, i % 2 == 0);
  ASSERT_EQ(table.Count(), cTrackedEnableTable::kCapacity);
  // An entry is the command id in the low 16 bits with bit 16 set when enabled. Even steps were
  // recorded as on, so 40000 carries the bit and 40001 and 40063 do not.
  EXPECT_EQ(table.Values()[0], 40000u | 0x10000u);
  EXPECT_EQ(table.Values()[1], 40001u);
  EXPECT_EQ(table.Values()[63], 40063u);
  // A value beyond 16 bits keeps only its low bits (ids are command ids).
  table.Clear();
  // The table was full, so without the Clear before it this record would be dropped and index 0
  // would still hold 40000.
  table.Record(0x12345, true);
  EXPECT_EQ(table.Values()[0], 0x2345u | 0x10000u);
}

TEST(View3DMenuRules, MenuUpdateEmptiesTheTableAndRecordsOnlyEnablings)
{
  // Only a handful of commands are put in the menu, while popup 4 has rules for others too, such
  // as 40055. The table is still expected to hold every enabling step, whether or not the menu has
  // the item. 40047 belongs to popup 3 and serves the tick check further down.
  HMENU menu = CreatePopupMenu();
  for (int id : {40051, 40053, 40054, 40086, 40047})
    AppendMenu(menu, MF_STRING, uintptr_t(id), "item");
  const cView3DMenuInputs in = Counts(1, 1, 5);
  TrackedEnableTable().Record(1, true); // left over from an earlier update
  // Were the left-over entry kept, the count would be one too high and every later entry shifted
  // by one place.
  ApplyView3DPopupRules(menu, 4, in);
  std::vector<uint32_t> expected;
  // The expected entries are built from the rules themselves in their own order, so the comparison
  // covers order as well as values and needs no change when a rule is added.
  for (const cMenuAction3D &step : View3DPopupRules(4, in))
    if (!step.check)
      expected.push_back(uint32_t(step.id) | (step.on ? 0x10000u : 0u));
  // A reference to the shared table, not a snapshot: the update of popup 3 below replaces what it
  // shows, so the comparison has to come first.
  const cTrackedEnableTable &table = TrackedEnableTable();
  ASSERT_EQ(table.Count(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table.Values()));
  // The menu itself changed: translation greyed with five points, inversion enabled.
  EXPECT_EQ(GetMenuState(menu, 40053, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
  EXPECT_EQ(GetMenuState(menu, 40051, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Ticks reach the menu but not the table.
  ApplyView3DPopupRules(menu, 3, With(in, [](auto &i) { i.frameActive = true; }));
  EXPECT_EQ(GetMenuState(menu, 40047, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  // The table now holds popup 3's enablings. Bit 16 is masked off so that 40047 would be found
  // whether it had been recorded as on or off.
  for (size_t k = 0; k < TrackedEnableTable().Count(); ++k)
    EXPECT_NE(TrackedEnableTable().Values()[k] & 0xFFFF, 40047u);
  DestroyMenu(menu);
}

TEST(View3DMenuRules, PaletteTakesCreationThenEditionEntries)
{
  // Two points are too few for 40125 by points alone, so it has to be enabled by its other route,
  // the selected line, once the vertex count below is set.
  cView3DMenuInputs in = Counts(1, 3, 2, ATOM_LINE3D);
  in.firstVertexCount = 4;
  // The palette is not shown yet, so no entries are produced, although the rules would enable some
  // commands in this state.
  EXPECT_TRUE(View3DPaletteEntries(in).empty());
  in.paletteShown = true;
  const std::vector<uint32_t> entries = View3DPaletteEntries(in);
  size_t creation = 0, edition = 0;
  for (const cMenuAction3D &s : View3DPopupRules(5, in))
    creation += s.check ? 0 : 1;
  for (const cMenuAction3D &s : View3DPopupRules(1, in))
    edition += s.check ? 0 : 1;
  // Greyed commands stay in the list with bit 16 clear, so the size equals the number of enabling
  // steps and not the number of enabled commands.
  ASSERT_EQ(entries.size(), creation + edition);
  const auto find = [&](uint32_t id) {
    return std::find_if(entries.begin(), entries.end(), [&](uint32_t v) { return (v & 0xFFFF) == id; });
  };
  ASSERT_NE(find(40125), entries.end());
  EXPECT_TRUE(*find(40125) & 0x10000u);  // a line of four vertices and two points: revolution
  EXPECT_FALSE(*find(40021) & 0x10000u); // a torus needs three points
  // Iterators into one vector compare by position, so this checks that the block of popup 5 stands
  // before that of popup 1.
  EXPECT_LT(find(40125), find(40019));   // creation first, then the edition popup
}

TEST(View3DMenuRules, MainToolbarFollowsTheMenuRules)
{
  cView3DMenuInputs in = Counts(1, 2, 1, ATOM_GROUP);
  in.firstIsList = true;
  in.groupFilteredNonEmpty = true;
  in.planView = true;
  in.libraryBrowserOpen = true;
  const std::vector<cToolbarButton3D> buttons = View3DMainToolbarButtons(in);
  // An unknown id is reported and then answered with a default button, so the end iterator is not
  // dereferenced. The check is an EXPECT because gtest's ASSERT macros return without a value and
  // cannot be used in a function that returns one.
  const auto button = [&](int id) {
    const auto it = std::find_if(buttons.begin(), buttons.end(), [&](const cToolbarButton3D &b) { return b.id == id; });
    EXPECT_NE(it, buttons.end()) << id;
    return it == buttons.end() ? cToolbarButton3D{} : *it;
  };
  EXPECT_FALSE(button(40036).enabled);
  EXPECT_TRUE(button(40070).pressed);
  EXPECT_TRUE(button(40071).enabled);
  EXPECT_FALSE(button(40075).enabled); // one point
  EXPECT_TRUE(button(40175).enabled && button(40175).pressed);
  EXPECT_FALSE(button(40109).enabled || button(40109).pressed);
  EXPECT_TRUE(button(40062).enabled);  // one group selected
  EXPECT_FALSE(button(40234).enabled); // a group is open
  EXPECT_TRUE(button(40251).setsPress && button(40251).pressed);
  // A button states separately whether it governs the pressed and the enabled state. 40047 sets
  // only the pressed one, just as its menu item has a tick that never enters the tracked table.
  EXPECT_TRUE(button(40047).setsPress && !button(40047).setsEnable);
  // Compares the toolbar with the menu's own answers for the same inputs, so the two cannot drift
  // apart if a rule of popup 1 changes.
  for (int id : {40174, 40061, 40062, 40234})
    EXPECT_EQ(button(id).enabled, View3DMenuItem(1, id, in).enabled) << id;
  EXPECT_EQ(button(40046).enabled, View3DMenuItem(3, 40046, in).enabled);
  in.firstCanModify = true;
  in.firstIsList = false;
  // The list has to be built again after the inputs change. The button helper still looks in the
  // earlier list, which is why 40028 is searched for directly.
  const std::vector<cToolbarButton3D> editable = View3DMainToolbarButtons(in);
  const auto edit = std::find_if(editable.begin(), editable.end(), [](const auto &b) { return b.id == 40028; });
  ASSERT_NE(edit, editable.end());
  EXPECT_TRUE(edit->enabled);
}

} // namespace
