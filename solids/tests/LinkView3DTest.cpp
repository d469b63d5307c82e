// The link-view element: its record, the weak link to another page's scene, forwarding of extents
// to that scene without endless recursion, and linking again by page name.
#include "cAtomLinkView3D.h"

#include "PageMainWindow.h"
#include "SceneLink.h"
#include "cGraphPage.h"
#include "cIteratorListAux.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <memory>
#include <strings.h>

namespace {

// The second vector is the box's size, not its far corner: UnitBoxAt(10) spans 10 to 11 in x and 0
// to 1 in y and z.
cAtomBox *UnitBoxAt(float x)
{
  const cVector3D v[2] = {{x, 0, 0}, {1, 1, 1}};
  return cAtomBox::Create(2, v, 0.0f);
}

// A page's scene as other pages hold it.
struct cScene {
  cScene() { list.Append(UnitBoxAt(10)); }
  cAtomList list;
  // Must stay declared after list. Members are built in this order and destroyed in reverse, so
  // the anchor goes before the list it refers to.
  cSceneAnchor anchor{list};
};

// Starts from a fresh box each time, so a box still marked empty afterwards means the element
// contributed no points.
cBoundBox3D Extent(cAtom &element)
{
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
  return box;
}

TEST(LinkView3D, SavesAndLoadsItsRecordButNotTheLink)
{
  cScene scene;
  cAtomLinkView3D link(scene.anchor.Handle());
  link.SetName("PAGE3D", true);
  link.reserved[1] = 2.5f;
  link.material.r = 0x30;
  link.material.g = 0x20;
  cMemArc arc;
  ASSERT_TRUE(link.Save(arc));
  // Back to the start. The type id comes first in the record and is read here separately, because
  // Load begins just after it.
  arc.Seek(0, 0);
  int32_t type = 0;
  ASSERT_TRUE(arc.ReadValue(type));
  EXPECT_EQ(type, 46);
  cAtomLinkView3D read;
  ASSERT_TRUE(read.Load(arc));
  EXPECT_STREQ(read.Name(), "PAGE3D");
  EXPECT_EQ(read.reserved[1], 2.5f);
  EXPECT_EQ(read.material.Packed(), link.material.Packed());
  EXPECT_FALSE(read.IsLinked());

  // Every shorter record fails; the version field takes any value.
  const std::vector<uint8_t> bytes(arc.Data() + 4, arc.Data() + arc.Size());
  // Tries each proper prefix, from zero bytes up to one byte short of the whole record.
  for (size_t n = 0; n < bytes.size(); ++n) {
    cMemArc cut(bytes.data(), static_cast<uint32_t>(n));
    cAtomLinkView3D partial;
    EXPECT_FALSE(partial.Load(cut)) << n << " of " << bytes.size() << " bytes";
  }
  std::vector<uint8_t> otherVersion = bytes;
  // The version field begins 16 bytes before the end. Only its first byte changes and the length
  // stays the same, so a failure here could only come from the value.
  otherVersion[otherVersion.size() - 16] = 7;
  cMemArc versionArc(otherVersion.data(), static_cast<uint32_t>(otherVersion.size()));
  cAtomLinkView3D anyVersion;
  EXPECT_TRUE(anyVersion.Load(versionArc));
}

TEST(LinkView3D, ForwardsExtentsWhileItsPageIsOpen)
{
  // Held by pointer so that the scene can be destroyed while the link is still alive.
  auto scene = std::make_unique<cScene>();
  cAtomLinkView3D link(scene->anchor.Handle());
  cBoundBox3D box = Extent(link);
  ASSERT_FALSE(box.empty);
  EXPECT_EQ(box.minX, 10.0f);
  EXPECT_EQ(box.maxX, 11.0f);

  std::unique_ptr<cAtom> clone(link.Clone());
  // The clone must be a link view itself and share the same scene by reference, not own a copy of
  // it. This pointer dangles once clone is reset.
  auto *copy = dynamic_cast<cAtomLinkView3D *>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->LinkedScene(), &scene->list);
  clone.reset(); // deleting the clone leaves the scene alone
  EXPECT_EQ(scene->list.Count(), 1);

  scene.reset(); // the page closes
  EXPECT_FALSE(link.IsLinked());
  EXPECT_TRUE(Extent(link).empty);
}

// A page whose scene includes itself, and two scenes including each other.
TEST(LinkView3D, ScenesIncludingThemselvesAreMeasuredOnce)
{
  cScene a, b;
  // Three loops in all: a reaches itself directly, and a and b reach each other. Without a guard
  // the extent walk would never return.
  a.list.Append(new cAtomLinkView3D(a.anchor.Handle()));
  a.list.Append(new cAtomLinkView3D(b.anchor.Handle()));
  b.list.Append(new cAtomLinkView3D(a.anchor.Handle()));
  cMatrix3D up;
  Matrix3DTranslate(up, 0, 0, 5);
  // First() is the unit box, since the cScene constructor appends it before any link. Raised by 5
  // it spans z 5 to 6, while a's own box ends at z 1, so a maximum of 6 can only come through the
  // link to b.
  b.list.First()->Transform3D(up);
  cBoundBox3D box = Extent(a.list);
  EXPECT_EQ(box.minX, 10.0f);
  EXPECT_EQ(box.maxZ, 6.0f) << "b's box is included once";
  // The mark that stops the recursion must be gone after the walk, or a later walk would take this
  // scene for one still in progress.
  EXPECT_FALSE(cSceneWalkScope::IsWalking(&a.list));
}

TEST(LinkView3D, LinksAgainByPageNameAndSelectsTheOnesLeftUnlinked)
{
  cScene page3D;
  cAtomList aux;
  auto *found = new cAtomLinkView3D;
  found->SetName("PAGE3D", true);
  auto *missing = new cAtomLinkView3D;
  missing->SetName("GONE", true);
  aux.Append(found);
  aux.Append(UnitBoxAt(0)); // not a link view: left alone
  aux.Append(missing);
  missing->Link(page3D.anchor.Handle()); // a stale link is dropped too
  // Selected beforehand so that the zero selectionNumber below shows that resolving deselects a
  // link it could connect.
  found->Select(true);
  const SceneByPageName lookup = [&](const char *name) {
    return std::string(name) == "PAGE3D" ? page3D.anchor.Handle() : cSceneHandle();
  };
  // The result counts the link views left without a scene: here 1, for GONE.
  EXPECT_EQ(ResolveLinkViews(aux, lookup), 1);
  EXPECT_EQ(found->LinkedScene(), &page3D.list);
  EXPECT_EQ(found->selectionNumber, 0);
  EXPECT_FALSE(missing->IsLinked());
  EXPECT_NE(missing->selectionNumber, 0);
  EXPECT_TRUE(Extent(*missing).empty);
}

} // namespace

namespace {

// A 3D page without a window: its lists are all the link views need.
class cListPage3D : public cGraphPage {
public:
  int GetKind() override { return kPageKind3D; }
  void ZoomToAtom(cAtom *) override {}
  void ActivateGL() override {}
  void SetRenderState() override {}
  void ApplyView() override {}
  void Render() override {}
};

// The main window's tabs as the link views look pages up: by tab text, ignoring case.
class cTabsDouble : public cPageMainWindow {
public:
  // Installs itself as the main window for its lifetime. The destructor puts the former one back,
  // so other tests are not left with a dangling pointer.
  cTabsDouble() { previous = SetPageMainWindow(this); }
  ~cTabsDouble() override { SetPageMainWindow(previous); }
  HWND MainWindow() override { return nullptr; }
  HWND Desk() override { return nullptr; }
  int PageCount() override { return static_cast<int>(tabs.size()); }
  int CurrentTab() override { return -1; }
  cPageWin *PageAt(int i) override { return i >= 0 && i < PageCount() ? tabs[i].second : nullptr; }
  std::string TabText(int i) override { return i >= 0 && i < PageCount() ? tabs[i].first : std::string(); }
  bool RenameTab(int i, const std::string &name) override
  {
    if (i < 0 || i >= PageCount())
      return false;
    tabs[i].first = name;
    return true;
  }
  bool SwapTabs(int, int) override { return false; }
  int AppendTab(std::unique_ptr<cPageWin>, const std::string &) override { return -1; }
  void SelectTab(int) override {}
  bool ActivatePage(int, bool) override { return false; }
  // The first matching tab wins, and nullptr means that no page has that name.
  cPageWin *FindPageByName(const std::string &name) override
  {
    for (auto &[text, page] : tabs)
      if (strcasecmp(text.c_str(), name.c_str()) == 0)
        return page;
    return nullptr;
  }
  bool IsModified() override { return false; }
  void SetModified(bool) override {}
  void SetTitleText(const std::string &) override {}

  // The pages are not owned. A test must take a tab out before destroying its page.
  std::vector<std::pair<std::string, cPageWin *>> tabs;
  cPageMainWindow *previous = nullptr;
};

TEST(LinkView3D, PagesLinkAgainAfterARenameAndUnlinkWhenClosed)
{
  cTabsDouble main;
  cListPage3D holder;
  auto included = std::make_unique<cListPage3D>();
  included->MainList().Append(UnitBoxAt(3));
  main.tabs = {{"Holder", &holder}, {"Kitchen", included.get()}};
  auto *link = new cAtomLinkView3D;
  link->SetName("KITCHEN", true);
  holder.AuxList().Append(link);

  EXPECT_EQ(ResolveAllLinkViews(), 0);
  EXPECT_EQ(link->LinkedScene(), &included->MainList()) << "names compare ignoring case";
  // The holder's main list is empty, so a non-null first element can only come through the link in
  // its auxiliary list.
  cIteratorListAux walk(holder.MainList(), holder.AuxList());
  EXPECT_NE(walk.First(), nullptr) << "the holder's walk reaches the included box";

  // The included page stays open, yet the link must drop it: after the rename no tab matches the
  // link's name KITCHEN.
  main.RenameTab(1, "Cellar");
  EXPECT_EQ(ResolveAllLinkViews(), 1);
  EXPECT_FALSE(link->IsLinked());
  EXPECT_NE(link->selectionNumber, 0);
  // Matches again despite the lower case, and the selection that marked the link as unresolved is
  // cleared.
  main.RenameTab(1, "kitchen");
  EXPECT_EQ(ResolveAllLinkViews(), 0);
  EXPECT_EQ(link->selectionNumber, 0);

  // The tab goes first because it holds a plain pointer to the page. Nothing is resolved after
  // this, so the link has to expire by itself.
  main.tabs.pop_back();
  included.reset(); // the page closes: its scene goes, the link expires
  EXPECT_FALSE(link->IsLinked());
  EXPECT_TRUE(Extent(*link).empty);
}

} // namespace
