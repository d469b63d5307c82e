/*
 * Runs the modal ray tracing dialog and the smaller render mix dialog. StartRender reads the
 * controls, prepares image, tracer and camera, and starts a worker thread; its progress and
 * completion come back as window messages, which OnMessage passes to OnProgress. That method draws
 * and saves the picture and, for an anaglyph, starts the second pass. RenderBusy is the shared
 * stop signal: clearing it asks the passes to end, and the tracer must stay alive until the
 * completion message. Settings come from the registry, overridden by the page's INI text, and are
 * written back to both on closing.
 */
#include "RayTraceDialog.h"
#include "MulDiv.h"

#include "CIniString.h"
#include "cAtomList.h"
#include "DialogInput.h"
#include "MessageBoxes.h"
#include "PageMainWindow.h"
#include "PageRequests.h"
#include "cPageWin.h"
#include "ProgramSettings.h"
#include "RenderPasses.h"
#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "cDIBDC.h"
#include "cRegistry.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

std::string_view RenderResourceText(); // generated from resources/render.res

void EnsureRenderResources()
{
  // A static local is initialised once, so the resource text is added a single time however many
  // dialogs are opened.
  static const bool added = [] {
    mdlt::win::AddResourceText(RenderResourceText(), "render/resources/render.res");
    return true;
  }();
  (void)added;
}

namespace {

// These two choices carry over from one dialog to the next while the program runs; they are not
// written to the registry.
bool gLastPanorama = false, gLastAnaglyph = false;

int32_t ReadPercent(const char *name, CIniString *ini)
{
  int32_t value = 100;
  RegReadBinary(name, &value, 4);
  if (ini) {
    const std::string text = ini->GetProfileString(name, "");
    // Text that does not start with a number gives 0, which is within the range and is kept.
    if (!text.empty())
      value = int32_t(std::strtol(text.c_str(), nullptr, 10));
  }
  // The cast turns negative values into very large ones, so one comparison rejects both ends: -5
  // and 10001 become 100, while 250 stays.
  return uint32_t(value) > 10000u ? 100 : value;
}

} // namespace

void TurnCameraForAnaglyph(cVIEW_PARAM3D &camera, int counter)
{
  const float e = ProgramSettings().units == 2 ? 60.0f : 6.0f;
  // The second pass starts from the already turned camera, so it turns back by twice the angle.
  // With units 2 and a distance of 600, alpha is atan(0.1), about 5.7 degrees: the first pass
  // stands at +5.7 and the second, after -11.4, at -5.7. The lower limit on the distance avoids a
  // division by zero.
  const float alpha = std::atan(e / std::max(camera.distance, 1e-6f)) * (counter == 2 ? 1.0f : -2.0f);
  cMatrix3D turn;
  turn.m[0] = std::cos(alpha);
  turn.m[2] = -std::sin(alpha);
  turn.m[8] = std::sin(alpha);
  turn.m[10] = std::cos(alpha);
  // The product goes into a matrix of its own, because each row of the old rotation is still read
  // while the new row is being formed.
  cMatrix3D turned;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double v = 0;
      for (int k = 0; k < 4; ++k)
        v += camera.rotation.m[4 * r + k] * turn.m[4 * k + c];
      turned.m[4 * r + c] = v;
    }
  camera.rotation = turned;
}

namespace {

// The registry values, then section "0" of the page INI (when given) over them.
cRayTraceSettings ReadSettings(int32_t defaultFlags, CIniString *ini)
{
  if (ini)
    ini->SetSection("0");
  cRayTraceSettings s;
  s.flags = defaultFlags;
  RegReadBinary("RTC_FLAGS", &s.flags, 4);
  if (ini) {
    const std::string text = ini->GetProfileString("RTC_FLAGS", "");
    // A value in the INI replaces the whole flag word; its bits are not merged with those from the
    // registry.
    if (!text.empty())
      s.flags = int32_t(std::strtol(text.c_str(), nullptr, 10));
  }
  s.kd = ReadPercent("RTC_KD", ini);
  s.ki = ReadPercent("RTC_KI", ini);
  s.kl = ReadPercent("RTC_KL", ini);
  RegReadBool("RTC_AUTOCLOSE", s.autoClose);
  return s;
}

} // namespace

// A null pageIniText means no page settings, so only the registry values and the defaults count.
cRayTraceSettings ReadRayTraceSettings(int32_t defaultFlags, const std::string *pageIniText)
{
  std::unique_ptr<CIniString> ini;
  if (pageIniText) {
    ini = std::make_unique<CIniString>();
    ini->Open(pageIniText->c_str());
  }
  return ReadSettings(defaultFlags, ini.get());
}

void WriteRayTraceSettings(const cRayTraceSettings &s, CIniString *ini)
{
  // Auto-close is stored in the registry alone; the INI section gets the flags and the
  // percentages.
  RegWriteBool("RTC_AUTOCLOSE", s.autoClose);
  RegWriteBinary("RTC_FLAGS", &s.flags, 4);
  RegWriteBinary("RTC_KI", &s.ki, 4);
  RegWriteBinary("RTC_KD", &s.kd, 4);
  const int32_t kl = 100; // no field for it: always 100
  RegWriteBinary("RTC_KL", &kl, 4);
  if (ini) {
    ini->SetSection("0");
    ini->WritePrivateProfileString("RTC_FLAGS", std::to_string(s.flags).c_str());
    ini->WritePrivateProfileString("RTC_KI", std::to_string(s.ki).c_str());
    ini->WritePrivateProfileString("RTC_KD", std::to_string(s.kd).c_str());
    ini->WritePrivateProfileString("RTC_KL", "100");
    ini->Flush();
  }
}

bool ReloadRenderedImage(cHdrImage &image, const std::string &path)
{
  cDIBDC dib;
  // The tests run from left to right, so the image is overwritten only after the file has loaded
  // and its size matches. A picture of another size leaves the image untouched.
  return image.IsValid() && dib.LoadImageFile(path, true) && dib.Width() == image.Width() &&
         dib.Height() == image.Height() && image.FromDIB(dib);
}

void RenderSize(bool test, bool panorama, int w, int h, int panoWidth, int &outW, int &outH)
{
  if (test) {
    // The product is formed in 64 bits because two large sides can exceed the range of an int.
    const int64_t area = int64_t(w) * int64_t(h);
    if (area > 200000) {
      const int a = int(area);
      // Each side is scaled by 200000 / area, so the area shrinks by the square of that factor:
      // 1000 x 800 becomes 250 x 200. The test branch comes first and ignores the panorama
      // setting.
      w = MulDiv(w, 200000, a);
      h = MulDiv(h, 200000, a);
    }
    outW = std::max(4, w);
    outH = std::max(4, h);
    return;
  }
  if (panorama) {
    // A panorama is twice as wide as it is high: a stored width of 1024 gives 1024 x 512. Widths
    // below 32, such as the 0 of a missing setting, fall back to the view's width.
    outW = panoWidth >= 32 ? panoWidth : w;
    outH = outW / 2;
    return;
  }
  outW = w;
  outH = h;
}

// Camera and point 1 are copied, so renders can change them without touching the caller's. The two
// atom lists are kept as pointers and must outlive the dialog. The antialias argument is only a
// default, which stored flags replace in OnInitDialog.
cDlg_RT1::cDlg_RT1(HWND parent, std::string name, cAtomList *main, cAtomList *aux, const cVIEW_PARAM3D &cam,
                   bool antialias, bool notify, const float *p1, std::function<bool()> activateView,
                   std::function<void()> keepPicture)
    : parentWindow(parent), pageName(std::move(name)), mainList(main), auxList(aux), camera(cam),
      options(antialias ? kRtAntialias : 0), notifyParent(notify), activate(std::move(activateView)),
      keep(std::move(keepPicture))
{
  if (p1) {
    hasPoint1 = true;
    std::copy(p1, p1 + 3, point1);
  }
}

cDlg_RT1::~cDlg_RT1()
{
  if (worker.joinable()) { // never left running: stop it and wait
    RenderBusy = false;
    worker.join();
  }
}

HWND cDlg_RT1::PageWindow() const
{
  // The page named by the dialog (the bitmap render dialog's chosen page: the parent is then that
  // dialog), else the active page; when neither is found, the parent (the view) stands for it.
  if (cPageMainWindow *main = PageMainWindow()) {
    cPageWin *page = nullptr;
    if (!pageName.empty())
      page = main->FindPageByName(pageName);
    else if (main->CurrentTab() >= 0)
      page = main->PageAt(main->CurrentTab());
    if (page && page->hWnd)
      return page->hWnd;
  }
  return parentWindow;
}

// The document is requested on first use and then kept, so the settings are read from and written
// to the same object. It can be null, which ReadSettings and WriteRayTraceSettings both accept.
CIniString *cDlg_RT1::PageIni()
{
  if (!pageIni) {
    cPageRequest request;
    if (const HWND page = PageWindow())
      SendPageRequest(page, PageRequest::kInfoDocument, request);
    if (request.document)
      pageIni = std::move(request.document);
  }
  return pageIni.get();
}

bool cDlg_RT1::OnInitDialog(HWND)
{
  // The order matters: the list index is the method number, held in the low two bits of the
  // options.
  static const int methods[] = {40084, 40050, 40087, 40088};
  for (int i = 0; i < 4; ++i) {
    std::string text = ResourceText(methods[i]).value_or("");
    if (i == 3)
      text += " (BETA)";
    SendDlgItemMessage(hWnd, 1027, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  for (const char *t : {"-", "Fast", "Super"})
    SendDlgItemMessage(hWnd, 1028, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  const cRayTraceSettings s = ReadSettings(int32_t(options), PageIni());
  options = uint32_t(s.flags);
  SetDlgItemInt(hWnd, 1044, UINT(s.kd), true);
  SetDlgItemInt(hWnd, 1045, UINT(s.ki), true);
  CheckDlgButton(hWnd, 1200, s.autoClose ? 1 : 0);
  SendDlgItemMessage(hWnd, 1027, CB_SETCURSEL, options & 3, 0);
  // The list index is 0 without the antialias flag, 2 with both flags and 1 with antialias alone.
  // The full flag by itself counts as off.
  const int aa = !(options & kRtAntialias) ? 0 : (options & kRtFullAntialias) ? 2 : 1;
  SendDlgItemMessage(hWnd, 1028, CB_SETCURSEL, WPARAM(aa), 0);
  EnableWindow(GetDlgItem(hWnd, 1044), true);
  EnableWindow(GetDlgItem(hWnd, 1045), true);
  for (int id : {1053, 1054, 1026})
    EnableWindow(GetDlgItem(hWnd, id), false);
  CheckDlgButton(hWnd, 1201, gLastAnaglyph ? 1 : 0);
  CheckDlgButton(hWnd, 1202, hasPoint1 && gLastPanorama ? 1 : 0);
  EnableWindow(GetDlgItem(hWnd, 1202), hasPoint1);
  CenterOnParent(this);
  SaveRestoreWinRect(false, false);
  SetDlgItemText(hWnd, 1, "&Test");
  return true;
}

void cDlg_RT1::EnableControls(bool idle)
{
  for (int id : {3, 1, 1027, 1028, 1200, 1201, 1044, 1045})
    EnableWindow(GetDlgItem(hWnd, id), idle);
  EnableWindow(GetDlgItem(hWnd, 1202), idle && hasPoint1);
  // The picture controls need a finished full render; after a test they stay disabled.
  const bool result = idle && image && !lastTest;
  for (int id : {1053, 1054, 1026})
    EnableWindow(GetDlgItem(hWnd, id), result);
}

void cDlg_RT1::ReadViewport(int &w, int &h)
{
  // The size comes from the GL viewport when the view can be activated, else from the parent's
  // client area. With neither it stays 0 x 0, which StartRender refuses.
  w = h = 0;
  if (activate && activate()) {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    w = vp[2];
    h = vp[3];
  } else if (parentWindow) {
    RECT r{0, 0, 0, 0};
    GetClientRect(parentWindow, &r);
    w = r.right;
    h = r.bottom;
  }
}

void cDlg_RT1::StartRender(bool test)
{
  if (worker.joinable() || RenderBusy)
    return;
  lastTest = test;
  saveFailureTold = false;
  // A panorama needs point 1 and takes precedence: with both boxes ticked, the anaglyph is left
  // out.
  const bool panorama = IsDlgButtonChecked(hWnd, 1202) && hasPoint1;
  const bool anaglyphOn = IsDlgButtonChecked(hWnd, 1201) && !panorama;
  gLastPanorama = panorama;
  gLastAnaglyph = anaglyphOn;
  EnableControls(false);

  int vw = 0, vh = 0;
  ReadViewport(vw, vh);
  int32_t panoWidth = 0;
  RegReadBinary("pano_width", &panoWidth, 4);
  int w = 0, h = 0;
  RenderSize(test, panorama, vw, vh, panoWidth, w, h);
  // Sizes are refused before any memory is asked for them.
  if (w < 1 || h < 1 || w > cHdrImage::kMaxSide || h > cHdrImage::kMaxSide) {
    SendDlgItemMessage(hWnd, 1038, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(myFormat("Image size %d x %d refused (8192 max)", w, h).c_str()));
    SetFocus(GetDlgItem(hWnd, 2));
    return;
  }
  // An image of the right size is cleared and used again, as in the second anaglyph pass when the
  // view has not been resized.
  if (image && image->Width() == w && image->Height() == h)
    image->ClearColours();
  else
    image = std::make_unique<cHdrImage>(w, h);

  // With no selection the list returns -1, which becomes a huge unsigned value and so falls back
  // to method 0.
  uint32_t method = uint32_t(SendDlgItemMessage(hWnd, 1027, CB_GETCURSEL, 0, 0));
  if (method > 3)
    method = 0;
  options = method;
  if (panorama) {
    options |= kRtPanorama;
    std::copy(point1, point1 + 3, camera.eye);
  }
  // The counter runs 2, 1, 0. The second pass enters here with 1, which must not be set back to 2
  // or the pair would never end.
  if (anaglyphOn && anaglyph == 0)
    anaglyph = 2;
  const LRESULT aa = SendDlgItemMessage(hWnd, 1028, CB_GETCURSEL, 0, 0);
  if (aa == 1)
    options |= kRtAntialias;
  else if (aa == 2)
    options |= kRtAntialias | kRtFullAntialias;
  BOOL ok = 0;
  const int ki = int(GetDlgItemInt(hWnd, 1045, &ok, true));
  const int kd = int(GetDlgItemInt(hWnd, 1044, &ok, true));

  // A linked view in the auxiliary list counts as something to render even when the main list is
  // empty.
  bool anyLink = false;
  if (auxList)
    for (cAtom *e = auxList->First(); e; e = e->next)
      anyLink = anyLink || e->TypeId() == ATOM_LINKVIEW3D;
  if ((!mainList || !mainList->First()) && !anyLink) {
    SetFocus(GetDlgItem(hWnd, 2));
    return;
  }
  tracer = std::make_unique<cEmbreeRT>();
  RayCounter = 0;
  // The antialias flag is removed from a copy for tests and anaglyph passes, so options still
  // holds the user's choice when OnCancel saves it.
  uint32_t renderOptions = options;
  if (test || anaglyph)
    renderOptions &= ~kRtAntialias;
  if (anaglyph) {
    SendDlgItemMessage(hWnd, 1038, LB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(myFormat("Anaglyph %s pass...", anaglyph == 2 ? "MAGENTA" : "CYAN").c_str()));
    if (anaglyph == 2) {
      // The rotation is saved before the first turn only; at the second pass the camera is already
      // turned.
      unturnedRotation = camera.rotation;
      turned = true;
    }
    TurnCameraForAnaglyph(camera, anaglyph);
  }
  // The view is activated before Apply so that the camera's matrices go to the right GL context.
  if (activate)
    activate();
  camera.Apply();
  if (panorama)
    std::copy(point1, point1 + 3, camera.eye); // Apply put the view's eye back: the centre is point 1
  // Set before the worker starts, because OnMessage recognises reports by this number.
  RenderProgressMessage = 1138;
  const int size[2] = {w, h};
  if (tracer->Setup(hWnd, mainList, auxList, camera, size, image.get(), renderOptions, float(kd) / 100.0f,
                    float(ki) / 100.0f)) {
    // The thread holds a bare pointer, so the tracer must not be replaced while it runs.
    // OnProgress releases it after the completion report.
    cEmbreeRT *t = tracer.get();
    worker = std::thread([t] { EmbreeRenderThread(t); });
  } else {
    RenderBusy = false;
  }
  SetFocus(GetDlgItem(hWnd, 2));
}

void cDlg_RT1::DrawImage(int mask)
{
  if (!image || !activate || !activate())
    return;
  DrawHdrImage(*image, mask);
  if (keep)
    keep();
  if (parentWindow)
    InvalidateRect(parentWindow, nullptr, false);
}

void cDlg_RT1::SaveResult()
{
  // The flag limits the error box to one per render; StartRender clears it.
  if (image->SaveJpeg(RenderedImagePath()) || saveFailureTold)
    return;
  saveFailureTold = true;
  // The picture stays in the dialog's view; the viewer would show an older one, or none.
  myErrorMsg("The rendered picture cannot be written to %s.", RenderedImagePath().c_str());
}

void cDlg_RT1::OnProgress(WPARAM kind, LPARAM value)
{
  if (kind == 1) {
    const LRESULT index =
        SendDlgItemMessage(hWnd, 1038, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(reinterpret_cast<const char *>(value)));
    // Selecting the newest line keeps it scrolled into view.
    SendDlgItemMessage(hWnd, 1038, LB_SETCURSEL, WPARAM(index), 0);
    return;
  }
  if (kind == 2) {
    SendDlgItemMessage(hWnd, 1207, PBM_SETPOS, WPARAM(value), 0);
    return;
  }
  // Kind 0 is the completion report, and it counts only while a worker is attached. Detaching it
  // below also makes joinable() false, without which StartRender would refuse the second anaglyph
  // pass.
  if (kind != 0 || !worker.joinable())
    return;
  worker.detach(); // it ends by itself once this report returns and touches nothing more
  if (image) {
    // An ambient intensity of 0.2 scales the picture by 0.8.
    image->Scale(1 - ProgramSettings().ambientIntensity);
    // The first pass is drawn with mask 1 and the second with 6; together they make up the 7 of an
    // ordinary picture.
    DrawImage(anaglyph == 2 ? 1 : anaglyph == 1 ? 6 : 7);
    if (notifyParent && parentWindow)
      SendMessage(parentWindow, kHdrResultMessage, 1, reinterpret_cast<LPARAM>(image.get()));
    // After the second pass the image holds that pass alone, while the view shows both. The
    // combined picture is read back so that SaveResult writes the pair. The pack alignment of 4
    // matches the padded rows of a DIB.
    if (anaglyph == 1 && !lastTest && activate && activate()) {
      cDIBDC dib;
      if (dib.Create(image->Width(), image->Height())) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, image->Width(), image->Height(), GL_BGR, GL_UNSIGNED_BYTE, dib.Pixels());
        image->FromDIB(dib);
      }
    }
  }
  // 2 becomes 1 and leads to the second pass; 1 becomes 0 and ends the pair. OnCancel sets 0
  // beforehand, so a stopped pair ends here too.
  if (anaglyph)
    --anaglyph;
  if (anaglyph == 0 && turned) { // the pair is done (or stopped): later renders see the page's camera
    camera.rotation = unturnedRotation;
    turned = false;
  }
  // Cleared before the auto-close below, since OnCancel returns early while a stop is pending.
  stopPending = false;
  SendDlgItemMessage(hWnd, 1207, PBM_SETPOS, 100, 0);
  tracer.reset();
  if (anaglyph == 0) {
    if (!lastTest && image)
      SaveResult();
    EnableControls(true);
    if (IsDlgButtonChecked(hWnd, 1200)) {
      OnCancel();
      return;
    }
  } else if (anaglyph == 1) {
    StartRender(lastTest);
  }
}

bool cDlg_RT1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == RenderProgressMessage.load()) {
    OnProgress(wParam, lParam);
    return true;
  }
  return cDlg::OnMessage(message, wParam, lParam);
}

bool cDlg_RT1::OnCommand(int id, int code, HWND control)
{
  switch (id) {
  case 1:
  case 6: StartRender(true); return true;
  case 3: StartRender(false); return true;
  case 2:
  case 8: OnCancel(); return true;
  case 1026: {
    // The file was written when the render ended, before any contrast or brightness step, so
    // loading it again undoes those steps.
    if (image && ReloadRenderedImage(*image, RenderedImagePath()))
      DrawImage(7);
    return true;
  }
  case 1202:
    if (IsDlgButtonChecked(hWnd, 1202)) {
      int32_t width = 1024;
      RegReadBinary("pano_width", &width, 4);
      int value = width;
      // The question is repeated until the width lies between 32 and 8192 or the input is
      // cancelled; cancelling leaves the stored width unchanged. RenderSize gets this value on the
      // next start.
      while (DialogInput(hWnd, 0, "Panoramique", "&Largeur de la bitmap [pixels] %5u;", &value)) {
        if (value >= 32 && value <= 8192) {
          const int32_t stored = value;
          RegWriteBinary("pano_width", &stored, 4);
          break;
        }
        myErrorMsg("%s", "Too small/big size (8k max) !");
      }
    }
    return true;
  default: return cDlg::OnCommand(id, code, control);
  }
}

LRESULT cDlg_RT1::OnNotify(int id, NMHDR *header)
{
  // The image is changed only when no render, anaglyph pair or stop is in progress, because the
  // worker writes to the same image.
  if (header && header->code == UDN_DELTAPOS && (id == 1053 || id == 1054) && !RenderBusy && !anaglyph &&
      !stopPending && image) {
    const auto *ud = reinterpret_cast<const NMUPDOWN *>(header);
    const float b = (GetKeyState(VK_CONTROL) < 0) ? 1.01f : 1.1f;
    // The two directions use reciprocal factors, 1.1 and 1 / 1.1, so that one step up and one down
    // multiply to 1. Holding Ctrl gives the finer 1.01.
    const float f = ud->iDelta < 0 ? b : 1 / b;
    cWaitCursor wait;
    if (id == 1053)
      image->Contrast(f);
    else
      image->Scale(f);
    DrawImage(7);
  }
  return cDlg::OnNotify(id, header);
}

void cDlg_RT1::OnCancel()
{
  // Cleared even when a stop is already pending, so that the completion report does not start the
  // second pass.
  anaglyph = 0;
  if (stopPending)
    return;
  // During a render, the first request only asks the worker to stop and leaves the dialog open. It
  // closes on a later request, or by itself when auto-close is ticked.
  if (worker.joinable() || RenderBusy) {
    stopPending = true;
    RenderBusy = false; // the passes stop; the completion report follows
    return;
  }
  cRayTraceSettings s;
  s.autoClose = IsDlgButtonChecked(hWnd, 1200) != 0;
  // These flags date from the last start, or from loading if nothing was rendered. List choices
  // changed since then are not saved, whereas the two percentages are read from their fields now.
  s.flags = int32_t(options);
  BOOL ok = 0;
  s.ki = int32_t(GetDlgItemInt(hWnd, 1045, &ok, true));
  s.kd = int32_t(GetDlgItemInt(hWnd, 1044, &ok, true));
  WriteRayTraceSettings(s, PageIni());
  SaveRestoreWinRect(true, false);
  gLastPanorama = IsDlgButtonChecked(hWnd, 1202) != 0;
  gLastAnaglyph = IsDlgButtonChecked(hWnd, 1201) != 0;
  // Saved again because contrast and brightness steps since the render exist only in memory.
  if (!lastTest && image)
    SaveResult();
  EndDialog(2);
}

void RunRayTraceDialog(HWND parent, const std::string &pageName, cAtomList *mainList, cAtomList *auxList,
                       const cVIEW_PARAM3D &camera, bool antialias, bool notifyParent, const float *point1,
                       std::function<bool()> activate, std::function<void()> keep)
{
  // The dialog template is part of this resource text, so it must be added before DoModal looks it
  // up.
  EnsureRenderResources();
  cDlg_RT1 dialog(parent, pageName, mainList, auxList, camera, antialias, notifyParent, point1, std::move(activate),
                  std::move(keep));
  dialog.DoModal(kRayTraceTemplate, parent);
}

// ---------------------------------------------------------------------------------------------

namespace {

class cDlgRenderMix : public cDlg {
public:
  const char *GetClassName() override { return "cDlgRenderMix"; }
  int GetHelpId() override { return 40211; }
  bool OnInitDialog(HWND) override
  {
    cRenderMixSettings &mix = RenderMixSettings();
    // The registry value is an 8-byte double while the setting is a float, so the rate passes
    // through a double both here and in OnOK.
    double rate = mix.shadeRate;
    if (RegReadBinary("REND-MIX-TAUX", &rate, 8))
      mix.shadeRate = float(rate);
    RegReadBool("REND-MIX-PURE-CLR", mix.pureColours);
    RegReadBool("REND-MIX-PROJ-SHADOW", mix.castShadows);
    SendDlgItemMessage(hWnd, 1415, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
    SendDlgItemMessage(hWnd, 1415, TBM_SETTICFREQ, 10, 0);
    // The slider works in whole percent: a rate of 0.5 sets it to 50, and OnOK multiplies by 0.01
    // to get back.
    SendDlgItemMessage(hWnd, 1415, TBM_SETPOS, 1, LPARAM(std::lround(mix.shadeRate * 100)));
    CheckDlgButton(hWnd, 1232, mix.pureColours ? 1 : 0);
    CheckDlgButton(hWnd, 1233, mix.castShadows ? 1 : 0);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }
  void OnOK() override
  {
    cRenderMixSettings &mix = RenderMixSettings();
    mix.shadeRate = float(SendDlgItemMessage(hWnd, 1415, TBM_GETPOS, 0, 0)) * 0.01f;
    mix.pureColours = IsDlgButtonChecked(hWnd, 1232) != 0;
    mix.castShadows = IsDlgButtonChecked(hWnd, 1233) != 0;
    mix.mixActive = 1;
    const double rate = mix.shadeRate;
    RegWriteBinary("REND-MIX-TAUX", &rate, 8);
    RegWriteBool("REND-MIX-PURE-CLR", mix.pureColours);
    RegWriteBool("REND-MIX-PROJ-SHADOW", mix.castShadows);
    EndDialog(1);
  }
  void OnCancel() override
  {
    // Cancelling switches the mix off but leaves its rate and colour settings as they were.
    RenderMixSettings().mixActive = 0;
    EndDialog(2);
  }
};

} // namespace

bool RunRenderMixDialog(HWND parent)
{
  EnsureRenderResources();
  cDlgRenderMix dialog;
  // Only OnOK ends the dialog with 1, so every other outcome returns false.
  return dialog.DoModal(265, parent) == 1;
}
