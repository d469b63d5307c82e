// The link-view element: its record, the weak link to another page's scene, forwarding of extents
// to that scene without endless recursion, and linking again by page name.
#include "cAtomLinkView3D.h"

#include "SceneLink.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

cAtomBox *UnitBoxAt(float x)
{
  const cVector3D v[2] = {{x, 0, 0}, {1, 1, 1}};
  return cAtomBox::Create(2, v, 0.0f);
}

// A page's scene as other pages hold it.
struct cScene {
  cScene() { list.Append(UnitBoxAt(10)); }
  cAtomList list;
  cSceneAnchor anchor{list};
};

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
  for (size_t n = 0; n < bytes.size(); ++n) {
    cMemArc cut(bytes.data(), static_cast<uint32_t>(n));
    cAtomLinkView3D partial;
    EXPECT_FALSE(partial.Load(cut)) << n << " of " << bytes.size() << " bytes";
  }
  std::vector<uint8_t> otherVersion = bytes;
  otherVersion[otherVersion.size() - 16] = 7;
  cMemArc versionArc(otherVersion.data(), static_cast<uint32_t>(otherVersion.size()));
  cAtomLinkView3D anyVersion;
  EXPECT_TRUE(anyVersion.Load(versionArc));
}

TEST(LinkView3D, ForwardsExtentsWhileItsPageIsOpen)
{
  auto scene = std::make_unique<cScene>();
  cAtomLinkView3D link(scene->anchor.Handle());
  cBoundBox3D box = Extent(link);
  ASSERT_FALSE(box.empty);
  EXPECT_EQ(box.minX, 10.0f);
  EXPECT_EQ(box.maxX, 11.0f);

  std::unique_ptr<cAtom> clone(link.Clone());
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
  a.list.Append(new cAtomLinkView3D(a.anchor.Handle()));
  a.list.Append(new cAtomLinkView3D(b.anchor.Handle()));
  b.list.Append(new cAtomLinkView3D(a.anchor.Handle()));
  cMatrix3D up;
  Matrix3DTranslate(up, 0, 0, 5);
  b.list.First()->Transform3D(up);
  cBoundBox3D box = Extent(a.list);
  EXPECT_EQ(box.minX, 10.0f);
  EXPECT_EQ(box.maxZ, 6.0f) << "b's box is included once";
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
  found->Select(true);
  const SceneByPageName lookup = [&](const char *name) {
    return std::string(name) == "PAGE3D" ? page3D.anchor.Handle() : cSceneHandle();
  };
  EXPECT_EQ(ResolveLinkViews(aux, lookup), 1);
  EXPECT_EQ(found->LinkedScene(), &page3D.list);
  EXPECT_EQ(found->selectionNumber, 0);
  EXPECT_FALSE(missing->IsLinked());
  EXPECT_NE(missing->selectionNumber, 0);
  EXPECT_TRUE(Extent(*missing).empty);
}

} // namespace
