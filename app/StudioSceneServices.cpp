// The studio's 3D pages as the 2D frames and scenes of the drawing layer reach them.
#include "StudioSceneServices.h"

#include "MainWin.h"
#include "OffscreenRender.h"
#include "PageMainWindow.h"
#include "SceneRenderDialogs.h"
#include "TraceOutput.h"
#include "WinApp.h"
#include "cAtomList.h"
#include "cGlMacro.h"
#include "cGraphPage3D.h"
#include "cIteratorListAux.h"
#include "cOglScene2D.h"

namespace {

// The open 3D page of that tab name, or null.
cGraphPage3D *Page3D(const std::string &name)
{
  cPageMainWindow *main = PageMainWindow();
  // Without a main window, or for an empty name, the answer is null, which the callers below take
  // as "no such page".
  if (!main || name.empty())
    return nullptr;
  // A page of that name but of another kind fails the cast and gives null too, just like an
  // unknown name.
  return dynamic_cast<cGraphPage3D *>(main->FindPageByName(name));
}

cMainWin *MainWindow() { return WinApp() ? WinApp()->Main() : nullptr; }

} // namespace

// ---- 3D pages by name ---------------------------------------------------------------------------

cAtomList *cStudioPage3DLookup::Find3DPageElements(const std::string &pageName)
{
  cGraphPage3D *page = Page3D(pageName);
  // The address is that of the page's own list, so it must not be kept beyond the page's life.
  return page ? &page->MainList() : nullptr;
}

void cStudioPage3DLookup::NoteLastPicked3DPoint(const float point[3])
{
  // The three floats are copied, so the caller's array need not outlive the call; a later pick
  // replaces them.
  lastPicked = std::array<float, 3>{point[0], point[1], point[2]};
}

// ---- scenes -------------------------------------------------------------------------------------

std::unique_ptr<cSceneMacro> cStudioSceneServices::NewMacro() { return std::make_unique<cGlMacro>(); }

bool cStudioSceneServices::HasPage3D(const std::string &name) { return Page3D(name) != nullptr; }

void cStudioSceneServices::ForEachSceneElement(const std::string &name, const std::function<void(cAtom &)> &visit)
{
  cGraphPage3D *page = Page3D(name);
  if (!page)
    return;
  // The walk takes in the auxiliary list as well, which ForEachMainElement leaves out.
  cIteratorGraphPage walk(page->MainList(), page->AuxList());
  for (cAtom *element = walk.First(); element; element = walk.Next())
    visit(*element);
}

void cStudioSceneServices::ForEachMainElement(const std::string &name, const std::function<void(cAtom &)> &visit)
{
  cGraphPage3D *page = Page3D(name);
  if (!page)
    return;
  // The link is read after the visit, so the visitor must not delete the element it is given.
  for (cAtom *element = page->MainList().First(); element; element = element->next)
    visit(*element);
}

void cStudioSceneServices::DrawElementNumbers(const std::string &name)
{
  if (cGraphPage3D *page = Page3D(name))
    page->DrawElementNumbers();
}

bool cStudioSceneServices::SharedGlMakeCurrent(int32_t width, int32_t height)
{
  cMainWin *main = MainWindow();
  return main && main->SharedGlMakeCurrent(width, height);
}

bool cStudioSceneServices::RenderViewInto(cOglScene2D &element, int32_t width, int32_t height, int32_t style)
{
  // The leading :: reaches the free function, which this method's own name would otherwise hide.
  return ::RenderViewInto(false, &element, width, height, style);
}

// Passing true while idle returns false; handing that false back afterwards restores the earlier
// state, so nested renders keep the outer one's flag. Without a main window nothing is stored.
bool cStudioSceneServices::ExchangeRenderBusy(bool busy)
{
  cMainWin *main = MainWindow();
  if (!main)
    return false;
  const bool was = main->busy;
  main->busy = busy;
  return was;
}

int32_t cStudioSceneServices::EditScene(cOglScene2D &element, void *parentWindow)
{
  return RunRenderVectDialog(element, static_cast<HWND>(parentWindow), false);
}

// ---- installation -------------------------------------------------------------------------------

cStudioPage3DLookup &StudioPage3DLookup()
{
  static cStudioPage3DLookup lookup;
  return lookup;
}

void InstallStudioSceneServices()
{
  // Static, because the registered pointer must stay valid after this function returns.
  static cStudioSceneServices services;
  SetSceneServices(&services);
  SetPage3DLookup(&StudioPage3DLookup());
}
