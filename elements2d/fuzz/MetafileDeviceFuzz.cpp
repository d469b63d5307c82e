// libFuzzer target: a sequence of device calls from the input drawn into a metafile: far and
// broken coordinates, any vertex flags and primitive kinds, deep matrix stacks, pixel rows. The
// metafile must come out whole: records that follow each other to the end. (Picture bytes are
// left to the picture decoders' own targets: a few bytes may declare a picture of 64 million
// pixels, which the decoders accept, and one such run would take a second.)
#include "EmfWriter.h"
#include "WinGdi.h"
#include "cMetafileDC.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct cInput {
  const uint8_t *data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  float Float()
  {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
      u |= uint32_t(Byte()) << (8 * i);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 1024) // keeps each run fast: at most a few hundred calls
    return 0;
  cInput in{data, size};
  cMetafileDC device;
  device.SetScale(0, 0, in.Float(), nullptr, 0, nullptr);
  if (!device.Command("handle", nullptr))
    return 0;
  LOGFONTA font;
  font.lfHeight = 10;
  while (in.More()) {
    switch (in.Byte() % 12) {
    case 0: device.Begin(in.Byte() % 11); break;
    case 1: device.Vertex(in.Float(), in.Float(), int32_t(in.Byte()) << 8); break;
    case 2: device.End(); break;
    case 3: device.SetFillStyle(int8_t(in.Byte())); break;
    case 4: device.SetLineStyle(int8_t(in.Byte())); break;
    case 5: device.SetLineWidth(int32_t(in.Byte()) * 1000); break;
    case 6: device.PushMatrix(); break;
    case 7: device.PopMatrix(); break;
    case 8: {
      const cMatrix2Df m{in.Float(), in.Float(), in.Float(), in.Float(), in.Float(), in.Float()};
      device.MultMatrix2D(&m);
      break;
    }
    case 9: device.SetFillColor(int32_t(in.Byte()) * 0x10101); break;
    case 10: {
      const uint32_t w = in.Byte() % 9, h = in.Byte() % 9;
      const std::vector<uint8_t> rows(size_t((w * 3 + 3) / 4 * 4) * h, in.Byte());
      device.DrawPixels(rows.data(), w, h);
      break;
    }
    case 11: device.LoadIdentity(); break;
    }
  }
  device.End();
  auto metafile = reinterpret_cast<mdlt::win::HENHMETAFILE>(device.Command("copy", nullptr));
  const std::vector<uint8_t> bytes = mdlt::win::EnhMetaFileBytes(metafile);
  mdlt::win::DeleteEnhMetaFile(metafile);
  size_t total = 0;
  for (const auto &r : mdlt::ListEmfRecords(bytes))
    total += r.size;
  if (total != bytes.size() || bytes.size() != mdlt::EmfU32(bytes, 48))
    __builtin_trap();
  return 0;
}
