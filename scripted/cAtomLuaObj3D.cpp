// The scripted mesh element: record, drawing, transforms and the module protocol of its events.
#include "cAtomLuaObj3D.h"

#include "AtomHandles.h"
#include "GlProjection.h"
#include "LuaAtom.h"
#include "LuaObj3DBuilder.h"
#include "MessageBox.h"
#include "MessageBoxes.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cGlTrapCall.h"
#include "cVirtualArc.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool gIndexMessageShown = false; // "Index out of range" once per run

// ---- module files and their kept bytecode ------------------------------------------------------------

struct cModuleEntry {
  uintmax_t size = 0;
  int64_t time = 0;
  std::string bytecode;
};

std::map<std::string, cModuleEntry> &ModuleCache()
{
  static std::map<std::string, cModuleEntry> cache;
  return cache;
}

// A file's modification time (ns) and size.
struct cFileStamp {
  int64_t time = 0;
  uintmax_t size = 0;
};

int DumpWriter(lua_State *, const void *p, size_t size, void *ud)
{
  static_cast<std::string *>(ud)->append(static_cast<const char *>(p), size);
  return 0;
}

bool InsideFolder(const fs::path &file, const fs::path &folder)
{
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    if (f == file.end() || *f != *d)
      return false;
  return true;
}

// Loads the module file as a chunk on top of the stack (the kept bytecode when the file's size and
// time are unchanged); the error message on failure. `known`: the file's size and time as the
// path's resolution has just read them.
int LoadModule(lua_State *L, const std::string &file, bool precompiled, const std::string &chunkName,
               const cFileStamp *known = nullptr)
{
  cFileStamp stamp;
  if (known) {
    stamp = *known;
  } else {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) { // a FIFO would block the read
      lua_pushfstring(L, "cannot open %s", chunkName.c_str() + 1);
      return LUA_ERRFILE;
    }
    stamp = {int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, uintmax_t(info.st_size)};
  }
  const int64_t time = stamp.time;
  auto &cache = ModuleCache();
  const auto it = cache.find(file);
  if (it != cache.end() && it->second.size == stamp.size && it->second.time == time)
    return luaL_loadbufferx(L, it->second.bytecode.data(), it->second.bytecode.size(), chunkName.c_str(), "b");
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const int status = luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), precompiled ? "b" : "t");
  if (status != LUA_OK)
    return status;
  cModuleEntry entry{stamp.size, time, {}};
  if (lua_dump(L, DumpWriter, &entry.bytecode, 0) == 0)
    cache[file] = std::move(entry);
  return LUA_OK;
}

// ---- event budget ----------------------------------------------------------------------------------

// Small blocks by size class (16 bytes apart, 16-byte aligned) cut from 64 KiB slabs; a freed
// block waits on its class's list for the next block of that class. Everything goes with the
// arena.
class cSmallBlocks {
public:
  static constexpr size_t kGrain = 16;
  static constexpr size_t kLargest = 1024;
  cSmallBlocks() = default;
  cSmallBlocks(const cSmallBlocks &) = delete;
  cSmallBlocks &operator=(const cSmallBlocks &) = delete;
  ~cSmallBlocks()
  {
    for (void *slab : slabs)
      std::free(slab);
  }
  static size_t ClassOf(size_t size) { return (size + kGrain - 1) / kGrain; }
  // A block of at least `size` bytes (1 to kLargest), or null when the heap has none.
  void *Allocate(size_t size)
  {
    const size_t c = ClassOf(size);
    if (cFree *block = free[c]) {
      free[c] = block->next;
      return block;
    }
    const size_t bytes = c * kGrain;
    if (size_t(end - next) < bytes) {
      if (!slabs.empty() && size_t(end - next) >= kGrain)
        Recycle(); // the slab's tail goes to the lists
      auto *slab = static_cast<char *>(std::aligned_alloc(kGrain, kSlab));
      if (!slab)
        return nullptr;
      try {
        slabs.push_back(slab);
      } catch (const std::bad_alloc &) {
        std::free(slab);
        return nullptr;
      }
      next = slab;
      end = slab + kSlab;
    }
    void *block = next;
    next += bytes;
    return block;
  }
  void Free(void *block, size_t size)
  {
    const size_t c = ClassOf(size);
    auto *f = static_cast<cFree *>(block);
    f->next = free[c];
    free[c] = f;
  }

  struct cFree {
    cFree *next;
  };
  static constexpr size_t kSlab = 64 * 1024;
  // Where the arena stands: its lists, its slabs and the rest of the last one.
  struct cMark {
    std::array<cFree *, kLargest / kGrain + 1> free{};
    size_t slabs = 0;
    char *next = nullptr, *end = nullptr;
  };
  cMark Mark() const
  {
    cMark mark;
    std::copy(std::begin(free), std::end(free), mark.free.begin());
    mark.slabs = slabs.size();
    mark.next = next;
    mark.end = end;
    return mark;
  }
  // Back to a mark: the slabs cut since go, the lists and the current slab are the mark's (the
  // slabs' bytes are the caller's to put back).
  void Rewind(const cMark &mark)
  {
    for (size_t i = mark.slabs; i < slabs.size(); ++i)
      std::free(slabs[i]);
    slabs.resize(mark.slabs);
    std::copy(mark.free.begin(), mark.free.end(), std::begin(free));
    next = mark.next;
    end = mark.end;
  }
  const std::vector<void *> &Slabs() const { return slabs; }

private:
  // The rest of the current slab, as blocks of the largest classes it holds.
  void Recycle()
  {
    while (size_t(end - next) >= kGrain) {
      const size_t c = std::min(size_t(end - next), kLargest) / kGrain;
      Free(next, c * kGrain);
      next += c * kGrain;
    }
  }
  cFree *free[kLargest / kGrain + 1] = {};
  std::vector<void *> slabs;
  char *next = nullptr, *end = nullptr;
};

struct cEventBudget {
  uint64_t bytes = 0;      // held by the state
  uint64_t meshBytes = 0;  // of the copy the event builds (updated by the checks)
  uint64_t hostBytes = 0;  // kept for the event outside the state (a drawing's recorded words)
  size_t facesCounted = 0; // faces before the last one whose indices countedBytes holds
  uint64_t countedBytes = 0;
  uint64_t instructions = 0;
  uint64_t maxInstructions = Obj3DEventLimits().instructions;
  uint64_t maxBytes = Obj3DEventLimits().bytes;
  cAtomLuaObj3D *element = nullptr;
  bool memoryExceeded = false;
  bool stopped = false;   // the budget raised its error (instructions, bytes beside the state, Escape)
  bool unlimited = false; // the event is over: its report may allocate
  bool closingKept = false; // a kept state closes: its arena's lists are put back after
  std::chrono::steady_clock::time_point nextKeyLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  // The state's small blocks (strings, tables, closures, most of them freed when the state
  // closes) come from the event's own arena, by size class, and go back to its free lists; larger
  // ones from the heap. The arena is released at once with the budget, which outlives the state.
  static constexpr size_t kPooledBlock = 1024;
  cSmallBlocks pool;
  // The larger blocks of a kept opened state (sorted): what the state's image puts back, so they
  // are never freed or moved while it lives (a state that frees or grows one gets another).
  const std::vector<void *> *keptLarge = nullptr;
  // While a state to keep is opened: its larger blocks and their sizes.
  std::vector<std::pair<void *, size_t>> *liveLarge = nullptr;
  bool largeOverflow = false;
};
constexpr int kHookPeriod = 1000;

// Lua gives the size of every block it frees or resizes: small blocks go back to the pools, the
// others to the heap.
bool KeptLarge(const cEventBudget &budget, void *block)
{
  return budget.keptLarge && std::binary_search(budget.keptLarge->begin(), budget.keptLarge->end(), block);
}

// The list's entry of a larger block, or null.
std::pair<void *, size_t> *LargeEntry(cEventBudget &budget, void *block)
{
  if (!budget.liveLarge)
    return nullptr;
  auto &live = *budget.liveLarge;
  const auto it = std::find_if(live.begin(), live.end(), [&](const auto &b) { return b.first == block; });
  return it != live.end() ? &*it : nullptr;
}

void ForgetLarge(cEventBudget &budget, void *block)
{
  if (std::pair<void *, size_t> *entry = LargeEntry(budget, block))
    budget.liveLarge->erase(budget.liveLarge->begin() + (entry - budget.liveLarge->data()));
}

// Room for the list is made before the state opens: a state with more larger blocks is not kept.
void NoteLarge(cEventBudget &budget, void *block, size_t size)
{
  auto &live = *budget.liveLarge;
  if (live.size() < live.capacity())
    live.emplace_back(block, size);
  else
    budget.largeOverflow = true;
}

void FreeBlock(cEventBudget &budget, void *block, size_t size)
{
  if (size <= cEventBudget::kPooledBlock) {
    if (!budget.closingKept)
      budget.pool.Free(block, size);
  } else if (!KeptLarge(budget, block)) {
    ForgetLarge(budget, block);
    std::free(block);
  }
}

void *BudgetAlloc(void *ud, void *ptr, size_t oldSize, size_t newSize)
{
  auto *budget = static_cast<cEventBudget *>(ud);
  const size_t held = ptr ? oldSize : 0;
  if (newSize == 0) {
    if (ptr)
      FreeBlock(*budget, ptr, held);
    budget->bytes -= held;
    return nullptr;
  }
  if (newSize > held && !budget->unlimited && budget->bytes + budget->meshBytes + budget->hostBytes + (newSize - held) > budget->maxBytes) {
    budget->memoryExceeded = true; // Lua collects and asks again, or raises a memory error
    return nullptr;
  }
  void *block = nullptr;
  if (ptr && held <= cEventBudget::kPooledBlock && newSize <= cEventBudget::kPooledBlock &&
      cSmallBlocks::ClassOf(held) == cSmallBlocks::ClassOf(newSize)) {
    block = ptr; // the block it has is of the size class it needs
  } else if (ptr && held > cEventBudget::kPooledBlock && newSize > cEventBudget::kPooledBlock &&
             !KeptLarge(*budget, ptr)) {
    // The block's entry is found before realloc frees the old address, which is not looked at
    // afterwards (not even compared).
    std::pair<void *, size_t> *entry = LargeEntry(*budget, ptr);
    block = std::realloc(ptr, newSize);
    if (!block)
      return nullptr;
    if (entry)
      *entry = {block, newSize};
    else if (budget->liveLarge)
      NoteLarge(*budget, block, newSize);
  } else {
    if (newSize <= cEventBudget::kPooledBlock) {
      block = budget->pool.Allocate(newSize);
    } else {
      block = std::malloc(newSize);
      if (block && budget->liveLarge)
        NoteLarge(*budget, block, newSize);
    }
    if (!block)
      return nullptr;
    if (ptr) {
      std::memcpy(block, ptr, std::min(held, newSize));
      FreeBlock(*budget, ptr, held);
    }
  }
  budget->bytes = budget->bytes - held + newSize;
  return block;
}

// Faces only grow at the end (merged into the last one or appended) between clears, so the
// indices of all faces but the last are counted once.
uint64_t PartsBytes(cEventBudget &budget, const cObj3DView &parts)
{
  const auto &faces = parts.faces;
  if (faces.size() < budget.facesCounted + 1) {
    budget.facesCounted = 0;
    budget.countedBytes = 0;
  }
  for (; budget.facesCounted + 1 < faces.size(); ++budget.facesCounted)
    budget.countedBytes += faces[budget.facesCounted].indices.capacity() * sizeof(int32_t);
  const uint64_t last = faces.empty() ? 0 : faces.back().indices.capacity() * sizeof(int32_t);
  return budget.countedBytes + last + parts.vertices.capacity() * sizeof(cMultiVertex3D) +
         faces.capacity() * sizeof(cMultiFace3D) + parts.attractors.capacity() * sizeof(int32_t);
}

void BudgetHook(lua_State *L, lua_Debug *);

// The budget of a state that counts against one, until its event is over (the budget lifted).
cEventBudget *BudgetOf(lua_State *L)
{
  void *ud = nullptr;
  if (lua_getallocf(L, &ud) != BudgetAlloc)
    return nullptr;
  auto *budget = static_cast<cEventBudget *>(ud);
  return budget->unlimited ? nullptr : budget;
}

void CheckMeshBytes(lua_State *L, cEventBudget &budget)
{
  if (!budget.element)
    return;
  budget.meshBytes = PartsBytes(budget, budget.element->Read());
  if (budget.bytes + budget.meshBytes + budget.hostBytes > budget.maxBytes) {
    budget.memoryExceeded = true;
    budget.stopped = true;
    luaL_error(L, "not enough memory");
  }
}

void BudgetHook(lua_State *L, lua_Debug *)
{
  cEventBudget *budget = BudgetOf(L);
  if (!budget)
    return;
  budget->instructions += kHookPeriod;
  if (budget->instructions > budget->maxInstructions) {
    char message[96];
    std::snprintf(message, sizeof message, "script stopped: more than %g million instructions",
                  double(budget->maxInstructions) / 1e6);
    budget->stopped = true;
    luaL_error(L, "%s", message);
  }
  CheckMeshBytes(L, *budget);
  // The count hook stands in for the watch's one-shot hook: Escape stops an event as it stops
  // other scripts (Ctrl-C replaces the hook with its own).
  const auto now = std::chrono::steady_clock::now();
  if (now >= budget->nextKeyLook) {
    budget->nextKeyLook = now + std::chrono::milliseconds(100);
    if (EscapePressed()) {
      budget->stopped = true;
      luaL_error(L, "interrupted!");
    }
  }
}

int gEventNesting = 0; // events of all elements running (nested)

// What a fresh event state starts with, bar its arena and the bytes it holds.
void StartEventBudget(cEventBudget &budget)
{
  budget.meshBytes = budget.hostBytes = 0;
  budget.facesCounted = 0;
  budget.countedBytes = 0;
  budget.instructions = 0;
  budget.maxInstructions = Obj3DEventLimits().instructions;
  budget.maxBytes = Obj3DEventLimits().bytes;
  budget.element = nullptr;
  budget.memoryExceeded = budget.stopped = budget.unlimited = false;
  budget.nextKeyLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
}

// What the libraries read as they register, besides the program's own constants: a change opens
// the kept state anew.
void OpeningInputs(std::string &inputs)
{
  inputs = ProgramFolder();
  for (const char *name : {"LUA_PATH_5_4", "LUA_PATH", "LUA_CPATH_5_4", "LUA_CPATH"}) {
    inputs += '\0';
    if (const char *value = std::getenv(name))
      inputs.append("=").append(value);
  }
}

// The state of the outermost element events, opened once per thread and brought back to what it
// was just opened before each event. Once it has opened, the bytes of its arena slabs and of its
// larger blocks are copied aside; an event's state closes as any other (its finalisers run, its
// blocks go back), and the copy put back makes the next event's state the one just opened, for
// the cost of a copy instead of registering every library again: nothing an event writes reaches
// the next one, and each starts with the bytes and collector of a fresh state. The random
// generator is seeded again as a state opening seeds it. The blocks of the copy are never freed
// or moved while it is kept (a state freeing or growing one gets another).
class cKeptState {
public:
  cKeptState() = default;
  cKeptState(const cKeptState &) = delete;
  cKeptState &operator=(const cKeptState &) = delete;
  ~cKeptState() { Drop(false); }

  // The state for an outermost event, its budget started; null when it is in use (a nested event)
  // or cannot be had within the event's bytes: the event then opens its own.
  lua_State *Take()
  {
    if (busy)
      return nullptr;
    OpeningInputs(inputs);
    if (state && inputs != openedInputs)
      Drop(true);
    StartEventBudget(budget);
    if (!state && !Open(inputs))
      return nullptr;
    if (closed)
      Restore();
    if (budget.bytes > budget.maxBytes)
      return nullptr; // a fresh state would not open within the bytes either
    busy = true;
    return state;
  }

  // The event is over: its state closes.
  void Give()
  {
    budget.unlimited = true;
    // The small blocks the close frees need not wait on the lists: the next event puts back the
    // lists of the opened state (a finaliser allocating meanwhile gets blocks no one holds).
    budget.closingKept = true;
    lua_close(state);
    budget.closingKept = false;
    closed = true;
    busy = false;
  }

  cEventBudget &Budget() { return budget; }

private:
  bool Open(const std::string &inputs)
  {
    std::vector<std::pair<void *, size_t>> live;
    live.reserve(256);
    budget.bytes = 0;
    budget.keptLarge = nullptr;
    budget.liveLarge = &live;
    budget.largeOverflow = false;
    cLua lua;
    const bool opened = lua.Open(0xFFFF, BudgetAlloc, &budget);
    budget.liveLarge = nullptr;
    if (!opened || budget.largeOverflow || budget.memoryExceeded) {
      lua.Close();
      budget.pool.Rewind({});
      budget.bytes = 0;
      return false;
    }
    try {
      // Of the slab being cut, only the part cut so far: the rest is handed out afresh after each
      // restore, and the state writes every block it is given before it reads it.
      const std::vector<void *> &slabs = budget.pool.Slabs();
      mark = budget.pool.Mark();
      lastSlabBytes = slabs.empty() ? 0 : size_t(mark.next - static_cast<char *>(slabs.back()));
      for (size_t i = 0; i < slabs.size(); ++i) {
        const size_t bytes = i + 1 == slabs.size() ? lastSlabBytes : cSmallBlocks::kSlab;
        slabCopies.push_back(std::make_unique_for_overwrite<char[]>(bytes));
        std::memcpy(slabCopies.back().get(), slabs[i], bytes);
      }
      std::sort(live.begin(), live.end());
      for (const auto &[block, size] : live) {
        largeCopies.push_back(std::make_unique_for_overwrite<char[]>(size));
        std::memcpy(largeCopies.back().get(), block, size);
        kept.push_back(block);
      }
      large = std::move(live);
      openedInputs = inputs;
    } catch (const std::bad_alloc &) {
      slabCopies.clear();
      largeCopies.clear();
      kept.clear();
      lua.Close();
      budget.pool.Rewind({});
      budget.bytes = 0;
      return false;
    }
    openedBytes = budget.bytes;
    budget.keptLarge = &kept;
    state = lua.Release();
    closed = false;
    return true;
  }

  void Restore()
  {
    budget.pool.Rewind(mark);
    const std::vector<void *> &slabs = budget.pool.Slabs();
    for (size_t i = 0; i < slabs.size(); ++i)
      std::memcpy(slabs[i], slabCopies[i].get(), i + 1 == slabs.size() ? lastSlabBytes : cSmallBlocks::kSlab);
    for (size_t i = 0; i < large.size(); ++i)
      std::memcpy(large[i].first, largeCopies[i].get(), large[i].second);
    budget.bytes = openedBytes;
    closed = false;
    // As the math library seeds its generator when a state opens (the time, the state's address).
    if (lua_getglobal(state, LUA_MATHLIBNAME) == LUA_TTABLE &&
        lua_getfield(state, -1, "randomseed") == LUA_TFUNCTION)
      lua_call(state, 0, 0);
    lua_settop(state, 0);
  }

  // Lets the state go: closed first when it is open and `close` (never while the program ends:
  // its libraries hold nothing outside the state that its closing would have to give back).
  void Drop(bool close)
  {
    if (!state)
      return;
    if (close && !closed) {
      budget.unlimited = true;
      lua_close(state);
    }
    budget.keptLarge = nullptr;
    for (const auto &block : large)
      std::free(block.first);
    budget.pool.Rewind({});
    budget.bytes = 0;
    large.clear();
    kept.clear();
    slabCopies.clear();
    largeCopies.clear();
    state = nullptr;
    closed = false;
  }

  cEventBudget budget;
  lua_State *state = nullptr;
  bool busy = false;
  bool closed = false; // the last event's state closed: the copy goes back before the next
  std::string openedInputs;
  std::string inputs; // read at each Take (its room kept)
  uint64_t openedBytes = 0;
  size_t lastSlabBytes = 0; // of the last slab, the bytes cut when the state had opened
  cSmallBlocks::cMark mark;
  std::vector<std::unique_ptr<char[]>> slabCopies, largeCopies;
  std::vector<std::pair<void *, size_t>> large; // by address
  std::vector<void *> kept;                     // the same addresses, for the allocator
};

cKeptState &KeptEventState()
{
  thread_local cKeptState kept;
  return kept;
}

// A rebuild mostly replaces a mesh by one of about its size: the storage of the mesh a commit
// replaces (or of a copy dropped) waits here emptied for the next event's copy on this thread,
// so a rebuild reuses memory already in use instead of fresh pages. One set at a time, and only
// while it holds no more than the room a copy may reserve (a sixteenth of an event's bytes); a
// copy keeps of it no more room than a fresh copy would take (`FitRoom`): what an event counts as
// its mesh, and what an element holds after its commit, stay what they were.
std::unique_ptr<cObj3DParts> &SpareParts()
{
  thread_local std::unique_ptr<cObj3DParts> spare;
  return spare;
}

uint64_t StorageBytes(const cObj3DParts &parts)
{
  return parts.vertices.capacity() * sizeof(cMultiVertex3D) + parts.faces.capacity() * sizeof(cMultiFace3D) +
         parts.attractors.capacity() * sizeof(int32_t);
}

bool WithinCopyRoom(uint64_t bytes) { return bytes <= Obj3DEventLimits().bytes / 16; }

// Empty parts for an event's copy: the spare's storage when there is one.
std::unique_ptr<cObj3DParts> NewParts()
{
  std::unique_ptr<cObj3DParts> &spare = SpareParts();
  if (spare && WithinCopyRoom(StorageBytes(*spare)))
    return std::move(spare);
  spare.reset();
  return std::make_unique<cObj3DParts>();
}

void KeepSpare(std::unique_ptr<cObj3DParts> parts)
{
  if (!parts)
    return;
  parts->vertices.clear();
  parts->faces.clear();
  parts->colourStock.clear();
  parts->attractors.clear();
  parts->variables.clear();
  parts->currentColour = -1;
  parts->flags = 0;
  if (WithinCopyRoom(StorageBytes(*parts)))
    SpareParts() = std::move(parts);
}

// A spare vector's room is kept only up to what a fresh copy would take: more would be counted
// against the next element's budget and then held by that element after its commit.
template <class T> void FitRoom(std::vector<T> &v, size_t wanted)
{
  if (v.capacity() > wanted)
    std::vector<T>().swap(v);
}

bool HasOwnVertexIndices(const cMultiFace3D &face, size_t count)
{
  // Read as unsigned, a negative index is at least 2^31, beyond any count that low: one compare
  // an index, and no branch, so that the loop takes several at once.
  const uint32_t limit = count > uint32_t(INT32_MAX) ? uint32_t(INT32_MAX) + 1 : uint32_t(count);
  uint32_t outside = 0;
  for (const int32_t i : face.indices)
    outside |= uint32_t(uint32_t(i) >= limit);
  return outside == 0;
}

} // namespace

cObj3DEventLimits &Obj3DEventLimits()
{
  static cObj3DEventLimits limits;
  return limits;
}

struct cScriptBudget::cImpl {
  cEventBudget budget;
};

cScriptBudget::cScriptBudget(uint64_t maxInstructions) : impl(new cImpl)
{
  impl->budget.maxInstructions = maxInstructions;
}

cScriptBudget::~cScriptBudget() = default;

bool cScriptBudget::Open(cLua &lua)
{
  if (!lua.Open(0xFFFF, BudgetAlloc, &impl->budget))
    return false;
  lua_sethook(lua.State(), BudgetHook, LUA_MASKCOUNT, kHookPeriod);
  return true;
}

void cScriptBudget::Lift(lua_State *L)
{
  impl->budget.unlimited = true;
  if (L)
    lua_sethook(L, nullptr, 0, 0);
}

bool cScriptBudget::MemoryExceeded() const { return impl->budget.memoryExceeded; }

namespace {

class cCorpusBudget final : public cCorpusScriptBudget {
public:
  cCorpusBudget() : budget(Obj3DEventLimits().instructions) {}
  bool Open(cLua &lua) override { return budget.Open(lua); }
  void Lift(lua_State *L) override { budget.Lift(L); }

private:
  cScriptBudget budget;
};

} // namespace

std::unique_ptr<cCorpusScriptBudget> MakeCorpusScriptBudget() { return std::make_unique<cCorpusBudget>(); }

int32_t &ScriptedEventNesting() { return gEventNesting; }

cScriptedEventScope::cScriptedEventScope(cAtom *element, uint64_t maxInstructions)
    : budget(maxInstructions), loan(element)
{
  if (gEventNesting >= kObj3DMaxEventDepth || !budget.Open(lua))
    return;
  entered = true;
  ++gEventNesting;
}

cScriptedEventScope::~cScriptedEventScope()
{
  if (entered)
    --gEventNesting;
  budget.Lift(lua.State());
}

bool ScriptIntegralAnswer(lua_State *L, int index, int64_t &out)
{
  if (lua_isinteger(L, index)) {
    out = lua_tointeger(L, index);
    return true;
  }
  if (lua_type(L, index) != LUA_TNUMBER)
    return false;
  const double d = lua_tonumber(L, index);
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
    return false;
  out = int64_t(d);
  return true;
}

int LoadModuleChunk(lua_State *L, const std::string &file, bool precompiled, const std::string &chunkName)
{
  return LoadModule(L, file, precompiled, chunkName);
}

void Obj3DCheckBudget(lua_State *L)
{
  if (cEventBudget *budget = BudgetOf(L))
    CheckMeshBytes(L, *budget);
}

namespace {

// The budget of a state made by cScriptBudget, whether or not its count hook is in place (Ctrl-C
// puts its own there for a while).
cEventBudget *AllocBudgetOf(lua_State *L)
{
  void *ud = nullptr;
  return lua_getallocf(L, &ud) == BudgetAlloc ? static_cast<cEventBudget *>(ud) : nullptr;
}

} // namespace

void ChargeScriptBytes(lua_State *L, uint64_t bytes)
{
  cEventBudget *budget = AllocBudgetOf(L);
  if (!budget || budget->unlimited)
    return;
  if (budget->bytes + budget->meshBytes + bytes > budget->maxBytes) {
    budget->memoryExceeded = true;
    budget->stopped = true;
    luaL_error(L, "not enough memory");
  }
  budget->hostBytes = bytes;
}

bool ScriptBudgetStopped(lua_State *L)
{
  const cEventBudget *budget = L ? AllocBudgetOf(L) : nullptr;
  return budget && budget->stopped;
}

// ---- module paths ------------------------------------------------------------------------------------

namespace {

// What a file or folder is on disk: a change of any of these is another file, or the same one
// written again.
struct cFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t time = 0;
  off_t size = 0;
  bool operator==(const cFileIdentity &) const = default;
};

std::optional<cFileIdentity> IdentityOf(const fs::path &path)
{
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return cFileIdentity{info.st_dev, info.st_ino, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       info.st_size};
}

// A module path found before: the file, and what it and each folder from the program folder down
// to it were then. A name that appears, goes or becomes a link changes its folder's time; a file
// written again changes its own identity: either makes the path found afresh.
struct cResolvedModule {
  std::string file;
  bool precompiled = false;
  std::vector<std::pair<fs::path, cFileIdentity>> identities; // the folders, then the file
};

std::map<std::string, cResolvedModule> &ResolvedModules()
{
  static std::map<std::string, cResolvedModule> resolved;
  return resolved;
}

std::optional<cResolvedModule> RecordResolution(const fs::path &folder, const std::string &file, bool precompiled)
{
  cResolvedModule entry{file, precompiled, {}};
  const fs::path real(file);
  // Times advance by the clock's tick: a change within the last second could leave one unchanged,
  // so an answer that recent is not kept.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t recent = (int64_t(now.tv_sec) - 1) * 1000000000 + now.tv_nsec;
  for (fs::path at = folder; ; ) {
    const std::optional<cFileIdentity> identity = IdentityOf(at);
    if (!identity || identity->time > recent)
      return std::nullopt;
    entry.identities.emplace_back(at, *identity);
    if (at == real)
      break;
    // The next component of the file's path below `at`.
    auto f = real.begin();
    for (auto d = at.begin(); d != at.end(); ++d, ++f)
      ;
    if (f == real.end())
      return std::nullopt;
    at /= *f;
  }
  return entry;
}

bool StillResolved(const cResolvedModule &entry)
{
  return std::all_of(entry.identities.begin(), entry.identities.end(),
                     [](const auto &kept) { return IdentityOf(kept.first) == kept.second; });
}

std::string ResolveModuleFileAnew(const std::string &modulePath, bool &precompiled, bool sourceFirst,
                                  const fs::path &folder);

// The folder made canonical as weakly_canonical makes it (none on failure): an existing folder by
// one realpath, which asks the system for less.
std::optional<fs::path> CanonicalFolder(const std::string &folder)
{
  if (char *real = ::realpath(folder.c_str(), nullptr)) {
    fs::path canonical(real);
    std::free(real);
    return canonical;
  }
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(folder, error);
  if (error)
    return std::nullopt;
  return canonical;
}

// The program folder made canonical, kept with what the folder its path names was then. Used only
// to look a kept answer up, which `StillResolved` then checks from that canonical folder down:
// while the path still names the same folder, unchanged (a folder has one place; a link changed
// to another folder shows as another identity), its canonical form names it too. A path that was
// canonical already is the folder the answer's check reads first.
struct cCanonicalProgramFolder {
  std::string folder;
  cFileIdentity identity;
  fs::path canonical;
  bool same = false; // the path was canonical
};

std::optional<cCanonicalProgramFolder> &KeptProgramFolder()
{
  static std::optional<cCanonicalProgramFolder> kept;
  return kept;
}

// The kept canonical folder of `folder`, when it still holds as said above.
const fs::path *KeptCanonicalFolder(const std::string &folder)
{
  const std::optional<cCanonicalProgramFolder> &kept = KeptProgramFolder();
  if (!kept || kept->folder != folder)
    return nullptr;
  if (kept->same)
    return &kept->canonical;
  const std::optional<cFileIdentity> identity = IdentityOf(folder);
  return identity && *identity == kept->identity ? &kept->canonical : nullptr;
}

// The folder made canonical anew (and kept).
std::optional<fs::path> CanonicalProgramFolder(const std::string &folder)
{
  std::optional<cCanonicalProgramFolder> &kept = KeptProgramFolder();
  kept.reset();
  const std::optional<cFileIdentity> identity = IdentityOf(folder);
  std::optional<fs::path> canonical = CanonicalFolder(folder);
  if (canonical && identity)
    kept = cCanonicalProgramFolder{folder, *identity, *canonical, canonical->string() == folder};
  return canonical;
}

} // namespace

// ResolveModuleFile, with the file's size and time when the resolution read them.
std::string ResolveModuleFileStamped(const std::string &modulePath, bool &precompiled, bool sourceFirst,
                                     std::optional<cFileStamp> &stamp);

std::string ResolveModuleFile(const std::string &modulePath, bool &precompiled, bool sourceFirst)
{
  std::optional<cFileStamp> stamp;
  return ResolveModuleFileStamped(modulePath, precompiled, sourceFirst, stamp);
}

std::string ResolveModuleFileStamped(const std::string &modulePath, bool &precompiled, bool sourceFirst,
                                     std::optional<cFileStamp> &stamp)
{
  stamp.reset();
  precompiled = false;
  const std::string &programFolder = ProgramFolder();
  auto &resolved = ResolvedModules();
  auto keyOf = [&](const fs::path &folder) { return folder.string() + '\0' + (sourceFirst ? '1' : '0') + modulePath; };
  auto answer = [&](const cResolvedModule &entry) {
    precompiled = entry.precompiled;
    const cFileIdentity &file = entry.identities.back().second; // the file comes last
    stamp = cFileStamp{file.time, uintmax_t(file.size)};
    return entry.file;
  };
  // A kept answer that still holds, below the kept canonical folder: the path names the same
  // folder, and the answer's file is inside it (it was found below the key's folder).
  if (const fs::path *kept = KeptCanonicalFolder(programFolder))
    if (const auto it = resolved.find(keyOf(*kept)); it != resolved.end() && StillResolved(it->second))
      return answer(it->second);
  // Anything else: the folder made canonical anew, a kept answer that no longer holds found again.
  const std::optional<fs::path> canonical = CanonicalProgramFolder(programFolder);
  if (!canonical)
    return {};
  const std::string key = keyOf(*canonical);
  if (const auto it = resolved.find(key); it != resolved.end()) {
    if (StillResolved(it->second))
      return answer(it->second);
    resolved.erase(it);
  }
  const fs::path &folder = *canonical;
  std::string file = ResolveModuleFileAnew(modulePath, precompiled, sourceFirst, folder);
  if (!file.empty())
    if (std::optional<cResolvedModule> entry = RecordResolution(folder, file, precompiled))
      resolved[key] = std::move(*entry);
  return file;
}

namespace {

std::string ResolveModuleFileAnew(const std::string &modulePath, bool &precompiled, bool sourceFirst,
                                  const fs::path &folder)
{
  precompiled = false;
  std::string path = modulePath;
  std::replace(path.begin(), path.end(), '\\', '/');
  while (!path.empty() && path.front() == '/')
    path.erase(path.begin());
  if (path.empty() || path.find('\0') != std::string::npos)
    return {};
  for (const auto &part : fs::path(path))
    if (part == "..")
      return {};
  auto accept = [&](const std::string &name) -> std::string {
    // Module names come from Windows documents: letter case does not count.
    const std::optional<fs::path> found = mdlt::FindFileNoCase(folder, name);
    if (!found)
      return {};
    const fs::path candidate = *found;
    std::error_code e;
    if (!fs::is_regular_file(candidate, e))
      return {};
    const fs::path real = fs::canonical(candidate, e);
    if (e || !InsideFolder(real, folder))
      return {};
    return real.string();
  };
  if (path.find('.') != std::string::npos)
    return accept(path);
  if (sourceFirst)
    if (std::string file = accept(path + ".LUA"); !file.empty())
      return file;
  if (std::string file = accept(path + ".OUT"); !file.empty()) {
    precompiled = true;
    return file;
  }
  return sourceFirst ? std::string() : accept(path + ".LUA");
}

} // namespace

void ClearModuleCache()
{
  ModuleCache().clear();
  ResolvedModules().clear();
  KeptProgramFolder().reset();
}

// ---- construction ------------------------------------------------------------------------------------

cAtomLuaObj3D::cAtomLuaObj3D() = default;
cAtomLuaObj3D::~cAtomLuaObj3D() = default;

cAtomLuaObj3D *cAtomLuaObj3D::Create(const std::string &module, const std::string &object, const cMatrix3D *matrix)
{
  auto *element = new cAtomLuaObj3D;
  element->modulePath = module;
  element->objectName = object;
  if (matrix) {
    element->m_matrix = *matrix;
    element->UpdateSize();
  }
  // An element made by a module during its event leaves that event's build state alone.
  if (gEventNesting == 0)
    ResetObj3DBuilder();
  return element;
}

void cAtomLuaObj3D::UpdateSize() { Matrix3DGetScale(m_matrix, size); }

void cAtomLuaObj3D::SetSize(const float wanted[3])
{
  UpdateSize();
  cMatrix3D scale;
  Matrix3DScale(scale, wanted[0] / size[0], wanted[1] / size[1], wanted[2] / size[2]);
  Matrix3DPreMultiply(m_matrix, scale);
  flags = MatrixIsMirroring(m_matrix.m) ? (flags | kFlagMirrored) : (flags & ~kFlagMirrored);
  UpdateSize();
}

void cAtomLuaObj3D::StartCopy()
{
  std::unique_ptr<cObj3DParts> parts = NewParts();
  FitRoom(parts->vertices, vertices.size());
  FitRoom(parts->faces, faces.size());
  FitRoom(parts->colourStock, colourStock.size());
  FitRoom(parts->attractors, attractors.size());
  parts->vertices = vertices;
  parts->faces = faces;
  parts->colourStock = colourStock;
  parts->attractors = attractors;
  parts->currentColour = currentColour;
  parts->variables = variables;
  parts->flags = objFlags;
  draft = std::move(parts);
}

cObj3DView cAtomLuaObj3D::Clear(bool keepStock, bool keepVariables)
{
  if (eventDepth > 0 && !draft) {
    std::unique_ptr<cObj3DParts> parts = NewParts();
    FitRoom(parts->colourStock, keepStock ? colourStock.size() : 0);
    FitRoom(parts->attractors, 0);
    if (keepStock)
      parts->colourStock = colourStock;
    if (keepVariables)
      parts->variables = variables;
    parts->flags = objFlags;
    // A rebuild most often makes as many vertices and faces as the mesh it replaces: room for
    // them from the start, unless that would take a large part of the event's bytes.
    const bool reserve =
        vertices.size() * sizeof(cMultiVertex3D) + faces.size() * sizeof(cMultiFace3D) <= Obj3DEventLimits().bytes / 16;
    FitRoom(parts->vertices, reserve ? vertices.size() : 0);
    FitRoom(parts->faces, reserve ? faces.size() : 0);
    if (reserve) {
      parts->vertices.reserve(vertices.size());
      parts->faces.reserve(faces.size());
    }
    draft = std::move(parts);
    return Read();
  }
  cObj3DView parts = Write();
  parts.vertices.clear();
  parts.faces.clear();
  parts.attractors.clear();
  parts.currentColour = -1;
  if (!keepStock)
    parts.colourStock.clear();
  if (!keepVariables)
    parts.variables.clear();
  return parts;
}

int32_t cAtomLuaObj3D::CheckFaces(cObj3DView parts)
{
  const size_t count = parts.vertices.size();
  const auto bad = std::remove_if(parts.faces.begin(), parts.faces.end(),
                                  [&](const cMultiFace3D &f) { return !HasOwnVertexIndices(f, count); });
  const int32_t dropped = int32_t(parts.faces.end() - bad);
  parts.faces.erase(bad, parts.faces.end());
  std::erase_if(parts.attractors, [&](int32_t i) { return i < 0 || size_t(i) >= count; });
  if (dropped > 0) {
    TracePrintf("LOBJ3D %s (%s): %d face(s) naming absent vertices dropped\n", modulePath.c_str(),
                objectName.c_str(), int(dropped));
    Dump();
    if (!gIndexMessageShown && QCoreApplication::instance()) {
      gIndexMessageShown = true;
      // Shown once control is back in the event loop, never from inside a drawing or a script.
      mdlt::win::RunLater([] { mdlt::ShowMessageBox("Index out of range", "error", mdlt::MB_OK | mdlt::MB_ICONERROR); });
    }
  }
  return dropped;
}

// ---- protocol ----------------------------------------------------------------------------------------

void cAtomLuaObj3D::Dump()
{
  cAtomMulti3D::Dump();
  TracePrintf("Source = %s\n", modulePath.c_str());
  TracePrintf("Object = %s\n", objectName.c_str());
  TracePrintf("Flags = %u\n", objFlags);
  TracePrintf("Variable count = %d\n{\n", int(variables.size()));
  for (const auto &[name, value] : variables)
    TracePrintf("   %s = %s\n", name.c_str(), value.c_str());
  TracePrintf("}\n");
}

cAtom *cAtomLuaObj3D::Clone() const
{
  auto *copy = new cAtomLuaObj3D;
  copy->CopyFrom(*this);
  copy->objFlags = objFlags;
  copy->modulePath = modulePath;
  copy->objectName = objectName;
  copy->variables = variables;
  std::copy(size, size + 3, copy->size);
  copy->onTransfoPresent = onTransfoPresent;
  copy->modifyPresent = modifyPresent;
  return copy;
}

bool cAtomLuaObj3D::HasMixedMaterials()
{
  bool clear = material.IsTransparent(), opaque = !clear;
  for (const cColor3D &c : colourStock)
    (c.IsTransparent() ? clear : opaque) = true;
  return clear && opaque;
}

bool cAtomLuaObj3D::Save(cVirtualArc &arc)
{
  if (!cAtomMulti3D::Save(arc) || !arc.WriteValue(uint8_t(kRecordMarker)) || !arc.WriteValue(int32_t(objFlags)) ||
      !arc.WriteString(modulePath) || !arc.WriteString(objectName) || !arc.WriteValue(int32_t(variables.size())))
    return false;
  for (const auto &[name, value] : variables)
    if (!arc.WriteString(name) || !arc.WriteString(value))
      return false;
  return true;
}

bool cAtomLuaObj3D::Load(cVirtualArc &arc)
{
  variables.clear();
  onTransfoPresent = modifyPresent = 1;
  uint8_t marker = 0;
  int32_t storedFlags = 0, count = 0;
  if (!cAtomMulti3D::Load(arc) || !arc.ReadValue(marker) || marker != kRecordMarker || !arc.ReadValue(storedFlags) ||
      !arc.ReadStdString(modulePath, kMaxModulePath) || !arc.ReadStdString(objectName, kMaxObjectName) ||
      !arc.ReadValue(count) || count < 0 || !arc.HasBytes(uint64_t(count) * 2))
    return false;
  objFlags = uint32_t(storedFlags);
  for (int32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!arc.ReadStdString(name, kMaxVariableName) || !arc.ReadStdString(value, kMaxVariableValue))
      return false;
    variables[name] = std::move(value); // a repeated name keeps the later value
  }
  UpdateSize();
  return true;
}

namespace {

// A proper rigid motion: unit rows within 0.001 and row 2 = row 0 x row 1 (no mirroring).
bool IsProperRigid(const cMatrix3D &t)
{
  for (int r = 0; r < 3; ++r) {
    const double len = std::sqrt(t(r, 0) * t(r, 0) + t(r, 1) * t(r, 1) + t(r, 2) * t(r, 2));
    if (std::fabs(len - 1.0) > 0.001)
      return false;
  }
  const double cx = t(0, 1) * t(1, 2) - t(0, 2) * t(1, 1);
  const double cy = t(0, 2) * t(1, 0) - t(0, 0) * t(1, 2);
  const double cz = t(0, 0) * t(1, 1) - t(0, 1) * t(1, 0);
  const double sx = cx + t(2, 0), sy = cy + t(2, 1), sz = cz + t(2, 2);
  return std::fabs(std::sqrt(sx * sx + sy * sy + sz * sz) - 2.0) <= 0.01;
}

} // namespace

void cAtomLuaObj3D::Transform3D(const cMatrix3D &transform)
{
  if (objFlags & kFlagRigid) {
    if (IsProperRigid(transform))
      cAtomMulti3D::Transform3D(transform);
    return;
  }
  cAtomMulti3D::Transform3D(transform);
  if (!Matrix3DHasUnitAxes(transform))
    CallOnTransfo();
}

void cAtomLuaObj3D::Draw(uint32_t drawFlags)
{
  if (vertices.empty() || faces.empty()) {
    cAtomMat3D::Draw(drawFlags);
    return;
  }
  cGlTrapCall *trap = CurrentTrap;
  if (!trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  const int32_t mode = CurrentDrawMode;
  const bool shaded =
      mode >= kModeLit && mode != kModePrimitiveCapture && !(mode == kModeFunction && (CurrentDrawFlags & 1));
  const bool selectsMaterials = shaded || mode == kModePrimitiveCapture;
  if (shaded) {
    trap->SetTwoSided(true);
    trap->SetFrontFaceCW((flags & kFlagMirrored) != 0);
  }
  const int32_t pass = TransparencyPass;
  auto outOfPass = [&](const cColor3D &m) { return pass == 1 ? m.IsTransparent() : pass == 2 && !m.IsTransparent(); };
  trap->SetMaterial(&material, false);
  bool skip = outOfPass(material);
  trap->SetVertexArray({reinterpret_cast<const float *>(vertices.data()), int32_t(vertices.size())});
  int32_t lastColour = -1;
  for (const cMultiFace3D &face : faces) {
    int32_t kind = face.kind;
    if (shaded) {
      if (kind == -9 || (kind >= 0 && kind < 4))
        continue;
      kind = kind < 0 ? -kind : kind;
    } else if (kind < 0) {
      if (kind != -9)
        continue;
      kind = 9;
    }
    if (kind > 9 || face.indices.empty())
      continue;
    if (selectsMaterials && face.colour != lastColour) {
      lastColour = face.colour;
      const cColor3D &m = GetStockColor(face.colour);
      skip = outOfPass(m);
      if (!skip)
        trap->SetMaterial(&m, false);
    }
    if (skip || !HasOwnVertexIndices(face, vertices.size()))
      continue;
    trap->DrawElements(kind, int32_t(face.indices.size()), reinterpret_cast<const uint32_t *>(face.indices.data()));
  }
  if (shaded) {
    trap->SetFrontFaceCW(false);
    trap->SetTwoSided(false);
  }
  trap->PopMatrix();
}

// ---- events ------------------------------------------------------------------------------------------

bool PushModuleEvent(cLua &lua, const std::string &modulePath, const std::string &objectName, const char *event,
                     const cModuleEventTexts &texts)
{
  lua_State *L = lua.State();
  bool precompiled = false;
  std::optional<cFileStamp> stamp;
  const std::string file = ResolveModuleFileStamped(modulePath, precompiled, false, stamp);
  const std::string chunkName = "@" + modulePath;
  int status = file.empty() ? (lua_pushfstring(L, "cannot open module '%s' below the program folder", modulePath.c_str()),
                               LUA_ERRFILE)
                            : LoadModule(L, file, precompiled, chunkName, stamp ? &*stamp : nullptr);
  if (status == LUA_OK)
    status = LuaDoCall(L, 0, 1);
  if (LuaReport(L, status) != LUA_OK)
    return false;
  LuaDebugPrintf(texts.call, event, objectName.c_str(), modulePath.c_str());
  if (!lua_istable(L, -1)) {
    LuaDebugPrintf(texts.notTable, modulePath.c_str());
    lua_pop(L, 1);
    return false;
  }
  lua_pushlstring(L, objectName.data(), objectName.size());
  if (lua_rawget(L, -2) != LUA_TTABLE) {
    LuaDebugPrintf(texts.noObject, objectName.c_str(), modulePath.c_str());
    lua_pop(L, 2);
    return false;
  }
  lua_pushstring(L, event);
  if (lua_rawget(L, -2) != LUA_TFUNCTION) {
    LuaDebugPrintf(texts.noEvent, modulePath.c_str(), objectName.c_str(), event);
    lua_pop(L, 3);
    return false;
  }
  lua_replace(L, -3);
  lua_pop(L, 1);
  return true;
}

bool cAtomLuaObj3D::PushEvent(cLua &lua, const char *event)
{
  if (objectName.empty())
    return false;
  static const cModuleEventTexts kTexts{
      "Call function '%s(atom)' for '%s' in '%s'",
      "The module '%s' must return a table of available objects tables.",
      "Field '%s' absent in returned interface table '%s'\n",
      "Lua object in file '%s': type '%s' : %s(...) function not found\n",
  };
  return PushModuleEvent(lua, modulePath, objectName, event, kTexts);
}

namespace {
// Pushes the reference of the element given as a light userdata (RunEvent's protected push).
int PushLentElement(lua_State *L)
{
  LuaPushLentAtom(L, static_cast<cAtom *>(lua_touserdata(L, 1)));
  return 1;
}
} // namespace

int64_t cAtomLuaObj3D::RunEvent(Event event, bool &ok)
{
  ok = false;
  static const char *const kNames[] = {"OnTransfo", "CanModify", "OnModify"};
  static const char *const kFixedLines[] = {"LOBJ3D:OnTransfo error\n", "LOBJ3D:CanModify error\n",
                                            "LOBJ3D:OnModify error\n"};
  const char *name = kNames[int(event)];
  if (gEventNesting >= kObj3DMaxEventDepth) {
    TracePrintf("%s", kFixedLines[int(event)]);
    TracePrintf("LOBJ3D %s (%s): %s refused: more than %d events nested\n", modulePath.c_str(), objectName.c_str(),
                name, int(kObj3DMaxEventDepth));
    return 0;
  }
  // The outermost event runs in the kept state brought back to just opened; a nested one opens
  // its own.
  cEventBudget ownBudget;
  cKeptState &keptState = KeptEventState();
  lua_State *kept = keptState.Take();
  cEventBudget &budget = kept ? keptState.Budget() : ownBudget;
  budget.element = this;
  if (event == Event::CanModify)
    budget.maxInstructions = Obj3DEventLimits().canModifyInstructions;
  // Lent until its state is closed (below, after the event): a finaliser run by the close still
  // finds it in use.
  cAtomLoan loan(this);
  cLua ownState, keptWrapper(kept);
  cLua &lua = kept ? keptWrapper : ownState;
  if (!kept && !lua.Open(0xFFFF, BudgetAlloc, &budget))
    return 0;
  struct cGiveBack {
    cKeptState *state;
    ~cGiveBack()
    {
      if (state)
        state->Give();
    }
  } giveBack{kept ? &keptState : nullptr};
  lua_State *L = lua.State();
  // The steps are counted (a count hook slows every instruction) once the event has run as long
  // as the Escape watch waits before its look: a rebuild takes far less, a module stuck in a loop
  // is then stopped by Escape or after the event's instructions. The mesh's bytes are checked by
  // the commands that add to it, the state's by its allocator.
  struct cLongCallCount {
    lua_State *state;
    explicit cLongCallCount(lua_State *L) : state(L) { LuaSetLongCallHook(L, BudgetHook, kHookPeriod); }
    ~cLongCallCount()
    {
      LuaSetLongCallHook(state, nullptr, 0);
      lua_sethook(state, nullptr, 0, 0);
    }
  } longCallCount(L);

  // A nested event keeps the outer one's build state.
  std::optional<cObj3DBuildState> outer;
  if (gEventNesting > 0)
    outer = Obj3DBuild();
  const bool outermostOfElement = eventDepth == 0;
  ++gEventNesting;
  ++eventDepth;
  if (event == Event::Transfo)
    ++rebuildDepth;
  int64_t answer = 0;
  std::string failure;
  bool found = false;
  try {
    found = PushEvent(lua, name);
    int32_t &present = event == Event::Transfo ? onTransfoPresent : modifyPresent;
    present = found ? 1 : 0;
    if (found) {
      LuaDebugPrintf("'%s' found", name);
      if (event != Event::CanModify)
        ResetObj3DBuilder();
      // The state closes with the event, and the element is lent to it meanwhile. Its reference
      // is made within the event's bytes, in a protected call: a module that left no room for it
      // fails its event instead of ending the program.
      lua_pushcfunction(L, PushLentElement);
      lua_pushlightuserdata(L, static_cast<cAtom *>(this));
      int status = lua_pcall(L, 1, 1, 0);
      if (status == LUA_OK)
        status = LuaDoCall(L, 1, event == Event::Transfo ? 0 : 1);
      else
        lua_remove(L, -2); // the event's function: its message stays
      if (status != LUA_OK) {
        failure = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
        // The message alone: the traceback of the event's state says nothing of the module.
        if (const size_t at = failure.find("\nstack traceback:"); at != std::string::npos)
          failure.erase(at);
        if (budget.memoryExceeded && failure.find("not enough memory") == std::string::npos)
          failure += " (not enough memory)";
        lua_pop(L, 1);
      } else if (event == Event::CanModify) {
        if (lua_type(L, -1) == LUA_TBOOLEAN)
          answer = lua_toboolean(L, -1);
        else
          failure = "CanModify - return a non boolean";
        lua_pop(L, 1);
      } else if (event == Event::Modify) {
        if (lua_type(L, -1) == LUA_TBOOLEAN)
          answer = lua_toboolean(L, -1);
        else if (lua_type(L, -1) == LUA_TNUMBER)
          answer = lua_isinteger(L, -1) ? int64_t(lua_tointeger(L, -1)) : int64_t(lua_tonumber(L, -1));
        else
          failure = std::string("bad argument #1 to 'OnModify' (boolean expected, got ") + luaL_typename(L, -1) + ")";
        lua_pop(L, 1);
      }
    }
  } catch (const std::exception &e) {
    failure = e.what();
  }
  --gEventNesting;
  --eventDepth;
  if (event == Event::Transfo)
    --rebuildDepth;
  if (outer)
    Obj3DBuild() = *outer;
  budget.unlimited = true;
  lua_sethook(L, nullptr, 0, 0);
  LuaSetLongCallHook(L, nullptr, 0);
  if (!found) {
    if (outermostOfElement)
      KeepSpare(std::move(draft));
    return 0;
  }
  if (!failure.empty()) {
    TracePrintf("%s", kFixedLines[int(event)]);
    const std::string message = "LOBJ3D " + modulePath + " (" + objectName + "): " + name + " failed: " + failure +
                                " - previous mesh kept";
    lua_pushlstring(L, message.data(), message.size());
    LuaReport(L, LUA_ERRRUN);
    if (outermostOfElement)
      KeepSpare(std::move(draft));
    return 0;
  }
  if (outermostOfElement && draft) {
    std::unique_ptr<cObj3DParts> built = std::move(draft);
    vertices.swap(built->vertices);
    faces.swap(built->faces);
    colourStock.swap(built->colourStock);
    attractors.swap(built->attractors);
    currentColour = built->currentColour;
    variables.swap(built->variables);
    objFlags = built->flags;
    KeepSpare(std::move(built)); // the replaced mesh's storage
    CheckFaces(Own());
  }
  ok = true;
  return answer;
}

void cAtomLuaObj3D::CallOnTransfo()
{
  flags = MatrixIsMirroring(m_matrix.m) ? (flags | kFlagMirrored) : (flags & ~kFlagMirrored);
  UpdateSize();
  if (onTransfoPresent == 0 && !LuaDebugEnabled())
    return;
  bool ok = false;
  RunEvent(Event::Transfo, ok);
}

bool cAtomLuaObj3D::CanModify(int32_t, intptr_t)
{
  if (modifyPresent == 0 && !LuaDebugEnabled())
    return false;
  bool ok = false;
  const int64_t answer = RunEvent(Event::CanModify, ok);
  return ok && answer != 0;
}

int32_t cAtomLuaObj3D::Edit(void *, void *)
{
  bool ok = false;
  const int64_t answer = RunEvent(Event::Modify, ok);
  if (!ok)
    return 0;
  if (answer < 0)
    return -1; // the caller rebuilds every element of the kind
  return answer != 0 ? 1 : 0;
}

int cAtomLuaObj3D::LuaMethod(lua_State *state, const char *name)
{
  if (const int pushed = Obj3DPushMethod(state, name)) {
    LuaAtomNoteClassMethod(lua_tocfunction(state, -1)); // found by the name alone
    return pushed;
  }
  return cAtomMulti3D::LuaMethod(state, name);
}

int cAtomLuaObj3D::LuaProperty(lua_State *state, const char *name)
{
  int results = 0;
  if (name && Obj3DRunCommand(state, *this, name, results))
    return results;
  return cAtomMulti3D::LuaProperty(state, name);
}
