// Playing a camera path, its plan, the path generated through construction points and the stored
// template camera.
#include "CameraPathPlay.h"

#include "NumericLocale.h"
#include "Page3DMovie.h"
#include "cMemArc.h"
#include "cRegistry.h"
#include "cVertex.h"

#include <algorithm>
#include <cmath>

// Both values share 32 bits: 5 keyframes over 20 seconds give 5 * 65536 + 20 = 327700. Zero
// doubles as the answer for values that do not fit.
uint32_t PackAnimatorStart(int64_t keyframes, int64_t duration)
{
  if (keyframes < 0 || keyframes > 0xFFFF || duration < 0 || duration > 0xFFFF)
    return 0;
  return uint32_t(keyframes) << 16 | uint32_t(duration);
}

float &CameraPathProgress()
{
  static float progress = 0;
  return progress;
}

float &CameraPathStep()
{
  static float step = 1;
  return step;
}

// With 5 keyframes, entry 2 selected, 20 seconds and a rate of 25, the run starts at keyframe 2, 2
// * 20 * 1000 / 4 = 10000 ms into the path, with frames of 40 ms.
std::optional<cPlayPlan> PlanPlay(int32_t keyframes, int32_t selected, int32_t duration, int32_t movieRate)
{
  if (keyframes < 2 || duration < 1 || duration > kMaxPathDuration)
    return std::nullopt;
  cPlayPlan plan;
  plan.duration = duration;
  plan.framesPerSecond = movieRate == 0 ? 10 : std::clamp(movieRate, 1, 50);
  plan.frameMs = int32_t(1000.0 / plan.framesPerSecond);
  // The last keyframe has no segment after it, so selecting it starts the run from the beginning,
  // as having no selection does.
  plan.start = selected < 0 || selected >= keyframes - 1 ? 0 : selected;
  if (keyframes - plan.start <= 1)
    return std::nullopt;
  // In 64 bits: a long path of many keyframes overflows 32.
  plan.elapsedMs = int64_t(plan.start) * int64_t(duration) * 1000 / int64_t(keyframes - 1);
  // Intervals divided by the total number of frames: 5 keyframes over 20 seconds at 10 frames a
  // second give 4 / 200 = 0.02, which is 50 frames for each interval.
  plan.step = double(keyframes - 1) / (double(duration) * plan.framesPerSecond);
  return plan;
}

namespace {

// Ten additions of 0.1 give 0.9999999999999999 in doubles; without this tolerance the segment
// would get an eleventh frame.
constexpr double kRounding = 1e-9;

intptr_t CameraArgument(cVIEW_PARAM3D &camera) { return reinterpret_cast<intptr_t>(&camera); }

std::string PlayStatus(int64_t elapsedMs, int32_t duration)
{
  // The integer division drops the part of a second, so 1999 ms shows as 1.
  return " T " + mdlt::FormatNumber(double(elapsedMs / 1000), "%.0f") + " / " +
         mdlt::FormatNumber(double(duration), "%.0f") + "\"";
}

} // namespace

// Runs to the end inside this one call. Each request may handle messages that close the page,
// which is why Alive is asked again after them and a dead page takes a separate, shorter way out.
void PlayCameraPath(cPlayHost &host, const std::vector<cVIEW_PARAM3D> &keys, const cPlayPlan &plan, bool movie,
                    int32_t selectedBefore)
{
  bool &stop = MovieStopFlag();
  stop = false;
  const int32_t n = int32_t(keys.size());
  if (n < 2 || plan.start < 0 || n - plan.start <= 1)
    return;
  const int32_t duration = plan.duration;
  // Filled from the start keyframe first, so the record holds a valid camera even if the capture
  // writes nothing.
  cVIEW_PARAM3D saved = keys[size_t(plan.start)];
  host.Request(kPathCapture, CameraArgument(saved));
  host.EnableControls(false);
  cVIEW_PARAM3D shown = keys[size_t(plan.start)];
  host.Request(kPathShow, CameraArgument(shown));
  const intptr_t packed = intptr_t(PackAnimatorStart(n, duration));
  host.Request(kPathStartAnimators, packed);

  bool movieOpen = false;
  bool dead = !host.Alive();
  if (movie && !dead) {
    CameraPathProgress() = 0;
    CameraPathStep() = float(plan.step);
    cVIEW_PARAM3D first = keys[size_t(plan.start)];
    // The reply comes back in a field of the record itself, so it is cleared before the request,
    // and on a copy, which keeps the reply out of the keyframes.
    PathStatus(first) = 0;
    host.Request(kPathMovieBeginEnd, CameraArgument(first));
    dead = !host.Alive();
    const int32_t status = PathStatus(first);
    if (status == kMovieNotStarted)
      stop = true; // nothing opened: nothing to close either
    else {
      // Any other status means that a movie is open and must be closed below, even when a nonzero
      // one stops the run before its first segment.
      movieOpen = !dead;
      if (status != 0)
        stop = true;
      else
        host.SuspendScreenSaver(true);
    }
  }

  host.SetBusy(true);
  int64_t elapsed = plan.elapsedMs;
  double t = 0;
  // Pass i covers the segment from keyframe i - 1 to keyframe i, so a run starting at keyframe 0
  // begins with i = 1.
  for (int32_t i = plan.start + 1; i < n && !stop && !dead; ++i) {
    CameraPathProgress() = float(i) / float(n);
    host.SelectEntry(i - 1);
    if (!movie) {
      // A step that should reach 1 exactly may fall short of it by rounding: no extra frame then.
      while (t < 1 - kRounding && !stop) {
        CameraPathProgress() += float(plan.step);
        cVIEW_PARAM3D camera = keys[size_t(i - 1)];
        camera.Interpolate(float(t), keys[size_t(i - 1)], keys[size_t(i)]);
        host.Request(kPathShow, CameraArgument(camera));
        host.ShowStatus(PlayStatus(elapsed, duration));
        if (host.SleepFrame(plan.frameMs))
          stop = true;
        if (!host.Alive()) {
          dead = true;
          break;
        }
        // Path time advances by the planned frame length, not by a measured clock; a slow frame
        // delays the run but skips nothing.
        elapsed += plan.frameMs;
        float seconds = float(double(elapsed) * 0.001);
        host.Request(kPathAnimatorTime, reinterpret_cast<intptr_t>(&seconds));
        if (host.EscapeHeld())
          stop = true;
        t += plan.step;
      }
      if (dead)
        break;
      // With a step of 0.3, t passes 0, 0.3, 0.6 and 0.9, reaches 1.2, and the next segment begins
      // at 0.2.
      while (t >= 1 - kRounding)
        t -= 1; // the remainder carries into the next segment
      // A t accepted just below 1 leaves a tiny negative remainder, which must not reach
      // Interpolate.
      t = std::max(t, 0.0);
    } else {
      cVIEW_PARAM3D key = keys[size_t(i)];
      PathStatus(key) = 0;
      // One request covers the whole segment, so Escape and queued messages are looked at here
      // only between segments.
      host.Request(kPathMovieSegment, CameraArgument(key));
      if (!host.Alive()) {
        dead = true;
        break;
      }
      if (PathStatus(key) != 0) {
        stop = true;
        break;
      }
      if (host.EscapeHeld()) {
        stop = true;
        continue;
      }
    }
    if (host.Pump())
      stop = true;
    if (!host.Alive())
      dead = true;
  }
  CameraPathProgress() = 1;
  if (dead) {
    // The page (or the recorder) went while its messages were handled: nothing of it is touched
    // again; closing the view closed the movie.
    stop = true;
    host.SetBusy(false);
    if (movieOpen)
      host.SuspendScreenSaver(false);
    return;
  }
  // Segments are interpolated up to their end, so the exact last keyframe is shown before the
  // movie is closed; a stopped recording leaves it out.
  if (movie && movieOpen && !stop) {
    cVIEW_PARAM3D last = keys[size_t(n - 2)];
    last.Interpolate(1, keys[size_t(n - 2)], keys[size_t(n - 1)]);
    host.Request(kPathShow, CameraArgument(last));
  }
  if (movieOpen)
    host.SuspendScreenSaver(false);
  host.EnableControls(true);
  if (movieOpen) {
    cVIEW_PARAM3D end = keys[size_t(n - 1)];
    // The same code that opened the movie closes it, so it may be sent only while one is open.
    host.Request(kPathMovieBeginEnd, CameraArgument(end));
    host.Trace("End of movie recording.\n");
  }
  host.SelectEntry(selectedBefore);
  host.Request(kPathStartAnimators, packed);
  host.SetBusy(false);
  // The requests just sent may have closed the page, so it is asked once more before the saved
  // camera is shown.
  if (host.Alive()) {
    host.Request(kPathShow, CameraArgument(saved));
    host.Request(kPathTitle, 0);
  }
}

// ---- the template camera and the generated path -------------------------------------------------

std::optional<cVIEW_PARAM3D> ReadTemplateCamera(const uint8_t *bytes, size_t size)
{
  if (!bytes || size == 0 || size > 1024)
    return std::nullopt;
  cMemArc arc(bytes, uint32_t(size));
  cVIEW_PARAM3D camera;
  if (!camera.Load(arc))
    return std::nullopt;
  const float values[] = {camera.panX,      camera.panY,       camera.target[0], camera.target[1],
                          camera.target[2], camera.zNear,      camera.zFar,      camera.zoom,
                          camera.distance,  camera.frameWidth, camera.frameHeight};
  // A record can load completely and still hold infinities or NaN, which would spread through the
  // matrix products of every generated camera.
  if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }) ||
      !std::all_of(std::begin(camera.rotation.m), std::end(camera.rotation.m),
                   [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  if (camera.kind < kViewPanoramic || camera.kind > kViewRight)
    return std::nullopt;
  return camera;
}

std::vector<uint8_t> TemplateCameraBytes(cVIEW_PARAM3D &camera)
{
  cMemArc arc;
  // An empty result tells the caller to store nothing.
  if (!camera.Save(arc) || !arc.Data())
    return {};
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

namespace {
constexpr double kTiny = 1.0 / 8388608.0; // 2^-23
}

// Undoes VerticalTurn: there m00 is cos θ and m02 is -sin θ, so atan2(sin θ, cos θ) returns θ.
// When both are near zero the heading is undefined and 0 is taken.
double CameraHeading(const cMatrix3D &rotation)
{
  const double m00 = rotation.m[0], m02 = rotation.m[2];
  if (std::fabs(m00) > kTiny || std::fabs(m02) > kTiny)
    return std::atan2(-m02, m00);
  return 0;
}

cMatrix3D VerticalTurn(double theta)
{
  cMatrix3D r;
  for (double &v : r.m)
    v = 0;
  r.m[0] = r.m[10] = std::cos(theta);
  r.m[8] = std::sin(theta);
  r.m[2] = -std::sin(theta);
  r.m[5] = r.m[15] = 1;
  return r;
}

std::vector<cVIEW_PARAM3D> PathThroughPoints(const cVIEW_PARAM3D &templateCamera, const cVertex3D *points,
                                             int32_t count)
{
  std::vector<cVIEW_PARAM3D> path;
  if (!points || count <= 0)
    return path;
  // Turning by minus the template's own heading cancels it, so the turn for each point is measured
  // from a common base.
  cMatrix3D base = templateCamera.rotation;
  Matrix3DMultiply(base, VerticalTurn(-CameraHeading(templateCamera.rotation)));
  cVIEW_PARAM3D camera = templateCamera;
  for (int32_t k = 0; k < count; ++k) {
    // Only x and z move; the target's height stays that of the template.
    camera.target[0] = points[k].x;
    camera.target[2] = points[k].z;
    // The last point has no next one, so the rotation is carried over from the previous pass; a
    // single point keeps the template's rotation.
    if (k + 1 < count) {
      camera.rotation = base;
      const double dx = double(points[k].x) - points[k + 1].x, dz = double(points[k].z) - points[k + 1].z;
      if (std::hypot(dx, dz) > kTiny) {
        // From (0, 0) to (100, 0), dx is -100 and dz is 0, so b is -π/2 and the camera turns by
        // π/2. From (0, 0) to (0, -100), b is 0 and nothing turns.
        const double b = dz == 0 ? (dx > 0 ? M_PI / 2 : -M_PI / 2) : std::atan2(dx, dz);
        Matrix3DMultiply(camera.rotation, VerticalTurn(-b));
      }
    }
    path.push_back(camera);
  }
  return path;
}

// ---- settings ------------------------------------------------------------------------------------

bool &PathSilhouette()
{
  static bool on = false;
  return on;
}

double &PathLightFactor()
{
  static double factor = 1.0;
  return factor;
}

void ReloadPathSettings()
{
  RegReadBool("ANIMATION_SILHOUET", PathSilhouette());
  // Read into a local first, so a failed read, a wrong size or a value that is not finite leaves
  // the current factor alone.
  double factor = PathLightFactor();
  if (RegValueSize("ANIMATION_KIA") == 8 && RegReadBinary("ANIMATION_KIA", &factor, 8) && std::isfinite(factor))
    PathLightFactor() = factor;
}
