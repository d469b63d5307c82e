// The target dialog "Cibler Composant" driven through its tree and buttons: which elements it
// shows, how marks reach a group's members, what OK, Cancel and "&Initialiser" leave in the page,
// and its installation behind the 3D view's material requests.
#include "TargetComponentsDialog.h"

#include "DialogDriver.h"
#include "ObjectTargetDialog.h"
#include "QtTestFixture.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <gtest/gtest.h>

#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

class cKindElement : public cAtomPolyg3D {
public:
  cKindElement(const char *name, int32_t type) : type(type)
  {
    if (name)
      SetName(name, false);
  }
  int32_t TypeId() const override { return type; }
  int32_t type;
};

cAtom *Add(cAtomList &into, const char *name, int32_t number, int32_t type = ATOM_POLYG3D)
{
  auto *e = new cKindElement(name, type);
  e->selectionNumber = number;
  EXPECT_TRUE(into.Append(e));
  return e;
}

cAtomList *Group(cAtomList &into, const char *name, int32_t number)
{
  auto *g = new cAtomList;
  if (name)
    g->SetName(name, false);
  g->selectionNumber = number;
  EXPECT_TRUE(into.Append(g));
  return g;
}

HWND Tree(HWND d) { return GetDlgItem(d, 1282); }

HTREEITEM Next(HWND tree, HTREEITEM item, UINT relation)
{
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// The tree as text: each item indented by its depth, "*" before a bold one.
void Outline(HWND tree, HTREEITEM first, int depth, std::vector<std::string> &out)
{
  for (HTREEITEM i = first; i; i = Next(tree, i, TVGN_NEXT)) {
    char text[64] = {};
    TVITEM get;
    get.mask = TVIF_TEXT | TVIF_STATE;
    get.hItem = i;
    get.stateMask = TVIS_BOLD;
    get.pszText = text;
    get.cchTextMax = sizeof text;
    SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get));
    out.push_back(std::string(size_t(depth) * 2, ' ') + ((get.state & TVIS_BOLD) ? "*" : "") + text);
    Outline(tree, Next(tree, i, TVGN_CHILD), depth + 1, out);
  }
}
std::vector<std::string> Outline(HWND d)
{
  std::vector<std::string> out;
  Outline(Tree(d), Next(Tree(d), nullptr, TVGN_ROOT), 0, out);
  return out;
}

// Makes the item with this text (depth first) the current one.
void Pick(HWND d, const std::string &text)
{
  std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM first) -> HTREEITEM {
    for (HTREEITEM i = first; i; i = Next(Tree(d), i, TVGN_NEXT)) {
      char buffer[64] = {};
      TVITEM get;
      get.mask = TVIF_TEXT;
      get.hItem = i;
      get.pszText = buffer;
      get.cchTextMax = sizeof buffer;
      SendMessage(Tree(d), TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&get));
      if (text == buffer)
        return i;
      if (HTREEITEM below = find(Next(Tree(d), i, TVGN_CHILD)))
        return below;
    }
    return nullptr;
  };
  HTREEITEM item = find(Next(Tree(d), nullptr, TVGN_ROOT));
  ASSERT_NE(item, nullptr) << text;
  SendMessage(Tree(d), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

using mdlt::testing::Checked;
// A click on a check box: its check turns over and the dialog hears it.
using mdlt::testing::Click;

class TargetComponents : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    for (const char *value : {"ObjCibleDlg3D_FiltNamed", "ObjCibleDlg3D_OpenDir", "ObjCibleDlg3D.WINRECT"})
      RegDeleteValue(value);
    // The page: a selected group "Meuble" holding a door, an unnamed group with a shelf, an
    // unselected member; a selected unnamed box; a reflective polygon; an unselected element.
    cAtomList *cabinet = Group(page, "Meuble", 1);
    door = Add(*cabinet, "Porte", 1);
    cAtomList *inner = Group(*cabinet, nullptr, 2);
    shelf = Add(*inner, "Etagere", 2);
    Add(*cabinet, "Hors", 0);
    box = Add(page, nullptr, 2, ATOM_BOX3D);
    mirror = Add(page, "Miroir", 3);
    mirror->GetColor()->SetReflect(0.5f);
    Add(page, "Ailleurs", 0);
  }
  cAtomList page;
  cAtom *door = nullptr, *shelf = nullptr, *box = nullptr, *mirror = nullptr;
};

TEST_F(TargetComponents, TreeShowsTheSelectionAndMarksReachEveryMember)
{
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(GetWindowTextString(d), "Cibler Composant");
    EXPECT_FALSE(Checked(d, 1284));
    EXPECT_EQ(Outline(d), (std::vector<std::string>{"Meuble", "  <GROUP>", "    Etagere", "  Porte", "<BOX3D>",
                                                    "Miroir r"}))
        << "selected elements only; the first root's children sorted";
    // Marking the group marks everything inside it; its items turn bold.
    Pick(d, "Meuble");
    EXPECT_FALSE(Checked(d, 1286));
    Click(d, 1286);
    EXPECT_TRUE(Checked(d, 1286)) << "the button shows the current item's mark";
    EXPECT_LT(door->selectionNumber, 0);
    EXPECT_LT(shelf->selectionNumber, 0);
    EXPECT_EQ(Outline(d), (std::vector<std::string>{"*Meuble", "  *<GROUP>", "    *Etagere", "  *Porte", "<BOX3D>",
                                                    "Miroir r"}));
    // Space on an item toggles it: the door unmarked.
    Pick(d, "Porte");
    EXPECT_TRUE(Checked(d, 1286));
    NMTVKEYDOWN key;
    key.hdr.hwndFrom = Tree(d);
    key.hdr.idFrom = 1282;
    key.hdr.code = TVN_KEYDOWN;
    key.wVKey = VK_SPACE;
    SendMessage(d, WM_NOTIFY, 1282, reinterpret_cast<LPARAM>(&key));
    EXPECT_GT(door->selectionNumber, 0);
    EXPECT_FALSE(Checked(d, 1286));
    // A double click marks the box.
    Pick(d, "<BOX3D>");
    NMHDR click;
    click.hwndFrom = Tree(d);
    click.idFrom = 1282;
    click.code = NM_DBLCLK;
    SendMessage(d, WM_NOTIFY, 1282, reinterpret_cast<LPARAM>(&click));
    EXPECT_EQ(box->selectionNumber, -2);
    Press(d, IDOK);
  });
  ASSERT_TRUE(RunTargetComponentsDialog(nullptr, page));
  EXPECT_EQ(box->selectionNumber, -2) << "OK leaves the marks";
  EXPECT_LT(shelf->selectionNumber, 0);
  EXPECT_GT(door->selectionNumber, 0);
  EXPECT_GT(mirror->selectionNumber, 0);
}

TEST_F(TargetComponents, NamedOnlyResetAndCancelTakeTheMarksAway)
{
  MarkComponent(*mirror, true);
  WhenDialogShows([&](HWND d) {
    EXPECT_EQ(Outline(d).back(), "*Miroir r") << "a marked element shows bold";
    Click(d, 1284); // "&Nommés": the unnamed group with its shelf and the unnamed box leave
    EXPECT_EQ(Outline(d), (std::vector<std::string>{"Meuble", "  Porte", "*Miroir r"}));
    Press(d, 3); // "&Initialiser": no marks; the members of the selected group are numbered
    EXPECT_GT(mirror->selectionNumber, 0);
    EXPECT_EQ(Outline(d), (std::vector<std::string>{"Meuble", "  Hors", "  Porte", "Miroir r"}));
    Pick(d, "Porte");
    Click(d, 1286);
    EXPECT_LT(door->selectionNumber, 0);
    EXPECT_TRUE(Checked(d, 1286));
    Click(d, 1285); // "&Ouvrir Arbre"
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunTargetComponentsDialog(nullptr, page));
  EXPECT_GT(door->selectionNumber, 0) << "Annuler removes every mark";
  bool named = false, open = false;
  EXPECT_TRUE(RegReadBool("ObjCibleDlg3D_FiltNamed", named));
  EXPECT_TRUE(RegReadBool("ObjCibleDlg3D_OpenDir", open));
  EXPECT_TRUE(named);
  EXPECT_TRUE(open);
  // The switches come back at the next opening.
  WhenDialogShows([&](HWND d) {
    EXPECT_TRUE(Checked(d, 1284));
    EXPECT_TRUE(Checked(d, 1285));
    EXPECT_EQ(Outline(d).size(), 4u);
    Press(d, IDCANCEL);
  });
  EXPECT_FALSE(RunTargetComponentsDialog(nullptr, page));
}

TEST_F(TargetComponents, ItemTextsAndTheMaterialRequestsSeam)
{
  cKindElement longName("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", ATOM_POLYG3D);
  longName.GetColor()->SetReflect(0.06f);
  EXPECT_EQ(TargetItemText(longName), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123 ") << "31 characters at most";
  cKindElement dull("Mat", ATOM_POLYG3D);
  dull.GetColor()->SetReflect(0.04f);
  EXPECT_EQ(TargetItemText(dull), "Mat");
  cKindElement boxLike("Boite", ATOM_BOX3D);
  boxLike.GetColor()->SetReflect(0.9f);
  EXPECT_EQ(TargetItemText(boxLike), "Boite") << "only 3D polygons show their reflection";

  // The material requests reach the dialog only through the installed seam.
  ObjectTargetDialog previous = SetObjectTargetDialog(nullptr);
  EXPECT_FALSE(AskTargetComponents(nullptr, page)) << "no dialog: cancelled";
  InstallTargetComponentsDialog();
  WhenDialogShows([&](HWND d) {
    Pick(d, "Miroir r");
    Click(d, 1286);
    Press(d, IDOK);
  });
  EXPECT_TRUE(AskTargetComponents(nullptr, page));
  EXPECT_EQ(mirror->selectionNumber, -3);
  SetObjectTargetDialog(previous);
}

} // namespace
