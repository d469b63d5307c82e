// Benchmark of the scene export for the outside path tracer (not run by ctest), a ratio of two
// timings made in the same run: formatting and writing the text of "export.xml" alone (its numbers
// printed again with the same number of decimals, its other text copied) against the whole export
// of a scene of about a million triangles (capture, weld, write) at 1024 x 768 in an off-screen
// context (goal: 0.5 or more, the export at most twice the cost of its text).
#include "DrawModes.h"
#include "ChildProcess.h"
#include "Elements3D.h"
#include "XmlRenderExport.h"
#include "cAtomBox.h"
#include "cGlContext.h"
#include "cView3D.h"

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The file as pieces: text copied as it is, or a number printed again with its decimals.
struct cPiece {
  std::string text; // literal text, or empty for a number
  double value = 0;
  int decimals = -1; // -1: an integer
};

std::vector<cPiece> Pieces(const std::string &file)
{
  std::vector<cPiece> out;
  std::string literal;
  for (size_t i = 0; i < file.size();) {
    const char c = file[i];
    const bool starts = (c >= '0' && c <= '9') || (c == '-' && i + 1 < file.size() && file[i + 1] >= '0' &&
                                                   file[i + 1] <= '9');
    if (!starts) {
      literal += c;
      ++i;
      continue;
    }
    size_t end = i + 1, dot = std::string::npos;
    while (end < file.size() && ((file[end] >= '0' && file[end] <= '9') || (file[end] == '.' && dot == std::string::npos)))
      dot = file[end] == '.' ? end : dot, ++end;
    if (!literal.empty())
      out.push_back({std::move(literal)}), literal.clear();
    cPiece number;
    number.value = std::strtod(file.c_str() + i, nullptr);
    number.decimals = dot == std::string::npos ? -1 : int(end - dot - 1);
    out.push_back(number);
    i = end;
  }
  if (!literal.empty())
    out.push_back({literal});
  return out;
}

// The same text formatted and written again; the bytes written.
size_t WriteAgain(const std::vector<cPiece> &pieces, const std::filesystem::path &path)
{
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  std::string out;
  out.reserve(1 << 20);
  char number[64];
  size_t written = 0;
  for (const cPiece &p : pieces) {
    if (!p.text.empty()) {
      out += p.text;
    } else {
      const int n = p.decimals < 0 ? std::snprintf(number, sizeof number, "%.0f", p.value)
                                   : std::snprintf(number, sizeof number, "%.*f", p.decimals, p.value);
      out.append(number, size_t(n));
    }
    if (out.size() >= (1 << 20)) {
      written += std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  written += std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  return written;
}

std::string Slurp(const std::filesystem::path &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

int main(int argc, char **argv)
{
  const int boxes = argc > 1 ? std::atoi(argv[1]) : 83334; // 12 triangles each
  RegisterElements3D();
  RegisterOglDrawModes();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "modelith-xml-export-bench";
  std::filesystem::create_directories(folder);
  SetRenderFolders({folder, folder}); // no tracer there: the export writes and starts nothing
  std::string error;
  cView3D view;
  view.glContext = CreateBitmapGlContext(1024, 768, &error);
  if (!view.glContext || !view.MakeCurrent()) {
    std::fprintf(stderr, "no off-screen OpenGL context: %s\n", error.c_str());
    return 1;
  }
  glViewport(0, 0, 1024, 768);
  std::mt19937 random(20261219);
  std::uniform_real_distribution<float> place(0, 2000), size(5, 40);
  for (int i = 0; i < boxes; ++i) {
    const cVector3D at{place(random), place(random) / 4, place(random)};
    const cVector3D cornerAndSize[2] = {at, {size(random), size(random), size(random)}};
    view.MainList().Append(cAtomBox::Create(2, cornerAndSize, 0.0f));
  }
  view.ZoomExtents();
  view.ActivateGL();
  view.ApplyView();

  using Clock = std::chrono::steady_clock;
  cRendererSlot slot;
  const auto e0 = Clock::now();
  const XmlExportResult result =
      RunXmlRenderExport(nullptr, &view.MainList(), &view.AuxList(), view.camera, 0, 1024, 768, 0.3, 0.9, 1.0, slot);
  const double exported = std::chrono::duration<double>(Clock::now() - e0).count();
  const std::filesystem::path file = folder / "export.xml";
  if (result == XmlExportResult::TooBig || result == XmlExportResult::NoFile) {
    std::fprintf(stderr, "the export wrote nothing\n");
    return 1;
  }
  const std::string text = Slurp(file);
  const std::vector<cPiece> pieces = Pieces(text);
  const auto w0 = Clock::now();
  const size_t written = WriteAgain(pieces, folder / "again.xml");
  const double alone = std::chrono::duration<double>(Clock::now() - w0).count();
  const bool same = Slurp(folder / "again.xml") == text;
  std::printf("%d boxes, %zu bytes%s: export (capture, weld, write) %.1f ms, its text formatted and written "
              "alone %.1f ms, ratio %.2f (goal >= 0.5)\n",
              boxes, written, same ? "" : " (the text written again differs)", exported * 1e3, alone * 1e3,
              alone / exported);
  std::filesystem::remove_all(folder);
  return 0;
}
