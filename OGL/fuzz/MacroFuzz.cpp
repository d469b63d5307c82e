// libFuzzer target over the two stored forms of a recorded scene picture: the macro stream and the
// legacy primitive records. Byte 0 chooses the form (even: stream; odd: legacy records, byte 1 their
// count), the rest is the stored data. Whatever loads must replay, convert, save and load again to
// the same cells and vertices.
#include "TraceCapture.h"
#include "cGlMacro.h"
#include "cGlTrapCall.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Counts what a replay sends; draws nothing.
class CountingTrap : public cGlTrapCall {
public:
  void BeginLines() override { ++begins; }
  void BeginLineLoop() override { ++begins; }
  void BeginLineStrip() override { ++begins; }
  void BeginTriangles() override { ++begins; }
  void BeginTriangleStrip() override { ++begins; }
  void BeginTriangleFan() override { ++begins; }
  void BeginQuads() override { ++begins; }
  void BeginQuadStrip() override { ++begins; }
  void BeginPolygon() override { ++begins; }
  void BeginContour() override { ++begins; }
  void End() override {}
  void Color(double, double, double) override {}
  void Vertex3fv(const float p[3]) override { sum += double(p[0]); }
  void Vertex3d(double x, double, double, bool) override { sum += x; }
  size_t begins = 0;
  double sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2 || size > 16384)
    return -1;
  mdlt::testing::cTraceCapture quiet;
  cGlMacro macro;
  bool loaded;
  if (data[0] % 2 == 0) {
    cMemArc arc(data + 1, uint32_t(size - 1));
    loaded = macro.LoadCells(arc);
  } else {
    cMemArc arc(data + 2, uint32_t(size - 2));
    loaded = macro.LoadPrimitives(arc, data[1]);
  }
  if (!loaded)
    return 0;
  CountingTrap trap;
  if (!macro.Replay(trap))
    std::abort();
  (void)macro.MakePrimitives();
  cMemArc out;
  if (!macro.SaveCells(out))
    std::abort();
  cMemArc again(out.Data(), out.Size());
  cGlMacro copy;
  if (!copy.LoadCells(again) || copy.Cells() != macro.Cells() || copy.VertexCount() != macro.VertexCount())
    std::abort();
  return 0;
}
