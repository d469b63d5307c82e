// The grid's "Maille" and the poster's "Imposter" reached from the elements' Edit: the face flags,
// the isolated faces linked after the grid in its list, and the poster's size form.
#include "SurfaceDialogs.h"

#include "DialogDriver.h"
#include "FormsDouble.h"
#include "QtTestFixture.h"
#include "SurfaceElementServices.h"
#include "cAtomGrid3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cAtomPoster3D.h"
#include "cRegistry.h"

#include "WinCommCtrl.h"

#include <gtest/gtest.h>

namespace {

using mdlt::testing::Press;
using mdlt::testing::WhenDialogShows;
using namespace mdlt::win;

using mdlt::testing::Click;

// Four rows of three points; the grid is named "GRID".
cAtomGrid3D *NewGrid()
{
  // The points run row by row. z = r * r * (c + 1) bends the surface, from 0 along the first row
  // to 27 at the last corner, while x equals the column, so a face can be recognised by the x of
  // its points.
  std::vector<cVertex3D> v;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) {
      cVertex3D p;
      p.x = float(c);
      p.y = float(r);
      p.z = float(r * r * (c + 1));
      // CreateFromRows is given a point count but no row length; this flag stands on the first
      // point of every row after the first.
      p.flags = c == 0 && r > 0 ? 0x4000 : 0;
      v.push_back(p);
    }
  cAtomGrid3D *grid = cAtomGrid3D::CreateFromRows(int32_t(v.size()), v.data());
  grid->SetName("GRID", false);
  return grid;
}

// Faces have no name set here, so they are listed by type, with a star when selected. The other
// elements are listed by name, in list order.
std::vector<std::string> Names(const cAtomList &list)
{
  std::vector<std::string> names;
  for (cAtom *e = list.First(); e; e = e->next)
    names.push_back(e->TypeId() == ATOM_POLYG3D ? (e->selectionNumber ? "FACE*" : "FACE") : e->Name());
  return names;
}

class SurfaceDialogs : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // The leading :: is needed because inside the fixture the plain name means the fixture class
    // itself. The previous dialogs are kept so that TearDown can put them back.
    old = ::SurfaceDialogs();
    InstallSurfaceDialogs();
  }
  void TearDown() override { SetSurfaceDialogs(old); }
  cSurfaceDialogs *old = nullptr;
};

TEST_F(SurfaceDialogs, GridFacesSetOrIsolatedAfterTheGrid)
{
  cAtomList list;
  cAtomGrid3D *grid = NewGrid();
  // A neighbour after the grid shows that the faces are linked directly behind the grid and not
  // appended at the end of the list.
  auto *after = new cAtomGrid3D;
  list.Append(grid);
  list.Append(after);
  after->SetName("NEXT", false);
  // Both faces on, isolated: top face (last column) then bottom face right after the grid.
  WhenDialogShows([](HWND d) {
    Click(d, 1250);
    Click(d, 1251);
    Click(d, 1232);
    Press(d, IDOK);
  });
  EXPECT_EQ(grid->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(grid->flags & 0xC0, 0) << "isolated faces are no longer drawn by the grid";
  // Two elements before, plus one polygon for each of the two faces.
  ASSERT_EQ(list.Count(), 4);
  cAtom *top = grid->next;
  ASSERT_TRUE(top && top->TypeId() == ATOM_POLYG3D);
  // x is the column number, so 2 identifies the last of the three columns and 0, on the next face,
  // the first.
  EXPECT_EQ(static_cast<cAtomPolyg3D *>(top)->vertices[0].x, 2) << "the last column first";
  EXPECT_EQ(static_cast<cAtomPolyg3D *>(top->next)->vertices[0].x, 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"GRID", "FACE*", "FACE*", "NEXT"}));
  // Faces set without isolating; Cancel changes nothing.
  WhenDialogShows([](HWND d) {
    // Isolating cleared both face flags, so this click starts from an unchecked box and turns on
    // 0x40 alone.
    Click(d, 1250);
    Press(d, IDOK);
  });
  EXPECT_EQ(grid->Edit(nullptr, nullptr), 1);
  EXPECT_EQ(grid->flags, 0x40);
  WhenDialogShows([](HWND d) {
    Click(d, 1251);
    Press(d, IDCANCEL);
  });
  EXPECT_EQ(grid->Edit(nullptr, nullptr), 0);
  // Had the cancelled click been kept, 0x80 would have joined 0x40 and given 0xC0.
  EXPECT_EQ(grid->flags, 0x40);
  EXPECT_EQ(list.Count(), 4);
}

TEST_F(SurfaceDialogs, IsolatingAFreeGridLeavesNothingBehind)
{
  std::unique_ptr<cAtomGrid3D> grid(NewGrid());
  // Both faces are already on, so the dialog only needs the isolate box. The grid belongs to no
  // list, which leaves no place to link the faces.
  grid->flags = 0xC0;
  WhenDialogShows([](HWND d) {
    Click(d, 1232);
    Press(d, IDOK);
  });
  EXPECT_EQ(grid->Edit(nullptr, nullptr), 1);
  // The flags are cleared just as for a grid in a list, and Edit still reports a change.
  EXPECT_EQ(grid->flags, 0);
}

TEST_F(SurfaceDialogs, PosterSizeFromTheImposterForm)
{
  cFormsDouble forms;
  cAtomPoster3D poster(cVertex3D{}, 170);
  // The form writes 12.5, which a float holds exactly, so the size can be compared without a
  // tolerance.
  forms.form = [](const std::string &, const std::string &, const std::vector<DialogTarget> &targets) {
    *FloatTarget(targets, 0) = 12.5f;
    return true;
  };
  EXPECT_EQ(poster.Edit(nullptr, nullptr), 1);
  ASSERT_EQ(forms.asked.size(), 1u);
  EXPECT_EQ(forms.asked[0].title, "Imposter");
  EXPECT_EQ(forms.asked[0].format, "&Taille %8f;");
  EXPECT_EQ(poster.size, 12.5f);
  forms.form = nullptr; // Cancel
  EXPECT_EQ(poster.Edit(nullptr, nullptr), 0);
  EXPECT_EQ(poster.size, 12.5f);
  // Removes the stored size so that it does not carry over into later tests.
  RegDeleteValue("Poster3D_size");
}

} // namespace
