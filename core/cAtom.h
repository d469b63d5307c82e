// The element base: its fields, the process-wide element counters and the element protocol.
#pragma once

#include "AtomTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class cVirtualArc;
class cAtomList;
class cDC;
class cConstruct;
class cCutTool;
class cColor3D;
struct cMatrix3D;
struct cMatrix2D;
struct cBoundBox3D;
struct cVector3D;
struct cVertex3D;
struct lua_State;

// An empty base of every element, colour and image class.
class cObject {};

// The 2D extent rectangle of 2D elements (floats); an empty one has max < min.
struct cExtentBox2D {
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
};

// ---- process-wide element state (user-interface thread only) ---------------------------------

// Next element serial number; every construction takes it and adds 1. Set back to 1 when a
// document is made or read.
extern int32_t AtomSerialCounter;
// Next selection number; every selection takes it and adds 1. Never set back.
extern int32_t SelectionCounter;
// When set, transforms add their rotation to roty where a kind keeps it; views clear it around
// transforms that must leave roty alone.
extern bool RotateWithTransform;

// Adds an angle (radians) to a rotation the way every kind does: fmod(old + angle, 2 pi), so the
// result keeps the sign of the sum and stays within +-6.28318530718.
double AddRotation(double roty, double angle);

// ---- the element base ------------------------------------------------------------------------

// Base of every element. Ownership: whoever creates an element owns it until it is linked into a
// group or page list; the list then owns it and deletes it through the virtual destructor. The
// next link belongs to the owning list. Not copyable: Clone makes copies.
class cAtom : public cObject {
public:
  static constexpr size_t kMaxNameLength = 30; // characters kept of a name

  cAtom(const cAtom &) = delete;
  cAtom &operator=(const cAtom &) = delete;

  // Elements are made and deleted by the thousand when lists are read, copied and undone: their
  // memory comes from a small cache of freed blocks kept per thread and size (cAtom.cpp), else
  // from malloc. `new` and `delete` are used as for any object; ownership is unchanged.
  static void *operator new(size_t size);
  static void operator delete(void *block, size_t size) noexcept;

  // ---- the element protocol (one table per class; defaults below) ----------------------------
  // Handles taken of the element (AtomHandles.h) stop resolving to it. Inline: a free element
  // with no handle (every element a reader makes and drops) has nothing to leave.
  virtual ~cAtom()
  {
    if (owner || lastOf || handleSlot != 0)
      LeaveOnDelete();
  }
  // Writes a description to the trace output; classes call the base part (DumpBase).
  virtual void Dump() { DumpBase(); }
  virtual int32_t TypeId() const = 0;
  // 3D kinds draw through the current drawing interface, 2D kinds with OpenGL. Default nothing.
  virtual void Draw(uint32_t flags);
  // Draws into a 2D drawing device; default nothing (3D kinds).
  virtual void DrawToDC(cDC *device, uint32_t flags);
  // Reports every characteristic point to the pick sink. Default nothing.
  virtual void EnumPoints() {}
  virtual void Transform3D(const cMatrix3D &matrix);
  virtual void Transform2D(const cMatrix2D &matrix);
  // Grows the box by the element's points, transformed by `outer` when given. Default nothing.
  virtual void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box);
  // The 2D form of ExtentPoints (2D kinds). Default nothing.
  virtual void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box);
  // Writes the element's full record (header first); false at the first failed write.
  virtual bool Save(cVirtualArc &arc) = 0;
  // Reads the record after its type id; false on a bad or truncated record.
  virtual bool Load(cVirtualArc &arc) = 0;
  // Moves the vertices within 5e-4 on each axis of one of the points by the offset; true when
  // one moved. Default false.
  virtual bool MovePoints(const cConstruct *points, const cVector3D &offset);
  // Deep copy with a new serial number, owned by the caller; default null (kind cannot copy).
  virtual cAtom *Clone() const { return nullptr; }
  // Asked by a view before Edit; a = count of construction points (2D) or 0 (3D), b = the 2D
  // construction set or the count of 3D points. Default true.
  virtual bool CanModify(int32_t a, intptr_t b);
  // Edits the element (parent window, the view's construction points or null). 0: unchanged;
  // other values: changed (see the views). Default 0 (no dialog).
  virtual int32_t Edit(void *parentWindow, void *pointer);
  virtual void AfterTransform() {}
  virtual void ReleaseGL() {}
  // The element's material, or null (default; 3D kinds answer their material).
  virtual cColor3D *GetColor() { return nullptr; }
  virtual void SetColor(const cColor3D *material, uint32_t flags);
  virtual void RegisterColors() {}
  virtual bool HasMixedMaterials() { return false; }
  virtual bool IsPolygon() { return false; }
  // Cuts the element with the tool's outline and operation (cCutTool.h). Default 0: the element
  // cannot be cut. (Polygons answer 1 when cut or left whole, 2 when nothing of them is left.)
  virtual int32_t Cut(cCutTool *tool);
  // Selecting takes the next SelectionCounter value; unselecting sets 0.
  virtual void Select(bool select);
  // Transform for any kind; default forwards to Transform3D (2D bases apply the 2D part).
  virtual void TransformAll(const cMatrix3D &matrix) { Transform3D(matrix); }
  // Extent for any kind; default forwards to ExtentPoints (2D bases convert).
  virtual void ExtentAll(const cMatrix3D *outer, cBoundBox3D &box) { ExtentPoints(outer, box); }
  virtual bool IsList() const { return false; }
  virtual int32_t VertexCount() { return 0; }
  // Copies vertex `index` into `out` (when given) and answers its 16-bit id; 0 out of range.
  virtual int32_t GetVertex(int32_t index, cVertex3D *out);
  virtual void SetVertexId(int32_t index, int32_t id);
  // After a successful Load a kind may answer a replacement element; default null.
  virtual cAtom *ReplaceAfterLoad() { return nullptr; }
  // Pushes the script function of a method name (answers the count pushed); default: the common
  // element methods of the script host, which raises "unknow method [ %s ] in context".
  virtual int LuaMethod(lua_State *state, const char *name);
  // Runs a named command of the element from a script; default raises the unknown-method error.
  virtual int LuaProperty(lua_State *state, const char *name);
  // (The style operations of 2D kinds follow in their own base class.)

  // ---- fields --------------------------------------------------------------------------------

  // The name, or null when the element has none (upper case when set from documents).
  const char *Name() const { return name.empty() ? nullptr : name.c_str(); }
  // A null or empty text removes the name; otherwise the first 30 characters are kept, upper-cased
  // (ASCII letters, as the stored files expect) when `upperCase` is set.
  void SetName(const char *text, bool upperCase);
  // The free text, or null when the element has none (an empty text is stored as none).
  const char *Text() const { return text ? text->c_str() : nullptr; }
  void SetText(std::string_view newText)
  {
    if (newText.empty())
      text.reset();
    else if (text)
      text->assign(newText);
    else
      text = std::make_unique<std::string>(newText);
  }

  double roty = 0.0;             // rotation about the vertical axis, radians
  cAtom *next = nullptr;         // next sibling in the owning list; managed by that list
  cAtom *owner = nullptr;        // the list linking it (null when free); set and cleared by that list only
  int32_t selectionNumber = 0;   // 0: not selected; >0: order of selection
  uint32_t classWord = 0;        // free class/option tag of kinds and users (scripts' status)
  int32_t serialNumber;          // from AtomSerialCounter at construction; never stored
  uint32_t visibilityMask = 0;   // one bit per occlusion-query layer; not stored
  uint16_t number = 0;           // the element number of scripts (getID/setID); not stored
  mutable bool holdTaken = false; // set by the first hold taken on it (AtomHandles.h): only then are
                                  // the holds looked up; never cleared, not stored
  uint32_t handleSlot = 0;       // its slot in the register of weak handles (AtomHandles.h); 0 none

  // 3 for a group, 2 for another element whose type id is below 49, 1 otherwise (2D).
  int KindCode() const;

  // ---- the common element header (stream format) ----------------------------------------------

  // Writes type id, version 56, class word, name, roty and text; false at the first failed write.
  bool SaveHeader(cVirtualArc &arc);
  // Writes the record of every element of the chain that starts at `first` (joined through next
  // links) in its order, or of its selected elements alone (selection number not 0); false at the
  // first failed write. The same bytes as calling Save on each: while one element is written, the
  // memory of the next few (the element, its name and its text) is already being fetched, so that
  // writing a long list is not bound by waiting for each element's memory in turn. The elements'
  // Save must leave the chain and the later elements as they are (none unlinks, frees or replaces
  // another): their links and texts are read ahead of it.
  static bool SaveChain(cVirtualArc &arc, cAtom *first, bool selectedOnly = false);
  // Reads the header after the type id (versions 50 to 56); false on a bad version (with the
  // "Serialization Sequence Error" box) or a truncated or damaged header.
  bool LoadHeader(cVirtualArc &arc);
  // Copies name (cut, upper case), roty, class word and text of `source`; next becomes null.
  void CopyHeader(const cAtom &source);

  // ---- measures --------------------------------------------------------------------------------

  // A number that changes with the geometry: 2D kinds give type id x 9199; others the spread of
  // their points (sum of squared distances from the first point, rounded) measured through the
  // pick host; 0 with fewer than two points or without a pick host.
  int32_t GeometryChecksum();
  // Lengths of the numbered vertices of a named VOLOFFSET3D, or GRID3D with a class word; appends
  // "(Lo = .., Lp = ..[, Sc = ..])" and answers the count of vertices kept (0: nothing appended).
  int32_t LengthInfo(std::string &out);

protected:
  // Takes the next serial number; every other field starts empty (no name, text or selection,
  // roty 0), so an element saved before it was ever drawn writes only defined bytes.
  cAtom() : serialNumber(AtomSerialCounter++) {}

  // Trace lines of the base part of Dump.
  void DumpBase();
  // The defaults of Transform2D for 3D kinds and Transform3D for 2D kinds: add the matrix's
  // rotation to roty while RotateWithTransform is set.
  void RotateWith3D(const cMatrix2D &matrix);
  void RotateWith2D(const cMatrix3D &matrix);

private:
  friend class cAtomList;
  // What the destructor does for an element still linked, remembered as a last child or handled.
  void LeaveOnDelete();
  // SetName(newName.c_str(), true) for a name read from a record.
  void AdoptName(const std::string &newName);
  // LoadHeader for any header, one field after the other.
  bool LoadHeaderByFields(cVirtualArc &arc);
  // LoadHeader for a header whose name is not empty.
  bool LoadNamedHeader(cVirtualArc &arc);

  // The group that remembers this element as its last child (cAtomList::Last), or null: the
  // element tells it when it is deleted, even after code that unlinked it by hand.
  cAtomList *lastOf = nullptr;

  std::string name; // at most 30 characters; empty: no name
  // Null: no text (never an empty one). Few elements carry a text: a pointer keeps every element
  // 24 bytes smaller than a text object would, and lists of many elements are walked whole.
  std::unique_ptr<std::string> text;
};
