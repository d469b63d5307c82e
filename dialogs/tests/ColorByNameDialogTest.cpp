// The colour-by-name dialog: which elements it lists and colours (selection at the top level,
// hidden groups, lights and dimensions left out, names without regard to case) and the dialog
// driven through its controls.
#include "ColorByNameDialog.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cAtomRepeat3D.h"
#include "cColor3D.h"

#include "WinWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

// A named 3D element of any type id.
class cNamed : public cAtomPolyg3D {
public:
  // The type id is held as data, so one class can pose as a light, a dimension or a kind with
  // members of its own while keeping a polygon's name and colour.
  cNamed(const char *name, int32_t type = ATOM_POLYG3D) : type(type) { SetName(name, false); }
  int32_t TypeId() const override { return type; }
  int32_t type;
};

// Appends a new element and returns it so that a test can look at its colour later. Only a
// selected element has its selection number set here.
cNamed *Named(cAtomList &into, const char *name, bool selected = false, int32_t type = ATOM_POLYG3D)
{
  auto *e = new cNamed(name, type);
  EXPECT_TRUE(into.Append(e));
  if (selected)
    e->selectionNumber = 1;
  return e;
}

// Like Named, but for a group. The flags are assigned whole, and the tests pass 1 for a hidden
// group.
cAtomList *Group(cAtomList &into, const char *name, bool selected, int32_t flags = 0)
{
  auto *g = new cAtomList;
  g->SetName(name, false);
  g->flags = flags;
  EXPECT_TRUE(into.Append(g));
  if (selected)
    g->selectionNumber = 1;
  return g;
}

// Keeps the order in which the walk found the names, so comparisons check the order as well as the
// content.
std::vector<std::string> NamesOf(cAtomList &list)
{
  std::vector<std::string> names;
  for (const auto &entry : ColourableNames(list))
    names.push_back(entry.first);
  return names;
}

class ColorByName : public mdlt::testing::QtTestFixture {};

TEST_F(ColorByName, ListsSelectedNamesOnceAndLeavesOutHiddenGroupsLightsAndDimensions)
{
  cAtomList page;
  Named(page, "Porte", true);
  Named(page, "PORTE", true);
  Named(page, "Tiroir", false); // not selected at the top level
  Named(page, "Spot", true, 12);
  Named(page, "Cote", true, 34);
  cAtomList *cabinet = Group(page, "Caisson", true);
  Named(*cabinet, "Tiroir"); // inside a selected group: listed whatever its own selection
  // A group without a name adds no entry itself, but its children are still visited, which is how
  // "Poignee" gets into the list.
  cAtomList *inner = Group(*cabinet, "", false);
  Named(*inner, "Poignee");
  cAtomList *hidden = Group(*cabinet, "Cache", false, 1);
  Named(*hidden, "Secret");
  Named(*cabinet, "Spot", false, 12);
  // "PORTE" merges into the spelling met first. "Tiroir" comes from inside "Caisson", not from the
  // unselected one on the page, and both "Spot" elements drop out by their type.
  EXPECT_EQ(NamesOf(page), (std::vector<std::string>{"Porte", "Caisson", "Tiroir", "Poignee"}));

  cColor3D red;
  red.Rgba() = {255, 0, 0, 255};
  // "porte" colours both spellings; the light named like a picked name stays as it was.
  EXPECT_EQ(ColourElementsByName(page, {"porte", "spot", "secret"}, red), 2);
  int redCount = 0;
  // Both matches sit at the top level, so walking the page alone is enough to confirm the returned
  // count. The colour is tested for null before it is read.
  for (cAtom *e = page.First(); e; e = e->next)
    if (e->GetColor() && e->GetColor()->Rgba() == red.Rgba())
      ++redCount;
  EXPECT_EQ(redCount, 2);
  EXPECT_FALSE(hidden->First()->GetColor()->Rgba() == red.Rgba());
}

TEST_F(ColorByName, RepeatedElementsAndMembersOfOtherKindsAreVisited)
{
  // A selected repeat's repeated element (a group here) is walked like a group's children, and so
  // are the members the caller gives for a kind of its own (the studio's scripted groups).
  cAtomList page;
  auto *repeat = new cAtomRepeat3D;
  repeat->SetName("Rangee", false);
  repeat->selectionNumber = 1;
  auto *row = new cAtomList;
  row->SetName("Chaise", false);
  Named(*row, "Pied");
  // The repeated element hangs from the repeat and not from the page's list, so the walk must
  // follow this pointer to reach "Chaise" and "Pied".
  repeat->element.reset(row);
  ASSERT_TRUE(page.Append(repeat));
  cNamed *scripted = Named(page, "Meuble", true, 45);
  cAtomList members;
  Named(members, "Porte");
  cAtomList *hidden = Group(members, "Cache", false, 1);
  Named(*hidden, "Secret");
  // Answers a list for the scripted element only and null for the rest. `members` is not linked to
  // the page, so this function is the only way to it.
  const ColourableMembersFn membersOf = [&](cAtom &e) { return &e == scripted ? &members : nullptr; };

  EXPECT_EQ(NamesOf(page), (std::vector<std::string>{"Rangee", "Chaise", "Pied", "Meuble"}))
      << "without a members source the scripted kind's members are not known";
  std::vector<std::string> names;
  for (const auto &entry : ColourableNames(page, membersOf))
    names.push_back(entry.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Rangee", "Chaise", "Pied", "Meuble", "Porte"}));

  cColor3D green;
  green.Rgba() = {0, 255, 0, 255};
  // One match comes through the repeat and one through the callback, which makes 2; "secret" adds
  // nothing because its group is hidden.
  EXPECT_EQ(ColourElementsByName(page, {"pied", "porte", "secret"}, green, membersOf), 2);
  EXPECT_TRUE(row->First()->GetColor()->Rgba() == green.Rgba()) << "the repeated element's part";
  EXPECT_TRUE(members.First()->GetColor()->Rgba() == green.Rgba()) << "the scripted group's member";
  EXPECT_FALSE(hidden->First()->GetColor()->Rgba() == green.Rgba()) << "inside a hidden group";

  // The dialog lists what the walk finds.
  WhenDialogShows([](HWND d) {
    EXPECT_EQ(SendMessage(GetDlgItem(d, 1449), LB_GETCOUNT, 0, 0), 5);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunColorByNameDialog(nullptr, page, [](HWND, cColor3D &) { return false; }, membersOf));
}

TEST_F(ColorByName, EveryPickedNameCountsBeyondAThousand)
{
  // Picks of more than 1000 names used to colour nothing at all.
  cAtomList page;
  std::vector<std::string> names;
  // The names are all different, so a result of 1200 means that each one was matched.
  for (int i = 0; i < 1200; ++i) {
    names.push_back("P" + std::to_string(i));
    Named(page, names.back().c_str(), true);
  }
  cColor3D blue;
  blue.Rgba() = {0, 0, 255, 255};
  EXPECT_EQ(ColourElementsByName(page, names, blue), 1200);
}

// The search goes down through nested groups, here A to B to C, and takes the leaf's colour. A
// group with no such descendant gives null, which callers must expect.
TEST_F(ColorByName, StartingMaterialComesFromTheFirstNonGroupDescendant)
{
  cAtomList page;
  cAtomList *outer = Group(page, "A", true);
  cAtomList *inner = Group(*outer, "B", false);
  cNamed *leaf = Named(*inner, "C");
  leaf->GetColor()->Rgba() = {1, 2, 3, 255};
  ASSERT_NE(StartingMaterial(*outer), nullptr);
  EXPECT_TRUE(StartingMaterial(*outer)->Rgba() == leaf->GetColor()->Rgba());
  cAtomList *empty = Group(page, "E", true);
  EXPECT_EQ(StartingMaterial(*empty), nullptr);
}

TEST_F(ColorByName, PatternSelectsNamesAndColouringMarksTheChange)
{
  cAtomList page;
  for (const char *name : {"Porte", "Plinthe", "Tiroir", "PORTES", "aPorte"})
    Named(page, name, true);
  int asked = 0;
  // Stands in for the colour chooser: it counts its calls, sets a recognisable colour and returns
  // true, as if the user had accepted.
  auto choose = [&](HWND, cColor3D &material) {
    ++asked;
    material.Rgba() = {9, 9, 9, 255};
    return true;
  };
  auto selected = [](HWND d) {
    HWND list = GetDlgItem(d, 1449);
    std::vector<std::string> out;
    // LB_GETSEL answers a negative value on error, so only results above zero count as selected.
    for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i)
      if (SendMessage(list, LB_GETSEL, WPARAM(i), 0) > 0) {
        char text[64] = {};
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        out.push_back(text);
      }
    return out;
  };
  // The steps are registered before the dialog runs, because the run call blocks until it is
  // closed.
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(SendMessage(GetDlgItem(d, 1449), LB_GETCOUNT, 0, 0), 5);
    // The pattern must cover the whole name, so "aPorte" is not selected although it contains a p.
    SetDlgItemText(d, 1450, "p*");
    Press(d, 1061);
    EXPECT_EQ(selected(d), (std::vector<std::string>{"Plinthe", "Porte", "PORTES"})) << "sorted, any case";
    // The question mark stands for exactly one character: "PORTES" has one too many at the end and
    // "aPorte" one too many at the front. The new result replaces the earlier selection.
    SetDlgItemText(d, 1450, "?orte");
    Press(d, 1061);
    EXPECT_EQ(selected(d), (std::vector<std::string>{"Porte"}));
    SetDlgItemText(d, 1450, "zz");
    Press(d, 1061);
    EXPECT_TRUE(selected(d).empty());
    Press(d, 1448); // nothing picked: nothing asked
    EXPECT_EQ(asked, 0);
    // A star may also match nothing, so this picks "Porte", "PORTES" and "aPorte", the three
    // elements counted after the dialog closes.
    SetDlgItemText(d, 1450, "*orte*");
    Press(d, 1061);
    Press(d, 1448);
    EXPECT_EQ(asked, 1);
    Press(d, IDCANCEL);
  });
  EXPECT_TRUE(RunColorByNameDialog(nullptr, page, choose)) << "closing with Fermer still reports the change";
  int coloured = 0;
  for (cAtom *e = page.First(); e; e = e->next)
    coloured += e->GetColor()->Rgba() == cRGBA{9, 9, 9, 255};
  EXPECT_EQ(coloured, 3);

  // A second run that colours nothing answers false, so the result concerns that run alone and not
  // the elements' earlier change.
  WhenDialogShows([](HWND d) { Press(d, IDCANCEL); });
  EXPECT_FALSE(RunColorByNameDialog(nullptr, page, choose));
}

} // namespace
