// Writing and reading an element stream of 100,000 small elements in memory and file archives,
// against copying the same bytes with plain buffered stdio; BM_StreamToPlainRatio reports the ratio.
#include "AtomStream.h"
#include "AtomTypes.h"
#include "cArcFile.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cMemArc.h"
#include "cVirtualArc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kElements = 100000;

// A small element: the common header and three floats.
class cBenchAtom : public cAtom3D {
public:
  int32_t TypeId() const override { return ATOM_BOX3D; }
  bool Save(cVirtualArc &arc) override
  {
    return SaveHeader(arc) && arc.WriteValue(x) && arc.WriteValue(y) && arc.WriteValue(z);
  }
  bool Load(cVirtualArc &arc) override
  {
    return LoadHeader(arc) && arc.ReadValue(x) && arc.ReadValue(y) && arc.ReadValue(z);
  }
  float x = 1, y = 2, z = 3;
};

struct Elements {
  Elements()
  {
    RegisterAtomClass(ATOM_BOX3D, [] { return new cBenchAtom; });
    for (int i = 0; i < kElements; ++i) {
      auto *atom = new cBenchAtom;
      if (i % 4 == 0)
        atom->SetName("PART", true);
      atom->x = static_cast<float>(i);
      list.Append(atom);
    }
    // The bytes every element's own Save writes, one after the other: the stream written through
    // the list's writer must be these.
    cMemArc arc;
    for (cAtom *c = list.First(); c; c = c->next)
      c->Save(arc);
    arc.WriteValue<int32_t>(0);
    bytes.assign(arc.Data(), arc.Data() + arc.Size());
  }
  cAtomList list; // the elements, as a page or a group holds them
  std::vector<unsigned char> bytes; // the stream of all elements
};

Elements &TheElements()
{
  static Elements elements;
  return elements;
}

// Named after the process id: two runs at once (a benchmark beside another) must not share a file.
std::string TempPath(const char *name)
{
  return (std::filesystem::temp_directory_path() / (std::string(name) + "." + std::to_string(getpid()))).string();
}

// Every timed write goes to a new file: the last round's file is removed first, outside the
// timing. Writing over the file just written would make the kernel drop its fresh pages at the
// truncation and the file system start their write-back at the close (ext4 does so for a file
// truncated and written again): milliseconds that depend on the last round's write-back, not on
// the writer, and that only the rounds after a repetition's first would pay.
void RemoveLastRound(const std::string &path)
{
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The records of a list as pages and groups write them, then the int32 0 that ends the list.
void WriteAll(cVirtualArc &arc)
{
  cAtom::SaveChain(arc, TheElements().list.First());
  arc.WriteValue<int32_t>(0);
}

void ReadAll(cVirtualArc &arc, benchmark::State &state)
{
  int n = 0;
  for (;;) {
    cAtom *element = nullptr;
    if (ReadAtomChecked(arc, nullptr, element) != AtomReadStatus::Element)
      break;
    delete element;
    ++n;
  }
  if (n != kElements)
    state.SkipWithError("stream did not read back");
}

void BM_StreamWriteMemory(benchmark::State &state)
{
  {
    cMemArc arc;
    WriteAll(arc);
    const auto &bytes = TheElements().bytes;
    if (arc.Size() != bytes.size() || !std::equal(bytes.begin(), bytes.end(), arc.Data()))
      state.SkipWithError("the list's writer wrote other bytes than the elements' own Save");
  }
  for (auto _ : state) {
    cMemArc arc;
    WriteAll(arc);
    benchmark::DoNotOptimize(arc.Data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheElements().bytes.size()));
}

void BM_StreamReadMemory(benchmark::State &state)
{
  const auto &bytes = TheElements().bytes;
  for (auto _ : state) {
    cMemArc arc(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ReadAll(arc, state);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_StreamWriteFile(benchmark::State &state)
{
  const std::string path = TempPath("mdlt-bench-stream.bin");
  for (auto _ : state) {
    state.PauseTiming();
    RemoveLastRound(path);
    state.ResumeTiming();
    cArcFile arc;
    arc.Create(path);
    WriteAll(arc);
    arc.Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheElements().bytes.size()));
  std::filesystem::remove(path);
}

void BM_StreamReadFile(benchmark::State &state)
{
  const std::string path = TempPath("mdlt-bench-stream-read.bin");
  {
    cArcFile arc;
    arc.Create(path);
    WriteAll(arc);
    arc.Close();
  }
  for (auto _ : state) {
    cArcFile arc;
    arc.OpenRead(path);
    ReadAll(arc, state);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheElements().bytes.size()));
  std::filesystem::remove(path);
}

// The reference: the same bytes written to and read from a file with buffered stdio.
void BM_PlainFileCopyWrite(benchmark::State &state)
{
  const auto &bytes = TheElements().bytes;
  const std::string path = TempPath("mdlt-bench-plain.bin");
  for (auto _ : state) {
    state.PauseTiming();
    RemoveLastRound(path);
    state.ResumeTiming();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < bytes.size(); at += 8192)
      std::fwrite(bytes.data() + at, 1, std::min<size_t>(8192, bytes.size() - at), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  std::filesystem::remove(path);
}

void BM_PlainFileCopyRead(benchmark::State &state)
{
  const auto &bytes = TheElements().bytes;
  const std::string path = TempPath("mdlt-bench-plain-read.bin");
  {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::vector<unsigned char> buffer(bytes.size());
  for (auto _ : state) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    size_t got = 0;
    while (got < buffer.size()) {
      size_t n = std::fread(buffer.data() + got, 1, std::min<size_t>(8192, buffer.size() - got), f);
      if (n == 0)
        break;
      got += n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  std::filesystem::remove(path);
}

// The target figure: the time of writing then reading the same bytes with plain buffered stdio
// divided by the time of writing then reading the element stream (1 = as fast as the plain copy).
// Argument 0 measures the memory archive, 1 the file archive. Each iteration runs the plain copy
// and the stream back to back, so that load on a shared machine falls on both alike; the counter
// `ratio` is the quotient of the fastest round of each (a round slowed by other work says nothing
// of either side), `mean_ratio` that of the summed times, `median_ratio` the median of the
// rounds' own quotients (a round's two sides ran under the same load: on a busy machine the
// steadiest of the three). One run of a shared machine may still catch a slow phase of its
// disk or caches, so the whole runs five times and reports the mean, median and spread (cv) of
// each counter over the runs: the figure is `ratio` of the _median row.
void BM_StreamToPlainRatio(benchmark::State &state)
{
  using Clock = std::chrono::steady_clock;
  const bool toFile = state.range(0) == 1;
  const auto &bytes = TheElements().bytes;
  const std::string plainPath = TempPath("mdlt-bench-ratio-plain.bin");
  const std::string streamPath = TempPath("mdlt-bench-ratio-stream.bin");
  std::vector<unsigned char> buffer(bytes.size());
  Clock::duration plainTime{}, streamTime{}, streamWriteTime{};
  Clock::duration plainBest = Clock::duration::max(), streamBest = Clock::duration::max(),
                  streamWriteBest = Clock::duration::max();
  Clock::duration plainRound{}, streamRound{}; // the times of the round under way
  std::vector<double> roundRatios;             // plain / stream of each round
  // The plain copy: the bytes written to and read from a file with buffered stdio.
  const auto plainCopy = [&] {
    RemoveLastRound(plainPath);
    const auto start = Clock::now();
    std::FILE *f = std::fopen(plainPath.c_str(), "wb");
    for (size_t at = 0; at < bytes.size(); at += 8192)
      std::fwrite(bytes.data() + at, 1, std::min<size_t>(8192, bytes.size() - at), f);
    std::fclose(f);
    f = std::fopen(plainPath.c_str(), "rb");
    size_t got = 0;
    while (got < buffer.size()) {
      const size_t n = std::fread(buffer.data() + got, 1, std::min<size_t>(8192, buffer.size() - got), f);
      if (n == 0)
        break;
      got += n;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(buffer.data());
    const auto took = Clock::now() - start;
    plainTime += took;
    plainRound = took;
    plainBest = std::min(plainBest, took);
  };
  // The element stream: every element written, then read back.
  const auto streamCopy = [&] {
    if (toFile)
      RemoveLastRound(streamPath);
    const auto start = Clock::now();
    Clock::time_point written;
    if (toFile) {
      {
        cArcFile arc;
        arc.Create(streamPath);
        WriteAll(arc);
        if (!arc.Close())
          state.SkipWithError("stream write failed");
      }
      written = Clock::now();
      cArcFile arc;
      arc.OpenRead(streamPath);
      ReadAll(arc, state);
    } else {
      cMemArc arc;
      WriteAll(arc);
      written = Clock::now();
      arc.Seek(0, CVirtualFile::kSeekBegin);
      ReadAll(arc, state);
    }
    const auto took = Clock::now() - start;
    streamWriteTime += written - start;
    streamTime += took;
    streamRound = took;
    if (took < streamBest) {
      streamBest = took;
      streamWriteBest = written - start;
    }
  };
  // The two take turns at going first: the write-back of the files of earlier rounds, which the
  // kernel does beside the next ones, then falls on both alike.
  bool plainFirst = true;
  for (auto _ : state) {
    if (plainFirst) {
      plainCopy();
      streamCopy();
    } else {
      streamCopy();
      plainCopy();
    }
    plainFirst = !plainFirst;
    if (streamRound.count() > 0)
      roundRatios.push_back(std::chrono::duration<double>(plainRound) / std::chrono::duration<double>(streamRound));
  }
  const double plain = std::chrono::duration<double>(plainTime).count();
  const double stream = std::chrono::duration<double>(streamTime).count();
  const double streamWrite = std::chrono::duration<double>(streamWriteTime).count();
  const double best = std::chrono::duration<double>(plainBest).count();
  const double streamBestSeconds = std::chrono::duration<double>(streamBest).count();
  state.counters["plain_ms"] = 1e3 * best;
  state.counters["stream_ms"] = 1e3 * streamBestSeconds;
  state.counters["write_ms"] = 1e3 * std::chrono::duration<double>(streamWriteBest).count();
  state.counters["ratio"] = streamBestSeconds > 0 ? best / streamBestSeconds : 0;
  state.counters["mean_plain_ms"] = 1e3 * plain / double(state.iterations());
  state.counters["mean_stream_ms"] = 1e3 * stream / double(state.iterations());
  state.counters["mean_write_ms"] = 1e3 * streamWrite / double(state.iterations());
  state.counters["mean_ratio"] = stream > 0 ? plain / stream : 0;
  double medianRatio = 0;
  if (!roundRatios.empty()) {
    const size_t half = roundRatios.size() / 2;
    std::nth_element(roundRatios.begin(), roundRatios.begin() + half, roundRatios.end());
    medianRatio = roundRatios[half];
    if (roundRatios.size() % 2 == 0)
      medianRatio = (medianRatio + *std::max_element(roundRatios.begin(), roundRatios.begin() + half)) / 2;
  }
  state.counters["median_ratio"] = medianRatio;
  state.SetLabel(toFile ? "file archive" : "memory archive");
  std::filesystem::remove(plainPath);
  std::filesystem::remove(streamPath);
}

BENCHMARK(BM_StreamWriteMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWriteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileCopyWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileCopyRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamToPlainRatio)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace
