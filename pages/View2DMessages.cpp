// The 2D view's window messages (colour requests of the colour dialog, the timer tick, clipboard
// changes), its settings and the text-size dialog.
#include "cView2D.h"
#include "View3DInput.h"

#include "Element2DServices.h"
#include "AtomTypes.h"
#include "cAtomBmp2D.h"
#include "TraceOutput.h"
#include "Paths.h"
#include "Lines2D.h"
#include "CIniString.h"
#include "MessageBoxes.h"
#include "PageDialogs.h"
#include "PageMainWindow.h"
#include "ResIni.h"
#include "ResourceCatalogue.h"
#include "WinMenu.h"
#include "WinWindow.h"
#include "cAtom2D.h"
#include "cAtomList.h"
#include "cDlgInput.h"
#include "cRegistry.h"

#include <cstdint>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Answers the messages sent to the 2D view and carries out the work they start. OnMessageAnswer
// serves the colour request, which reads a style from the first suitable selected element or
// writes one to the selection. OnMessage serves the tick, which blinks the cursor and at a slower
// pace calls PollRenderer to hand a finished picture to the element waiting in the static
// RendererWait. Activation restores toolbars and swaps menus, and destruction stores the display
// flags.
bool cView2D::settingsRead = false;

namespace {
constexpr UINT kColourRequestMessage = WM_USER + 102;
constexpr UINT kTickMessage = WM_USER + 111;
constexpr UINT kClipboardUpdate = 0x031D;

// The kinds that carry a font size: TEXT2D, TABLE2D, LABEL2D, DIM2D.
bool HasText(int32_t type) { return type == 1013 || type == 1018 || type == 1020 || type == 1015; }
} // namespace

// Recurses into selected groups, where a member is changed only if it has a selection number of
// its own. The inner result is dropped because the selected group already counts as found: true
// means something was selected, not that a style changed.
bool cView2D::ApplyStyleToSelection2D(cAtomList &list, int request, const void *value)
{
  bool found = false;
  for (cAtom *a = list.First(); a; a = a->next) {
    if (a->selectionNumber == 0)
      continue;
    found = true;
    if (a->IsList()) {
      ApplyStyleToSelection2D(*static_cast<cAtomList *>(a), request, value);
      continue;
    }
    auto *element = dynamic_cast<cAtom2D *>(a);
    if (!element)
      continue;
    switch (request) {
    case 2: element->SetLineColor(static_cast<const cColorMaterial *>(value)); break;
    case 4: element->SetFillColor(static_cast<const cColorMaterial *>(value)); break;
    case 6: element->SetLineStyle(*static_cast<const uint8_t *>(value)); break;
    case 8: element->SetFillStyle(*static_cast<const uint8_t *>(value)); break;
    case 10: element->SetLineWidth(*static_cast<const uint8_t *>(value)); break;
    default: break;
    }
  }
  return found;
}

// Even requests from 2 to 10 write to the selection, odd ones from 1 to 9 read through the
// pointer, and 11 marks the document modified and redraws, which the write branches here do not do
// themselves. The caller's pointer must fit the request: a cColorMaterial for 1 to 4, one byte for
// 5, 7 and 9, an int32_t for 11.
LRESULT cView2D::ColourRequest(int request, void *value)
{
  // Styles and the width travel as the value itself (0 is a style like any other); every other
  // request carries a pointer.
  if (request == 6 || request == 8 || request == 10) {
    // Only the low byte survives: 0x102 arrives as 2.
    const uint8_t byte = uint8_t(reinterpret_cast<uintptr_t>(value));
    return ApplyStyleToSelection2D(MainList(), request, &byte) ? 1 : 0;
  }
  if (!value)
    return 0;
  switch (request) {
  case 2:
  case 4: return ApplyStyleToSelection2D(MainList(), request, value) ? 1 : 0;
  case 11: {
    const bool any = SelectedCount() > 0;
    if (any) {
      SetDocModified(true);
      Redraw();
    }
    *static_cast<int32_t *>(value) = any ? 1 : 0;
    return any ? 1 : 0;
  }
  case 1:
  case 3:
  case 5:
  case 7:
  case 9: {
    // From the first selected element that is not a group.
    cAtom2D *element = nullptr;
    // An atom that is not a cAtom2D leaves the pointer null and the search goes on. Groups are not
    // entered, so a selection made of groups alone answers 0.
    for (cAtom *a = MainList().First(); a && !element; a = a->next)
      if (a->selectionNumber != 0 && !a->IsList())
        element = dynamic_cast<cAtom2D *>(a);
    if (!element)
      return 0;
    if (request == 1 || request == 3) {
      const cColorMaterial *colour = request == 1 ? element->GetLineColor() : element->GetFillColor();
      if (!colour)
        return 0;
      *static_cast<cColorMaterial *>(value) = *colour;
      return 1;
    }
    *static_cast<uint8_t *>(value) = request == 5   ? element->GetLineStyle()
                                     : request == 7 ? element->GetFillStyle()
                                                    : element->GetLineWidth();
    return 1;
  }
  default: return 0;
  }
}

bool cView2D::OnMessageAnswer(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &answer)
{
  if (message != kColourRequestMessage)
    return false;
  if (hWnd)
    SetFocus(hWnd);
  answer = ColourRequest(int(wParam), reinterpret_cast<void *>(lParam));
  return true;
}

cView2D::cRendererWait cView2D::RendererWait;

// Returns with the wait untouched while the renderer runs. Afterwards it empties RendererWait
// before any other exit, so a finished run is handled once, whatever its outcome.
void cView2D::PollRenderer()
{
  if (RendererWait.running && RendererWait.running())
    return;
  cAtom *waiting = std::exchange(RendererWait.element, nullptr);
  RendererWait.running = nullptr;
  const std::function<bool()> ready = std::exchange(RendererWait.ready, nullptr);
  std::string picture = std::exchange(RendererWait.picture, std::string());
  // The element may have gone meanwhile: it is looked for by address before it is touched.
  auto holds = [waiting](cAtomList &list) {
    for (cAtom *e = list.First(); e; e = e->next)
      if (e == waiting)
        return true;
    return false;
  };
  // Only the top level of each list is searched, so an element that has since moved into a group
  // counts as gone.
  const bool inMain = holds(MainList()), inFiltered = !inMain && holds(FilteredList());
  // The order matters: TypeId reads the element, which is allowed only once a list is known to
  // hold it. The type test then makes the cast below valid.
  if (!(inMain || inFiltered) || waiting->TypeId() != ATOM_2DVIEW3D)
    return;
  auto *frame = static_cast<cAtom2DView3D *>(waiting);
  if (ready && !ready()) {
    TracePrintf("the renderer left no new picture: the frame keeps its own\n");
    return;
  }
  if (picture.empty())
    picture = (mdlt::UserDataDir() / "rndr.jpg").string();
  if (!frame->image.LoadFile(picture))
    TracePrintf("the renderer's picture %s could not be read\n", picture.c_str());
  frame->ReleaseGL();
  if (inMain)
    Redraw();
}

bool cView2D::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  // Cleared ahead of the dispatch for every message that comes here, so a value kept in it does
  // not outlast the next one.
  lastAdded = {};
  switch (message) {
  case kElementsAddedMessage: ShowAddedElements(); return true;
  case kClipboardUpdate: UpdateStatus(true); return true;
  case kTickMessage:
    ++ticks;
    // The blink pauses during a grip drag or without a current GL context, but the tick is counted
    // anyway, so the renderer is still polled.
    if (glContext && MakeCurrent() && !gripDragging) {
      CursorBlinkPhase = -CursorBlinkPhase;
      if (hWnd)
        InvalidateRect(hWnd, nullptr, false);
    }
    if (ticks % 6 == 0 && RendererWait.element)
      PollRenderer();
    return true;
  default: return cGraphPage2D::OnMessage(message, wParam, lParam);
  }
}

bool cView2D::OnDestroy()
{
  if (colourDialog) {
    if (HWND dialog = colourDialog->Window())
      DestroyWindow(dialog);
    colourDialog.reset();
  }
  colorDialogOpen = false;
  const uint8_t technical = technicalMode ? 1 : 0, filter = filterDisplay ? 1 : 0;
  RegWriteBinary("2D_TECHMODE", &technical, 1);
  RegWriteBinary("2D_SHOWFILTER", &filter, 1);
  RegWriteBinary("STATUS_LINE_2D", &DefaultLineMarkerFlags, 4);
  return cGraphPage2D::OnDestroy();
}

// Proposes the average size of the selected texts and then gives them all one size: 8 and 12
// propose 10, and both take the number entered. The walk does not enter groups.
void cView2D::TextSizeDialog()
{
  std::vector<cAtom2D *> texts;
  for (cAtom *a = MainList().First(); a; a = a->next)
    if (a->selectionNumber != 0 && HasText(a->TypeId()))
      if (auto *element = dynamic_cast<cAtom2D *>(a))
        texts.push_back(element);
  EnsurePagesResources();
  if (texts.empty()) {
    myError(40056);
    return;
  }
  double sum = 0;
  for (cAtom2D *t : texts)
    sum += t->GetFontSize();
  double size = sum / double(texts.size());
  if (size < kView2DTiny)
    size = 10;
  const std::string title = ResourceText(40054).value_or("Taille du Texte");
  // Written as a negated >= so that a NaN is refused as well as a size that is too small.
  if (!askNumber(hWnd, title, size) || !(size >= kView2DTiny))
    return;
  for (cAtom2D *t : texts)
    t->SetFontSize(float(size));
  MainList().modified = true;
  ComputeSelectionBox();
  Redraw();
  SetDocModified(true);
}

// Each failure returns before the bar is touched, so the old popup then stays in place.
void ReplaceMenuPopup(HMENU bar, int position, int resource, const char *section)
{
  HMENU loaded = mdlt::win::LoadMenu(resource);
  if (!loaded)
    return;
  HMENU popup = GetSubMenu(loaded, 0);
  if (!popup) {
    DestroyMenu(loaded);
    return;
  }
  // DestroyMenu also destroys attached submenus, so the popup is detached first. Once inserted, it
  // belongs to the bar.
  RemoveMenu(loaded, 0, MF_BYPOSITION);
  DestroyMenu(loaded);
  // The old caption is carried over to the new popup, so it must be read before DeleteMenu;
  // `section` serves when there is none.
  char text[64] = {0};
  if (GetMenuString(bar, UINT(position), text, sizeof text, MF_BYPOSITION) <= 0)
    std::snprintf(text, sizeof text, "%s", section);
  DeleteMenu(bar, UINT(position), MF_BYPOSITION);
  InsertMenu(bar, UINT(position), MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(popup), text);
  ResIniTranslateMenu(popup, section, 3);
}

void cView2D::OnActivatePage()
{
  if (!toolbars.empty()) {
    int wanted = 0;
    // Only stored bits missing from the answer of ToggleToolbars(0) are passed on: 6 stored and 2
    // answered gives 4. Toggling the full stored mask would also flip the bits already set.
    if (RegReadBinary("TOOLBAREX_2D", &wanted, 4) && wanted != 0)
      ToggleToolbars(wanted & ~ToggleToolbars(0));
  }
  cGraphPage2D::OnActivatePage();
  cPageMainWindow *frame = PageMainWindow();
  if (frame)
    frame->ShowViewControls(kPageKind2D);
  HWND main = frame ? frame->MainWindow() : nullptr;
  // Positions count from 0, so replacing 5 and 6 needs at least seven items.
  if (HMENU bar = main ? GetMenu(main) : nullptr; bar && GetMenuItemCount(bar) > 6) {
    EnsurePagesResources();
    ReplaceMenuPopup(bar, 5, 138, "Graphique 2D");
    ReplaceMenuPopup(bar, 6, 149, "Vue 2D");
    DrawMenuBar(main);
  }
  UpdatePixelWorldSize(1);
  UpdateStatus(true);
}

// Gathers one matrix in the order scale, frame axes, move. With the translation first, the target
// position itself would be scaled and turned.
void cView2D::PlaceAtom(cAtom *element, int32_t)
{
  if (!element)
    return;
  // An element that a list holds (this page's included) stays where it is, untouched.
  if (MainList().LinkRefusal(element)) {
    beep();
    return;
  }
  cMatrix2D m;
  element->roty = 0;
  if (const char *text = element->Text()) {
    CIniString ini;
    ini.Open(text);
    ini.SetSection("INFO");
    const double scaled = std::atof(ini.GetProfileString("Scaled", "0").c_str());
    const double scale = GetScale();
    // A stored 100 placed at scale 50 enlarges by 2. The current scale is then written back, so
    // the text matches the new size and a later placement at 50 gives factor 1.
    if (scaled > kView2DTiny && scale > 0) {
      m = Scaling2D(scaled / scale, scaled / scale);
      char value[32];
      std::snprintf(value, sizeof value, "%g", scale);
      ini.WritePrivateProfileString("Scaled", value);
      ini.Flush();
      element->SetText(ini.Text());
    }
  }
  if (points.frameSet)
    Matrix2DMultiply(m, points.axes);
  // The last construction point takes precedence over the cursor.
  const cView2DPoint at = points.count > 0 ? cView2DPoint{points.points[points.count - 1].x, points.points[points.count - 1].y}
                                           : cView2DPoint{cursor[0], cursor[1]};
  Matrix2DMultiply(m, Translation2D(at.x, at.y));
  element->Transform2D(m);
  if (MakeCurrent())
    ApplyView();
  AddAtom(element);
}

