// The renderers as the studio reaches them: the 3D view's photographic render and panorama, the
// rendered-picture viewer with its placing on the active 2D page, the frame renderers of "Rendu
// Bitmap", and the OpenGL report.
#include "StudioRender.h"

#include "FrameRenderDialog.h"
#include "FrameRenderDispatch.h"
#include "LitRenderSeam.h"
#include "MainCommands.h"
#include "MainWin.h"
#include "OglInfoDialog.h"
#include "RenderViewer.h"
#include "TraceOutput.h"
#include "View3DRenderServices.h"
#include "WinApp.h"
#include "XmlRenderExport.h"
#include "cGraphPage.h"
#include "cView2D.h"

namespace {

// Null until the application and its main window exist, so each caller tests it. The slot is
// looked up anew at each use and not kept.
cRendererSlot *RendererSlot()
{
  cWinApp *app = WinApp();
  return app && app->Main() ? &app->Main()->RendererSlot() : nullptr;
}

class cStudioRenderServices : public cView3DRenderServices {
public:
  bool TracerRunning() override
  {
    cRendererSlot *slot = RendererSlot();
    return slot && IsChildProcessRunning(*slot);
  }
  // Without a slot there is nothing to stop, which counts as success.
  bool StopTracer() override
  {
    cRendererSlot *slot = RendererSlot();
    return !slot || TerminateChildProcess(*slot);
  }
  bool EditPhotoSettings(HWND view, uint32_t &flags, double &lightFactor, double &ambient, double &gamma) override
  {
    return EditPhotonRenderSettings(view, flags, lightFactor, ambient, gamma);
  }
  // Does nothing when there is no slot to hold the tracer process.
  void ExportAndStartTracer(HWND view, cAtomList &mainList, cAtomList &auxList, const cVIEW_PARAM3D &camera,
                            uint32_t flags, int width, int height, double ambient, double lightFactor,
                            double gamma) override
  {
    if (cRendererSlot *slot = RendererSlot())
      RunXmlRenderExport(view, &mainList, &auxList, camera, flags, width, height, ambient, lightFactor, gamma, *slot);
  }
  bool LitRender(HWND view, const cVIEW_PARAM3D &camera, cAtomList &mainList, cAtomList &auxList,
                 bool finalRender) override
  {
    // The renderer is a replaceable function that may be empty; the call then fails with a trace
    // line.
    if (!LitRenderer()) {
      TracePrintf("the lit render is not available\n");
      return false;
    }
    return LitRenderer()(view, camera, mainList, auxList, finalRender);
  }
};

// Null when there is no main window, no active page or a page of another kind. The cast is checked
// as well, so callers need only one null test.
cView2D *ActiveView2D()
{
  cWinApp *app = WinApp();
  cPageWin *page = app && app->Main() ? app->Main()->GetActivePage() : nullptr;
  if (!page || page->GetKind() != kPageKind2D)
    return nullptr;
  return dynamic_cast<cView2D *>(page);
}

class cStudioViewerHost : public cRenderViewerHost {
public:
  int PlacementPointCount() override
  {
    cView2D *view = ActiveView2D();
    // -1 means no active 2D page, as distinct from a page with 0 points.
    return view ? int(view->points.count) : -1;
  }
  bool PlacePicture(const std::string &path) override
  {
    cView2D *view = ActiveView2D();
    if (!view)
      return false;
    // The picture's path travels as the input text of the new element; a null element is reported
    // as failure.
    cView2DCreationInput input;
    input.text = path;
    return view->CreateElementFromPoints2D(ATOM_BMP2D, 0, input) != nullptr;
  }
};

} // namespace

// Both service objects are static because their addresses are handed over and used long after this
// function has returned.
void InstallStudioRender()
{
  static cStudioRenderServices services;
  SetView3DRenderServices(&services);
  static cStudioViewerHost host;
  SetRenderViewerHost(&host);
  InstallRenderViewer();
  // The renderers of a 3D-view frame's "Rendu Bitmap" (the outside tracer in the main window's slot).
  SetFrameRenderers(StudioFrameRenderers(RendererSlot));
  InstallMainCommandTarget(40182, [](cMainWin &main) {
    cPageWin *page = main.GetActivePage();
    if (!page)
      return false;
    // OpenGL answers queries only for a current context, so a graph page activates its own before
    // the report opens.
    if (auto *graph = dynamic_cast<cGraphPage *>(page))
      graph->ActivateGL();
    ShowOglInfo(main.hWnd, page->GetKind() == kPageKind3D ? "3D" : "2D");
    return false;
  });
}
