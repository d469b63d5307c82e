// The camera-path recorder of a 3D page (the tool window "0 Cliché(s)"): keyframes captured from
// the view, reordered, played in the page or recorded as a movie, and generated through the
// construction points; its parameter dialog, the movie options and the object animation dialog.
#pragma once

#include "CameraPathPlay.h"
#include "WinPaint.h"
#include "cDlg.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class cGraphPage3D;
struct cMovieOptions;

inline constexpr int kRecorderDialog = 209, kPathParamDialog = 210, kMovieDialog = 187, kObjectAnimDialog = 213;
// The recorder's controls.
enum : int {
  kRecAdd = 1123, kRecInsert = 1125, kRecModify = 1126, kRecDelete = 1166, kRecPlay = 1266, kRecMovie = 1265,
  kRecParams = 1167, kRecUp = 1168, kRecDown = 1169, kRecList = 1060, kRecStatus = 1031,
};

// Adds the recorder's dialogs to the resource catalogue (once).
void EnsureCameraPathResources();

class cDlgRecAnimation : public cDlgModeless, public std::enable_shared_from_this<cDlgRecAnimation> {
public:
  explicit cDlgRecAnimation(cGraphPage3D &page);
  ~cDlgRecAnimation() override;
  const char *GetClassName() override { return "RecAnimDlg3D"; }

  // The window, owned by the page's window; false when it cannot be made.
  bool Open(HWND owner);
  bool IsOpen() const { return hWnd != nullptr; }
  // The page's window is going: every run stops and the page is never touched again.
  void PageGone();
  bool Playing() const { return playing; }
  // The window of the recorder whose run is in progress (null between runs).
  static HWND &RunningWindow();
  // Every child control enabled or disabled.
  void EnableAll(bool enable);

  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnDestroy() override;
  void OnOK() override {}
  int GetHelpId() override { return 40132; }
  LRESULT OnNotify(int id, NMHDR *header) override;

  // ---- the commands -------------------------------------------------------------------------------
  void Add();
  void Insert();
  void Modify();
  void Delete();
  void Move(int by); // -1 up, +1 down
  void Pick(bool full);
  // mode 1 plays, 0 records a movie.
  void Play(int mode);
  void EditParameters();
  void GeneratePath(bool replace);
  // "n Cliché(s)": the count, then the caption from its first blank.
  void UpdateTitle();

  // The keyframes (the page's path) and the selected entry (-1 none).
  std::vector<cVIEW_PARAM3D> &Keys();
  int32_t Selected();
  void Select(int32_t index);

  // What the recorder sends its page (SendMessage of CameraPathRequest unless a test puts
  // another), the pause of a played frame and the pump (the event loop unless a test puts others).
  std::function<intptr_t(int32_t code, intptr_t argument)> sendRequest;
  std::function<bool(int32_t ms)> sleepFrame;
  std::function<bool()> escapeHeld;
  std::function<bool()> pump;
  // The parameter dialog (the resource dialog unless a test puts another): true on OK.
  struct cParams {
    int32_t duration = 0;
    cVIEW_PARAM3D camera;
    double lightFactor = 1;
    bool silhouette = false, generate = false, add = false, storeCamera = false;
    bool generateAllowed = false;
  };
  std::function<bool(HWND owner, cParams &params)> askParams;

  cGraphPage3D *page;
  HWND pageWindow = nullptr;

private:
  intptr_t Request(int32_t code, intptr_t argument);
  intptr_t Request(int32_t code, cVIEW_PARAM3D &camera) { return Request(code, reinterpret_cast<intptr_t>(&camera)); }
  void Refill(int32_t select);
  void Changed(int32_t select, bool modified);
  void DrawEntry(const DRAWITEMSTRUCT &draw);
  std::vector<cVIEW_PARAM3D> noKeys; // once the page is gone
  HWND tooltip = nullptr;
  bool screenSaverWasActive = false;
  bool playing = false;
  bool savedSilhouette = false;
  std::string caption;
};

// The movie options (dialog 187) over "ANI_SHADOW", "ANI_AA", "ANI_ANIOBJ", with the codec in the
// title; false when cancelled.
bool RunMovieOptionsDialog(HWND owner, uint32_t codec, cMovieOptions &options);
// The title the movie options show for a codec.
std::string MovieOptionsTitle(const std::string &caption, uint32_t codec);

// ---- the object animation dialog ------------------------------------------------------------------

// What the object animation dialog edits: an animator element's keys, matrices and timing.
class cAnimatorOps {
public:
  virtual ~cAnimatorOps() = default;
  virtual int32_t KeyCount() = 0;
  virtual void AddKey() = 0;       // a key of the position matrix, at the end
  virtual bool GetKey(int32_t n, cMatrix3D &out) = 0; // from 1
  virtual void ClearKeys() = 0;
  virtual void BakeTransform() = 0; // the base matrix into the children, matrices reset
  virtual void SetProgress(float x) = 0;
  virtual cMatrix3D &Base() = 0;
  virtual cMatrix3D &Position() = 0;
  virtual float &Duration() = 0;
  virtual int32_t &StartView() = 0;
};

class cDlgRecObjAni : public cDlg {
public:
  cDlgRecObjAni(cAnimatorOps &animator, HWND view) : animator(animator), view(view) {}
  const char *GetClassName() override { return "cDlgRecObjAni"; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnDestroy() override;
  // The test run: the progress from 0 to 1 in 10 steps a key, the view redrawn at each.
  void TestRun();

  // The yes/no question (a message box unless a test puts another); the pause of the test run.
  std::function<bool(const std::string &text)> ask;
  std::function<bool(int32_t ms)> sleep;
  std::function<bool()> escapeHeld;

private:
  void EnableKeyButtons();
  cAnimatorOps &animator;
  HWND view;
};
// The movie host of camera paths (installed by the studio with SetMovieHost).
class cMovieHost;
cMovieHost &CameraPathMovieHost();

// Runs dialog 213 over the animator with the view as parent: true (changed) on OK.
bool RunObjectAnimationDialog(cAnimatorOps &animator, HWND view);
