// The multi-pass pictures of a 3D view: hidden-line drawings, shaded pictures with transparency
// anti-aliased by jittered cameras, and the steps they share (the culled drawing of the page walk,
// the group refresh, the scene lights, the pass count and jitter, accumulation, progress and the
// Esc key as the way to stop).
//
// Callers make the page's OpenGL context current and hand over the page's two element lists (each
// may be null), its camera and its fog record. Everything runs on the user-interface thread.
// Accumulation goes through the emulated accumulation buffer of the current context
// (mdlt::GlAccum); without one the passes still draw but nothing is averaged.
#pragma once

#include "WinMessages.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <span>

class cAtom;
class cAtomList;
class cFogParam;
class cIteratorListAux;
class cVIEW_PARAM3D;

using RenderWindow = mdlt::win::HWND; // the window that receives progress; may be null

// ---- window messages sent to the progress window -------------------------------------------------

inline constexpr mdlt::win::UINT kRenderShownMessage = mdlt::win::WM_USER + 100; // an accumulated result was copied out (0, 0)
inline constexpr mdlt::win::UINT kRenderTextMessage = mdlt::win::WM_USER + 101;  // progress text; (0, 0) when a series ends

// ---- process-wide render state (user-interface thread only) ---------------------------------------

// Set only while DrawHiddenLineScene draws with a plan-view camera: the culled drawing then
// passes draw flag 16 to every element.
extern bool PlanViewDrawFlag;
inline constexpr uint32_t kDrawFlagPlanView = 16;

// Flags of DrawHiddenLineScene and the two hidden-line pass functions.
inline constexpr int32_t kHiddenLineGreyEdges = 0x1;   // also the hidden edges, in grey
inline constexpr int32_t kHiddenLineJittered = 0x2;    // N jittered passes with progress
inline constexpr int32_t kHiddenLineFilled = 0x4;      // faces in their colours (and the sky, one pass)
inline constexpr int32_t kHiddenLineKeepClear = 0x20;  // one pass: keep the caller's clear colour
inline constexpr int32_t kHiddenLineCleared = 0x40;    // one pass: the caller cleared colour to white and depth to 1
// Flags of RenderJitteredPasses, RenderMultiPass and the jittered hidden-line form.
inline constexpr int32_t kPassCountBits = 0xFF;        // not all zero: N jittered passes
inline constexpr int32_t kShowLastPassOnly = 0x100;    // show the accumulated result only at the end

// The options of the shaded outline rendering that the render-mix dialog sets (process-wide).
struct cRenderMixSettings {
  float shadeRate = 0.5f;   // "REND-MIX-TAUX", 0 to 1
  bool pureColours = false; // "REND-MIX-PURE-CLR"
  bool castShadows = false; // "REND-MIX-PROJ-SHADOW"
  int32_t mixActive = 0;    // 1 after OK of the dialog, 0 after Cancel; not stored
};
cRenderMixSettings &RenderMixSettings();

// ---- progress and stop ----------------------------------------------------------------------------

// Where a multi-pass picture reports and asks whether to stop. The default object sends the texts
// and messages to the window given (nothing for a null window) and asks the keyboard for an Esc
// (key input only: other input stays queued). Tests install their own.
class cRenderProgress {
public:
  virtual ~cRenderProgress() = default;
  // "RENDER PASS %d / %d" (pass from 1) to the window as WM_USER+101 with the text.
  virtual void PassText(RenderWindow window, int32_t pass, int32_t count);
  // `message` with wParam 0 and lParam 0, sent (handled before the call returns).
  virtual void Notify(RenderWindow window, mdlt::win::UINT message);
  // True when an Esc key press waited in the keyboard input (the keys before it are dropped).
  virtual bool StopRequested();
  // The wait cursor on (kept on a stack) and off again, for renders that show it.
  virtual void WaitCursor(bool on);
};
// Installs the object (null: the default one) and answers the one it replaces.
cRenderProgress *SetRenderProgress(cRenderProgress *progress);
cRenderProgress &RenderProgress();

// ---- pass count and jitter ------------------------------------------------------------------------

// One sub-pixel offset of a jittered camera, in pixels.
struct cJitterOffset {
  float x, y;
};
// Entry n (0 to 9) of the jitter table: n offsets (one for n = 0). Outside 0 to 9: entry 0.
std::span<const cJitterOffset> JitterTable(int32_t passCount);
// Passes of a jittered series: 7 for quality bits (two low bits) 2, 9 for 3, otherwise the
// animation pass count, clamped to 4 to 9 (a settings value outside indexes no table).
int32_t JitteredPassCount(int32_t qualityMask, int32_t animationPasses);
// The same from the program settings.
int32_t JitteredPassCount();
// Passes of the artistic picture: 4, 4, 5, 9 for the two low quality bits 0 to 3.
int32_t ArtisticPassCount(int32_t qualityMask);
// The camera of pass `pass` of a series of `passCount`: a copy of `camera` with its panX grown by
// 2·jx/width and its panY by 2·jy/height. Not applied.
void JitterCamera(const cVIEW_PARAM3D &camera, int32_t passCount, int32_t pass, int32_t width, int32_t height,
                  cVIEW_PARAM3D &out);
// After pass `pass` of `passCount`: load (first pass) or add the colour buffer with `weight`,
// then return the sum to the colour buffer after the last pass or when `showEveryPass`. Answers
// whether the sum was returned.
bool AccumulatePass(int32_t pass, int32_t passCount, float weight, bool showEveryPass);

// Selects the drawing mode in force at construction again when it ends, also on an exception.
class cDrawModeKeeper {
public:
  cDrawModeKeeper() : mode(CurrentDrawMode) {}
  ~cDrawModeKeeper() { SetDrawMode(mode, 0, nullptr); }
  cDrawModeKeeper(const cDrawModeKeeper &) = delete;
  cDrawModeKeeper &operator=(const cDrawModeKeeper &) = delete;

private:
  int32_t mode;
};

// ---- shared steps ---------------------------------------------------------------------------------

// Recomputes the cached box of every group of the walk whose modified flag is set, and clears it.
void RefreshGroupBoxes(cIteratorListAux &walk);
// Draws the walked elements (flag 16 while PlanViewDrawFlag is set, else 0); a group is drawn only
// when its cached box lies inside all five planes of the camera's last apply (a box touching a
// plane is culled).
void DrawCulledLists(const cVIEW_PARAM3D &camera, cIteratorListAux &walk);
// Lighting on with the ambient level of the settings; each light element of the walk becomes an
// OpenGL light (up to GL_MAX_LIGHTS), or the three default lights without any; the rest up to
// light 7 are disabled. Answers the number of lights set.
int32_t SetupSceneLights(cIteratorListAux &walk);
// The first element of `type` among the direct children of the list; null for none or a null list.
cAtom *FirstOfType(cAtomList *list, int32_t type);
// The first sky element of the auxiliary list paints its background for `camera`; false without one.
bool DrawSkyBackground(cAtomList *auxList, const cVIEW_PARAM3D &camera);
// The state every shaded picture starts from: colour material (ambient and diffuse), depth test
// GL_LESS with depth writes, white clear colour, filled polygons, smooth shading.
void BeginShadedPictureState();
// The current model-view matrix (world to eye after a camera's apply).
cMatrix3D CurrentModelView();
// The viewport's width and height.
void ViewportSize(int32_t &width, int32_t &height);
// glDrawBuffer of the target's colour buffer: GL_BACK on a window, the first colour attachment on
// a framebuffer object.
void DrawIntoTargetColour();

// ---- the pictures ---------------------------------------------------------------------------------

// Hidden-line picture: filled faces hidden by depth, edges on top (flags above). Restores the
// drawing mode in force.
void DrawHiddenLineScene(cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera, int32_t flags,
                         RenderWindow window);
// One hidden-line picture of the walk.
void DrawHiddenLinePasses(cIteratorListAux &walk, cVIEW_PARAM3D &camera, int32_t flags);
// The hidden-line picture over N jittered passes averaged in the accumulation buffer.
void DrawHiddenLineProgress(cIteratorListAux &walk, cVIEW_PARAM3D &camera, int32_t flags, RenderWindow window);
// Shaded picture with transparency and fog: one pass, or N jittered passes (flags bits 0 to 7 not
// all zero) that stop on Esc after the current pass. Restores the drawing mode in force. Answers
// the number of passes accumulated (1 for the one-pass form).
int32_t RenderJitteredPasses(cAtomList *mainList, cAtomList *auxList, const cFogParam *fog, cVIEW_PARAM3D &camera,
                             int32_t flags, RenderWindow window);
