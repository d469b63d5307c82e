/*
 * Records the OpenGL read buffer into an AVI file, one frame per call. Open settles the codec and
 * starts the file, WriteFrame pulls the pixels through the overridable ReadFrame into a reused
 * buffer and passes them to the writer, and Close, which the destructor also calls, ends the file.
 * The choose flag, last codec and chooser are shared by all recorders, so a successful Open spares
 * later ones the question.
 */
#include "cAviRecorder.h"

#include "MessageBox.h"
#include "TraceOutput.h"

#include <epoxy/gl.h>

namespace {

AviCodecChooser &Chooser()
{
  static AviCodecChooser chooser;
  return chooser;
}

void ErrorBox(const std::string &text) { mdlt::ShowMessageBox(text, "Erreur", mdlt::MB_OK | mdlt::MB_ICONERROR); }

std::string FourCCText(uint32_t code)
{
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (8 * i)) & 0xFF);
    text += (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

} // namespace

bool &AviChooseCodecFlag()
{
  static bool flag = true;
  return flag;
}

uint32_t &AviLastCodec()
{
  static uint32_t codec = 0;
  return codec;
}

AviCodecChooser SetAviCodecChooser(AviCodecChooser chooser)
{
  AviCodecChooser old = std::move(Chooser());
  Chooser() = std::move(chooser);
  return old;
}

// 803 gives 800; a negative side gives 0, which Open then refuses.
int32_t AviFrameSide(int32_t clientSide) { return clientSide < 0 ? 0 : int32_t(uint32_t(clientSide) & 0xFFFCu); }

cAviRecorder::cAviRecorder(std::string name, int32_t clientWidth, int32_t clientHeight, int32_t frameRate)
    : fileName(std::move(name)), rate(frameRate), width(AviFrameSide(clientWidth)), height(AviFrameSide(clientHeight))
{
}

cAviRecorder::~cAviRecorder() { Close(); }

size_t cAviRecorder::FrameBytes() const
{
  // Must agree with the pack alignment in ReadFrame and the row stride in WriteFrame.
  return size_t(height) * ((size_t(width) * 3 + 3) & ~size_t(3));
}

bool cAviRecorder::Open()
{
  uint32_t codec = AviLastCodec();
  // The chooser edits a local copy, so cancelling leaves the last codec as it was.
  if (AviChooseCodecFlag() && Chooser() && !Chooser()(codec))
    return false; // cancelled: no message
  bool known = true;
  const uint32_t used = AviSupportedCodec(codec, &known);
  if (!known)
    TracePrintf("AVI codec '%s' not available: Motion JPEG used\n", FourCCText(codec).c_str());
  if (width < 1 || height < 1 || rate <= 0) {
    ErrorBox("AVI Stream creation failed. Check Bitmap info.");
    return false;
  }
  std::string why;
  if (!writer.Open(fileName, width, height, rate, used, &why, maxFileBytes)) {
    ErrorBox("AVI Engine failed to initialize. Check filename " + fileName + ".");
    return false;
  }
  // Reached only once the file is open: after a failure the flag stays set and the next Open asks
  // again.
  counter = 0;
  closedWhole = true;
  AviChooseCodecFlag() = false;
  AviLastCodec() = used;
  return true;
}

bool cAviRecorder::ReadFrame(std::vector<uint8_t> &rows)
{
  rows.assign(FrameBytes(), 0);
  // Errors left by earlier drawing are not the read's: cleared first, so that only the read's own
  // failure drops the frame (GL keeps at most one flag per error kind).
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
  return glGetError() == GL_NO_ERROR;
}

bool cAviRecorder::WriteFrame()
{
  // The size test keeps a short buffer from an overriding ReadFrame away from the writer.
  const bool read = writer.IsOpen() && ReadFrame(frame) && frame.size() >= FrameBytes();
  std::string why;
  const bool ok = read && writer.WriteFrame(frame.data(), (size_t(width) * 3 + 3) & ~size_t(3), &why);
  ++counter;
  if (!ok) {
    if (!why.empty())
      TracePrintf("AVI frame %d: %s\n", int(counter - 1), why.c_str());
    ErrorBox("Unable to write data to stream.");
  }
  return ok;
}

int cAviRecorder::Close()
{
  // A repeated Close keeps the result of the one that ended the file.
  if (writer.IsOpen())
    closedWhole = writer.Close();
  return 1;
}
