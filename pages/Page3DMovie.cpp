// Recording a camera path as a movie: start, the frames leading to each key camera, finish.
#include "Page3DMovie.h"

#include "cGraphPage3D.h"
#include "cView3D.h"

#include "MessageBox.h"
#include "NumericLocale.h"
#include "Paths.h"
#include "ChildProcess.h"
#include "DialogInput.h"
#include "PhotoRender.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "TraceOutput.h"
#include "WinWindow.h"
#include "cGlTrapCall.h"
#include "cRegistry.h"

#include <cmath>
#include <cstring>

namespace {

cMovieHost *g_host = nullptr;

// The one recording of the process.
struct cMovieRecording {
  // Set exactly while a recording is open, which is what MovieRecording() tests; the fields below
  // keep their last values after it is freed.
  std::unique_ptr<cAviRecorder> recorder;
  cGraphPage3D *page = nullptr; // the page that started it
  // Kept apart from the recorder because FinishMovie opens the file after the recorder is gone.
  std::string path;
  // Position between the previous key camera (0) and the next one (1); what passes 1 is carried
  // into the next stretch.
  float t = 0;
  int32_t frameIndex = 0;
  float step = 1;
  int32_t frameRate = kDefaultMovieFrameRate;
  cMovieOptions options;
};

cMovieRecording &Recording()
{
  static cMovieRecording recording;
  return recording;
}

// The camera of the last key reached, from which MovieToKey interpolates to the next. StartMovie
// sets it first.
cVIEW_PARAM3D &PreviousKeyCamera()
{
  static cVIEW_PARAM3D camera;
  return camera;
}

void Refuse(const std::string &text) { mdlt::ShowMessageBox(text, "Animation", mdlt::MB_OK | mdlt::MB_ICONWARNING); }

// Scope guard, so the wait cursor is switched off on each return path of RecordMovieFrames.
class cWaitCursor {
public:
  cWaitCursor() { RenderProgress().WaitCursor(true); }
  ~cWaitCursor() { RenderProgress().WaitCursor(false); }
};

} // namespace

// ---- the host's defaults ------------------------------------------------------------------------

uint32_t cMovieHost::StoredCodec()
{
  uint32_t codec = 0;
  uint8_t bytes[4] = {0, 0, 0, 0};
  // A value of another size or a failed read gives 0. The lowest byte comes first, as StoreCodec
  // writes it: bytes 1, 2, 3, 4 read as 0x04030201.
  if (RegValueSize("CODEC") == 4 && RegReadBinary("CODEC", bytes, 4))
    codec = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return codec;
}

void cMovieHost::StoreCodec(uint32_t codec)
{
  const uint8_t bytes[4] = {uint8_t(codec), uint8_t(codec >> 8), uint8_t(codec >> 16), uint8_t(codec >> 24)};
  RegWriteBinary("CODEC", bytes, 4);
}

std::string UserMovieFile()
{
  const std::filesystem::path dir = mdlt::UserDataDir();
  mdlt::CreatePrivateDirs(dir);
  return (dir / "movie.avi").string();
}

std::string cMovieHost::MovieFile() { return UserMovieFile(); }

// A body for a pure virtual function: a derived host must still override it, but can call this one
// by its qualified name. A failure is only traced.
void cMovieHost::OpenMovie(const std::string &path)
{
  std::string why;
  if (!mdlt::OpenWithDesktop(path, &why))
    TracePrintf("movie not opened: %s\n", why.c_str());
}

cMovieHost *MovieHost() { return g_host; }

cMovieHost *SetMovieHost(cMovieHost *host)
{
  cMovieHost *old = g_host;
  g_host = host;
  return old;
}

bool &MovieStopFlag()
{
  static bool stop = false;
  return stop;
}

bool MovieRecording() { return Recording().recorder != nullptr; }

// The page test matters because the recording is process-wide: another page must not end a movie
// it did not start.
void CloseMovieOf(cGraphPage3D *page)
{
  cMovieRecording &r = Recording();
  if (!r.recorder || r.page != page)
    return;
  r.recorder->Close();
  r.recorder.reset();
  r.page = nullptr;
}

bool ChooseMovieCodec(uint32_t &codec)
{
  // Any code that does not resolve to Motion JPEG preselects full frames. After the dialog, `full`
  // alone decides the codec.
  bool mjpeg = AviSupportedCodec(codec) == kAviCodecMjpeg;
  bool full = !mjpeg;
  if (!DialogInput(nullptr, 0, "Compression vid\xC3\xA9o",
                   "&Motion JPEG (compress\xC3\xA9) %1B; &Images compl\xC3\xA8tes, sans compression %1B;", &mjpeg,
                   &full))
    return false;
  codec = full ? kAviCodecUncompressed : kAviCodecMjpeg;
  return true;
}

void InstallMovieCodecChoice() { SetAviCodecChooser(ChooseMovieCodec); }

std::string MovieTimeText(int32_t frame, int32_t frameRate)
{
  if (frameRate <= 0)
    return " T: 0\" 0";
  // As MulDiv rounds: to the nearest, halves away from zero.
  const int64_t num = int64_t(frame) * 1000;
  // Adding half the divisor before dividing rounds to the nearest. Frame 50 at 30 frames a second
  // gives (100000 + 30) / 60 = 1667 ms, shown as 1 second and 667. The 64-bit product keeps large
  // frame numbers from overflowing.
  const int64_t ms = num >= 0 ? (2 * num + frameRate) / (2 * int64_t(frameRate))
                              : -((-2 * num + frameRate) / (2 * int64_t(frameRate)));
  return " T: " + mdlt::FormatNumber(double(ms / 1000), "%.0f") + "\" " + mdlt::FormatNumber(double(ms % 1000), "%.0f");
}

// ---- the recording --------------------------------------------------------------------------------

namespace {

// One frame of the page's camera into the movie; false (stop flag set, traced) when it failed.
bool RecordFrame(cGraphPage3D &page, cMovieHost &host)
{
  cMovieRecording &r = Recording();
  cHideLightsScope hideLights; // the frames show no light marker
  if (r.options.shade) {
    page.pictureShowsLights = false;
    // Restores the setting when this block ends; otherwise the factor would be multiplied in again
    // on each frame.
    cValueBack<float> ambient(ProgramSettings().ambientIntensity);
    ProgramSettings().ambientIntensity *= host.AmbientFactor();
    if (page.MakeCurrent())
      RenderMultiPass(&page.MainList(), &page.AuxList(), &page.fog, page.camera, r.options.antiAlias ? 257 : 0,
                      page.hWnd);
    if (page.hWnd)
      mdlt::win::InvalidateRect(page.hWnd, nullptr, false);
  } else {
    host.RenderByCameraRequest(page, r.options.antiAlias ? 3 : 2);
  }
  host.UpdateMainWindow();
  // The host's code has run since the page was last made current, so this is repeated before the
  // recorder writes the frame.
  page.MakeCurrent();
  if (!r.recorder->WriteFrame()) {
    TracePrintf("AVI AddFrame error\n");
    MovieStopFlag() = true;
    return false;
  }
  return true;
}

// Makes its checks and opens the file before touching the shared recording state, so a refusal, a
// cancelled dialog or a failed open leaves that state as it was. On success the first frame is
// written at time 0.
int32_t StartMovie(cGraphPage3D &page, cMovieHost &host)
{
  cMovieRecording &r = Recording();
  const int32_t rate = ProgramSettings().animationFrameRate;
  if (rate <= 0) {
    Refuse("The movie needs a frame rate (ANI_FRAME_FREQ) above 0.");
    return kMovieNotStarted;
  }
  int width = 0, height = 0;
  page.ViewportSize(width, height);
  if (width < 4 || height < 4) {
    Refuse("The view is too small for a movie: it needs at least 4 x 4 pixels.");
    return kMovieNotStarted;
  }
  const float step = host.CameraPathStep();
  // A step of 0 would keep MovieToKey's loop from reaching 1, and an infinite one would never come
  // back below 1 by subtraction.
  if (!(std::isfinite(step) && step > 0)) {
    Refuse("The camera path's step must be a number above 0.");
    return kMovieNotStarted;
  }
  uint32_t codec = host.StoredCodec();
  cMovieOptions options;
  if (!host.RunMovieDialog(codec, options))
    return kMovieNotStarted;
  // Set before Open(), since the codec choice takes place while the movie opens.
  AviLastCodec() = codec;
  if (options.chooseCodec)
    AviChooseCodecFlag() = true;
  const std::string path = host.MovieFile();
  std::unique_ptr<cAviRecorder> recorder = host.NewRecorder(path, width, height, rate);
  if (!recorder || !recorder->Open()) {
    if (recorder)
      recorder->Close();
    return kMovieNotStarted;
  }
  // Stored only after a successful open, when the recorder holds the codec that was chosen.
  if (options.chooseCodec)
    host.StoreCodec(recorder->Codec());
  r.recorder = std::move(recorder);
  r.page = &page;
  r.path = path;
  r.options = options;
  r.frameRate = rate;
  r.step = step;
  r.t = 0;
  r.frameIndex = 0;
  // Cleared before the first frame, because a failed RecordFrame sets it and the return value
  // below is read from it.
  MovieStopFlag() = false;
  PreviousKeyCamera() = page.camera;
  host.SetAnimatorsTime(page.MainList(), 0, true);
  RecordFrame(page, host);
  r.frameIndex = 1;
  return MovieStopFlag() ? kMovieStopped : kMovieStepDone;
}

// Writes the frames from the previous key camera to the page's current one. With a step of 0.4 and
// t starting at 0, frames are drawn at 0, 0.4 and 0.8; t then reaches 1.2, and about 0.2 is left
// for the next stretch, which keeps the spacing even across keys.
int32_t MovieToKey(cGraphPage3D &page, cMovieHost &host)
{
  cMovieRecording &r = Recording();
  const cVIEW_PARAM3D key = page.camera;
  if (r.t >= 1) {
    while (r.t >= 1)
      r.t -= 1;
  } else {
    while (!MovieStopFlag()) {
      host.ShowMovieTime(MovieTimeText(r.frameIndex, r.frameRate));
      ++r.frameIndex;
      page.camera.Interpolate(r.t, PreviousKeyCamera(), key);
      if (page.MakeCurrent())
        page.camera.Apply();
      host.SetAnimatorsTime(page.MainList(), float(r.frameIndex) / float(r.frameRate), false);
      RecordFrame(page, host);
      // Asked after the frame is written, so a stop request still leaves the current frame in the
      // movie.
      if (RenderProgress().StopRequested())
        MovieStopFlag() = true;
      r.t += r.step;
      if (r.t >= 1)
        break;
    }
    while (r.t >= 1)
      r.t -= 1;
  }
  // Interpolation overwrote the page's camera, so the exact key is put back and becomes the start
  // of the next stretch.
  page.camera = key;
  PreviousKeyCamera() = key;
  return MovieStopFlag() ? kMovieStopped : kMovieStepDone;
}

// Also reached without an open recording; then it only reports the stop flag.
int32_t FinishMovie(cMovieHost &host)
{
  cMovieRecording &r = Recording();
  if (r.recorder) {
    r.recorder->Close();
    // Must be read after Close() and before reset() destroys the recorder. Only a file that was
    // closed whole is opened.
    const bool whole = r.recorder->ClosedWhole();
    r.recorder.reset();
    r.page = nullptr;
    if (whole)
      host.OpenMovie(r.path);
    else
      TracePrintf("movie %s not ended whole\n", r.path.c_str());
  }
  return MovieStopFlag() ? kMovieStopped : kMovieStepDone;
}

} // namespace

// The first call with a key starts the movie, later ones record up to their key, and one with
// `finish` closes it. The key becomes the page's camera first because StartMovie and MovieToKey
// take it from there.
int32_t cGraphPage3D::RecordMovieFrames(bool finish, const cVIEW_PARAM3D &key)
{
  cMovieHost *host = MovieHost();
  if (!host)
    return kMovieNotStarted;
  cWaitCursor wait;
  camera = key;
  if (MakeCurrent())
    camera.Apply();
  cMovieRecording &r = Recording();
  if (finish)
    return FinishMovie(*host);
  if (!r.recorder)
    return StartMovie(*this, *host);
  if (r.page != this)
    return kMovieNotStarted; // one recording at a time, of the page that started it
  return MovieToKey(*this, *host);
}

int32_t cGraphPage3D::RecordMovieStep(bool finish, const cVIEW_PARAM3D &key)
{
  // Painting only swaps while frames are drawn, so that overlays stay out of the movie; the
  // drawing mode and the suppression come back however the recording ends.
  cValueBack<bool> suppressed(cView3D::PaintingSuppressed);
  cView3D::PaintingSuppressed = true;
  // The lit styles record in mode 7 (lit with tessellation); the page's own style comes back.
  struct cStyleBack {
    cGraphPage3D &page;
    int32_t style;
    ~cStyleBack()
    {
      // The drawing mode is compared as well as the style, since drawing frames can change the
      // mode while the style stays equal. This object is destroyed before `suppressed`, so the
      // style returns while painting is still suppressed.
      if (page.renderStyle != style || CurrentDrawMode != style) {
        page.renderStyle = style;
        if (page.MakeCurrent())
          page.SetRenderState();
      }
    }
  } styleBack{*this, renderStyle};
  if (renderStyle == 6 || renderStyle == 7) {
    renderStyle = 7;
    if (MakeCurrent())
      SetRenderState();
  }
  const int32_t result = RecordMovieFrames(finish, key);
  if (hWnd && CursorMarkView == hWnd)
    UpdateCursorMark();
  return result;
}
