// The body of the dimension-record fuzzing, shared by its libFuzzer target and the replay test: a linear or angular dimension record of any bytes (the first byte chooses the
// kind) is loaded and, when it loads, drawn to a device that checks the call protocol, measured,
// enumerated, transformed, cloned and saved again. Drawing must keep primitives and matrix pushes
// balanced and end whatever the record's counts, decimals and angles.
#pragma once

#include "Elements2D.h"
#include "PickContext.h"
#include "cDC.h"
#include "cFontTable.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstddef>

namespace dimfuzz {

// Aborts on a call out of order: a primitive inside a primitive, an End without Begin, a matrix
// operation or text inside a primitive, a pop without push; counts the vertices.
class cProtocolDC final : public cDC {
public:
  int32_t IsValid() override { return 1; }
  void Close() override {}
  void SetScale(float, float, float, const int32_t *, int32_t, const char *) override {}
  int64_t Command(const char *, void *) override { return 0; }
  void SetFillColor(int32_t) override {}
  void SetFillStyle(int32_t) override {}
  void SetLineColor(int32_t) override {}
  void SetLineStyle(int32_t) override {}
  void SetLineWidth(int32_t) override {}
  void SetPolygonMode(int32_t) override {}
  void Begin(int32_t) override { Check(!open), open = true; }
  void Vertex(float, float, int32_t) override
  {
    Check(open);
    if (++vertices > 100000)
      std::abort(); // a layout or an arc that does not end
  }
  void End() override { Check(open), open = false; }
  void SetFont(const LOGFONTA *) override {}
  void Text(const char *text, int32_t, const float *extent) override { Check(!open && text && extent); }
  void DrawJpeg(const uint8_t *, uint32_t) override { std::abort(); }
  void DrawPixels(const uint8_t *, uint32_t, uint32_t) override { std::abort(); }
  void LoadIdentity() override { Check(!open); }
  void PushMatrix() override { Check(!open), ++depth; }
  void PopMatrix() override { Check(!open && depth > 0), --depth; }
  void MultMatrix2D(const cMatrix2Df *m) override { Check(!open && m); }

  void Done() const { Check(!open && depth == 0); }

private:
  static void Check(bool ok)
  {
    if (!ok)
      std::abort();
  }
  bool open = false;
  int depth = 0;
  long vertices = 0;
};

inline bool Ignore(float, float, float, uint32_t) { return false; }

inline void ExerciseDimensionRecord(const uint8_t *data, size_t size)
{
  if (size < 1 || size > 4096)
    return;
  std::unique_ptr<cAtom2D> element;
  if (data[0] & 1)
    element = std::make_unique<cAtomArcDim2D>();
  else
    element = std::make_unique<cAtomDim2D>();
  cMemArc arc(data + 1, uint32_t(size - 1));
  if (element->Load(arc)) {
    cProtocolDC device;
    element->DrawToDC(&device, 0);
    device.Done();
    cExtentBox2D box;
    element->ExtentPoints2D(nullptr, box);
    {
      cPickScope pick(0, 0, Ignore);
      element->EnumPoints();
    }
    element->Transform2D({0, 2, -2, 0, 1, 1});
    std::unique_ptr<cAtom> copy(element->Clone());
    cMemArc saved;
    if (!element->Save(saved))
      std::abort();
  }
  cFontTable::Clear();
  cFontTable::currentHash = 0;
}

} // namespace dimfuzz
