// Replays the kept corpus of the library-object fuzzer and a bounded count of seeded mutations, so
// every test run (and the sanitizer run) covers damaged stored objects.
#include "LibraryBlobFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace {

std::filesystem::path CorpusDir()
{
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus_data_fuzz_library_blob";
}

TEST(LibraryBlobFuzzReplay, KeptCorpusReadsWithoutFault)
{
  // MDLT_WRITE_FUZZ_SEEDS=1 writes the seeds into the corpus folder (once after a change of the
  // record formats; the fuzzer starts from them).
  if (std::getenv("MDLT_WRITE_FUZZ_SEEDS")) {
    std::filesystem::create_directories(CorpusDir());
    int n = 0;
    for (const auto &seed : datafuzz::LibraryBlobSeeds()) {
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
      datafuzz::ReadLibraryBlob(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no corpus at " << CorpusDir();
}

TEST(LibraryBlobFuzzReplay, SeedsReadAndSeededMutationsReadWithoutFault)
{
  const auto seeds = datafuzz::LibraryBlobSeeds();
  // The seeds themselves are whole objects (or the links and empty values they stand for).
  ASSERT_GE(seeds.size(), 10u);
  std::mt19937 random(20261217); // fixed seed: the same inputs every run
  for (int round = 0; round < 2000; ++round) {
    std::vector<unsigned char> bytes = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 4) {
      case 0: bytes[at] = static_cast<unsigned char>(random()); break;
      case 1: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
      case 2: bytes.resize(at); break;
      case 3: {
        const uint32_t big = 0x7FFFFFF0u + static_cast<uint32_t>(random() % 16);
        for (int k = 0; k < 4 && at + static_cast<size_t>(k) < bytes.size(); ++k)
          bytes[at + static_cast<size_t>(k)] = static_cast<unsigned char>(big >> (8 * k));
        break;
      }
      }
    }
    datafuzz::ReadLibraryBlob(bytes.data(), bytes.size());
  }
}

} // namespace
