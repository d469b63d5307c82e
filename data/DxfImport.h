// The studio's own DXF reader: LINE, POLYLINE (VERTEX, SEQEND), 3DFACE and INSERT entities of an
// ASCII DXF file become line, polygon and grid elements collected in one group; blocks are kept
// aside and placed by the inserts.
#pragma once

#include "Vectors.h"
#include "cVertex.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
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
};
DxfKeyword DxfKeywordOf(const char *text);

// The format reader over a stream: group-code/value pairs, sections and entities. The element
// builders are virtual; this class answers 1 to each and traces nothing.
class DxfFileIn {
public:
  static constexpr int kMaxVertices = 255;
  static constexpr int kLineLength = 512; // a value line holds at most 511 characters

  explicit DxfFileIn(std::unique_ptr<std::istream> stream);
  virtual ~DxfFileIn();
  DxfFileIn(const DxfFileIn &) = delete;
  DxfFileIn &operator=(const DxfFileIn &) = delete;

  // Header, blocks and entities; false when HEADER or ENTITIES is missing or a read fails in
  // them (what was built before stays).
  bool ReadSections();

  virtual int InsertBlock(const std::string &name, const cVector3D &point, const cVector3D &scales, double rotation);
  virtual int AddLines(int count, cVertex3D *vertices);
  virtual int AddPolyline(int count, cVertex3D *vertices, bool closed);
  // `columns` is the row length (the vertex at that index ends the first row).
  virtual int AddPolygonMesh(int count, cVertex3D *vertices, int columns);
  virtual int Reserved() { return 1; }
  virtual int EndBlock();
  virtual int BeginBlock();
  virtual void Trace(const char *format, ...) __attribute__((format(printf, 2, 3)));

  int angleDirection = 0; // $ANGDIR: 0 counter-clockwise, else clockwise
  int inBlock = 0;        // 1 while the BLOCKS section is read
  std::string name;       // the current name (group 2)
  std::string blockName;  // the name pair of the BLOCK being read

protected:
  bool ReadTextLine();
  int ReadPair();
  bool FindSection(DxfKeyword keyword);
  // Codes every entity reader passes over (2 after it became the current name).
  bool SkipCommonCode(int code);
  // The pairs of the entity at hand up to the code-0 pair that begins the next object, each one
  // not passed over (SkipCommonCode) handed to `use`; -1 on a read failure, else 0.
  template <class Use> int ReadEntityPairs(Use &&use);
  // Each answers 0 at the code-0 pair that begins the next object, -1 on a read failure.
  int ReadLineEntity();
  int ReadPolyline();
  int Read3DFace();
  int ReadInsert();
  // Reads the entity at the current code-0 pair when it is one of LINE, POLYLINE, 3DFACE or
  // INSERT: 0 at the next code-0 pair, -1 on a read failure, 1 when the pair is no such entity.
  int ReadEntityAt();
  // The value as a float; marks the entity bad when it is not finite.
  float Coordinate();

  std::unique_ptr<std::istream> in;
  char value[kLineLength] = {};
  int code = 0;
  int intValue = 0;
  DxfKeyword keyword = kDxfNone;
  float floatValue = 0;
  cVertex3D vertices[kMaxVertices] = {};
  int64_t traceLines = 0;
  bool badValue = false; // a coordinate of the entity being read is not finite
};

// Builds the elements into the caller's group (not owned): the entities in reverse file order.
// Blocks (named by their BLOCK's group 2) live in an owned collection; an INSERT places a clone
// turned about Z, scaled and moved. Inserts are bounded: a nesting depth, and a budget of elements
// and vertices made by the whole import (an insert that would pass it is refused, traced).
class DxfFileIn3D : public DxfFileIn {
public:
  static constexpr int kMaxInsertDepth = 16;
  static constexpr int64_t kElementBudget = 200000;
  static constexpr int64_t kVertexBudget = 4000000;

  // Performs the whole import; messages for a file that cannot be opened or read.
  DxfFileIn3D(cAtomList *result, const std::string &path);
  // The same over a stream (no message names a file).
  DxfFileIn3D(cAtomList *result, std::unique_ptr<std::istream> stream, const std::string &shownName);
  ~DxfFileIn3D() override;

  int InsertBlock(const std::string &name, const cVector3D &point, const cVector3D &scales, double rotation) override;
  int AddLines(int count, cVertex3D *vertices) override;
  int AddPolyline(int count, cVertex3D *vertices, bool closed) override;
  int AddPolygonMesh(int count, cVertex3D *vertices, int columns) override;
  int Reserved() override { return 0; }
  int EndBlock() override;
  int BeginBlock() override;
  void Trace(const char *format, ...) override __attribute__((format(printf, 2, 3)));
  virtual void AddElement(cAtom *element);

  bool succeeded = false;
  // Elements and vertices made by the import (blocks, clones and the result), bounding the inserts.
  int64_t heldElements = 0, heldVertices = 0;

private:
  void Run(const std::string &shownName);
  struct BlockInfo;
  cAtomList *result;
  std::unique_ptr<cAtomList> blocks;
  std::unique_ptr<cAtomList> pending;
  int pendingDepth = 0; // the deepest insert nesting of the pending block
  int64_t pendingElements = 0, pendingVertices = 0;
  struct Weights {
    int depth;
    int64_t elements, vertices;
  };
  std::vector<std::pair<cAtom *, Weights>> blockWeights; // by block group in the collection
  // The blocks by their whole names upper-cased (the group's own name is cut), the last defined.
  std::unordered_map<std::string, cAtomList *> blocksByName;
};

// Elements and vertices of an element tree (groups walked without recursion).
void CountElementWeight(cAtom *element, int64_t &elements, int64_t &vertices);
