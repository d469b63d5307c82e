/*
 * Builds a movie file front to back: a fixed 224-byte header with its totals left at zero, then
 * one chunk for each frame, and at the end an index and the totals patched into the header.
 * Closing comes last because the frame count, the largest chunk and the list sizes are known only
 * then. The running byte count serves both the index offsets and the size cap, and a sticky
 * failure flag stops further appends after a failed write.
 */
#include "AviWriter.h"

#include "JpegCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// Positions in the file of the values patched at close (the header block is fixed in size).
constexpr long kRiffSizeAt = 4;
// These positions must match the layout stored in Open: the avih fields start at byte 32 and the
// strh fields at 108, so the frame total is 16 bytes into the first and the stream length 32 bytes
// into the second.
constexpr long kAvihMaxBytesPerSecAt = 36;
constexpr long kAvihTotalFramesAt = 48;
constexpr long kAvihSuggestedBufferAt = 60;
constexpr long kStrhLengthAt = 140;
constexpr long kStrhSuggestedBufferAt = 144;
constexpr long kMoviSizeAt = 216;
constexpr long kMoviFourccAt = 220;

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;

// Shifts the bytes out lowest first, so the file is little-endian as RIFF needs, whatever the
// machine's own order.
void StoreU32(uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
void StoreU16(uint8_t *p, uint16_t v)
{
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Rounds a row of 3-byte pixels up to a multiple of 4: width 5 gives 15 + 3 = 18, masked to 16.
size_t RowBytes(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

} // namespace

uint32_t AviSupportedCodec(uint32_t fourcc, bool *known)
{
  const bool ours = fourcc == 0 || fourcc == kAviCodecUncompressed || fourcc == kAviCodecMjpeg;
  if (known)
    *known = ours;
  return fourcc == kAviCodecUncompressed ? kAviCodecUncompressed : kAviCodecMjpeg;
}

cAviWriter::~cAviWriter() { Close(); }

// Counts a piece in `written` only when all of it went out; the first short write sets `failed`,
// and later calls then return at once.
bool cAviWriter::Put(const void *data, size_t size)
{
  if (failed || !file)
    return false;
  if (size && std::fwrite(data, 1, size, file) != size) {
    failed = true;
    return false;
  }
  written += size;
  return true;
}

bool cAviWriter::PutU32(uint32_t value)
{
  uint8_t b[4];
  StoreU32(b, value);
  return Put(b, 4);
}

// Overwrites four bytes without counting them in `written` and leaves the file position just
// behind them, so appends must be finished before the first patch.
bool cAviWriter::PatchU32(long position, uint32_t value)
{
  if (failed || !file)
    return false;
  uint8_t b[4];
  StoreU32(b, value);
  if (std::fseek(file, position, SEEK_SET) != 0 || std::fwrite(b, 1, 4, file) != 4) {
    failed = true;
    return false;
  }
  return true;
}

uint64_t cAviWriter::EndSizeWith(size_t chunkBytes) const
{
  // The file once one more chunk of that size and the index with its entry are written.
  const uint64_t chunk = 8 + ((uint64_t(chunkBytes) + 1) & ~uint64_t(1));
  // With 224 bytes written, no frames yet and 5 bytes of data: 224 + (8 + 6) + 8 + 16 = 262.
  return written + chunk + 8 + 16 * (uint64_t(index.size()) + 1);
}

bool cAviWriter::Open(const std::string &filePath, int frameWidth, int frameHeight, int framesPerSecond,
                      uint32_t frameCodec, std::string *error, uint64_t maxFileBytes)
{
  Close();
  auto fail = [&](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  // The stream header keeps the frame rectangle's right and bottom in 16 bits, hence the limit of
  // 65535.
  if (frameWidth < 1 || frameHeight < 1 || frameWidth > 65535 || frameHeight > 65535)
    return fail("frame size out of range");
  if (framesPerSecond <= 0)
    return fail("frame rate not above 0");
  if (frameCodec != kAviCodecUncompressed && frameCodec != kAviCodecMjpeg)
    return fail("codec not available");
  file = std::fopen(filePath.c_str(), "wb");
  if (!file)
    return fail("cannot create " + filePath);
  path = filePath;
  width = frameWidth;
  height = frameHeight;
  rate = framesPerSecond;
  codec = frameCodec;
  maxBytes = maxFileBytes;
  failed = false;
  written = 0;
  largestChunk = 0;
  index.clear();

  const bool raw = codec == kAviCodecUncompressed;
  const uint32_t imageBytes = uint32_t(RowBytes(width) * size_t(height));
  uint8_t h[224] = {};
  auto code = [&](size_t at, char a, char b, char c, char d) { StoreU32(h + at, AviFourCC(a, b, c, d)); };
  code(0, 'R', 'I', 'F', 'F');
  code(8, 'A', 'V', 'I', ' ');
  code(12, 'L', 'I', 'S', 'T');
  StoreU32(h + 16, 212 - 20);
  code(20, 'h', 'd', 'r', 'l');
  code(24, 'a', 'v', 'i', 'h');
  StoreU32(h + 28, 56);
  // Rounded to the nearest: 24 frames a second give 1000012 / 24 = 41667.
  StoreU32(h + 32, uint32_t((1000000 + rate / 2) / rate)); // microseconds a frame
  StoreU32(h + 44, kAvifHasIndex);
  StoreU32(h + 56, 1); // streams
  StoreU32(h + 64, uint32_t(width));
  StoreU32(h + 68, uint32_t(height));
  code(88, 'L', 'I', 'S', 'T');
  StoreU32(h + 92, 212 - 96);
  code(96, 's', 't', 'r', 'l');
  code(100, 's', 't', 'r', 'h');
  StoreU32(h + 104, 56);
  code(108, 'v', 'i', 'd', 's');
  StoreU32(h + 112, codec);
  StoreU32(h + 128, 1);                  // scale
  StoreU32(h + 132, uint32_t(rate));     // rate: frames per second
  StoreU32(h + 148, 10000);              // quality
  StoreU16(h + 160, uint16_t(width));    // frame rectangle: left, top, right, bottom
  StoreU16(h + 162, uint16_t(height));
  code(164, 's', 't', 'r', 'f');
  StoreU32(h + 168, 40);
  StoreU32(h + 172, 40); // BITMAPINFOHEADER
  StoreU32(h + 176, uint32_t(width));
  StoreU32(h + 180, uint32_t(height)); // positive: bottom-up rows
  StoreU16(h + 184, 1);
  StoreU16(h + 186, 24);
  StoreU32(h + 188, raw ? 0u : kAviCodecMjpeg);
  StoreU32(h + 192, raw ? imageBytes : uint32_t(size_t(width) * size_t(height) * 3));
  code(212, 'L', 'I', 'S', 'T');
  code(220, 'm', 'o', 'v', 'i');
  static_assert(kMoviFourccAt == 220 && kMoviSizeAt == 216);
  moviFourccAt = kMoviFourccAt;
  // The flush pushes the buffered header out, so a write error shows here and not at the first
  // frame.
  if (!Put(h, sizeof h) || std::fflush(file) != 0) {
    std::fclose(file);
    file = nullptr;
    return fail("cannot write " + filePath);
  }
  return true;
}

bool cAviWriter::WriteFrame(const uint8_t *rows, size_t stride, std::string *error)
{
  auto fail = [&](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  if (!file)
    return fail("no movie open");
  if (failed)
    return fail("an earlier write failed");
  if (!rows || stride < size_t(width) * 3)
    return fail("no frame pixels");
  const bool raw = codec == kAviCodecUncompressed;
  const uint8_t *data = nullptr;
  size_t size = 0;
  if (raw) {
    const size_t rowBytes = RowBytes(width);
    // The zero fill supplies the padding at the end of each row, since the copy below covers only
    // width x 3 bytes.
    scratch.assign(rowBytes * size_t(height), 0);
    for (int y = 0; y < height; ++y)
      std::memcpy(scratch.data() + size_t(y) * rowBytes, rows + size_t(y) * stride, size_t(width) * 3);
  } else {
    mdlt::cJpegRows in;
    in.pixels = rows;
    in.width = width;
    in.height = height;
    in.stride = stride;
    in.components = 3;
    in.bottomUp = true;
    std::string why;
    if (!mdlt::EncodeJpeg(in, 100, scratch, &why))
      return fail("frame not encoded: " + why);
  }
  data = scratch.data();
  size = scratch.size();
  // Tested before anything is written, with room for the index included, so a refused frame leaves
  // the file and the index as they were and Close can still finish within the cap.
  if (size > 0xFFFFFFF0u || EndSizeWith(size) > maxBytes)
    return fail("the movie reached the largest size of its file format");
  // Taken before the chunk header goes out: the first frame starts at byte 224, which gives 224 -
  // 220 = 4.
  const uint32_t offset = uint32_t(uint64_t(written) - uint64_t(moviFourccAt));
  uint8_t head[8];
  StoreU32(head, raw ? AviFourCC('0', '0', 'd', 'b') : AviFourCC('0', '0', 'd', 'c'));
  StoreU32(head + 4, uint32_t(size));
  const uint8_t pad = 0;
  // RIFF chunks start at even positions, so odd data gets one zero byte that the stored size
  // leaves out.
  if (!Put(head, 8) || !Put(data, size) || ((size & 1) && !Put(&pad, 1)) || std::fflush(file) != 0) {
    failed = true;
    return fail("cannot write " + path);
  }
  index.push_back({offset, uint32_t(size)});
  if (size > largestChunk)
    largestChunk = uint32_t(size);
  return true;
}

bool cAviWriter::Close()
{
  if (!file)
    return true;
  // Noted before the index is appended, because the index lies outside the 'movi' list.
  const uint64_t moviEnd = written;
  if (!failed) {
    // The index follows the 'movi' list: one entry for every frame, each a key frame.
    const uint32_t chunkCode = codec == kAviCodecUncompressed ? AviFourCC('0', '0', 'd', 'b') : AviFourCC('0', '0', 'd', 'c');
    std::vector<uint8_t> idx(8 + 16 * index.size());
    StoreU32(idx.data(), AviFourCC('i', 'd', 'x', '1'));
    StoreU32(idx.data() + 4, uint32_t(16 * index.size()));
    for (size_t i = 0; i < index.size(); ++i) {
      uint8_t *e = idx.data() + 8 + 16 * i;
      StoreU32(e, chunkCode);
      StoreU32(e + 4, kAviifKeyframe);
      StoreU32(e + 8, index[i].offset);
      StoreU32(e + 12, index[i].size);
    }
    Put(idx.data(), idx.size());
  }
  // Totals: patched even after a failed write, so that as much of the file as made it reads.
  const bool wasFailed = failed;
  // PatchU32 refuses to work while the flag is set, so it is cleared here and the earlier failure
  // is kept in `wasFailed` for the result.
  failed = false;
  const uint32_t frames = uint32_t(index.size());
  const uint32_t buffer = largestChunk + 8;
  bool ok = !wasFailed;
  // The patch stands left of && so that it is still tried when `ok` is already false.
  ok = PatchU32(kRiffSizeAt, uint32_t(written - 8)) && ok;
  ok = PatchU32(kAvihMaxBytesPerSecAt, uint32_t(std::min<uint64_t>(uint64_t(largestChunk) * uint64_t(rate), 0xFFFFFFFFu))) && ok;
  ok = PatchU32(kAvihTotalFramesAt, frames) && ok;
  ok = PatchU32(kAvihSuggestedBufferAt, buffer) && ok;
  ok = PatchU32(kStrhLengthAt, frames) && ok;
  ok = PatchU32(kStrhSuggestedBufferAt, buffer) && ok;
  // The list size counts from the 'movi' code at 220: frames ending at byte 300 give 80.
  ok = PatchU32(kMoviSizeAt, uint32_t(moviEnd - uint64_t(kMoviSizeAt) - 4)) && ok;
  if (std::fflush(file) != 0)
    ok = false;
  if (std::fclose(file) != 0)
    ok = false;
  file = nullptr;
  // The outcome stays readable through WriteFailed, and the index is kept for FrameCount, until
  // the next Open resets both.
  failed = !ok;
  return ok;
}
