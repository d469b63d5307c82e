// Shared helpers of the drawing-layer tests: trace capture, a recording drawing mode, feedback capture.
#pragma once

#include "TraceCapture.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

#include <string>
#include <vector>

using mdlt::testing::cTraceCapture;

// Installs an object in a mode slot for one test and restores the slot and the plain mode after.
class cModeSlotGuard {
public:
  cModeSlotGuard(int32_t mode, cGlTrapCall *object, DrawModeFlagsFn flags = nullptr) : mode(mode)
  {
    old = RegisterDrawMode(mode, object, flags);
  }
  ~cModeSlotGuard()
  {
    if (CurrentDrawMode == mode)
      SetDrawMode(0);
    RegisterDrawMode(mode, old);
  }

private:
  int32_t mode;
  cGlTrapCall *old = nullptr;
};

// Runs `draw` in GL feedback mode (3D, window coordinates) and answers the buffer.
template <typename F> std::vector<float> Feedback(F &&draw, int size = 1 << 16)
{
  std::vector<float> buffer(size);
  glFeedbackBuffer(size, GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const int n = glRenderMode(GL_RENDER);
  buffer.resize(n > 0 ? n : 0);
  return buffer;
}

// Line segments of a GL_3D feedback buffer: x0, y0, x1, y1 each; `resets` counts the line starts.
struct cFeedbackLines {
  std::vector<float> segments;
  int resets = 0;
  int polygons = 0;
};
inline cFeedbackLines ParseFeedbackLines(const std::vector<float> &b)
{
  cFeedbackLines out;
  for (size_t i = 0; i < b.size();) {
    const int token = int(b[i]);
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      if (token == GL_LINE_RESET_TOKEN)
        ++out.resets;
      out.segments.insert(out.segments.end(), {b[i + 1], b[i + 2], b[i + 4], b[i + 5]});
      i += 7;
    } else if (token == GL_POLYGON_TOKEN) {
      ++out.polygons;
      i += 2 + 3 * size_t(b[i + 1]);
    } else if (token == GL_POINT_TOKEN) {
      i += 4;
    } else {
      ++i; // pass-through and bitmap tokens are not produced by these tests
    }
  }
  return out;
}
