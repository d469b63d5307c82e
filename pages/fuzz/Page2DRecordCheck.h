// The fuzz body over the 2D page's record reader (view, page setup, graphic part, technical mode),
// shared by the fuzz target and its replay test: any bytes read without harm; a record that reads
// writes one that reads back, and the bytes are stable from the second writing on. Printers are
// those of an empty printer system, so a stored printer always takes the missing-printer path.
#pragma once

#include "Elements2D.h"
#include "Elements3D.h"
#include "UserMessages.h"
#include "cGraphPage2D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace pagestest {

class cNoPrinters : public cPrinterSystem {
public:
  std::vector<std::string> PrinterNames() override { return {}; }
  std::string DefaultPrinterName() override { return {}; }
  std::optional<cPrinterMetrics> Metrics(const cPrinterDescription &) override { return std::nullopt; }
};

inline std::string WrittenPage(cGraphPage2D &page)
{
  cMemArc out;
  if (!page.WritePage(out))
    std::abort();
  return std::string(reinterpret_cast<const char *>(out.Data()), out.Size());
}

inline void CheckPage2DRecord(const uint8_t *data, size_t size)
{
  static cNoPrinters noPrinters;
  static const bool once = [] {
    RegisterElements2D();
    RegisterElements3D();
    SetErrorBoxHandler([](std::string_view, std::string_view) {});
    SetPrinterSystem(&noPrinters);
    return true;
  }();
  (void)once;
  constexpr size_t kMaxInput = 16 * 1024; // a page of a few elements reaches every path
  if (size > kMaxInput)
    size = kMaxInput;
  // The page setup record alone.
  {
    cMemArc in(data, static_cast<uint32_t>(size));
    cPageSetupDlg setup{cPageSetupDlg::NoDefault{}};
    if (setup.Read(in)) {
      const std::vector<uint8_t> first = setup.RecordBytes();
      cMemArc again(first.data(), static_cast<uint32_t>(first.size()));
      cPageSetupDlg back{cPageSetupDlg::NoDefault{}};
      if (!back.Read(again) || back.RecordBytes() != first)
        std::abort();
    }
  }
  cMemArc in(data, static_cast<uint32_t>(size));
  cGraphPage2D page{cPageSetupDlg::NoDefault{}};
  if (!page.ReadPage(in))
    return;
  std::string written[3];
  written[0] = WrittenPage(page);
  std::unique_ptr<cGraphPage2D> reread;
  for (int round = 1; round < 3; ++round) {
    cMemArc back(written[round - 1].data(), static_cast<uint32_t>(written[round - 1].size()));
    reread = std::make_unique<cGraphPage2D>(cPageSetupDlg::NoDefault{});
    if (!reread->ReadPage(back) || reread->technicalMode != page.technicalMode)
      std::abort();
    written[round] = WrittenPage(*reread);
  }
  if (written[1] != written[2])
    std::abort();
}

} // namespace pagestest
