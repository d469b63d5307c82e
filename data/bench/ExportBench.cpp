// Benchmark: the DXF and the OBJ export of 10,000 boxes, each against a plain write of the same bytes
// measured in the same run (ratio export time / plain time, goal at most 2). An export replaces its
// files safely (a temporary file forced to disk, then renamed), so the plain write that the goal
// counts against is the same bytes written the same way (mdlt::ReplaceFilesTogether); the ratio
// against a buffered stdio write without the sync and the time of the text alone (into memory)
// are printed beside it.
//   data_export_bench [dxf|obj] [rounds]
//   data_export_bench dxf|obj --keep FOLDER
// A kind given alone runs that export once after the scene is built (for callgrind and perf); with
// --keep its files are written into FOLDER and kept (to compare the bytes before and after a change).
#include "DxfObjWriters.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "FileAccess.h"
#include "cAtomList.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBoxes = 10000;

// 10,000 boxes of varied sizes spread over a few hundred units, each a child of one group.
void FillScene(cAtomList &group)
{
  std::mt19937 random(41);
  std::uniform_real_distribution<double> place(-400, 400), size(0.5, 12);
  for (int i = 0; i < kBoxes; ++i) {
    auto *box = new cAtomBox;
    Matrix3DScale(box->m_matrix, size(random), size(random), size(random));
    Matrix3DTranslate(box->m_matrix, place(random), place(random), place(random) * 0.1);
    box->UpdateFromMatrix();
    group.Append(box);
  }
}

double Seconds(const std::function<void()> &f)
{
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ReadFile(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The baseline: the same bytes written into a new file with buffered stdio.
void PlainWrite(const std::string &path, const std::string &bytes)
{
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Forces what the buffered write left in the page cache to disk, outside the timings: else the
// next forced write on the file system (the export's, in the round after) writes those bytes too.
void SettleOnDisk(const std::string &path)
{
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  ::fsync(fd);
  ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
  RegisterOglDrawModes();
  RegisterElements3D();
  cAtomList group;
  FillScene(group);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "mdlt-export-bench";
  std::filesystem::create_directories(folder);
  const std::string dxf = (folder / "boxes.dxf").string(), obj = (folder / "boxes.obj").string(),
                    mtl = (folder / "boxes.mtl").string(), plain = (folder / "plain.bin").string();
  auto exportDxf = [&] { return ExportDxf3D(dxf, &group); };
  auto exportObj = [&] { return ExportObj(obj, mtl, &group); };

  if (argc == 4 && std::strcmp(argv[2], "--keep") == 0) {
    const std::filesystem::path kept = argv[3];
    std::filesystem::create_directories(kept);
    const bool ok = std::strcmp(argv[1], "obj") == 0
                        ? ExportObj((kept / "boxes.obj").string(), (kept / "boxes.mtl").string(), &group)
                        : ExportDxf3D((kept / "boxes.dxf").string(), &group);
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
  }
  if (argc >= 2 && argc < 3) { // one export only
    const bool ok = std::strcmp(argv[1], "obj") == 0 ? exportObj() : exportDxf();
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
  }
  const int rounds = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9;
  struct Row {
    const char *name;
    std::function<bool()> run;
    std::vector<std::string> files;
  } rows[] = {{"DXF", exportDxf, {dxf}}, {"OBJ", exportObj, {obj, mtl}}};
  for (const Row &row : rows) {
    if (argc >= 2 && strcasecmp(argv[1], row.name) != 0)
      continue;
    if (!row.run()) {
      std::printf("%s export of %d boxes failed\n", row.name, kBoxes);
      return 1;
    }
    std::vector<std::string> contents;
    size_t size = 0;
    for (const std::string &file : row.files) {
      contents.push_back(ReadFile(file));
      size += contents.back().size();
    }
    std::vector<std::pair<std::string, std::string_view>> same;
    for (size_t i = 0; i < contents.size(); ++i)
      same.emplace_back(plain + std::to_string(i), contents[i]);
    std::string joined;
    for (const std::string &c : contents)
      joined += c;
    const bool isObj = std::strcmp(row.name, "OBJ") == 0;
    // Alternating rounds, the fastest of each kept: load on a shared machine falls on both alike.
    double exported = 1e30, replaced = 1e30, buffered = 1e30, text = 1e30;
    for (int r = 0; r < rounds; ++r) {
      exported = std::min(exported, Seconds([&] { row.run(); }));
      // Both let their old files go on a thread of its own; that freeing is waited for outside
      // the timings, so that it does not fall into the other's.
      mdlt::WaitForOldFilesLetGo();
      replaced = std::min(replaced, Seconds([&] { mdlt::ReplaceFilesTogether(same); }));
      mdlt::WaitForOldFilesLetGo();
      buffered = std::min(buffered, Seconds([&] { PlainWrite(plain, joined); }));
      SettleOnDisk(plain);
      text = std::min(text, Seconds([&] {
        cMemArc a, b;
        if (isObj)
          WriteObj(a, b, "boxes.mtl", &group);
        else
          WriteDxf3D(a, &group);
      }));
    }
    std::printf("%s export of %d boxes (%.1f MB): export %.1f ms, the same bytes written safely %.1f ms, ratio %.2f "
                "(goal <= 2)\n",
                row.name, kBoxes, size / 1e6, exported * 1e3, replaced * 1e3, exported / replaced);
    std::printf("%s export: text into memory %.1f ms, buffered write without sync %.1f ms, export to buffered write "
                "ratio %.2f\n",
                row.name, text * 1e3, buffered * 1e3, exported / buffered);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
