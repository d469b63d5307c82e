// The fuzz body over the 2D view's editing operations, shared by the fuzz target and its replay
// test: a view without a window takes any sequence of construction points, page requests with any
// arguments, transform commands with any dialog values, keys and undos, and keeps its invariants
// (points within the buffer, the rotate flag set back, the main list a proper chain, the undo list
// bounded, every element owned once).
#pragma once

#include "Elements2D.h"
#include "UserMessages.h"
#include "cAtomList.h"
#include "cAtomPolyg2D.h"
#include "cView2D.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace view2dcheck {

class cReader {
public:
  cReader(const uint8_t *data, size_t size) : data(data), size(size) {}
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  template <typename T> T Value()
  {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (uint8_t &b : bytes)
      b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

private:
  const uint8_t *data;
  size_t size;
  size_t at = 0;
};

inline void CheckInvariants(cView2D &view)
{
  if (view.points.count < 0 || view.points.count > kMaxConstructPoints)
    std::abort();
  if (!RotateWithTransform)
    std::abort();
  if (view.undo.Count() > cUndo::kMaxRecords)
    std::abort();
  // A cycle or a runaway list: far more elements than the operations can make.
  int count = 0;
  for (cAtom *a = view.MainList().First(); a; a = a->next)
    if (++count > 4096)
      std::abort();
}

inline void CheckView2DOps(const uint8_t *data, size_t size)
{
  static const bool once = [] {
    RegisterElements2D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    return true;
  }();
  (void)once;
  constexpr size_t kMaxInput = 1024; // some dozens of operations reach every path
  if (size > kMaxInput)
    size = kMaxInput;
  cReader in(data, size);
  cView2D view{cPageSetupDlg::NoDefault{}};
  view.beep = [] {};
  std::deque<float> answers;
  view.ask = [&in](HWND, const char *, const char *, const std::vector<DialogTarget> &targets) {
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
  view.askNumber = [&in](HWND, const std::string &, double &value) {
    value = in.Value<float>();
    return (in.Byte() & 1) != 0;
  };
  // A few polygons to work on.
  for (int i = 0; i < 3; ++i) {
    const float x = float(i * 3);
    const cVertex2D square[4] = {{x, 0, 0, 0}, {x + 2, 0, 0, 0}, {x + 2, 2, 0, 0}, {x, 2, 0, 0}};
    view.MainList().Append(NewPolyg2D(4, square));
  }
  static const int kCommands[] = {40006, 40044, 40051, 40052, 40053, 40054, 40055, 40056, 40057, 32791, 40058,
                                  40059, 40086, 40046, 40047, 40158, 40156, 40101, 40112, 40045, 40016, 40017,
                                  40076, 40251, 40214, 40149, 40122, 40060, 40102, 40105, 40326};
  static const int kKeys[] = {0x25, 0x26, 0x27, 0x28, 0x21, 0x22, 0x23, 0x24, 111, 106, 8, 27, 32, 113, 115, 46, '5'};
  for (int step = 0; step < 96 && in.More(); ++step) {
    const uint8_t op = in.Byte();
    switch (op % 12) {
    case 0: {
      cVertex2D v{in.Value<float>(), in.Value<float>(), in.Value<uint16_t>(), in.Value<uint16_t>()};
      cPageRequest request;
      request.argument = static_cast<const cVertex2D *>(&v);
      view.OnPageRequest(op & 0x80 ? PageRequest::kAppendPointQuiet2 : PageRequest::kAppendPoint, &request);
      break;
    }
    case 1: {
      cPageRequest request;
      request.argument = in.Value<int32_t>();
      if (view.OnPageRequest(PageRequest::kPointAt, &request) == kPageRequestDone) {
        const cVertex2D *p = std::get<const cVertex2D *>(request.answer);
        if (p < view.points.points || p >= view.points.points + view.points.count)
          std::abort();
      }
      break;
    }
    case 2: view.OnPageRequest(PageRequest::kRemoveLastPoint, nullptr); break;
    case 3: {
      cMatrix2D m;
      m.m00 = in.Value<float>();
      m.m01 = in.Value<float>();
      m.m10 = in.Value<float>();
      m.m11 = in.Value<float>();
      m.tx = in.Value<float>();
      m.ty = in.Value<float>();
      cPageRequest request;
      request.argument = static_cast<const cMatrix2D *>(&m);
      view.OnPageRequest(PageRequest::kSetFrame, &request);
      break;
    }
    case 4:
    case 5: view.OnCommand(kCommands[in.Byte() % std::size(kCommands)], 0, nullptr); break;
    case 6: view.Undo(); break;
    case 7: {
      const int key = kKeys[in.Byte() % std::size(kKeys)];
      switch (op >> 5 & 3) {
      case 0: view.NudgeSelection(key); break;
      case 1: view.RotateSelectionKey(key); break;
      case 2: view.ScaleSelectionKey(key); break;
      default: view.OnEditKey(key); break;
      }
      break;
    }
    case 8: {
      cPageRequest request;
      request.argument = cPageCursor2D{in.Value<float>(), in.Value<float>()};
      view.OnPageRequest(PageRequest::kSetCursor, &request);
      break;
    }
    case 9: {
      // Toggle the selection of the element at an index.
      const int index = in.Byte() % 8;
      cAtom *a = view.MainList().First();
      for (int i = 0; a && i < index; ++i)
        a = a->next;
      if (a)
        a->Select(a->selectionNumber == 0);
      view.ComputeSelectionBox();
      break;
    }
    case 10: {
      cPageRequest request;
      request.argument = int32_t(in.Byte() & 1);
      view.OnPageRequest(PageRequest::kActivateFrame, &request);
      break;
    }
    default: view.MoveCursorKey(kKeys[in.Byte() % 4]); break;
    }
    CheckInvariants(view);
  }
}

} // namespace view2dcheck
