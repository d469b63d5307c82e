// The hidden-line drawing: the visible parts of every face edge and line of the selected 3D
// elements, seen along z in a drawing space, as one 2D polyline per job. Geometry comes through
// the function mode (17); visibility from Embree rays against the faces and the curtains hung
// under every face edge.
#pragma once

#include "Vectors.h"
#include "cMatrix3D.h"
#include "cVertex.h"
#include "cWin.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class cAtom;
class cAtomLine2D;

// What the worker is given: the first element to look at and the drawing-space matrix.
struct HlrJob {
  cAtom *first = nullptr;
  cMatrix3D matrix;
};

// The settings of one run (the dialog fills them before the worker starts).
struct HlrSettings {
  float epsilon = 0.005f;        // 0.05 when UNITS is 2 or more
  float seenScale = 5000;        // 500 when UNITS is 2 or more
  std::vector<cPlane3D> planes;  // empty or one section plane; the side where a·x+b·y+c·z+d >= 0 is kept
  bool separate = false;         // one polyline per selected element
  bool copyRotation = false;     // each polyline takes its element's roty
  HWND notifyWindow = nullptr;   // receives the notices (message 1138); none: nothing is sent
  std::atomic<bool> cancel{false};
  // Embree's device configuration (null: ours, the high-quality build without spatial splits).
  const char *deviceConfig = nullptr;
  // Sets epsilon and the seen-set scale from the units setting.
  void SetUnits(int32_t units);
};
extern HlrSettings HlrRun;

// The notice sent to the dialog: wParam 0 the result (lParam the element or null), 1 a status
// line (lParam the text), 2 the progress (lParam a percentage).
inline constexpr UINT HlrNotifyMessage = WM_USER + 114;

// The worker: every selected element from the job's first along its siblings (one run, or one
// per element with the separate flag), then "* CANCELLED *" or "* COMPLETED *" and the result
// notice, its last action. The result belongs to the receiver (deleted when nobody is told).
int HlrRenderThread(HlrJob *job);
// One run: the polyline of the job's first element (or of every selected element from it on),
// null when cancelled, when the device or the scene cannot be made, or with fewer than 2 points.
// `failed` tells a failure apart from an empty drawing.
cAtomLine2D *HlrComputeVisibility(HlrJob &job, bool *failed = nullptr);
// A status line to the dialog (at most 259 characters).
void HlrStatusPrintf(const char *format, ...);
// The tracing of the edges side by side: work(begin, end, thread) for consecutive runs of at most
// 64 of the items 0 .. count - 1, on the task scheduler's threads (thread below
// HlrTracingThreads()), each flushing denormals to zero while it works and putting its own
// floating-point control back after.
int HlrTracingThreads();
void HlrForRangesOnThreads(int64_t count, const std::function<void(int64_t, int64_t, int)> &work);
// The four rays toward the viewer, 0.25 degree off the z axis.
extern const float HlrViewDirections[4][3];
