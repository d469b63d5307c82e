// "Rendu Bitmap": the 3D-view frame's render dialog, its preview page and its render dispatch.
#include "FrameRenderDialog.h"

#include "FrameRenderDispatch.h"
#include "Element2DDialogs.h"
#include "HdrImage.h"
#include "JpegCodec.h"
#include "LitRender.h"
#include "MessageBoxes.h"
#include "OglInfoDialog.h"
#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "RayTraceDialog.h"
#include "RenderViewer.h"
#include "SceneRenderDialogs.h"
#include "ScenePreviewPage.h"
#include "cAtomBmp2D.h"
#include "cVIEW_PARAM3D.h"
#include "cDIB32.h"
#include "cDIBDC.h"
#include "cDlg.h"
#include "cDlgInput.h"
#include "cGlContext.h"
#include "cGraphPage2D.h"
#include "cRegistry.h"

#include "WinWindow.h"
#include "Utf8Text.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Lets the user choose page, projection, render type, quality and resolution for a 3D frame on a
// 2D page, then renders the page and stores the picture in the frame as JPEG. The run function
// fills the dialog from the frame, and for a new one from saved settings, before opening it, and
// copies the choices back after an accepted render. The dialog's preview holds its own camera,
// which the render request points to. During a render, window messages bring frames into the
// dialog's picture, which the preview draws and the run function finally encodes.
constexpr int kIdPreview = 1014, kIdStatus = 1031, kIdScene = 1068, kIdProjection = 1016, kIdType = 1032,
              kIdQuality = 1013, kIdEdit = 1049, kIdOglInfo = 1318, kIdResolution = 1350, kIdDpi = 1348,
              kIdSize = 1349, kIdTrueScale = 1232, kIdDrawFrame = 1233;
// The first message shows a frame: with a nonzero wParam, lParam is the address of an HDR image;
// with zero, the pixels are read from the current OpenGL context. The second carries the address
// of a status text in lParam.
constexpr UINT kShowFrameMessage = WM_USER + 100, kStatusTextMessage = WM_USER + 101;
constexpr int kQualityStrings[2] = {40040, 40041};

// A missing string resource gives an empty text.
std::string Text(int id) { return mdlt::win::LoadStringResource(id).value_or(""); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
int Selection(HWND dialog, int id) { return int(SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0)); }

// Fills the six numbers in the order the frame size functions expect.
void PlacementOf(const cAtom2DView3D &frame, double out[6])
{
  const cMatrix2D &m = frame.matrix;
  const double values[6] = {m.m00, m.m01, m.m10, m.m11, m.tx, m.ty};
  std::copy(values, values + 6, out);
}

// The preview: the chosen page through its own camera; while a render shows its frames, the
// picture is drawn over it, and an attached ray-trace image stays until it is detached.
class cGraphPage3D_Ex : public cGraphPage3D_Ex1 {
public:
  const char *GetClassName() override { return "cGraphPage3D_Ex"; }
  // An attached image replaces the scene on each repaint, so it survives the window being covered;
  // without one the scene itself is drawn.
  void OnPaint(HDC device) override
  {
    if (attached && attached->Width() > 0)
      DrawPicture(*attached);
    else
      cGraphPage3D_Ex1::OnPaint(device);
  }
  // The picture stretched over the client area (top row first), the caller's context kept.
  void DrawPicture(const cDIB32 &picture)
  {
    if (!hWnd || picture.Width() < 1 || picture.Height() < 1)
      return;
    cGlContext kept;
    if (!MakeCurrent())
      return;
    RECT client{0, 0, 1, 1};
    GetClientRect(hWnd, &client);
    const int w = std::max<int>(client.right, 1), h = std::max<int>(client.bottom, 1);
    // Saves the server state changed below and is matched by the glPopAttrib at the end, so no
    // return may be placed between the two. Pixel store settings are client state and are not part
    // of it.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, w, h);
    for (GLenum cap : {GL_COLOR_LOGIC_OP, GL_BLEND, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_DITHER, GL_LIGHTING,
                       GL_TEXTURE_2D, GL_CULL_FACE})
      glDisable(cap);
    glShadeModel(GL_FLAT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The picture has its top row first while OpenGL draws upwards, so drawing starts at the
    // window's top edge with a negative vertical zoom. A 400 x 200 picture in an 800 x 400 window
    // gets zooms of 2 and -2.
    glPixelZoom(float(w) / float(picture.Width()), -float(h) / float(picture.Height()));
    glWindowPos2i(0, h);
    glDrawPixels(picture.Width(), picture.Height(), GL_BGRA, GL_UNSIGNED_BYTE, picture.Pixels());
    glPixelZoom(1, 1);
    glPopAttrib();
    glContext->SwapBuffers();
  }
  const cDIB32 *attached = nullptr; // a ray-trace image shown in place of the scene
};

// The modal form. The caller sets size, picture, page name, type and quality before DoModal and
// reads them back afterwards. It ends with 1 after a render, 2 when nothing was rendered, and the
// edit button's number after an outside edit.
class cRenderDlg : public cDlg {
public:
  cRenderDlg(cAtom2DView3D &frame, bool newElement, double viewScale)
      : frame(frame), newElement(newElement), viewScale(viewScale)
  {
  }
  ~cRenderDlg() override
  {
    // Members are destroyed in reverse order, so the picture goes before the preview window that
    // may point to it. Clearing both pointers first keeps a late repaint from using them.
    preview.source = nullptr;
    preview.attached = nullptr;
  }
  const char *GetClassName() override { return "cRenderDlg"; }
  int GetHelpId() override { return kFrameRenderHelp; }

  bool OnInitDialog(HWND) override
  {
    std::vector<std::string> names;
    // Without a page list the rest of the set-up is skipped, including the preview window.
    if (!FillScenePageList(hWnd, kIdScene, names))
      return true;
    // CB_SELECTSTRING matches the beginning of an entry, so the full name is taken back from the
    // line found. This relies on the names being in the order of the list box.
    const LRESULT found = pageName.empty() ? CB_ERR
                                           : SendDlgItemMessage(hWnd, kIdScene, CB_SELECTSTRING, WPARAM(-1),
                                                                reinterpret_cast<LPARAM>(pageName.c_str()));
    if (found != CB_ERR) {
      pageName = names[size_t(found)];
      // The frame's own camera belongs to its own page. When that page is not found, the first
      // page is shown through the camera of that page instead.
      preview.camera = frame.camera;
    } else {
      SendDlgItemMessage(hWnd, kIdScene, CB_SETCURSEL, 0, 0);
      pageName = names.front();
      if (cGraphPage3D *page = Page3DNamed(pageName))
        preview.camera = page->camera;
    }
    preview.source = Page3DNamed(pageName);
    for (const std::string &entry : View3DMenuEntries(0))
      SendDlgItemMessage(hWnd, kIdProjection, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendDlgItemMessage(hWnd, kIdProjection, CB_SETCURSEL, WPARAM(std::max(preview.camera.kind, 0)), 0);
    for (int id : kBitmapRenderTypeStrings)
      SendDlgItemMessage(hWnd, kIdType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).c_str()));
    // The type may come from a stored frame or the registry, so a number outside the list falls
    // back to the first entry.
    if (renderType < 0 || renderType >= kBitmapRenderTypeCount)
      renderType = 0;
    SendDlgItemMessage(hWnd, kIdType, CB_SETCURSEL, WPARAM(renderType), 0);
    for (int id : kQualityStrings)
      SendDlgItemMessage(hWnd, kIdQuality, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).c_str()));
    SendDlgItemMessage(hWnd, kIdQuality, CB_SETCURSEL, WPARAM(quality ? 1 : 0), 0);

    // Comes after the camera, page and size are set, because creating the preview also fits and
    // draws it.
    CreatePreview();
    // Outside editing needs a stored picture to start from.
    EnableWindow(GetDlgItem(hWnd, kIdEdit), frame.image.Length() > 0);
    SetDlgItemText(hWnd, kIdStatus, Text(kPreviewClickString).c_str());
    ShowSize();
    TrueScaleRule();
    CheckDlgButton(hWnd, kIdDrawFrame, drawFrame ? BST_CHECKED : BST_UNCHECKED);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    switch (id) {
    case IDOK:
    case 6: OnOK(); return true;
    case IDCANCEL:
    case 8: OnCancel(); return true;
    case kIdProjection:
      if (code == CBN_SELCHANGE) {
        const int index = Selection(hWnd, kIdProjection);
        // CB_GETCURSEL gives -1 without a selection; the camera then keeps its projection.
        if (index >= 0)
          preview.camera.kind = index;
        // The true-scale box depends on the projection, so it is updated with each change of
        // projection or scene.
        TrueScaleRule();
        Redraw();
      }
      return true;
    case kIdScene:
      if (code == CBN_SELCHANGE)
        SceneChanged();
      TrueScaleRule();
      return true;
    case kIdEdit:
      // A successful edit closes the form with its own result, and the choices made in the form
      // are not copied to the frame.
      if (EditImageExternally(hWnd, frame))
        EndDialog(kIdEdit);
      return true;
    case kIdDrawFrame: drawFrame = Checked(hWnd, kIdDrawFrame); return true;
    case kIdOglInfo: ShowOffscreenGlInfo(hWnd); return true;
    case kIdResolution:
      if (AskResolution())
        FitPreview();
      return true;
    default: return cDlg::OnCommand(id, code, control);
    }
  }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // The text is copied into the control while the message is handled; its address is not kept.
    if (message == kStatusTextMessage) {
      if (lParam)
        SetDlgItemText(hWnd, kIdStatus, reinterpret_cast<const char *>(lParam));
      return true;
    }
    if (message != kShowFrameMessage)
      return cDlg::OnMessage(message, wParam, lParam);
    // Without a picture size there is nothing to read or draw, but the message still counts as
    // handled.
    if (size.width <= 0 || size.height <= 0)
      return true;
    if (wParam) {
      const auto *image = reinterpret_cast<const cHdrImage *>(lParam);
      // Detached first, so a failed conversion does not leave the preview attached. On success the
      // image stays on show until Redraw detaches it.
      preview.attached = nullptr;
      if (image && FromHdrImage(*image))
        preview.attached = &picture;
    } else {
      // Reads from whichever context is current when the message arrives, so it has to come before
      // DrawPicture, which switches to the preview's context.
      ReadCurrentFrame();
    }
    preview.DrawPicture(picture);
    UpdateWindow(hWnd);
    return true;
  }

  void OnOK() override
  {
    const int projection = Selection(hWnd, kIdProjection);
    const int type = Selection(hWnd, kIdType);
    // The photographic type is refused for any projection after the first entry, and the form
    // stays open for another choice.
    if (projection > 0 && type == kRenderPhotographic) {
      myError(kPerspectiveOnlyString);
      return;
    }
    if (!RenderBitmap()) {
      // The run function treats this result like a cancel and copies nothing back.
      EndDialog(2);
      return;
    }
    // True scale applies to a new element with a projection other than the first; the box may
    // still be ticked while disabled, so all conditions are checked again here.
    trueScale = newElement && projection > 0 && Checked(hWnd, kIdTrueScale);
    EndDialog(1);
  }

  // Renders the chosen page into the picture by the selected type; false when nothing was rendered.
  bool RenderBitmap()
  {
    cWaitCursor wait;
    // A missing selection, -1, counts as the first entry, here and for the quality.
    renderType = std::max(Selection(hWnd, kIdType), 0);
    quality = std::max(Selection(hWnd, kIdQuality), 0);
    FrameRenderRequest request;
    request.renderType = renderType;
    request.quality = quality;
    request.size = size;
    request.largestSide = largestSide;
    request.camera = &preview.camera;
    cGraphPage3D *page = Page3DNamed(pageName);
    // Without the named page the preview's own lists are rendered.
    request.mainList = page ? &page->MainList() : &preview.MainList();
    request.auxList = page ? &page->AuxList() : &preview.AuxList();
    request.pageName = pageName;
    request.window = hWnd;
    request.frame = &frame;
    FrameRenderers renderers = InstalledFrameRenderers();
    // Owns the wait object for the whole render, since the renderers receive a bare pointer to it.
    // Without an installed factory that pointer is null.
    std::unique_ptr<cLitRenderWait> litWait;
    if (const StoppableTaskWaitFactory &factory = InstalledStoppableTaskWait())
      litWait = factory();
    renderers.lit.wait = litWait.get();
    if (!renderers.notice)
      renderers.notice = [](const std::string &text) { myNotaMsg("%s", text.c_str()); };
    // The frame messages read pixels with this member while the render runs, so it is limited
    // first. Afterwards the size and quality left in the request replace the form's values.
    size = ClampImageSize(size, largestSide);
    const bool rendered = RenderFrameBitmap(request, renderers, picture);
    size = request.size;
    quality = request.quality;
    return rendered;
  }

  // A reference to the caller's frame, which must outlive the dialog.
  cAtom2DView3D &frame;
  bool newElement;
  double viewScale;
  bool trueScale = false, drawFrame = true;
  int32_t renderType = 0, quality = 0;
  FrameImageSize size;
  // Holds until CreatePreview has asked the OpenGL context for its limit.
  int32_t largestSide = 4096;
  std::string pageName;
  cGraphPage3D_Ex preview;
  cDIB32 picture; // blue, green, red, alpha, top row first

private:
  // Puts the preview window in place of the dialog's placeholder and learns from its context how
  // large a picture may be.
  void CreatePreview()
  {
    HWND placeholder = GetDlgItem(hWnd, kIdPreview);
    RECT client{0, 0, 0, 0};
    GetClientRect(placeholder, &client);
    POINT corner{0, 0};
    // The placeholder's corner is converted to the dialog's coordinates because the preview is
    // created as a child of the dialog.
    MapWindowPoints(placeholder, hWnd, &corner, 1);
    area = {corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    preview.statusWindow = GetDlgItem(hWnd, kIdStatus);
    preview.SetColourFlag(true);
    const cVIEW_PARAM3D camera = preview.camera; // the new page window starts with its own
    const bool created = preview.CreatePreviewWindow(hWnd, area);
    preview.camera = camera;
    // On failure the placeholder stays visible and the default size limit remains.
    if (!created)
      return;
    ShowWindow(placeholder, SW_HIDE);
    ShowWindow(preview.hWnd, SW_SHOW);
    {
      // The inner block restores the previous context before the preview is fitted. If the
      // preview's context cannot be made current, the limit asked with 0 becomes 256; a texture
      // limit of 16384 becomes 8192.
      cGlContext kept;
      GLint most = 0;
      if (preview.MakeCurrent())
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
      largestSide = LargestFrameImageSide(most);
    }
    FitPreview();
  }

  // Gives the preview the picture's aspect. In an area of 400 x 300 a 1200 x 600 picture gets 400
  // x 200, and a 600 x 1200 one gets 150 x 300. Without a size it fills the area.
  void FitPreview()
  {
    if (!preview.hWnd)
      return;
    const int W = std::max<int>(area.right - area.left, 1), H = std::max<int>(area.bottom - area.top, 1);
    int w = W, h = H;
    if (size.width > 0 && size.height > 0) {
      const double aspect = double(size.width) / size.height;
      if (aspect > 1)
        h = std::max(1, int(W / aspect + 0.5));
      else
        w = std::max(1, int(H * aspect + 0.5));
    }
    MoveWindow(preview.hWnd, area.left, area.top, w, h, true);
    Redraw();
  }

  // Detaches a ray-trace image first; otherwise the repaint would show that image again instead of
  // the scene.
  void Redraw()
  {
    preview.attached = nullptr;
    preview.ShowAgain();
  }

  void SceneChanged()
  {
    const int line = Selection(hWnd, kIdScene);
    char name[64] = {};
    if (line >= 0)
      SendDlgItemMessage(hWnd, kIdScene, CB_GETLBTEXT, WPARAM(line), reinterpret_cast<LPARAM>(name));
    pageName = name;
    preview.source = Page3DNamed(pageName);
    // Takes a copy of the page's camera, so choosing another projection here does not change the
    // page. The projection list has to follow, as the new camera may be of another kind.
    if (preview.source)
      preview.camera = preview.source->camera;
    SendDlgItemMessage(hWnd, kIdProjection, CB_SETCURSEL, WPARAM(std::max(preview.camera.kind, 0)), 0);
    Redraw();
  }

  // Enabled for a new element whose projection is not the first entry.
  void TrueScaleRule() { EnableWindow(GetDlgItem(hWnd, kIdTrueScale), newElement && Selection(hWnd, kIdProjection) > 0); }

  // The resolution is worked out from the size each time rather than stored, so the two cannot
  // disagree. A size of 0 x 0 gives 0.
  int32_t ComputeDpi() const
  {
    double placement[6];
    PlacementOf(frame, placement);
    return FrameDpiOfSize(size, viewScale, placement);
  }

  void ShowSize()
  {
    char text[64];
    std::snprintf(text, sizeof text, "%d", ComputeDpi());
    SetDlgItemText(hWnd, kIdDpi, text);
    std::snprintf(text, sizeof text, "%d x %d", size.width, size.height);
    SetDlgItemText(hWnd, kIdSize, text);
  }

  // Asks for a resolution and turns it into a picture size; false when the box is cancelled, with
  // the size unchanged.
  bool AskResolution()
  {
    const std::string label = GetDlgItemTextString(hWnd, kIdResolution);
    char prompt[300];
    std::snprintf(prompt, sizeof prompt, "%s (%d)", label.c_str(), 120);
    cDlgInput box;
    box.owner = hWnd;
    box.mode = cDlgInput::kInteger;
    box.integer = ComputeDpi();
    box.value = std::to_string(box.integer);
    if (!box.DoModal(prompt, label.c_str()))
      return false;
    double placement[6];
    PlacementOf(frame, placement);
    size = ClampImageSize(FrameSizeAtDpi(box.integer, viewScale, placement), largestSide);
    // Keeps the resolution the limited size really has, not the one typed. For a frame of 10 x 5
    // inches and a largest side of 4096, typing 1000 gives 4096 x 2048, and 410 is kept.
    ProgramSettings().bmp32Resolution = ComputeDpi();
    ShowSize();
    return true;
  }

  void ReadCurrentFrame()
  {
    cDIB32 read;
    // The new pixels go into a separate image, so a failed allocation leaves the last picture
    // intact.
    if (!read.Create(size.width, size.height))
      return;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, size.width, size.height, GL_BGRA, GL_UNSIGNED_BYTE, read.Pixels());
    // glReadPixels delivers the bottom row first, while the picture is kept top row first.
    read.FlipVertical();
    picture = std::move(read);
  }

  bool FromHdrImage(const cHdrImage &image)
  {
    cDIBDC dib;
    return image.ToDIB(dib, false) && CopyDibTo32(dib, picture);
  }

  RECT area{0, 0, 1, 1};
};

// The frame's picture as a 32-bit one (top row first): the dialog starts with it, so that a render
// that draws nothing (the render-mix form cancelled) leaves the frame's picture as it was.
bool DecodeFramePicture(const cAtom2DView3D &frame, cDIB32 &picture)
{
  mdlt::cJpegPicture decoded;
  // The picture is created only after the JPEG has been decoded, so missing or unreadable data
  // leaves it untouched.
  if (frame.image.Length() == 0 ||
      !mdlt::DecodeJpeg(frame.image.Bytes().data(), frame.image.Bytes().size(), decoded) ||
      !picture.Create(decoded.width, decoded.height))
    return false;
  // Rows of 3-byte pixels are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes of
  // pixels and 16 of row.
  const size_t stride = (size_t(decoded.width) * 3 + 3) / 4 * 4;
  for (int y = 0; y < decoded.height; ++y) {
    // The decoded rows run from bottom to top, so the top row of the picture is read from the end
    // of the data.
    const uint8_t *row = decoded.dib.data() + size_t(decoded.height - 1 - y) * stride;
    uint8_t *out = picture.Pixels() + size_t(y) * size_t(picture.RowBytes());
    for (int x = 0; x < decoded.width; ++x) {
      std::memcpy(out + 4 * x, row + 3 * x, 3);
      // JPEG has no alpha, so each pixel is made opaque.
      out[4 * x + 3] = 255;
    }
  }
  return true;
}

// Gives 1 when the parent window is not a 2D page, and then model units count as millimetres of
// paper.
double ViewScaleOf(HWND parent)
{
  auto *page = dynamic_cast<cGraphPage2D *>(WinMapFind(parent));
  return page ? page->GetScale() : 1.0;
}

// Connects the 2D picture elements to the dialogs of this program; the parent arrives as an
// untyped pointer and is a window handle.
class cFramePictureDialogs : public cPicture2DDialogs {
public:
  // The bitmap's form; "&Editer l'image" opens the picture in the outside image editor.
  bool EditBitmap(void *parent, cAtomBmp2D &bitmap) override
  {
    return RunBitmapForm(bitmap, [parent](cAtomBmp2D &edited) { EditImageExternally(static_cast<HWND>(parent), edited); });
  }
  int32_t RenderFrame(void *parent, cAtom2DView3D &frame, bool newElement) override
  {
    return RunFrameRenderDialog(static_cast<HWND>(parent), frame, newElement);
  }
};

} // namespace

// Returns 0 when nothing was accepted, 1 after a render or an outside edit, and 2 after a render
// for which true scale was chosen.
int32_t RunFrameRenderDialog(HWND parent, cAtom2DView3D &frame, bool newElement)
{
  EnsureRenderResources();
  EnsureSceneResources();
  cGlContext keep; // the caller's context, drawing mode and attributes come back on every exit
  cRenderDlg dialog(frame, newElement, ViewScaleOf(parent));
  dialog.size = FrameImageSizeOfPicture(frame.image.Bytes().data(), frame.image.Bytes().size());
  DecodeFramePicture(frame, dialog.picture);
  if (!frame.pageName.empty())
    dialog.pageName = mdlt::Utf8FirstCharacters(frame.pageName, 64);
  // These two types are used with a perspective camera, so the kind is set before the preview
  // takes a copy of the camera.
  if ((frame.renderType == kRenderPhotographic || frame.renderType == kRenderArchitectural) &&
      frame.camera.kind != kViewPerspective)
    frame.camera.kind = kViewPerspective;
  // A new frame starts with the quality, type, border and resolution saved after the last accepted
  // render. An existing one keeps its own settings and the size of its stored picture.
  if (newElement) {
    int32_t value = 0;
    if (RegReadBinary("BMP32-QUALITY", &value, sizeof value))
      frame.renderQuality = value;
    if (RegReadBinary("BMP32-RENDERTYPE", &value, sizeof value))
      frame.renderType = value;
    // Starts from the frame's own border flag, which serves as the default when the registry is
    // read.
    uint8_t drawFrame = frame.flags & cAtomBmp2D::kBorder;
    RegReadBinary("BMP32-DRAWCADRE", &drawFrame, sizeof drawFrame);
    frame.flags = drawFrame ? cAtomBmp2D::kBorder : 0;
    double placement[6];
    PlacementOf(frame, placement);
    // The size the picture will have (its sides rounded up to a multiple of 4), as an edit of
    // the frame shows it later.
    dialog.size = ClampImageSize(FrameSizeAtDpi(ProgramSettings().bmp32Resolution, dialog.viewScale, placement),
                                 dialog.largestSide);
  }
  // Copied after the block above, which may have replaced the frame's values with the saved ones.
  dialog.drawFrame = frame.flags & cAtomBmp2D::kBorder;
  dialog.renderType = frame.renderType;
  dialog.quality = frame.renderQuality;
  cPageMainWindow *main = PageMainWindow();
  const intptr_t ended =
      dialog.DoModal(kFrameRenderDialog, parent ? parent : main ? main->MainWindow() : nullptr);
  // The editor worked on the frame's picture directly, so there is nothing to encode or copy.
  if (ended == kIdEdit)
    return 1;
  if (ended != 1)
    return 0;
  if (parent)
    SetFocus(parent);
  frame.camera = dialog.preview.camera;
  frame.renderType = dialog.renderType;
  frame.renderQuality = dialog.quality;
  frame.flags = dialog.drawFrame ? cAtomBmp2D::kBorder : 0;
  frame.pageName = dialog.pageName.substr(0, cAtom2DView3D::kPageNameMax);
  const cDIB32 &picture = dialog.picture;
  // The negative height marks the rows as running from top to bottom, as in a Windows bitmap
  // header. An empty picture is not handed to the encoder.
  if (picture.Width() < 1 ||
      !frame.image.EncodeRGB(picture.Width(), -picture.Height(), picture.Pixels(), true))
    myErrorMsg("Not enought reserved memory : Cannot encode jpg\nPlease use a lower resolution.");
  // Saved only on this path, so a cancelled form does not change the defaults of the next new
  // frame.
  RegWriteBinary("BMP32-QUALITY", &dialog.quality, sizeof dialog.quality);
  RegWriteBinary("BMP32-RENDERTYPE", &dialog.renderType, sizeof dialog.renderType);
  const int32_t dpi = ProgramSettings().bmp32Resolution;
  RegWriteBinary("BMP32-RESOLUTION", &dpi, sizeof dpi);
  const uint8_t drawFrame = dialog.drawFrame ? 1 : 0;
  RegWriteBinary("BMP32-DRAWCADRE", &drawFrame, sizeof drawFrame);
  return dialog.trueScale ? 2 : 1;
}

void InstallFrameRenderDialog()
{
  // Static because its address is handed over and has to stay valid after this function returns.
  static cFramePictureDialogs dialogs;
  SetPicture2DDialogs(&dialogs);
}
