// The bodies of the cabinet fuzz targets and their replay test: CORPUS3D records read, drawn and
// saved back (see ElementStreamCheck.h), and schema and defaults texts parsed; they abort on a
// record that does not read back to the same bytes, a drawing that leaves its matrix pushed, a
// shelf list longer than its text allows or a parameter that is not finite.
#pragma once

#include "ElementStreamCheck.h"
#include "SolidsServices.h"
#include "TubeElementsCheck.h"
#include "cAtomCorpus3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace solidstest {

inline void PrepareCorpus(cAtom &element)
{
  elemtest::ClearTextureSeeds(element);
  auto *body = dynamic_cast<cAtomCorpus3D *>(&element);
  if (!body)
    return;
  for (float v : {body->ep, body->ee, body->ef, body->rf, body->hs, body->rs, body->prf, body->rae})
    if (!std::isfinite(v))
      std::abort();
  if (body->schema.size() > 4 * cAtomCorpus3D::kMaxSchema || body->shelves.size() > body->schema.size() + 3)
    std::abort();
  bool modest = true;
  for (double m : body->m_matrix.m)
    modest = modest && Modest(m);
  for (int detailed = 0; detailed < 2; ++detailed) {
    const int32_t flags = body->flags;
    body->flags = detailed ? (flags | cAtomCorpus3D::kDetailed) : (flags & ~cAtomCorpus3D::kDetailed);
    DrawAndMeasure(*body, modest);
    body->panels.clear();
    body->BuildCuttingList();
    if (body->panels.size() > 6 + 16 + 17 * 16 + body->shelves.size())
      std::abort();
    body->panels.clear();
    body->flags = flags;
  }
}

inline void CheckCorpusRecords(const uint8_t *data, size_t size)
{
  static const bool registered = (RegisterSolidsElements(), true);
  (void)registered;
  elemtest::CheckStreamRoundTrips(data, size, PrepareCorpus);
}

// The first 16 bytes give the height and thicknesses, the rest is the text, read as a schema and as
// a defaults text.
inline void CheckCorpusTexts(const uint8_t *data, size_t size)
{
  float values[4] = {72, 1.8f, 1.5f, 0};
  if (size >= sizeof values) {
    std::memcpy(values, data, sizeof values);
    data += sizeof values;
    size -= sizeof values;
  }
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::vector<float> shelves = ParseShelfSchema(text, values[0], values[1], values[2], values[3]);
  if (shelves.size() > text.size() + 3) // [0, Nv, Nh] from one digit
    std::abort();
  std::string script;
  std::vector<std::string> params;
  if (ParseScriptSchema(text, script, params) && CorpusScriptNameAllowed(script) &&
      (script.find('/') != std::string::npos || script.find("..") != std::string::npos))
    std::abort();
  cAtomCorpus3D body;
  body.ParseDefaults(text);
  for (float v : {body.ep, body.ee, body.ef, body.rf, body.hs, body.rs, body.prf, body.rae})
    if (!std::isfinite(v))
      std::abort();
  if (body.schema.size() > 4 * cAtomCorpus3D::kMaxSchema)
    std::abort();
  // The defaults written back read as the same text.
  cAtomCorpus3D again;
  again.ParseDefaults(body.DefaultsText());
  if (body.schema.find('|') == std::string::npos && again.DefaultsText() != body.DefaultsText())
    std::abort();
}

} // namespace solidstest
