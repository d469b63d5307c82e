// The studio's own DXF reader: LINE, POLYLINE (VERTEX, SEQEND), LWPOLYLINE, 3DFACE and INSERT
// entities of an ASCII DXF file become line, polygon and grid elements collected in one group;
// blocks are kept aside and placed by the inserts once the whole file is read.
#pragma once

#include "cVertex.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class cAtom;
class cAtomList;

// The keywords a value line is compared with (case-sensitive, whole line); -1 for any other text.
enum DxfKeyword : int {
  kDxfNone = -1,
  kDxfSection = 0,
  kDxfHeader,
  kDxfTables,
  kDxfBlocks,
  kDxfEntities,
  kDxfEndsec,
  kDxfEof,
  kDxfTable,
  kDxfEndtab,
  kDxfBlock,
  kDxfEndblk,
  kDxfAcadver,
  kDxfAngdir,
  kDxfLine,
  kDxfPolyline,
  kDxf3DFace,
  kDxfVertex,
  kDxfInsert,
  kDxfCircle,
  kDxfArc,
  kDxfSeqend,
  kDxfLwPolyline,
  kDxfCodepage,
};
DxfKeyword DxfKeywordOf(std::string_view text);

// A point as the file gives it (map coordinates need doubles); `flags` 0x8000 starts a separate
// segment of a line batch.
struct DxfVertex {
  double x = 0, y = 0, z = 0;
  uint16_t flags = 0;
};

// How a large ENTITIES section is cut into pieces read side by side (DxfImportPieces.cpp). Every
// import takes the defaults; tests force small pieces so that a small text reaches the cuts.
struct DxfPieceSizes {
  size_t least = size_t(1) << 20;   // a piece is at least this long
  size_t window = size_t(64) << 10; // a cut lies this near its share's start, or is not made
  size_t pieces = 0;                // at most this many; 0: one for each core, at most 8
  // A later piece holding more events or points than this gives up where its next object begins
  // (the reading goes on from there at once): the pieces together hold no more than one reading.
  size_t events = size_t(1) << 20;
  size_t vertices = 4000000 / 8;
};

// The format reader over a stream: group-code/value pairs, sections and entities. The element
// builders are virtual; this class answers 1 to each and traces nothing.
class DxfFileIn {
public:
  static constexpr int kMaxLineBatch = 255; // corners of consecutive LINEs gathered in one batch
  static constexpr int kLineLength = 512;   // a value line holds at most 511 characters

  explicit DxfFileIn(std::unique_ptr<std::istream> stream);
  virtual ~DxfFileIn();
  DxfFileIn(const DxfFileIn &) = delete;
  DxfFileIn &operator=(const DxfFileIn &) = delete;

  // The sections in file order (a missing HEADER means the defaults); false when ENTITIES is
  // missing or a read fails in HEADER or ENTITIES (what was read before stays).
  bool ReadSections();

  virtual int InsertBlock(const std::string &name, const DxfVertex &point, const DxfVertex &scales, double rotation);
  virtual int AddLines(int count, const DxfVertex *vertices);
  virtual int AddPolyline(int count, const DxfVertex *vertices, bool closed);
  // `columns` is the row length (the vertex at that index ends the first row).
  virtual int AddPolygonMesh(int count, const DxfVertex *vertices, int columns);
  virtual int Reserved() { return 1; }
  virtual int EndBlock();
  // `blockName` and `blockBase` hold the BLOCK's name and base point.
  virtual int BeginBlock();
  // An entity of the kind left out (an entity this reader does not read, or one it refused).
  virtual void LeaveOut(const std::string &kind);
  virtual void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));

  int angleDirection = 0;     // $ANGDIR: 0 counter-clockwise, else clockwise (user input only)
  std::string fileVersion;    // $ACADVER
  std::string codePage;       // $DWGCODEPAGE
  int inBlock = 0;            // 1 while the BLOCKS section is read
  std::string name;           // the current name (group 2)
  std::string blockName;      // the name pair of the BLOCK being read
  DxfVertex blockBase;        // its base point (groups 10, 20, 30)
  int64_t arcSegments = 0;    // LWPOLYLINE and POLYLINE spans with a bulge, read as straight spans
  int piecesRead = 0;         // the pieces of ENTITIES read side by side and handed on (0: read as one)
  int blockPiecesRead = 0;    // the same for BLOCKS
  DxfPieceSizes pieceSizes;   // set before ReadSections

protected:
  bool ReadTextLine();
  int ReadPair();
  // Codes every entity reader passes over (2 after it became the current name).
  bool SkipCommonCode(int code);
  // The pairs of the entity at hand up to the code-0 pair that begins the next object, each one
  // not passed over (SkipCommonCode) handed to `use`; -1 on a read failure, else 0.
  template <class Use> int ReadEntityPairs(Use &&use);
  // Each answers 0 at the code-0 pair that begins the next object, -1 on a read failure.
  int ReadLineEntity();
  int ReadPolyline();
  int ReadLwPolyline();
  int Read3DFace();
  int ReadInsert();
  int SkipEntity();
  // Reads the entity at the current code-0 pair: 0 at the next code-0 pair, -1 on a read failure,
  // 1 when the pair begins no entity.
  int ReadEntityAt();
  bool ReadHeader();
  // The objects of the BLOCKS (`blocks`) or ENTITIES section up to its end: false on a read
  // failure.
  bool ReadObjects(bool blocks);
  // The value as a coordinate; marks the entity bad when it is no number a float can hold.
  double Coordinate();
  // Until the code-0 pair ENDSEC (or EOF); false on a read failure.
  bool SkipSection();
  // The ENTITIES section as ReadObjects(false) reads it, a large one cut into pieces read side by
  // side (DxfImportPieces.cpp): what the builders are handed, and in which order, stays the same.
  bool ReadEntities();
  // The BLOCKS section as ReadObjects(true) reads it, a large one in pieces cut where a BLOCK begins.
  bool ReadBlocks();
  // Reads the text [from, to) of another reader's whole text, which must outlive this one.
  void ReadWithin(const char *whole, size_t from, size_t to);
  // The rest of the stream into the buffer (the whole text then lies in [at, end)); false, with
  // nothing lost, when it cannot be measured, is shorter than `least` or longer than `most` bytes,
  // or grows while read.
  bool LoadRest(size_t least, size_t most);

  std::unique_ptr<std::istream> in;
  char value[kLineLength] = {};
  size_t valueLength = 0;
  int code = 0;
  int intValue = 0;
  DxfKeyword keyword = kDxfNone;
  double doubleValue = 0;
  std::vector<DxfVertex> vertices;
  int64_t traceLines = 0;
  bool badValue = false; // a coordinate of the entity being read is no number
  // Where the pair at hand begins in the text (`text` + `pairStart`).
  size_t pairStart = 0;
  // A piece's end: ReadObjects answers true, `stopped` set, when the object it would dispatch next
  // begins here (or once `cancel` is set, or `Overfull()` answers true there).
  size_t stopAt = SIZE_MAX;
  bool stopped = false;
  const std::atomic<bool> *cancel = nullptr;
  virtual bool Overfull() const { return false; }
  const char *text = nullptr; // the text read: the buffer's, or another reader's whole text
  size_t at = 0, end = 0;
  bool ended = false;

private:
  bool Fill();
  bool ReadInPieces(bool blocks);
  std::unique_ptr<char[]> buffer;
  size_t room = 0; // the buffer's size
};

// Builds the elements into the caller's group (not owned): the entities in reverse file order.
// Blocks (named by their BLOCK's group 2, drawn about their base point) are built when first
// inserted, after the whole file is read; an INSERT places a clone scaled, turned about Z and
// moved. A drawing lying far from the origin is moved near it (the move is said in the report).
// Inserts are bounded: a nesting depth, and a budget of elements and vertices made by the whole
// import (an insert that would pass it is refused and said).
class DxfFileIn3D : public DxfFileIn {
public:
  static constexpr int kMaxInsertDepth = 16;
  static constexpr int64_t kElementBudget = 200000;
  static constexpr int64_t kVertexBudget = 4000000;
  // A drawing whose extent lies this far from the origin on an axis is moved near it.
  static constexpr double kFarAway = 1e5;

  // Performs the whole import; a file that cannot be opened or read leaves its reason in `error`
  // (the reader opens no box: the command that asked for the import says it).
  DxfFileIn3D(cAtomList *result, const std::string &path);
  // The same over a stream (no message names a file).
  DxfFileIn3D(cAtomList *result, std::unique_ptr<std::istream> stream, const std::string &shownName,
              const DxfPieceSizes &pieces = {});
  ~DxfFileIn3D() override;

  int InsertBlock(const std::string &name, const DxfVertex &point, const DxfVertex &scales, double rotation) override;
  int AddLines(int count, const DxfVertex *vertices) override;
  int AddPolyline(int count, const DxfVertex *vertices, bool closed) override;
  int AddPolygonMesh(int count, const DxfVertex *vertices, int columns) override;
  int Reserved() override { return 0; }
  int EndBlock() override;
  int BeginBlock() override;
  void LeaveOut(const std::string &kind) override;
  void Trace(const char *format, ...) override __attribute__((format(printf, 2, 3)));
  virtual void AddElement(cAtom *element);

  // What the user is told after a read: the entities left out by kind, the inserts refused and
  // the move towards the origin; empty when there is nothing to say.
  std::string Report() const;

  bool succeeded = false;
  std::string error; // why the file could not be opened or read whole; empty after a good read
  // Elements and vertices made by the import (blocks, clones and the result), bounding the inserts.
  int64_t heldElements = 0, heldVertices = 0;
  // What was subtracted from every point of the drawing (zero for a drawing near the origin).
  DxfVertex offset;

private:
  // A growing array of plain records (no constructors or destructors to run when they move): it
  // grows through realloc, which moves a long array by remapping its pages instead of copying them
  // into fresh memory, so that each record's memory is touched about once.
  template <class T> class Records {
  public:
    Records() = default;
    ~Records() { std::free(at); }
    Records(const Records &) = delete;
    Records &operator=(const Records &) = delete;
    size_t size() const { return count; }
    const T *data() const { return at; }
    T *begin() { return at; }
    T *end() { return at + count; }
    const T *begin() const { return at; }
    const T *end() const { return at + count; }
    T &operator[](size_t i) { return at[i]; }
    const T &operator[](size_t i) const { return at[i]; }
    // A new record at the end, its members at their defaults.
    T &emplace_back()
    {
      Reserve(count + 1);
      return *new (at + count++) T{};
    }
    void push_back(const T &record) { emplace_back() = record; }
    // Room for `n` more records at the end, for the caller to write whole; answers the first.
    T *extend(size_t n)
    {
      Reserve(count + n);
      T *to = at + count;
      count += n;
      return to;
    }
    // Copies `n` records to the end; answers where they now lie.
    T *append(const T *first, size_t n)
    {
      Reserve(count + n);
      T *to = at + count;
      if (n)
        std::memcpy(static_cast<void *>(to), first, n * sizeof(T));
      count += n;
      return to;
    }

  private:
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    void Reserve(size_t wanted)
    {
      if (wanted <= room)
        return;
      const size_t grown = std::max<size_t>({wanted, 2 * room, 16});
      if (grown > SIZE_MAX / sizeof(T))
        throw std::bad_alloc();
      void *moved = std::realloc(static_cast<void *>(at), grown * sizeof(T));
      if (!moved)
        throw std::bad_alloc();
      at = static_cast<T *>(moved);
      room = grown;
    }
    T *at = nullptr;
    size_t count = 0, room = 0;
  };

  struct Item {
    enum Kind : uint8_t { kLines, kOpen, kClosed, kMesh, kInsert } kind;
    int columns;
    size_t first, count; // vertices (a block's in `aboutBase`); an insert's index in `inserts`
  };
  // A name kept in `names`: its first byte, its length, and the hash of its key (the name
  // upper-cased, as the inserts look it up), worked out while the name is read.
  struct NameAt {
    size_t first = 0;
    uint32_t length = 0; // a name is one value line: at most 511 bytes
    uint32_t keyHash = 0;
  };
  // A point or a scale without the flags of a vertex (records of many blocks and inserts stay small).
  struct Point3 {
    double x = 0, y = 0, z = 0;
  };
  struct Insert {
    NameAt name;
    Point3 point, scales;
    double rotation;
    int64_t block; // in `blockList`; -1 for a name no block has
  };
  struct Items {
    std::vector<DxfVertex> vertices; // the entities' points as the file gives them
    // The blocks' points as their elements hold them, about their block's base (in `blockItems`
    // only: where a block lies in the drawing does not move them, and they take half the room).
    Records<cVertex3D> aboutBase;
    Records<Item> items;
    Records<Insert> inserts;
  };
  struct Box {
    double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
    bool Empty() const { return low[0] > high[0]; }
    void Add(double x, double y, double z)
    {
      const double p[3] = {x, y, z};
      for (int a = 0; a < 3; ++a) {
        low[a] = std::min(low[a], p[a]);
        high[a] = std::max(high[a], p[a]);
      }
    }
  };
  struct Weights {
    int depth = 0; // the deepest insert nesting
    int64_t elements = 0, vertices = 0;
  };
  enum Progress : uint8_t { kNotYet, kOnTheWay, kDone };
  // Where a block's entities lie in `blockItems` (a block's entities come one after another).
  struct Span {
    size_t first = 0, end = 0;
  };
  struct Block {
    // The fields each walk of the blocks reads first come first.
    NameAt name; // in `names`, followed there by the name upper-cased (as the inserts look it up) and a NUL
    Span items, inserts;
    // The insert items naming it that are not yet placed: the last one takes the group itself
    // instead of a copy.
    int64_t unplaced = 0;
    // Owned; null when it holds nothing, or once its last placement took it.
    cAtomList *group = nullptr;
    Point3 base;
    Weights weight;
    Progress boxProgress = kNotYet, buildProgress = kNotYet;
    // About the base point, inserts included: its own entities' points are added as they are read.
    Box box;
  };
  // The blocks, owning their groups.
  class BlockRecords : public Records<Block> {
  public:
    BlockRecords() = default;
    ~BlockRecords();
    // Blocks holding a group (built and not yet taken by their last placement): none left, and
    // the records need no walk to free them.
    size_t groupsHeld = 0;
  };

  void Run(const std::string &shownName);
  Items *Target();
  void AddItem(Item::Kind kind, int count, const DxfVertex *vertices, int columns);
  // Finishes `root` after every block it inserts (without recursion); `ready` gives a block's
  // progress of this walk.
  template <class Ready, class Finish> void ChildrenFirst(size_t root, Ready ready, Finish finish);
  // Resolves the inserts of `top` (those of the blocks are resolved before) and chooses `offset`.
  void ChooseOffset();
  // The items [first, end) of `items` into `building`, `origin` subtracted from every point.
  void Build(const Items &items, size_t first, size_t end, const Point3 &origin);
  void BuildBlock(size_t block);
  void Place(const Insert &insert, const Point3 &origin);
  void AddWeighed(cAtom *element, int64_t elements, int64_t vertices);
  // Names as the file's code page writes them, in UTF-8.
  std::string DecodedName(const std::string &raw) const;

  std::string_view NameOf(NameAt at) const { return {names.data() + at.first, at.length}; }
  std::string_view KeyOf(const Block &block) const
  {
    return {names.data() + block.name.first + block.name.length, block.name.length};
  }
  // The block whose key is the name `at` upper-cased, the last defined; -1 for none.
  int64_t FindBlock(NameAt at) const;
  // The table of the blocks by their keys.
  void IndexBlocks();

  cAtomList *result;
  Items top;
  Items blockItems; // the entities of every block
  BlockRecords blockList;
  Records<char> names; // the names of the blocks (each followed by its key) and of the inserts
  int readingBlock = -1; // the block whose entities are being read, -1 for none
  // The blocks by their whole names upper-cased (the group's own name is cut): open addressing,
  // at most half full.
  struct BlockSlot {
    uint32_t hash = 0;
    uint32_t held = 0; // the block's index + 1; 0 for a free slot
  };
  // Beyond this many blocks the further ones are dropped (their records alone would take 700 GB).
  static constexpr size_t kMaxBlocks = UINT32_MAX - 1;
  std::vector<BlockSlot> blockSlots;
  std::vector<cVertex3D> buildPoints; // a scratch outline
  int64_t storedVertices = 0;
  int64_t unknownInserts = 0, selfInserts = 0, refusedInserts = 0, beyondBounds = 0;
  std::map<std::string, int64_t> leftOut;
  cAtomList *building = nullptr; // where elements go while building
  Weights *buildingWeight = nullptr;
};

// Elements and vertices of an element tree (groups walked without recursion).
void CountElementWeight(cAtom *element, int64_t &elements, int64_t &vertices);
