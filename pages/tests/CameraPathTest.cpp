// Camera paths: the plan of a run, runs over a fake clock (frames per segment, carried t, Esc, a
// page closed while messages are handled, movies), the path generated through points against
// atan2 headings, the stored template camera; the recorder in a real view (F8 captures, the
// title, moves, the generated path, an unreadable template) and the object animation dialog over
// a double of the animator.
#include "CameraPathRecorder.h"
#include "Page3DMovie.h"
#include "View3DRender.h"
#include "cView3D.h"

#include "DialogDriver.h"
#include "DrawModes.h"
#include "Elements3D.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "TestEnvironment.h"
#include "WinWindow.h"
#include "SettingsStore.h"
#include "cRegistry.h"
#include "RenderPasses.h"
#include "cGraphPage.h"
#include "cVertex.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace mdlt::win;

namespace {

// Keyframes whose target x is 10 per keyframe, so a shown camera tells where on the path it is.
std::vector<cVIEW_PARAM3D> Keys(int n)
{
  // The other fields keep their defaults, so two keyframes differ in target x alone: Keys(5) gives
  // 0, 10, 20, 30 and 40, and a camera shown with x = 14 lies 0.4 into the second segment.
  std::vector<cVIEW_PARAM3D> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    keys[size_t(i)].target[0] = float(10 * i);
  return keys;
}

// The page and clock of a run: every request recorded, the time advanced by each frame's pause.
class cFakePlayHost : public cPlayHost {
public:
  // One request as it arrived. The fields that do not belong to its code stay 0; raw is the
  // argument itself, a pointer for the camera requests and a packed number for
  // kPathStartAnimators.
  struct cCall {
    int32_t code;
    float x;       // the camera's target x (requests 1, 2, 5, 6)
    float seconds; // request 10
    intptr_t raw;
  };
  // Stands in for the page: it answers through the record the argument points to, then logs the
  // call. The order matters for a capture, since the -1 has to be in the record before x is copied
  // from it. The argument may only be read as a camera or a float under the codes tested here,
  // because for others it is a plain number.
  intptr_t Request(int32_t code, intptr_t argument) override
  {
    cCall call{code, 0, 0, argument};
    auto *camera = reinterpret_cast<cVIEW_PARAM3D *>(argument);
    // Keys() gives no negative x, so a later kPathShow with -1 can only be this saved camera
    // coming back.
    if (code == kPathCapture && camera)
      camera->target[0] = -1; // the view's own camera
    if ((code == kPathShow || code == kPathCapture || code == kPathMovieBeginEnd || code == kPathMovieSegment) &&
        camera)
      call.x = camera->target[0];
    if (code == kPathAnimatorTime)
      call.seconds = *reinterpret_cast<float *>(argument);
    if (code == kPathMovieBeginEnd && camera)
      PathStatus(*camera) = movieStart;
    // The count goes up before the comparison, so failingSegment = 2 stops the movie at its second
    // segment, and the default -1 never matches.
    if (code == kPathMovieSegment && camera)
      PathStatus(*camera) = ++segments == failingSegment ? kMovieStopped : 0;
    calls.push_back(call);
    return 1;
  }
  bool Alive() override { return alive; }
  // Nothing waits here: the pause is only added to clockMs, so a run of ten seconds finishes at
  // once and its length can be compared exactly.
  bool SleepFrame(int32_t ms) override
  {
    clockMs += ms;
    ++frames;
    return false;
  }
  // True only while exactly escapeAtFrame pauses have been made. The default -1 never matches, as
  // frames starts at 0 and only grows.
  bool EscapeHeld() override { return frames == escapeAtFrame; }
  bool Pump() override
  {
    ++pumps;
    // Taken anew at each pump, before the page may close, so a test can tell whether a request was
    // sent after the last one.
    callsAtPump = calls.size();
    if (pumps == closeAtPump)
      alive = false;
    return false;
  }
  void SelectEntry(int32_t index) override { selections.push_back(index); }
  void ShowStatus(const std::string &text) override { status = text; }
  void EnableControls(bool enable) override { enabled.push_back(enable); }
  void SetBusy(bool on) override { busy.push_back(on); }
  void SuspendScreenSaver(bool on) override { saver.push_back(on); }
  void Trace(const std::string &text) override { traces += text; }

  // The target x of the kPathShow requests in the order sent, starting at call number from. For a
  // plain run that finishes, this is the start keyframe, the frames, and last the camera saved
  // before the run.
  std::vector<float> Shown(size_t from = 0) const
  {
    std::vector<float> xs;
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].code == kPathShow)
        xs.push_back(calls[i].x);
    return xs;
  }
  int Count(int32_t code) const
  {
    int n = 0;
    for (const cCall &c : calls)
      n += c.code == code;
    return n;
  }

  std::vector<cCall> calls;
  std::vector<int32_t> selections;
  std::vector<bool> enabled, busy, saver;
  std::string status, traces;
  bool alive = true;
  int64_t clockMs = 0;
  int frames = 0, pumps = 0, segments = 0;
  // Each of these names the moment at which something goes wrong; -1 means it does not happen.
  int escapeAtFrame = -1, closeAtPump = -1, failingSegment = -1;
  size_t callsAtPump = 0;
  // The status written into the record of both the opening and the closing movie request; 0 lets
  // the movie start.
  int32_t movieStart = 0;
};

} // namespace

TEST(CameraPathPlan, StartKeyframeElapsedTimeAndStep)
{
  // The inputs of PlanPlay, then what it must give. Time gone is start x duration x 1000 / (keys -
  // 1), as 1 x 10000 / 4 = 2500. A frame lasts 1000 / rate ms, or 100 at rate 0, and the step is
  // (keys - 1) x frame / (duration x 1000), as 4 x 40 / 10000 = 0.016 at rate 25. The rate of 80
  // is taken as 50, hence 20 ms.
  struct Case {
    int32_t keys, selected, duration, rate;
    bool plays;
    int32_t start;
    int64_t elapsedMs;
    double step;
    int32_t frameMs;
  } cases[] = {
      {5, -1, 10, 0, true, 0, 0, 0.04, 100},       // nothing selected: from the first
      {5, 4, 10, 0, true, 0, 0, 0.04, 100},        // the last selected: from the first
      {5, 1, 10, 0, true, 1, 2500, 0.04, 100},     // the second of five: a quarter of the time gone
      {5, 0, 10, 25, true, 0, 0, 0.016, 40},       // a movie at 25 frames a second
      {5, 0, 10, 80, true, 0, 0, 4.0 / 500, 20},   // the movie's rate kept within 1..50
      {16, 0, 1, 0, true, 0, 0, 1.5, 100},         // a step above 1
      {1, 0, 10, 0, false, 0, 0, 0, 0},            // one keyframe: nothing to play
      {5, 0, 0, 0, false, 0, 0, 0, 0},             // no duration: the parameters instead
      {5, 0, 65536, 0, false, 0, 0, 0, 0},         // beyond what request 9 carries
      // 65533 x 65535 x 1000 overflows 32 bits.
      {65535, 65533, 65535, 0, true, 65533, int64_t(65533) * 65535 * 1000 / 65534, 65534.0 / 655350, 100},
  };
  for (const Case &c : cases) {
    const std::optional<cPlayPlan> plan = PlanPlay(c.keys, c.selected, c.duration, c.rate);
    // An assertion rather than an expectation, so that a plan which should not exist ends the test
    // here. In the rows that do not play, the remaining expected values are placeholders that
    // nothing compares.
    ASSERT_EQ(plan.has_value(), c.plays) << c.keys << " keys, duration " << c.duration;
    if (!plan)
      continue;
    EXPECT_EQ(plan->start, c.start);
    EXPECT_EQ(plan->elapsedMs, c.elapsedMs);
    EXPECT_NEAR(plan->step, c.step, 1e-12);
    EXPECT_EQ(plan->frameMs, c.frameMs);
  }
  // The keyframe count goes into the high 16 bits and the duration into the low 16: 5 x 65536 + 10
  // = 0x5000A. A duration of 65536 does not fit in its half, and the answer is 0 instead of a
  // value that spills into the count.
  EXPECT_EQ(PackAnimatorStart(5, 10), 0x5000Au);
  EXPECT_EQ(PackAnimatorStart(5, 65536), 0u);
}

// Duration 10 s over 5 keyframes: 25 frames of 100 ms a segment, the times and cameras in step.
TEST(CameraPathPlay, TwentyFiveFramesASegmentAtAStepOfFourHundredths)
{
  cFakePlayHost host;
  const auto keys = Keys(5);
  const cPlayPlan plan = *PlanPlay(5, -1, 10, 0);
  // The last argument is the list entry selected before the run, here 2. It is selected again at
  // the end, which is why it closes the list of selections below.
  PlayCameraPath(host, keys, plan, false, 2);

  // The checks that follow index the first three calls directly, so a shorter log has to end the
  // test here.
  ASSERT_GE(host.calls.size(), 3u);
  EXPECT_EQ(host.calls[0].code, kPathCapture) << "the camera to come back to";
  EXPECT_EQ(host.Count(kPathStartAnimators), 2) << "at the start and the end";
  EXPECT_EQ(host.calls[1].code, kPathShow);
  EXPECT_EQ(host.calls[1].x, 0) << "the start keyframe shown first";
  EXPECT_EQ(host.calls[2].code, kPathStartAnimators);
  EXPECT_EQ(host.calls[2].raw, 0x5000A);
  EXPECT_EQ(host.frames, 100);
  EXPECT_EQ(host.clockMs, 10000);
  const std::vector<float> shown = host.Shown();
  ASSERT_EQ(shown.size(), 1u + 100u + 1u) << "the start, 4 x 25 frames, the saved camera";
  // Frame f stands at 0.04 x f segments, and a segment is 10 wide: frame 25 shows 10, the start of
  // the second segment, and frame 99 shows 39.6. The last keyframe's 40 is not among the frames.
  for (int f = 0; f < 100; ++f)
    EXPECT_NEAR(shown[size_t(1 + f)], 0.4f * f, 1e-3) << "frame " << f;
  EXPECT_EQ(shown.back(), -1) << "the camera before the run";
  std::vector<float> times;
  for (const auto &c : host.calls)
    if (c.code == kPathAnimatorTime)
      times.push_back(c.seconds);
  ASSERT_EQ(times.size(), 100u);
  // The first time sent to the animators is already one frame in, so the hundred times run from
  // 0.1 to 10.0 and not from 0 to 9.9.
  EXPECT_NEAR(times.front(), 0.1f, 1e-6);
  EXPECT_NEAR(times.back(), 10.0f, 1e-4);
  EXPECT_EQ(host.calls.back().code, kPathTitle);
  EXPECT_EQ(host.selections, (std::vector<int32_t>{0, 1, 2, 3, 2})) << "each segment's entry, then the one before";
  EXPECT_EQ(host.enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.status, " T 9 / 10\"");
  EXPECT_FLOAT_EQ(CameraPathProgress(), 1);
}

// What is left of t past a segment's end carries into the next one; a step above 1 still shows
// one frame per segment.
TEST(CameraPathPlay, TheRemainderOfTCarriesIntoTheNextSegment)
{
  // The step is (keys - 1) x 100 / (duration x 1000), so 4 keys over 1 s give 0.3 and over 2 s
  // give 0.15. With 16 keys it is 1.5: t goes 0, then 1.5 leaves 0.5, then 2.0 leaves 0. Each
  // segment therefore shows one frame, by turns at its start and at its middle, as in 0, 15, 20,
  // 35.
  struct Case {
    int keys, duration;
    std::vector<float> xs; // the frames' target x
  } cases[] = {
      {4, 1, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27}},   // step 0.3: 1.2 leaves 0.2, 1.1 leaves 0.1
      {4, 2, {0, 1.5, 3, 4.5, 6, 7.5, 9, 10.5, 12, 13.5, 15, 16.5, 18, 19.5, 21, 22.5, 24, 25.5, 27, 28.5}},
      {6, 1, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}},  // step 0.5
      {16, 1, {0, 15, 20, 35, 40, 55, 60, 75, 80, 95, 100, 115, 120, 135, 140}}, // step 1.5
  };
  for (const Case &c : cases) {
    cFakePlayHost host;
    const auto keys = Keys(c.keys);
    PlayCameraPath(host, keys, *PlanPlay(c.keys, -1, c.duration, 0), false, -1);
    std::vector<float> shown = host.Shown();
    // The two removals below need two elements; on an empty vector they would be undefined
    // behaviour.
    ASSERT_GE(shown.size(), 2u);
    shown.erase(shown.begin()); // the start keyframe
    shown.pop_back();           // the camera before the run
    ASSERT_EQ(shown.size(), c.xs.size()) << c.keys << " keys over " << c.duration << " s";
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_NEAR(shown[i], c.xs[i], 1e-3) << i;
  }
}

TEST(CameraPathPlay, EscapeStopsAfterTheFrameAndTheEndStillRestores)
{
  cFakePlayHost host;
  // Esc reads as held once three frames have been paused, so the run must look at the key after
  // each frame: a check missed at 3 would find it released at 4 and play to the end.
  host.escapeAtFrame = 3;
  PlayCameraPath(host, Keys(5), *PlanPlay(5, -1, 10, 0), false, 1);
  EXPECT_EQ(host.frames, 3);
  EXPECT_TRUE(MovieStopFlag());
  // The animators are told of the end as well as the start even when the run is broken off, so
  // they are not left in the middle of their movement.
  EXPECT_EQ(host.Count(kPathStartAnimators), 2);
  EXPECT_EQ(host.Shown().back(), -1);
  EXPECT_EQ(host.calls.back().code, kPathTitle);
}

// A page closed by a message handled between segments: the run stops there and never sends it
// anything again (it would reach a dead page).
TEST(CameraPathPlay, APageClosedWhileMessagesAreHandledEndsTheRunUntouched)
{
  // Both kinds of run are tried, since a movie has a closing request of its own that must also be
  // held back once the page is gone.
  for (bool movie : {false, true}) {
    cFakePlayHost host;
    host.closeAtPump = 1;
    PlayCameraPath(host, Keys(5), *PlanPlay(5, -1, 10, movie ? 25 : 0), movie, 0);
    EXPECT_EQ(host.pumps, 1);
    EXPECT_TRUE(MovieStopFlag());
    // callsAtPump was taken inside the pump that closed the page, so equal counts mean that not
    // one request followed it.
    EXPECT_EQ(host.calls.size(), host.callsAtPump) << "nothing sent after the page went";
    EXPECT_EQ(host.Count(kPathTitle), 0);
    EXPECT_EQ(host.busy.back(), false) << "the busy flag still goes down";
    EXPECT_EQ(host.enabled, (std::vector<bool>{false})) << "the recorder's controls went with the page";
  }
}

TEST(CameraPathPlay, AMovieOpensRecordsEachSegmentAndCloses)
{
  cFakePlayHost host;
  // Three segments over 3 s at 25 frames a second: a frame is 40 ms and the step 3 x 40 / 3000 =
  // 0.04.
  const cPlayPlan plan = *PlanPlay(4, -1, 3, 25);
  PlayCameraPath(host, Keys(4), plan, true, 0);
  std::vector<int32_t> codes;
  std::vector<float> xs;
  for (const auto &c : host.calls)
    if (c.code == kPathMovieBeginEnd || c.code == kPathMovieSegment) {
      codes.push_back(c.code);
      xs.push_back(c.x);
    }
  // Code 5 both opens and closes the movie, and code 6 records one segment. Opening carries the
  // first keyframe, each segment carries the keyframe it ends at (10, 20, 30), and closing carries
  // the last one again.
  EXPECT_EQ(codes, (std::vector<int32_t>{5, 6, 6, 6, 5}));
  EXPECT_EQ(xs, (std::vector<float>{0, 10, 20, 30, 30}));
  EXPECT_FLOAT_EQ(CameraPathStep(), float(plan.step));
  EXPECT_EQ(host.saver, (std::vector<bool>{true, false}));
  EXPECT_EQ(host.traces, "End of movie recording.\n");
  EXPECT_EQ(host.frames, 0) << "the movie's frames are the page's, not paused";

  // Cancelled at the start: nothing to close. Stopped by a failing segment: closed.
  cFakePlayHost cancelled;
  // The refusal comes back in the status of the opening request's camera record, not in the value
  // Request returns, which is 1 here as for each other call.
  cancelled.movieStart = kMovieNotStarted;
  PlayCameraPath(cancelled, Keys(4), plan, true, 0);
  EXPECT_EQ(cancelled.Count(kPathMovieBeginEnd), 1);
  EXPECT_EQ(cancelled.Count(kPathMovieSegment), 0);
  EXPECT_TRUE(cancelled.saver.empty());
  cFakePlayHost failing;
  // The second of three segments reports a stop, so the third is never asked for, while the
  // closing request still goes out.
  failing.failingSegment = 2;
  PlayCameraPath(failing, Keys(4), plan, true, 0);
  EXPECT_EQ(failing.Count(kPathMovieSegment), 2);
  EXPECT_EQ(failing.Count(kPathMovieBeginEnd), 2) << "the stopped movie is closed";
}

TEST(CameraPathGeneration, HeadingsFaceTheNextPointAsAtan2Gives)
{
  cVIEW_PARAM3D templ;
  templ.target[1] = 7;
  templ.rotation = VerticalTurn(0.3); // a heading of its own, taken out first
  EXPECT_NEAR(CameraHeading(templ.rotation), 0.3, 1e-12);
  // The third and fourth points coincide, which leaves the third camera no direction to face, and
  // the fifth has no next point. These are the two special cases checked at the end.
  const cVertex3D points[] = {{0, 0, 0, 0, 0}, {10, 5, 10, 0, 0}, {10, 0, 20, 0, 0}, {10, 0, 20, 0, 0}, {-5, 0, 20, 0, 0}};
  const std::vector<cVIEW_PARAM3D> path = PathThroughPoints(templ, points, 5);
  ASSERT_EQ(path.size(), 5u);
  cMatrix3D base = templ.rotation;
  // Multiplying by the opposite turn takes the template's own heading of 0.3 out and leaves any
  // other part of its rotation. The generated headings are added to this base, so they do not pile
  // on top of the template's.
  Matrix3DMultiply(base, VerticalTurn(-0.3));
  EXPECT_NEAR(CameraHeading(base), 0, 1e-12);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(path[size_t(k)].target[0], points[k].x);
    EXPECT_EQ(path[size_t(k)].target[1], 7) << "the height stays the template's";
    EXPECT_EQ(path[size_t(k)].target[2], points[k].z);
  }
  // The rotation keyframe k should have, worked out apart from the tested code. From (0, 0) to
  // (10, 10) in x and z, dx and dz are both -10, atan2 gives -135 degrees and the turn is +135.
  // Coincident points leave the base unturned. It reads point k + 1, so k must stay below 4.
  const auto expected = [&](int k) {
    cMatrix3D r = base;
    const double dx = points[k].x - points[k + 1].x, dz = points[k].z - points[k + 1].z;
    if (std::hypot(dx, dz) > 0)
      Matrix3DMultiply(r, VerticalTurn(-std::atan2(dx, dz)));
    return r;
  };
  // Keyframes 2 and 4 are left out: the first faces a coincident point and the second has no next
  // point, so the loop below checks them separately.
  for (int k : {0, 1, 3})
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(path[size_t(k)].rotation.m[i], expected(k).m[i], 1e-12) << k << ", " << i;
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(path[2].rotation.m[i], base.m[i], 1e-12) << "two coincident points: the heading-free rotation";
    EXPECT_EQ(path[4].rotation.m[i], path[3].rotation.m[i]) << "the last keeps the previous turn";
  }
}

TEST(CameraPathTemplate, OnlyAWholeFiniteCameraRecordIsATemplate)
{
  cVIEW_PARAM3D camera;
  camera.target[0] = 3;
  camera.zNear = 0.25f;
  // A valid record to start from. Each damaged variant below is a fresh copy with one thing wrong,
  // so a refusal can be put down to that one change.
  std::vector<uint8_t> bytes = TemplateCameraBytes(camera);
  ASSERT_EQ(bytes.size(), size_t(cVIEW_PARAM3D::kRecordSize));
  const std::optional<cVIEW_PARAM3D> back = ReadTemplateCamera(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->target[0], 3);
  EXPECT_EQ(back->zNear, 0.25f);
  EXPECT_FALSE(ReadTemplateCamera(bytes.data(), 100)) << "cut short";
  // A null pointer with size 0, as for a setting that holds nothing, must be refused without being
  // read.
  EXPECT_FALSE(ReadTemplateCamera(nullptr, 0));
  std::vector<uint8_t> large(2000, 0);
  EXPECT_FALSE(ReadTemplateCamera(large.data(), large.size()));
  std::vector<uint8_t> nan = bytes;
  const float bad = std::nanf("");
  // The fields of the record are packed, so this float starts at an odd offset and has to be
  // copied bytewise. The offsets 9 here and 166 below are tied to the record's layout and must
  // move with it.
  std::memcpy(&nan[9], &bad, 4); // the target's x
  EXPECT_FALSE(ReadTemplateCamera(nan.data(), nan.size()));
  std::vector<uint8_t> kind = bytes;
  const int32_t wrong = 99;
  std::memcpy(&kind[166], &wrong, 4);
  EXPECT_FALSE(ReadTemplateCamera(kind.data(), kind.size()));
}

TEST(CameraPathMovieOptions, TheCodecShowsInTheTitle)
{
  EXPECT_EQ(MovieOptionsTitle("Animation", 0), "Animation");
  // The first letter sits in the lowest byte, so the title reads the code from the low end
  // upwards. A code of 0, as above, adds nothing to the title.
  const uint32_t mjpg = uint32_t('M') | uint32_t('J') << 8 | uint32_t('P') << 16 | uint32_t('G') << 24;
  EXPECT_EQ(MovieOptionsTitle("Animation", mjpg), "Animation [codec: MJPG]");
}

// ---- the recorder in a view ---------------------------------------------------------------------

namespace {

class CameraPathRecorder : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    // The program settings are shared by the whole process, so they are copied before a test can
    // change them, and TearDown puts them back.
    settings = ProgramSettings();
    store = std::make_unique<mdlt::cSettingsStore>(mdlt::testing::MakeTempDir("campath-settings") / "settings.reg");
    // The registry is given a bare pointer while the fixture owns the store. TearDown must detach
    // it before the store is destroyed, or later tests would reach freed memory.
    Registry.UseStore(store.get());
    RegisterOglDrawModes();
    RegisterElements3D();
    RegisterWindowClass("TestCamPathDesk", [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); });
    desk = CreateWindowEx(0, "TestCamPathDesk", "desk", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240, nullptr, 0, nullptr);
    // A failed assertion leaves SetUp at once, but the test framework still calls TearDown. That
    // is why TearDown looks at each window handle before destroying it.
    ASSERT_TRUE(view.CreatePageWindow(desk));
    MoveWindow(view.hWnd, 0, 0, 320, 240, false);
    ShowWindow(view.hWnd, SW_SHOW);
    // OpenGL calls act on the current context, so this has to succeed before the viewport is set.
    ASSERT_TRUE(view.MakeCurrent());
    glViewport(0, 0, 320, 240);
  }
  void TearDown() override
  {
    // The view's window goes before the one it was created in, since destroying a parent window
    // destroys its children too.
    if (view.hWnd)
      DestroyWindow(view.hWnd);
    if (desk)
      DestroyWindow(desk);
    ProgramSettings() = settings;
    Registry.UseStore(nullptr);
  }
  // Needs an open recorder, so the tests check RecorderOpen() or open one before they ask for the
  // title.
  std::string Title() { return GetWindowTextString(view.recorder->hWnd); }

  cProgramSettings settings;
  std::unique_ptr<mdlt::cSettingsStore> store;
  // Declared after the store and therefore destroyed before it, since members go in reverse order.
  cView3D view;
  HWND desk = nullptr;
};

} // namespace

TEST_F(CameraPathRecorder, F8CapturesKeyframesAndTheTitleCountsThem)
{
  EXPECT_TRUE(view.OnCommand(40133, 0, nullptr)) << "without a recorder: opens it";
  ASSERT_TRUE(view.RecorderOpen());
  EXPECT_EQ(Title(), "0 Cliché(s)");
  // The first command only opened the recorder and captured nothing. From here each one adds the
  // current camera and selects it, so entry 2, counted from 0, is the third.
  for (float x : {1.f, 2.f, 3.f}) {
    view.camera.target[0] = x;
    view.OnCommand(40133, 0, nullptr);
  }
  ASSERT_EQ(view.cameraPath.keyframes.size(), 3u);
  EXPECT_EQ(view.cameraPath.keyframes[2].target[0], 3);
  EXPECT_EQ(Title(), "3 Cliché(s)");
  EXPECT_EQ(view.recorder->Selected(), 2);
  EXPECT_TRUE(view.MenuInputs3D().recorderOpen);

  // Moving does not mark the document modified; delete does.
  int modified = 0;
  // The original callback is copied first because the next statement replaces it. The new one
  // counts the requests that mark a change and passes each one on, so the view still behaves as
  // usual.
  auto send = view.recorder->sendRequest;
  view.recorder->sendRequest = [&modified, send](int32_t code, intptr_t argument) {
    modified += code == kPathModified;
    return send(code, argument);
  };
  // The keyframes 1, 2, 3 become 1, 3, 2, and the selection follows the moved one to index 1.
  // Deleting there removes 3, leaving 1, 2 with index 1 now holding 2.
  view.recorder->Move(-1);
  EXPECT_EQ(view.cameraPath.keyframes[1].target[0], 3);
  EXPECT_EQ(view.recorder->Selected(), 1);
  EXPECT_EQ(modified, 0);
  view.recorder->Delete();
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(Title(), "2 Cliché(s)");
  EXPECT_EQ(view.camera.target[0], 2) << "the entry now at that place is shown";

  // In the plan view (F9) a capture is refused and the controls wait; F9 again enables them, and
  // so does leaving the plan view by another command.
  EXPECT_TRUE(view.OnCommand(40251, 0, nullptr));
  ASSERT_TRUE(view.planView);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)));
  cVIEW_PARAM3D record;
  // A value no camera in this test has. If it is still there after the refused capture, the
  // request did not write to the record.
  record.target[0] = 42;
  EXPECT_FALSE(view.OnCameraPathRequest(kPathCapture, reinterpret_cast<intptr_t>(&record)));
  EXPECT_EQ(record.target[0], 42);
  EXPECT_TRUE(view.OnCommand(40251, 0, nullptr));
  ASSERT_FALSE(view.planView);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)));
  // The same switch made by direct calls instead of the command, since enabling the controls must
  // not depend on how the plan view is entered or left.
  view.TogglePlanView();
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)));
  view.LeavePlanView();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)));

  EXPECT_TRUE(view.OnCommand(40132, 0, nullptr));
  EXPECT_FALSE(view.RecorderOpen()) << "Ctrl+F8 closes it";
  EXPECT_EQ(view.cameraPath.keyframes.size(), 2u) << "the keyframes stay with the page";
}

TEST_F(CameraPathRecorder, TheArchitecturalRenderHoldsTheRecorderWhileItsDialogRuns)
{
  // A render dialog that notes whether the recorder's controls were enabled while it ran.
  class cRenderDouble : public cView3DRender {
  public:
    explicit cRenderDouble(cView3D &view) : view(view) {}
    void Architectural(cView3DRenderTarget &) override
    {
      // The state is sampled inside the call because the controls are enabled again by the time
      // the command returns; checking afterwards could not show that they had been held.
      ++runs;
      enabled = IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd));
    }
    void Outline(cView3DRenderTarget &, int) override { enabled = IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)); }
    cView3D &view;
    int runs = 0;
    bool enabled = true;
  } render(view);
  // The renderer is set for the whole process and the double lives only in this function, so the
  // previous one is kept and put back at the end.
  cView3DRender *previous = SetView3DRender(&render);
  view.OnCommand(40132, 0, nullptr);
  ASSERT_TRUE(view.RecorderOpen());
  EXPECT_TRUE(view.OnCommand(40280, 0, nullptr));
  EXPECT_EQ(render.runs, 1);
  EXPECT_FALSE(render.enabled) << "disabled while the render dialog runs";
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd))) << "enabled again afterwards";
  // In the plan view the controls stay disabled afterwards, as the plan view has them.
  view.TogglePlanView();
  ASSERT_TRUE(view.planView);
  view.OnCommand(40280, 0, nullptr);
  EXPECT_EQ(render.runs, 2);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view.recorder->hWnd, kRecAdd)));
  view.LeavePlanView();
  // The outline renders leave the recorder as it is.
  render.enabled = false;
  view.OnCommand(40192, 0, nullptr);
  EXPECT_TRUE(render.enabled);
  SetView3DRender(previous);
}

TEST_F(CameraPathRecorder, AGeneratedPathReplacesTheKeyframesAndAnUnreadableTemplateGivesTheViewsCamera)
{
  view.OnCommand(40132, 0, nullptr);
  ASSERT_TRUE(view.RecorderOpen());
  // One captured keyframe is in the list beforehand: if the path were added to it, the count below
  // would be 4 and not 3.
  view.OnCommand(40133, 0, nullptr);
  for (cVector3D p : {cVector3D{0, 0, 0}, cVector3D{10, 0, 0}, cVector3D{10, 0, 10}})
    view.points.AddPoint(0, p, false, false);
  // Four bytes are far short of a camera record, so reading the stored template fails and the
  // view's own camera is used. The height of 6 set below is the mark that shows it.
  const uint8_t broken[] = {101, 1, 2, 3};
  RegWriteBinary("ANIMATION_CAMERA0", broken, 4);
  view.camera.target[1] = 6;
  view.camera.Apply();
  // Takes the place of the parameter dialog, which would otherwise wait for a user, and answers as
  // if OK had been pressed with the path generation ticked. The duration is the largest that fits
  // in 16 bits.
  view.recorder->askParams = [](HWND, cDlgRecAnimation::cParams &p) {
    EXPECT_TRUE(p.generateAllowed);
    p.generate = true;
    p.duration = 65535;
    return true;
  };
  view.recorder->EditParameters();
  ASSERT_EQ(view.cameraPath.keyframes.size(), 3u) << "replaced, not added";
  EXPECT_EQ(view.cameraPath.duration, 65535);
  EXPECT_EQ(Title(), "3 Cliché(s)");
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(view.cameraPath.keyframes[size_t(k)].target[1], 6) << "the view's camera was the template";
  EXPECT_EQ(view.cameraPath.keyframes[2].target[2], 10);
  // The last construction point has no next one to face, so its camera keeps the turn towards it
  // that the second one has.
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(view.cameraPath.keyframes[2].rotation.m[i], view.cameraPath.keyframes[1].rotation.m[i], 1e-6)
        << "the third with the heading of the second";
}

// ---- the object animation dialog ------------------------------------------------------------------

namespace {

class cAnimatorDouble : public cAnimatorOps {
public:
  int32_t KeyCount() override { return int32_t(keys.size()); }
  void AddKey() override { keys.push_back(position); }
  // Keys are numbered from 1, so key n is element n - 1. A number outside 1 to KeyCount() returns
  // false and leaves out as it was, which covers an empty list too.
  bool GetKey(int32_t n, cMatrix3D &out) override
  {
    if (n < 1 || n > KeyCount())
      return false;
    out = keys[size_t(n - 1)];
    return true;
  }
  void ClearKeys() override { keys.clear(); }
  void BakeTransform() override { ++bakes; }
  void SetProgress(float x) override { progress.push_back(x); }
  // This and the three accessors after it hand out references, so the dialog edits the double's
  // own fields and a test can read the result after the dialog has closed.
  cMatrix3D &Base() override { return base; }
  cMatrix3D &Position() override { return position; }
  float &Duration() override { return duration; }
  int32_t &StartView() override { return startView; }

  std::vector<cMatrix3D> keys;
  cMatrix3D base, position;
  float duration = 5;
  int32_t startView = 0;
  int bakes = 0;
  std::vector<float> progress;
};

class ObjectAnimationDialog : public mdlt::testing::QtTestFixture {};

cMatrix3D Translation(double x)
{
  cMatrix3D m;
  // Element 12 holds the shift along x. The rest must be the identity a new matrix starts as, so
  // that multiplying two of these adds their shifts.
  m.m[12] = x;
  return m;
}

} // namespace

TEST_F(ObjectAnimationDialog, ButtonsEditTheKeysAndMatrices)
{
  cAnimatorDouble animator;
  animator.position = Translation(5);
  // The action is set up before the dialog is run, because running it blocks until the dialog
  // closes and nothing after the call could press a button.
  mdlt::testing::WhenDialogShows([](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1127))) << "no keys: no test run";
    mdlt::testing::Press(dialog, 1123);
  });
  EXPECT_TRUE(RunObjectAnimationDialog(animator, nullptr));
  ASSERT_EQ(animator.keys.size(), 1u);
  EXPECT_EQ(animator.keys[0].m[12], 5);

  // The last key's place becomes the start: position = key, base = key x base.
  animator.base = Translation(2);
  // The position is reset so that the 5 found afterwards can only have come from the key. The base
  // had 2, and key x base adds the shifts to 7.
  animator.position = cMatrix3D();
  mdlt::testing::WhenDialogShows([](HWND dialog) { mdlt::testing::Press(dialog, 1128); });
  EXPECT_TRUE(RunObjectAnimationDialog(animator, nullptr));
  EXPECT_EQ(animator.position.m[12], 5);
  EXPECT_EQ(animator.base.m[12], 7);

  // Cancel still keeps the timing typed.
  mdlt::testing::WhenDialogShows([](HWND dialog) {
    SetDlgItemText(dialog, 1266, "2.5");
    SetDlgItemText(dialog, 1267, "3");
    mdlt::testing::Press(dialog, IDCANCEL);
  });
  // The result is false as for any cancelled dialog, yet both typed values have reached the
  // animator.
  EXPECT_FALSE(RunObjectAnimationDialog(animator, nullptr));
  EXPECT_EQ(animator.duration, 2.5f);
  EXPECT_EQ(animator.startView, 3);
}

TEST_F(ObjectAnimationDialog, TheTestRunStepsTheProgressAndEscapeEndsIt)
{
  cAnimatorDouble animator;
  animator.keys.resize(2);
  cDlgRecObjAni dialog(animator, nullptr);
  int sleeps = 0, escapeAt = -1;
  // Counts the pauses without waiting. The comparison is false for each positive count, so the
  // answer is false each time, and escapeHeld reads the same counter to know how far the run has
  // come.
  dialog.sleep = [&](int32_t) { return ++sleeps < 0; };
  dialog.escapeHeld = [&] { return sleeps == escapeAt; };
  EnsureCameraPathResources();
  mdlt::testing::WhenDialogShows([&](HWND h) {
    dialog.TestRun();
    EXPECT_EQ(GetDlgItemTextString(h, 1031), "<Esc>->Stop  Taux=1.000") << "the status of the last step";
    // Steps 0 to 20 are 21 values, since both ends count; after them come one more 1 and the
    // return to 0, 23 in all.
    ASSERT_EQ(animator.progress.size(), 21u + 2u) << "t = 0 .. 1 by 1/20, then 1 and 0";
    EXPECT_FLOAT_EQ(animator.progress[1], 0.05f);
    EXPECT_FLOAT_EQ(animator.progress[20], 1.0f);
    EXPECT_EQ(animator.progress.back(), 0);
    // Both the log and the counter start over for the second run. Esc is compared with the pause
    // count, so without the reset it would never be seen at 3.
    animator.progress.clear();
    sleeps = 0;
    escapeAt = 3;
    dialog.TestRun();
    // The three steps are 0, 0.05 and 0.1. The status keeps the last of them, 0.100, although the
    // progress itself has gone back to 0.
    EXPECT_EQ(animator.progress.size(), 3u + 1u) << "three steps, then back to 0";
    EXPECT_EQ(GetDlgItemTextString(h, 1031), "<Esc>->Stop  Taux=0.100");
    EXPECT_EQ(animator.progress.back(), 0);
    // The dialog is modal, so the DoModal call below returns only once it has been ended here.
    dialog.EndDialog(IDCANCEL);
  });
  dialog.DoModal(kObjectAnimDialog, nullptr);
}

// The fuzz target's kept corpus: a whole record reads, a cut one does not.
TEST(CameraPathTemplate, TheFuzzCorpusReplays)
{
  const std::filesystem::path corpus =
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "fuzz" / "corpus_pages_fuzz_template_camera";
  int read = 0, files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(corpus)) {
    // Opened as binary so that no byte of the record is translated on the way in.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++files;
    if (const auto camera = ReadTemplateCamera(bytes.data(), bytes.size())) {
      ++read;
      EXPECT_TRUE(std::isfinite(camera->target[0]) && std::isfinite(camera->distance));
    }
  }
  // Guards against a corpus folder that has been emptied, in which case the loop would run through
  // without checking anything.
  EXPECT_GE(files, 2);
  EXPECT_GE(read, 1) << "the whole camera record of the corpus";
}

namespace {

// Global because a window procedure is a plain function and cannot carry a test's own state.
std::vector<std::string> gTitleTexts; // WM_USER+101 texts the view sent itself ("" for none)
WNDPROC gViewProc = nullptr;

// Notes the title texts and passes each message on to the view's own procedure, so the view works
// as before. The text is copied at once, as the pointer need not outlive the message. gViewProc
// must be set before this is relied on.
LRESULT TitleSpyProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_PAGE_TITLE_TEXT)
    gTitleTexts.push_back(l ? reinterpret_cast<const char *>(l) : "");
  return CallWindowProc(gViewProc, h, m, w, l);
}

} // namespace

// A quality camera shown in the plain styles (flat flag, or a dark background) is summed over four
// jittered passes numbered in the main window's title, which is given back after; the camera is
// left as the record gave it. The quick code draws once, without progress.
TEST_F(CameraPathRecorder, QualityPlainFramesRenderFourNumberedPasses)
{
  gViewProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(view.hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TitleSpyProc)));
  // A copy of the view's camera with two fields changed, so the checks below can tell that the
  // record was taken over and that the passes left no shift in it.
  cVIEW_PARAM3D record = view.camera;
  record.target[0] = 7;
  record.panX = 0.25f;
  RECT client{};
  GetClientRect(view.hWnd, &client);
  std::vector<std::string> fourPasses;
  for (int i = 1; i <= 4; ++i)
    fourPasses.push_back("Pass " + std::to_string(i) + "/4 - render line " + std::to_string(client.right) + " / " +
                         std::to_string(client.bottom) + "  -  <Esc> to stop");
  // The message that gives the title back carries no text, which the spy stores as an empty
  // string.
  fourPasses.push_back("");
  struct Case {
    int style;
    bool flat, whiteOnBlack;
    int32_t code;
    bool passes;
  } cases[] = {{0, true, false, kPathShowQuality, true},  {0, false, true, kPathShowQuality, true},
               {13, true, false, kPathShowQuality, true}, {0, true, false, kPathShow, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.flat << " " << c.whiteOnBlack << " " << c.code);
    gTitleTexts.clear();
    view.renderStyle = c.style;
    view.flat = c.flat;
    ProgramSettings().visiWhiteOnBlack = c.whiteOnBlack;
    view.OnCameraPathRequest(c.code, reinterpret_cast<intptr_t>(&record));
    EXPECT_EQ(gTitleTexts, c.passes ? fourPasses : std::vector<std::string>{});
    // The jitter of the passes must not stay behind in the camera: its target and both pans have
    // to equal the record's exactly.
    EXPECT_EQ(view.camera.target[0], 7);
    EXPECT_EQ(view.camera.panX, 0.25f);
    EXPECT_EQ(view.camera.panY, record.panY);
  }
  // The view gets its own procedure back before TearDown destroys the window.
  SetWindowLongPtr(view.hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gViewProc));
}

// The recorder reads the silhouette-shaded style's mix settings into the ones that style's
// renderer uses when its window opens.
TEST_F(CameraPathRecorder, OpeningTheRecorderReloadsTheRenderMixSettings)
{
  // The mix settings outlive the view and the fixture does not restore them, so the test keeps a
  // copy and puts it back at the end.
  const cRenderMixSettings kept = RenderMixSettings();
  RegWriteDouble("REND-MIX-TAUX", 0.75);
  RegWriteBool("REND-MIX-PURE-CLR", true);
  RegWriteBool("REND-MIX-PROJ-SHADOW", true);
  view.OnCommand(40133, 0, nullptr);
  ASSERT_TRUE(view.RecorderOpen());
  EXPECT_FLOAT_EQ(RenderMixSettings().shadeRate, 0.75f);
  EXPECT_TRUE(RenderMixSettings().pureColours);
  EXPECT_TRUE(RenderMixSettings().castShadows);
  view.OnCommand(40132, 0, nullptr);
  RenderMixSettings() = kept;
}

// The recorder's commands run without the silhouette style, play and a Shift/Ctrl pick with it;
// the style chosen in the parameter dialog holds once the dialog has closed, for the next play.
TEST_F(CameraPathRecorder, CommandsRunWithoutTheSilhouetteAndTheParametersChangeIt)
{
  // The switch is shared by the process as well, so its value is restored once the recorder has
  // closed.
  const bool kept = PathSilhouette();
  view.OnCommand(40132, 0, nullptr);
  ASSERT_TRUE(view.RecorderOpen());
  cDlgRecAnimation &recorder = *view.recorder;
  std::vector<std::pair<int32_t, bool>> seen; // request code, silhouette switch while it ran
  auto send = recorder.sendRequest;
  // Notes the switch at the moment of each request. Only captures and change marks reach the view,
  // so keyframes are really added; the others are answered with 1, and playing draws nothing.
  recorder.sendRequest = [&seen, send](int32_t code, intptr_t argument) -> intptr_t {
    seen.emplace_back(code, PathSilhouette());
    return code == kPathCapture || code == kPathModified ? send(code, argument) : 1;
  };
  recorder.sleepFrame = [](int32_t) { return false; };
  // Goes through the window's message as a click would, because it is the handling of the command
  // that turns the style off and on. SendMessage returns only when that is done, so seen is
  // complete afterwards.
  const auto command = [&](int id) { SendMessage(recorder.hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
  // Gives the switch at the first request with this code. Clearing seen before each command keeps
  // an earlier one from answering, and a request that never came counts as a failure.
  const auto silhouetteOf = [&](int32_t code) {
    for (const auto &[c, on] : seen)
      if (c == code)
        return on;
    ADD_FAILURE() << "no request " << code;
    return false;
  };

  PathSilhouette() = false;
  // Starts as true, so finding false afterwards shows that the dialog was given the current state
  // of the switch.
  bool offered = true;
  recorder.askParams = [&offered](HWND, cDlgRecAnimation::cParams &p) {
    offered = p.silhouette;
    p.silhouette = true;
    p.duration = 2;
    return true;
  };
  command(kRecParams);
  EXPECT_FALSE(offered);
  EXPECT_TRUE(PathSilhouette()) << "the parameter dialog's choice holds after it";
  bool stored = false;
  EXPECT_TRUE(RegReadBool("ANIMATION_SILHOUET", stored));
  EXPECT_TRUE(stored);

  seen.clear();
  // Two captures, because a path of one keyframe has nothing to play.
  command(kRecAdd);
  command(kRecAdd);
  EXPECT_FALSE(silhouetteOf(kPathCapture)) << "a capture runs without the style";
  EXPECT_TRUE(PathSilhouette()) << "and the switch is back after it";
  seen.clear();
  command(kRecPlay);
  EXPECT_TRUE(silhouetteOf(kPathShow)) << "play shows its cameras in the style";
  seen.clear();
  recorder.Select(0);
  // The list's notification is sent by hand after selecting the entry, standing for the user's
  // pick.
  SendMessage(recorder.hWnd, WM_COMMAND, MAKEWPARAM(kRecList, LBN_SELCHANGE), 0);
  EXPECT_FALSE(silhouetteOf(kPathShow)) << "a plain pick shows the keyframe plainly";
  EXPECT_TRUE(PathSilhouette());

  recorder.askParams = [](HWND, cDlgRecAnimation::cParams &p) {
    EXPECT_TRUE(p.silhouette);
    p.silhouette = false;
    p.duration = 2;
    return true;
  };
  command(kRecParams);
  EXPECT_FALSE(PathSilhouette());
  view.OnCommand(40132, 0, nullptr);
  PathSilhouette() = kept;
}

// The movie dialog shows and stores its three options; "ANI_ANIOBJ" is on until stored off.
TEST_F(CameraPathRecorder, MovieDialogKeepsItsOptionsInTheRegistry)
{
  bool shown[3] = {};
  // The three boxes have consecutive ids, 1196 to 1198, and are read while the dialog is open,
  // since its controls are gone after it closes.
  auto look = [&](HWND dialog) {
    for (int i = 0; i < 3; ++i)
      shown[i] = IsDlgButtonChecked(dialog, 1196 + i) == BST_CHECKED;
  };
  cMovieOptions options;
  mdlt::testing::WhenDialogShows([&](HWND dialog) {
    look(dialog);
    mdlt::testing::Press(dialog, IDCANCEL);
  });
  EXPECT_FALSE(RunMovieOptionsDialog(nullptr, 0, options));
  EXPECT_FALSE(shown[0] || shown[1]);
  EXPECT_TRUE(shown[2]) << "animating the selected objects is on by default";
  mdlt::testing::WhenDialogShows([&](HWND dialog) {
    // Only the first and third boxes are changed, so the second must still come back as off.
    CheckDlgButton(dialog, 1196, BST_CHECKED);
    CheckDlgButton(dialog, 1198, BST_UNCHECKED);
    mdlt::testing::Press(dialog, IDOK);
  });
  EXPECT_TRUE(RunMovieOptionsDialog(nullptr, 0, options));
  EXPECT_TRUE(options.shade);
  EXPECT_FALSE(options.antiAlias);
  // Both start as the opposite of what is expected, so a read that left them alone would be
  // noticed.
  bool animate = true, shade = false;
  EXPECT_TRUE(RegReadBool("ANI_ANIOBJ", animate));
  EXPECT_TRUE(RegReadBool("ANI_SHADOW", shade));
  EXPECT_FALSE(animate);
  EXPECT_TRUE(shade);
  // Opened once more to see that the boxes are filled from the stored values, the third one now
  // off in spite of its default.
  mdlt::testing::WhenDialogShows([&](HWND dialog) {
    look(dialog);
    mdlt::testing::Press(dialog, IDCANCEL);
  });
  RunMovieOptionsDialog(nullptr, 0, options);
  EXPECT_TRUE(shown[0]);
  EXPECT_FALSE(shown[2]) << "stored off";
}
