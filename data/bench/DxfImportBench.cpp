// Benchmark: the import of a 50 MB R12 DXF (lines, polylines and 3D faces) by the studio's reader
// against ezdxf's readfile of the same file, one run each; prints both times and the ratio (goal:
// the reader at least 10 times faster). No trace console listens, as in the studio's usual run.
//   data_import_bench [megabytes]
#include "DxfImport.h"
#include "cAtomList.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>

namespace {

void WriteDxf(const std::filesystem::path &path, size_t bytes)
{
  std::ofstream out(path, std::ios::binary);
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-1000, 1000);
  char line[256];
  for (int n = 0; size_t(out.tellp()) < bytes; ++n) {
    if (n % 10 < 7) {
      std::snprintf(line, sizeof line, "  0\nLINE\n  8\n0\n 10\n%.4f\n 20\n%.4f\n 30\n%.4f\n 11\n%.4f\n 21\n%.4f\n 31\n%.4f\n",
                    at(random), at(random), at(random), at(random), at(random), at(random));
      out << line;
    } else if (n % 10 < 9) {
      out << "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n1\n";
      for (int k = 0; k < 12; ++k) {
        std::snprintf(line, sizeof line, "  0\nVERTEX\n  8\n0\n 10\n%.4f\n 20\n%.4f\n 30\n%.4f\n", at(random),
                      at(random), at(random));
        out << line;
      }
      out << "  0\nSEQEND\n  8\n0\n";
    } else {
      out << "  0\n3DFACE\n  8\n0\n";
      for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, " 1%d\n%.4f\n 2%d\n%.4f\n 3%d\n%.4f\n", k, at(random), k, at(random), k,
                      at(random));
        out << line;
      }
    }
  }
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
  WriteDxf(path, megabytes << 20);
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
  std::printf("DXF import of %zu MB: %d elements in %.3f s (%s); ezdxf readfile %.3f s (%s); ratio %.1f (goal >= 10)\n",
              megabytes, elements, ours, ok ? "read" : "FAILED", theirs, rc == 0 ? "read" : "FAILED", theirs / ours);
  return ok && rc == 0 ? 0 : 1;
}
