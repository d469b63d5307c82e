// The body shared by the libFuzzer target and the replay test: reads an element stream from bytes
// and checks that every element read saves and reads back, and that its record is then stable.
#pragma once

#include "AtomTestSupport.h"

#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace coretest {

// Valid streams that the fuzzer and the replay mutate: nested groups, old headers, texts, links.
std::vector<std::vector<unsigned char>> AtomFuzzSeeds();

// A library with a plain object, a chain of links and a group that links to itself, for the
// links that the inputs name ("LIB" / "A", "L1", "LOOP").
FakeDB &AtomFuzzDatabase();

// Materials draw a new random texture seed at every load; the comparison leaves it out.
inline void ClearTextureSeeds(cAtom &element)
{
  if (cColor3D *material = element.GetColor())
    material->SetTexScaleWord(0);
  if (auto *group = dynamic_cast<cAtomList *>(&element))
    for (cAtom *c = group->children; c; c = c->next)
      ClearTextureSeeds(*c);
}

// Reads the stream; never crashes, never reads past the end. Aborts when an element read does not
// save and read back, or when its saved record changes from one save-and-read to the next.
inline void ReadAtomStream(const uint8_t *data, size_t size)
{
  TestAtomRegistration registration;
  ErrorBoxRecorder boxes;
  TraceRecorder trace;
  DatabaseScope database(&AtomFuzzDatabase());
  cMemArc arc(data, static_cast<uint32_t>(size));
  for (int i = 0; i < 64; ++i) {
    cAtom *raw = nullptr;
    if (ReadAtomChecked(arc, nullptr, raw) != AtomReadStatus::Element)
      break;
    std::unique_ptr<cAtom> element(raw);
    // Older records are converted on load (material versions, text forms), so the first save may
    // differ from the input; from then on a record must read back and save to the same bytes.
    std::vector<unsigned char> previous;
    for (int round = 0; round < 3; ++round) {
      ClearTextureSeeds(*element);
      cMemArc saved;
      if (!element->Save(saved))
        std::abort();
      std::vector<unsigned char> bytes(saved.Data(), saved.Data() + saved.Size());
      if (round == 2 && bytes != previous)
        std::abort();
      previous = std::move(bytes);
      saved.Seek(0, CVirtualFile::kSeekBegin);
      element.reset(ReadAtom(saved));
      if (!element)
        std::abort();
    }
  }
  if (LibraryLinkDepth() != 0)
    std::abort();
}

} // namespace coretest
