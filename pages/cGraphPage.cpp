// The graphic page: message and key routing, the mouse protocol, picking by OpenGL selection, the
// back-buffer copy and the cursor mark.
#include "cGraphPage.h"

#include "AtlasFont.h"
#include "GlSwapControl.h"

#include "GlBackend.h"
#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "PickContext.h"
#include "PickHost.h"
#include "ProgramSettings.h"
#include "WinCommCtrl.h"
#include "WinCursor.h"
#include "WinPaint.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <unordered_map>
#include <variant>

// Raised by a left press or a captured move that holds no grip, and dropped at the end of
// OnLButtonUp. Setting it draws nothing: the InvalidateRect beside it brings the paint.
bool RubberBandVisible = false;
// The window that shows the cursor mark. OnSetFocus takes it over, and DrawCursorMark draws for no
// other window.
HWND CursorMarkView = nullptr;
// DrawCursorMark draws only while this is above 0.
int32_t CursorBlinkPhase = 0;


bool cGraphPage::EditInProgress = false;
namespace {

constexpr uint32_t kTechnoSwapWinRedraw = 0x40; // "SWAPWIN_REDRAW": redraw the page on activation
constexpr UINT kKeyMessageFirst = 0x100, kKeyMessageLast = 0x109;
constexpr LPARAM kSysCharFlags = static_cast<LPARAM>(0xE0000001u); // Alt context, repeat count 1
constexpr uint32_t kDragDelayMs = 120; // a release within this time is a click, whatever the move

uint32_t SteadyMilliseconds()
{
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days. IsDragStarted
  // subtracts unsigned values and stays right across a wrap: pressed at 0xFFFFFFF0 and read at
  // 0x10 gives 32 ms.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// GetKeyState reports a held key in the top bit of a signed short, hence the test for a negative
// value.
bool KeyHeld(int key) { return GetKeyState(key) < 0; }
// Unlike KeyHeld, these three helpers also count SimulatedModifierKey, which lets ScrollKey make a
// fine scroll step look like a key pressed with Ctrl.
bool ShiftHeld() { return KeyHeld(VK_SHIFT) || SimulatedModifierKey == VK_SHIFT; }
bool CtrlHeld() { return KeyHeld(VK_CONTROL) || SimulatedModifierKey == VK_CONTROL || SimulatedModifierKey == VK_RCONTROL; }
bool AltHeld() { return KeyHeld(VK_MENU) || SimulatedModifierKey == VK_MENU; }

// Orders the corners of a drag made in any direction: from (50, 80) to (20, 90) gives left 20, top
// 80, right 50, bottom 90.
RECT Normalised(const RECT &r)
{
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

// The halves are sign-extended because a captured mouse can leave the window to the left or top: a
// low word of 0xFFF6 is x = -10, not 65526.
int SignedLow(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
int SignedHigh(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }

// ---- the back-buffer copy (process-wide: one copy serves the page being drawn) -----------------

struct cBackBufferCopy {
  // An fbo of 0 means that no copy exists. The three names are made and deleted together.
  GLuint fbo = 0, colour = 0, depth = 0;
  // The sample count starts at -1 because 0 is a real value, that of a page without multisampling.
  int width = 0, height = 0, samples = -1;

  // Keeps the buffers while size and sample count stay the same and rebuilds them otherwise, which
  // loses the saved picture. Needs a current context.
  bool Ensure(int w, int h, int s)
  {
    if (fbo && w == width && h == height && s == samples)
      return true;
    Release();
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // With s = 0 this gives plain single-sample storage, so one path serves pages with and without
    // multisampling. The count follows the page's because a blit between multisampled buffers
    // needs equal counts.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH24_STENCIL8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // The draw binding is put back after the attachments are made, so that the page goes on
    // drawing into its own framebuffer.
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    // Dropping an incomplete framebuffer sets fbo back to 0, so the next Ensure tries again
    // instead of taking it for a usable copy.
    if (!complete) {
      Release();
      return false;
    }
    width = w;
    height = h;
    samples = s;
    return true;
  }
  void Release()
  {
    if (fbo) {
      glDeleteFramebuffers(1, &fbo);
      glDeleteRenderbuffers(1, &colour);
      glDeleteRenderbuffers(1, &depth);
    }
    fbo = colour = depth = 0;
    width = height = 0;
    samples = -1;
  }
};

// The struct has no destructor, so its OpenGL names are freed through Release alone, while a
// context is current; at program exit no OpenGL call is made.
cBackBufferCopy &BackBufferCopy()
{
  static cBackBufferCopy copy;
  return copy;
}

// Copies colour and depth of the viewport between the page's framebuffer and the copy.
bool CopyViewport(bool save)
{
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A page without area has nothing to copy, in either direction.
  if (viewport[2] <= 0 || viewport[3] <= 0)
    return false;
  GLint page = 0, readPrevious = 0, samples = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &page);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readPrevious);
  glGetIntegerv(GL_SAMPLES, &samples);
  cBackBufferCopy &copy = BackBufferCopy();
  if (save && !copy.Ensure(viewport[2], viewport[3], samples))
    return false;
  // Restoring never builds buffers: without a copy of exactly this size and sample count there is
  // no picture to give back, and the caller gets false.
  if (!save && (!copy.fbo || copy.width != viewport[2] || copy.height != viewport[3] || copy.samples != samples))
    return false;
  const GLuint from = save ? static_cast<GLuint>(page) : copy.fbo;
  const GLuint to = save ? copy.fbo : static_cast<GLuint>(page);
  // The copy holds the viewport at its own origin. A 300 x 200 viewport at (10, 20) is saved from
  // (10, 20)-(310, 220) to (0, 0)-(300, 200), and restored the other way round.
  const int fx = save ? viewport[0] : 0, fy = save ? viewport[1] : 0;
  const int tx = save ? 0 : viewport[0], ty = save ? 0 : viewport[1];
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  // The scissor test also clips a blit, so a scissor box left on by the drawing would cut the
  // copied picture.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  // Depth and stencil can be blitted only with GL_NEAREST; both rectangles have the same size, so
  // no pixel is scaled.
  glBlitFramebuffer(fx, fy, fx + viewport[2], fy + viewport[3], tx, ty, tx + viewport[2], ty + viewport[3],
                    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(page));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readPrevious));
  if (scissor)
    glEnable(GL_SCISSOR_TEST);
  // The blit can be refused, for instance when the page's depth format differs from the copy's;
  // the caller then learns that nothing was copied.
  return glGetError() == GL_NO_ERROR;
}

// The selection buffer: one process-wide buffer, grown when too small.
std::vector<GLuint> &SelectionBuffer()
{
  static std::vector<GLuint> buffer;
  return buffer;
}

} // namespace

// =============================================================================================
// Picking
// =============================================================================================

std::vector<int32_t> SelectionHitsInRect(cAtomList &list, const RECT &rect, int which)
{
  // The chain is followed through next only, so the elements are gathered here first to be drawn
  // from last to first below.
  std::vector<cAtom *> elements;
  for (cAtom *e = list.First(); e; e = e->next)
    elements.push_back(e);
  std::vector<GLuint> &buffer = SelectionBuffer();
  // A hit record of one name takes four values: name count, nearest depth, farthest depth, name.
  // With room for one spare record, 1,000 elements need 4,004 values.
  const size_t needed = 4 * (elements.size() + 1);
  if (buffer.size() < needed)
    buffer.resize(needed);

  GLdouble projection[16];
  GLint viewport[4];
  // Read before the projection is replaced: the pick matrix has to stand in front of the page's
  // own projection, and End loads the same values back.
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const RECT r = Normalised(rect);
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  // gluPickMatrix does nothing for a width or height of 0, which would make the whole view count
  // as hit; a rectangle without area is taken as one pixel.
  const double width = std::max<LONG>(r.right - r.left, 1), height = std::max<LONG>(r.bottom - r.top, 1);

  // Back in render mode, projection and viewport given back, on every path: left in selection
  // mode by an element whose drawing throws, the driver keeps the buffer, which a later pick of
  // more elements reallocates (glSelectBuffer is refused in selection mode), and writes its hits
  // into the freed one when the mode ends.
  struct cSelectionMode {
    cSelectionMode(const GLdouble *projection, const GLint *viewport) : projection(projection), viewport(viewport) {}
    const GLdouble *projection;
    const GLint *viewport;
    GLint count = 0;
    // End runs by hand before the records are read and again from the destructor. The flag stops
    // the second run, which would overwrite count with the result of another glRenderMode.
    bool ended = false;
    void End()
    {
      if (ended)
        return;
      ended = true;
      // Leaving selection mode is what yields the number of hit records, so the buffer can be read
      // only after this call.
      count = glRenderMode(GL_RENDER);
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixd(projection);
      glMatrixMode(GL_MODELVIEW);
      glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    ~cSelectionMode() { End(); }
  };
  // The buffer has to be given before selection mode starts; OpenGL refuses to enter the mode
  // without one.
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  glRenderMode(GL_SELECT);
  cSelectionMode mode(projection, viewport);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Mouse y counts from the top and OpenGL from the bottom: in a viewport of height 256 at y 0, a
  // rectangle centred on y 128 is picked around 0 + 256 - 1 - 128 = 127.
  gluPickMatrix(cx, viewport[1] + viewport[3] - 1 - cy, width, height, viewport);
  glMultMatrixd(projection);
  glMatrixMode(GL_MODELVIEW);
  glInitNames();
  // glLoadName replaces the top of the name stack and fails on an empty one, so a placeholder is
  // pushed first.
  glPushName(0);
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    cAtom *e = *it;
    // With which = 1 only unselected elements are tested, with 2 only selected ones, with 0 both.
    // Skipped elements are not drawn and so cannot hide a useful hit.
    if ((which == 1 && e->selectionNumber != 0) || (which == 2 && e->selectionNumber == 0))
      continue;
    glLoadName(static_cast<GLuint>(e->serialNumber));
    e->Draw(1);
  }
  glPopName();
  mode.End();
  // The count is -1 when the records did not fit into the buffer; the loop below then does not run
  // and the pick finds nothing.
  const GLint count = mode.count;

  // Records of one name each, kept compact for the sort (an element that pushed names of its own
  // is known by the first name).
  std::vector<uint32_t> hits;
  size_t at = 0;
  for (GLint h = 0; h < count && at + 3 <= buffer.size(); ++h) {
    const GLuint names = buffer[at];
    // A record is three values plus its names, so the step to the next one depends on the name
    // count: 3 for no name, 4 for one, 5 for two. One without a name identifies no element and is
    // passed over.
    if (names == 0 || at + 3 + names > buffer.size()) {
      at += 3 + names;
      continue;
    }
    hits.insert(hits.end(), {1u, buffer[at + 1], buffer[at + 2], buffer[at + 3]});
    at += 3 + names;
  }
  const int32_t hitCount = static_cast<int32_t>(hits.size() / 4);
  SortSelectionHits(hits.data(), hitCount);
  std::vector<int32_t> serials;
  for (int32_t h = 0; h < hitCount; ++h)
    serials.push_back(static_cast<int32_t>(hits[4 * h + 3]));
  return serials;
}

// Applies hits by the keys held: Ctrl adds them, Shift without Ctrl removes them, neither replaces
// the selection. With single set, only one element is taken. The result tells whether any
// selection state was touched.
bool ApplyPickHits(cAtomList &list, const std::vector<int32_t> &hits, uint32_t keys, bool single)
{
  std::unordered_map<int32_t, cAtom *> bySerial;
  // The map saves a walk through the list for each hit. A serial that is not in this list gives
  // null, and such a hit is skipped.
  for (cAtom *e = list.First(); e; e = e->next)
    bySerial.emplace(e->serialNumber, e);
  auto find = [&](int32_t serial) {
    auto it = bySerial.find(serial);
    return it == bySerial.end() ? nullptr : it->second;
  };
  const size_t counted = single ? std::min<size_t>(hits.size(), 1) : hits.size();
  bool changed = false;
  if (keys & (MK_CONTROL | MK_SHIFT)) {
    const bool add = keys & MK_CONTROL;
    // An element already in the wanted state is left alone, so a click that alters nothing returns
    // false and causes no update.
    for (size_t i = 0; i < counted; ++i)
      if (cAtom *e = find(hits[i]); e && (e->selectionNumber != 0) != add) {
        e->Select(add);
        changed = true;
      }
    return changed;
  }
  cAtom *onlySelected = nullptr;
  int selectedCount = 0;
  // Without keys the old selection is cleared first. This counts as a change even if the same
  // element is selected again below.
  for (cAtom *e = list.First(); e; e = e->next)
    if (e->selectionNumber != 0) {
      onlySelected = e;
      ++selectedCount;
      e->Select(false);
      changed = true;
    }
  // Repeated clicks step through elements lying behind each other. With hits {7, 3, 9} and 3
  // selected, 9 comes next; with 9 selected it wraps to 7; a selected element that is not among
  // the hits also leads to 7.
  if (single && selectedCount == 1 && !hits.empty()) {
    auto it = std::find(hits.begin(), hits.end(), onlySelected->serialNumber);
    const size_t next = it == hits.end() ? 0 : static_cast<size_t>(it - hits.begin() + 1) % hits.size();
    if (cAtom *e = find(hits[next])) {
      e->Select(true);
      return true;
    }
    return changed;
  }
  for (size_t i = 0; i < counted; ++i)
    if (cAtom *e = find(hits[i])) {
      e->Select(true);
      changed = true;
    }
  return changed;
}

bool cGraphPage::PickInRect(uint32_t keys, const RECT &rect, bool single)
{
  if (!MakeCurrent())
    return false;
  // On an empty page no pick can change the selection, so OnSelectionChanged would not run; the
  // repaint is asked for here instead.
  if (!mainList.First() && hWnd)
    InvalidateRect(hWnd, nullptr, false);
  // Ctrl can only add and Shift only remove, so the pick looks just at the elements that the key
  // can affect. Ctrl wins when both are held, as in ApplyPickHits.
  const int which = (keys & MK_CONTROL) ? 1 : (keys & MK_SHIFT) ? 2 : 0;
  const std::vector<int32_t> hits = SelectionHitsInRect(mainList, rect, which);
  const bool changed = ApplyPickHits(mainList, hits, keys, single);
  if (changed)
    OnSelectionChanged(false);
  return changed;
}

bool cGraphPage::SelectInRect(uint32_t keys, const RECT &rect, int /*flag*/) { return PickInRect(keys, rect, false); }

void cGraphPage::PickAtPoint(uint32_t keys)
{
  if (!IsEditView())
    return;
  RECT r = Normalised(dragRect);
  // The click is widened on each side by twice the double-click distance. Where that metric is 4,
  // a click at (128, 128) picks in (120, 120)-(136, 136).
  const int wx = 2 * GetSystemMetrics(SM_CXDOUBLECLK), wy = 2 * GetSystemMetrics(SM_CYDOUBLECLK);
  r.left -= wx;
  r.right += wx;
  r.top -= wy;
  r.bottom += wy;
  PickInRect(keys, r, true);
}

// The selection box is computed before any drawing, so the picture shows the new box. Redraw
// invalidates the window itself, hence the else.
void cGraphPage::OnSelectionChanged(bool redraw)
{
  ComputeSelectionBox();
  if (redraw)
    Redraw();
  else if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
  UpdateStatus(true);
}

// =============================================================================================
// Construction, window life, drawing
// =============================================================================================

cGraphPage::cGraphPage() : clock(SteadyMilliseconds) { eraseBackground = false; }

cGraphPage::~cGraphPage()
{
  CloseScene();
  // A texture can be deleted only with its context current. After OnDestroy has reset glContext,
  // this step is skipped.
  if (fontTexture && glContext && glContext->MakeCurrent())
    glDeleteTextures(1, &fontTexture);
}

// Makes the texture on first use and hands out the same name afterwards. Without a current context
// it returns 0 and a later call tries again.
unsigned cGraphPage::FontTexture()
{
  if (!fontTexture && mdlt::GlContextIsCurrent()) {
    // Made inside a drawing, which keeps its texture binding and its pixel unpacking.
    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    CreateFontAtlasTexture(fontTexture);
    glPopClientAttrib();
    glPopAttrib();
  }
  return fontTexture;
}

bool cGraphPage::OnCreate(CREATESTRUCT *create)
{
  cPageWinBase::OnCreate(create);
  SetScrollPos(hWnd, SB_HORZ, 50, false);
  SetScrollPos(hWnd, SB_VERT, 50, false);
  // Posted, not sent, so that the redraw is handled after this method has returned.
  PostMessage(hWnd, WM_USER + 106, kPageRequestRedraw, 0);
  return true;
}

// False without a context too, so OpenGL code can use this as its only check before drawing.
bool cGraphPage::MakeCurrent() { return glContext && glContext->MakeCurrent(); }

void cGraphPage::OnActivatePage()
{
  cPageWinBase::OnActivatePage();
  if (!MakeCurrent())
    return;
  // The flag is cleared only once the context is current: an activation that fails above leaves
  // the set-up to a later one.
  if (renderStatePending) {
    renderStatePending = false;
    ActivateGL();
    // Extension entry points load on first use; swaps of the page's window do not wait for the
    // display's refresh where the platform has swap control.
    mdlt::SetCurrentSwapInterval(0);
  }
  if (ProgramSettings().technoMask & kTechnoSwapWinRedraw) {
    // A page activated while hidden (the studio's start activates its first page before the main
    // window shows) is drawn by its first paint: rendering it now as well drew it twice.
    if (PaintRendersAfterSize() && hWnd && !IsWindowVisible(hWnd))
      RenderAtNextPaint();
    else
      Redraw();
  }
}

void cGraphPage::OnDeactivatePage()
{
  if (glContext)
    glContext->DoneCurrent();
  cPageWinBase::OnDeactivatePage();
}

bool cGraphPage::MakeCurrentWithView()
{
  if (!MakeCurrent())
    return false;
  RECT client{0, 0, 0, 0};
  if (hWnd)
    GetClientRect(hWnd, &client);
  // The viewport is set before ApplyView, so that a view reading it finds the present client size.
  glViewport(0, 0, client.right, client.bottom);
  ApplyView();
  return true;
}

void cGraphPage::Redraw()
{
  if (!MakeCurrentWithView())
    return;
  Render();
  // Render leaves its picture in the back buffer; the paint that follows the invalidation brings
  // it to the screen through OnPaint.
  if (hWnd)
    InvalidateRect(hWnd, nullptr, false);
}

bool cGraphPage::OnSize(int type, int width, int height)
{
  // A minimised or tiny window keeps its old viewport and is not drawn.
  if (type != SIZE_MINIMIZED && width > 8 && height > 8 && MakeCurrent()) {
    glViewport(0, 0, width, height);
    ApplyView();
    // A hidden page whose paint draws the picture again after a new size is drawn when it is
    // shown: the studio's start sizes every page while only one is shown.
    if (!PaintRendersAfterSize() || !hWnd || IsWindowVisible(hWnd)) {
      // What is drawn here shows until the paint that follows the new size draws it again: only
      // that picture is copied for the overlays (a copy made now is never restored, and the
      // first show's would make the copy's buffers before the window is painted).
      struct cAtNewSize {
        bool &flag;
        ~cAtNewSize() { flag = false; }
      } atNewSize{renderingAtNewSize};
      // SaveBackBuffer refuses to copy while this is set. The guard above clears it on leaving the
      // block, even if Render throws.
      renderingAtNewSize = PaintRendersAfterSize() && hWnd;
      Render();
    }
  }
  return true;
}

bool cGraphPage::OnSetFocus(HWND)
{
  if (MakeCurrent()) {
    ActivateGL();
    ApplyView();
  }
  if (IsEditView()) {
    CursorMarkView = hWnd;
    // A phase above 0 makes the mark visible at once.
    CursorBlinkPhase = 1;
    UpdateCursorMark();
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
  }
  return false;
}

bool cGraphPage::OnKillFocus(HWND)
{
  // Another page may have taken the mark already; then it is left with that page.
  if (IsEditView() && CursorMarkView == hWnd) {
    CursorMarkView = nullptr;
    if (hWnd)
      InvalidateRect(hWnd, nullptr, false);
  }
  return false;
}

bool cGraphPage::OnContextMenu(HWND clicked, int, int)
{
  if (!IsEditView() || !hWnd || clicked != hWnd)
    return false;
  OnCommand(40028, 0, nullptr);
  return true;
}

void cGraphPage::RefreshView()
{
  ActivateGL();
  ApplyView();
}

// The order matters: the lists' and the copy's OpenGL objects are released while glContext still
// exists, and only then is the context given up.
bool cGraphPage::OnDestroy()
{
  CloseScene();
  CloseLibraryBrowser();
  ReleaseContextObjects();
  glContext.reset();
  return cPageWinBase::OnDestroy();
}

void cGraphPage::ReleaseContextObjects()
{
  if (glContext && glContext->MakeCurrent()) {
    ReleaseListsGL();
    // The copy is shared by the pages. One that still needs it gets false from RestoreBackBuffer
    // until its next save builds a new copy.
    BackBufferCopy().Release();
    glContext->DoneCurrent();
  }
}

// Draws nothing itself: it shows what Redraw or OnSize has already rendered.
void cGraphPage::OnPaint(HDC)
{
  if (glContext && glContext->MakeCurrent())
    glContext->SwapBuffers();
}

bool cGraphPage::WritePage(cVirtualArc &archive) { return WriteLists(archive, infoText); }

bool cGraphPage::ReadPage(cVirtualArc &archive) { return ReadLists(archive, infoText); }

// On false the element has not been linked and remains the caller's.
bool cGraphPage::AddAtom(cAtom *element)
{
  if (!element || !LinkAtom(element, IsEditView()))
    return false;
  OnSelectionChanged(false);
  UpdateStatus(true);
  return true;
}

// Takes over the element and, having no place for it, deletes it. This keeps the rule of
// WM_PAGE_PLACE_REQUEST that a handed-over element is placed or deleted.
void cGraphPage::PlaceAtom(cAtom *element, int32_t) { delete element; }

void cGraphPage::CollectColors()
{
  for (cAtomList *list : {&MainList(), &FilteredList(), &AuxList(), &GroupFilteredList()})
    list->RegisterColors();
}

// Hands the elements over in a new list, which the caller must delete.
cAtomList *cGraphPage::TakeMainList()
{
  auto *list = new cAtomList;
  list->AppendChain(mainList.TakeAll());
  return list;
}

int cGraphPage::AddModifierFlags(int key)
{
  // Virtual key codes fit into 8 bits, so the flags cannot collide with them: F1 (0x70) with Ctrl
  // becomes 0x4070, with Shift and Ctrl 0xC070.
  return key + (ShiftHeld() ? 0x8000 : 0) + (CtrlHeld() ? 0x4000 : 0);
}

// =============================================================================================
// Messages
// =============================================================================================

bool cGraphPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  const uint32_t keys = static_cast<uint32_t>(wParam);
  const int x = SignedLow(lParam), y = SignedHigh(lParam);
  switch (message) {
  case WM_PAINT: {
    PAINTSTRUCT paint;
    // BeginPaint marks the window as painted; without this pair Windows would send WM_PAINT again
    // and again.
    HDC dc = BeginPaint(hWnd, &paint);
    OnPaint(dc);
    EndPaint(hWnd, &paint);
    return true;
  }
  case WM_KEYDOWN: OnKeyDown(static_cast<int>(wParam)); return true;
  case WM_SYSKEYDOWN: return OnSysKeyDown(static_cast<int>(wParam));
  case WM_MOUSEMOVE: return OnMouseMove(keys, x, y);
  case WM_LBUTTONDOWN: return OnLButtonDown(keys, x, y);
  case WM_LBUTTONUP: return OnLButtonUp(keys, x, y);
  case WM_RBUTTONDOWN: return OnRButtonDown(keys, x, y);
  case WM_RBUTTONUP: return OnRButtonUp(keys, x, y);
  case WM_MBUTTONDOWN: return OnMButtonDown(keys, x, y);
  case WM_MBUTTONUP: return OnMButtonUp(keys, x, y);
  case WM_MOUSEWHEEL:
    // The wheel message carries a signed turn in the high word and the key flags in the low one: a
    // notch towards the user is 0xFF88 and has to become -120.
    return OnMouseWheel(static_cast<int16_t>(HIWORD(wParam)), LOWORD(wParam), x, y);
  case WM_PAGE_RELOAD_LIBRARIES: ReloadLibraryWindows(); return true;
  case WM_PAGE_SWAP_BUFFERS:
    if (MakeCurrent())
      glContext->SwapBuffers();
    return true;
  case WM_PAGE_TITLE_TEXT:
    if (cPageMainWindow *main = PageMainWindow())
      main->SetTitleText(lParam ? reinterpret_cast<const char *>(lParam) : "");
    return true;
  case WM_PAGE_PLACE_REQUEST: {
    auto *request = reinterpret_cast<PlaceRequest *>(lParam);
    if (!request)
      return true;
    // Value 2 is a question, answered by setting value to -1 if the page has input points. Value 1
    // hands over an element. Other values do nothing.
    if (wParam == 2) {
      if (HasInputPoints(request->value))
        request->value = -1;
    } else if (wParam == 1) {
      SetFocus(hWnd);
      cAtom *element = request->element;
      request->element = nullptr; // the page owns it now, placed or deleted
      if (element && mainList.LinkRefusal(element)) {
        // Nested too deeply for this page, or (a sender's fault) held elsewhere: a held element
        // stays its holder's.
        if (!IsAtomHeld(element))
          delete element;
        MessageBeep(0);
      } else {
        PlaceAtom(element, request->value);
      }
      InvalidateRect(hWnd, nullptr, false);
    }
    return true;
  }
  case WM_PAGE_RESTORE_PIXELS: {
    const auto *restore = reinterpret_cast<const cPixelRestore *>(lParam);
    if (!restore || !restore->pixels || !MakeCurrent())
      return true;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Rows are padded to 4 bytes, matching the unpack alignment set below: 5 pixels take 15 bytes
    // and a row of 16, 6 pixels take 18 and a row of 20.
    const size_t row = (3 * static_cast<size_t>(std::max(restore->width, 0)) + 3) / 4 * 4;
    // A picture of another size, or a buffer shorter than its rows need, is ignored, since
    // glDrawPixels would read past its end.
    if (restore->width != viewport[2] || restore->height != viewport[3] ||
        restore->size < row * static_cast<size_t>(std::max(restore->height, 0)))
      return true;
    // Pixels drawn this way pass through depth test, blending and texturing like other fragments.
    // These are switched off so that the stored colours arrive unchanged, and the attribute stack
    // brings them back.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(1, 1);
    // Sets the raster position in window pixels directly, untouched by the matrices and by
    // clipping.
    glWindowPos2i(viewport[0], viewport[1]);
    glDrawPixels(restore->width, restore->height, GL_BGR, GL_UNSIGNED_BYTE, restore->pixels);
    glPopAttrib();
    // The restored picture also becomes the back-buffer copy, so that a later RestoreBackBuffer
    // does not bring back the one before it.
    SaveBackBuffer();
    return true;
  }
  default: break;
  }
  return cPageWinBase::OnMessage(message, wParam, lParam);
}

// Answers kPageRequestDone when a request is carried out and 0 when it is refused, mostly for a
// missing, superfluous or wrongly typed argument. Unknown codes go to the base class.
LRESULT cGraphPage::OnPageRequest(int code, cPageRequest *request)
{
  const bool noArgument = !request || std::holds_alternative<std::monostate>(request->argument);
  auto element = [&]() -> cAtom * {
    cAtom *const *e = request ? std::get_if<cAtom *>(&request->argument) : nullptr;
    return e ? *e : nullptr;
  };
  auto answerList = [&](cAtomList &list) -> LRESULT {
    if (!noArgument)
      return 0;
    if (request)
      request->answer = &list;
    return kPageRequestDone;
  };
  switch (code) {
  case PageRequest::kAddAtom: {
    cAtom *e = element();
    // 2D elements go only to 2D pages; a refused element stays the sender's.
    if (!e || (GetKind() != kPageKind2D && e->TypeId() >= 1010))
      return 0;
    return AddAtom(e) ? kPageRequestDone : 0;
  }
  case PageRequest::kDeleteAll:
    if (!noArgument)
      return 0;
    // Empties the main list without redrawing; kRedrawAll is the request that does so.
    mainList.DeleteAll();
    return kPageRequestDone;
  case PageRequest::kMainList: return answerList(mainList);
  case PageRequest::kFilteredList: return answerList(filteredList);
  case PageRequest::kRedrawAll:
    if (!noArgument)
      return 0;
    ActivateGL();
    ApplyView();
    OnSelectionChanged(true);
    UpdateStatus(true);
    return kPageRequestDone;
  case PageRequest::kZoomToAtom: {
    cAtom *e = element();
    if (!e)
      return 0;
    ZoomToAtom(e);
    return kPageRequestDone;
  }
  case PageRequest::kReserved17: return 0;
  case PageRequest::kImposedSelection: {
    const int32_t *value = request ? std::get_if<int32_t>(&request->argument) : nullptr;
    if (!value)
      return 0;
    imposedSelection = *value;
    return kPageRequestDone;
  }
  case PageRequest::kGroupOpen: return noArgument && groupFilteredList.First() ? kPageRequestDone : 0;
  default: return cPageWinBase::OnPageRequest(code, request);
  }
}

// =============================================================================================
// Keyboard
// =============================================================================================

bool cGraphPage::IsKeypadKey(int key)
{
  return (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) || key == VK_MULTIPLY || key == VK_ADD || key == VK_SUBTRACT ||
         key == VK_DECIMAL || key == VK_DIVIDE;
}

// The codes from VK_PRIOR to VK_DOWN run without a gap: Page Up, Page Down, End, Home and the four
// arrows.
bool cGraphPage::IsNavigationKey(int key) { return key >= VK_PRIOR && key <= VK_DOWN; }

void cGraphPage::RemovePendingKeyMessage()
{
  MSG pending;
  // Takes at most one keyboard message from the queue, such as the character that goes with the
  // key just handled, so that one key press does not act twice.
  PeekMessage(&pending, hWnd, kKeyMessageFirst, kKeyMessageLast, PM_REMOVE);
}

void cGraphPage::OnKeyDown(int key)
{
  SimulatedModifierKey = 0; // only the real modifier keys count here
  const bool shift = KeyHeld(VK_SHIFT), ctrl = KeyHeld(VK_CONTROL), alt = KeyHeld(VK_MENU);
  // The tests below run from special to general: Enter, keypad, navigation keys, other Alt
  // combinations, then the edit keys, and last the main window. A key taken by one step does not
  // reach the next.
  if (key == VK_RETURN) {
    OnEnterKey();
    return;
  }
  if (IsKeypadKey(key)) {
    bool done = false;
    if (alt) {
      done = OnViewAltKey(key);
    } else if (shift) {
      if (key == VK_ADD || key == VK_SUBTRACT)
        done = OnViewKey(key);
      else if (key == VK_MULTIPLY || key == VK_DIVIDE)
        done = ScaleSelectionKey(key);
      else
        return; // other keypad keys are ignored with Shift and remove nothing
    } else {
      done = OnViewKey(key);
    }
    RemovePendingKeyMessage();
    if (done)
      Redraw();
    return;
  }
  if (IsNavigationKey(key) && !alt) {
    RemovePendingKeyMessage();
    // With Shift the navigation keys move the selection, and the page is redrawn if that worked;
    // without it they move the cursor, which leaves drawing to MoveCursorKey.
    if (shift) {
      if (NudgeSelection(key))
        Redraw();
    } else {
      MoveCursorKey(key);
    }
    return;
  }
  // Alt with Shift and a navigation key rotates the selection. Other Alt combinations end here, so
  // OnEditKey never sees them.
  if (alt) {
    if (shift && IsNavigationKey(key)) {
      RemovePendingKeyMessage();
      if (RotateSelectionKey(key))
        Redraw();
    }
    return;
  }
  if (ctrl && key == VK_F1 + 6 /* F7 */) {
    RemovePendingKeyMessage();
    return;
  }
  if (OnEditKey(key))
    return;
  if (!ShiftHeld() && !CtrlHeld() && !AltHeld()) {
    // A key the page does not take goes to the main window's menu accelerators, once.
    cPageMainWindow *frame = PageMainWindow();
    HWND main = frame ? frame->MainWindow() : nullptr;
    if (IsWindow(main))
      PostMessage(main, WM_SYSCHAR, static_cast<WPARAM>(key), kSysCharFlags);
    // The pending message is removed even when there is no main window to post to.
    RemovePendingKeyMessage();
  }
}

bool cGraphPage::OnSysKeyDown(int key)
{
  // Alt combinations arrive as system keys and not through OnKeyDown. Rotation is tried only if no
  // view key took the press, and false tells the caller that the key is still free.
  bool done = false;
  if (IsKeypadKey(key))
    done = OnViewAltKey(key);
  if (!done && ShiftHeld() && IsNavigationKey(key))
    done = RotateSelectionKey(key);
  if (done)
    Redraw();
  return done;
}

// =============================================================================================
// Mouse
// =============================================================================================

bool cGraphPage::IsDragStarted() const
{
  const uint32_t elapsed = clock() - pressTime;
  // Time and distance must both be exceeded. Where SM_CXDRAG is 4, a quick 50-pixel flick released
  // after 100 ms is a click, as is a 4-pixel move held for a second; 5 pixels after 121 ms is a
  // drag.
  if (elapsed <= kDragDelayMs)
    return false;
  return std::abs(dragRect.right - dragRect.left) > GetSystemMetrics(SM_CXDRAG) ||
         std::abs(dragRect.bottom - dragRect.top) > GetSystemMetrics(SM_CYDRAG);
}

void cGraphPage::UpdateHoverGrip(int x, int y)
{
  if (AltHeld()) {
    gripCode = kGripZoomRect;
    hoverCursor = 0;
  } else {
    // Corner codes are sums of side codes: 5 = 1 + 4 and 10 = 2 + 8 share one diagonal pointer, 6
    // = 2 + 4 and 9 = 1 + 8 the other.
    gripCode = HitTestGrip(x, y);
    switch (gripCode) {
    case 1:
    case 2: hoverCursor = IDC_SIZEWE; break;
    case 4:
    case 8: hoverCursor = IDC_SIZENS; break;
    case 5:
    case 10: hoverCursor = IDC_SIZENESW; break;
    case 6:
    case 9: hoverCursor = IDC_SIZENWSE; break;
    case kGripInside: hoverCursor = IDC_HAND; break;
    default: hoverCursor = 0; break; // the page cursor
    }
  }
  // The pointer follows the grip under it.
  if (hWnd)
    SetWindowCursorShape(hWnd, hoverCursor);
}

bool cGraphPage::OnLButtonDown(uint32_t, int x, int y)
{
  // While another window holds the mouse, the press is not taken.
  HWND holder = GetCapture();
  if (holder && holder != hWnd)
    return false;
  // The capture brings moves and the release here even outside the window. OnMouseMove and
  // OnLButtonUp also recognise a left drag by it.
  SetCapture(hWnd);
  pressTime = clock();
  dragRect = RECT{x, y, x, y};
  UpdateHoverGrip(x, y);
  if (gripCode >= 1 && gripCode <= 10) {
    BeginGripDrag();
  } else if (gripCode == kGripNone || gripCode == kGripInside) {
    // kGripInside only shapes the pointer: a press there starts a rubber band just as one on empty
    // ground does.
    gripCode = kGripNone;
    RubberBandVisible = true;
    InvalidateRect(hWnd, nullptr, false);
  }
  SetFocus(hWnd);
  return true;
}

bool cGraphPage::OnMouseMove(uint32_t keys, int x, int y)
{
  if (hWnd && GetCapture() == hWnd) {
    dragRect.right = x;
    dragRect.bottom = y;
    // The rubber band follows the mouse from the first move, while a grip waits for IsDragStarted,
    // so that a slightly shaky click does not change the selected elements.
    if (gripCode < 1) {
      RubberBandVisible = true;
      InvalidateRect(hWnd, nullptr, false);
    } else if (IsDragStarted()) {
      GripDragMove();
    }
  } else if (keys & MK_RBUTTON) {
    dragRect.right = x;
    dragRect.bottom = y;
    if (IsDragStarted())
      OnRightDrag(x, y);
  } else if (keys & MK_MBUTTON) {
    if (IsDragStarted())
      OnMiddleDrag(keys, x, y);
  } else {
    UpdateHoverGrip(x, y);
  }
  return true;
}

bool cGraphPage::OnLButtonUp(uint32_t keys, int, int)
{
  if (!hWnd || GetCapture() != hWnd)
    return true;
  ReleaseCapture();
  // Decides between drag and click. A drag zooms with Alt, ends a grip drag, or selects within the
  // rectangle, in that order of precedence; a click picks at the point.
  if (IsDragStarted()) {
    InvalidateRect(hWnd, nullptr, false);
    if (AltHeld()) {
      BeforeZoomRect();
      dragRect = Normalised(dragRect);
      ZoomToRect(dragRect);
    } else if (gripCode != kGripNone && gripCode != kGripZoomRect) {
      EndGripDrag();
    } else {
      dragRect = Normalised(dragRect);
      if (IsEditView())
        SelectInRect(keys, dragRect, 0);
    }
  } else {
    RubberBandVisible = true;
    InvalidateRect(hWnd, nullptr, false);
    PickAtPoint(keys);
  }
  RubberBandVisible = false;
  return true;
}

bool cGraphPage::OnRButtonDown(uint32_t keys, int x, int y)
{
  // A right press during a left drag is ignored, since it would overwrite the pressTime and
  // dragRect that the drag still uses.
  if (GetCapture())
    return true;
  pressTime = clock();
  dragRect = RECT{x, y, x, y};
  if (keys & (MK_SHIFT | MK_CONTROL))
    SendMessage(GetParent(hWnd), WM_PAGE_PLACE_REQUEST, 0, 0);
  SetFocus(hWnd);
  return true;
}

bool cGraphPage::OnRButtonUp(uint32_t, int, int)
{
  SimulatedModifierKey = 0;
  return true;
}

bool cGraphPage::OnMButtonDown(uint32_t, int x, int y)
{
  dragRect.right = x;
  dragRect.bottom = y;
  return true;
}

bool cGraphPage::OnMouseWheel(int delta, uint32_t keys, int, int)
{
  SetFocus(hWnd);
  const bool towardsUser = delta < 0;
  if (AltHeld()) {
    const bool shift = keys & MK_SHIFT;
    // The turn is translated into keypad digits: 2 or 8 for towards and away from the user, 4 or 6
    // with Shift.
    const int digit = shift ? (towardsUser ? 4 : 6) : (towardsUser ? 2 : 8);
    if (GetKind() == kPageKind2D)
      OnViewKey(VK_NUMPAD0 + digit);
    else
      OnViewAltKey(VK_NUMPAD0 + digit);
  } else {
    // Without Alt the wheel acts as the keypad's divide and multiply keys, on the selection with
    // Shift and on the view otherwise.
    const int key = towardsUser ? VK_DIVIDE : VK_MULTIPLY;
    if (keys & MK_SHIFT)
      ScaleSelectionKey(key);
    else
      OnViewKey(key);
  }
  Redraw();
  return true;
}

void cGraphPage::ScrollKey(int key, bool fine)
{
  // For a fine step Ctrl is simulated, so the key handlers called below can treat the scroll click
  // as a key pressed with Ctrl.
  if (fine)
    SimulatedModifierKey = VK_CONTROL;
  bool done = AltHeld() && OnViewAltKey(key);
  if (!done)
    done = OnViewKey(key);
  if (done)
    Redraw();
  // Has to be reset here, or later key and mouse handling would still believe Ctrl to be held.
  SimulatedModifierKey = 0;
}

void cGraphPage::OnHScroll(HWND, int code, int position)
{
  switch (code) {
  // The arrows of the scroll bar make fine steps and its track coarse ones, both through the
  // keypad digits 4 and 6; dragging the thumb passes its position on instead.
  case SB_LINEUP: ScrollKey(VK_NUMPAD0 + 4, true); break;
  case SB_PAGEUP: ScrollKey(VK_NUMPAD0 + 4, false); break;
  case SB_LINEDOWN: ScrollKey(VK_NUMPAD0 + 6, true); break;
  case SB_PAGEDOWN: ScrollKey(VK_NUMPAD0 + 6, false); break;
  case SB_THUMBTRACK: OnHScrollTrack(position); break;
  default: break;
  }
}

void cGraphPage::OnVScroll(HWND, int code, int position)
{
  switch (code) {
  // The vertical bar works the same way with the keypad digits 8 and 2.
  case SB_LINEUP: ScrollKey(VK_NUMPAD0 + 8, true); break;
  case SB_PAGEUP: ScrollKey(VK_NUMPAD0 + 8, false); break;
  case SB_LINEDOWN: ScrollKey(VK_NUMPAD0 + 2, true); break;
  case SB_PAGEDOWN: ScrollKey(VK_NUMPAD0 + 2, false); break;
  case SB_THUMBTRACK: OnVScrollTrack(position); break;
  default: break;
  }
}

// =============================================================================================
// Back buffer and cursor mark
// =============================================================================================

bool cGraphPage::SaveBackBuffer() { return !renderingAtNewSize && IsEditView() && MakeCurrent() && CopyViewport(true); }

// False when nothing was saved or the size has changed since; the back buffer is then left as it
// is.
bool cGraphPage::RestoreBackBuffer() { return IsEditView() && MakeCurrent() && CopyViewport(false); }

bool cGraphPage::NearestPointAt(int x, int y, const std::function<void()> &enumerate, float point[3])
{
  if (!MakeCurrent())
    return false;
  ApplyView();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Window y from the bottom, as the pick contexts count it.
  cPickScope scope(float(x), float(viewport[3] - y), NearestPointCallback);
  PickContext *context = scope.Context();
  if (!context)
    return false;
  // The caller's function reports its points while the scope is alive, and the context keeps the
  // best one.
  enumerate();
  // Clears the element that the enumeration may have set, so that no pointer to it outlives this
  // search.
  SetPickElement(nullptr);
  // Written as a negated comparison so that a NaN is refused too. When no point qualifies, the
  // output array stays untouched.
  if (!(context->bestValue < kNoPickValue))
    return false;
  std::copy_n(context->bestPoint, 3, point);
  return true;
}

void cGraphPage::DrawCursorMark(int x, int y)
{
  if (!hWnd || CursorMarkView != hWnd || CursorBlinkPhase <= 0 || !MakeCurrent())
    return;
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glEnable(GL_COLOR_LOGIC_OP);
  // With XOR, drawing the same mark again at the same place brings back the pixels beneath it.
  glLogicOp(GL_XOR);
  glEnable(GL_DEPTH_TEST);
  // The mark passes the depth test everywhere and writes no depth, so it lies over the scene
  // without affecting later drawing.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_FALSE);
  {
    cPixelProjectionScope pixels;
    // The half pixel aims at pixel centres, and y is turned to count from the bottom: in a height
    // of 480, the top row y = 0 becomes 479.5.
    const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(pixels.height - y) - 0.5f;
    glColor3f(0.8f, 0.8f, 0.2f);
    glBegin(GL_LINES);
    // Four diagonal strokes, each from 4 to 13 pixels off the centre, leave a gap around the point
    // drawn next.
    for (int dx : {-1, 1})
      for (int dy : {-1, 1}) {
        glVertex2f(cx + 4.0f * dx, cy + 4.0f * dy);
        glVertex2f(cx + 13.0f * dx, cy + 13.0f * dy);
      }
    glEnd();
    glPointSize(2.0f);
    glBegin(GL_POINTS);
    glVertex2f(cx, cy);
    glEnd();
  }
  glPopAttrib();
  glColor3f(0, 0, 0);
  glDisable(GL_COLOR_LOGIC_OP);
}

// Maps one unit to one pixel, with the origin at the viewport's lower left corner, for as long as
// the object lives. OpenGL guarantees only two projection stack entries, so such scopes should not
// be nested.
cPixelProjectionScope::cPixelProjectionScope()
{
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  width = viewport[2];
  height = viewport[3];
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// Takes back both matrices and leaves the modelview stack selected. Pushes made inside the scope
// must be popped before it ends.
cPixelProjectionScope::~cPixelProjectionScope()
{
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

cSceneHandle SceneOfPage3D(const char *name)
{
  cPageMainWindow *main = PageMainWindow();
  if (!main || !name)
    return {};
  // The cast gives null both for an unknown name and for a page that is not a graphic page; these,
  // like pages of another kind, yield an empty handle.
  auto *page = dynamic_cast<cGraphPage *>(main->FindPageByName(name));
  return page && page->GetKind() == kPageKind3D ? page->SceneHandle() : cSceneHandle();
}
