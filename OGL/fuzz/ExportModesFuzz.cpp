// libFuzzer entry: any sequence of primitives (kinds, contours, vertices, values that are not
// finite, matrices, materials) drawn into the DXF mode (15) and the OBJ mode (16), written into
// memory archives; neither file may hold "nan" or "inf".
#include "OglFuzzSupport.h"

#include "DrawModes.h"
#include "cAtom3D.h"
#include "cColor3D.h"
#include "cGlTrapCall.h"
#include "cGlTrapOBJ.h"
#include "cMemArc.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// Turns two bytes, read as a signed 16-bit number in the machine's byte order, into a coordinate
// in steps of 1/64: 64 gives 1.0. The two extreme values stand for NaN and minus infinity, so
// finite results stay within 512 of zero. The caller must make sure that both bytes exist.
float Coordinate(const uint8_t *p)
{
  int16_t v;
  std::memcpy(&v, p, 2);
  if (v == INT16_MAX)
    return std::numeric_limits<float>::quiet_NaN();
  if (v == INT16_MIN)
    return -std::numeric_limits<float>::infinity();
  return v / 64.0f;
}

// Reads the input as a small program: the low three bits of each byte choose a call, the upper
// five serve as its parameter, and only vertices take further bytes. Calls are sent in input order
// without pairing, so an End or PopMatrix may come with nothing open.
void Play(cGlTrapCall &t, const uint8_t *data, size_t size)
{
  cColor3D material;
  for (size_t i = 0; i < size;) {
    const uint8_t op = data[i++];
    switch (op % 8) {
    case 0: {
      // The upper five bits give 0 to 31, wrapped to the ten kinds: byte 72 gives 9, a polygon,
      // and byte 80 gives 10, which wraps to points.
      static void (cGlTrapCall::*const begins[])() = {&cGlTrapCall::BeginPoints,      &cGlTrapCall::BeginLines,
                                                      &cGlTrapCall::BeginLineLoop,    &cGlTrapCall::BeginLineStrip,
                                                      &cGlTrapCall::BeginTriangles,   &cGlTrapCall::BeginTriangleStrip,
                                                      &cGlTrapCall::BeginTriangleFan, &cGlTrapCall::BeginQuads,
                                                      &cGlTrapCall::BeginQuadStrip,   &cGlTrapCall::BeginPolygon};
      (t.*begins[(op / 8) % 10])();
      break;
    }
    case 1:
    case 2:
      // A vertex needs six bytes; a shorter rest ends the drawing here, without the closing End.
      if (i + 6 > size)
        return;
      t.Vertex3d(Coordinate(data + i), Coordinate(data + i + 2), Coordinate(data + i + 4), op % 8 == 2);
      i += 6;
      break;
    case 3:
      t.End();
      break;
    case 4:
      t.BeginContour();
      break;
    case 5:
      t.PushMatrix();
      t.Translate(op / 8, -(op / 16), 0.5);
      break;
    case 6:
      t.PopMatrix();
      break;
    default:
      // Dividing and multiplying by 8 clears the low three bits, so byte 0xFF gives 248.
      material.SetParamByte(cColor3D::kTransmit, uint8_t(op / 8 * 8));
      material.r = op;
      t.SetMaterial(&material, false);
      if (op & 0x80) {
        const float n[3] = {float(op), 0, 1};
        t.Normal(n);
        t.TexCoord(op / 255.0, op == 0xFF ? std::numeric_limits<double>::infinity() : 0.25);
      }
      break;
    }
  }
  t.End();
}

bool Finite(cMemArc &arc)
{
  // A view of the archive's own bytes, not a copy; the search is case-sensitive and also matches
  // inside longer words.
  const std::string_view text(reinterpret_cast<const char *>(arc.Data()), arc.Size());
  return text.find("nan") == std::string_view::npos && text.find("inf") == std::string_view::npos;
}

// An element whose drawing is the input.
class cFuzzElement : public cAtom3D {
public:
  // Keeps only the pointer, so the input must outlive the element.
  cFuzzElement(const uint8_t *data, size_t size) : data(data), size(size) {}
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    if (CurrentTrap->BeginElement(this))
      Play(*CurrentTrap, data, size);
  }
  const uint8_t *data;
  size_t size;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 1024)
    return -1;
  mdlt::testing::cTraceCapture quiet;
  static const bool registered = (RegisterOglDrawModes(), true);
  (void)registered;
  cFuzzElement element(data, size);
  cMemArc dxf;
  SetDrawMode(15, 0, &dxf);
  element.Draw(0);
  SetDrawMode(15); // ends the drawing; no OpenGL context is needed
  cMemArc obj, mtl;
  cObjOutputs outputs{&obj, &mtl};
  SetDrawMode(16, 0, &outputs);
  element.Draw(0);
  SetDrawMode(16); // writes the files
  if (!Finite(dxf) || !Finite(obj) || !Finite(mtl))
    std::abort();
  return 0;
}
