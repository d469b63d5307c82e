// Benchmark: the import of a 50 MB R12 DXF (lines, polylines and 3D faces) by the studio's reader
// against ezdxf's readfile of the same file, one run each; prints both times and the ratio (goal:
// the reader at least 25 times faster). Then 60,000 blocks placed by 60,000 inserts against
// 200,000 LINEs through the same reader, in turns over several rounds: the time per entity of
// each (medians) and their ratio (goal at most 1.5: the inserts find their blocks in linear time).
// No trace console listens, as in the studio's usual run.
//   data_import_bench [megabytes]
#include "DxfBenchFile.h"
#include "DxfImport.h"
#include "cAtomList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// 60,000 blocks of one LINE each, each inserted once from the entities (the blocks after them).
void WriteBlocksDxf(const std::filesystem::path &path, int blocks)
{
  std::ofstream out(path, std::ios::binary);
  out << "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < blocks; ++i)
    out << "  0\nINSERT\n  8\n0\n  2\nB" << i << "\n 10\n" << i % 300 << "\n 20\n" << i / 300 << "\n 30\n0\n";
  out << "  0\nENDSEC\n  0\nSECTION\n  2\nBLOCKS\n";
  for (int i = 0; i < blocks; ++i)
    out << "  0\nBLOCK\n  8\n0\n  2\nB" << i << "\n 70\n0\n 10\n0\n 20\n0\n 30\n0\n  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n"
        << " 30\n0\n 11\n0.5\n 21\n0.5\n 31\n0\n  0\nENDBLK\n  8\n0\n";
  out << "  0\nENDSEC\n  0\nEOF\n";
}

void WriteLinesDxf(const std::filesystem::path &path, int lines)
{
  std::ofstream out(path, std::ios::binary);
  out << "  0\nSECTION\n  2\nENTITIES\n";
  for (int i = 0; i < lines; ++i)
    out << "  0\nLINE\n  8\n0\n 10\n" << i % 300 << "\n 20\n" << i / 300 << "\n 30\n0\n 11\n" << i % 300 + 0.5 << "\n 21\n"
        << i / 300 + 0.5 << "\n 31\n0\n";
  out << "  0\nENDSEC\n  0\nEOF\n";
}

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char **argv)
{
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const auto path = std::filesystem::temp_directory_path() / ("dxf-bench-" + std::to_string(::getpid()) + ".dxf");
  WriteDxfBenchFile(path, megabytes << 20);
  auto start = std::chrono::steady_clock::now();
  cAtomList group;
  bool ok = false;
  {
    DxfFileIn3D reader(&group, path.string());
    ok = reader.succeeded;
  }
  const double ours = Seconds(start);
  const int elements = group.Count();
  start = std::chrono::steady_clock::now();
  const std::string command = "/usr/bin/python3 -c \"import ezdxf,sys; ezdxf.readfile(sys.argv[1])\" " + path.string();
  const int rc = std::system(command.c_str());
  const double theirs = Seconds(start);
  std::filesystem::remove(path);
  std::printf("DXF import of %zu MB: %d elements in %.3f s (%s); ezdxf readfile %.3f s (%s); ratio %.1f (goal >= 25)\n",
              megabytes, elements, ours, ok ? "read" : "FAILED", theirs, rc == 0 ? "read" : "FAILED", theirs / ours);
  std::fflush(stdout);

  // Blocks and inserts against lines: the time per entity (a block with its insert counts two).
  constexpr int kBlocks = 60000, kLines = 200000;
  const auto blocksPath = path.string() + ".blocks.dxf", linesPath = path.string() + ".lines.dxf";
  WriteBlocksDxf(blocksPath, kBlocks);
  WriteLinesDxf(linesPath, kLines);
  auto timed = [](const std::string &file, int &count) {
    const auto begin = std::chrono::steady_clock::now();
    cAtomList read;
    { DxfFileIn3D reader(&read, file); }
    count = read.Count();
    return Seconds(begin);
  };
  // Both files in turns, several rounds, and the median of each: every read but the first follows
  // a read of the other file, so neither finds its memory warmer than the other (the very first
  // read alone meets a heap that must still grow; it is shown beside the medians).
  constexpr int kRounds = 5;
  std::vector<double> blocksTimes, linesTimes;
  int placed = 0, lineElements = 0;
  for (int round = 0; round < kRounds; ++round) {
    blocksTimes.push_back(timed(blocksPath, placed));
    linesTimes.push_back(timed(linesPath, lineElements));
  }
  std::filesystem::remove(blocksPath);
  std::filesystem::remove(linesPath);
  auto median = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  const double blocksTime = median(blocksTimes), linesTime = median(linesTimes);
  // The entities of the blocks' file: each block's LINE and each INSERT.
  const double perEntity = blocksTime / (2.0 * kBlocks), perLine = linesTime / kLines;
  std::printf("DXF of %d blocks and inserts: %d placed in %.3f s; %d LINEs: %.3f s (medians of %d rounds in turns; the "
              "first round %.3f s and %.3f s); per entity ratio %.2f (goal <= 1.5)\n",
              kBlocks, placed, blocksTime, kLines, linesTime, kRounds, blocksTimes[0], linesTimes[0],
              perEntity / perLine);
  return ok && rc == 0 && placed == kBlocks ? 0 : 1;
}
