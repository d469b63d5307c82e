// A RIFF AVI 1.0 file of one video stream, written frame by frame: uncompressed 24-bit frames or
// Motion-JPEG frames, every frame a key frame in the index.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Four-character codes as the AVI headers store them (first character in the lowest byte).
constexpr uint32_t AviFourCC(char a, char b, char c, char d)
{
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// Full frames: bottom-up blue-green-red rows padded to 4 bytes, stored exactly ('00db' chunks).
inline constexpr uint32_t kAviCodecUncompressed = AviFourCC('D', 'I', 'B', ' ');
// Motion JPEG: each frame one baseline JPEG at quality 100, upright ('00dc' chunks).
inline constexpr uint32_t kAviCodecMjpeg = AviFourCC('M', 'J', 'P', 'G');

// What a codec code stands for here: the uncompressed and Motion-JPEG codes as they are; 0 (no
// codec chosen yet) and every code this writer cannot produce become Motion JPEG. `known`, when
// given, tells whether the code was one of ours (0 counts as known).
uint32_t AviSupportedCodec(uint32_t fourcc, bool *known = nullptr);

// The largest file an AVI 1.0 reader is sure to take: 1 GiB.
inline constexpr uint64_t kAviMaxFileBytes = uint64_t(1) << 30;

class cAviWriter {
public:
  cAviWriter() = default;
  ~cAviWriter(); // closes an open file (totals patched)
  cAviWriter(const cAviWriter &) = delete;
  cAviWriter &operator=(const cAviWriter &) = delete;

  // Creates (or truncates) `path` and writes the headers for frames of width x height pixels at
  // `framesPerSecond`. False (nothing open) for sizes outside 1..65535, a rate of 0 or below, a
  // codec other than the two above, or a file that cannot be created and written; `error` says why.
  // `maxFileBytes` caps the file (tests give a small one).
  bool Open(const std::string &path, int width, int height, int framesPerSecond, uint32_t codec,
            std::string *error = nullptr, uint64_t maxFileBytes = kAviMaxFileBytes);
  // Appends one frame of bottom-up blue-green-red rows, `stride` bytes apart (at least width x 3).
  // False when nothing is open, when the frame cannot be encoded, when the file would pass its
  // cap (the frame is then left out and the file stays whole), or on a failed write (the file is
  // then no longer written; Close still ends it as far as it can).
  bool WriteFrame(const uint8_t *rows, size_t stride, std::string *error = nullptr);
  // Writes the index, patches the totals and closes the file. True when every write of the
  // file succeeded; nothing open gives true.
  bool Close();

  bool IsOpen() const { return file != nullptr; }
  int32_t FrameCount() const { return int32_t(index.size()); }
  uint32_t Codec() const { return codec; }
  // Whether a write failed since Open.
  bool WriteFailed() const { return failed; }

private:
  struct cIndexEntry {
    uint32_t offset; // from the 'movi' code
    uint32_t size;   // of the chunk's data, without padding
  };
  bool Put(const void *data, size_t size);
  bool PutU32(uint32_t value);
  bool PatchU32(long position, uint32_t value);
  uint64_t EndSizeWith(size_t chunkBytes) const;

  FILE *file = nullptr;
  std::string path;
  int width = 0, height = 0, rate = 0;
  uint32_t codec = 0;
  uint64_t maxBytes = kAviMaxFileBytes;
  bool failed = false;
  uint64_t written = 0;      // bytes of the file so far
  long moviFourccAt = 0;     // position of the 'movi' code
  uint32_t largestChunk = 0; // data bytes of the largest frame
  std::vector<cIndexEntry> index;
  std::vector<uint8_t> scratch;
};
