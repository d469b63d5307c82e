// The enabling and ticking rules of the 3D view's items (see View3DMenuRules.h).
#include "View3DMenuRules.h"

#include "AtomTypes.h"
#include "WinMenu.h"

#include <initializer_list>

namespace {

// Gathers the outcome of the rules as an ordered list of steps without touching a menu, so the
// same rules can serve the popup menus, the toolbar and the palette. Enabling and ticking are
// separate steps, and one item may have both.
class cRuleList {
public:
  void Enable(std::initializer_list<int> ids, bool on)
  {
    for (int id : ids)
      steps.push_back({id, false, on});
  }
  void Tick(std::initializer_list<int> ids, bool on)
  {
    for (int id : ids)
      steps.push_back({id, true, on});
  }
  std::vector<cMenuAction3D> steps;
};

// The first item needs at least one element in the view; the others have a fixed state whatever
// the inputs.
void FilePopup(cRuleList &r, const cView3DMenuInputs &in)
{
  r.Enable({40286}, in.elements > 0);
  r.Enable({40284}, true);
  r.Enable({40036, 40037}, false);
}

// Here and in the popups below, `n` is the number of selected elements and `a` the number of
// points; `N` counts all elements.
void EditPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, N = in.elements, a = in.points;
  r.Enable({40019, 40041, 40044, 40074}, n >= 1);
  r.Enable({40042}, in.clipboardHas3D);
  r.Enable({40006}, in.undoAvailable);
  // Available while something is still unselected: 3 of 5 enables it, 5 of 5 does not, and neither
  // does an empty view.
  r.Enable({40040}, n < N);
  r.Enable({40048}, N > 0);
  r.Enable({40216}, N > 0);
  r.Enable({40245}, n == 1);
  r.Enable({40061}, n > 1);
  r.Enable({40062}, n == 1 && in.firstType == ATOM_GROUP);
  r.Enable({40075}, n >= 1 && a >= 2);
  r.Enable({40109}, in.filteredNonEmpty);
  // Off whenever the group filter holds something, even if the view has elements.
  r.Enable({40234}, (in.filteredNonEmpty || N > 0) && !in.groupFilteredNonEmpty);
  r.Enable({40131}, true);
  r.Enable({40174}, n == 1 && in.firstIsList);
  r.Enable({40175}, in.groupFilteredNonEmpty);
}

void ObjectPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  r.Enable({40072}, n >= 1);
  r.Enable({40162, 40250}, n == 1);
  r.Enable({40071}, n == 1 && a == 1);
  r.Enable({40073, 32795}, !in.libraryBrowserOpen);
  // Two different flags drive this item: the library panel disables it, while the open browser
  // ticks it.
  r.Enable({40070}, !in.libraryPanelShown);
  r.Tick({40070}, in.libraryBrowserOpen);
}

void PositionPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  r.Tick({40047}, in.frameActive);
  r.Enable({40155, 40106, 40223}, true);
  r.Tick({40156}, in.attractionConstraint);
  r.Tick({40158}, in.showRelativeCoordinates);
  r.Enable({40126, 40319}, n >= 1 && a >= 2);
  // One to three points are enough whatever the selection. Without points exactly one selected
  // element is needed, so a = 0 with n = 2 leaves it off.
  r.Enable({40046}, (a >= 1 && a <= 3) || (a == 0 && n == 1));
  r.Enable({40178, 40189, 40199}, a >= 2);
  r.Enable({40249}, n >= 1);
  r.Enable({40324}, n >= 1 && a == 2);
  r.Enable({40326}, a > 0);
}

void TransformPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  r.Enable({40051, 40052}, n >= 1);
  // Five points are the gap in this rule: 4 and 6 enable the item, 5 does not.
  r.Enable({40053}, n >= 1 && ((a >= 0 && a <= 4) || a == 6));
  r.Enable({40055}, n >= 1 && a <= 5);
  r.Enable({40054, 40057}, n >= 1 && a <= 3);
  r.Enable({40056}, n >= 1 && a <= 2);
  r.Enable({32791}, n == 1);
  r.Enable({40312}, n >= 1 && a == 2);
  r.Enable({40058, 40059, 40168}, false);
  r.Enable({40122}, in.selectionKind != 0);
  r.Enable({40264}, n == 2); // the two BOOL3D operands
  r.Enable({40208}, n == 1 && (a == 0 || a == 2));
  r.Enable({40086}, a > 0);
}

void CreationPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  r.Enable({40028}, n == 1 && (in.editInProgress || in.firstCanModify));
  r.Tick({40026}, in.materialDialogOpen);
  r.Enable({40224, 32785}, n >= 1);
  r.Enable({40010, 40087, 40261}, a > 2);
  r.Enable({40140, 40161, 40020}, a >= 1 && a <= 3);
  r.Enable({40141, 40009, 40263, 40329, 32776}, a == 1 || a == 2);
  r.Enable({40149, 40123, 40153}, a >= 2);
  r.Enable({40217}, n == 1);
  r.Enable({40077}, true);
  r.Enable({40212}, n == 1 && in.firstType == ATOM_WALLS3D);
  r.Enable({40018}, a >= 1 && a <= 31);
  r.Enable({40080, 40085}, a > 3);
  r.Enable({40007}, a >= 1 && a <= 4);
  r.Enable({40021}, a == 3);
  r.Enable({40060}, a == 1);
  r.Enable({40160}, a == 1 || a == 3);
  // Either more than three points, or exactly two points with a single selected line or polygon of
  // more than two vertices.
  const bool revolution = a > 3 || (a == 2 && n == 1 &&
                                    (in.firstType == ATOM_LINE3D || in.firstType == ATOM_POLYG3D) &&
                                    in.firstVertexCount > 2);
  r.Enable({40125, 40138}, revolution);
  // An even number of points from 6 up: 6 and 8 enable it, 4 and 7 do not. The two-point case of
  // `revolution` therefore does not reach this item.
  r.Enable({40135}, revolution && a % 2 == 0 && a >= 6);
  r.Enable({40139}, false);
  // Two ways in: 4 to 81 points, or no points and 2 to 9 selected elements. With 3 points the
  // selection does not help.
  r.Enable({40142}, (a >= 4 && a <= 81) || (a == 0 && n >= 2 && n <= 9));
  r.Enable({40194}, a >= 3 && a <= 16);
  r.Enable({40154}, n > 1 && in.firstType == ATOM_LSPLINE3D);
  r.Enable({40172}, n >= 1);
  r.Enable({40173}, n == 1 && in.firstType == ATOM_ANIM3D);
  r.Enable({40201}, n == 1 && a >= 2);
  r.Enable({40203}, n == 1 && in.firstType == ATOM_REPEAT);
  r.Enable({40196, 40197, 40198}, false);
  r.Enable({40000}, a >= 2 || n == 2);
  r.Enable({40317}, n == 1 && in.firstType == ATOM_CUT3D);
}

void ViewPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  r.Enable({40327, 40236}, in.projection == 0 && (in.auxHasLinkView || in.elements > 0) &&
                               !in.outsideRendererRunning);
  r.Enable({40280, 40022, 40095}, true);
  r.Enable({40211, 40169, 40193, 40192, 40214}, !in.planView);
  r.Enable({40016}, n >= 1);
  r.Tick({40166}, in.auxHasGround);
  r.Enable({40167}, in.auxHasGround);
  r.Tick({40238}, in.auxHasSky);
  r.Enable({40239}, in.auxHasSky);
  r.Tick({40306}, in.auxHasLinkView);
  // One of these four items ends up ticked. Styles 6 and 7 choose between 40022 and 40095, other
  // styles between 40089 and 40088. The unused pair is unticked explicitly, because a menu keeps
  // its earlier ticks.
  if (in.renderStyle == 6 || in.renderStyle == 7) {
    r.Tick({40022}, !in.wireframe);
    r.Tick({40095}, in.wireframe);
    r.Tick({40089, 40088}, false);
  } else {
    r.Tick({40022, 40095}, false);
    r.Tick({40089}, in.wireframe);
    r.Tick({40088}, !in.wireframe);
  }
  // The position in the table is the projection number, so the order matters: projection 3 ticks
  // 40081. A number outside 0..8 unticks all nine.
  static constexpr int kPresetItems[9] = {40049, 40092, 40093, 40081, 40082, 40083, 40084, 40090, 40091};
  for (int preset = 0; preset < 9; ++preset)
    r.Tick({kPresetItems[preset]}, in.projection == preset);
  r.Enable({40205}, in.projection == 0);
  r.Tick({40251}, in.planView);
  r.Enable({40110}, in.mainHasSpot);
  r.Tick({40132}, in.recorderOpen);
  r.Enable({40094}, a == 3 && !in.planView);
  r.Tick({40163}, in.showInformation != 0);
  r.Tick({40214}, in.showFilter);
}

void WindowPopup(cRuleList &r, const cView3DMenuInputs &in)
{
  r.Enable({40215}, true);
  r.Tick({40215}, in.paletteShown);
  r.Enable({40179}, !in.libraryBrowserOpen);
  r.Tick({40179}, in.libraryPanelShown);
  r.Enable({40272}, true);
  r.Tick({40272}, in.scrollBars);
  r.Enable({40262}, true);
}

} // namespace

// Works from `in` alone and changes no menu. A popup number without rules gives an empty list.
std::vector<cMenuAction3D> View3DPopupRules(int popup, const cView3DMenuInputs &in)
{
  cRuleList r;
  switch (popup) {
  case 0: FilePopup(r, in); break;
  case 1: EditPopup(r, in); break;
  case 2: ObjectPopup(r, in); break;
  case 3: PositionPopup(r, in); break;
  case 4: TransformPopup(r, in); break;
  case 5: CreationPopup(r, in); break;
  case 6: ViewPopup(r, in); break;
  case 7: WindowPopup(r, in); break;
  case 8: r.Enable({40182}, true); break;
  default: break;
  }
  // A member of a local object is not moved implicitly on return, so the std::move spares a copy
  // of the list.
  return std::move(r.steps);
}

// Runs the popup's rules and picks out one item. `ruled` and `checkRuled` tell a rule that says no
// from the absence of a rule; should an item have several steps of one kind, the last wins.
cMenuItemAnswer3D View3DMenuItem(int popup, int id, const cView3DMenuInputs &in)
{
  cMenuItemAnswer3D answer;
  for (const cMenuAction3D &step : View3DPopupRules(popup, in)) {
    if (step.id != id)
      continue;
    if (step.check) {
      answer.checkRuled = true;
      answer.ticked = step.on;
    } else {
      answer.ruled = true;
      answer.enabled = step.on;
    }
  }
  return answer;
}

void ApplyView3DPopupRules(HMENU menu, int popup, const cView3DMenuInputs &in)
{
  // Emptied first so that the states recorded for the popup applied before do not mix with this
  // one's.
  TrackedEnableTable().Clear();
  for (const cMenuAction3D &step : View3DPopupRules(popup, in)) {
    // Enable steps go to the tracked call even when `menu` is null; tick steps need a real menu
    // and are dropped without one.
    if (!step.check)
      EnableMenuItemTracked(menu, step.id, step.on);
    else if (menu)
      CheckMenuItem(menu, static_cast<UINT>(step.id), MF_BYCOMMAND | (step.on ? MF_CHECKED : MF_UNCHECKED));
  }
}

std::vector<cToolbarButton3D> View3DMainToolbarButtons(const cView3DMenuInputs &in)
{
  const int n = in.selected, a = in.points;
  std::vector<cToolbarButton3D> b;
  // The two flags before each value say whether that state is ruled at all: `enable` leaves the
  // pressed state unruled, `press` leaves the enabling unruled, and `both` rules the two.
  const auto enable = [&b](int id, bool on) { b.push_back({id, true, on, false, false}); };
  const auto press = [&b](int id, bool on) { b.push_back({id, false, false, true, on}); };
  const auto both = [&b](int id, bool on, bool pressed) { b.push_back({id, true, on, true, pressed}); };
  // Takes the enabling from the popup's rule, so such a button follows its menu item when the rule
  // changes. The popup number must be the one whose rules contain the id, otherwise no step
  // matches.
  const auto asMenu = [&](int popup, int id) { enable(id, View3DMenuItem(popup, id, in).enabled); };
  enable(40036, false);
  both(40070, !in.libraryPanelShown, in.libraryBrowserOpen);
  enable(40071, a == 1 && n == 1);
  for (int id : {40019, 40041, 40074, 40016})
    enable(id, n >= 1);
  enable(40042, in.clipboardHas3D);
  enable(40075, n >= 1 && a >= 2);
  asMenu(1, 40174);
  // One condition serves both states, so this button and the next are shown pressed whenever they
  // are enabled.
  both(40175, in.groupFilteredNonEmpty, in.groupFilteredNonEmpty);
  both(40109, in.filteredNonEmpty, in.filteredNonEmpty);
  asMenu(1, 40061);
  asMenu(1, 40062);
  asMenu(1, 40234);
  asMenu(3, 40046);
  press(40047, in.frameActive);
  both(40156, true, in.attractionConstraint);
  enable(40155, true);
  both(40026, true, in.materialDialogOpen);
  both(40251, true, in.planView);
  enable(40017, true);
  both(40132, true, in.recorderOpen);
  enable(40076, true);
  enable(40262, true);
  asMenu(5, 40028);
  return b;
}

std::vector<uint32_t> View3DPaletteEntries(const cView3DMenuInputs &in)
{
  std::vector<uint32_t> entries;
  if (!in.paletteShown)
    return entries;
  // A local table, so building the palette does not disturb the shared one that
  // ApplyView3DPopupRules fills.
  cTrackedEnableTable table;
  // Creation entries come first, then those of the edit popup. The table is emptied between them
  // and its values are appended after each, which keeps the two as separate consecutive blocks.
  for (int popup : {5, 1}) {
    table.Clear();
    // Ticks have no place in the palette's entries, so just the enable steps are recorded.
    for (const cMenuAction3D &step : View3DPopupRules(popup, in))
      if (!step.check)
        table.Record(step.id, step.on);
    entries.insert(entries.end(), table.Values(), table.Values() + table.Count());
  }
  return entries;
}
