// What GLU's tessellator makes of a polygon, kept per outline (its exact coordinates and contour
// ends), so that an outline drawn again, or prepared beforehand on worker threads, is not
// tessellated again: the shared tessellator's polygons replay what GLU called, in its order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class GLUtesselator;

// An outline as the tessellator receives it.
struct cTessOutline {
  std::vector<double> points; // x, y, z of each vertex
  std::vector<int32_t> ends;  // one past each contour's last vertex (the last is the vertex count)
};

// A vertex reference of a record: 0 none, 1 to n the outline's vertex r - 1, above n the vertex
// made by the record's combine r - n - 1.
struct cTessCombine {
  double coords[3] = {0, 0, 0};
  int32_t refs[4] = {0, 0, 0, 0};
  float weights[4] = {0, 0, 0, 0};
};

// One call GLU made, in order: begin (value: the primitive), vertex (a reference), end, combine
// (the index of its cTessCombine) or error (the GLU error code).
struct cTessEvent {
  enum Kind : int32_t { kBegin, kVertex, kEnd, kCombine, kError };
  Kind kind = kEnd;
  int32_t value = 0;
};

struct cTessRecord {
  std::vector<cTessEvent> events;
  std::vector<cTessCombine> combines;
};

// A GLU tessellator of its own with the shared tessellator's settings (GLU's defaults: winding
// rule odd, the normal found by GLU, strips and fans), recording instead of drawing. One per
// thread: GLU's tessellator objects share nothing, so several run side by side.
class cTessRecorder {
public:
  cTessRecorder() = default;
  ~cTessRecorder();
  cTessRecorder(const cTessRecorder &) = delete;
  cTessRecorder &operator=(const cTessRecorder &) = delete;
  // False when GLU has no tessellator to give.
  bool Record(const double *points, const int32_t *ends, int32_t contours, cTessRecord &out);

private:
  GLUtesselator *tess = nullptr;
};

// The memo, process-wide and safe from any thread. It keeps the records of the last outlines
// used, up to a few tens of megabytes (two generations: a record used again moves to the newer).
// The record of an outline, recorded on the calling thread (with its own recorder) when the memo
// has none; null only when GLU has no tessellator.
std::shared_ptr<const cTessRecord> MemoTessellation(const double *points, int32_t vertexCount, const int32_t *ends,
                                                    int32_t contours);
// Records every outline the memo lacks, on worker threads (the calling thread waits), so that
// their first drawing replays. Outlines that the draw takes without GLU (the sweep's large ones,
// convex fans) are left out.
void PrepareTessellations(const std::vector<cTessOutline> &outlines);
// Starts recording, on worker threads, every outline the memo lacks and answers at once, so that
// a drawing can follow while they work. The workers take the outlines in their order: a drawing of
// the same outlines finds the first ones ready first, and records itself (with the same result) any
// it reaches before them. WaitForTessellations waits for the workers; the next preparation, the
// next start and ClearTessMemo wait for them too.
void StartTessellations(std::vector<cTessOutline> outlines);
void WaitForTessellations();
// Counts since the start, for checks: outlines replayed from the memo, outlines recorded.
struct cTessMemoCounts {
  int64_t replayed = 0;
  int64_t recorded = 0;
};
cTessMemoCounts TessMemoCounts();
void ClearTessMemo();
