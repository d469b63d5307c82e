// Replays the kept fuzzer corpus and a bounded count of seeded mutations through ReadAtom, so every
// test run (and the sanitizer run) covers damaged element streams.
#include "AtomFuzzHarness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace coretest {
namespace {

std::filesystem::path CorpusDir() { return std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus"; }

TEST(AtomFuzzReplay, KeptCorpusReadsWithoutFault)
{
  // MDLT_WRITE_FUZZ_SEEDS=1 writes the seed streams into the corpus folder (run once after a
  // change of the record formats; the fuzzer starts from them).
  if (std::getenv("MDLT_WRITE_FUZZ_SEEDS")) {
    int n = 0;
    for (const auto &seed : AtomFuzzSeeds()) {
      std::ofstream out(CorpusDir() / ("seed-" + std::to_string(n++)), std::ios::binary);
      out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
  int replayed = 0;
  if (std::filesystem::is_directory(CorpusDir())) {
    for (const auto &entry : std::filesystem::directory_iterator(CorpusDir())) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(entry.path().filename().string());
      ReadAtomStream(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no corpus at " << CorpusDir();
}

TEST(AtomFuzzReplay, SeededMutationsReadWithoutFault)
{
  std::mt19937 random(20240611); // fixed seed: the same inputs every run
  const auto seeds = AtomFuzzSeeds();
  for (int round = 0; round < 3000; ++round) {
    std::vector<unsigned char> bytes = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 5) {
      case 0: bytes[at] = static_cast<unsigned char>(random()); break;              // one byte
      case 1: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break; // one bit
      case 2: bytes.resize(at); break;                                              // truncation
      case 3: bytes.insert(bytes.begin() + static_cast<long>(at), 0xFF); break;      // long lengths
      case 4: {                                                                     // a big count
        uint32_t big = 0x7FFFFFF0u + static_cast<uint32_t>(random() % 16);
        for (int k = 0; k < 4 && at + static_cast<size_t>(k) < bytes.size(); ++k)
          bytes[at + static_cast<size_t>(k)] = static_cast<unsigned char>(big >> (8 * k));
        break;
      }
      }
    }
    SCOPED_TRACE(round);
    ReadAtomStream(bytes.data(), bytes.size());
  }
}

} // namespace
} // namespace coretest
