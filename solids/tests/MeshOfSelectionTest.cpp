// The mesh of the selection: what the selected elements draw becomes one MESH3D in world space.
#include "DrawModes.h"
#include "MeshOfSelection.h"
#include "Page3DDemoScene.h"
#include "SceneTestSupport.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class MeshOfSelectionTest : public ::testing::Test {
protected:
  // The mesh is built from what the elements draw, so the draw modes have to be registered along
  // with the element kinds.
  void SetUp() override
  {
    scenetest::RegisterKinds();
    RegisterOglDrawModes();
  }
  // The s values are the box's sizes and the t values its minimum corner: size 100 at 10 spans 10
  // to 110.
  cAtomBox *AddBox(cAtomList &list, double sx, double sy, double sz, double tx, double ty, double tz, bool selected)
  {
    auto *box = new cAtomBox;
    box->m_matrix = scenetest::Placement(sx, sy, sz, tx, ty, tz);
    list.Append(box);
    box->Select(selected);
    return box;
  }
};

TEST_F(MeshOfSelectionTest, SelectedBoxesBecomeOneClosedMeshWithTheFirstOnesHeaderAndMaterial)
{
  cAtomList list;
  // Would reach x = 550, so the maximum of 110 checked below also proves that it was left out.
  AddBox(list, 50, 50, 50, 500, 0, 0, false); // not selected: not in the mesh
  cAtomBox *first = AddBox(list, 100, 200, 300, 10, 20, 30, true);
  first->SetName("CAISSON", true);
  first->material.r = 200, first->material.g = 60, first->material.b = 40;
  // Spans x from -100 to -90 and supplies the minimum. It comes second, so its own name and
  // material must not appear in the result.
  AddBox(list, 10, 10, 10, -100, 0, 0, true);
  std::unique_ptr<cAtomMesh3D> mesh(MeshOfSelection(list));
  ASSERT_TRUE(mesh);
  EXPECT_STREQ(mesh->Name(), "CAISSON");
  EXPECT_EQ(mesh->material.r, 200);
  EXPECT_EQ(mesh->material.b, 40);
  // Two boxes, each 8 shared corners; their faces enclose both volumes, in world space.
  EXPECT_EQ(mesh->vertices.size(), 16u);
  cBoundBox3D box;
  mesh->ExtentPoints(nullptr, box);
  EXPECT_NEAR(box.minX, -100, 1e-3);
  EXPECT_NEAR(box.maxX, 110, 1e-3);
  EXPECT_NEAR(box.maxY, 220, 1e-3);
  EXPECT_NEAR(box.maxZ, 330, 1e-3);
  // The absolute value accepts either winding. The expected volume is 6,000,000 + 1,000, which
  // holds only if the faces of both boxes are wound consistently.
  EXPECT_NEAR(std::fabs(mesh->SignedVolume()), 100.0 * 200 * 300 + 1000, 1.0);
  for (const cMeshFace3D &face : mesh->faces)
    for (uint32_t i : face.indices)
      ASSERT_LT(i, mesh->vertices.size());
}

TEST_F(MeshOfSelectionTest, AGroupGivesTheMaterialOfItsInnermostFirstChild)
{
  cAtomList list;
  auto *outer = new cAtomList, *inner = new cAtomList;
  auto *box = new cAtomBox;
  box->material.g = 222;
  inner->Append(box);
  outer->Append(inner);
  list.Append(outer);
  // Only the outer group is selected. The box two levels down must still be drawn, giving 8
  // corners, and must supply the material.
  outer->Select(true);
  std::unique_ptr<cAtomMesh3D> mesh(MeshOfSelection(list));
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->material.g, 222);
  EXPECT_EQ(mesh->vertices.size(), 8u);
}

TEST_F(MeshOfSelectionTest, NothingSelectedOrNothingDrawnGivesNoMesh)
{
  cAtomList list;
  AddBox(list, 1, 1, 1, 0, 0, 0, false);
  EXPECT_EQ(MeshOfSelection(list), nullptr);
  auto *empty = new cAtomList;
  list.Append(empty);
  // Here something is selected, unlike the case above, but without any faces the result is still
  // null and not an empty mesh.
  empty->Select(true);
  EXPECT_EQ(MeshOfSelection(list), nullptr) << "an empty group draws nothing";
}

} // namespace
