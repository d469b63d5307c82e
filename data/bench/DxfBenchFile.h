// The drawing of the DXF import benchmarks: an R12 file of random LINEs (7 in 10), closed
// POLYLINEs of 12 vertices (2 in 10) and 3DFACEs (1 in 10) in a cube 2000 across, written until
// it holds `bytes`. Answers the number of text lines written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

inline size_t WriteDxfBenchFile(const std::filesystem::path &path, size_t bytes)
{
  std::ofstream out(path, std::ios::binary);
  size_t lines = 14;
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-1000, 1000);
  char line[256];
  for (int n = 0; size_t(out.tellp()) < bytes; ++n) {
    if (n % 10 < 7) {
      std::snprintf(line, sizeof line, "  0\nLINE\n  8\n0\n 10\n%.4f\n 20\n%.4f\n 30\n%.4f\n 11\n%.4f\n 21\n%.4f\n 31\n%.4f\n",
                    at(random), at(random), at(random), at(random), at(random), at(random));
      out << line;
      lines += 16;
    } else if (n % 10 < 9) {
      out << "  0\nPOLYLINE\n  8\n0\n 66\n1\n 70\n1\n";
      for (int k = 0; k < 12; ++k) {
        std::snprintf(line, sizeof line, "  0\nVERTEX\n  8\n0\n 10\n%.4f\n 20\n%.4f\n 30\n%.4f\n", at(random),
                      at(random), at(random));
        out << line;
      }
      out << "  0\nSEQEND\n  8\n0\n";
      lines += 8 + 12 * 10 + 4;
    } else {
      out << "  0\n3DFACE\n  8\n0\n";
      for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, " 1%d\n%.4f\n 2%d\n%.4f\n 3%d\n%.4f\n", k, at(random), k, at(random), k,
                      at(random));
        out << line;
      }
      lines += 4 + 24;
    }
  }
  out << "  0\nENDSEC\n  0\nEOF\n";
  return lines + 4;
}
