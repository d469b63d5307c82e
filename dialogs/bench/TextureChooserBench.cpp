// Thumbnails of a texture folder of 2,000 JPEG pictures (800 x 600, made here) drawn by the texture
// chooser into their list cells, against `djpeg -scale 1/8` decoding the same files in the same
// run. djpeg runs once per file: its time is taken less the time of as many runs that decode
// nothing (`djpeg -version`), so that only its decoding is compared. Goal: within 1.5 times.
#include "TextureChooserDialog.h"

#include "JpegCodec.h"
#include "cStockTexture.h"

#include "WinGdi.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The program encodes sixteen generated pictures, spreads them over numbered files in a temporary
// folder, then times two ways of reading them all. The chooser draws inside this process, while
// djpeg is started as a child process for each file and waited for. Both timings walk the same
// list of names, so the files must be written and the texture folder set before either starts. The
// result is printed as a ratio and the folder is removed at the end.
extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 2000, kDistinct = 16, kWidth = 800, kHeight = 600;

std::vector<uint8_t> Picture(int seed)
{
  // Rounds the row up to a multiple of four bytes: 800 * 3 = 2400 already is one and stays 2400,
  // while a width of 801 would give 2403 and round up to 2404.
  const size_t stride = (size_t(kWidth) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> dib(stride * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t *p = dib.data() + size_t(y) * stride + size_t(x) * 3;
      // The casts keep the low eight bits, so the gradient wraps for higher seeds: with seed 15
      // the right edge is 254 + 195 = 449, stored as 193. The seed also changes the block size
      // below, which makes each picture differ.
      p[0] = uint8_t(x * 255 / kWidth + seed * 13);
      p[1] = uint8_t(y * 255 / kHeight);
      p[2] = uint8_t(((x / (8 + seed)) ^ (y / (6 + seed))) * 37);
    }
  mdlt::cJpegRows rows;
  rows.pixels = dib.data();
  rows.width = kWidth;
  rows.height = kHeight;
  rows.stride = stride;
  std::vector<uint8_t> out;
  mdlt::EncodeJpeg(rows, 85, out);
  return out;
}

// Starts a program found through PATH, waits for it and answers true only when it exited normally
// with status 0. Its output goes to /dev/null, so writing to a terminal does not enter the timing.
bool Run(const std::vector<std::string> &arguments)
{
  std::vector<char *> argv;
  // The pointers borrow the strings' storage, so `arguments` must outlive the spawn call.
  for (const std::string &a : arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // When the spawn failed there is no child to wait for, and the short circuit skips waitpid.
  return !failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

} // namespace

int main(int argc, char **argv)
{
  QApplication app(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("mdlt-texbench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "bench");
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < kDistinct; ++i)
    pictures.push_back(Picture(i));
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t%04d.jpg", i);
    names.push_back(name);
    const std::vector<uint8_t> &bytes = pictures[size_t(i % kDistinct)];
    // The temporary stream is closed at the end of this statement, so each file is complete before
    // anything reads it.
    std::ofstream(folder / "bench" / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  }
  SetTextureFolder(folder.string());

  // The chooser's cells: the size of the list's cells with the default font.
  const int side = 88;
  HBITMAP cellPicture = CreateCompatibleBitmap(nullptr, side, side);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, cellPicture);
  const RECT cell{0, 0, side, side};
  auto chooser = [&] {
    cThumbnailCache cache; // every cell drawn for the first time
    const auto start = Clock::now();
    for (const std::string &name : names)
      DrawTextureListItem(dc, cell, TextureListItem(name, "TEXTURES/bench"), false, true, cache);
    return Seconds(start);
  };
  auto djpeg = [&](bool decode) {
    const auto start = Clock::now();
    for (const std::string &name : names) {
      const std::string path = (folder / "bench" / name).string();
      // Both variants start one process a file, which is what lets the start-up cost cancel out in
      // the subtraction. A single failed run ends the benchmark, since a partial time would mean
      // nothing.
      if (decode ? !Run({"djpeg", "-scale", "1/8", "-bmp", "-outfile", "/dev/null", path}) : !Run({"djpeg", "-version"})) {
        std::fprintf(stderr, "djpeg did not run (libjpeg-turbo-progs)\n");
        std::exit(1);
      }
    }
    return Seconds(start);
  };
  double best[3] = {1e30, 1e30, 1e30};
  for (int round = 0; round < 1; ++round) { // one round: djpeg starts 4,000 programs
    best[0] = std::min(best[0], chooser());
    best[1] = std::min(best[1], djpeg(true));
    best[2] = std::min(best[2], djpeg(false));
  }
  // The floor keeps the ratio's divisor positive if timing noise makes the empty runs as slow as
  // the decoding ones. With 6 s and 4 s the decoding is 2 s, and a chooser time of 2.5 s gives a
  // ratio of 1.25.
  const double djpegDecoding = std::max(best[1] - best[2], 1e-6);
  std::printf("chooser: %d thumbnails in %.3f s (%.1f us each)\n", kFiles, best[0], best[0] / kFiles * 1e6);
  std::printf("djpeg -scale 1/8: %.3f s, of which starting the program %.3f s: decoding %.3f s\n", best[1], best[2],
              djpegDecoding);
  std::printf("thumbnails drawn by the chooser over djpeg -scale 1/8 decoding: ratio %.2f (goal <= 1.5)\n",
              best[0] / djpegDecoding);
  // The bitmap is still selected into the DC, so the DC has to go first.
  DeleteDC(dc);
  DeleteObject(cellPicture);
  fs::remove_all(folder);
  return 0;
}
