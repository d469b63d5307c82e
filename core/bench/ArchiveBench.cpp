// Throughput of the archive layer: element-like records of small fields through cMemArc and
// cArcFile, against a plain buffered copy of the same bytes. Compare the bytes_per_second columns.
#include "cArcFile.h"
#include "cMemArc.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times the writing and reading of one fixed record stream through memory archives, file archives
// and plain stdio. StreamBytes builds that stream with WriteRecord, and each benchmark takes its
// byte count, or the bytes themselves, from it before timing starts. Write and read loops both run
// kRecords times, so the readers consume exactly what was written. The plain pair moves the same
// bytes without handling fields, which makes its figures the yardstick for the archives.
constexpr int kRecords = 100000;

// One small record in the shape of an element header and a few values (about 60 bytes).
bool WriteRecord(cVirtualArc &arc, int i)
{
  // The fixed-width fields take 4+1+4+8+1+12+16+4 = 50 bytes; the string comes on top. Any change
  // here must be made in ReadRecord too.
  return arc.WriteValue<int32_t>(16) && arc.WriteValue<uint8_t>(56) && arc.WriteValue<uint32_t>(i) &&
         arc.WriteString("POLYG3D") && arc.WriteValue<double>(0.5 * i) && arc.WriteValue<uint8_t>(0) &&
         arc.WriteValue<float>(1.0f) && arc.WriteValue<float>(2.0f) && arc.WriteValue<float>(3.0f) &&
         arc.WriteValue<double>(4.0) && arc.WriteValue<double>(5.0) && arc.WriteValue<int32_t>(i);
}

bool ReadRecord(cVirtualArc &arc)
{
  // Types and order must match WriteRecord field by field, since a different width would shift
  // every later read. The values are discarded; only success is answered.
  int32_t id, n;
  uint8_t version, kind;
  uint32_t word;
  char name[31];
  double roty, a, b;
  float x, y, z;
  return arc.ReadValue(id) && arc.ReadValue(version) && arc.ReadValue(word) && arc.ReadStringBuf(name, sizeof name) &&
         arc.ReadValue(roty) && arc.ReadValue(kind) && arc.ReadValue(x) && arc.ReadValue(y) && arc.ReadValue(z) &&
         arc.ReadValue(a) && arc.ReadValue(b) && arc.ReadValue(n);
}

std::vector<unsigned char> StreamBytes()
{
  cMemArc arc;
  for (int i = 0; i < kRecords; ++i)
    WriteRecord(arc, i);
  // The bytes are copied out because arc ends with this function.
  return {arc.Data(), arc.Data() + arc.Size()};
}

std::string BenchFile()
{
  // The process id keeps two runs at once apart. Within one process all file benchmarks share this
  // name, so each removes the file when done.
  return (std::filesystem::temp_directory_path() / ("mdlt-archive-bench-" + std::to_string(::getpid()))).string();
}

void BM_ArchiveMemWrite(benchmark::State &state)
{
  const size_t bytes = StreamBytes().size();
  for (auto _ : state) {
    cMemArc arc;
    for (int i = 0; i < kRecords; ++i)
      WriteRecord(arc, i);
    // Keeps the compiler from treating the written data as unused.
    benchmark::DoNotOptimize(arc.Data());
  }
  // The library divides this total by the measured time to get bytes_per_second.
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_ArchiveMemRead(benchmark::State &state)
{
  const std::vector<unsigned char> bytes = StreamBytes();
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  for (auto _ : state) {
    // One archive serves all rounds, so each must go back to the start; otherwise the second would
    // begin where the first ended.
    arc.Seek(0, 0);
    for (int i = 0; i < kRecords; ++i)
      if (!ReadRecord(arc))
        state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void BM_ArchiveFileWrite(benchmark::State &state)
{
  const size_t bytes = StreamBytes().size();
  const std::string path = BenchFile();
  for (auto _ : state) {
    // Creating and closing the file are part of the timed round, as in the plain write.
    cArcFile arc;
    arc.Create(path);
    for (int i = 0; i < kRecords; ++i)
      WriteRecord(arc, i);
    if (!arc.Close())
      state.SkipWithError("write failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_ArchiveFileRead(benchmark::State &state)
{
  const std::vector<unsigned char> bytes = StreamBytes();
  const std::string path = BenchFile();
  {
    // The input is written with stdio from the prepared bytes, so this benchmark does not depend
    // on cArcFile's writer.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    // A new archive per round starts at the beginning of the file, so no Seek is needed.
    cArcFile arc;
    arc.OpenRead(path);
    for (int i = 0; i < kRecords; ++i)
      if (!ReadRecord(arc))
        state.SkipWithError("read failed");
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

// The reference: the same bytes written and read whole with stdio's buffered file.
void BM_ArchivePlainWrite(benchmark::State &state)
{
  const std::vector<unsigned char> bytes = StreamBytes();
  const std::string path = BenchFile();
  for (auto _ : state) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Closing stays inside the timing because it flushes what stdio still buffers.
    std::fclose(f);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

void BM_ArchivePlainRead(benchmark::State &state)
{
  // Not const: the vector first supplies the file's contents, then serves as the read buffer, so
  // no allocation falls into the timing.
  std::vector<unsigned char> bytes = StreamBytes();
  const std::string path = BenchFile();
  {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  for (auto _ : state) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}

} // namespace

// The unit changes only how times are shown, not how long a benchmark runs.
BENCHMARK(BM_ArchiveMemWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveMemRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveFileWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePlainRead)->Unit(benchmark::kMillisecond);
