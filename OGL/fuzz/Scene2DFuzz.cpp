// libFuzzer target over the record of the 3D-scene element of 2D pages: any bytes after the type
// id (camera, colour, name, sizes, placement, and each content form: a scene group, the macro
// stream, legacy primitive counts) must load or fail without harm; a record that loads must save
// and load again to the same bytes.
#include "TraceCapture.h"
#include "cMemArc.h"
#include "cOglScene2D.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A macro that keeps the stream's vertices and cells, counts checked against the bytes left, and
// turns legacy records into one cell each.
class StreamMacro : public cSceneMacro {
public:
  bool LoadCells(cVirtualArc &arc) override
  {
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
    return true;
  }
  bool LoadPrimitives(cVirtualArc &arc, int32_t count) override
  {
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
  const float *Vertices() const override { return vertices.empty() ? nullptr : vertices.data(); }
  int32_t VertexCount() const override { return int32_t(vertices.size() / 3); }
  bool DrawSurface() override { return true; }
  bool DrawArrays() override { return true; }
  std::unique_ptr<cSceneMacro> Copy() const override { return std::make_unique<StreamMacro>(*this); }

  std::vector<float> vertices;
  std::vector<int32_t> cells;
};

class MacroOnlyServices : public cSceneServices {
public:
  std::unique_ptr<cSceneMacro> NewMacro() override { return std::make_unique<StreamMacro>(); }
  bool HasPage3D(const std::string &) override { return false; }
  void ForEachSceneElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void ForEachMainElement(const std::string &, const std::function<void(cAtom &)> &) override {}
  void DrawElementNumbers(const std::string &) override {}
  bool SharedGlMakeCurrent(int32_t, int32_t) override { return false; }
  bool RenderViewInto(cOglScene2D &, int32_t, int32_t, int32_t) override { return false; }
  bool ExchangeRenderBusy(bool) override { return false; }
  int32_t EditScene(cOglScene2D &, void *) override { return 0; }
};

std::vector<uint8_t> Saved(cAtom &element)
{
  cMemArc arc;
  if (!element.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 16384)
    return -1;
  static MacroOnlyServices services;
  static const bool installed = (SetSceneServices(&services), RegisterOglScene2D(), true);
  (void)installed;
  mdlt::testing::cTraceCapture quiet;
  cOglScene2D element;
  cMemArc arc(data, uint32_t(size));
  if (!element.Load(arc))
    return 0;
  // What loaded saves, and the saved form reads back to itself.
  const std::vector<uint8_t> first = Saved(element);
  cMemArc again(first.data(), uint32_t(first.size()));
  int32_t type = 0;
  cOglScene2D copy;
  if (!again.ReadValue(type) || type != ATOM_2DSCENE3D || !copy.Load(again) || Saved(copy) != first)
    std::abort();
  return 0;
}
