// The library browser's list box: the right button selects the item under it (telling a combo
// box's parent as a selection change would), a right click on the selected item asks for the
// context menu, and a right-button drag out of the list ends in the window under the pointer.
#pragma once

#include "cWin.h"

#include <functional>

// The shared part: the right button's selection and context menu, and the paint suppression that
// a key or a left press sets (the next WM_PAINT draws nothing).
class cListD_D : public cWin {
public:
  const char *GetClassName() override { return "cListD_D"; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
  // The item under a client point, or -1.
  int ItemAt(int x, int y);
  POINT rightDown{0, 0}; // where the right button went down (client)
  bool suppressPaint = false;
};

class cListD_Prev : public cListD_D {
public:
  // Called with the screen point where a right-button drag out of the list ended over another
  // window; answers whether something took the drop.
  using cDragOut = std::function<bool(POINT screenPoint)>;

  const char *GetClassName() override { return "cListD_Prev"; }
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  cDragOut dragOut;

private:
  bool dragging = false;
};
