/*
 * Connects the grid and poster elements to their edit forms. The grid dialog works on a copy of
 * the flags, and once it is accepted the face bits go back into the grid. If isolation was asked
 * for, IsolateGridFaces gets an adapter through which it can read and set the flags, make the face
 * polygons and insert them in the grid's list. The poster form just hands back a size, or nothing
 * on cancel.
 */
#include "SurfaceDialogs.h"

#include "CreationForms.h"
#include "ElementEditDialogs.h"
#include "SurfaceElementServices.h"
#include "cAtomGrid3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"

#include <memory>

namespace {

class cGridOfList : public cGridFaces {
public:
  explicit cGridOfList(cAtomGrid3D &grid) : grid(grid) {}
  int32_t Flags() override { return grid.flags; }
  void SetFlags(int32_t flags) override { grid.flags = flags; }
  cAtom *FacePolygon(bool lastColumn) override
  {
    return grid.EdgeToPolygon(lastColumn ? cAtomGrid3D::kLastColumnFace : cAtomGrid3D::kFirstColumnFace);
  }
  void InsertAfterGrid(cAtom *polygon) override { ::InsertAfterGrid(grid, polygon); }

private:
  cAtomGrid3D &grid;
};

class cSurfaceDialogsImpl : public cSurfaceDialogs {
public:
  int32_t EditGrid(cAtomGrid3D &grid, void *) override
  {
    int32_t flags = grid.flags;
    bool isolate = false;
    if (!RunGridDialog(nullptr, flags, isolate)) // owned by the main window
      return 0;
    constexpr int32_t kFaces = kGridFaceFirstColumn | kGridFaceLastColumn;
    // Only the two face bits are taken from the dialog; the other bits keep the grid's values.
    // This comes before the isolation, because the adapter reads grid.flags.
    grid.flags = (grid.flags & ~kFaces) | (flags & kFaces);
    if (isolate) {
      cGridOfList faces(grid);
      IsolateGridFaces(faces);
    }
    return 1;
  }
  std::optional<double> PosterSize(float size, void *parentWindow) override
  {
    float value = size;
    if (!CreationForms().Form(parentWindow, 0, "Imposter", "&Taille %8f;", {&value}))
      return std::nullopt;
    return double(value);
  }
};

} // namespace

void InsertAfterGrid(cAtomGrid3D &grid, cAtom *polygon)
{
  // The polygon is owned here from the start, so each early return deletes it.
  std::unique_ptr<cAtom> owned(polygon);
  auto *list = dynamic_cast<cAtomList *>(grid.owner);
  if (!list || !polygon)
    return;
  // The elements after the grid come out, the polygon goes to the end, and they follow it again.
  bool after = false;
  cAtom *rest = list->TakeWhere([&](const cAtom &e) {
    // take is read before after is updated, so the grid itself stays in the list. For A, grid, B,
    // C the chain taken out is B, C; appending the polygon and then the chain gives A, grid,
    // polygon, B, C.
    const bool take = after;
    after = after || &e == &grid;
    return take;
  });
  if (!list->Append(owned.get())) {
    // When the polygon is refused, the elements taken out must still go back, or they would be
    // lost from the list.
    list->AppendChain(rest);
    return;
  }
  owned.release()->Select(true);
  list->AppendChain(rest);
}

void InstallSurfaceDialogs()
{
  static cSurfaceDialogsImpl dialogs;
  SetSurfaceDialogs(&dialogs);
}
