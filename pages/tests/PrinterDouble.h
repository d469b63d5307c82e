// The printers of a test: a fixed set of named printers with their metrics, installed for a scope,
// and the settings value of the default page setup removed before and after.
#pragma once

#include "cPageSetupDlg.h"
#include "cRegistry.h"

#include <map>
#include <string>

class cPrinterDouble : public cPrinterSystem {
public:
  cPrinterDouble()
  {
    previous = SetPrinterSystem(this);
    RegDeleteValue(kPageSetupSetting);
  }
  ~cPrinterDouble() override
  {
    SetPrinterSystem(previous);
    RegDeleteValue(kPageSetupSetting);
  }
  std::vector<std::string> PrinterNames() override
  {
    std::vector<std::string> names;
    for (auto &[name, m] : printers)
      names.push_back(name);
    return names;
  }
  std::string DefaultPrinterName() override { return defaultName; }
  std::optional<cPrinterMetrics> Metrics(const cPrinterDescription &d) override
  {
    asked.push_back(d);
    auto it = printers.find(d.printerName);
    if (it == printers.end())
      return std::nullopt;
    return it->second;
  }

  // A printer at 600 dpi with `border` millimetres unprintable on each side of an A4 sheet.
  static cPrinterMetrics A4Metrics(double border)
  {
    cPrinterMetrics m;
    m.logPixelsX = m.logPixelsY = 600;
    m.physicalWidth = 4961;  // 210 mm
    m.physicalHeight = 7016; // 297 mm
    m.physicalOffsetX = m.physicalOffsetY = static_cast<int32_t>(border / 25.4 * 600 + 0.5);
    m.printableWidthMm = 210 - 2 * border;
    m.printableHeightMm = 297 - 2 * border;
    return m;
  }

  std::map<std::string, cPrinterMetrics> printers;
  std::string defaultName;
  std::vector<cPrinterDescription> asked;

private:
  cPrinterSystem *previous = nullptr;
};
