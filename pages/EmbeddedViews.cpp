// The graphic views embedded in dialogs.
#include "EmbeddedViews.h"

#include "LongTask.h"

#include "PageMainWindow.h"
#include "ProgramSettings.h"
#include "WinGl.h"
#include "WinWindow.h"
#include "cGlContext.h"
#include "cGraphPage2D.h"
#include "cGraphPage3D.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

// A page embedded in a dialog is drawn again at each paint: nothing else tells it that its
// dialog was shown, uncovered or resized.
template <class Page> class cEmbeddedView : public Page {
public:
  void OnPaint(HDC device) override
  {
    // While a worker holds drawing, the page's own paint shows the kept picture.
    if (!this->hWnd || WorkerHoldsDrawing() || !this->MakeCurrent()) {
      Page::OnPaint(device);
      return;
    }
    RECT client{0, 0, 1, 1};
    GetClientRect(this->hWnd, &client);
    glViewport(0, 0, std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
    cProgramSettings &settings = ProgramSettings();
    const bool printing = settings.printing;
    settings.printing = false;
    this->SetRenderState();
    this->ApplyView();
    this->Render();
    settings.printing = printing;
    this->glContext->SwapBuffers();
  }
};

template <class Page> LRESULT EmbeddedViewProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  cWin *bound = WinMapFind(h);
  if (!bound) {
    if (message == WM_NCDESTROY)
      return 0;
    WinMapCreating = new cEmbeddedView<Page>;
    bound = WinMapCreating;
  }
  switch (message) {
  case WM_LBUTTONDOWN: SetFocus(h); return 0;
  case WM_NCDESTROY: {
    WndProcCommon(h, message, wParam, lParam); // unbinds the window
    delete bound;
    if (cPageMainWindow *main = PageMainWindow())
      if (cPageWin *active = main->PageAt(main->CurrentTab()))
        active->RefreshView();
    return 0;
  }
  default: return WndProcCommon(h, message, wParam, lParam);
  }
}

} // namespace

void RegisterEmbeddedViewClasses()
{
  if (!IsWindowClassRegistered(kEmbeddedView3DClass))
    RegisterWindowClass(kEmbeddedView3DClass, EmbeddedViewProc<cGraphPage3D>);
  if (!IsWindowClassRegistered(kEmbeddedView2DClass))
    RegisterWindowClass(kEmbeddedView2DClass, EmbeddedViewProc<cGraphPage2D>);
}
