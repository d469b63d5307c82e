// What the replay tests of fuzz targets share: the kept corpus read (and written from seeds when
// asked), and bounded seeded mutations of the seeds.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <utility>
#include <string>
#include <vector>

namespace mdlt::testing {

using FuzzInput = std::vector<unsigned char>;

// The inputs kept in a corpus folder. With MDLT_WRITE_FUZZ_SEEDS=1 in the environment the seeds
// are first written there as seed-N (run once after a change of the record formats: the fuzzer
// starts from them).
inline std::vector<FuzzInput> ReadFuzzCorpus(const std::filesystem::path &dir, const std::vector<FuzzInput> &seeds)
{
  if (std::getenv("MDLT_WRITE_FUZZ_SEEDS")) {
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const FuzzInput &seed : seeds) {
      std::ofstream out(dir / ("seed-" + std::to_string(n++)), std::ios::binary);
      out.write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
  std::vector<FuzzInput> inputs;
  if (std::filesystem::is_directory(dir))
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return inputs;
}

// Appends `count` inputs of random bytes, 64, 104, 144 ... bytes long, from a fixed random seed.
inline void AppendRandomInputs(std::vector<FuzzInput> &inputs, int count, uint32_t randomSeed)
{
  std::mt19937 random(randomSeed);
  for (int n = 0; n < count; ++n) {
    FuzzInput bytes(size_t(64 + 40 * n));
    for (unsigned char &b : bytes)
      b = static_cast<unsigned char>(random());
    inputs.push_back(std::move(bytes));
  }
}

// `rounds` inputs made from the seeds by one to four edits each (a byte, a bit, a cut, an inserted
// 0xFF that reads as a long length, a count near 2^31), from a fixed random seed: the same inputs
// every run.
inline void ForEachSeededMutation(const std::vector<FuzzInput> &seeds, int rounds, uint32_t randomSeed,
                                  const std::function<void(int round, const FuzzInput &)> &use)
{
  std::mt19937 random(randomSeed);
  for (int round = 0; round < rounds && !seeds.empty(); ++round) {
    FuzzInput bytes = seeds[random() % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 5) {
      case 0: bytes[at] = static_cast<unsigned char>(random()); break;
      case 1: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
      case 2: bytes.resize(at); break;
      case 3: bytes.insert(bytes.begin() + static_cast<long>(at), 0xFF); break;
      case 4: {
        const uint32_t big = 0x7FFFFFF0u + static_cast<uint32_t>(random() % 16);
        for (int k = 0; k < 4 && at + static_cast<size_t>(k) < bytes.size(); ++k)
          bytes[at + static_cast<size_t>(k)] = static_cast<unsigned char>(big >> (8 * k));
        break;
      }
      }
    }
    use(round, bytes);
  }
}

} // namespace mdlt::testing
