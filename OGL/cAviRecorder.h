// Movies of a view: the frame buffer of the current OpenGL context appended frame by frame to an
// AVI file, with the codec chosen once per run.
#pragma once

#include "AviWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The frame rate movies get when nobody asks for another.
inline constexpr int32_t kDefaultMovieFrameRate = 15;

// Process-wide movie settings: whether the next Open asks for the codec (set at start, cleared by
// a successful Open), and the codec last chosen (0 until one is; the movie dialog keeps it in the
// setting "CODEC").
bool &AviChooseCodecFlag();
uint32_t &AviLastCodec();

// The codec choice shown when the flag is set: gets the current code and may change it; false
// when the user cancels. Installed by the window layer's owner; without one the code stays.
using AviCodecChooser = std::function<bool(uint32_t &codec)>;
AviCodecChooser SetAviCodecChooser(AviCodecChooser chooser);

// The frame size of a window's client area: each side with its two low bits cleared, 16 bits kept.
int32_t AviFrameSide(int32_t clientSide);

class cAviRecorder {
public:
  // Stores the name and rate and sizes the frames from the recorded window's client area; no file
  // is touched.
  cAviRecorder(std::string fileName, int32_t clientWidth, int32_t clientHeight, int32_t frameRate);
  virtual ~cAviRecorder();
  cAviRecorder(const cAviRecorder &) = delete;
  cAviRecorder &operator=(const cAviRecorder &) = delete;

  // Asks for the codec when the choose flag is set (cancel: false, no box), replaces the file and
  // writes the headers. Failures show their box and answer false; the caller closes and deletes.
  bool Open();
  // Reads the current read buffer of the current context (blue, green, red, rows bottom-up,
  // 4-byte aligned) and appends it. The frame counter grows also after a failure; a failure shows
  // "Unable to write data to stream." and answers false.
  bool WriteFrame();
  // Ends the file (index and totals) when one is open; answers 1.
  int Close();

  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  int32_t FrameRate() const { return rate; }
  int32_t FrameCounter() const { return counter; }
  uint32_t Codec() const { return writer.Codec(); }
  const std::string &FileName() const { return fileName; }
  // Bytes a frame buffer holds: height rows of width x 3 rounded up to 4.
  size_t FrameBytes() const;
  // Whether the last Close ended a file whose every write succeeded.
  bool ClosedWhole() const { return closedWhole; }
  // The largest file; frames beyond it fail (tests give a small one).
  void SetMaxFileBytes(uint64_t bytes) { maxFileBytes = bytes; }

protected:
  // The frame's pixels from the current context (tests give their own).
  virtual bool ReadFrame(std::vector<uint8_t> &rows);

private:
  std::string fileName;
  int32_t rate = kDefaultMovieFrameRate;
  int32_t counter = 0;
  int32_t width = 0, height = 0;
  uint64_t maxFileBytes = kAviMaxFileBytes;
  bool closedWhole = true;
  cAviWriter writer;
  std::vector<uint8_t> frame;
};
