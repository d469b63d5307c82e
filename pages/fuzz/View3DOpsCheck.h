// The fuzz body over the 3D view's edits of its selection, shared by the fuzz target and its replay
// test: a view without a window takes any sequence of construction points, frames, selections,
// transform forms with any typed values (or cancelled), keyboard transforms, deletions,
// duplications, placements and undos, and keeps its invariants (points within the buffer, the
// rotate switch set back, the main list a proper chain, the undo list bounded, every element
// owned once).
#pragma once

#include "Elements3D.h"
#include "View2DOpsCheck.h"
#include "UserMessages.h"
#include "MessageBoxes.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cView3D.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace view3dcheck {

// The byte reader of the 2D view's operations.
using view2dcheck::cReader;

inline void CheckInvariants(cView3D &view)
{
  if (view.points.count < 0 || view.points.count > kMaxConstructPoints)
    std::abort();
  if (!RotateWithTransform)
    std::abort();
  if (view.undo.Count() > cUndo::kMaxRecords)
    std::abort();
  int count = 0;
  for (cAtom *a = view.MainList().First(); a; a = a->next)
    if (++count > 4096)
      std::abort(); // a cycle or a runaway list
}

inline cAtomBox *Box(float x)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, 2, 3, 1);
  Matrix3DTranslate(box->m_matrix, x, 0, 0);
  return box;
}

// The elements registered and the error boxes silenced, once a process.
inline void PrepareView3DOps()
{
  static const bool once = [] {
    RegisterElements3D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)once;
}

// The caller keeps one view of its own alive around its calls (the fuzz target for its whole run,
// the replay test for its own length), so that each input's view is not the first of the process
// and does not read the shared settings again. A view kept for the process would stay in every
// later test of the same program.
inline void CheckView3DOps(const uint8_t *data, size_t size)
{
  PrepareView3DOps();
  constexpr size_t kMaxInput = 1024; // some dozens of operations reach every path
  if (size > kMaxInput)
    size = kMaxInput;
  cReader in(data, size);
  cView3D view;
  view.selectionBeep = [] {};
  view.askTransformForm = [&in](HWND, int, const char *, const char *, const std::vector<DialogTarget> &targets) {
    if (in.Byte() & 1)
      return false; // Cancel
    for (const DialogTarget &t : targets) {
      if (auto *f = std::get_if<float *>(&t))
        **f = in.Value<float>();
      else if (auto *b = std::get_if<bool *>(&t))
        **b = in.Byte() & 1;
    }
    return true;
  };
  for (int i = 0; i < 3; ++i)
    view.MainList().Append(Box(float(i * 4)));
  static const int kKeys[] = {0x25, 0x26, 0x27, 0x28, 0x21, 0x22, 0x23, 0x24, 0x6A, 0x6F};
  for (int step = 0; step < 96 && in.More(); ++step) {
    const uint8_t op = in.Byte();
    switch (op % 14) {
    case 0: {
      cVector3D p{in.Value<float>(), in.Value<float>(), in.Value<float>()};
      const uint16_t flags = uint16_t(in.Byte() << 8);
      view.points.AddPoint(flags, p, false, false);
      break;
    }
    case 1: view.PopPoints((op & 0x80) != 0); break;
    case 2: {
      // The frame on (turned by two byte angles) or off.
      view.points.frameSet = (op & 0x80) != 0;
      cMatrix3D axes;
      Matrix3DRotateX(axes, in.Byte() * 0.05);
      Matrix3DRotateY(axes, in.Byte() * 0.05);
      view.points.axes = axes;
      view.points.placement = axes;
      Matrix3DTranspose(view.points.placement);
      view.ComputeSelectionBox();
      break;
    }
    case 3: {
      const int index = in.Byte() % 8;
      cAtom *a = view.MainList().First();
      for (int i = 0; a && i < index; ++i)
        a = a->next;
      if (a)
        a->Select(a->selectionNumber == 0);
      view.ComputeSelectionBox();
      break;
    }
    case 4:
      switch (in.Byte() % 7) {
      case 0: view.TranslateDialog(); break;
      case 1: view.RotateDialog(); break;
      case 2: view.ScaleDialog(); break;
      case 3: view.ResizeDialog(); break;
      case 4: view.MirrorDialog(); break;
      case 5: view.MirrorLeftRight(); break;
      default: view.ContactMove(); break;
      }
      break;
    case 5:
    case 6: view.Undo(); break;
    case 7: {
      const int key = kKeys[in.Byte() % std::size(kKeys)];
      switch (op >> 5 & 3) {
      case 0: view.NudgeSelection(key); break;
      case 1: view.RotateSelectionKey(key); break;
      default: view.ScaleSelectionKey(key); break;
      }
      break;
    }
    case 8: view.DeleteSelection(); break;
    case 9:
      // Each point beyond the first copies the selection once: keep the list small.
      if (view.MainList().Count() * std::max(view.points.count, 1) < 2000)
        view.DuplicateAlongPoints();
      break;
    case 10: view.PlaceAtom(Box(in.Value<float>()), (op & 0x80) ? 0x100 : 0); break;
    case 11: view.GetPlacementMatrix(); break;
    case 12: {
      cCursorRecord reference{in.Value<float>(), in.Value<float>(), in.Value<float>(), 0};
      view.MoveSelectionTo(reference);
      break;
    }
    default: {
      cAtom *current = view.MainList().First();
      view.SelectNextOfSameType(&current, (op & 0x80) != 0);
      break;
    }
    }
    CheckInvariants(view);
  }
}

} // namespace view3dcheck
