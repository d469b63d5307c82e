// A GL back end for tests that passes every call to the back end installed when it was made: a test
// overrides the calls it watches or changes and installs it with SetGlBackend.
#pragma once

#include "GlBackend.h"

#include <memory>
#include <string>
#include <vector>

namespace mdlt::testing {

class cForwardingGlBackend : public mdlt::cGlBackend {
public:
  cForwardingGlBackend() : real(mdlt::GlBackend()) {}
  const char *Name() const override { return "forwarding"; }
  std::unique_ptr<mdlt::cGlRenderContext> CreateContext(const mdlt::GlContextRequest &r, std::string *error) override
  {
    return real.CreateContext(r, error);
  }
  mdlt::GlBinding Current() const override { return real.Current(); }
  bool Restore(const mdlt::GlBinding &b) override { return real.Restore(b); }
  std::string PlatformExtensions() const override { return real.PlatformExtensions(); }
  std::vector<mdlt::GlPixelFormat> PixelFormats() const override { return real.PixelFormats(); }
  bool CurrentPixelFormat(mdlt::GlPixelFormat &f) const override { return real.CurrentPixelFormat(f); }
  void MakeContextsAhead(int count) override { real.MakeContextsAhead(count); }
  void MakeContextsAheadFor(int count, const GlContextRequest &request) override
  {
    real.MakeContextsAheadFor(count, request);
  }
  void WaitForContextsAhead() override { real.WaitForContextsAhead(); }
  mdlt::cGlBackend &real;
};

} // namespace mdlt::testing
