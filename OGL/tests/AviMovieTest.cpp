// AVI movies: files read back by ffprobe and decoded by ffmpeg, the file structure (chunks,
// padding, index offsets, totals), the size cap, failed writes, the codec choice and the frames
// read from an OpenGL context.
#include "AviWriter.h"
#include "cAviRecorder.h"

#include "ChildProcess.h"
#include "GlTestFixture.h"
#include "MessageBox.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mdlt::testing::MakeTempDir;
using mdlt::testing::ReadFileBytes;
using mdlt::testing::cTraceCapture;

namespace {

// Runs a tool and answers its standard output; the test fails when it does not run cleanly.
std::string RunTool(const std::vector<std::string> &arguments)
{
  mdlt::ChildProcessOptions options;
  options.arguments = arguments;
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, out, err;
  if (!child.Start(options, &why)) {
    ADD_FAILURE() << arguments[0] << " does not start: " << why;
    return {};
  }
  if (!child.Communicate("", &out, &err, 60000) || child.ExitCode() != 0)
    ADD_FAILURE() << arguments[0] << " failed: " << err;
  return out;
}

// ffprobe's view of the first video stream: key=value lines.
std::map<std::string, std::string> Probe(const fs::path &file)
{
  const std::string text = RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                    "-show_entries", "stream=codec_name,width,height,r_frame_rate,nb_read_frames",
                                    "-of", "default=noprint_wrappers=1", file.string()});
  std::map<std::string, std::string> values;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      values[line.substr(0, eq)] = line.substr(eq + 1);
    start = end + 1;
  }
  return values;
}

// Every frame ffmpeg decodes, as top-down blue-green-red rows without padding.
std::vector<uint8_t> DecodeAll(const fs::path &file)
{
  const std::string raw =
      RunTool({"ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
  return std::vector<uint8_t>(raw.begin(), raw.end());
}

size_t RowBytes(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

// A frame like a rendered picture: grey squares with sharp edges, soft colour gradients over them
// and a white mark that moves with the frame number; bottom-up rows padded to 4 bytes, as the
// recorder hands them over. (Sharp edges between saturated colours would measure the 4:2:0
// chroma subsampling of every MJPEG encoder rather than the file.)
std::vector<uint8_t> TestFrame(int width, int height, int number)
{
  std::vector<uint8_t> rows(RowBytes(width) * size_t(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t *p = rows.data() + size_t(y) * RowBytes(width) + size_t(x) * 3;
      const bool mark = std::abs(x - (20 + 13 * number) % width) < 6 && y < height / 3;
      const int grey = ((x / 16 + y / 16) & 1) ? 170 : 50;
      p[0] = mark ? 255 : uint8_t(grey + x * 60 / std::max(1, width - 1));
      p[1] = mark ? 255 : uint8_t(grey + y * 60 / std::max(1, height - 1));
      p[2] = mark ? 255 : uint8_t(grey + 30);
    }
  return rows;
}

// The frame as ffmpeg gives it: top-down, unpadded.
std::vector<uint8_t> TopDown(const std::vector<uint8_t> &rows, int width, int height)
{
  std::vector<uint8_t> out(size_t(width) * 3 * size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(out.data() + size_t(height - 1 - y) * size_t(width) * 3, rows.data() + size_t(y) * RowBytes(width),
                size_t(width) * 3);
  return out;
}

double Psnr(const uint8_t *a, const uint8_t *b, size_t n)
{
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0)
    return 99;
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

uint32_t U32(const std::string &bytes, size_t at)
{
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}
std::string Code(const std::string &bytes, size_t at) { return bytes.substr(at, 4); }

// Walks the RIFF structure of a closed file and checks it against itself: sizes, padding, the
// index entries against the chunks they point to. Answers the number of frames found.
int CheckStructure(const std::string &bytes, const std::string &chunkCode)
{
  EXPECT_EQ(Code(bytes, 0), "RIFF");
  EXPECT_EQ(Code(bytes, 8), "AVI ");
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8) << "RIFF size patched at close";
  EXPECT_EQ(Code(bytes, 100), "strh");
  EXPECT_EQ(Code(bytes, 108), "vids") << "the one stream is a video stream";
  // Find the 'movi' list after 'hdrl'.
  size_t at = 12;
  size_t movi = 0, moviEnd = 0, idx = 0;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = U32(bytes, at + 4);
    if (Code(bytes, at) == "LIST" && Code(bytes, at + 8) == "movi") {
      movi = at + 8;
      moviEnd = at + 8 + size;
    } else if (Code(bytes, at) == "idx1") {
      idx = at;
    }
    at += 8 + ((size + 1) & ~1u);
  }
  EXPECT_EQ(at, bytes.size()) << "chunks fill the file";
  if (movi == 0 || idx == 0) {
    ADD_FAILURE() << "no movi list or no index";
    return -1;
  }
  // Chunks of the movi list: even starts, all of the stream's kind.
  std::vector<std::pair<size_t, uint32_t>> chunks;
  for (size_t c = movi + 4; c + 8 <= moviEnd;) {
    EXPECT_EQ(c % 2, 0u);
    EXPECT_EQ(Code(bytes, c), chunkCode);
    const uint32_t size = U32(bytes, c + 4);
    chunks.push_back({c, size});
    c += 8 + ((size + 1) & ~1u);
  }
  const uint32_t entries = U32(bytes, idx + 4) / 16;
  EXPECT_EQ(entries, chunks.size());
  for (uint32_t i = 0; i < entries && i < chunks.size(); ++i) {
    const size_t e = idx + 8 + 16 * size_t(i);
    EXPECT_EQ(Code(bytes, e), chunkCode);
    EXPECT_EQ(U32(bytes, e + 4), 0x10u) << "every frame a key frame";
    EXPECT_EQ(movi + U32(bytes, e + 8), chunks[i].first) << "offsets count from the 'movi' code";
    EXPECT_EQ(U32(bytes, e + 12), chunks[i].second);
  }
  // Totals: the main header's frames, the stream header's length.
  EXPECT_EQ(U32(bytes, 48), chunks.size());
  EXPECT_EQ(U32(bytes, 140), chunks.size());
  return int(chunks.size());
}

struct CodecCase {
  uint32_t codec;
  const char *name;      // ffprobe's codec name
  const char *chunkCode; // of the frames
};
const CodecCase kCodecs[] = {
    {kAviCodecUncompressed, "rawvideo", "00db"},
    {kAviCodecMjpeg, "mjpeg", "00dc"},
};

TEST(AviWriter, FilesPlayAndDecodeToTheFramesWritten)
{
  const fs::path dir = MakeTempDir("avi-codecs");
  // An odd width makes uncompressed rows padded and MJPEG chunk sizes of either parity.
  const int width = 161, height = 97, frames = 5;
  for (const CodecCase &c : kCodecs) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".avi");
    cAviWriter writer;
    std::string why;
    ASSERT_TRUE(writer.Open(file.string(), width, height, 25, c.codec, &why)) << why;
    std::vector<std::vector<uint8_t>> written;
    for (int i = 0; i < frames; ++i) {
      written.push_back(TestFrame(width, height, i));
      ASSERT_TRUE(writer.WriteFrame(written.back().data(), RowBytes(width), &why)) << why;
    }
    ASSERT_TRUE(writer.Close());

    auto probe = Probe(file);
    EXPECT_EQ(probe["codec_name"], c.name);
    EXPECT_EQ(probe["width"], std::to_string(width));
    EXPECT_EQ(probe["height"], std::to_string(height));
    EXPECT_EQ(probe["r_frame_rate"], "25/1");
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(frames));

    const std::vector<uint8_t> decoded = DecodeAll(file);
    const size_t frameBytes = size_t(width) * 3 * size_t(height);
    ASSERT_EQ(decoded.size(), frameBytes * frames);
    for (int i = 0; i < frames; ++i) {
      const std::vector<uint8_t> want = TopDown(written[size_t(i)], width, height);
      const uint8_t *got = decoded.data() + frameBytes * size_t(i);
      if (c.codec == kAviCodecUncompressed)
        EXPECT_EQ(std::memcmp(got, want.data(), frameBytes), 0) << "frame " << i << " exact";
      else
        EXPECT_GE(Psnr(got, want.data(), frameBytes), 35.0) << "frame " << i;
    }
    EXPECT_EQ(CheckStructure(ReadFileBytes(file), c.chunkCode), frames);
  }
}

TEST(AviWriter, SizeCapEndsTheMovieWithAValidFile)
{
  const fs::path dir = MakeTempDir("avi-cap");
  const fs::path file = dir / "capped.avi";
  const int width = 64, height = 48;
  const size_t frameBytes = RowBytes(width) * height;
  cAviWriter writer;
  // Room for the headers and three frames with their index entries, not four.
  const uint64_t cap = 224 + 3 * (8 + frameBytes) + 8 + 3 * 16 + 10;
  ASSERT_TRUE(writer.Open(file.string(), width, height, 10, kAviCodecUncompressed, nullptr, cap));
  int accepted = 0;
  std::string why;
  for (int i = 0; i < 6; ++i) {
    const auto frame = TestFrame(width, height, i);
    if (!writer.WriteFrame(frame.data(), RowBytes(width), &why))
      break;
    ++accepted;
  }
  EXPECT_EQ(accepted, 3);
  EXPECT_NE(why.find("largest size"), std::string::npos) << why;
  EXPECT_TRUE(writer.Close()) << "nothing failed to write";
  EXPECT_LE(fs::file_size(file), cap);
  EXPECT_EQ(CheckStructure(ReadFileBytes(file), "00db"), 3);
  EXPECT_EQ(Probe(file)["nb_read_frames"], "3");
}

TEST(AviWriter, RefusesWhatItCannotWrite)
{
  const fs::path dir = MakeTempDir("avi-refuse");
  struct Case {
    int width, height, rate;
    uint32_t codec;
    std::string path;
  };
  const Case cases[] = {
      {0, 10, 15, kAviCodecMjpeg, (dir / "a.avi").string()},
      {10, 70000, 15, kAviCodecMjpeg, (dir / "b.avi").string()},
      {10, 10, 0, kAviCodecMjpeg, (dir / "c.avi").string()},
      {10, 10, -3, kAviCodecMjpeg, (dir / "d.avi").string()},
      {10, 10, 15, AviFourCC('X', 'V', 'I', 'D'), (dir / "e.avi").string()},
      {10, 10, 15, kAviCodecMjpeg, (dir / "missing" / "f.avi").string()},
  };
  for (const Case &c : cases) {
    cAviWriter writer;
    std::string why;
    EXPECT_FALSE(writer.Open(c.path, c.width, c.height, c.rate, c.codec, &why)) << c.path;
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(writer.IsOpen());
    const auto frame = TestFrame(10, 10, 0);
    EXPECT_FALSE(writer.WriteFrame(frame.data(), RowBytes(10)));
  }
  for (const char *name : {"a.avi", "b.avi", "c.avi", "d.avi", "e.avi"})
    EXPECT_FALSE(fs::exists(dir / name)) << "refused before the file is made: " << name;
}

TEST(AviWriter, FullDiskIsAFailedWriteNotSuccess)
{
  ASSERT_TRUE(fs::exists("/dev/full")) << "/dev/full is needed";
  for (const CodecCase &c : kCodecs) {
    cAviWriter writer;
    std::string why;
    // The headers are flushed at once: a full device fails the open, not a later frame.
    EXPECT_FALSE(writer.Open("/dev/full", 64, 48, 10, c.codec, &why)) << c.name;
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    EXPECT_FALSE(writer.IsOpen());
  }
}

TEST(AviWriter, CodecCodesWeLackBecomeMotionJpeg)
{
  struct Case {
    uint32_t code, used;
    bool known;
  };
  const Case cases[] = {
      {0, kAviCodecMjpeg, true},
      {kAviCodecMjpeg, kAviCodecMjpeg, true},
      {kAviCodecUncompressed, kAviCodecUncompressed, true},
      {AviFourCC('c', 'v', 'i', 'd'), kAviCodecMjpeg, false},
      {0xFFFFFFFFu, kAviCodecMjpeg, false},
  };
  for (const Case &c : cases) {
    bool known = !c.known;
    EXPECT_EQ(AviSupportedCodec(c.code, &known), c.used) << std::hex << c.code;
    EXPECT_EQ(known, c.known) << std::hex << c.code;
  }
}

// ---- the recorder ---------------------------------------------------------------------------------

// A recorder whose frames are given instead of read from a context.
class cGivenFrames : public cAviRecorder {
public:
  using cAviRecorder::cAviRecorder;
  bool fail = false;
  int reads = 0;

protected:
  bool ReadFrame(std::vector<uint8_t> &rows) override
  {
    ++reads;
    rows = TestFrame(Width(), Height(), reads);
    return !fail;
  }
};

// Puts the process-wide movie settings back after a test.
struct MovieSettingsGuard {
  bool flag = AviChooseCodecFlag();
  uint32_t codec = AviLastCodec();
  AviCodecChooser chooser = SetAviCodecChooser({});
  mdlt::cScopedMessageBoxPresenter boxes{[](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; }};
  MovieSettingsGuard() { mdlt::ClearMessageBoxLog(); }
  ~MovieSettingsGuard()
  {
    AviChooseCodecFlag() = flag;
    AviLastCodec() = codec;
    SetAviCodecChooser(chooser);
  }
};

TEST(AviRecorder, FrameSizeFromTheClientArea)
{
  struct Case {
    int32_t client, side;
  };
  const Case cases[] = {{803, 800}, {601, 600}, {4, 4}, {3, 0}, {0, 0}, {-7, 0}, {65539, 0}, {70003, 4464}};
  for (const Case &c : cases)
    EXPECT_EQ(AviFrameSide(c.client), c.side) << c.client;
  MovieSettingsGuard guard;
  AviChooseCodecFlag() = false;
  AviLastCodec() = kAviCodecMjpeg;
  const fs::path file = MakeTempDir("avi-size") / "movie.avi";
  cGivenFrames recorder(file.string(), 803, 601, 15);
  EXPECT_EQ(recorder.Width(), 800);
  EXPECT_EQ(recorder.Height(), 600);
  EXPECT_EQ(recorder.FrameBytes(), 600u * 2400u);
  ASSERT_TRUE(recorder.Open());
  EXPECT_TRUE(recorder.WriteFrame());
  EXPECT_TRUE(recorder.WriteFrame());
  recorder.Close();
  auto probe = Probe(file);
  EXPECT_EQ(probe["codec_name"], "mjpeg");
  EXPECT_EQ(probe["width"], "800");
  EXPECT_EQ(probe["height"], "600");
  EXPECT_EQ(probe["r_frame_rate"], "15/1");
  EXPECT_EQ(probe["nb_read_frames"], "2");
}

TEST(AviRecorder, CodecIsChosenOncePerRunAndKept)
{
  MovieSettingsGuard guard;
  const fs::path dir = MakeTempDir("avi-choose");
  AviChooseCodecFlag() = true;
  AviLastCodec() = 0;
  int asked = 0;
  SetAviCodecChooser([&](uint32_t &codec) {
    ++asked;
    codec = kAviCodecUncompressed;
    return true;
  });
  for (int run = 0; run < 2; ++run) {
    cGivenFrames recorder((dir / ("m" + std::to_string(run) + ".avi")).string(), 40, 30, 12);
    ASSERT_TRUE(recorder.Open());
    EXPECT_TRUE(recorder.WriteFrame());
    EXPECT_EQ(recorder.FrameCounter(), 1);
    recorder.Close();
    EXPECT_TRUE(recorder.ClosedWhole());
    EXPECT_EQ(recorder.Codec(), kAviCodecUncompressed);
  }
  EXPECT_EQ(asked, 1) << "the second recording uses the codec without asking";
  EXPECT_FALSE(AviChooseCodecFlag());
  EXPECT_EQ(AviLastCodec(), kAviCodecUncompressed);
  EXPECT_EQ(Probe(dir / "m1.avi")["codec_name"], "rawvideo");

  // Asked again and cancelled: false without a box, nothing written, the flag still set.
  AviChooseCodecFlag() = true;
  SetAviCodecChooser([](uint32_t &) { return false; });
  cGivenFrames cancelled((dir / "cancelled.avi").string(), 40, 30, 12);
  EXPECT_FALSE(cancelled.Open());
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());
  EXPECT_FALSE(fs::exists(dir / "cancelled.avi"));
  EXPECT_TRUE(AviChooseCodecFlag());
}

TEST(AviRecorder, StoredCodecWeLackFallsBackToMotionJpegTraced)
{
  MovieSettingsGuard guard;
  cTraceCapture trace;
  AviChooseCodecFlag() = false;
  AviLastCodec() = AviFourCC('I', 'V', '5', '0');
  const fs::path file = MakeTempDir("avi-fallback") / "movie.avi";
  cGivenFrames recorder(file.string(), 64, 48, 15);
  ASSERT_TRUE(recorder.Open());
  EXPECT_TRUE(recorder.WriteFrame());
  recorder.Close();
  EXPECT_NE(trace.Text().find("'IV50' not available"), std::string::npos) << trace.Text();
  EXPECT_EQ(AviLastCodec(), kAviCodecMjpeg);
  EXPECT_EQ(Probe(file)["codec_name"], "mjpeg");
}

TEST(AviRecorder, FailuresShowTheirBoxAndCountTheFrame)
{
  MovieSettingsGuard guard;
  AviChooseCodecFlag() = false;
  AviLastCodec() = kAviCodecMjpeg;
  const fs::path dir = MakeTempDir("avi-fail");
  // No file can be made there.
  cGivenFrames nowhere((dir / "no" / "movie.avi").string(), 64, 48, 15);
  EXPECT_FALSE(nowhere.Open());
  // A window too small for a frame.
  cGivenFrames tiny((dir / "tiny.avi").string(), 3, 200, 15);
  EXPECT_FALSE(tiny.Open());
  // A frame that cannot be read.
  cGivenFrames broken((dir / "broken.avi").string(), 64, 48, 15);
  ASSERT_TRUE(broken.Open());
  broken.fail = true;
  EXPECT_FALSE(broken.WriteFrame());
  EXPECT_EQ(broken.FrameCounter(), 1) << "the counter grows also after a failed write";
  broken.fail = false;
  EXPECT_TRUE(broken.WriteFrame());
  broken.Close();
  std::vector<std::string> texts;
  for (const auto &r : mdlt::MessageBoxLog())
    texts.push_back(r.request.text);
  const std::vector<std::string> want = {"AVI Engine failed to initialize. Check filename " +
                                             (dir / "no" / "movie.avi").string() + ".",
                                         "AVI Stream creation failed. Check Bitmap info.",
                                         "Unable to write data to stream."};
  EXPECT_EQ(texts, want);
  EXPECT_EQ(Probe(dir / "broken.avi")["nb_read_frames"], "1");
}

// Frames read from a real context: what the context shows is what ffmpeg decodes.
class AviRecorderGl : public mdlt::testing::GlTestFixture {
protected:
  mdlt::HeadlessGlOptions Options() const override
  {
    mdlt::HeadlessGlOptions o;
    o.width = 83;
    o.height = 61;
    return o;
  }
};

TEST_F(AviRecorderGl, FramesAreTheContextsPixels)
{
  MovieSettingsGuard guard;
  AviChooseCodecFlag() = false;
  AviLastCodec() = kAviCodecUncompressed;
  const fs::path file = MakeTempDir("avi-gl") / "gl.avi";
  cAviRecorder recorder(file.string(), 83, 61, 25);
  ASSERT_EQ(recorder.Width(), 80);
  ASSERT_EQ(recorder.Height(), 60);
  ASSERT_TRUE(recorder.Open());
  // Two frames: four coloured quadrants, then the same turned round.
  const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  glEnable(GL_SCISSOR_TEST);
  for (int frame = 0; frame < 2; ++frame) {
    for (int q = 0; q < 4; ++q) {
      const float *c = colours[(q + 2 * frame) % 4];
      glScissor((q % 2) * 40, (q / 2) * 30, 40, 30);
      glClearColor(c[0], c[1], c[2], 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    // An error an earlier drawing call left behind is not the frame's: it is still written.
    if (frame == 1)
      glEnable(GLenum(0xFFFF));
    ASSERT_TRUE(recorder.WriteFrame());
  }
  glDisable(GL_SCISSOR_TEST);
  recorder.Close();
  EXPECT_TRUE(mdlt::MessageBoxLog().empty());
  ASSERT_TRUE(recorder.ClosedWhole());
  const std::vector<uint8_t> decoded = DecodeAll(file);
  ASSERT_EQ(decoded.size(), size_t(80 * 60 * 3 * 2));
  // Decoded rows are top-down: row 0 is the top of the picture (quadrants 2 and 3 of frame 0).
  auto pixel = [&](int frame, int x, int yFromBottom) {
    const uint8_t *p = decoded.data() + size_t(frame) * 80 * 60 * 3 + (size_t(59 - yFromBottom) * 80 + x) * 3;
    return std::vector<int>{p[2], p[1], p[0]};
  };
  for (int frame = 0; frame < 2; ++frame)
    for (int q = 0; q < 4; ++q) {
      const float *c = colours[(q + 2 * frame) % 4];
      const std::vector<int> want = {int(c[0] * 255), int(c[1] * 255), int(c[2] * 255)};
      EXPECT_EQ(pixel(frame, (q % 2) * 40 + 20, (q / 2) * 30 + 15), want) << "frame " << frame << " quadrant " << q;
    }
}

} // namespace
