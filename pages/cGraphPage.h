// The graphic page: a page that draws with its own OpenGL context and owns the four element lists
// of a drawing. It routes window messages to the page operations, carries the mouse protocol
// shared by every graphic page (press, drag, rubber band, grip drags, picking by OpenGL
// selection), the keyboard routing, the back-buffer copy of the views' overlays and the cursor
// mark. The 2D and 3D pages and their views derive from it.
#pragma once

#include "PageElements.h"
#include "cPageLists.h"
#include "cPageWinBase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mdlt {
class cGlRenderContext;
}
class cConstruct;

// Private messages of graphic pages (besides the page requests, WM_USER+106).
inline constexpr UINT WM_PAGE_SWAP_BUFFERS = WM_USER + 100;
inline constexpr UINT WM_PAGE_TITLE_TEXT = WM_USER + 101; // lParam: text, or null for the normal title
inline constexpr UINT WM_PAGE_PLACE_REQUEST = WM_USER + 103;
inline constexpr UINT WM_PAGE_RELOAD_LIBRARIES = WM_USER + 107;
inline constexpr UINT WM_PAGE_RESTORE_PIXELS = WM_USER + 115; // lParam: cPixelRestore

// WM_USER+103: an element handed over by the object-library browser. wParam 2 asks whether the
// page wants it (`value` becomes -1 when it does); wParam 1 hands it over with `value` as the mode:
// the page takes it and sets `element` to null.
struct PlaceRequest {
  cAtom *element = nullptr;
  int32_t value = 0;
};

// WM_USER+115: pixels of the client area to put back into the back buffer, 24-bit blue-green-red
// rows padded to 4 bytes, bottom row first. Refused unless the size equals the viewport's and the
// buffer holds that many rows.
struct cPixelRestore {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t *pixels = nullptr;
  size_t size = 0; // bytes at `pixels`
};

// The 16-byte cursor record: flag 1 when the page has a construction cursor, 0 when none.
struct cCursorRecord {
  float x = 0, y = 0, z = 0;
  int32_t flag = 0;
};
static_assert(sizeof(cCursorRecord) == 16);

// Grip codes of the mouse protocol.
inline constexpr int32_t kGripZoomRect = -1; // Alt held: the drag is a zoom rectangle
inline constexpr int32_t kGripNone = 0;
inline constexpr int32_t kGripInside = 11;   // inside the selection box (1 to 10: its grips)

// Process-wide state of the views' overlays (user-interface thread only).
extern bool RubberBandVisible;   // the views draw the drag rectangle while it is set
extern HWND CursorMarkView;      // the focused view: the only page that draws the cursor mark
extern int32_t CursorBlinkPhase; // the mark is drawn while it is positive

class cGraphPage : public cPageWinBase, public cPageLists, public cPageElementSource {
public:
  // Milliseconds of a steadily rising clock; the mouse protocol's press time comes from it.
  using cTickClock = std::function<uint32_t()>;

  cGraphPage();
  ~cGraphPage() override;

  const char *GetClassName() override { return "cGraphPage"; }
  bool OnCreate(CREATESTRUCT *create) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  // Makes the context current and applies the view; an edit view (the 2D and 3D views) also takes
  // the cursor mark, shown at once, and gives it back when it loses the focus.
  bool OnSetFocus(HWND losing) override;
  bool OnKillFocus(HWND receiving) override;
  // On an edit view's own window a context menu edits the selected element (command 40028).
  bool OnContextMenu(HWND clicked, int x, int y) override;
  bool OnDestroy() override;
  void OnHScroll(HWND scrollBar, int code, int position) override;
  void OnVScroll(HWND scrollBar, int code, int position) override;
  // The requests of graphic pages (1, 3, 5, 6, 16, 17, 33, 36, 40); the others go to the base.
  LRESULT OnPageRequest(int code, cPageRequest *request) override;

  // ---- page operations ---------------------------------------------------------------------------
  void OnActivatePage() override;
  void OnDeactivatePage() override;
  void RefreshView() override;
  bool WritePage(cVirtualArc &archive) override;
  bool ReadPage(cVirtualArc &archive) override;
  // Links the element into the main list (see cPageLists::LinkAtom; edit views replace the
  // selection), then OnSelectionChanged (false) and UpdateStatus (true). False (nothing changed)
  // for an element the main list cannot link.
  bool AddAtom(cAtom *element) override;
  // A new group holding the main list's elements, which leave the page (a project read for its
  // elements alone).
  cAtomList *TakeMainList() override;
  // Before a project is written: every element of the four lists marks the fonts and textures it
  // uses, so that the purge of unused ones keeps them (the 2D and the 3D views alike).
  void CollectColors() override;
  void Redraw() override;

  // ---- graphic-page operations -----------------------------------------------------------------
  virtual void ZoomToAtom(cAtom *element) = 0;
  virtual void ActivateGL() = 0;
  virtual void SetRenderState() = 0;
  virtual void ApplyView() = 0;
  virtual void OnPaint(HDC device);
  virtual void Render() = 0;
  // True when the page's first paint after a new size renders the picture itself (so a hidden
  // page need not render when it is sized).
  virtual bool PaintRendersAfterSize() const { return false; }
  // Makes the next paint render the picture (pages whose paints render only after a new size).
  virtual void RenderAtNextPaint() {}
  // True when the picture last rendered shows light markers, which an image of the page leaves out.
  virtual bool PictureShowsLights() const { return false; }
  virtual bool OnLButtonDown(uint32_t keys, int x, int y);
  virtual bool OnLButtonUp(uint32_t keys, int x, int y);
  virtual bool OnRButtonDown(uint32_t keys, int x, int y);
  virtual bool OnRButtonUp(uint32_t keys, int x, int y);
  virtual bool OnMouseMove(uint32_t keys, int x, int y);
  virtual bool OnMButtonDown(uint32_t keys, int x, int y);
  virtual bool OnMButtonUp(uint32_t /*keys*/, int /*x*/, int /*y*/) { return false; }
  virtual bool OnMouseWheel(int delta, uint32_t keys, int x, int y);
  virtual bool OnMiddleDrag(uint32_t /*keys*/, int /*x*/, int /*y*/) { return true; }
  virtual void OnRightDrag(int /*x*/, int /*y*/) {}
  virtual void BeginGripDrag() {}
  virtual void GripDragMove() {}
  virtual void EndGripDrag() {}
  virtual void BeforeZoomRect() {}
  virtual void ZoomToRect(const RECT & /*rect*/) {}
  // OpenGL selection of the main list's elements in a window rectangle (see the .cpp).
  virtual bool PickInRect(uint32_t keys, const RECT &rect, bool single);
  virtual bool SelectInRect(uint32_t keys, const RECT &rect, int flag);
  virtual void PickAtPoint(uint32_t keys);
  virtual int32_t HitTestGrip(int /*x*/, int /*y*/) { return kGripZoomRect; }
  virtual void ComputeSelectionBox() {}
  virtual void OnSelectionChanged(bool redraw);
  virtual void EnumSelectedPoints() {}
  virtual bool OnViewKey(int /*key*/) { return false; }
  virtual bool OnViewAltKey(int /*key*/) { return false; }
  virtual bool MoveCursorKey(int /*key*/) { return false; }
  virtual bool NudgeSelection(int /*key*/) { return false; }
  virtual bool RotateSelectionKey(int /*key*/) { return false; }
  virtual bool ScaleSelectionKey(int /*key*/) { return false; }
  virtual bool OnEditKey(int /*key*/) { return false; }
  virtual void OnEnterKey() {}
  virtual void GetCursor(cCursorRecord &cursor) { cursor.flag = 0; }
  virtual void UpdateCursorMark() {}
  virtual const double *GetPlacementMatrix() { return nullptr; }
  // Places an element handed over by the library browser; the base cannot and deletes it.
  virtual void PlaceAtom(cAtom *element, int32_t mode);
  virtual bool HasInputPoints(int32_t /*mode*/) { return false; }
  virtual void MoveSelectionTo(const cCursorRecord & /*reference*/) {}
  virtual float GetScale() { return 0.0f; }

  // ---- commands and the element clipboard (GraphPageCommandsPage.cpp) ----------------------------
  // Cut, copy, paste, grouping, filters, group analysis, libraries, naming, information, selected
  // points and the window image; every other id goes to the page window.
  bool OnCommand(int id, int code, HWND control) override;
  // Copies the selected elements of the main list; false when nothing was copied (said in a box
  // when there was a selection).
  bool CopySelection();
  // Pastes what the clipboard offers; a beep when nothing usable is offered.
  void PasteClipboard();
  // Whether the clipboard offers something this page can paste (follows the clipboard's changes).
  bool CanPaste();
  // Page operations that the views also run for their own commands.
  void FindElements();
  void SelectIdentical();
  void ResetInternalRotation(cConstruct *points);
  // The client area's picture to the clipboard; false when it could not be read or put there.
  bool CopyWindowImage();

  // ---- helpers -----------------------------------------------------------------------------------
  // Makes the page's context current; false without a context or when it fails.
  bool MakeCurrent();
  // What the end of the page's window frees in its context (the elements' lists, the overlays'
  // copy of the picture), the context itself kept; nothing stays current afterwards.
  void ReleaseContextObjects();
  // MakeCurrent, then the viewport over the client area and the camera applied: the set-up of a
  // redraw and of the renders drawn over the page. False without a context.
  bool MakeCurrentWithView();
  // The key code plus 0x8000 with Shift and 0x4000 with Ctrl held (real or simulated).
  static int AddModifierFlags(int key);
  // True when more than 120 ms passed since the press and the pointer left the drag distance.
  bool IsDragStarted() const;
  // Keypad keys (digits 0..9, *, +, -, ., /) and navigation keys (0x21 to 0x28).
  static bool IsKeypadKey(int key);
  static bool IsNavigationKey(int key);

  // Flag 1 opens or closes the tool palette (second toolbar slot), flag 2 the library panel; then
  // lays out the page and its toolbars again. Answers bit 0 when the palette is open, bit 1 when
  // the library panel is.
  int ToggleToolbars(int flags);
  static const ToolbarButtonEntry *PaletteButtons(int pageKind);
  // Raised while an element's edit dialog runs, in any view (process-wide): the edit command
  // stays offered meanwhile.
  static bool EditInProgress;
  // Closes and opens again the library windows that are open (their contents are reloaded).
  void ReloadLibraryWindows();
  void CloseLibraryBrowser();

  // Copies the viewport's colour and depth into one framebuffer object of the page's sample
  // count (edit views only), and back; the views paint their overlays over the restored copy.
  // The picture drawn at a new size of a page whose paint draws it again is not copied (false):
  // that paint keeps its own.
  bool SaveBackBuffer();
  bool RestoreBackBuffer();
  // The diagonal cross of the construction cursor at window point (x, y), y from the top, in XOR.
  void DrawCursorMark(int x, int y);
  // The right click's snap: with the view applied, opens a nearest-point context at window pixel
  // (x, y) (y from the top), lets `enumerate` report points into it and writes the nearest one
  // to `point`; false (the point untouched) without a context or when no point came.
  bool NearestPointAt(int x, int y, const std::function<void()> &enumerate, float point[3]);

  // ---- state -------------------------------------------------------------------------------------
  std::unique_ptr<mdlt::cGlRenderContext> glContext; // made by the concrete page's OnCreate
  bool renderStatePending = true; // SetRenderState is still to run at the next activation
  bool renderingAtNewSize = false; // OnSize draws a picture its paint draws again
  int32_t renderStyle = 0;
  unsigned fontTexture = 0;     // texture of the built-in text font; deleted with the page
  // The built-in font's texture, made by the first text drawn (its context current): a page that
  // shows no text makes none.
  unsigned FontTexture();
  uint32_t pressTime = 0;       // clock time of the last button press
  RECT dragRect{0, 0, 0, 0};    // left/top: press point; right/bottom: latest pointer point
  int32_t gripCode = kGripNone;
  int hoverCursor = 0;          // cursor the hover grip asks for (IDC_* value; 0 the page cursor)
  cTickClock clock;             // tests inject their own

protected:
  // The keyboard routing of WM_KEYDOWN and WM_SYSKEYDOWN.
  void OnKeyDown(int key);
  bool OnSysKeyDown(int key);
  void UpdateHoverGrip(int x, int y);
  // Takes the pending character message of the key stroke off the queue.
  void RemovePendingKeyMessage();
  // Scroll-bar codes as keypad keys (see OnHScroll).
  void ScrollKey(int key, bool fine);
};

// Drawing in window pixels for as long as it lives: projection and model-view pushed, an
// orthographic projection over the viewport (origin at its lower-left corner) and an identity
// model-view; both popped at its end, the model-view mode current.
class cPixelProjectionScope {
public:
  cPixelProjectionScope();
  ~cPixelProjectionScope();
  cPixelProjectionScope(const cPixelProjectionScope &) = delete;
  cPixelProjectionScope &operator=(const cPixelProjectionScope &) = delete;
  int width = 0, height = 0; // the viewport's
};

// Draws a list's elements under OpenGL selection, last to first, each named by its serial number
// and drawn in pick form (3D elements through the current drawing mode, which the caller chose);
// with `which` 1 only the unselected, with 2 only the selected ones.
// Answers the serial numbers hit, nearest first (mean depth). The projection is the pick matrix
// of `rect` (window pixels, y from the top) times the current projection; projection and viewport
// are restored afterwards.
std::vector<int32_t> SelectionHitsInRect(cAtomList &list, const RECT &rect, int which);

// What a pick does with the hits (nearest first): Ctrl adds them, Shift removes them, otherwise
// they replace the selection. With `single` only the first hit counts, except that when exactly
// one element was selected and is among the hits, the hit after it in depth order is taken
// (wrapping to the nearest), so repeated clicks step through overlapping elements. True when the
// selection changed.
bool ApplyPickHits(cAtomList &list, const std::vector<int32_t> &hits, uint32_t keys, bool single);

// The scene of the 3D page of the main window whose tab shows `name` (as the main window compares
// names), for link views; an empty handle when there is no such 3D page.
cSceneHandle SceneOfPage3D(const char *name);
