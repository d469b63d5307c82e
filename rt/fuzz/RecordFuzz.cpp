// The studio's scene records as a hostile peer may send them: a framed sequence of (code, size,
// bytes) handed to the receiver one after the other, renders included.
#include "FuzzScratch.h"
#include "PhotonRecords.h"
#include "PhotonRenderer.h"
#include "RtSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {
class NullHost final : public cRenderHost {
public:
  void Progress(const std::string &) override {}
  void RenderStarted() override {}
  void RenderEnded() override {}
  void InvalidateImage() override {}
  void Trace(const std::string &) override {}
};

cRtIni &Ini()
{
  // In the run's own folder, which goes with the settings' lock file beside it when the run ends.
  static const std::string path = mdlt::testing::FuzzScratchFolder("rt_fuzz_records") + "/rt.ini";
  // A small forced frame and one pass: a render record costs little.
  static const bool written = [] {
    std::ofstream(path) << "[renderer]\ntrace_mode=1\nvp_use=1\nvp_cx=40\nvp_cy=40\npass_ao=1\nmax_frame=1\n";
    return true;
  }();
  (void)written;
  // Never destroyed: it outlives the fuzzer's run, and the shell's statics it uses end before it.
  static cRtIni *ini = new cRtIni(path);
  return *ini;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 1 << 16)
    return 0;
  NullHost host;
  cPhotonRenderer renderer(host, Ini(), "/dev/null/rndr.jpg");
  size_t at = 0;
  while (at + 3 <= size) {
    // 100..115, and the view record for a code byte of 255.
    const uint32_t code = data[at] == 0xFF ? uint32_t(photon::kViewInverse) : 100 + data[at] % 16;
    const size_t n = std::min<size_t>(size_t(data[at + 1]) | size_t(data[at + 2]) << 8, size - at - 3);
    renderer.OnCopyDataScene(code, std::string_view(reinterpret_cast<const char *>(data + at + 3), n));
    at += 3 + n;
  }
  renderer.StopRender();
  renderer.Join();
  return 0;
}
