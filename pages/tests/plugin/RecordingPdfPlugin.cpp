// A stand-in for the outside PDF plug-in, built as a shared object for the PDF export tests: its
// device writes every verb it gets (and Close) into a log that the test reads through PdfTestLog.
#include "cDC.h"

#include <string>

namespace {

class cRecordingDevice final : public cDC {
public:
  int32_t IsValid() override { return 1; }
  void Close() override { log += "close\n"; }
  void SetScale(float, float, float, const int32_t *, int32_t, const char *) override {}
  int64_t Command(const char *verb, void *data) override
  {
    log += std::string(verb) + "=" + (data ? static_cast<const char *>(data) : "") + "\n";
    return 1;
  }
  void SetFillColor(int32_t) override {}
  void SetFillStyle(int32_t) override {}
  void SetLineColor(int32_t) override {}
  void SetLineStyle(int32_t) override {}
  void SetLineWidth(int32_t) override {}
  void SetPolygonMode(int32_t) override {}
  void Begin(int32_t) override {}
  void Vertex(float, float, int32_t) override {}
  void End() override {}
  void SetFont(const LOGFONTA *) override {}
  void Text(const char *, int32_t, const float *) override {}
  void DrawJpeg(const uint8_t *, uint32_t) override {}
  void DrawPixels(const uint8_t *, uint32_t, uint32_t) override {}
  void LoadIdentity() override {}
  void PushMatrix() override {}
  void PopMatrix() override {}
  void MultMatrix2D(const cMatrix2Df *) override {}

  std::string log;
};

cRecordingDevice device;

} // namespace

extern "C" __attribute__((visibility("default"))) cDC *Get_cDC() { return &device; }
extern "C" __attribute__((visibility("default"))) std::string *PdfTestLog() { return &device.log; }
