// The hidden-line drawing engine.
#include "HiddenLines.h"
#include "MulDiv.h"

#include "EmbreeErrors.h"
#include "LongTask.h"
#include "PointWeld.h"
#include "SideWork.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cAtomLine2D.h"
#include "cAtomList.h"
#include "cAtomMat3D.h"
#include "cGlFunc.h"
#include "cGlTrapCall.h"

#include "WinCrossThread.h"

#include <embree3/rtcore.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

HlrSettings HlrRun;

const float HlrViewDirections[4][3] = {{0.0043633f, 0.0043633f, 0.99999046f},
                                       {-0.0043633f, 0.0043633f, 0.99999046f},
                                       {0.0043633f, -0.0043633f, 0.99999046f},
                                       {-0.0043633f, -0.0043633f, 0.99999046f}};

void HlrSettings::SetUnits(int32_t units)
{
  epsilon = units >= 2 ? 0.05f : 0.005f;
  seenScale = units >= 2 ? 500.0f : 5000.0f;
}

namespace {

constexpr int kMaxPieces = 1000;
// The occluders are built by Embree's SAH builder without spatial splits (medium quality): the
// curtains reach down to the floor, and splitting them made the build four to five times longer
// while the rays ran no faster. The high-quality builder kept from splitting (no replication)
// made the same trees, the rays crossing the same nodes, at about a tenth more work. The device
// keeps that limit should a scene be built at high quality.
constexpr const char *kDeviceConfig = "max_spatial_split_replications=1.0";
constexpr uint16_t kPenUp = 0x8000;

struct Point3 {
  float x = 0, y = 0, z = 0;
};

Point3 Lerp(const Point3 &a, const Point3 &b, float t) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)}; }

float Length(const Point3 &a, const Point3 &b)
{
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A hash of `n` floats by their bits. Round coordinates leave the low bits alike: the high ones
// are mixed in (open-addressed tables use the low ones).
size_t FloatsHash(const float *v, size_t n)
{
  size_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, v + i, 4);
    h = (h ^ bits) * 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
}

// Pass 1 hands its quads and outlines over to the side this many at a time (a block holds a
// whole number of them): the side is never far behind when the pass ends.
constexpr size_t kHandOver = 1024;

// A list that grows by whole blocks: what it holds never moves (no copy as it grows).
template <class T> class cBlockList {
public:
  static constexpr size_t kBlock = 8192;
  static_assert(kBlock % kHandOver == 0);
  void push_back(const T &value)
  {
    if (count % kBlock == 0)
      blocks.emplace_back(new T[kBlock]);
    blocks.back()[count % kBlock] = value;
    ++count;
  }
  const T &operator[](size_t i) const { return blocks[i / kBlock][i % kBlock]; }
  const T *Block(size_t b) const { return blocks[b].get(); }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  void clear()
  {
    blocks.clear();
    count = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> blocks;
  size_t count = 0;
};

// A list pass 1 fills while a thread on the side reads it as it grows: handed over kHandOver
// items at a time (under `lock`: the blocks' list and the count handed over so far).
template <class T> class cHandedList {
public:
  static constexpr size_t kBlock = cBlockList<T>::kBlock;
  void push_back(const T &value)
  {
    {
      // A new block moves the blocks' list: not while the side reads it.
      std::unique_lock<std::mutex> guard(lock, std::defer_lock);
      if (list.size() % kBlock == 0)
        guard.lock();
      list.push_back(value);
    }
    if (list.size() % kHandOver == 0) {
      std::lock_guard<std::mutex> guard(lock);
      handed = list.size();
      more.notify_one();
    }
  }
  // Nothing more comes: the side takes what is left (and may then let the list go: once told,
  // it is not told again).
  void HandOverLast()
  {
    std::lock_guard<std::mutex> guard(lock);
    if (done)
      return;
    handed = list.size();
    done = true;
    more.notify_one();
  }
  // For the side: waits until items from `from` on are handed over, then gives those of them in
  // one block, `*first` up to item `*end`; false once everything handed over was taken. The
  // items given are complete: pass 1 writes only after them.
  bool Next(size_t from, const T **first, size_t *end)
  {
    std::unique_lock<std::mutex> guard(lock);
    more.wait(guard, [&] { return handed > from || done; });
    if (from >= handed)
      return false;
    *first = list.Block(from / kBlock) + from % kBlock;
    *end = std::min(handed, (from / kBlock + 1) * kBlock);
    return true;
  }
  // Pass 1's thread, or either once the side is joined.
  size_t size() const { return list.size(); }
  bool empty() const { return list.empty(); }
  void clear() { list.clear(); }

private:
  cBlockList<T> list;
  std::mutex lock;
  std::condition_variable more;
  size_t handed = 0; // items the side may take
  bool done = false; // nothing more comes
};

// Runs of points, each kept in one piece, in blocks that never move (no copy as they grow).
class cPointRuns {
public:
  static constexpr size_t kBlock = 65536;
  // Room for `n` points in a row.
  Point3 *Add(size_t n)
  {
    if (blocks.empty() || used + n > capacity) {
      capacity = std::max(kBlock, n);
      blocks.emplace_back(new Point3[capacity]);
      used = 0;
    }
    Point3 *at = blocks.back().get() + used;
    used += n;
    return at;
  }

private:
  std::vector<std::unique_ptr<Point3[]>> blocks;
  size_t used = 0, capacity = 0;
};

// A quad of pass 1: its corners, its material and whether it is one triangle or two.
struct RawQuad {
  float corners[12];
  uint32_t material;
  int32_t triangles;
};

// A segment's key in the seen set: its ends quantised, the smaller x (then y) first.
struct SegmentKey {
  float v[4];
  bool operator==(const SegmentKey &o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
// The set of segment keys met so far, open-addressed in one array: no allocation per key, and one
// free when the run ends.
class cSeenSet {
public:
  explicit cSeenSet(size_t expected = 0) { Rehash(std::bit_ceil(std::max<size_t>(1024, 2 * expected))); }
  static size_t Hash(const SegmentKey &k) { return FloatsHash(k.v, 4); }
  // `hash` is the key's (Hash).
  bool Contains(const SegmentKey &k, size_t hash) const { return slots[Find(k, hash)].used; }
  void Insert(const SegmentKey &k, size_t hash)
  {
    const size_t at = Find(k, hash);
    if (slots[at].used)
      return;
    slots[at] = {k, true};
    if (++count * 2 > slots.size())
      Rehash(2 * slots.size());
  }

private:
  struct Slot {
    SegmentKey key;
    bool used = false;
  };
  size_t Find(const SegmentKey &k, size_t hash) const
  {
    const size_t mask = slots.size() - 1;
    size_t at = hash & mask;
    while (slots[at].used && !(slots[at].key == k))
      at = (at + 1) & mask;
    return at;
  }
  void Rehash(size_t size)
  {
    std::vector<Slot> old(size);
    old.swap(slots);
    for (const Slot &s : old)
      if (s.used)
        slots[Find(s.key, Hash(s.key))] = s;
  }
  std::vector<Slot> slots;
  size_t count = 0;
};

// An edge met in pass 3 (traced), or a cut line (emitted with the seen-set check).
struct Note {
  Point3 a, b;
  bool edge;
};

// The state of one run (one HlrComputeVisibility), reached by the mode's callbacks.
struct Run {
  RTCDevice device = nullptr;
  // The faces, and the curtains apart: each built by itself (the faces' while pass 2 draws), and
  // the rays along the edges and toward the viewer meet the nearer of both.
  RTCScene scene = nullptr;
  RTCScene curtainScene = nullptr;
  // Occluder builder.
  cPointWeld<3> weld{0.001f};
  // The triangles gathered for the current material, two to a quad: Embree splits quad (p0, p1,
  // p2, p3) along p1-p3 into (p0, p1, p3) and (p2, p3, p1), and a quad whose last corner repeats
  // the third is the single triangle (p0, p1, p2). Half as many primitives to build and to cross.
  std::vector<uint32_t> quads;
  int32_t gathered = 0; // triangles in `quads`
  // Pass 1 keeps the quads as they come; the welding thread takes them as they are handed over
  // while the pass goes on, one geometry per run of quads of one material.
  cHandedList<RawQuad> raw;
  // Pass 1's drawing also hands over each face's closed outline, as pass 2's option would deliver
  // it (both options draw the surfaces alike): pass 2 reads them back instead of drawing again.
  struct Outline {
    const Point3 *first = nullptr; // in `outlinePoints`
    uint32_t material = 0;
    int32_t count = 0;
  };
  // They are met on the side as pass 1 hands them over.
  cHandedList<Outline> outlines;
  cPointRuns outlinePoints;
  // A lone triangle waiting for the next: when that one shares an edge with it (as the drawing
  // layer's split of a polygon does), the two make one quad.
  std::optional<std::array<Point3, 3>> pending;
  uint32_t pendingMaterial = 0;
  float box[6] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                  -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  int32_t triangles = 0;
  bool hasFaces() const { return box[0] <= box[3]; }
  // Passes.
  float floor = 0;
  int32_t faces = 0;
  int32_t handled = 0;
  int lastProgress = -2;
  std::vector<cVertex2D> output;
  std::vector<Note> notes; // pass 3's edges and cut lines, in order
};
Run *current = nullptr;

void Notify(WPARAM kind, LPARAM value)
{
  if (HWND window = HlrRun.notifyWindow)
    mdlt::win::SendMessageAcross(window, HlrNotifyMessage, kind, value);
}

void Progress(Run &run)
{
  const int value = MulDiv(run.handled, 100, run.faces) - 1;
  ++run.handled;
  if (value != run.lastProgress) {
    run.lastProgress = value;
    Notify(2, value);
  }
}

uint32_t MaterialKey(const cGlFunc &f)
{
  const cColor3D &m = f.Material();
  return uint32_t(m.r) | uint32_t(m.g) << 8 | uint32_t(m.b) << 16 | uint32_t(m.a) << 24;
}

void Flush(Run &run)
{
  const int32_t points = run.weld.Size();
  if (!run.quads.empty() && points > 2 && run.device && run.scene) {
    RTCGeometry geometry = rtcNewGeometry(run.device, RTC_GEOMETRY_TYPE_QUAD);
    if (geometry) {
      rtcSetGeometryMask(geometry, 0xFFFFFFFFu);
      auto *vertices = static_cast<float *>(
          rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, size_t(points)));
      auto *indices = static_cast<uint32_t *>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0,
                                                                      RTC_FORMAT_UINT4, 16, run.quads.size() / 4));
      if (vertices && indices) {
        for (int32_t i = 0; i < points; ++i) {
          const float *p = run.weld.Point(i);
          std::memcpy(vertices + 3 * i, p, 12);
          for (int axis = 0; axis < 3; ++axis) {
            run.box[axis] = std::min(run.box[axis], p[axis]);
            run.box[3 + axis] = std::max(run.box[3 + axis], p[axis]);
          }
        }
        std::memcpy(indices, run.quads.data(), run.quads.size() * 4);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(run.scene, geometry);
        run.triangles += run.gathered;
      }
      rtcReleaseGeometry(geometry);
    }
  }
  run.quads.clear();
  run.gathered = 0;
  run.weld.Clear();
}

// Triangles (p0, p1, p3) and (p2, p3, p1), or the one triangle (p0, p1, p2) when p3 is p2.
void AddQuad(Run &run, const Point3 &p0, const Point3 &p1, const Point3 &p2, const Point3 &p3, uint32_t material,
             int32_t triangles)
{
  run.raw.push_back({{p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z, p3.x, p3.y, p3.z}, material, triangles});
}

bool Same(const Point3 &a, const Point3 &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

void FlushPending(Run &run)
{
  if (run.pending) {
    const std::array<Point3, 3> &t = *run.pending;
    AddQuad(run, t[0], t[1], t[2], t[2], run.pendingMaterial, 1);
    run.pending.reset();
  }
}

// Triangle (a, b, c): with the pending one it makes the quad split along their shared edge, or
// it waits for the next.
void HlrAddTriangle(Run &run, const Point3 &a, const Point3 &b, const Point3 &c, uint32_t material)
{
  const Point3 *t[3] = {&a, &b, &c};
  if (run.pending && run.pendingMaterial == material) {
    const std::array<Point3, 3> &p = *run.pending;
    // Bit k of same[j]: corner j of this triangle is corner k of the pending one. Each corner is
    // compared once; the edges are then tried in the same order as ever (the first shared one
    // makes the quad).
    unsigned same[3];
    for (int j = 0; j < 3; ++j)
      same[j] = unsigned(Same(*t[j], p[0])) | unsigned(Same(*t[j], p[1])) << 1 | unsigned(Same(*t[j], p[2])) << 2;
    if (same[0] | same[1] | same[2])
      for (int i = 0; i < 3; ++i) { // the pending triangle's edge p[i]-p[i+1], opposite p[i+2]
        const unsigned k1 = 1u << i, k3 = 1u << (i + 1) % 3;
        for (int j = 0; j < 3; ++j) { // this one's edge t[j]-t[j+1], opposite t[j+2]
          const unsigned u = same[j], v = same[(j + 1) % 3];
          if (((u & k3) && (v & k1)) || ((u & k1) && (v & k3))) {
            AddQuad(run, p[(i + 2) % 3], p[i], *t[(j + 2) % 3], p[(i + 1) % 3], material, 2);
            run.pending.reset();
            return;
          }
        }
      }
  }
  FlushPending(run);
  run.pending = {a, b, c};
  run.pendingMaterial = material;
}

// The faces gathered in pass 1, welded into one geometry per run of one material, in their
// order, as pass 1 hands them over.
void WeldFaces(Run &run)
{
  size_t q = 0;
  bool any = false;
  uint32_t material = 0;
  int32_t triangles = 0;
  const RawQuad *r = nullptr;
  size_t end = 0;
  // The corners of up to kGroup quads of one material at a time, asked of the weld together: the
  // answers of one after the other, each point's cells fetched a few points ahead of its turn.
  constexpr int kGroup = 256;
  float corners[4 * kGroup][3];
  int32_t answers[4 * kGroup];
  while (run.raw.Next(q, &r, &end))
    while (q < end) {
      if (any && r->material != material) {
        run.gathered = triangles;
        Flush(run);
        triangles = 0;
      }
      any = true;
      material = r->material;
      int n = 0;
      for (; q < end && r->material == material && n < 4 * kGroup; ++q, ++r) {
        triangles += r->triangles;
        std::memcpy(corners[n], r->corners, sizeof r->corners); // its four corners
        n += 4;
      }
      run.weld.FindOrAddEach(corners, n, answers);
      for (int i = 0; i < n; ++i)
        run.quads.push_back(uint32_t(answers[i]));
    }
  if (any) {
    run.gathered = triangles;
    Flush(run);
  }
  run.raw.clear(); // welded
}

// Flush-to-zero and denormals-are-zero while the rays run; the caller's control word afterwards.
class cDenormalsOff {
public:
  cDenormalsOff()
  {
#if defined(__x86_64__) || defined(__i386__)
    saved = _mm_getcsr();
#endif
  }
  void Apply()
  {
#if defined(__x86_64__) || defined(__i386__)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
  }
  unsigned Saved() const { return saved; } // the caller's control word
  ~cDenormalsOff()
  {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(saved);
#endif
  }

private:
  unsigned saved = 0;
};

// A thread computes with another thread's control word while this lives, its own put back after.
class cControlWordAs {
public:
  explicit cControlWordAs([[maybe_unused]] unsigned word)
  {
#if defined(__x86_64__) || defined(__i386__)
    saved = _mm_getcsr();
    _mm_setcsr(word);
#endif
  }
  ~cControlWordAs()
  {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(saved);
#endif
  }
  // This thread's control word.
  static unsigned Current()
  {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
  }
  cControlWordAs(const cControlWordAs &) = delete;
  cControlWordAs &operator=(const cControlWordAs &) = delete;

private:
  unsigned saved = 0;
};

Point3 VertexAt(GlFuncAccess *access, int32_t i)
{
  const TrapVertex &v = GlFuncVertex(access, i);
  return {float(v.x), float(v.y), float(v.z)};
}

float PlaneValue(const cPlane3D &p, const Point3 &v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

bool Filled(int32_t kind) { return kind >= 4; }

// ---- pass 1: the faces ------------------------------------------------------------------------

void HlrCollateCallback(GlFuncAccess *access)
{
  Run &run = *current;
  const int32_t kind = access->func->Kind(), count = GlFuncVertexCount(access);
  if (!Filled(kind) || count <= 2)
    return;
  const uint32_t material = MaterialKey(*access->func);
  const Point3 first = VertexAt(access, 0);
  auto inside = [&](const Point3 &b, const Point3 &c) {
    for (const cPlane3D &plane : HlrRun.planes)
      if (PlaneValue(plane, first) < 0 && PlaneValue(plane, b) < 0 && PlaneValue(plane, c) < 0)
        return false;
    return true;
  };
  if (kind == 9 && count > 3) {
    // A polygon's fan delivered whole: its triangles one by one, as when each came by itself.
    Point3 b = VertexAt(access, 1);
    for (int32_t i = 2; i < count; ++i) {
      const Point3 c = VertexAt(access, i);
      ++run.faces;
      if (inside(b, c))
        HlrAddTriangle(run, first, b, c, material);
      b = c;
    }
    return;
  }
  // The fan (first, i - 1, i) two triangles at a time: (first, b, c) and (first, c, d) are the
  // quad (b, c, d, first), split along c-first.
  for (int32_t i = 2; i < count; i += 2) {
    const Point3 b = VertexAt(access, i - 1), c = VertexAt(access, i);
    ++run.faces;
    const bool one = inside(b, c);
    bool two = false;
    Point3 d;
    if (i + 1 < count) {
      d = VertexAt(access, i + 1);
      ++run.faces;
      two = inside(c, d);
    }
    if (one && two) {
      FlushPending(run);
      AddQuad(run, b, c, d, first, material, 2);
    } else if (one) {
      HlrAddTriangle(run, first, b, c, material);
    } else if (two) {
      HlrAddTriangle(run, first, c, d, material);
    }
  }
}

// ---- clipping to the section plane ------------------------------------------------------------

enum class Clip { kOutside, kWhole, kEndCut, kStartCut };

Clip ClipSegment(Point3 &a, Point3 &b)
{
  if (HlrRun.planes.empty())
    return Clip::kWhole;
  const cPlane3D &plane = HlrRun.planes.front();
  const float o = PlaneValue(plane, a), r = PlaneValue(plane, b);
  if (o < 0 && r < 0)
    return Clip::kOutside;
  if (o >= 0 && r <= 0) {
    if (o - r != 0)
      b = Lerp(a, b, o / (o - r));
    return Clip::kEndCut;
  }
  if (o < 0 && r >= 0) {
    a = Lerp(a, b, o / (o - r));
    return Clip::kStartCut;
  }
  return Clip::kWhole;
}

// Each edge (vertex i to i + 1) of a delivered outline, clipped to the section plane, unless it
// lies wholly outside.
template <class F> void ForEachClippedEdge(const Point3 *v, int32_t count, F &&edge)
{
  for (int32_t i = 0; i + 1 < count; ++i) {
    Point3 a = v[i], b = v[i + 1];
    const Clip clip = ClipSegment(a, b);
    if (clip != Clip::kOutside)
      edge(a, b, clip);
  }
}
template <class F> void ForEachClippedEdge(GlFuncAccess *access, int32_t count, F &&edge)
{
  for (int32_t i = 0; i + 1 < count; ++i) {
    Point3 a = VertexAt(access, i), b = VertexAt(access, i + 1);
    const Clip clip = ClipSegment(a, b);
    if (clip != Clip::kOutside)
      edge(a, b, clip);
  }
}

// ---- pass 2: the curtains ---------------------------------------------------------------------

// A face edge met in pass 2, its ends in a fixed order (the smaller x, then y, then z first), and
// the side of the edge, in the drawing plane, on which its face lies (0: unknown).
struct CurtainEdge {
  Point3 a, b;
  uint32_t material;
  int side;
  int faces;
  bool opposite; // two faces, one on each side
};
// A face edge as pass 2 meets it, its ends already in the key's order.
struct CurtainNote {
  Point3 a, b;
  uint32_t material;
  int side;
};

bool Before(const Point3 &a, const Point3 &b)
{
  return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
}

void NoteCurtain(std::vector<CurtainNote> &notes, Point3 a, Point3 b, uint32_t material, int side)
{
  if (Before(b, a)) {
    std::swap(a, b);
    side = -side;
  }
  notes.push_back({a, b, material, side});
}

size_t CurtainHash(const Point3 &a, const Point3 &b)
{
  const float v[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
  return FloatsHash(v, 6);
}
bool SameEdge(const CurtainEdge &e, const CurtainNote &n)
{
  const float x[6] = {e.a.x, e.a.y, e.a.z, e.b.x, e.b.y, e.b.z}, y[6] = {n.a.x, n.a.y, n.a.z, n.b.x, n.b.y, n.b.z};
  return std::memcmp(x, y, sizeof x) == 0;
}

// The face edges met so far, each once, in the order of its first note: the first note of an
// edge makes it, the others count its faces.
class cCurtainEdges {
public:
  // Room for the edges of about 10,000 boxes; the table itself starts small and doubles.
  cCurtainEdges() : slots(size_t(1) << 12, -1)
  {
    edges.reserve(size_t(1) << 17);
    edgeHashes.reserve(size_t(1) << 17);
  }
  // Meets `notes` in order; `hashes` are theirs (CurtainHash). The table's slots and the edges
  // they name are fetched a few notes ahead.
  void Meet(const std::vector<CurtainNote> &notes, const std::vector<size_t> &hashes)
  {
    constexpr size_t kSlotAhead = 16, kEdgeAhead = 8;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (i + kSlotAhead < notes.size())
        __builtin_prefetch(&slots[hashes[i + kSlotAhead] & (slots.size() - 1)]);
      if (i + kEdgeAhead < notes.size()) {
        const int32_t at = slots[hashes[i + kEdgeAhead] & (slots.size() - 1)];
        if (at >= 0)
          __builtin_prefetch(&edges[size_t(at)]);
      }
      Meet(notes[i], hashes[i]);
    }
  }
  const std::vector<CurtainEdge> &Edges() const { return edges; }
  // What the curtains are hung from is kept; the table goes.
  void DropTable()
  {
    slots = {};
    edgeHashes = {};
  }
  void LetGo()
  {
    DropTable();
    edges = {};
  }

private:
  void Meet(const CurtainNote &n, size_t hash)
  {
    const size_t mask = slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      const int32_t at = slots[slot];
      if (at < 0) {
        slots[slot] = int32_t(edges.size());
        edges.push_back({n.a, n.b, n.material, n.side, 1, false});
        edgeHashes.push_back(hash);
        if (2 * edges.size() > slots.size())
          Grow();
        return;
      }
      CurtainEdge &e = edges[size_t(at)];
      if (SameEdge(e, n)) {
        ++e.faces;
        e.opposite = e.faces == 2 && n.side != 0 && e.side == -n.side;
        return;
      }
    }
  }
  void Grow()
  {
    slots.assign(2 * slots.size(), -1);
    const size_t mask = slots.size() - 1;
    for (size_t i = 0; i < edges.size(); ++i) {
      size_t slot = edgeHashes[i] & mask;
      while (slots[slot] >= 0)
        slot = (slot + 1) & mask;
      slots[slot] = int32_t(i);
    }
  }
  std::vector<int32_t> slots; // an index in `edges`, or -1
  std::vector<CurtainEdge> edges;
  std::vector<size_t> edgeHashes; // each edge's
};

// An edge shared by two faces that lie on either side of it in the drawing plane is no outline:
// whatever passes behind it is hidden on both sides by those faces, and the pieces a curtain
// would cut there keep the same visibility. Every other edge (an outline of the surface, an edge
// of one face, a cut line) gets its curtain, once, unless it is seen end-on or lies on the floor.
// The curtains of one material make one geometry, one quad each (its two triangles): their tops
// are the faces' corners as they came, their feet one unit under the floor, so nothing to weld.
void HangCurtains(Run &run, const std::vector<CurtainEdge> &edges)
{
  const float eps = HlrRun.epsilon;
  std::vector<const CurtainEdge *> hung;
  hung.reserve(edges.size());
  for (const CurtainEdge &e : edges) {
    if (e.faces == 2 && e.opposite)
      continue;
    if (std::fabs(e.b.x - e.a.x) <= 0.01f && std::fabs(e.b.y - e.a.y) <= 0.01f)
      continue;
    if (e.a.z <= run.floor + eps && e.b.z <= run.floor + eps)
      continue;
    hung.push_back(&e);
  }
  // Most scenes meet their materials in order (often there is only one): nothing to sort then.
  const auto byMaterial = [](const CurtainEdge *x, const CurtainEdge *y) { return x->material < y->material; };
  if (!std::is_sorted(hung.begin(), hung.end(), byMaterial))
    std::stable_sort(hung.begin(), hung.end(), byMaterial);
  const float foot = run.floor - 1;
  for (size_t from = 0; from < hung.size() && run.device && run.curtainScene;) {
    size_t to = from;
    while (to < hung.size() && hung[to]->material == hung[from]->material)
      ++to;
    const size_t n = to - from;
    RTCGeometry geometry = rtcNewGeometry(run.device, RTC_GEOMETRY_TYPE_QUAD);
    if (geometry) {
      rtcSetGeometryMask(geometry, 0xFFFFFFFFu);
      auto *v = static_cast<float *>(
          rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, 4 * n));
      auto *t = static_cast<uint32_t *>(
          rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT4, 16, n));
      if (v && t) {
        // Filled side by side, each share's box of the corners then taken into the run's (the
        // smallest and largest of the same values, whatever order).
        constexpr size_t kShare = 4096;
        const size_t shares = (n + kShare - 1) / kShare;
        std::vector<std::array<float, 6>> boxes(shares);
        const unsigned word = cControlWordAs::Current(); // this thread's, on every one
        tbb::parallel_for(size_t(0), shares, [&](size_t share) {
          const cControlWordAs caller(word);
          std::array<float, 6> &box = boxes[share];
          std::copy(run.box, run.box + 6, box.begin());
          for (size_t k = share * kShare; k < std::min(n, (share + 1) * kShare); ++k) {
            const CurtainEdge &e = *hung[from + k];
            const float corners[12] = {e.a.x, e.a.y, e.a.z, e.a.x, e.a.y, foot, e.b.x, e.b.y, foot, e.b.x, e.b.y, e.b.z};
            std::memcpy(v + 12 * k, corners, sizeof corners);
            const auto base = uint32_t(4 * k);
            // The quad (A', A, B, B'), split along A-B': (A', A, B') and (B, B', A).
            const uint32_t quad[4] = {base + 1, base, base + 3, base + 2};
            std::memcpy(t + 4 * k, quad, sizeof quad);
            box[2] = std::min(box[2], foot);
            for (const Point3 *p : {&e.a, &e.b})
              for (int axis = 0; axis < 3; ++axis) {
                const float c = axis == 0 ? p->x : axis == 1 ? p->y : p->z;
                box[axis] = std::min(box[axis], c);
                box[3 + axis] = std::max(box[3 + axis], c);
              }
          }
        });
        for (const std::array<float, 6> &box : boxes)
          for (int axis = 0; axis < 3; ++axis) {
            run.box[axis] = std::min(run.box[axis], box[axis]);
            run.box[3 + axis] = std::max(run.box[3 + axis], box[3 + axis]);
          }
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(run.curtainScene, geometry);
        run.triangles += int32_t(2 * n);
      }
      rtcReleaseGeometry(geometry);
    }
    from = to;
  }
}

// Pass 1 keeps the faces' outlines.
void HlrCurtainCallback(GlFuncAccess *access)
{
  Run &run = *current;
  const int32_t kind = access->func->Kind(), count = GlFuncVertexCount(access);
  if (!Filled(kind))
    return;
  Point3 *points = count > 0 ? run.outlinePoints.Add(size_t(count)) : nullptr;
  for (int32_t i = 0; i < count; ++i)
    points[i] = VertexAt(access, i);
  run.outlines.push_back({points, MaterialKey(*access->func), count});
}

// Pass 2, one face's closed outline: its edges noted in `notes`.
void CurtainOutline(const Run::Outline &outline, std::vector<CurtainNote> &notes)
{
  const uint32_t material = outline.material;
  const int32_t count = outline.count;
  const Point3 *v = outline.first;
  // Twice the outline's signed area in the drawing plane: the face lies left of its edges when it
  // is positive; seen edge-on, the side is unknown.
  double area = 0, perimeter = 0;
  for (int32_t i = 0; i + 1 < count; ++i) {
    const Point3 p = v[i], q = v[i + 1];
    area += double(p.x) * q.y - double(q.x) * p.y;
    const double dx = double(q.x) - p.x, dy = double(q.y) - p.y; // float differences: no overflow in double
    perimeter += std::sqrt(dx * dx + dy * dy);
  }
  const int side = std::fabs(area) <= 1e-5 * perimeter * perimeter ? 0 : area > 0 ? 1 : -1;
  std::optional<Point3> pending;
  ForEachClippedEdge(v, count, [&](const Point3 &a, const Point3 &b, Clip clip) {
    if (clip == Clip::kEndCut || clip == Clip::kStartCut) {
      const Point3 crossing = clip == Clip::kEndCut ? b : a;
      if (pending) {
        NoteCurtain(notes, *pending, crossing, material, 0);
        pending.reset();
      } else {
        pending = crossing;
      }
    }
    NoteCurtain(notes, a, b, material, side);
  });
}

// Pass 2 over pass 1's outlines as pass 1 hands them over, in their order, computed with the
// control word `word` (the caller's); the outlines are let go once read.
void MeetCurtainOutlines(Run &run, cCurtainEdges &edges, unsigned word)
{
  const cControlWordAs caller(word);
  std::vector<CurtainNote> notes; // of the outlines given at once
  std::vector<size_t> hashes;
  size_t i = 0, end = 0;
  const Run::Outline *outline = nullptr;
  while (run.outlines.Next(i, &outline, &end)) {
    notes.clear();
    for (; i < end; ++i, ++outline)
      if (!HlrRun.cancel)
        CurtainOutline(*outline, notes);
    hashes.resize(notes.size());
    for (size_t k = 0; k < notes.size(); ++k)
      hashes[k] = CurtainHash(notes[k].a, notes[k].b);
    edges.Meet(notes, hashes);
  }
  edges.DropTable();
  run.outlines.clear();
  run.outlinePoints = {};
}

// ---- pass 3: tracing --------------------------------------------------------------------------

SegmentKey KeyOf(const Point3 &a, const Point3 &b)
{
  const float s = HlrRun.seenScale;
  float p[2] = {std::floor(a.x * s), std::floor(a.y * s)}, q[2] = {std::floor(b.x * s), std::floor(b.y * s)};
  if (q[0] < p[0] || (q[0] == p[0] && q[1] < p[1]))
    std::swap(p, q);
  return {{p[0], p[1], q[0], q[1]}};
}

// Whether strokes `output` end within epsilon of `s`: a segment drawn from there leaves its start
// out.
bool Joins(const std::vector<cVertex2D> &output, const cVertex2D &s)
{
  const float eps = HlrRun.epsilon;
  // Written as the test for a new start so that a NaN end (from a coordinate out of range) joins
  // as it always has.
  return !(output.empty() || std::fabs(output.back().x - s.x) > eps || std::fabs(output.back().y - s.y) > eps);
}
// Segment s-e after `output`.
void Emit(std::vector<cVertex2D> &output, const Point3 &s, const Point3 &e)
{
  const cVertex2D start{s.x, s.y, uint16_t(output.empty() ? 0 : kPenUp), 0};
  if (!Joins(output, start))
    output.push_back(start);
  output.push_back({e.x, e.y, 0, 0});
}

RTCRayHit Ray(const Point3 &from, const float d[3], float tnear, float tfar)
{
  RTCRayHit r{};
  r.ray.org_x = from.x;
  r.ray.org_y = from.y;
  r.ray.org_z = from.z;
  r.ray.dir_x = d[0];
  r.ray.dir_y = d[1];
  r.ray.dir_z = d[2];
  r.ray.tnear = tnear;
  r.ray.tfar = tfar;
  r.ray.mask = 0xFFFFFFFFu;
  r.ray.flags = 0;
  r.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  r.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  return r;
}

// What tracing one edge found: its visible pieces, in order (their ends in the tracing thread's
// list), and whether the whole edge was one visible piece. Depends on the geometry only, so edges
// are traced side by side.
struct Traced {
  uint32_t list = 0;  // the tracing thread's list of piece ends
  uint32_t first = 0; // start and end of each visible piece from there
  uint32_t count = 0; // points
  bool whole = false;
};

// A piece of an edge between two stops of the ray along it, and the midpoint that decides it.
struct Piece {
  Point3 a, p, m;
  float D;   // the smallest section-plane value at m (1e10 without planes)
  bool seen; // visible
};

// The occluders' two scenes.
struct Occluders {
  RTCScene faces, curtains;
  explicit operator bool() const { return faces && curtains; }
};

// The rays toward the viewer of two pieces (the second may be none) leave together, four each, as
// one packet.
void TestPieces(const Occluders &scenes, Piece *first, Piece *second)
{
  const float eps = HlrRun.epsilon;
  Piece *pieces[2] = {first, second};
  const int n = second ? 2 : 1;
  RTCRay8 rays;
  alignas(32) int valid[8];
  for (int lane = 0; lane < 8; ++lane) {
    const int j = lane / 4, k = lane % 4;
    const Piece &piece = *pieces[j < n ? j : 0];
    valid[lane] = j < n ? -1 : 0;
    rays.org_x[lane] = piece.m.x;
    rays.org_y[lane] = piece.m.y;
    rays.org_z[lane] = piece.m.z;
    rays.dir_x[lane] = HlrViewDirections[k][0];
    rays.dir_y[lane] = HlrViewDirections[k][1];
    rays.dir_z[lane] = HlrViewDirections[k][2];
    rays.tnear[lane] = eps;
    rays.tfar[lane] = piece.D;
    rays.time[lane] = 0;
    rays.mask[lane] = 0xFFFFFFFFu;
    rays.id[lane] = unsigned(lane);
    rays.flags[lane] = 0;
  }
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  rtcOccluded8(valid, scenes.faces, &context, &rays);
  // The rays the faces left free go on toward the curtains.
  bool left = false;
  for (int lane = 0; lane < 8; ++lane) {
    if (rays.tfar[lane] < 0)
      valid[lane] = 0;
    left = left || valid[lane];
  }
  if (left) {
    rtcInitIntersectContext(&context);
    rtcOccluded8(valid, scenes.curtains, &context, &rays);
  }
  for (int j = 0; j < n; ++j) {
    pieces[j]->seen = false;
    for (int k = 0; k < 4; ++k)
      pieces[j]->seen = pieces[j]->seen || rays.tfar[4 * j + k] >= 0; // not blocked
  }
}

// Appends the pieces of edge (a, b), found by the ray along it, to `pieces` (their midpoints not
// yet tested); answers whether the last one reached the end of the edge without a hit.
bool HlrTraceEdge(const Occluders &scenes, Point3 a, const Point3 &b, std::vector<Piece> &pieces)
{
  const float eps = HlrRun.epsilon;
  a.z += eps;
  float remaining = Length(a, b);
  if (!(remaining > 0))
    return false;
  const float d[3] = {(b.x - a.x) / remaining, (b.y - a.y) / remaining, (b.z - a.z) / remaining};
  const size_t first = pieces.size();
  bool endsUnhit = false; // the last piece reached the end of the edge without a hit
  RTCIntersectContext context;
  while (pieces.size() - first < size_t(kMaxPieces)) {
    bool hit = false;
    float piece = remaining;
    if (scenes && remaining - eps > eps) {
      RTCRayHit r = Ray(a, d, eps, remaining - eps);
      rtcInitIntersectContext(&context);
      // Most stops are curtains (the edge passing behind an outline): the faces are then looked
      // for over the shortened ray only, and only a nearer hit shortens it again.
      rtcIntersect1(scenes.curtains, &context, &r);
      rtcInitIntersectContext(&context);
      rtcIntersect1(scenes.faces, &context, &r);
      if (r.hit.geomID != RTC_INVALID_GEOMETRY_ID) {
        hit = true;
        piece = r.ray.tfar + eps;
      }
    }
    const Point3 p{a.x + piece * d[0], a.y + piece * d[1], a.z + piece * d[2]};
    const Point3 m = Lerp(a, p, 0.5f);
    float D = 1e10f;
    for (const cPlane3D &plane : HlrRun.planes)
      D = std::min(D, PlaneValue(plane, m));
    pieces.push_back({a, p, m, D, true});
    if (!hit) {
      endsUnhit = true;
      break;
    }
    remaining -= piece;
    if (remaining < 2 * eps)
      break;
    a = p;
  }
  return endsUnhit;
}

// Tests the midpoints of `pieces`, two at a time; pieces whose midpoint lies within epsilon of the
// section plane count as visible untested.
void TestPieceMidpoints(const Occluders &scenes, std::vector<Piece> &pieces)
{
  const float eps = HlrRun.epsilon;
  if (!scenes)
    return;
  Piece *waiting = nullptr;
  for (Piece &piece : pieces)
    if (piece.D >= eps) {
      if (waiting) {
        TestPieces(scenes, waiting, &piece);
        waiting = nullptr;
      } else {
        waiting = &piece;
      }
    }
  if (waiting)
    TestPieces(scenes, waiting, nullptr);
}

// Pass 3 only notes what it meets; the edges are traced afterwards, all at once, and the notes
// are then played back in order against the seen set, as if each edge had been traced in turn.
void NoteEdge(Run &run, const Point3 &a, const Point3 &b) { run.notes.push_back({a, b, true}); }
void NoteCutLine(Run &run, const Point3 &a, const Point3 &b) { run.notes.push_back({a, b, false}); }

// Spreads the low 16 bits of `v` to the even bits of the answer.
uint32_t SpreadBits(uint32_t v)
{
  v &= 0xFFFFu;
  v = (v | v << 8) & 0x00FF00FFu;
  v = (v | v << 4) & 0x0F0F0F0Fu;
  v = (v | v << 2) & 0x33333333u;
  return (v | v << 1) & 0x55555555u;
}

// A cell 0 .. 65535 along one axis; not-a-number lands in the first (the order only speeds the
// tracing).
uint32_t CellOf(float v) { return v > 0 ? uint32_t(std::min(v, 65535.0f)) : 0; }

// The edges to trace (every edge not seen end-on; a copy that the seen set skips costs one piece
// or a few), in the order of their midpoints along a Z curve over the drawing plane: edges traced
// one after the other cross the same occluders, whose nodes are then still in the cache.
std::vector<uint32_t> TracingOrder(const std::vector<Note> &notes)
{
  const float eps = HlrRun.epsilon;
  float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  float hi[2] = {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  std::vector<uint32_t> wanted;
  wanted.reserve(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    const Note &n = notes[i];
    if (!n.edge || (std::fabs(n.b.x - n.a.x) <= eps && std::fabs(n.b.y - n.a.y) <= eps))
      continue;
    wanted.push_back(uint32_t(i));
    lo[0] = std::min({lo[0], n.a.x, n.b.x});
    lo[1] = std::min({lo[1], n.a.y, n.b.y});
    hi[0] = std::max({hi[0], n.a.x, n.b.x});
    hi[1] = std::max({hi[1], n.a.y, n.b.y});
  }
  if (wanted.size() < 2)
    return wanted;
  // The codes, with the note's index below them, sorted by a radix sort of the code's bytes.
  const float scale[2] = {hi[0] > lo[0] ? 65535.0f / (hi[0] - lo[0]) : 0.0f,
                          hi[1] > lo[1] ? 65535.0f / (hi[1] - lo[1]) : 0.0f};
  std::vector<uint64_t> keys(wanted.size()), other(wanted.size());
  for (size_t k = 0; k < wanted.size(); ++k) {
    const Note &n = notes[wanted[k]];
    const float x = 0.5f * (n.a.x + n.b.x) - lo[0], y = 0.5f * (n.a.y + n.b.y) - lo[1];
    keys[k] = uint64_t(SpreadBits(CellOf(x * scale[0])) | SpreadBits(CellOf(y * scale[1])) << 1) << 32 | wanted[k];
  }
  for (int pass = 0; pass < 4; ++pass) {
    const int shift = 32 + 8 * pass;
    size_t at[257] = {};
    for (uint64_t key : keys)
      ++at[((key >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b)
      at[b + 1] += at[b];
    for (uint64_t key : keys)
      other[at[(key >> shift) & 0xFF]++] = key;
    keys.swap(other);
  }
  for (size_t k = 0; k < wanted.size(); ++k)
    wanted[k] = uint32_t(keys[k]);
  return wanted;
}

// Every note's key in the seen set and its hash, and the notes of each share of the keys, in
// order: the shares, by the hash's top bits (the set's slots take the low ones), are played back
// side by side.
constexpr int kKeyShares = 16;
constexpr size_t kSharedFrom = 16384;
struct NoteKeys {
  std::vector<SegmentKey> keys;
  std::vector<size_t> hashes;
  std::array<std::vector<uint32_t>, kKeyShares> shares;
};
int ShareOf(size_t hash) { return int(hash >> 60); }
static_assert(kKeyShares == 16 && sizeof(size_t) == 8);
NoteKeys KeysOf(const std::vector<Note> &notes)
{
  NoteKeys k;
  k.keys.resize(notes.size());
  k.hashes.resize(notes.size());
  // A few notes (an element of a drawing made element by element) are one share: a seen set for
  // each share would cost more than their playback.
  const bool shared = notes.size() >= kSharedFrom;
  for (std::vector<uint32_t> &share : k.shares)
    share.reserve(shared ? notes.size() / kKeyShares * 9 / 8 : 0);
  if (!shared)
    k.shares[0].reserve(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    k.keys[i] = KeyOf(notes[i].a, notes[i].b);
    k.hashes[i] = cSeenSet::Hash(k.keys[i]);
    k.shares[shared ? size_t(ShareOf(k.hashes[i])) : 0].push_back(uint32_t(i));
  }
  return k;
}

// `traced` has room for each note's; `noteKeys` are the notes' (KeysOf).
// Nearly all of this is Embree's: per piece one ray along the edge (curtains, then faces) and
// four toward the viewer (faces, then curtains); most pieces are hidden, and then all four rays
// are needed. Tried and left, on 10,000 boxes: the rays along the edges as packets of eight edges,
// each lane going from stop to stop (the same stops, no faster); the faces and the curtains in
// one scene (slower, and some stops moved by rounding); proving hidden pieces without their rays,
// a face lying over the midpoint with margins far above the rounding of Embree's tests (the same
// drawing, but slower both ways: a grid of the faces seen from above proved three pieces in four,
// and making it and searching its cells cost more than the rays saved; the faces met at a piece's
// two stops proved one in four, and trying them on the others cost more).
void TraceNotedEdges(Run &run, const std::vector<uint32_t> &order, std::vector<Traced> &traced, const NoteKeys &noteKeys)
{
  const float eps = HlrRun.epsilon;
  const auto count = int64_t(run.notes.size());
  const Occluders scenes{run.scene, run.curtainScene};
  // One list of piece ends per thread: no allocation per edge. Each thread's lists sit on cache
  // lines of their own (their ends move at every piece).
  struct alignas(64) ThreadLists {
    std::vector<Point3> ends;
    std::vector<Piece> pieces;
    std::vector<std::pair<uint32_t, bool>> edges; // each edge's first piece, whether it ended unhit
  };
  std::vector<ThreadLists> lists(static_cast<size_t>(HlrTracingThreads()));
  const std::vector<SegmentKey> &keys = noteKeys.keys;
  const std::vector<size_t> &hashes = noteKeys.hashes;
  // A run of edges at a time: their pieces are found first, then tested two at a time whatever
  // edge they are of, so that few packets leave half empty.
  HlrForRangesOnThreads(int64_t(order.size()), [&](int64_t begin, int64_t end, int thread) {
    if (HlrRun.cancel)
      return;
    ThreadLists &own = lists[size_t(thread)];
    own.pieces.clear();
    own.edges.clear();
    for (int64_t k = begin; k < end; ++k) {
      const Note &n = run.notes[order[size_t(k)]];
      const auto first = uint32_t(own.pieces.size());
      own.edges.push_back({first, HlrTraceEdge(scenes, n.a, n.b, own.pieces)});
    }
    TestPieceMidpoints(scenes, own.pieces);
    for (int64_t k = begin; k < end; ++k) {
      const auto [first, endsUnhit] = own.edges[size_t(k - begin)];
      const size_t last = k + 1 < end ? own.edges[size_t(k + 1 - begin)].first : own.pieces.size();
      Traced &t = traced[order[size_t(k)]];
      t.list = uint32_t(thread);
      t.first = uint32_t(own.ends.size());
      for (size_t j = first; j < last; ++j)
        if (own.pieces[j].seen) {
          own.ends.push_back(own.pieces[j].a);
          own.ends.push_back(own.pieces[j].p);
        }
      t.count = uint32_t(own.ends.size() - t.first);
      t.whole = endsUnhit && last - first == 1 && own.pieces[first].seen;
    }
  });
  // The occluders are let go on the side while the notes are played back.
  cSideWork release;
  auto letGo = [faces = std::exchange(run.scene, nullptr), curtains = std::exchange(run.curtainScene, nullptr)] {
    rtcReleaseScene(faces);
    rtcReleaseScene(curtains);
  };
  if (!release.TryStart(letGo))
    letGo();
  // The notes are played back in order against the seen set: a note whose key is in it is
  // skipped, a cut line drawn puts its key in, and so does an edge drawn whole. Whether a note is
  // skipped depends only on the notes of its key before it, so the keys are shared out by their
  // hash and each share decides its notes side by side with the others, meeting every note in
  // order but only its own keys.
  std::vector<uint8_t> skipped(static_cast<size_t>(count));
  tbb::parallel_for(0, kKeyShares, [&, word = cControlWordAs::Current()](int share) {
    const std::vector<uint32_t> &notes = noteKeys.shares[size_t(share)];
    if (HlrRun.cancel || notes.empty())
      return;
    const cControlWordAs caller(word);
    cSeenSet seen(notes.size());
    for (const uint32_t i : notes) {
      const size_t hash = hashes[i];
      const Note &n = run.notes[i];
      const SegmentKey &key = keys[i];
      if (seen.Contains(key, hash) || // already seen, or an edge seen end-on
          (n.edge && std::fabs(n.b.x - n.a.x) <= eps && std::fabs(n.b.y - n.a.y) <= eps)) {
        skipped[i] = 1;
        continue;
      }
      if (!n.edge || traced[i].whole)
        seen.Insert(key, hash);
    }
  });
  // The strokes of runs of notes side by side, each run's drawn as if it came first; joined in
  // order, each run's first point is then dropped or lifted as drawing straight on would have.
  constexpr int64_t kRun = 8192;
  std::vector<std::vector<cVertex2D>> drawn(static_cast<size_t>((count + kRun - 1) / kRun));
  tbb::parallel_for(size_t(0), drawn.size(), [&, word = cControlWordAs::Current()](size_t r) {
    if (HlrRun.cancel)
      return;
    const cControlWordAs caller(word);
    std::vector<cVertex2D> &output = drawn[r];
    constexpr int64_t kAhead = 12;
    const int64_t end = std::min(count, int64_t(r + 1) * kRun);
    for (int64_t i = int64_t(r) * kRun; i < end; ++i) {
      if (skipped[size_t(i)])
        continue;
      const Note &n = run.notes[size_t(i)];
      if (!n.edge) {
        Emit(output, n.a, n.b);
        continue;
      }
      // The pieces of a later note are fetched while this one is drawn.
      if (i + kAhead < end) {
        const Traced &t = traced[size_t(i + kAhead)];
        if (t.count)
          __builtin_prefetch(lists[t.list].ends.data() + t.first);
      }
      const Traced &t = traced[size_t(i)];
      const Point3 *pieces = lists[t.list].ends.data() + t.first;
      for (uint32_t k = 0; k + 1 < t.count; k += 2)
        Emit(output, pieces[k], pieces[k + 1]);
    }
  });
  if (HlrRun.cancel)
    return;
  size_t points = 0;
  for (const std::vector<cVertex2D> &output : drawn)
    points += output.size();
  run.output.reserve(points);
  for (const std::vector<cVertex2D> &output : drawn) {
    if (output.empty())
      continue;
    cVertex2D start = output.front(); // a stroke's start, lifted unless it is the drawing's first
    start.flags = uint16_t(run.output.empty() ? 0 : kPenUp);
    if (!Joins(run.output, start))
      run.output.push_back(start);
    run.output.insert(run.output.end(), output.begin() + 1, output.end());
  }
}

void HlrTraceCallback(GlFuncAccess *access)
{
  Run &run = *current;
  if (HlrRun.cancel)
    return;
  Progress(run);
  const int32_t kind = access->func->Kind(), count = GlFuncVertexCount(access);
  // Faces drawn as closed loops in the plain regime are outlines too: their cut lines are drawn.
  if (!Filled(kind) && kind != 2) {
    ForEachClippedEdge(access, count, [&](const Point3 &a, const Point3 &b, Clip) { NoteEdge(run, a, b); });
    return;
  }
  std::optional<Point3> pending;
  ForEachClippedEdge(access, count, [&](const Point3 &a, const Point3 &b, Clip clip) {
    if (clip == Clip::kEndCut) {
      NoteEdge(run, a, b);
      if (pending) {
        NoteCutLine(run, b, *pending);
        pending.reset();
      } else {
        pending = b;
      }
    } else if (clip == Clip::kStartCut) {
      if (pending) {
        NoteCutLine(run, *pending, a);
        pending.reset();
      } else {
        pending = a;
      }
      NoteEdge(run, a, b);
    } else {
      NoteEdge(run, a, b);
    }
  });
}

// Draws the job's elements through mode 17 with `callback`.
// `outlines`, when given, also receives the filled primitives as closed outlines.
void DrawPass(HlrJob &job, uint64_t option, GlFuncReceiver callback, uint32_t drawFlags,
              GlFuncReceiver outlines = nullptr)
{
  if (!SetDrawMode(17, option, reinterpret_cast<void *>(callback)))
    return;
  cGlTrapCall *trap = CurrentTrap;
  auto *function = dynamic_cast<cGlFunc *>(trap);
  struct OutlinesOff {
    cGlFunc *f;
    ~OutlinesOff()
    {
      if (f) {
        f->outlineReceiver = nullptr;
        f->positionsOnly = f->wholeFans = false;
      }
    }
  } off{function};
  if (function) {
    function->outlineReceiver = outlines;
    function->positionsOnly = true; // the passes read the vertices' positions alone
    function->wholeFans = true;     // pass 1 splits them (pass 3 takes outlines)
  }
  trap->LoadIdentity();
  trap->MultMatrix(job.matrix.m);
  for (cAtom *e = job.first; e && !HlrRun.cancel; e = e->next) {
    if (HlrRun.separate && e != job.first)
      break;
    if (!HlrRun.separate && !e->selectionNumber)
      continue;
    e->Draw(drawFlags);
  }
}

} // namespace

int HlrTracingThreads() { return std::max(1, tbb::this_task_arena::max_concurrency()); }

void HlrForRangesOnThreads(int64_t count, const std::function<void(int64_t, int64_t, int)> &work)
{
  // On the task scheduler's threads, which Embree's builds have already started (no thread made
  // here); they take the ranges (of up to 64) as they come free, so a slow range holds no other
  // thread back.
  tbb::parallel_for(
      tbb::blocked_range<int64_t>(0, count, 64),
      [&](const tbb::blocked_range<int64_t> &range) {
        // Denormals flushed on every thread while it works, its own control word put back after.
        cDenormalsOff denormals;
        denormals.Apply();
        work(range.begin(), range.end(), tbb::this_task_arena::current_thread_index()); // below HlrTracingThreads()
      },
      tbb::simple_partitioner{}); // split down to the grain: no range longer than 64
}


void HlrStatusPrintf(const char *format, ...)
{
  if (!HlrRun.notifyWindow)
    return;
  char text[260];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Notify(1, reinterpret_cast<LPARAM>(text));
}

cAtomLine2D *HlrComputeVisibility(HlrJob &job, bool *failed)
{
  if (failed)
    *failed = false;
  Run run;
  run.device = rtcNewDevice(HlrRun.deviceConfig ? HlrRun.deviceConfig : kDeviceConfig);
  if (!run.device) {
    HlrStatusPrintf("error %d: cannot create device\n", int(rtcGetDeviceError(nullptr)));
    TracePrintf("hidden lines: error %d: cannot create device\n", int(rtcGetDeviceError(nullptr)));
    if (failed)
      *failed = true;
    return nullptr;
  }
  rtcSetDeviceErrorFunction(run.device, EmbreeErrorHandler, nullptr);
  run.scene = rtcNewScene(run.device);
  run.curtainScene = run.scene ? rtcNewScene(run.device) : nullptr;
  if (!run.scene || !run.curtainScene) {
    HlrStatusPrintf("error %d: cannot create scene\n", int(rtcGetDeviceError(run.device)));
    if (run.scene)
      rtcReleaseScene(run.scene);
    rtcReleaseDevice(run.device);
    if (failed)
      *failed = true;
    return nullptr;
  }
  for (RTCScene scene : {run.scene, run.curtainScene}) {
    rtcSetSceneFlags(scene, RTC_SCENE_FLAG_NONE);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
  }
  // The task scheduler's threads, started by the builds on the side works, are kept for the rays:
  // when the last thread that used the scheduler ends, its threads go, and the new ones started
  // for the rays were found sharing cores while other cores stood idle.
  tbb::task_arena keepThreads;
  keepThreads.initialize();
  const bool wasRunning = LongTaskRunning.exchange(true);
  const cDrawModeState savedMode = SaveDrawModeState();
  current = &run;
  cDenormalsOff denormals;

  // Each scene is touched by one thread at a time: the faces' by the welding, which then builds
  // it, the curtains' by the side work that hangs and builds them; this thread touches neither
  // before both are joined. The passes that draw meanwhile only note what they meet.
  std::promise<void> weldedPromise; // the faces welded: their box, so the floor, is known
  std::future<void> welded = weldedPromise.get_future();
  // The edges pass 2 meets in pass 1's outlines, kept until the side work that hangs the
  // curtains is joined.
  cCurtainEdges curtainEdges;
  cSideWork welding, building;
  auto weldAndBuild = [&run, &weldedPromise] {
    WeldFaces(run);
    weldedPromise.set_value();
    if (!HlrRun.cancel)
      rtcCommitScene(run.scene);
  };
  // The outlines are met as pass 1 hands them over; once the floor is known, their curtains are
  // hung and built, while pass 3 draws.
  auto meetHangAndBuild = [&run, &curtainEdges, &welded, word = denormals.Saved()] {
    MeetCurtainOutlines(run, curtainEdges, word);
    if (HlrRun.cancel) // nothing is traced
      return;
    welded.wait();
    run.floor = run.hasFaces() ? run.box[2] : 0;
    // Lines alone leave no floor to hang curtains from: without faces there are none.
    if (run.hasFaces())
      HangCurtains(run, curtainEdges.Edges());
    curtainEdges.LetGo(); // hung
    rtcCommitScene(run.curtainScene);
  };
  // The faces are welded as pass 1 hands them over; whatever way the pass ends, the side works
  // are told that nothing more comes before they are joined. The curtains' work waits for the
  // welding: it goes aside only beside it.
  const bool weldingAside = welding.TryStart(weldAndBuild);
  const bool buildingAside = weldingAside && building.TryStart(meetHangAndBuild);
  struct LastQuads {
    Run &run;
    ~LastQuads()
    {
      run.raw.HandOverLast();
      run.outlines.HandOverLast();
    }
  } lastQuads{run};
  HlrStatusPrintf("Collate 3D faces...");
  Notify(2, 0);
  DrawPass(job, 0, HlrCollateCallback, 0, HlrCurtainCallback);
  FlushPending(run);
  const size_t outlines = run.outlines.size();
  const bool anyFaces = !run.raw.empty();
  run.raw.HandOverLast();
  run.outlines.HandOverLast();
  if (!weldingAside)
    weldAndBuild();
  HlrStatusPrintf("%d faces", run.faces);

  if (!HlrRun.cancel) {
    HlrStatusPrintf("Compute visibility...");
    // Pass 2's progress, outline after outline (lines alone have no pass 2).
    for (size_t i = 0; anyFaces && i < outlines && !HlrRun.cancel; ++i)
      Progress(run);
    if (!buildingAside)
      meetHangAndBuild();
    denormals.Apply();
  }
  if (!HlrRun.cancel) {
    HlrStatusPrintf("Rendering [ %s ] ...", job.first && job.first->Name() ? job.first->Name() : "");
    run.handled = 0;
    run.notes.reserve(size_t(run.faces));
    // Under a section plane the solids drawn as wires draw their faces: the cut of each closes.
    DrawPass(job, 1, HlrTraceCallback,
             HlrRun.planes.empty() ? kDrawFlagOutlineCapture : kDrawFlagOutlineCapture | kDrawFlagSectionOutlines);
    try {
      // While the occluders may still be built, the edges' order is found on the side and the
      // notes' keys here.
      std::vector<uint32_t> order;
      std::exception_ptr orderFailure;
      auto findOrder = [&run, &order, &orderFailure, word = cControlWordAs::Current()] {
        try {
          const cControlWordAs caller(word);
          order = TracingOrder(run.notes);
        } catch (...) {
          orderFailure = std::current_exception();
        }
      };
      cSideWork ordering;
      if (!ordering.TryStart(findOrder))
        findOrder();
      std::vector<Traced> traced(run.notes.size());
      const NoteKeys keys = KeysOf(run.notes);
      ordering.Join();
      if (orderFailure)
        std::rethrow_exception(orderFailure);
      building.Join();
      welding.Join();
      TraceNotedEdges(run, order, traced, keys);
    } catch (const std::exception &error) { // memory: the run fails, what it holds is let go below
      HlrStatusPrintf("Hidden lines failed: %s", error.what());
      run.output.clear();
      if (failed)
        *failed = true;
    }
  }
  building.Join();
  welding.Join();
  current = nullptr;
  RestoreDrawModeState(savedMode);
  LongTaskRunning = wasRunning;

  cAtomLine2D *line = nullptr;
  if (run.output.size() >= 2 && !HlrRun.cancel) {
    line = NewLine2D(int32_t(run.output.size()), run.output.data());
    if (line) {
      line->markerFlags = 0;
      if (job.first)
        line->SetName(job.first->Name(), true);
      if (HlrRun.copyRotation && job.first)
        line->roty = job.first->roty;
    }
  }
  for (RTCScene scene : {run.scene, run.curtainScene}) // unless the tracing let them go
    if (scene)
      rtcReleaseScene(scene);
  rtcReleaseDevice(run.device);
  return line;
}

int HlrRenderThread(HlrJob *job)
{
  // Up for the whole run: between the elements of a separate run the views must not draw either.
  const bool wasRunning = LongTaskRunning.exchange(true);
  auto *group = new cAtomList;
  bool failed = false;
  for (cAtom *e = job->first; e && !HlrRun.cancel && !failed; e = e->next) {
    if (!e->selectionNumber)
      continue;
    HlrJob one{e, job->matrix};
    if (cAtomLine2D *line = HlrComputeVisibility(one, &failed))
      group->Prepend(line);
    if (!HlrRun.separate)
      break;
  }
  const bool cancelled = HlrRun.cancel || failed;
  cAtom *result = nullptr;
  if (cancelled || !group->First()) {
    delete group;
  } else if (group->Count() == 1) {
    result = group->First();
    group->Unlink(result);
    delete group;
  } else {
    result = group;
  }
  LongTaskRunning = wasRunning;
  HlrStatusPrintf(cancelled ? "* CANCELLED *" : "* COMPLETED *");
  LRESULT taken = 0;
  const bool delivered = HlrRun.notifyWindow && mdlt::win::SendMessageAcross(HlrRun.notifyWindow, HlrNotifyMessage, 0,
                                                                             reinterpret_cast<LPARAM>(result), &taken);
  if (!delivered)
    delete result;
  return 0;
}
