// Movies of a 3D page's camera path: what the recording needs from outside the page (the movie
// dialog, the camera-path recorder, the animators, the quick and quality renders of the view, the
// desktop's opener) and the process-wide recording state.
#pragma once

#include "cAviRecorder.h"

#include <cstdint>
#include <memory>
#include <string>

class cAtomList;
class cGraphPage3D;

// Puts a value back when the scope ends, whatever way it ends.
template <typename T> class cValueBack {
public:
  explicit cValueBack(T &place) : place(place), saved(place) {}
  ~cValueBack() { place = saved; }
  cValueBack(const cValueBack &) = delete;
  cValueBack &operator=(const cValueBack &) = delete;

private:
  T &place;
  T saved;
};

// What the movie dialog hands back.
struct cMovieOptions {
  bool shade = false;       // "&Ombrer": frames drawn by the photo picture
  bool antiAlias = false;   // "Supprimer le &Crenelage"
  bool chooseCodec = false; // "C&ompresseur" pressed: the codec choice shows when the movie opens
};

// Results of the recording operations.
inline constexpr int32_t kMovieStepDone = 0;
inline constexpr int32_t kMovieNotStarted = 1;
inline constexpr int32_t kMovieStopped = 3;

class cMovieHost {
public:
  virtual ~cMovieHost() = default;
  // The movie dialog with the stored codec; false when cancelled.
  virtual bool RunMovieDialog(uint32_t codec, cMovieOptions &options) = 0;
  // The camera-path recorder's step of t per frame.
  virtual float CameraPathStep() = 0;
  // The animation's factor of the ambient intensity for shaded frames.
  virtual float AmbientFactor() = 0;
  // The movie time shown in the camera-path recorder dialog (control 1031), updated at once.
  virtual void ShowMovieTime(const std::string &text) = 0;
  // Every animator of the list gets the time: at the start (time 0) through the list's animation
  // time, for each frame in mode 3, groups passing it on to their animators.
  virtual void SetAnimatorsTime(cAtomList &mainList, float time, bool start) = 0;
  // The frame without shading: the view's camera request, code 3 (quality) or 2 (quick).
  virtual void RenderByCameraRequest(cGraphPage3D &page, int32_t code) = 0;
  // The main window drawn at once after a frame.
  virtual void UpdateMainWindow() {}
  // Opens the finished movie with the desktop's opener.
  virtual void OpenMovie(const std::string &path) = 0;
  // A recorder of the page's frames.
  virtual std::unique_ptr<cAviRecorder> NewRecorder(const std::string &path, int32_t width, int32_t height,
                                                    int32_t frameRate)
  {
    return std::make_unique<cAviRecorder>(path, width, height, frameRate);
  }
  // The stored codec ("CODEC", 0 when missing) and storing a new one.
  virtual uint32_t StoredCodec();
  virtual void StoreCodec(uint32_t codec);
  // Where the movie goes: "movie.avi" in the user's data folder.
  virtual std::string MovieFile();
};

// "movie.avi" in the user's data folder (made private when missing): where movies go, whether
// the camera path or a script records them.
std::string UserMovieFile();

// The installed host (not owned), or null: then no recording starts (result kMovieNotStarted).
cMovieHost *MovieHost();
cMovieHost *SetMovieHost(cMovieHost *host);

// The stop flag of the recording, shared with the camera-path playback, which clears it.
bool &MovieStopFlag();
// Whether a recording is open, and the page it records.
bool MovieRecording();
// Closes the open movie of `page` (a whole file) without opening it, and frees the recorder;
// nothing for another page or without a recording.
void CloseMovieOf(cGraphPage3D *page);
// The codec choice of movies: a small dialog with Motion JPEG and full frames; false when
// cancelled (the code unchanged). InstallMovieCodecChoice makes it the recorder's chooser.
bool ChooseMovieCodec(uint32_t &codec);
void InstallMovieCodecChoice();

// The movie time of a frame: " T: " seconds, '"', a blank and the remaining milliseconds, the
// time being frame x 1000 / rate rounded to the nearest millisecond.
std::string MovieTimeText(int32_t frame, int32_t frameRate);
