// The bodies shared by the profiled slab's fuzz targets and their replay test: a VOLOFFSET3D record
// read from any bytes, and a profile text evaluated, must neither crash nor read past the end; a
// record that was read, once saved, reads back to the same bytes, and what was read is swept.
#pragma once

#include "../../shell/tests/ArithmeticEvaluator.h"
#include "MessageBox.h"
#include "UserMessages.h"
#include "Vectors.h"
#include "cAtomFun3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace slabfuzz {

// The expressions go to the arithmetic stand-in of the script host; error boxes are kept quiet.
struct cQuietEvaluation {
  cQuietEvaluation()
      : oldHandler(SetErrorBoxHandler([](std::string_view, std::string_view) {})),
        boxes([](const mdlt::cMessageBoxRequest &) { return 1; })
  {
    SetExpressionEvaluator(&evaluator);
  }
  ~cQuietEvaluation()
  {
    SetExpressionEvaluator(nullptr);
    SetErrorBoxHandler(oldHandler);
  }
  cArithmeticEvaluator evaluator;
  ErrorBoxHandler oldHandler;
  mdlt::cScopedMessageBoxPresenter boxes; // "Eval: %s" answered at once
};

inline std::vector<uint8_t> Saved(cAtomFun3D &slab)
{
  slab.material.SetTexScaleWord(0);
  slab.secondMaterial.SetTexScaleWord(0);
  cMemArc arc;
  if (!slab.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// The record after its type id.
inline void CheckRecord(const uint8_t *data, size_t size)
{
  cQuietEvaluation quiet;
  cMemArc arc(data, uint32_t(size));
  cAtomFun3D slab;
  if (!slab.Load(arc))
    return;
  // Older material versions are converted on reading (old textured materials are marked), so the
  // first save may differ from the record read; from then on a record reads back to its bytes.
  std::vector<uint8_t> previous = Saved(slab);
  for (int round = 0; round < 2; ++round) {
    cMemArc again(previous.data() + 4, uint32_t(previous.size() - 4)); // past the type id
    cAtomFun3D back;
    if (!back.Load(again))
      std::abort();
    std::vector<uint8_t> bytes = Saved(back);
    if (round == 1 && bytes != previous)
      std::abort();
    previous = std::move(bytes);
  }
  // Long outlines or profiles only repeat the sweep of short ones, slower.
  if (slab.path.size() > 64 || slab.text.size() > 256)
    return;
  cBoundBox3D box;
  slab.ExtentPoints(nullptr, box);
}

inline void CheckProfileText(const uint8_t *data, size_t size)
{
  cQuietEvaluation quiet;
  cAtomFun3D slab;
  slab.text.assign(reinterpret_cast<const char *>(data), size);
  const bool ok = slab.EvaluateProfile();
  if (slab.profile.empty() || (!ok && slab.profile.size() != 1))
    std::abort();
  for (const cProfilePoint &p : slab.profile)
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      std::abort();
}

} // namespace slabfuzz
