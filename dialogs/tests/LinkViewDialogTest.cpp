// The page-link dialog driven through its check boxes: which link views stay, come and go in a
// page's auxiliary list, and how long page names are cut.
#include "ElementEditDialogs.h"

#include "DialogDriver.h"
#include "QtTestFixture.h"
#include "Utf8Text.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"

#include "WinCommCtrl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

// Reads the rows of a list view through messages and, when asked, their check boxes. The check
// states are appended to the caller's vector, which is not emptied first, so pass an empty one to
// compare it whole.
std::vector<std::string> Items(HWND list, std::vector<bool> *checked = nullptr)
{
  std::vector<std::string> names;
  const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    char text[300] = {};
    LVITEM item;
    item.pszText = text;
    // The size counts bytes with the closing zero. 300 leaves room for the longest row read below,
    // 63 characters of two bytes, or 126 bytes.
    item.cchTextMax = sizeof text;
    SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    names.push_back(text);
    // The state image index sits above bit 12 of the item state: 1 is the empty box, 2 the checked
    // one. A checked row answers 0x2000, and 0x2000 >> 12 is 2.
    if (checked)
      checked->push_back((SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK) >> 12) ==
                         2);
  }
  return names;
}

// Sets the box by its state image, as a user's click would leave it. The mask confines the change
// to that image, so selection and focus of the row stay as they are.
void SetChecked(HWND list, int index, bool on)
{
  LVITEM check;
  check.stateMask = LVIS_STATEIMAGEMASK;
  check.state = INDEXTOSTATEIMAGEMASK(on ? 2 : 1);
  SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&check));
}

// The link view comes back as a bare pointer that belongs to no list yet; the tests append it to
// the auxiliary list.
cAtomLinkView3D *Link(const char *name)
{
  auto *link = new cAtomLinkView3D;
  link->SetName(name, true);
  return link;
}

// Shares the pages and their scenes among the tests. With "Active" as the page being edited, the
// four tabs leave two candidates, Vue A and Vue B, since Plan is marked as not 3D.
class LinkViewDialog : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    for (const char *name : {"Vue A", "Vue B", "Active"})
      scenes[name] = std::make_shared<cAtomList>();
  }
  // Stands in for the studio's search of a scene by page name. The answer holds this fixture by
  // pointer and must not outlive it. The match is exact, upper and lower case included, and an
  // unknown name gives an empty handle.
  std::function<cSceneHandle(const char *)> Find()
  {
    return [this](const char *name) -> cSceneHandle {
      auto it = scenes.find(name);
      return it == scenes.end() ? cSceneHandle() : cSceneHandle(it->second);
    };
  }
  // The names of the auxiliary list's children in order (link views as "L:" + name).
  static std::vector<std::string> Children(const cAtomList &aux)
  {
    std::vector<std::string> names;
    // Walks the sibling chain, so the result shows the order as well as the content. A child
    // without a name adds an empty text instead of building a string from null.
    for (cAtom *a = aux.First(); a; a = a->next)
      names.push_back(std::string(a->TypeId() == ATOM_LINKVIEW3D ? "L:" : "") + (a->Name() ? a->Name() : ""));
    return names;
  }
  std::map<std::string, std::shared_ptr<cAtomList>> scenes;
  const std::vector<cPageTab> tabs{{"Vue A", true}, {"Plan", false}, {"Vue B", true}, {"Active", true}};
};

TEST_F(LinkViewDialog, CheckedPagesGetOneLinkAndUncheckedOnesLoseTheirs)
{
  cAtomList aux;
  auto *other = new cAtomList;
  other->SetName("GROUP", false);
  // The list starts with what the first run must clear up: two links to Vue A that differ in case,
  // one to a 2D page, one to the page itself and one to a page that no tab has.
  for (cAtom *a : std::initializer_list<cAtom *>{Link("vue a"), other, Link("VUE A"), Link("PLAN"), Link("ACTIVE"),
                                                 Link("GONE")})
    aux.Append(a);
  // The group starts selected, so the selection numbers of 0 expected below show that the dialog
  // clears the selection.
  other->Select(true);
  // Taken after the starting atoms are made, so that their serials do not count.
  const int32_t serial = AtomSerialCounter;

  struct Case {
    const char *name;
    std::vector<bool> checks; // Vue A, Vue B after the user's clicks
    std::vector<std::string> children;
  };
  // The cases build on one another: each run starts from the list the run before left, so their
  // order matters.
  const Case cases[] = {
      {"uncheck A, check B", {false, true}, {"L:Vue B", "GROUP"}},
      {"B checked again adds none", {false, true}, {"L:Vue B", "GROUP"}},
      {"check A too", {true, true}, {"L:Vue A", "L:Vue B", "GROUP"}},
      {"uncheck both", {false, false}, {"GROUP"}},
  };
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WhenDialogShows([&](HWND d) {
      HWND list = GetDlgItem(d, 1060);
      std::vector<bool> shown;
      EXPECT_EQ(Items(list, &shown), (std::vector<std::string>{"Vue A", "Vue B"}));
      // Later runs open on the result of the run before. Here Vue A shows checked because of "vue
      // a" and "VUE A", which proves that names are matched without regard to case.
      if (first) {
        EXPECT_EQ(shown, (std::vector<bool>{true, false})) << "the page's own name and 2D pages are no items";
      }
      for (int i = 0; i < 2; ++i)
        SetChecked(list, i, c.checks[size_t(i)]);
      Press(d, IDOK);
    });
    ASSERT_TRUE(RunLinkViewDialog(nullptr, aux, "Active", tabs, Find()));
    first = false;
    EXPECT_EQ(Children(aux), c.children);
    for (cAtom *a = aux.First(); a; a = a->next) {
      EXPECT_EQ(a->selectionNumber, 0);
      if (auto *link = dynamic_cast<cAtomLinkView3D *>(a)) {
        // The lookup throws unless the link's name is spelled exactly like the page's, so a link
        // still called "VUE A" would fail here too.
        EXPECT_EQ(link->LinkedScene(), scenes.at(a->Name()).get());
      }
    }
  }
  // The counter grows by one for each of the four accepted runs and by one for each new link view,
  // 4 + 2 = 6. Vue B is made in the first run and Vue A in the third; making a kept link anew
  // would raise the sum.
  EXPECT_EQ(AtomSerialCounter, serial + int32_t(std::size(cases)) + 2) << "two link views were made";
}

TEST_F(LinkViewDialog, CancelChangesNothing)
{
  cAtomList aux;
  // No tab is called GONE, so accepting the dialog would remove this link, and the checked row 1
  // would add Vue B. The unchanged list rules out both.
  aux.Append(Link("GONE"));
  WhenDialogShows([](HWND d) {
    SetChecked(GetDlgItem(d, 1060), 1, true);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunLinkViewDialog(nullptr, aux, "Active", tabs, Find()));
  EXPECT_EQ(Children(aux), (std::vector<std::string>{"L:GONE"}));
}

TEST_F(LinkViewDialog, LongPageNamesAreCutAtCharacters)
{
  // 70 characters, each two bytes in UTF-8: a cut by bytes would split one.
  std::string longName;
  for (int i = 0; i < 70; ++i)
    longName += "é";
  const std::vector<cPageTab> longTabs{{longName, true}, {"Active", true}};
  // The scene is filed under the name cut to 63 characters, so it is found only if the dialog
  // searches with that same cut.
  scenes[mdlt::Utf8FirstCharacters(longName, 63)] = std::make_shared<cAtomList>();
  cAtomList aux;
  WhenDialogShows([&](HWND d) {
    HWND list = GetDlgItem(d, 1060);
    const auto items = Items(list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], mdlt::Utf8FirstCharacters(longName, 63));
    SetChecked(list, 0, true);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunLinkViewDialog(nullptr, aux, "Active", longTabs, Find()));
  ASSERT_NE(aux.First(), nullptr);
  EXPECT_EQ(std::string(aux.First()->Name()), mdlt::Utf8FirstCharacters(longName, cAtom::kMaxNameLength));
  // A link without a scene would mean that the search was made with a differently cut name.
  EXPECT_NE(dynamic_cast<cAtomLinkView3D *>(aux.First())->LinkedScene(), nullptr);

  // Checked again: the link view of the cut name is found, none is added.
  WhenDialogShows([](HWND d) {
    // The second run only reads the box and presses OK. The count of 1 at the end shows that the
    // existing link was recognised by its shortened name.
    std::vector<bool> checked;
    Items(GetDlgItem(d, 1060), &checked);
    EXPECT_EQ(checked, std::vector<bool>{true});
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunLinkViewDialog(nullptr, aux, "Active", longTabs, Find()));
  EXPECT_EQ(aux.Count(), 1);
}

} // namespace
