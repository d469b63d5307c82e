// Movies of a 3D page's camera path: frames per key camera for the step, the cameras and times of
// the frames, the time label, Esc, failed writes and the size cap, refusals, what comes back
// after a recording, closing the page; files read back by ffprobe and ffmpeg.
#include "Page3DMovie.h"

#include "ChildProcess.h"
#include "DialogDriver.h"
#include "DrawModes.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "RenderPasses.h"
#include "SceneLighting.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "cAtomList.h"
#include "cGlContext.h"
#include "cGlTrapCall.h"
#include "cGraphPage3D.h"
#include "cView3D.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using mdlt::testing::cTraceCapture;

namespace {

// Whether the light markers were hidden at each draw of a cQuadAtom.
std::vector<bool> &QuadDrawsWithLightsHidden()
{
  // The list is static, so it keeps growing across pages and tests; a test that reads it has to
  // clear it first.
  static std::vector<bool> draws;
  return draws;
}

// A coloured square facing the camera, drawn with OpenGL.
class cQuadAtom : public cAtom {
public:
  int32_t TypeId() const override { return 1000; }
  bool Save(cVirtualArc &) override { return false; }
  bool Load(cVirtualArc &) override { return false; }
  void Draw(uint32_t) override
  {
    // HideLights is read at the moment of drawing, so the list shows what held during a frame even
    // when the flag is set back afterwards.
    QuadDrawsWithLightsHidden().push_back(HideLights);
    glColor3f(0.8f, 0.1f, 0.1f);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
  }
  void ExtentPoints(const cMatrix3D *, cBoundBox3D &box) override
  {
    box.Add(-1, -1, 0);
    box.Add(1, 1, 0);
  }
};

// A 3D page without a window drawing into a framebuffer of its own size.
class cMoviePage : public cGraphPage3D {
public:
  // The context comes before the atom and the camera settings. The bitmap is kept at least 1 x 1,
  // while width and height keep the values asked for, and those are what ViewportSize reports.
  cMoviePage(int width, int height) : width(width), height(height)
  {
    std::string why;
    glContext = CreateBitmapGlContext(std::max(width, 1), std::max(height, 1), &why);
    EXPECT_TRUE(glContext) << why;
    MainList().Append(new cQuadAtom);
    camera.kind = kViewPerspective;
    camera.target[0] = camera.target[1] = camera.target[2] = 0;
    camera.zoom = 0.05f;
  }
  void ViewportSize(int &w, int &h) override
  {
    w = width;
    h = height;
  }
  int width, height;
};

// A recorder that can fail a chosen frame read.
class cFailingRecorder : public cAviRecorder {
public:
  cFailingRecorder(const std::string &path, int32_t w, int32_t h, int32_t rate, int failAt)
      : cAviRecorder(path, w, h, rate), failAt(failAt)
  {
  }

protected:
  bool ReadFrame(std::vector<uint8_t> &rows) override
  {
    // Reads count from 1, so failAt 0 never matches. With failAt 3 the first two reads go to the
    // base class, the third returns false without touching rows, and later ones would work again.
    if (++reads == failAt)
      return false;
    return cAviRecorder::ReadFrame(rows);
  }

private:
  int failAt;
  int reads = 0;
};

// What the recording sees around the page, recorded for the checks.
class cHostDouble : public cMovieHost {
public:
  // The options are handed over even when the answer is a cancel, so the caller has to go by the
  // return value. The counter lets a test tell a refusal before the dialog from a cancel inside
  // it.
  bool RunMovieDialog(uint32_t codec, cMovieOptions &o) override
  {
    ++dialogs;
    dialogCodec = codec;
    o = options;
    return !cancel;
  }
  float CameraPathStep() override { return step; }
  float AmbientFactor() override { return 0.5f; }
  void ShowMovieTime(const std::string &text) override { times.push_back(text); }
  void SetAnimatorsTime(cAtomList &, float time, bool start) override
  {
    // A start is stored as -1 whatever time came with it, which keeps it apart from the times of
    // later frames, as those are above zero.
    animation.push_back(start ? -1 : time);
  }
  void RenderByCameraRequest(cGraphPage3D &page, int32_t code) override
  {
    // The page's state is noted before the render, so the lists hold what was in force while the
    // frame was drawn. The real Render call follows because the recorder reads back actual pixels.
    codes.push_back(code);
    distances.push_back(page.camera.distance);
    modes.push_back(page.renderStyle);
    suppressed.push_back(cView3D::PaintingSuppressed);
    page.Render();
  }
  void OpenMovie(const std::string &path) override { opened.push_back(path); }
  std::unique_ptr<cAviRecorder> NewRecorder(const std::string &path, int32_t w, int32_t h, int32_t rate) override
  {
    // Each recording gets the failing recorder; with failAt and cap left at 0 it behaves like the
    // base class. The cap is set before the recorder is handed over, so it holds from the first
    // frame.
    auto r = std::make_unique<cFailingRecorder>(path, w, h, rate, failAt);
    if (cap)
      r->SetMaxFileBytes(cap);
    return r;
  }
  // The codec stays in this object, so recordings in these tests leave the stored setting alone.
  // The base class versions are called by name in a test of their own.
  uint32_t StoredCodec() override { return codec; }
  void StoreCodec(uint32_t c) override { codec = c; }
  std::string MovieFile() override { return file; }

  cMovieOptions options;
  bool cancel = false;
  float step = 0.25f;
  int failAt = 0;
  uint64_t cap = 0;
  uint32_t codec = kAviCodecUncompressed;
  std::string file;
  int dialogs = 0;
  uint32_t dialogCodec = 0;
  std::vector<std::string> times, opened;
  std::vector<float> animation, distances;
  std::vector<int32_t> codes, modes;
  std::vector<bool> suppressed;
};

// Esc after the n-th poll; the wait cursor's balance.
class cProgressDouble : public cRenderProgress {
public:
  // The test is for equality, so Esc is reported for one poll only, and -1 never matches. A
  // recording that stays stopped afterwards must therefore have remembered it.
  bool StopRequested() override { return ++polls == escAt; }
  // Each switch on adds one and each switch off takes one away, so 0 at the end means the calls
  // were paired.
  void WaitCursor(bool on) override { waits += on ? 1 : -1; }
  void PassText(RenderWindow, int32_t, int32_t) override {}
  void Notify(RenderWindow, mdlt::win::UINT) override {}
  int polls = 0, escAt = -1, waits = 0;
};

// Returns one property of the first video stream as text. With -count_frames ffprobe reads through
// the stream, so nb_read_frames is the number of frames really found and not a figure from the
// header. A failed run adds a test failure and gives an empty string.
std::string Probe(const fs::path &file, const char *entry)
{
  mdlt::ChildProcessOptions o;
  o.arguments = {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 std::string("stream=") + entry, "-of", "default=noprint_wrappers=1:nokey=1", file.string()};
  o.output = mdlt::ChildStream::Pipe;
  o.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, out, err;
  // The order matters: the exit code is asked for only after the child has started and its output
  // has been collected.
  if (!child.Start(o, &why) || !child.Communicate("", &out, &err, 60000) || child.ExitCode() != 0) {
    ADD_FAILURE() << "ffprobe: " << why << err;
    return {};
  }
  // ffprobe ends its answer with a line break, which would spoil the exact comparisons with
  // strings such as "9".
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// Puts the host and progress doubles in place of the program's own for one test and sets the
// shared settings and flags to known values. Both doubles are members declared before the page, so
// they outlive it.
class Page3DMovie : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A full copy, since tests change the frame rate and the ambient intensity in the shared
    // settings; TearDown writes it back.
    saved = ProgramSettings();
    ProgramSettings().animationFrameRate = 25;
    RegisterOglDrawModes();
    host.file = (mdlt::testing::MakeTempDir("movie") / "movie.avi").string();
    oldHost = SetMovieHost(&host);
    oldProgress = SetRenderProgress(&progress);
    // These flags belong to the whole process, so a stop or a codec choice from an earlier test
    // would otherwise reach into this one.
    AviChooseCodecFlag() = false;
    MovieStopFlag() = false;
    mdlt::ClearMessageBoxLog();
  }
  void TearDown() override
  {
    // The page has to go first, while the doubles are still installed, so that ending an open
    // recording does not reach the program's own host.
    page.reset(); // closes a recording left open
    SetMovieHost(oldHost);
    SetRenderProgress(oldProgress);
    ProgramSettings() = saved;
    SetDrawMode(0);
  }
  // A key camera at that distance from the target.
  static cVIEW_PARAM3D Key(const cGraphPage3D &p, float distance)
  {
    // Starts from the page's present camera, so two keys differ in distance alone and the distance
    // of a frame tells how far along the path it lies.
    cVIEW_PARAM3D k = p.camera;
    k.distance = distance;
    return k;
  }
  // A new host double writing its movie into a new folder.
  void FreshHost(const std::string &tag)
  {
    // Assigning into the same object clears its lists, counters and options but keeps its address,
    // so the pointer given to SetMovieHost stays good. The progress double is not reset.
    host = cHostDouble{};
    host.file = (mdlt::testing::MakeTempDir(tag) / "movie.avi").string();
  }
  cMoviePage &MakePage(int w = 83, int h = 62)
  {
    // The new page is built before the old one is destroyed. The reference returned is valid until
    // the next MakePage or page.reset().
    page = std::make_unique<cMoviePage>(w, h);
    return *page;
  }

  cHostDouble host;
  cProgressDouble progress;
  cMovieHost *oldHost = nullptr;
  cRenderProgress *oldProgress = nullptr;
  cProgramSettings saved;
  std::unique_ptr<cMoviePage> page;
  // Answers every message box with OK at once, so a refusal does not wait for a user; the boxes
  // can still be counted in the log.
  mdlt::cScopedMessageBoxPresenter boxes{[](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; }};
};

TEST(MovieTime, LabelOfAFrame)
{
  struct Case {
    int32_t frame, rate;
    const char *text;
  };
  // The label is frame / rate, split into whole seconds and rounded milliseconds without leading
  // zeros. 30 / 25 is 1.2 s, so 1 and 200; 1 / 15 is 66.7 ms, shown as 67; 1 / 16 is 62.5 ms, and
  // the half goes up to 63.
  const Case cases[] = {
      {30, 25, " T: 1\" 200"}, {0, 15, " T: 0\" 0"},  {1, 15, " T: 0\" 67"},      {2, 3, " T: 0\" 667"},
      {1, 16, " T: 0\" 63"},   {45, 15, " T: 3\" 0"}, {100000, 30, " T: 3333\" 333"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MovieTimeText(c.frame, c.rate), c.text) << c.frame << " " << c.rate;
}

TEST_F(Page3DMovie, FramesPerKeyCameraFollowTheStep)
{
  struct Case {
    float step;
    std::vector<float> keys;       // distances of the key cameras after the start
    std::vector<float> distances;  // of the frames written
  };
  // The start writes its own frame and the first leg begins again at t = 0, hence 10 twice. A
  // key's camera appears only when the next leg starts from it, so the last key gets no frame.
  // With step 1.5 the first leg leaves t at 0.5, so the second shows 25; t is then 2.0, whose
  // fraction 0 makes the third leg show 30.
  const Case cases[] = {
      {0.25f, {20}, {10, 10, 12.5f, 15, 17.5f}},       // four frames between two keys
      {0.25f, {20, 30}, {10, 10, 12.5f, 15, 17.5f, 20, 22.5f, 25, 27.5f}},
      {1.5f, {20, 30, 40}, {10, 10, 20 + 0.5f * 10, 30}}, // above 1: one frame, then t carries on
      {1.0f, {20, 30}, {10, 10, 20}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    cMoviePage &p = MakePage();
    FreshHost("movie-steps");
    host.step = c.step;
    // The first call with a key starts the recording and writes one frame; each later call writes
    // the leg from the previous key to the new one.
    ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
    ASSERT_TRUE(MovieRecording());
    for (float d : c.keys) {
      EXPECT_EQ(p.RecordMovieFrames(false, Key(p, d)), kMovieStepDone);
      EXPECT_FLOAT_EQ(p.camera.distance, d) << "the page ends on the key camera";
    }
    // The finishing call adds no frame: the counts below are those of the start and the legs
    // alone.
    EXPECT_EQ(p.RecordMovieFrames(true, Key(p, c.keys.back())), kMovieStepDone);
    EXPECT_FALSE(MovieRecording());
    // An assertion and not an expectation, because the loop below indexes both lists with the same
    // i.
    ASSERT_EQ(host.distances.size(), c.distances.size());
    for (size_t i = 0; i < c.distances.size(); ++i)
      EXPECT_NEAR(host.distances[i], c.distances[i], 1e-3f) << "frame " << i;
    EXPECT_EQ(host.opened, std::vector<std::string>{host.file});
    EXPECT_EQ(Probe(host.file, "nb_read_frames"), std::to_string(c.distances.size()));
  }
  // The progress double lives through all the cases, so this balance covers every recording in the
  // loop.
  EXPECT_EQ(progress.waits, 0) << "every wait cursor went off again";
}

TEST_F(Page3DMovie, TimesLabelsAndTheRealPageInTheFile)
{
  cMoviePage &p = MakePage(803 / 4, 601 / 4); // 200 x 150 frames
  ProgramSettings().animationFrameRate = 25;
  host.step = 0.25f;
  // The start gives one frame and each of the two legs four at step 0.25, nine in all.
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 14)), kMovieStepDone);
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 40)), kMovieStepDone);
  ASSERT_EQ(p.RecordMovieFrames(true, Key(p, 40)), kMovieStepDone);
  // Labels show the frames already written; the animators get frame / rate after the increment.
  const std::vector<std::string> labels = {" T: 0\" 40",  " T: 0\" 80",  " T: 0\" 120", " T: 0\" 160",
                                           " T: 0\" 200", " T: 0\" 240", " T: 0\" 280", " T: 0\" 320"};
  // Eight labels for nine frames: the start frame has none. The first leg frame finds one frame
  // written, 1 / 25 s or 40 ms, and the last finds eight, 320 ms.
  EXPECT_EQ(host.times, labels);
  ASSERT_EQ(host.animation.size(), 9u);
  EXPECT_EQ(host.animation[0], -1) << "the start sets every animator to 0";
  // Entry 1 belongs to the first leg frame and holds 2 / 25 = 0.08 s; entry 8 holds 9 / 25 = 0.36
  // s.
  for (size_t i = 1; i < 9; ++i)
    EXPECT_FLOAT_EQ(host.animation[i], float(i + 1) / 25) << i;
  EXPECT_EQ(host.codes, std::vector<int32_t>(9, 2)) << "quick renders without the anti-alias option";
  EXPECT_EQ(Probe(host.file, "codec_name"), "rawvideo");
  EXPECT_EQ(Probe(host.file, "width"), "200");
  // The page is 150 high, but the frame is cut down to a multiple of four, 148. The width of 200
  // already is one.
  EXPECT_EQ(Probe(host.file, "height"), "148");
  EXPECT_EQ(Probe(host.file, "r_frame_rate"), "25/1");
  EXPECT_EQ(Probe(host.file, "nb_read_frames"), "9");
}

TEST_F(Page3DMovie, EscStopsAfterTheCurrentFrameAndTheFinishStillShowsTheFile)
{
  cMoviePage &p = MakePage();
  host.step = 0.25f;
  // The leg to 20 would give frames at 10, 12.5, 15 and 17.5. The second poll falls after the
  // frame at 12.5, which is still kept, so the file has three frames with the start.
  progress.escAt = 2;
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
  EXPECT_EQ(p.RecordMovieFrames(false, Key(p, 20)), kMovieStopped);
  EXPECT_EQ(host.distances.size(), 3u) << "the start frame and two of the four";
  EXPECT_EQ(p.RecordMovieFrames(false, Key(p, 30)), kMovieStopped);
  EXPECT_EQ(host.distances.size(), 3u) << "stopped: no more frames";
  // A stopped recording still moves the page to the key camera, so the page follows the path
  // although nothing is written.
  EXPECT_FLOAT_EQ(p.camera.distance, 30);
  // The finish reports the stop as its result, yet closes the file and opens it like a complete
  // one.
  EXPECT_EQ(p.RecordMovieFrames(true, Key(p, 30)), kMovieStopped);
  EXPECT_EQ(host.opened.size(), 1u);
  EXPECT_EQ(Probe(host.file, "nb_read_frames"), "3");
}

TEST_F(Page3DMovie, FailedWritesStopTheRecordingWithAValidFile)
{
  struct Case {
    int failAt;    // the frame read that fails (0: none)
    uint64_t cap;  // the largest file (0: the format's)
    int kept;      // frames in the file
  };
  // A row of 80 pixels takes 240 bytes, a multiple of four, so uncompressed rows need no padding
  // and a frame is exactly 14400 bytes.
  const int frameBytes = 80 * 60 * 3;
  // The cap comes to 224 + 3 * 14408 + 8 + 48 + 4 = 43508 bytes. A fourth frame would need 14408
  // more for its data and 16 for its index entry, so it is turned down.
  const Case cases[] = {
      {3, 0, 2},                                       // the third frame cannot be read
      {0, uint64_t(224 + 3 * (8 + frameBytes) + 8 + 3 * 16 + 4), 3}, // the file's cap after three frames
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failAt);
    cMoviePage &p = MakePage(80, 60);
    FreshHost("movie-fail");
    host.failAt = c.failAt;
    host.cap = c.cap;
    // Made anew for each case, so the message searched for below comes from this recording and not
    // from the one before.
    cTraceCapture trace;
    ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
    EXPECT_EQ(p.RecordMovieFrames(false, Key(p, 20)), kMovieStopped);
    // Reading fails on the third frame, so three are drawn and two kept; the cap refuses the
    // fourth, so four are drawn and three kept.
    EXPECT_EQ(int(host.distances.size()), c.kept + 1) << "the failing frame was drawn, then the loop ended";
    EXPECT_NE(trace.Text().find("AVI AddFrame error"), std::string::npos);
    EXPECT_EQ(p.RecordMovieFrames(true, Key(p, 20)), kMovieStopped);
    EXPECT_EQ(host.opened.size(), 1u) << "the finish still shows the file";
    EXPECT_EQ(Probe(host.file, "nb_read_frames"), std::to_string(c.kept));
  }
}

TEST_F(Page3DMovie, RefusedStartsShowWhyAndWriteNothing)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    int width, height;
    float step;
    int32_t rate;
    bool cancel;
    bool box;
  };
  // A side of 3 or 2 leaves nothing once cut to a multiple of four. NaN needs a case of its own
  // because every ordered comparison with it is false, so a test like step <= 0 alone would let it
  // pass. The last row is valid and ends only because the user cancels, which shows no box.
  const Case cases[] = {
      {3, 100, 0.25f, 25, false, true}, {100, 2, 0.25f, 25, false, true}, {100, 80, 0, 25, false, true},
      {100, 80, -0.5f, 25, false, true}, {100, 80, nan, 25, false, true}, {100, 80, inf, 25, false, true},
      {100, 80, 0.25f, 0, false, true}, {100, 80, 0.25f, -4, false, true}, {100, 80, 0.25f, 25, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.step));
    cMoviePage &p = MakePage(c.width, c.height);
    FreshHost("movie-refused");
    host.step = c.step;
    host.cancel = c.cancel;
    ProgramSettings().animationFrameRate = c.rate;
    // Cleared for each case, so the size checked below counts the boxes of this start alone.
    mdlt::ClearMessageBoxLog();
    EXPECT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieNotStarted);
    EXPECT_FALSE(MovieRecording());
    EXPECT_EQ(mdlt::MessageBoxLog().size(), c.box ? 1u : 0u);
    EXPECT_EQ(host.dialogs, c.cancel ? 1 : 0) << "refused before the dialog";
    // The file must not exist even after a cancel, so it may be created only once the dialog has
    // been accepted.
    EXPECT_FALSE(fs::exists(host.file));
  }
}

// The page's style and drawing mode, painting and the ambient intensity as before a step.
void ExpectStateBack(cGraphPage3D &p, int32_t style)
{
  // The page's style and the current drawing mode are separate values and both have to return. The
  // 0.3 must match what the test set beforehand; the host's ambient factor of 0.5 makes a value
  // left changed stand out.
  EXPECT_EQ(p.renderStyle, style);
  EXPECT_EQ(CurrentDrawMode, style);
  EXPECT_FALSE(cView3D::PaintingSuppressed);
  EXPECT_FLOAT_EQ(ProgramSettings().ambientIntensity, 0.3f);
}

TEST_F(Page3DMovie, StepRestoresModeSuppressionAndAmbientOnEveryPath)
{
  ProgramSettings().ambientIntensity = 0.3f;
  for (bool shade : {false, true}) {
    SCOPED_TRACE(shade);
    cMoviePage &p = MakePage(64, 48);
    FreshHost("movie-state");
    host.options.shade = shade;
    host.options.antiAlias = true;
    // The first read is the start frame and succeeds; the second is the first frame of the leg and
    // fails. That gives one step that works, one that stops and a file of one frame.
    host.failAt = 2; // the path through a failed write too
    ASSERT_TRUE(p.MakeCurrent());
    // A style other than the 7 used while frames are drawn, so a missing restore would show.
    p.renderStyle = 6;
    p.SetRenderState();
    QuadDrawsWithLightsHidden().clear();
    EXPECT_EQ(p.RecordMovieStep(false, Key(p, 10)), kMovieStepDone);
    ExpectStateBack(p, 6);
    EXPECT_EQ(p.RecordMovieStep(false, Key(p, 20)), kMovieStopped);
    ExpectStateBack(p, 6);
    EXPECT_EQ(p.RecordMovieStep(true, Key(p, 20)), kMovieStopped);
    if (!shade) {
      // While frames were drawn: the lit style 7 and painting suppressed; quality renders.
      EXPECT_EQ(host.modes, std::vector<int32_t>(host.modes.size(), 7));
      EXPECT_EQ(host.suppressed, std::vector<bool>(host.suppressed.size(), true));
      EXPECT_EQ(host.codes, std::vector<int32_t>(host.codes.size(), 3));
    } else {
      // With shade on, the frames do not go through RenderByCameraRequest, so the double has
      // recorded nothing; the atom's own list still shows that the scene was drawn.
      EXPECT_TRUE(host.codes.empty()) << "shaded frames are drawn by the photo picture";
    }
    // The frames show no light marker; the markers come back after them.
    ASSERT_FALSE(QuadDrawsWithLightsHidden().empty());
    // Two empty lists would compare equal, which is why the list is first required to hold
    // something.
    EXPECT_EQ(QuadDrawsWithLightsHidden(), std::vector<bool>(QuadDrawsWithLightsHidden().size(), true));
    EXPECT_FALSE(HideLights);
    EXPECT_EQ(Probe(host.file, "nb_read_frames"), "1");
  }
  // Refused: the same comes back.
  cMoviePage &p = MakePage(2, 2);
  ASSERT_TRUE(p.MakeCurrent());
  // Here the style already equals the one used for frames; what is checked is that a refused start
  // leaves it, the suppression and the ambient intensity as they were.
  p.renderStyle = 7;
  p.SetRenderState();
  EXPECT_EQ(p.RecordMovieStep(false, Key(p, 10)), kMovieNotStarted);
  ExpectStateBack(p, 7);
}

TEST_F(Page3DMovie, ClosingThePageEndsTheMovieWhole)
{
  cMoviePage &p = MakePage(64, 48);
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 20)), kMovieStepDone);
  // Destroying the page ends the recording without a finishing call. The file must still be
  // complete, with the start frame and the four of the leg; p must not be used after this.
  page.reset();
  EXPECT_FALSE(MovieRecording());
  EXPECT_TRUE(host.opened.empty()) << "only the finish opens the file";
  EXPECT_EQ(Probe(host.file, "nb_read_frames"), "5");
}

TEST_F(Page3DMovie, TheHostKeepsTheCodecInTheSettingsAndTheMovieInTheDataFolder)
{
  for (uint32_t codec : {kAviCodecMjpeg, kAviCodecUncompressed, 0u}) {
    // Naming the base class bypasses the double's overrides, so these calls run the real storage
    // code. 0 is tried as well, to show that it is kept as given.
    host.cMovieHost::StoreCodec(codec);
    EXPECT_EQ(host.cMovieHost::StoredCodec(), codec);
  }
  const fs::path file = host.cMovieHost::MovieFile();
  EXPECT_EQ(file.filename(), "movie.avi");
  EXPECT_EQ(file.parent_path(), mdlt::UserDataDir());
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
}

TEST_F(Page3DMovie, ChosenCodecIsStoredAndUsed)
{
  cMoviePage &p = MakePage(64, 48);
  host.codec = AviFourCC('c', 'v', 'i', 'd'); // stored by another program: not ours
  host.options.chooseCodec = true;
  int asked = 0;
  // The chooser gets the codec by reference and returns true to accept it; the changed value is
  // what must end up stored and in the file.
  AviCodecChooser old = SetAviCodecChooser([&](uint32_t &codec) {
    ++asked;
    EXPECT_EQ(codec, AviFourCC('c', 'v', 'i', 'd')) << "the choice starts from the stored codec";
    codec = kAviCodecMjpeg;
    return true;
  });
  ASSERT_EQ(p.RecordMovieFrames(false, Key(p, 10)), kMovieStepDone);
  ASSERT_EQ(p.RecordMovieFrames(true, Key(p, 10)), kMovieStepDone);
  SetAviCodecChooser(old);
  // One start and one finish, but a single question: the codec is chosen at the start only.
  EXPECT_EQ(asked, 1);
  // The dialog still saw the old codec, so it runs before the chooser's answer is stored.
  EXPECT_EQ(host.dialogCodec, AviFourCC('c', 'v', 'i', 'd'));
  EXPECT_EQ(host.codec, kAviCodecMjpeg);
  EXPECT_EQ(Probe(host.file, "codec_name"), "mjpeg");
}

} // namespace

namespace {

class MovieCodecDialog : public mdlt::testing::QtTestFixture {};

TEST_F(MovieCodecDialog, ChoosesBetweenMotionJpegAndFullFrames)
{
  using mdlt::testing::Press;
  using mdlt::testing::WhenDialogShows;
  struct Case {
    uint32_t start;
    int click;        // radio pressed (0 none)
    int button;       // IDOK or IDCANCEL
    bool answer;
    uint32_t result;
  };
  // Without a click, OK returns whichever radio button was checked at the start: the current codec
  // if the dialog offers it, Motion JPEG for one it does not know. In the last row a button is
  // pressed and then cancelled, and the codec must stay as it was.
  const Case cases[] = {
      {0, 101, mdlt::IDOK, true, kAviCodecUncompressed},
      {kAviCodecUncompressed, 100, mdlt::IDOK, true, kAviCodecMjpeg},
      {kAviCodecUncompressed, 0, mdlt::IDOK, true, kAviCodecUncompressed}, // the current one is checked
      {AviFourCC('c', 'v', 'i', 'd'), 0, mdlt::IDOK, true, kAviCodecMjpeg},
      {kAviCodecMjpeg, 101, mdlt::IDCANCEL, false, kAviCodecMjpeg},
  };
  for (const Case &c : cases) {
    uint32_t codec = c.start;
    // Set up before ChooseMovieCodec, because that call returns only when the dialog has been
    // closed, and it is this function that closes it.
    WhenDialogShows([&](mdlt::win::HWND h) {
      if (c.click)
        mdlt::win::SendDlgItemMessage(h, c.click, mdlt::win::BM_CLICK, 0, 0);
      Press(h, c.button);
    });
    EXPECT_EQ(ChooseMovieCodec(codec), c.answer) << c.start;
    EXPECT_EQ(codec, c.result) << c.start;
  }
}

} // namespace
