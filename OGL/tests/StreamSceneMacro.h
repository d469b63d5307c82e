// A recorded-picture double for the scene element's tests and fuzz target: it keeps the stored
// stream's vertices and cells (counts checked against the bytes left), turns each legacy primitive
// record into one cell (its kind), writes the stream back, and replays nothing.
#pragma once

#include "SceneServices.h"
#include "cColorMaterial.h"
#include "cVirtualArc.h"

#include <cstdint>
#include <memory>
#include <vector>

class cStreamSceneMacro : public cSceneMacro {
public:
  bool LoadCells(cVirtualArc &arc) override
  {
    ++loadCellsCalls;
    uint8_t version;
    int32_t n, m;
    if (!arc.ReadValue(version) || version != 2 || !arc.ReadValue(n) || n < 0 || !arc.HasBytes(uint64_t(n) * 12))
      return false;
    vertices.resize(size_t(n) * 3);
    for (float &f : vertices)
      if (!arc.ReadValue(f))
        return false;
    if (!arc.ReadValue(m) || m < 0 || !arc.HasBytes(uint64_t(m) * 4))
      return false;
    cells.resize(size_t(m));
    for (int32_t &c : cells)
      if (!arc.ReadValue(c))
        return false;
    finalised = true;
    return true;
  }
  bool LoadPrimitives(cVirtualArc &arc, int32_t count) override
  {
    primitivesAsked = count;
    if (askedSink)
      *askedSink = count;
    for (int32_t i = 0; i < count; ++i) {
      uint8_t tag;
      cRGBA colour;
      int16_t n, kind;
      if (!arc.ReadValue(tag) || tag != 1 || !LoadColorRecord(colour, arc) || !arc.ReadValue(n) ||
          !arc.ReadValue(kind) || n < 0 || !arc.Skip(uint32_t(n) * 16))
        return false;
      cells.push_back(kind);
    }
    vertices.assign(3, 0.0f);
    finalised = true;
    return true;
  }
  bool SaveCells(cVirtualArc &arc) const override
  {
    bool ok = arc.WriteValue<uint8_t>(2) && arc.WriteValue(int32_t(vertices.size() / 3));
    for (float f : vertices)
      ok = ok && arc.WriteValue(f);
    ok = ok && arc.WriteValue(int32_t(cells.size()));
    for (int32_t c : cells)
      ok = ok && arc.WriteValue(c);
    return ok;
  }
  const float *Vertices() const override { return finalised ? vertices.data() : nullptr; }
  int32_t VertexCount() const override { return int32_t(vertices.size() / 3); }
  bool DrawSurface() override { return true; }
  bool DrawArrays() override { return true; }
  std::unique_ptr<cSceneMacro> Copy() const override
  {
    auto copy = std::make_unique<cStreamSceneMacro>();
    copy->vertices = vertices;
    copy->cells = cells;
    copy->finalised = finalised;
    return copy;
  }

  std::vector<float> vertices;
  std::vector<int32_t> cells;
  bool finalised = false;
  int loadCellsCalls = 0;
  int32_t primitivesAsked = -1; // count of the last LoadPrimitives; -1 before any
  int32_t *askedSink = nullptr;  // also told that count, when set (it outlives the macro)
};

// Scene services that only make macros of one kind: no page, no renderer, no dialog.
template <class Macro> class cMacroOnlyServices : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override { return std::make_unique<Macro>(); }
  bool HasPage3D(const std::string &) override { return false; }
  void ForEachSceneElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void ForEachMainElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void DrawElementNumbers(const std::string &) override {}
  bool SharedGlMakeCurrent(int32_t, int32_t) override { return false; }
  bool RenderViewInto(cOglScene2D &, int32_t, int32_t, int32_t) override { return false; }
  bool ExchangeRenderBusy(bool) override { return false; }
  int32_t EditScene(cOglScene2D &, void *) override { return 0; }
};
