// The body shared by the repeat and animator fuzz targets and their replay test: reads REPEAT and
// ANIM3D records (and the other kinds of this folder and below) and aborts when one that was read
// measures a box that is not finite, passes the bound of copies, or does not save and read back to
// the same bytes.
#pragma once

#include "ElementStreamCheck.h"
#include "SolidsServices.h"
#include "cAtomAnimator3D.h"
#include "cAtomRepeat3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace groupfuzz {

// Texture seeds cleared through the repeated element and the children of groups, at any depth
// (records bound it).
inline void ClearSeedsDeep(cAtom &element)
{
  elemtest::ClearTextureSeeds(element);
  if (auto *repeat = dynamic_cast<cAtomRepeat3D *>(&element)) {
    if (repeat->element)
      ClearSeedsDeep(*repeat->element);
  } else if (element.IsList()) {
    if (auto *group = dynamic_cast<cAtomList *>(&element))
      for (cAtom *c = group->First(); c; c = c->next)
        ClearSeedsDeep(*c);
  }
}

inline void Prepare(cAtom &element)
{
  ClearSeedsDeep(element);
  if (auto *repeat = dynamic_cast<cAtomRepeat3D *>(&element))
    if (!repeat->element || repeat->Copies() > cAtomRepeat3D::kMaxCopies)
      std::abort();
  if (auto *animator = dynamic_cast<cAtomAnimator3D *>(&element)) {
    for (double v : animator->base.m)
      if (!std::isfinite(v))
        std::abort();
    animator->SetProgress(0.5f);
  }
  cBoundBox3D box;
  element.ExtentPoints(nullptr, box);
}

inline std::vector<uint8_t> Saved(cAtom &element) { return elemtest::SavedBytes(element, Prepare); }

inline void CheckRecords(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterElements3D(), RegisterSolidsElements(), true);
  (void)registered;
  elemtest::CheckStreamRoundTrips(data, size, Prepare);
}

} // namespace groupfuzz
