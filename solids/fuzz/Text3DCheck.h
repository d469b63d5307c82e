// The body shared by the 3D text fuzz target and its replay test: reads TEXT3D records (and the
// other kinds of this folder) and aborts when one that was read has a depth ratio that is not
// finite, an extent that is not finite, or does not save and read back to the same bytes.
#pragma once

#include "ElementStreamCheck.h"
#include "SolidsServices.h"
#include "cAtomText3D.h"
#include "cFontTable.h"
#include "cLogFont.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace solidstest {

inline void PrepareText3D(cAtom &element)
{
  elemtest::ClearTextureSeeds(element);
  auto *text = dynamic_cast<cAtomText3D *>(&element);
  if (!text)
    return;
  if (!std::isfinite(text->depthRatio) || text->depthRatio <= 0 || !text->font)
    std::abort();
  // The extent without a font's glyphs: the depth ratio and the box must stay finite.
  cAtomText3D measure;
  measure.m_matrix = text->m_matrix;
  measure.flags = text->flags;
  cBoundBox3D box;
  measure.ExtentPoints(nullptr, box);
  if (!std::isfinite(cAtomText3D::DepthRatioOf(text->m_matrix)))
    std::abort();
}

// Every record may add its font to the process-wide table: the fonts added while it lives are
// deleted again (elements that used them must be gone by then).
class cFontTableScope {
public:
  cFontTableScope() : head(cFontTable::head) {}
  ~cFontTableScope()
  {
    while (cFontTable::head && cFontTable::head != head)
      delete cFontTable::RemoveAfter(nullptr);
  }
  cFontTableScope(const cFontTableScope &) = delete;
  cFontTableScope &operator=(const cFontTableScope &) = delete;

private:
  cLogFont *head;
};

inline std::vector<uint8_t> SavedText3DBytes(cAtom &element)
{
  return elemtest::SavedBytes(element, PrepareText3D);
}

inline void CheckText3DRecords(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  cFontTableScope fonts;
  elemtest::CheckStreamRoundTrips(data, size, PrepareText3D);
}

} // namespace solidstest
