// Drawing mode 16: what elements draw becomes the faces of a Wavefront OBJ file with welded vertices and one material
// per distinct colour.
#pragma once

#include "PointWeld.h"
#include "SideWork.h"
#include "cColor3D.h"
#include "cGlTrapExport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class cExchangeText;
class cMemArc;
class cVirtualArc;
class cPolygTess;

// The two archives of an OBJ export, handed to SetDrawMode(16, 0, &outputs).
struct cObjOutputs {
  cVirtualArc *obj = nullptr;
  cVirtualArc *mtl = nullptr;
  // The OBJ archive may be written from a side thread while the capture goes on (nothing else
  // touches it meanwhile): the positions' text made behind the weld goes straight into it instead
  // of into memory aside (an archive that writes its file as it goes has it on disk early). An
  // archive given so cuts back to an earlier length on SetLength, for a part that was not made whole.
  bool objFromAside = false;
};

// Everything drawn while the mode is current is kept (faces grouped by element, corners as
// indices into welded tables: positions and normals within 0.001, texture coordinates within
// 0.005, materials equal by cColor3D::Compare) and written when the mode ends, when an OBJ
// archive was given. Material 0 ("M0") is the preset "white"; a textured material becomes a
// plain one in its texture's average colour. Materials letting through more than 0.99 of the
// light give no faces; lines and points give none either. Faces with a value that is not
// finite are left out and counted.
class cGlTrapOBJ : public cGlTrapExport {
public:
  cGlTrapOBJ();
  ~cGlTrapOBJ() override;

  void SetOutputs(const cObjOutputs &outputs) { out = outputs; }
  // Whether the files written when the mode was last left got every byte (true when it wrote none).
  bool WriteOk() const { return writeOk; }
  // Faces left out because a value was not finite, since the mode began.
  int64_t SkippedNonFinite() const { return skippedNonFinite; }
  // Parts of the OBJ text the last files took from work done on other threads (0 to 2).
  int PartsMadeAside() const { return partsMadeAside; }

  // What the mode holds (for callers that want counts before the mode ends).
  int32_t VertexCount() const;
  int32_t NormalCount() const;
  int32_t TexCoordCount() const;
  int32_t MaterialCount() const;
  int64_t FaceCount() const;

  void BeginMode() override;
  void EndMode() override;
  void Release() override;
  void BeginLineLoop() override;
  void BeginLines() override;
  void BeginLineStrip() override;
  void End() override;
  void Vertex3d(double x, double y, double z, bool newContour) override;
  void SetMaterial(const cColor3D *material, bool ignoreAspect) override;
  void DrawQueryVisibility(cAtom *element, int32_t arg, int32_t layer, bool query) override;

private:
  struct Store;
  struct Batch;
  class Welder;
  void AddFace(const int32_t *records, int32_t count);
  // Welds the corners taken so far (the welder idle afterwards): the tables are complete.
  void Settle() const;
  void FinishWelder() const;
  void CloseBatch();
  void OpenBatch();
  static void WeldBatch(Store &store, Batch &batch);
  bool WriteFiles();
  bool WriteEnd(cExchangeText &obj);
  static void PutPositions(const Store &store, cExchangeText &obj, int32_t from, int32_t to);
  static void PutPoints(const Store &store, cExchangeText &obj, int32_t from);
  template <class Welded, class Use> static size_t EachWelded(const Batch *first, const Welded &welded, const Use &use);
  template <class Welded>
  static int32_t PutNewPositions(const Batch *first, const Welded &welded, cExchangeText &obj, size_t &handed);
  template <class Welded>
  static bool PutFaces(const Batch *first, const Welded &welded, cExchangeText &obj, bool plainOnly, size_t &handed);
  static size_t ExpectedObjBytes(const Store &store);
  int32_t MaterialIndex(const cColor3D &material);

  std::unique_ptr<Store> store;
  std::unique_ptr<Store> spare; // the last export's tables, emptied, for the next one
  cSideWork emptying; // empties `spare`: joined before it is touched (and goes before it)
  // The corners of the faces in batches (kept for the next export), their positions welded a
  // batch at a time on a thread of its own while the capture goes on, in place when no thread can
  // be had. Batches before `filling` are closed; the open one holds `openCount`. The welder is
  // made at the first full batch and ended when the tables are settled (by the counts too), when
  // the files are written or when the mode is released. A welder made at the capture's first batch
  // has the positions' and the faces' text made behind it as it welds (the files' text then waits
  // on little more than the last batch); a later one (after counts) has the faces' text follow it
  // once the files are written.
  mutable std::vector<std::unique_ptr<Batch>> batches;
  mutable size_t filling = 0;
  mutable int openCount = 0;
  mutable bool batchOpen = false;
  mutable std::unique_ptr<Welder> welder;
  mutable bool welderRefused = false;
  // The welder failed (out of memory): the positions are incomplete, so the files are not written
  // (the export fails) and nothing more is welded until the mode is released.
  mutable bool weldFailed = false;
  // Parts of the OBJ text made aside, kept emptied for the next export.
  std::unique_ptr<cMemArc> pointText, faceText;
  std::unique_ptr<cPolygTess> tess;
  cObjOutputs out;
  int32_t material = 0;
  bool invisible = false;
  // The material last handed to SetMaterial and what it gave: elements in a row mostly hand the
  // same one again.
  cColor3D lastGiven;
  bool lastGivenValid = false;
  int32_t lastGivenMaterial = 0;
  bool lastGivenInvisible = false;
  bool writeOk = true;
  int64_t skippedNonFinite = 0;
  int partsMadeAside = 0;
};

// The process's mode-16 object (installed by RegisterExportDrawModes).
cGlTrapOBJ &ObjTrap();

// Installs modes 15 (cGlTrapDxf) and 16 (cGlTrapOBJ). SetDrawMode(15, 0, archive) hands mode 15
// its archive (cVirtualArc *), SetDrawMode(16, 0, outputs) mode 16 its archives (cObjOutputs *).
void RegisterExportDrawModes();
