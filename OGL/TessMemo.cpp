// The memo of GLU tessellations: recording, the two-generation store and the worker threads.
#include "TessMemo.h"

#include "SweepTessellator.h"
#include "TrapVertex.h"
#include "cPolygTess.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// ---- recording ----------------------------------------------------------------------------------

struct MemoRecording {
  // Not owned: the callbacks append to the caller's record, which has to stay alive until
  // gluTessEndPolygon returns.
  cTessRecord *out = nullptr;
  // Vertices of the outline, the base from which references to combined vertices are counted.
  int32_t vertexCount = 0;
};

// The pointer only carries a number through GLU and is never followed. Reference 0 becomes a null
// pointer, which is also what GLU passes for an unused slot of a combine, so such slots come back
// as 0.
inline void *MemoRef(int32_t ref) { return reinterpret_cast<void *>(static_cast<intptr_t>(ref)); }
inline int32_t MemoRefOf(void *data) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(data)); }

// `self` is the polygon data given to gluTessBeginPolygon; the _DATA form of each callback passes
// it on.
void GLAPIENTRY MemoBegin(GLenum kind, void *self)
{
  static_cast<MemoRecording *>(self)->out->events.push_back({cTessEvent::kBegin, int32_t(kind)});
}
void GLAPIENTRY MemoVertex(void *data, void *self)
{
  static_cast<MemoRecording *>(self)->out->events.push_back({cTessEvent::kVertex, MemoRefOf(data)});
}
void GLAPIENTRY MemoEnd(void *self) { static_cast<MemoRecording *>(self)->out->events.push_back({cTessEvent::kEnd, 0}); }
// GLU asks here for a vertex it has to make, where edges cross or points merge. Its arrays hold
// only during the call, so the values are copied. The reference handed back comes again in later
// vertex calls and perhaps in later combines: with 4 outline vertices the first combine answers 5,
// the second 6.
void GLAPIENTRY MemoCombine(GLdouble coords[3], void *data[4], GLfloat weights[4], void **out, void *self)
{
  auto *r = static_cast<MemoRecording *>(self);
  cTessCombine c;
  for (int i = 0; i < 3; ++i)
    c.coords[i] = coords[i];
  for (int i = 0; i < 4; ++i) {
    c.refs[i] = MemoRefOf(data[i]);
    c.weights[i] = weights[i];
  }
  // Taken before the push, so that the first combine has index 0.
  const int32_t index = int32_t(r->out->combines.size());
  r->out->combines.push_back(c);
  r->out->events.push_back({cTessEvent::kCombine, index});
  *out = MemoRef(r->vertexCount + 1 + index);
}
// An error is one more event at its place in the order. Record still answers true, so whoever
// reads the events has to look for it.
void GLAPIENTRY MemoError(GLenum code, void *self)
{
  static_cast<MemoRecording *>(self)->out->events.push_back({cTessEvent::kError, int32_t(code)});
}

// gluTessCallback takes one untyped function pointer and GLU calls it with the signature that
// belongs to the enum, so the compiler cannot notice a callback registered under the wrong one.
template <typename F> _GLUfuncptr MemoCallback(F *function) { return reinterpret_cast<_GLUfuncptr>(function); }

// ---- the store ------------------------------------------------------------------------------------

uint64_t OutlineHash(const double *points, int32_t vertexCount, const int32_t *ends, int32_t contours)
{
  // FNV-1a over the bytes: the key is the exact input (a -0 and a 0 are different outlines).
  uint64_t h = 1469598103934665603ull;
  // `h` is captured by reference, so the second call goes on from where the first stopped and the
  // contour ends count as well as the points.
  auto mix = [&h](const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i)
      h = (h ^ p[i]) * 1099511628211ull;
  };
  mix(points, sizeof(double) * 3 * size_t(vertexCount));
  mix(ends, sizeof(int32_t) * size_t(contours));
  return h;
}

struct MemoEntry {
  cTessOutline outline;
  std::shared_ptr<const cTessRecord> record;
};

// Settles what an equal hash leaves open. The sizes come first, so that memcmp never reads past
// the shorter array. Comparing bytes agrees with the hash: with == a -0 would equal a 0, and a NaN
// would never be found again.
bool SameOutline(const cTessOutline &o, const double *points, int32_t vertexCount, const int32_t *ends,
                 int32_t contours)
{
  return o.points.size() == 3 * size_t(vertexCount) && o.ends.size() == size_t(contours) &&
         std::memcmp(o.points.data(), points, sizeof(double) * o.points.size()) == 0 &&
         std::memcmp(o.ends.data(), ends, sizeof(int32_t) * o.ends.size()) == 0;
}

// Counts capacity, not size, since that is the memory the vectors really hold; the flat part makes
// even an empty record count towards the budget.
size_t EntryBytes(const cTessOutline &o, const cTessRecord &r)
{
  return 160 + sizeof(double) * o.points.capacity() + sizeof(int32_t) * o.ends.capacity() +
         sizeof(cTessEvent) * r.events.capacity() + sizeof(cTessCombine) * r.combines.capacity();
}

// Each generation holds up to half the budget; when the newer one is full it becomes the older
// and the older one goes.
constexpr size_t kMemoGenerationBytes = size_t(32) << 20;

// Two maps from hash to entries, a vector for each hash because different outlines may share one.
// Records are handed out as shared pointers, so one still being drawn survives when its generation
// is dropped or the memo is cleared.
class cMemoStore {
public:
  std::shared_ptr<const cTessRecord> Find(uint64_t h, const double *points, int32_t vertexCount, const int32_t *ends,
                                          int32_t contours)
  {
    // Needed for a lookup too, as a hit in the older generation changes both maps.
    std::lock_guard lock(mutex);
    if (auto *e = FindIn(newer, h, points, vertexCount, ends, contours))
      return e->record;
    auto it = older.find(h);
    if (it == older.end())
      return nullptr;
    for (size_t i = 0; i < it->second.size(); ++i)
      if (SameOutline(it->second[i].outline, points, vertexCount, ends, contours)) {
        // The entry leaves the older map before PutLocked runs: that call may replace the whole
        // older map, after which `it` would dangle. The record pointer is copied first because the
        // entry itself is moved on.
        MemoEntry moved = std::move(it->second[i]);
        it->second.erase(it->second.begin() + ptrdiff_t(i));
        std::shared_ptr<const cTessRecord> record = moved.record;
        PutLocked(h, std::move(moved));
        return record;
      }
    return nullptr;
  }
  void Put(uint64_t h, MemoEntry entry)
  {
    std::lock_guard lock(mutex);
    // Find and Put lock separately, so two threads can miss the same outline and both record it.
    // The first to arrive is kept; the other's caller still uses its own equal record.
    if (FindIn(newer, h, entry.outline.points.data(), int32_t(entry.outline.points.size() / 3),
               entry.outline.ends.data(), int32_t(entry.outline.ends.size())))
      return;
    PutLocked(h, std::move(entry));
  }
  void Clear()
  {
    std::lock_guard lock(mutex);
    newer.clear();
    older.clear();
    newerBytes = 0;
  }
  // Guarded by the mutex below, which callers lock themselves.
  cTessMemoCounts counts;
  // Not recursive: code that locks it for the counts must not call Find, Put or Clear while
  // holding it.
  std::mutex mutex;

private:
  using Map = std::unordered_map<uint64_t, std::vector<MemoEntry>>;
  static MemoEntry *FindIn(Map &map, uint64_t h, const double *points, int32_t vertexCount, const int32_t *ends,
                           int32_t contours)
  {
    auto it = map.find(h);
    if (it == map.end())
      return nullptr;
    for (MemoEntry &e : it->second)
      if (SameOutline(e.outline, points, vertexCount, ends, contours))
        return &e;
    return nullptr;
  }
  // The caller holds the mutex.
  void PutLocked(uint64_t h, MemoEntry entry)
  {
    // Measured here because the entry is moved away below.
    const size_t bytes = EntryBytes(entry.outline, *entry.record);
    // With 33,000,000 bytes held, an entry of 1,000,000 would pass the limit of 33,554,432, so the
    // generations change and it starts the new one. An entry larger than the limit is still kept,
    // alone until the next put changes generations again.
    if (newerBytes + bytes > kMemoGenerationBytes) {
      older = std::move(newer);
      // A moved-from map has no specified content, so a fresh one takes its place.
      newer = Map();
      newerBytes = 0;
    }
    newerBytes += bytes;
    newer[h].push_back(std::move(entry));
  }
  Map newer, older;
  size_t newerBytes = 0;
};

cMemoStore &MemoStore()
{
  static cMemoStore store;
  return store;
}

// Records an outline and keeps it; the record, or null without a tessellator.
std::shared_ptr<const cTessRecord> RecordAndKeep(cTessRecorder &recorder, uint64_t h, const double *points,
                                                 int32_t vertexCount, const int32_t *ends, int32_t contours)
{
  // Filled while no other thread can see it; once in the store it is shared as const and read
  // without a lock.
  auto record = std::make_shared<cTessRecord>();
  if (!recorder.Record(points, ends, contours, *record))
    return nullptr;
  MemoEntry entry;
  // The memo needs its own copy, as the caller's arrays may be gone by the next lookup.
  entry.outline.points.assign(points, points + 3 * size_t(vertexCount));
  entry.outline.ends.assign(ends, ends + contours);
  entry.record = record;
  cMemoStore &store = MemoStore();
  store.Put(h, std::move(entry));
  {
    // Put has released the mutex by now. Recordings that Put dropped as duplicates count too.
    std::lock_guard lock(store.mutex);
    ++store.counts.recorded;
  }
  return record;
}

// Whether the shared tessellator's polygon takes the outline without GLU: the sweep's large
// outlines (which may still come back to GLU when the sweep refuses them), convex fans.
bool DrawnWithoutGlu(const cTessOutline &o)
{
  const int32_t n = int32_t(o.points.size() / 3);
  if (n >= kSweepTessellateFrom)
    return true;
  // The upper bound also keeps the fixed arrays below from overflowing.
  if (o.ends.size() != 1 || n < 3 || n > 100)
    return false;
  TrapVertex v[100];
  const TrapVertex *p[100];
  for (int32_t i = 0; i < n; ++i) {
    v[i].x = o.points[3 * size_t(i)];
    v[i].y = o.points[3 * size_t(i) + 1];
    v[i].z = o.points[3 * size_t(i) + 2];
    p[i] = &v[i];
  }
  return IsConvexFanOutline(p, n);
}

// ---- preparation ahead of the drawing -----------------------------------------------------------

// Worker threads: a share of at least a few hundred outlines each (fewer are quicker on one).
size_t PreparingThreads(size_t outlines)
{
  // hardware_concurrency may answer 0 when the number is unknown.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Rounded up: 256 outlines give one thread, 257 two and 600 three, if the cores allow.
  return std::min({cores, size_t(8), (outlines + 255) / 256});
}

// Shared by the workers through a reference, so it must stay at one address, with its outlines
// unchanged, until they are joined.
struct cTessAhead {
  std::vector<cTessOutline> outlines;
  std::atomic<size_t> next{0}; // the first outline no worker has taken
  std::vector<std::thread> workers;
};

// Takes the outlines in order, a few at a time, until none is left.
void PrepareAheadShare(cTessAhead &job)
{
  constexpr size_t kTaken = 16;
  cTessRecorder recorder;
  cMemoStore &store = MemoStore();
  const size_t total = job.outlines.size();
  // fetch_add gives each range to one worker only. With 40 outlines the ranges start at 0, 16 and
  // 32, the last cut off at 40; the next worker gets 48 and stops.
  for (size_t from = job.next.fetch_add(kTaken); from < total; from = job.next.fetch_add(kTaken))
    for (size_t i = from; i < std::min(total, from + kTaken); ++i) {
      const cTessOutline &o = job.outlines[i];
      const int32_t n = int32_t(o.points.size() / 3);
      // Record trusts the contour ends, so an outline whose last end differs from its vertex count
      // is left out before its points are read.
      if (n == 0 || o.ends.empty() || o.ends.back() != n || DrawnWithoutGlu(o))
        continue;
      const int32_t contours = int32_t(o.ends.size());
      const uint64_t h = OutlineHash(o.points.data(), n, o.ends.data(), contours);
      if (!store.Find(h, o.points.data(), n, o.ends.data(), contours))
        RecordAndKeep(recorder, h, o.points.data(), n, o.ends.data(), contours);
    }
}

// The preparation under way (user-interface thread only); waited for at exit before the memo goes.
struct cTessAheadSlot {
  std::unique_ptr<cTessAhead> job;
  void Wait()
  {
    if (!job)
      return;
    // The workers must be joined before the job goes: they read it, and destroying a joinable
    // thread ends the program.
    for (std::thread &w : job->workers)
      w.join();
    job.reset();
  }
  ~cTessAheadSlot() { Wait(); }
};

cTessAheadSlot &TessAheadSlot()
{
  MemoStore(); // made first, so that it outlives the slot
  static cTessAheadSlot slot;
  return slot;
}

} // namespace

void StartTessellations(std::vector<cTessOutline> outlines)
{
  cTessAheadSlot &slot = TessAheadSlot();
  slot.Wait();
  if (outlines.empty())
    return;
  // On the heap, so that handing it to the slot moves only the pointer and the workers' reference
  // stays good.
  auto job = std::make_unique<cTessAhead>();
  job->outlines = std::move(outlines);
  const size_t threads = PreparingThreads(job->outlines.size());
  for (size_t t = 0; t < threads; ++t) {
    try {
      job->workers.emplace_back(PrepareAheadShare, std::ref(*job));
    } catch (const std::system_error &) {
      break; // no further thread to be had: those started (or, with none, the caller) do the rest
    }
  }
  // With no worker at all the whole list is recorded here, and the call returns only when that is
  // done.
  if (job->workers.empty())
    PrepareAheadShare(*job);
  else
    slot.job = std::move(job);
}

void WaitForTessellations() { TessAheadSlot().Wait(); }

// ---- cTessRecorder ----------------------------------------------------------------------------------

cTessRecorder::~cTessRecorder()
{
  if (tess)
    gluDeleteTess(tess);
}

bool cTessRecorder::Record(const double *points, const int32_t *ends, int32_t contours, cTessRecord &out)
{
  // Made at the first use and kept with its callbacks for later outlines.
  if (!tess) {
    tess = gluNewTess();
    if (!tess)
      return false;
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, MemoCallback(MemoBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, MemoCallback(MemoVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, MemoCallback(MemoEnd));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, MemoCallback(MemoCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, MemoCallback(MemoError));
  }
  out.events.clear();
  out.combines.clear();
  MemoRecording recording{&out, contours > 0 ? ends[contours - 1] : 0};
  // The local `recording` serves as polygon data; it outlives the callbacks, which have all run
  // when gluTessEndPolygon returns.
  gluTessBeginPolygon(tess, &recording);
  int32_t first = 0;
  for (int32_t c = 0; c < contours; ++c) {
    gluTessBeginContour(tess);
    // References run on across contours and start at 1, as 0 means none: ends of 4 and 7 give 1 to
    // 4, then 5 to 7.
    for (int32_t i = first; i < ends[c]; ++i)
      gluTessVertex(tess, const_cast<double *>(points + 3 * size_t(i)), MemoRef(i + 1));
    gluTessEndContour(tess);
    first = ends[c];
  }
  gluTessEndPolygon(tess);
  return true;
}

// ---- the memo -----------------------------------------------------------------------------------------

std::shared_ptr<const cTessRecord> MemoTessellation(const double *points, int32_t vertexCount, const int32_t *ends,
                                                    int32_t contours)
{
  cMemoStore &store = MemoStore();
  const uint64_t h = OutlineHash(points, vertexCount, ends, contours);
  if (auto found = store.Find(h, points, vertexCount, ends, contours)) {
    std::lock_guard lock(store.mutex);
    ++store.counts.replayed;
    return found;
  }
  // One per thread, kept between calls. Recording happens outside the store's mutex, so a long
  // tessellation does not hold up other threads.
  thread_local cTessRecorder recorder;
  return RecordAndKeep(recorder, h, points, vertexCount, ends, contours);
}

void PrepareTessellations(const std::vector<cTessOutline> &outlines)
{
  WaitForTessellations();
  cMemoStore &store = MemoStore();
  // Points into `outlines`, which is good because every thread is joined before the return.
  // Filtering first lets the shares be cut from real work only.
  std::vector<std::pair<const cTessOutline *, uint64_t>> wanted;
  for (const cTessOutline &o : outlines) {
    const int32_t n = int32_t(o.points.size() / 3);
    if (n == 0 || o.ends.empty() || o.ends.back() != n || DrawnWithoutGlu(o))
      continue;
    const uint64_t h = OutlineHash(o.points.data(), n, o.ends.data(), int32_t(o.ends.size()));
    if (!store.Find(h, o.points.data(), n, o.ends.data(), int32_t(o.ends.size())))
      wanted.emplace_back(&o, h);
  }
  if (wanted.empty())
    return;
  auto work = [&wanted](size_t from, size_t to) {
    cTessRecorder recorder;
    for (size_t i = from; i < to; ++i) {
      const cTessOutline &o = *wanted[i].first;
      RecordAndKeep(recorder, wanted[i].second, o.points.data(), int32_t(o.points.size() / 3), o.ends.data(),
                    int32_t(o.ends.size()));
    }
  };
  const size_t threads = PreparingThreads(wanted.size());
  std::vector<std::thread> workers;
  // Rounded up so that no outline is left over: 257 for two threads gives a share of 129, the
  // ranges 0 to 129 and 129 to 257.
  const size_t share = (wanted.size() + threads - 1) / threads;
  for (size_t t = 1; t < threads; ++t) {
    const size_t from = std::min(wanted.size(), t * share), to = std::min(wanted.size(), (t + 1) * share);
    try {
      workers.emplace_back(work, from, to);
    } catch (const std::system_error &) {
      work(from, to); // no thread to be had: this one does the share
    }
  }
  // The calling thread takes share 0, which is why the loop above starts at 1.
  work(0, std::min(wanted.size(), share));
  for (std::thread &w : workers)
    w.join();
}

cTessMemoCounts TessMemoCounts()
{
  cMemoStore &store = MemoStore();
  std::lock_guard lock(store.mutex);
  return store.counts;
}

void ClearTessMemo()
{
  // Workers still running would otherwise put records back after the clearing. The counts are not
  // reset.
  WaitForTessellations();
  MemoStore().Clear();
}
