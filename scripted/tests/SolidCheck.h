// The solids' checks the scripted element tests share: triangles captured through drawing mode 11,
// their signed volume, and admesh's report on them written as a binary STL.
#pragma once

#include "ElementTestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace scriptedtest {

using Tri = std::array<std::array<double, 3>, 3>;

// The triangles the element draws through the triangle capture (drawing mode 11), in its world
// space, newest first.
inline std::vector<Tri> CapturedTriangles(cAtom &element)
{
  std::vector<Tri> out;
  for (const elemtest::CapturedCorners &corners : elemtest::CaptureTriangles(element)) {
    Tri tri;
    for (size_t v = 0; v < 3; ++v)
      for (size_t a = 0; a < 3; ++a)
        tri[v][a] = corners[v][a];
    out.push_back(tri);
  }
  return out;
}

inline double SignedVolume(const std::vector<Tri> &triangles)
{
  double v = 0;
  for (const Tri &t : triangles) {
    const auto &a = t[0], &b = t[1], &c = t[2];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

inline bool HaveAdmesh() { return std::system("command -v admesh >/dev/null 2>&1") == 0; }

// admesh's figures on the triangles: a label's value, -1 when absent.
struct cAdmeshReport {
  std::string text;
  double Value(const std::string &label) const
  {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + text.find(':', at) + 1);
  }
};

inline cAdmeshReport Admesh(const std::vector<Tri> &triangles, const std::filesystem::path &stl)
{
  {
    std::ofstream out(stl, std::ios::binary);
    const char header[80] = {};
    out.write(header, 80);
    const uint32_t count = uint32_t(triangles.size());
    out.write(reinterpret_cast<const char *>(&count), 4);
    for (const Tri &t : triangles) {
      float record[12] = {};
      for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j)
          record[3 + 3 * k + j] = float(t[size_t(k)][size_t(j)]);
      out.write(reinterpret_cast<const char *>(record), sizeof record);
      out.write("\0\0", 2);
    }
  }
  cAdmeshReport report;
  const std::string command = "timeout 20 admesh '" + stl.string() + "' 2>&1";
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
      report.text += buffer;
    pclose(pipe);
  }
  return report;
}

} // namespace scriptedtest
