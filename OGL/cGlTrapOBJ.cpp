// Drawing mode 16: the faces, welded vertices and materials of a Wavefront OBJ export.
#include "cGlTrapOBJ.h"

#include "DrawModes.h"
#include "ExchangeText.h"
#include "MaterialPresets.h"
#include "ProgramSettings.h"
#include "SideWork.h"
#include "TraceOutput.h"
#include "WinRand.h"
#include "cAtom.h"
#include "cGlTrapDxf.h"
#include "cMemArc.h"
#include "cPolygTess.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {
struct MaterialLess {
  bool operator()(const cColor3D &a, const cColor3D &b) const { return a.Compare(b) < 0; }
};
} // namespace

struct cGlTrapOBJ::Store {
  struct Group {
    cAtom *element;
    std::string name; // the element's name when the group began; empty: unnamed
  };

  cPointWeld<3> vertices{0.001f};
  cPointWeld<3> normals{0.001f};
  cPointWeld<2> texCoords{0.005f};
  std::vector<cColor3D> materials;
  std::map<cColor3D, int32_t, MaterialLess> materialIndex;
  std::vector<Group> groups;
  // The point a table was asked last and its answer: asked the same (bit for bit) it answers
  // the same, as nothing else was asked in between. A face mostly has one normal and one texture
  // coordinate for all its corners, and the next face often the same again.
  template <int D> struct LastAsked {
    float point[D] = {};
    int32_t answer = -1; // -1: none asked yet
    // Equal bit for bit, a coordinate at a time: the points were just stored a coordinate at a
    // time, and a wider read of them would wait for the stores to reach the cache.
    static bool Same(const float *a, const float *b)
    {
      bool same = true;
      for (int i = 0; i < D; ++i)
        same &= std::bit_cast<uint32_t>(a[i]) == std::bit_cast<uint32_t>(b[i]);
      return same;
    }
    // The table's answer to one point, as FindOrAdd gives it.
    int32_t AnswerOne(cPointWeld<D> &table, const float *p)
    {
      if (answer >= 0 && Same(p, point))
        return answer;
      answer = table.FindOrAdd(p);
      std::memcpy(point, p, sizeof point);
      return answer;
    }
    // The table's answers to the points, as FindOrAddEach gives them.
    void Answer(cPointWeld<D> &table, const float (*points)[D], int32_t count, int32_t *answers)
    {
      int32_t same = 0;
      while (same < count && answer >= 0 && Same(points[same], point))
        answers[same++] = answer;
      if (same == count)
        return;
      // The rest all alike (a face's normal after the last face's): one question.
      int32_t alike = same + 1;
      while (alike < count && Same(points[alike], points[same]))
        ++alike;
      if (alike == count) {
        const int32_t found = table.FindOrAdd(points[same]);
        for (int32_t i = same; i < count; ++i)
          answers[i] = found;
      } else {
        table.FindOrAddEach(points + same, count - same, answers + same);
      }
      std::memcpy(point, points[count - 1], sizeof point);
      answer = answers[count - 1];
    }
  };
  LastAsked<3> lastNormal;
  LastAsked<2> lastTexCoord;
  // The corners taken last by their position's bits (a few slots, the newest in each): a corner
  // whose slot holds one before it in the same batch names that one to the weld (the corners of an
  // element come back within a few dozen places). The weld checks what it is told (an other point
  // of the slot is asked as usual), so the slots need not hold the points.
  static constexpr int kTakenBits = 6;
  uint32_t taken[1 << kTakenBits] = {}; // a corner's number (cornersTaken before it), low bits
  // The word for the corner numbered `number` at place `j` of its batch, at `p`: how many places
  // back its slot's corner is (0: none); the corner takes the slot.
  [[gnu::always_inline]] uint8_t EarlierCorner(const float *p, size_t number, int j)
  {
    const uint32_t mixed = std::bit_cast<uint32_t>(p[0]) ^ (std::bit_cast<uint32_t>(p[1]) << 7) ^
                           (std::bit_cast<uint32_t>(p[2]) << 13) ^ (std::bit_cast<uint32_t>(p[2]) >> 11);
    uint32_t &slot = taken[(mixed * 0x9E3779B1u) >> (32 - kTakenBits)];
    const uint32_t back = uint32_t(number) - slot;
    slot = uint32_t(number);
    return back <= 255 && back <= uint32_t(j) ? uint8_t(back) : 0;
  }
  size_t faces = 0; // faces so far
  size_t cornersTaken = 0; // corners of the faces so far (in the trap's batches)

  size_t Bytes() const
  {
    return vertices.Bytes() + normals.Bytes() + texCoords.Bytes() + groups.capacity() * sizeof(Group);
  }
  // Empty again, its memory kept for the next export.
  void Clear()
  {
    vertices.Clear(true);
    normals.Clear(true);
    texCoords.Clear(true);
    materials.clear();
    materialIndex.clear();
    groups.clear();
    lastNormal = {};
    lastTexCoord = {};
    std::fill(std::begin(taken), std::end(taken), 0u);
    faces = 0;
    cornersTaken = 0;
  }
};

// Corners of the faces in the order taken, with their answers: the normals' and texture
// coordinates' are given as the faces come (they mostly repeat), the positions' by the weld of the
// whole batch. A batch is closed when full or when the tables are settled; `next` is set before
// the batch after it is closed. The faces beginning in a batch are listed there with their
// material and, for the first face of an element, its group's name, so that the faces' text can
// be made from the batches alone while the capture still fills the tables.
struct cGlTrapOBJ::Batch {
  static constexpr int kCorners = 4096;
  struct Face {
    int corner; // its first corner in the batch
    int32_t material;
    int32_t name; // into `names` for a face beginning a group, else -1
  };
  int count = 0; // corners, once closed
  Batch *next = nullptr;
  float p[kCorners][3];
  int32_t v[kCorners], vt[kCorners], vn[kCorners];
  uint8_t earlier[kCorners]; // the earlier corner of the batch on the same point, as places back (0: none)
  std::vector<Face> faces;
  std::vector<std::string> names;
};

namespace {
// A corner's values go into its batch past the caches: the batch is read on other threads, and a
// plain store would first fetch each of its lines, mostly from the other cores' caches where the
// last export's weld and text left them. Another thread reads the batch only after
// HandOverCorners on this one.
inline void PutCornerValue(int32_t &to, int32_t value)
{
#if defined(__SSE2__)
  _mm_stream_si32(reinterpret_cast<int *>(&to), value);
#else
  to = value;
#endif
}
inline void PutCornerValue(float &to, float value)
{
#if defined(__SSE2__)
  _mm_stream_si32(reinterpret_cast<int *>(&to), std::bit_cast<int>(value));
#else
  to = value;
#endif
}
// The corners put so far reach memory before what follows: this thread's reads of them and those
// of the threads that synchronise with it from now on.
inline void HandOverCorners()
{
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// A position's line: the same bytes whether it is written behind the weld or from the table.
void PutPositionLine(cExchangeText &obj, const float *p)
{
  obj.Put("v ").Put(p[0]).Put(" ").Put(p[1]).Put(" ").Put(p[2]).Put("\r\n");
}

bool AllAscii(const std::string &text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A part of a text made on a thread of its own into a memory archive kept for the next export
// (emptied; let go when it grew beyond 16 MB), or straight into the file's archive (`direct`,
// which nothing else writes meanwhile): a part written there and not taken whole is cut off again.
class cTextAside {
public:
  explicit cTextAside(std::unique_ptr<cMemArc> &kept, cVirtualArc *direct = nullptr) : kept(kept), direct(direct) {}
  ~cTextAside()
  {
    work.Join();
    if (direct) {
      if (started)
        Cut();
      return;
    }
    if (!kept)
      return;
    if (kept->MemFile().Capacity() > kKeptBytes) {
      kept.reset();
      return;
    }
    kept->Seek(0, 0);
    kept->SetLength(0);
  }
  cTextAside(const cTextAside &) = delete;
  cTextAside &operator=(const cTextAside &) = delete;

  // Starts `make` (false when it could not make its part) on a thread; false when none could be
  // had (or no archive made).
  template <class F> bool TryStart(const F &make)
  {
    if (direct && (mark = direct->Tell()) == CVirtualFile::kSeekError)
      return false;
    try {
      if (!direct && !kept)
        kept = std::make_unique<cMemArc>();
    } catch (...) {
      return false;
    }
    started = work.TryStart([this, make] {
      try {
        cExchangeText text(direct ? direct : kept.get());
        made = make(text) && text.Flush();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
    return started;
  }
  bool Started() const { return started; }
  // Waits for the part and adds it to `to` (written there already when direct); false when it
  // was not made (not started, or its archive could not take it: nothing is added then, what went
  // into the file's archive is cut off). What the work threw is thrown here.
  bool Take(cExchangeText &to)
  {
    if (!started)
      return false;
    work.Join();
    started = false;
    if (direct && (thrown || !made))
      Cut();
    if (thrown)
      std::rethrow_exception(std::exchange(thrown, nullptr));
    if (!made)
      return false;
    if (direct)
      return true;
    if (kept->Size() > 0) // an archive that never grew has no data yet
      to.Put(std::string_view(reinterpret_cast<const char *>(kept->Data()), kept->Size()));
    return true;
  }

private:
  void Cut()
  {
    direct->SetLength(mark);
    direct->Seek(int32_t(mark), 0);
  }
  static constexpr uint32_t kKeptBytes = uint32_t(16) << 20;
  std::unique_ptr<cMemArc> &kept;
  cVirtualArc *const direct;
  uint32_t mark = 0; // the direct archive's length when the part began
  cSideWork work;
  bool started = false, made = false;
  std::exception_ptr thrown;
};
} // namespace

void cGlTrapOBJ::WeldBatch(Store &S, Batch &b)
{
  HandOverCorners(); // a batch welded in place: its corners put past the caches, read back here
  S.vertices.FindOrAddEach(b.p, b.count, b.v, b.earlier);
}

// Hands the closed batches from `first` (number 0) to `use` in order, each once welded: `welded(k)`
// waits until at least k batches are, and answers how many are (fewer: no more will be). The
// number of batches handed.
template <class Welded, class Use>
size_t cGlTrapOBJ::EachWelded(const Batch *first, const Welded &welded, const Use &use)
{
  size_t ready = 0;
  const Batch *b = first;
  for (size_t k = 0;; ++k) {
    if (k >= ready && (ready = welded(k + 1)) <= k)
      return k;
    if (k > 0)
      b = b->next; // set before batch k was closed
    use(*b);
  }
}

// The positions' lines from the batches: a corner answered by the next number brings a new point
// (the weld numbers them as it meets them and keeps each as given). The number of lines.
template <class Welded>
int32_t cGlTrapOBJ::PutNewPositions(const Batch *first, const Welded &welded, cExchangeText &obj, size_t &handed)
{
  int32_t next = 0;
  handed = EachWelded(first, welded, [&](const Batch &b) {
    for (int j = 0; j < b.count; ++j)
      if (b.v[j] == next) {
        ++next;
        PutPositionLine(obj, b.p[j]);
      }
  });
  return next;
}

// The faces' lines from the batches, each group's name and each change of material before the
// face it begins with. With `plainOnly` a name outside ASCII ends it (false): the file's archive
// converts such names and lists what it could not hold, so they are written straight into it.
template <class Welded>
bool cGlTrapOBJ::PutFaces(const Batch *first, const Welded &welded, cExchangeText &obj, bool plainOnly,
                          size_t &handed)
{
  int32_t unnamed = 0, lastMaterial = -1;
  bool inFace = false, ok = true;
  handed = EachWelded(first, welded, [&](const Batch &b) {
    auto begin = [&](const Batch::Face &face) {
      if (inFace)
        obj.Put("\r\n");
      inFace = true;
      if (face.name >= 0) {
        const std::string &name = b.names[size_t(face.name)];
        if (name.empty())
          obj.Put("g REF").Put(unnamed++).Put("\r\n");
        else if (plainOnly && !AllAscii(name))
          return false;
        else
          obj.PutName("g ", name.c_str(), "\r\n");
      }
      if (face.material != lastMaterial) {
        lastMaterial = face.material;
        obj.Put("usemtl M").Put(lastMaterial).Put("\r\n");
      }
      obj.Put("f");
      return true;
    };
    size_t f = 0;
    for (int j = 0; ok && j <= b.count; ++j) {
      for (; ok && f < b.faces.size() && b.faces[f].corner == j; ++f)
        ok = begin(b.faces[f]);
      if (ok && j < b.count)
        obj.PutCorner(b.v[j] + 1, b.vt[j] + 1, b.vn[j] + 1);
    }
  });
  if (inFace)
    obj.Put("\r\n");
  return ok;
}

// Welds the closed batches on its own thread, in the order they were closed (the positions' table
// sees the corners in the capture's order, so it answers what a weld in place answers), while the
// capture fills the next ones. The table is the welder's until Finish returns.
class cGlTrapOBJ::Welder {
public:
  // `first` is the batch closed as number `number`.
  Welder(Store &S, Batch *first, size_t number) : store(S), first(first), done(number), start(number), welded(number)
  {
  }
  // False when no thread could be had (nothing to stop then).
  bool Start()
  {
    return side.TryStart([this] { Run(); });
  }
  // The welder's first batch is the capture's first: the positions' and the faces' text are made
  // on threads of their own as the batches are welded, into the archives kept for them (the
  // positions' into `pointsDirect` instead when given: the file's own archive).
  void Follow(std::unique_ptr<cMemArc> &pointsKept, std::unique_ptr<cMemArc> &facesKept, cVirtualArc *pointsDirect)
  {
    auto welded = [this](size_t count) { return WaitWelded(count); };
    // Each part is whole when every batch published was handed to it and, for the positions, the
    // table holds no point it did not meet (read once the welder has ended).
    auto whole = [this](size_t handed) { return handed == closed.load(); };
    points.emplace(pointsKept, pointsDirect);
    points->TryStart([this, welded, whole](cExchangeText &text) {
      size_t handed = 0;
      const int32_t lines = PutNewPositions(first, welded, text, handed);
      return whole(handed) && lines == store.vertices.Size();
    });
    faces.emplace(facesKept);
    faces->TryStart([this, welded, whole](cExchangeText &text) {
      size_t handed = 0;
      return PutFaces(first, welded, text, true, handed) && whole(handed);
    });
  }
  bool Following() const { return points.has_value(); }
  // Adds the positions' (or the faces') text made behind the weld, once Finish returned; false
  // when it was not made (nothing added: the caller makes it).
  bool TakePoints(cExchangeText &to) { return points && points->Take(to); }
  bool TakeFaces(cExchangeText &to) { return faces && faces->Take(to); }
  // Batches up to number `closed` (not included) are closed, their `next` set but for the last.
  void Publish(size_t closed)
  {
    HandOverCorners();
    this->closed.store(closed);
    if (sleeping.load()) {
      std::lock_guard<std::mutex> lock(mutex);
      wake.notify_one();
    }
  }
  // Waits until at least `count` batches are welded or the welder has ended (done or failed);
  // the number welded.
  size_t WaitWelded(size_t count)
  {
    size_t now = welded.load();
    if (now >= count)
      return now;
    std::unique_lock<std::mutex> lock(mutex);
    ++watching;
    progress.wait(lock, [&] { return welded.load() >= count || ended; });
    --watching;
    return welded.load();
  }
  // Every batch published is welded and the thread has ended; what a weld threw is thrown here.
  void Finish()
  {
    Stop();
    if (failure)
      std::rethrow_exception(std::exchange(failure, nullptr));
  }
  ~Welder()
  {
    Stop();
    points.reset(); // before the rest: they read the batches up to the last welded
    faces.reset();
  }

private:
  void Stop()
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finishing = true;
    }
    wake.notify_one();
    side.Join();
  }
  void Run()
  {
    try {
      // The table was emptied on another thread: its memory comes here in one stream before the
      // searches look at it a line at a time.
      store.vertices.Warm();
      Batch *last = nullptr;
      for (;;) {
        if (done < closed.load()) {
          Batch *b = done == start ? first : last->next;
          WeldBatch(store, *b);
          last = b;
          welded.store(++done);
          if (watching.load() > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.notify_all();
          }
          continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        sleeping.store(true);
        wake.wait(lock, [&] { return done < closed.load() || finishing; });
        sleeping.store(false);
        if (done >= closed.load())
          break; // finishing, all welded
      }
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    progress.notify_all();
  }
  Store &store;
  Batch *const first;
  size_t done;        // the welder's own
  const size_t start; // number of `first`
  std::atomic<size_t> closed{0};
  std::atomic<size_t> welded; // batches welded (numbered as `closed`)
  std::atomic<bool> sleeping{false};
  std::atomic<int> watching{0}; // threads waiting in WaitWelded
  std::mutex mutex;
  std::condition_variable wake, progress;
  bool finishing = false, ended = false;
  std::exception_ptr failure;
  std::optional<cTextAside> points, faces;
  cSideWork side; // last: the thread is joined before the rest goes
};

namespace {
// An export's tables up to this size are kept for the next one (instead of fresh memory).
constexpr size_t kKeptStoreBytes = size_t(32) << 20;
// Batches of corners kept for the next export (about 16 MB).
constexpr size_t kKeptBatches = 160;
} // namespace

cGlTrapOBJ::cGlTrapOBJ() = default;
// The welder goes first: the threads that follow it write into the text parts kept below it.
cGlTrapOBJ::~cGlTrapOBJ() { welder.reset(); }

cGlTrapOBJ &ObjTrap()
{
  static cGlTrapOBJ trap;
  return trap;
}

int32_t cGlTrapOBJ::VertexCount() const
{
  Settle();
  return store ? store->vertices.Size() : 0;
}
int32_t cGlTrapOBJ::NormalCount() const
{
  Settle();
  return store ? store->normals.Size() : 0;
}
int32_t cGlTrapOBJ::TexCoordCount() const
{
  Settle();
  return store ? store->texCoords.Size() : 0;
}
int32_t cGlTrapOBJ::MaterialCount() const
{
  return store ? static_cast<int32_t>(store->materials.size()) : 0;
}
int64_t cGlTrapOBJ::FaceCount() const
{
  return store ? static_cast<int64_t>(store->faces) : 0;
}

void cGlTrapOBJ::BeginMode()
{
  ResetExportState();
  LoadIdentity();
  invisible = false;
  skippedNonFinite = 0;
  Release(); // SetDrawMode hands the outputs after this
  emptying.Join();
  store = spare ? std::move(spare) : std::make_unique<Store>();
  int found = 0;
  material = MaterialIndex(FindMaterialPreset("white", found));
}

void cGlTrapOBJ::EndMode()
{
  if (skippedNonFinite > 0)
    TracePrintf("OBJ export: %lld faces with values that are not finite left out\n",
                static_cast<long long>(skippedNonFinite));
  // With nothing to write the tables are let go as they stand (Release ends the welder).
  try {
    writeOk = out.obj && store ? WriteFiles() : true;
  } catch (...) {
    // Released all the same before the failure goes on: the side threads are woken and joined
    // (none touches the archives again, which may go with the exception) and the outputs let go.
    writeOk = false;
    Release();
    throw;
  }
  Release();
}

void cGlTrapOBJ::Settle() const
{
  FinishWelder();
  if (store && batchOpen && openCount > 0 && !weldFailed) { // the open batch, in place
    WeldBatch(*store, *batches[filling]);
    ++filling;
    batchOpen = false;
  }
}

// Ends the welder once every batch published is welded; a failure there is kept (`weldFailed`),
// not thrown: it comes from another thread, at no draw call of the caller's.
void cGlTrapOBJ::FinishWelder() const
{
  if (!welder)
    return;
  const std::unique_ptr<Welder> done = std::move(welder);
  try {
    done->Finish();
  } catch (...) {
    weldFailed = true;
  }
}

// The open batch is full: it is closed and goes to the welder (started at the first one), or is
// welded in place when no thread can be had; the next corner opens the next batch.
void cGlTrapOBJ::CloseBatch()
{
  Batch &full = *batches[filling];
  full.count = Batch::kCorners;
  ++filling;
  batchOpen = false;
  if (weldFailed)
    return;
  if (!welder && !welderRefused) {
    welder = std::make_unique<Welder>(*store, &full, filling - 1);
    if (!welder->Start()) {
      welder.reset();
      welderRefused = true;
    } else if (filling == 1) {
      welder->Follow(pointText, faceText, out.objFromAside ? out.obj : nullptr);
    }
  }
  if (welder)
    welder->Publish(filling);
  else
    WeldBatch(*store, full);
}

// Batch number `filling` made the open one: there, empty, and linked from the one before it.
void cGlTrapOBJ::OpenBatch()
{
  if (filling == batches.size())
    batches.push_back(std::make_unique_for_overwrite<Batch>()); // its corners written before read
  if (filling > 0)
    batches[filling - 1]->next = batches[filling].get();
  batches[filling]->count = 0;
  batches[filling]->faces.clear();
  batches[filling]->names.clear();
  openCount = 0;
  batchOpen = true;
}

void cGlTrapOBJ::Release()
{
  welder.reset(); // lets go of the tables before they are emptied; what it threw no longer matters
  welderRefused = false;
  weldFailed = false;
  filling = 0;
  openCount = 0;
  batchOpen = false;
  if (batches.size() > kKeptBatches)
    batches.resize(kKeptBatches);
  if (!batches.empty())
    batches.back()->next = nullptr;
  if (store && store->Bytes() <= kKeptStoreBytes) {
    // Emptied on a thread of its own when one can be had: the export's caller goes on (to force
    // its file to disk, mostly) while the tables' memory, much of it in the welder's cache, is
    // written over.
    emptying.Join();
    Store *tables = store.get();
    if (!emptying.TryStart([tables] { tables->Clear(); }))
      tables->Clear();
    spare = std::move(store);
  }
  store.reset();
  out = {};
  lastGivenValid = false;
}

// Lines give no faces.
void cGlTrapOBJ::BeginLines()
{
  Begin(0);
}
void cGlTrapOBJ::BeginLineLoop()
{
  Begin(0);
}
void cGlTrapOBJ::BeginLineStrip()
{
  Begin(0);
}

void cGlTrapOBJ::Vertex3d(double x, double y, double z, bool newContour)
{
  StoreVertex(x, y, z, newContour, true);
}

void cGlTrapOBJ::End()
{
  int32_t n, k;
  TakePrimitive(n, k);
  if (invisible || n <= 2)
    return;
  cTrapVertexStore &V = TrapVertices();
  auto distinct3 = [&](int32_t a, int32_t b, int32_t c) {
    return !SameTrapPoint(V.At(a), V.At(b)) && !SameTrapPoint(V.At(b), V.At(c)) && !SameTrapPoint(V.At(a), V.At(c));
  };
  auto face = [&](std::initializer_list<int32_t> list) { AddFace(list.begin(), static_cast<int32_t>(list.size())); };
  switch (k) {
  case kTriangles:
    for (int32_t i = 0; i + 2 < n; i += 3)
      if (distinct3(i, i + 1, i + 2))
        face({i, i + 1, i + 2});
    break;
  case kStrip:
    for (int32_t i = 2; i < n; ++i)
      if (distinct3(i - 2, i - 1, i)) {
        if (i % 2 == 0)
          face({i - 1, i, i - 2});
        else
          face({i, i - 1, i - 2});
      }
    break;
  case kFan:
    for (int32_t i = 2; i < n; ++i)
      face({0, i - 1, i});
    break;
  case kQuads:
    for (int32_t i = 0; i + 3 < n; i += 4)
      face({i, i + 1, i + 2, i + 3});
    break;
  case kQuadStrip:
    for (int32_t i = 2; i < n - 1; i += 2)
      if (!(SameTrapPoint(V.At(i), V.At(i - 2)) && SameTrapPoint(V.At(i + 1), V.At(i - 1))))
        face({i - 2, i - 1, i + 1, i});
    break;
  case kPolygon:
    if (n > 4) {
      if (!TessellateFiniteTrapPolygon(tess, n, [&](int32_t a, int32_t b, int32_t c) { face({a, b, c}); })) {
        ++skippedNonFinite;
        return;
      }
    } else {
      const int32_t all[4] = {0, 1, 2, 3};
      AddFace(all, n);
    }
    break;
  default:
    break;
  }
}

void cGlTrapOBJ::AddFace(const int32_t *records, int32_t count)
{
  if (!store || !element || count < 3)
    return;
  cTrapVertexStore &V = TrapVertices();
  // Each corner's record and its position as the file takes it (floats, made once), in the
  // order the face is written.
  constexpr int32_t kSmall = 64;
  const TrapVertex *smallCorners[kSmall];
  float smallPoints[kSmall][3];
  std::vector<const TrapVertex *> largeCorners;
  std::unique_ptr<float[][3]> largePoints;
  const TrapVertex **corners = smallCorners;
  float(*points)[3] = smallPoints;
  if (count > kSmall) {
    largeCorners.resize(size_t(count));
    largePoints.reset(new float[size_t(count)][3]);
    corners = largeCorners.data();
    points = largePoints.get();
  }
  auto same = [&](int32_t a, int32_t b) {
    constexpr float kEpsilon = 1.0f / 8388608.0f;
    return std::fabs(points[a][0] - points[b][0]) < kEpsilon && std::fabs(points[a][1] - points[b][1]) < kEpsilon &&
           std::fabs(points[a][2] - points[b][2]) < kEpsilon;
  };
  auto take = [&](int32_t to, const TrapVertex &r) {
    corners[to] = &r;
    points[to][0] = float(r.x), points[to][1] = float(r.y), points[to][2] = float(r.z);
  };
  if (count <= kSmall) {
    // A corner on the point of the one before it (a quad of a revolution at its axis) is left
    // out: the face is the polygon of its distinct corners, which a reader that splits it into
    // triangles splits into no triangle without area.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      take(kept, V.At(records[i]));
      if (kept == 0 || !same(kept, kept - 1))
        ++kept;
    }
    while (kept > 1 && same(kept - 1, 0))
      --kept;
    if (kept < 3)
      return;
    count = kept;
    if (frontFaceCW)
      for (int32_t i = 0, j = count - 1; i < j; ++i, --j) {
        std::swap(corners[i], corners[j]);
        std::swap(points[i], points[j]);
      }
  } else {
    for (int32_t i = 0; i < count; ++i)
      take(i, V.At(records[i]));
  }
  // The corners mostly share one normal and one texture coordinate (bit for bit): each table is
  // then asked once and each value checked once.
  auto sameAttributes = [](const TrapVertex &a, const TrapVertex &b) {
    return (std::bit_cast<uint32_t>(a.nx) ^ std::bit_cast<uint32_t>(b.nx)) |
           (std::bit_cast<uint32_t>(a.ny) ^ std::bit_cast<uint32_t>(b.ny)) |
           (std::bit_cast<uint32_t>(a.nz) ^ std::bit_cast<uint32_t>(b.nz)) |
           (std::bit_cast<uint32_t>(a.s) ^ std::bit_cast<uint32_t>(b.s)) |
           (std::bit_cast<uint32_t>(a.t) ^ std::bit_cast<uint32_t>(b.t));
  };
  uint32_t differ = 0;
  for (int32_t i = 1; i < count; ++i)
    differ |= sameAttributes(*corners[i], *corners[0]);
  const bool uniform = differ == 0;
  // A value that is not finite leaves the face out: x - x is 0 for every finite x and not a
  // number otherwise, so one sum tells.
  auto attributesZero = [](const TrapVertex &r) {
    return (r.nx - r.nx) + (r.ny - r.ny) + (r.nz - r.nz) + (r.s - r.s) + (r.t - r.t);
  };
  float zero = uniform ? attributesZero(*corners[0]) : 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const float *p = points[i];
    zero += (p[0] - p[0]) + (p[1] - p[1]) + (p[2] - p[2]);
    if (!uniform)
      zero += attributesZero(*corners[i]);
  }
  if (zero != 0.0f) {
    ++skippedNonFinite;
    return;
  }
  Store &S = *store;
  if (!batchOpen)
    OpenBatch();
  Batch &first = *batches[filling];
  int32_t name = -1;
  if (S.groups.empty() || S.groups.back().element != element) {
    const char *text = element->Name();
    S.groups.push_back({element, text ? text : ""});
    first.names.push_back(S.groups.back().name);
    name = static_cast<int32_t>(first.names.size()) - 1;
  }
  first.faces.push_back({openCount, material, name});
  ++S.faces;
  // Corners [start, start + n) with their answers go into the batches.
  auto put = [&](int32_t start, int32_t n, const int32_t *vt, const int32_t *vn, bool one) __attribute__((always_inline)) {
    int32_t i = 0;
    while (i < n) {
      if (!batchOpen)
        OpenBatch();
      Batch &b = *batches[filling];
      const int32_t room = std::min(n - i, int32_t(Batch::kCorners - openCount));
      int j = openCount;
      for (const int32_t end = i + room; i < end; ++i, ++j) {
        const float *p = points[start + i];
        PutCornerValue(b.p[j][0], p[0]);
        PutCornerValue(b.p[j][1], p[1]);
        PutCornerValue(b.p[j][2], p[2]);
        PutCornerValue(b.vt[j], vt[one ? 0 : i]);
        PutCornerValue(b.vn[j], vn[one ? 0 : i]);
        b.earlier[j] = S.EarlierCorner(p, S.cornersTaken + size_t(j - openCount), j);
      }
      openCount = j;
      b.count = openCount;
      S.cornersTaken += size_t(room); // only corners stored count (a failed weld part way leaves none unstored)
      if (openCount == Batch::kCorners)
        CloseBatch();
    }
  };
  if (uniform) {
    const TrapVertex &r = *corners[0];
    const float nv[3] = {r.nx, r.ny, r.nz}, st[2] = {r.s, r.t};
    const int32_t vt = S.lastTexCoord.AnswerOne(S.texCoords, st);
    const int32_t vn = S.lastNormal.AnswerOne(S.normals, nv);
    put(0, count, &vt, &vn, true);
    return;
  }
  // Else each table answers the face's corners together (their cells fetched at once).
  constexpr int32_t kGroup = 8;
  for (int32_t start = 0; start < count; start += kGroup) {
    const int32_t n = std::min(kGroup, count - start);
    float nv[kGroup][3], st[kGroup][2];
    int32_t vt[kGroup], vn[kGroup];
    for (int32_t i = 0; i < n; ++i) {
      const TrapVertex &r = *corners[start + i];
      nv[i][0] = r.nx, nv[i][1] = r.ny, nv[i][2] = r.nz;
      st[i][0] = r.s, st[i][1] = r.t;
    }
    S.lastTexCoord.Answer(S.texCoords, st, n, vt);
    S.lastNormal.Answer(S.normals, nv, n, vn);
    put(start, n, vt, vn, false);
  }
}

int32_t cGlTrapOBJ::MaterialIndex(const cColor3D &m)
{
  Store &S = *store;
  auto [it, added] = S.materialIndex.try_emplace(m, static_cast<int32_t>(S.materials.size()));
  if (added)
    S.materials.push_back(m);
  return it->second;
}

void cGlTrapOBJ::SetMaterial(const cColor3D *m, bool)
{
  if (!m || !store)
    return;
  // A material equal to the last one (by Compare, which also decides the table's materials, their
  // textures and transmission among them) gives what it gave.
  if (lastGivenValid && m->Compare(lastGiven) == 0) {
    material = lastGivenMaterial;
    invisible = lastGivenInvisible;
    // The copy below draws a texture seed of a material placed at random: the thread's sequence
    // (texture samples, seeds of documents read later) moves on as it does for a new material.
    if (m->IsTexRandomPos())
      mdlt::WinRand();
    return;
  }
  cColor3D copy(*m);
  if (const int id = copy.GetTextureId()) {
    const cTextureBind *bind = FindTextureBind(static_cast<uint32_t>(id));
    const uint32_t rgb = bind ? bind->averageColor : 0xFFFFFFu;
    copy.r = rgb & 0xFF;
    copy.g = (rgb >> 8) & 0xFF;
    copy.b = (rgb >> 16) & 0xFF;
    copy.SetTextureId(0);
  }
  material = MaterialIndex(copy);
  invisible = copy.GetTransmit() > 0.99f;
  const uint32_t sequence = mdlt::WinRandState();
  lastGiven = *m; // kept for the comparison alone: no draw of the sequence
  mdlt::WinSrand(sequence);
  lastGivenValid = true;
  lastGivenMaterial = material;
  lastGivenInvisible = invisible;
}

void cGlTrapOBJ::DrawQueryVisibility(cAtom *, int32_t, int32_t, bool) {}

namespace {
int Digits(int32_t n)
{
  int digits = 1;
  for (; n >= 10; n /= 10)
    ++digits;
  return digits;
}
} // namespace

// About the size of the OBJ text (coordinates of usual lengths), a little above it rather than under.
size_t cGlTrapOBJ::ExpectedObjBytes(const Store &S)
{
  constexpr size_t kNumber = 13; // a coordinate and its separator
  const size_t corner = 3 + size_t(Digits(S.vertices.Size())) + size_t(Digits(S.texCoords.Size())) +
                        size_t(Digits(S.normals.Size()));
  return 4096 + size_t(S.vertices.Size()) * (3 * kNumber + 4) + size_t(S.texCoords.Size()) * (2 * kNumber + 5) +
         size_t(S.normals.Size()) * (3 * kNumber + 5) + S.cornersTaken * corner + S.faces * 3 +
         S.groups.size() * 16;
}

void cGlTrapOBJ::PutPositions(const Store &S, cExchangeText &obj, int32_t from, int32_t to)
{
  for (int32_t i = from; i < to; ++i) {
    PutPositionLine(obj, S.vertices.Point(i));
  }
}

// The positions from number `from` on, then the texture coordinates and the normals.
void cGlTrapOBJ::PutPoints(const Store &S, cExchangeText &obj, int32_t from)
{
  PutPositions(S, obj, from, S.vertices.Size());
  obj.Put("\r\n");
  for (int32_t i = 0; i < S.texCoords.Size(); ++i) {
    const float *p = S.texCoords.Point(i);
    obj.Put("vt ").Put(p[0]).Put(" ").Put(p[1]).Put("\r\n");
  }
  obj.Put("\r\n");
  for (int32_t i = 0; i < S.normals.Size(); ++i) {
    const float *p = S.normals.Point(i);
    obj.Put("vn ").Put(p[0]).Put(" ").Put(p[1]).Put(" ").Put(p[2]).Put("\r\n");
  }
  obj.Put("\r\n");
}

bool cGlTrapOBJ::WriteFiles()
{
  Store &S = *store;
  cExchangeText obj(out.obj);
  partsMadeAside = 0;
  HandOverCorners(); // for the text made on other threads from batches welded in place
  // The open batch goes to the welder as the others (or is welded in place).
  if (batchOpen && openCount > 0) {
    ++filling;
    batchOpen = false;
    if (welder)
      welder->Publish(filling);
    else if (!weldFailed)
      WeldBatch(S, *batches[filling - 1]);
  }
  const Batch *first = batches.empty() ? nullptr : batches.front().get();
  const size_t closed = filling;
  auto allWelded = [closed](size_t) { return closed; };
  size_t handed = 0;
  auto finishWelder = [&] {
    try {
      welder->Finish(); // the welder is kept until the mode is released: text made aside may read it
    } catch (...) {
      weldFailed = true;
    }
    return !weldFailed;
  };
  if (welder && welder->Following()) {
    // The positions' and the faces' text were made behind the weld from the capture's start: what
    // is left is the last batch's share, then the parts are added in order (what was not made
    // there, made here).
    if (!finishWelder())
      return false;
    if (!out.objFromAside) // else the positions' text may still be going into the archive
      obj.Expect(ExpectedObjBytes(S));
    if (welder->TakePoints(obj))
      ++partsMadeAside;
    else
      PutPositions(S, obj, 0, S.vertices.Size());
    PutPoints(S, obj, S.vertices.Size());
    if (welder->TakeFaces(obj))
      ++partsMadeAside;
    else
      PutFaces(first, allWelded, obj, false, handed);
    return WriteEnd(obj);
  }
  // Else the text is made in three parts at once when threads can be had: the first half of the
  // positions straight into the file's text, the rest of the points and the faces aside, each
  // then added in turn (in place, in order, what could not go aside or failed there). The faces
  // go aside only when no element name needs converting on its way to the file (the archive's
  // own Printf converts, traces and lists what it could not hold). The faces' text starts beside
  // the welder, each batch read once welded; the points' once the weld is done.
  const bool plainNames =
      std::all_of(S.groups.begin(), S.groups.end(), [](const Store::Group &g) { return AllAscii(g.name); });
  cTextAside faces(faceText);
  if (plainNames && !weldFailed)
    faces.TryStart([&, w = welder.get()](cExchangeText &text) {
      size_t n = 0;
      auto welded = [w, closed](size_t count) { return w ? w->WaitWelded(count) : closed; };
      return PutFaces(first, welded, text, true, n) && n == closed;
    });
  if (welder && !finishWelder())
    return false;
  if (weldFailed)
    return false;
  obj.Expect(ExpectedObjBytes(S)); // the positions' count is final once the weld is done
  const int32_t half = S.vertices.Size() / 2;
  cTextAside points(pointText);
  points.TryStart([&](cExchangeText &text) {
    PutPoints(S, text, half);
    return true;
  });
  if (points.Started()) {
    PutPositions(S, obj, 0, half);
    if (points.Take(obj))
      ++partsMadeAside;
    else
      PutPoints(S, obj, half);
  } else {
    PutPoints(S, obj, 0);
  }
  if (faces.Take(obj))
    ++partsMadeAside;
  else
    PutFaces(first, allWelded, obj, false, handed);
  return WriteEnd(obj);
}

// Ends the OBJ text, then writes the materials' file: false when either lost bytes.
bool cGlTrapOBJ::WriteEnd(cExchangeText &obj)
{
  const Store &S = *store;
  obj.Put("\r\n");
  bool ok = obj.Flush();

  if (!out.mtl)
    return ok;
  cExchangeText mtl(out.mtl);
  const bool pbrt = (ProgramSettings().technoMask & kTechnoObjMtlPbrt) != 0;
  for (size_t i = 0; i < S.materials.size(); ++i) {
    const cColor3D &m = S.materials[i];
    const float r = m.r / 255.0f, g = m.g / 255.0f, b = m.b / 255.0f;
    mtl.Put("newmtl M").Put(static_cast<int32_t>(i)).Put("\r\n");
    if (pbrt) {
      mtl.Put("Pb ").Put(r).Put(" ").Put(g).Put(" ").Put(b).Put("\r\n");
      mtl.Put("Ps ").Put(m.GetSpecular()).Put("\r\n");
      mtl.Put("Pr ").Put(1.0f - m.GetShininess()).Put("\r\n");
      mtl.Put("Pt ").Put(m.GetTransmit()).Put("\r\n");
      mtl.Put("Pm ").Put(m.GetReflect()).Put("\r\n");
    } else {
      mtl.Put("Ka ").Put(r).Put(" ").Put(g).Put(" ").Put(b).Put("\r\n");
      mtl.Put("Kd ").Put(r).Put(" ").Put(g).Put(" ").Put(b).Put("\r\n");
      const float spec = m.GetSpecular();
      mtl.Put("Ks ").Put(spec).Put(" ").Put(spec).Put(" ").Put(spec).Put("\r\n");
      mtl.Put("Ns ").Put(80.0f * m.GetShininess()).Put("\r\n");
      mtl.Put("Tr ").Put(m.GetTransmit()).Put("\r\n");
    }
    mtl.Put("illum 2\r\n\r\n");
  }
  return mtl.Flush() && ok;
}

namespace {
void ApplyDxfOutput(cGlTrapCall *object, uint64_t, void *callback)
{
  static_cast<cGlTrapDxf *>(object)->SetOutput(static_cast<cVirtualArc *>(callback));
}
void ApplyObjOutputs(cGlTrapCall *object, uint64_t, void *callback)
{
  static_cast<cGlTrapOBJ *>(object)->SetOutputs(callback ? *static_cast<const cObjOutputs *>(callback) : cObjOutputs{});
}
} // namespace

void RegisterExportDrawModes()
{
  RegisterDrawMode(15, &DxfTrap(), ApplyDxfOutput);
  RegisterDrawMode(16, &ObjTrap(), ApplyObjOutputs);
}
