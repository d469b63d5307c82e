// Playing a 3D page's camera path: the requests the camera-path recorder sends its page, the plan
// of a run (start keyframe, elapsed time, step per frame), the run itself over a host that carries
// the requests and the clock, the path generated through construction points and the template
// camera stored for it ("ANIMATION_CAMERA0").
#pragma once

#include "WinMessages.h"
#include "cVIEW_PARAM3D.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct cVertex3D;

// The recorder's private message to its page: wParam the code, lParam the argument.
inline constexpr mdlt::win::UINT CameraPathRequest = mdlt::win::WM_USER + 108;
enum CameraPathCode : int32_t {
  kPathCapture = 1,      // camera record: the view's camera copied into it
  kPathShow = 2,         // camera record: shown quickly
  kPathShowQuality = 3,  // camera record: shown with more passes
  kPathModified = 4,     // the document modified, the toolbar states refreshed
  kPathMovieBeginEnd = 5,// camera record: a movie started, or the open one finished
  kPathMovieSegment = 6, // camera record: the movie's frames up to this camera
  kPathTitle = 7,        // the main window's title restored
  kPathToggle = 8,       // the recorder window closed (or opened)
  kPathStartAnimators = 9, // keyframe count (high 16 bits) and duration (low 16 bits)
  kPathAnimatorTime = 10,  // pointer to a float: the elapsed path time in seconds
};

// The status of a movie request (5, 6) travels back in the camera record's pixel-frame field.
inline int32_t &PathStatus(cVIEW_PARAM3D &camera) { return camera.framePixels; }

// The largest duration request 9 can carry (16 bits).
inline constexpr int32_t kMaxPathDuration = 65535;
inline constexpr int32_t kMaxKeyframes = 65535;
// Request 9's argument: count high, duration low; 0 when either does not fit in 16 bits.
uint32_t PackAnimatorStart(int64_t keyframes, int64_t duration);

// Program-wide state of the path shared with the page's movie recorder.
float &CameraPathProgress(); // 0..1
float &CameraPathStep();     // the interpolation step per movie frame

// A run's plan: `start` the first keyframe, `elapsedMs` the path time at it, `step` the advance of
// t per frame in keyframe intervals; nothing plays without one (fewer than 2 keyframes, a duration
// below 1 second or above what request 9 carries).
struct cPlayPlan {
  int32_t start = 0;
  int64_t elapsedMs = 0;
  double step = 0;
  int32_t frameMs = 100;
  int32_t framesPerSecond = 10;
  int32_t duration = 0; // seconds
};
// With `movieRate` 0 the run plays in the page (10 frames a second), else records at that rate
// (kept within 1..50). `selected` is the selected entry (-1 none; the last entry starts from 0).
std::optional<cPlayPlan> PlanPlay(int32_t keyframes, int32_t selected, int32_t duration, int32_t movieRate);

// What a run needs of the recorder and its page. Request answers the page's reply; Alive is false
// once the page is gone (the run then stops and never touches it again; a closed recorder window
// only stops the run).
class cPlayHost {
public:
  virtual ~cPlayHost() = default;
  virtual intptr_t Request(int32_t code, intptr_t argument) = 0;
  virtual bool Alive() = 0;
  // One frame's pause; true when it ended the run (Esc, a close request).
  virtual bool SleepFrame(int32_t ms) = 0;
  // An Escape press since the last look.
  virtual bool EscapeHeld() = 0;
  // Handles the queued messages; true when one of them was a close, a destroy or Esc.
  virtual bool Pump() = 0;
  virtual void SelectEntry(int32_t index) = 0;
  virtual void ShowStatus(const std::string &text) = 0;
  virtual void EnableControls(bool enable) = 0;
  virtual void SetBusy(bool busy) = 0;
  virtual void SuspendScreenSaver(bool suspend) = 0;
  virtual void Trace(const std::string &text) = 0;
};

// Plays the keyframes (mode 1) or records them as a movie (mode 0) from the plan's start; the
// stop flag (MovieStopFlag) is cleared first and ends the run. The saved camera (request 1 at the
// start) is shown again at the end and the entry selected before is selected again.
void PlayCameraPath(cPlayHost &host, const std::vector<cVIEW_PARAM3D> &keys, const cPlayPlan &plan, bool movie,
                    int32_t selectedBefore);

// The template camera stored as "ANIMATION_CAMERA0" (one camera record, at most 1024 bytes); none
// when the bytes do not hold a whole, finite camera record.
std::optional<cVIEW_PARAM3D> ReadTemplateCamera(const uint8_t *bytes, size_t size);
// The record's bytes as stored.
std::vector<uint8_t> TemplateCameraBytes(cVIEW_PARAM3D &camera);

// The heading of a camera's rotation about the vertical axis, atan2(-m02, m00) (0 when both are
// below 2^-23).
double CameraHeading(const cMatrix3D &rotation);
// The turn R(θ) about the vertical axis (row vectors).
cMatrix3D VerticalTurn(double theta);
// The cameras of a path through the points: the template's target x and z moved to each point,
// turned to face the next one (the last keeps the previous turn).
std::vector<cVIEW_PARAM3D> PathThroughPoints(const cVIEW_PARAM3D &templateCamera, const cVertex3D *points,
                                             int32_t count);

// Program-wide settings of camera paths: "ANIMATION_SILHOUET" (keyframes, playback and movies in
// the silhouette-shaded style) and "ANIMATION_KIA" (the lighting coefficient of path cameras).
bool &PathSilhouette();
double &PathLightFactor();
// Both read again from the settings (a missing value leaves the current one).
void ReloadPathSettings();
