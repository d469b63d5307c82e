// Placement in the 3D view's plan view: a right press on the selection centre arms a move whose
// selection follows the pointer on the floor, left clicks turn it by an eighth of a turn or to a
// neighbour's turn, and the release snaps it against the corners of other elements and the faces
// of walls (one beep when it still overlaps something). Everything works on footprints
// (PlacementFootprints.h), which live only while the move does.
#include "cView3D.h"

#include "AtomTypes.h"
#include "MessageBoxes.h"
#include "PlacementFootprints.h"
#include "SceneLink.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cAtomList.h"
#include "cAtomWalls3D.h"

#include <cmath>
#include <span>

using namespace mdlt::win;

namespace {
constexpr double kEighthTurn = 0.7853981633975;
constexpr int32_t kCentreGrip = 11;

std::span<const Footprint> OtherFootprints()
{
  return PlacementFootprints.empty() ? std::span<const Footprint>{}
                                     : std::span<const Footprint>(PlacementFootprints).subspan(1);
}
} // namespace

bool cView3D::OnRButtonDown(uint32_t keys, int x, int y)
{
  if (!moving && planView && !(keys & MK_CONTROL) && HitTestGrip(x, y) == kCentreGrip) {
    // The drag protocol's press, as the graphic page records it.
    pressTime = clock();
    dragRect = RECT{x, y, x, y};
    cursor[1] = selectionBox.box[1];
    SimulatedModifierKey = VK_CONTROL; // the right drag that follows starts a move
    accumulatedTurn = 0;
    if (hWnd)
      SetFocus(hWnd);
    return true;
  }
  return cGraphPage3D::OnRButtonDown(keys, x, y);
}

bool cView3D::OnLButtonUp(uint32_t keys, int x, int y)
{
  if (EndPlacementClick())
    return true;
  return cGraphPage3D::OnLButtonUp(keys, x, y);
}

void cView3D::BuildFootprints()
{
  PlacementFootprints.clear();
  Footprint selection;
  if (!FootprintOfSelection(mainList, selection))
    return;
  PlacementFootprints.push_back(selection);
  const auto add = [&](cAtom *e) {
    if (e->TypeId() == ATOM_WALLS3D) {
      if (auto *walls = dynamic_cast<cAtomWalls3D *>(e))
        AppendWallFootprints(*walls, selection, PlacementFootprints);
      return;
    }
    Footprint f;
    if (FootprintOfElement(*e, f) && HeightsOverlap(selection, f.bottom, f.top))
      PlacementFootprints.push_back(f);
  };
  for (cAtom *e = mainList.First(); e; e = e->next)
    if (e->selectionNumber == 0)
      add(e);
  for (cAtom *link = auxList.First(); link; link = link->next) {
    if (link->TypeId() != ATOM_LINKVIEW3D)
      continue;
    if (cAtomList *scene = LinkedSceneOf(link))
      for (cAtom *e = scene->First(); e; e = e->next)
        add(e);
  }
}

Footprint cView3D::PlacementTestFootprint() const
{
  Footprint test = PlacementFootprints.front();
  const float lift = cursor[1] - selectionBox.box[1];
  test.centre[0] = cursor[0];
  test.centre[1] = -cursor[2];
  test.bottom += lift;
  test.top += lift;
  test.turn += accumulatedTurn;
  return test;
}

void cView3D::SetPlacementTransform()
{
  // The footprint's centre to the origin, turned about the vertical, then to the cursor (the
  // height only follows the cursor's rise above the selection's bottom).
  const Footprint &selection = PlacementFootprints.front();
  cMatrix3D m = Translation3D(-double(selection.centre[0]), 0, double(selection.centre[1]));
  Matrix3DRotateY(m, accumulatedTurn);
  Matrix3DMultiply(m, Translation3D(cursor[0], double(cursor[1]) - selectionBox.box[1], cursor[2]));
  transform = m;
}

bool cView3D::PlacementSnapOffset(float offset[3])
{
  offset[0] = offset[1] = offset[2] = 0;
  if (PlacementFootprints.size() < 2 || IsShiftOrCtrlDown())
    return false;
  Footprint test = PlacementTestFootprint();
  const std::span<const Footprint> others = OtherFootprints();
  double plan[2] = {0, 0};
  if (NearestCorner(test, others, plan)) {
    test.centre[0] = float(test.centre[0] + plan[0]);
    test.centre[1] = float(test.centre[1] + plan[1]);
    double wall[2];
    if (SnapToWalls(test, others, wall)) {
      plan[0] += wall[0];
      plan[1] += wall[1];
    }
  } else if (!SnapToWalls(test, others, plan)) {
    return false;
  }
  offset[0] = float(plan[0]);
  offset[2] = float(-plan[1]);
  return true;
}

bool cView3D::EndPlacementClick()
{
  if (!moving || !planView || PlacementFootprints.empty())
    return false;
  const Footprint test = PlacementTestFootprint();
  const Footprint *neighbour = nullptr;
  for (const Footprint &f : OtherFootprints())
    if (f.Overlaps(test, kSnapTolerance)) {
      neighbour = &f;
      break;
    }
  if (neighbour)
    accumulatedTurn = neighbour->turn - PlacementFootprints.front().turn;
  else
    accumulatedTurn += kEighthTurn;
  SetPlacementTransform();
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  SimulatedModifierKey = VK_CONTROL;
  return true;
}

void cView3D::SnapPlacementAtRelease()
{
  float offset[3];
  if (PlacementSnapOffset(offset)) {
    for (int i = 0; i < 3; ++i) {
      cursor[i] += offset[i];
      transform.m[12 + i] += offset[i];
    }
    const Footprint test = PlacementTestFootprint();
    for (const Footprint &f : OtherFootprints())
      if (test.Overlaps(f, kBeepTolerance)) {
        Beep();
        break;
      }
  }
  PlacementFootprints.clear();
}
