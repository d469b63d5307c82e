// The DXF reader over any bytes: whatever the text, the import ends, shows no box it cannot close,
// stays inside its budget and gives only elements whose points are numbers.
#pragma once

#include "DxfImport.h"
#include "MessageBox.h"
#include "cAtomList.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace datafuzz {

// Reads the bytes through DxfFileIn3D into a fresh group, then checks the held count and walks the
// resulting element tree. A broken rule aborts the process, so simply returning is the pass. The
// seed texts further down give the replay tests small drawings to start from.
inline void ReadDxf(const uint8_t *data, size_t size)
{
  // Answers each message box with IDOK while this scope lasts, so a reading does not wait for a
  // user.
  mdlt::cScopedMessageBoxPresenter boxes([](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; });
  auto group = std::make_unique<cAtomList>();
  int64_t held = 0;
  {
    DxfFileIn3D reader(group.get(),
                       std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char *>(data), size)),
                       "fuzz.dxf");
    // Copied out because the reader is destroyed at the end of this block, while the group
    // declared outside it stays for the walk.
    held = reader.heldElements;
  }
  if (held > DxfFileIn3D::kElementBudget)
    std::abort();
  // An explicit stack instead of recursion, so deeply nested groups cannot use up the call stack
  // here. Visiting order does not matter, as each point is checked on its own.
  std::vector<cAtom *> stack;
  for (cAtom *e = group->First(); e; e = e->next)
    stack.push_back(e);
  while (!stack.empty()) {
    cAtom *e = stack.back();
    stack.pop_back();
    if (e->IsList()) {
      for (cAtom *c = static_cast<cAtomList *>(e)->First(); c; c = c->next)
        stack.push_back(c);
      continue;
    }
    for (int32_t i = 0; i < e->VertexCount(); ++i) {
      cVertex3D v;
      e->GetVertex(i, &v);
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        std::abort();
    }
  }
}

inline std::vector<std::vector<uint8_t>> DxfReaderSeeds()
{
  const std::string head = "0\nSECTION\n2\nHEADER\n9\n$ANGDIR\n70\n1\n0\nENDSEC\n";
  // In turn: two lines, the second with coordinates left out; a closed polyline and a 2 by 2 mesh;
  // and block B, which inserts A twice and is itself inserted, giving nested inserts.
  const std::string texts[] = {
      head + "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n1\n0\nLINE\n10\n2\n11\n3\n"
             "0\nENDSEC\n0\nEOF\n",
      head + "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n66\n1\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n0\n"
             "0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n0\nPOLYLINE\n66\n1\n70\n16\n71\n2\n72\n2\n0\nVERTEX\n10\n0\n"
             "0\nVERTEX\n10\n1\n0\nVERTEX\n20\n1\n0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n0\nENDSEC\n0\nEOF\n",
      head + "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n0\n3DFACE\n10\n0\n11\n1\n12\n1\n22\n1\n0\nENDBLK\n0\nBLOCK\n2\nB\n"
             "0\nINSERT\n2\nA\n41\n2\n50\n45\n0\nINSERT\n2\nA\n10\n3\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
             "0\nINSERT\n2\nB\n10\n1\n20\n2\n30\n3\n0\nENDSEC\n0\nEOF\n",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string &t : texts)
    seeds.emplace_back(t.begin(), t.end());
  return seeds;
}

} // namespace datafuzz
