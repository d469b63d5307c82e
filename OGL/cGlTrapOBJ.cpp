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
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace {
struct MaterialLess {
  bool operator()(const cColor3D &a, const cColor3D &b) const { return a.Compare(b) < 0; }
};
} // namespace

struct cGlTrapOBJ::Store {
  struct Group {
    cAtom *element;
    std::string name; // the element's name when the group began; empty: unnamed
    size_t firstFace;
  };

  cPointWeld<3> vertices{0.001f};
  cPointWeld<3> normals{0.001f};
  cPointWeld<2> texCoords{0.005f};
  std::vector<cColor3D> materials;
  std::map<cColor3D, int32_t, MaterialLess> materialIndex;
  std::vector<Group> groups;
  std::vector<size_t> faceStart; // first corner of each face
  std::vector<int32_t> faceMaterial;
  size_t cornersTaken = 0; // corners of the faces so far (in the trap's batches)

  size_t Bytes() const
  {
    return vertices.Bytes() + normals.Bytes() + texCoords.Bytes() + groups.capacity() * sizeof(Group) +
           faceStart.capacity() * sizeof(size_t) + faceMaterial.capacity() * sizeof(int32_t);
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
    faceStart.clear();
    faceMaterial.clear();
    cornersTaken = 0;
  }
};

// Corners of the faces in the order taken, with their answers: the normals' and texture
// coordinates' are given as the faces come (they mostly repeat), the positions' by the weld of the
// whole batch. A batch is closed when full or when the tables are settled; `next` is set before
// the batch after it is closed.
struct cGlTrapOBJ::Batch {
  static constexpr int kCorners = 4096;
  int count = 0; // corners, once closed
  Batch *next = nullptr;
  float p[kCorners][3];
  int32_t v[kCorners], vt[kCorners], vn[kCorners];
};

void cGlTrapOBJ::WeldBatch(Store &S, Batch &b)
{
  S.vertices.FindOrAddEach(b.p, b.count, b.v);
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
  // Batches up to number `closed` (not included) are closed, their `next` set but for the last.
  void Publish(size_t closed)
  {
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
    watching.store(true);
    progress.wait(lock, [&] { return welded.load() >= count || ended; });
    watching.store(false);
    return welded.load();
  }
  // Every batch published is welded and the thread has ended; what a weld threw is thrown here.
  void Finish()
  {
    Stop();
    if (failure)
      std::rethrow_exception(std::exchange(failure, nullptr));
  }
  ~Welder() { Stop(); }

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
      Batch *last = nullptr;
      for (;;) {
        if (done < closed.load()) {
          Batch *b = done == start ? first : last->next;
          WeldBatch(store, *b);
          last = b;
          welded.store(++done);
          if (watching.load()) {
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
  std::atomic<bool> sleeping{false}, watching{false};
  std::mutex mutex;
  std::condition_variable wake, progress;
  bool finishing = false, ended = false;
  std::exception_ptr failure;
  cSideWork side; // last: the thread is joined before the rest goes
};

namespace {
// An export's tables up to this size are kept for the next one (instead of fresh memory).
constexpr size_t kKeptStoreBytes = size_t(32) << 20;
// Batches of corners kept for the next export (about 16 MB).
constexpr size_t kKeptBatches = 160;
} // namespace

cGlTrapOBJ::cGlTrapOBJ() = default;
cGlTrapOBJ::~cGlTrapOBJ() = default;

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
  return store ? static_cast<int64_t>(store->faceStart.size()) : 0;
}

void cGlTrapOBJ::BeginMode()
{
  ResetExportState();
  LoadIdentity();
  invisible = false;
  skippedNonFinite = 0;
  Release(); // SetDrawMode hands the outputs after this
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
  writeOk = out.obj && store ? WriteFiles() : true;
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
    store->Clear();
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
  for (int32_t i = 0; i < count; ++i) {
    const TrapVertex &r = V.At(records[i]);
    if (!FiniteTrapPoint(r) || !std::isfinite(r.nx) || !std::isfinite(r.ny) || !std::isfinite(r.nz) ||
        !std::isfinite(r.s) || !std::isfinite(r.t)) {
      ++skippedNonFinite;
      return;
    }
  }
  Store &S = *store;
  if (S.groups.empty() || S.groups.back().element != element) {
    const char *name = element->Name();
    S.groups.push_back({element, name ? name : "", S.faceStart.size()});
  }
  S.faceStart.push_back(S.cornersTaken);
  S.faceMaterial.push_back(material);
  // Each table answers the face's corners together (their cells fetched at once).
  constexpr int32_t kGroup = 8;
  for (int32_t start = 0; start < count; start += kGroup) {
    const int32_t n = std::min(kGroup, count - start);
    float nv[kGroup][3], st[kGroup][2];
    int32_t vt[kGroup], vn[kGroup];
    for (int32_t i = 0; i < n; ++i) {
      const TrapVertex &r = V.At(records[start + i]);
      nv[i][0] = r.nx, nv[i][1] = r.ny, nv[i][2] = r.nz;
      st[i][0] = r.s, st[i][1] = r.t;
    }
    S.texCoords.FindOrAddEach(st, n, vt);
    S.normals.FindOrAddEach(nv, n, vn);
    for (int32_t i = 0; i < n; ++i) {
      if (!batchOpen)
        OpenBatch();
      Batch &b = *batches[filling];
      const TrapVertex &r = V.At(records[start + i]);
      const int j = openCount++;
      b.p[j][0] = float(r.x), b.p[j][1] = float(r.y), b.p[j][2] = float(r.z);
      b.vt[j] = vt[i];
      b.vn[j] = vn[i];
      b.count = openCount;
      ++S.cornersTaken; // only corners stored count (a failed weld part way leaves none unstored)
      if (openCount == Batch::kCorners)
        CloseBatch();
    }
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
         size_t(S.normals.Size()) * (3 * kNumber + 5) + S.cornersTaken * corner + S.faceStart.size() * 3 +
         S.groups.size() * 16;
}

void cGlTrapOBJ::PutPositions(const Store &S, cExchangeText &obj, int32_t from, int32_t to)
{
  for (int32_t i = from; i < to; ++i) {
    const float *p = S.vertices.Point(i);
    obj.Put("v ").Put(p[0]).Put(" ").Put(p[1]).Put(" ").Put(p[2]).Put("\r\n");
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

bool cGlTrapOBJ::PutFaces(const Store &S, const std::vector<std::unique_ptr<Batch>> &batches, Welder *welder,
                          cExchangeText &obj)
{
  // The corners are read from their batches in order; with a welder still at work, a batch is
  // read once it is welded (false when the welder ended first: it failed).
  size_t batch = 0, welded = welder ? 0 : batches.size();
  int at = 0;
  auto corner = [&]() -> const Batch * {
    while (at == batches[batch]->count)
      ++batch, at = 0;
    if (batch >= welded) {
      welded = welder->WaitWelded(batch + 1);
      if (batch >= welded)
        return nullptr;
    }
    return batches[batch].get();
  };
  int32_t unnamed = 0, lastMaterial = -1;
  const cAtom *previous = nullptr;
  for (size_t g = 0; g < S.groups.size(); ++g) {
    const Store::Group &group = S.groups[g];
    if (g == 0 || group.element != previous) {
      if (!group.name.empty())
        obj.PutName("g ", group.name.c_str(), "\r\n");
      else
        obj.Put("g REF").Put(unnamed++).Put("\r\n");
    }
    previous = group.element;
    const size_t lastFace = g + 1 < S.groups.size() ? S.groups[g + 1].firstFace : S.faceStart.size();
    for (size_t f = group.firstFace; f < lastFace; ++f) {
      if (S.faceMaterial[f] != lastMaterial) {
        lastMaterial = S.faceMaterial[f];
        obj.Put("usemtl M").Put(lastMaterial).Put("\r\n");
      }
      obj.Put("f");
      const size_t end = f + 1 < S.faceStart.size() ? S.faceStart[f + 1] : S.cornersTaken;
      for (size_t c = S.faceStart[f]; c < end; ++c, ++at) {
        const Batch *b = corner();
        if (!b)
          return false;
        obj.PutCorner(b->v[at] + 1, b->vt[at] + 1, b->vn[at] + 1);
      }
      obj.Put("\r\n");
    }
  }
  return true;
}

namespace {
bool AllAscii(const std::string &text)
{
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A part of a text made on a thread of its own into a memory archive kept for the next export
// (emptied; let go when it grew beyond 16 MB).
class cTextAside {
public:
  explicit cTextAside(std::unique_ptr<cMemArc> &kept) : kept(kept) {}
  ~cTextAside()
  {
    work.Join();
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
    try {
      if (!kept)
        kept = std::make_unique<cMemArc>();
    } catch (...) {
      return false;
    }
    started = work.TryStart([this, make] {
      try {
        cExchangeText text(kept.get());
        made = make(text) && text.Flush();
      } catch (...) {
        thrown = std::current_exception();
      }
    });
    return started;
  }
  bool Started() const { return started; }
  // Waits for the part and adds it to `to`; false when it was not made (not started, or its
  // archive could not take it: nothing is added then). What the work threw is thrown here.
  bool Take(cExchangeText &to)
  {
    if (!started)
      return false;
    work.Join();
    started = false;
    if (thrown)
      std::rethrow_exception(std::exchange(thrown, nullptr));
    if (!made)
      return false;
    if (kept->Size() > 0) // an archive that never grew has no data yet
      to.Put(std::string_view(reinterpret_cast<const char *>(kept->Data()), kept->Size()));
    return true;
  }

private:
  static constexpr uint32_t kKeptBytes = uint32_t(16) << 20;
  std::unique_ptr<cMemArc> &kept;
  cSideWork work;
  bool started = false, made = false;
  std::exception_ptr thrown;
};
} // namespace

bool cGlTrapOBJ::WriteFiles()
{
  Store &S = *store;
  cExchangeText obj(out.obj);
  // The text is made in three parts at once when threads can be had: the first half of the
  // positions straight into the file's text, the rest of the points and the faces aside, each
  // then added in turn (in place, in order, what could not go aside or failed there). The faces
  // go aside only when no element name needs converting on its way to the file (the archive's
  // own Printf converts, traces and lists what it could not hold).
  const bool plainNames =
      std::all_of(S.groups.begin(), S.groups.end(), [](const Store::Group &g) { return AllAscii(g.name); });
  // The open batch goes to the welder as the others (or is welded in place). The faces' text
  // starts beside it, each batch read once welded; the points' once the weld is done.
  if (batchOpen && openCount > 0) {
    ++filling;
    batchOpen = false;
    if (welder)
      welder->Publish(filling);
    else if (!weldFailed)
      WeldBatch(S, *batches[filling - 1]);
  }
  cTextAside faces(faceText);
  if (plainNames && !weldFailed)
    faces.TryStart([&, w = welder.get()](cExchangeText &text) { return PutFaces(S, batches, w, text); });
  if (welder) { // kept until the mode is released: the faces' text may still be waiting on it
    try {
      welder->Finish();
    } catch (...) {
      weldFailed = true;
    }
  }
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
    if (!points.Take(obj))
      PutPoints(S, obj, half);
  } else {
    PutPoints(S, obj, 0);
  }
  if (!faces.Take(obj))
    PutFaces(S, batches, nullptr, obj);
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
