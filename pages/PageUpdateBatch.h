// A batch of changes made to pages by one script request: while one lives, a page that gains an
// element leaves what follows it for the user's eyes (the selection box, the status texts and the
// redraw) until the outermost batch ends, and then does it once. A script that adds n elements
// would otherwise redraw and measure the whole page n times.
#pragma once

#include "cWin.h" // the window vocabulary

class cPageUpdateBatch {
public:
  cPageUpdateBatch();
  // The outermost batch posts each deferred message to its page (when that page still lives).
  ~cPageUpdateBatch();
  cPageUpdateBatch(const cPageUpdateBatch &) = delete;
  cPageUpdateBatch &operator=(const cPageUpdateBatch &) = delete;

  static bool Active();
  // `page` has put its update off: `message` is posted to it when the outermost batch ends (once
  // per page and message).
  static void Defer(HWND page, UINT message);
};
