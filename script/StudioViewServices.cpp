#include "StudioViewServices.h"

#include "AtomHandles.h"
#include "cAtom.h"
#include "cGraphPageLibraryPreview.h"
#include "cMatrix3D.h"
#include "cView2D.h"
#include "cView3D.h"

namespace {

template <class Page> Page *PageOf(HWND page)
{
  return page ? dynamic_cast<Page *>(WinMapFind(page)) : nullptr;
}

} // namespace

std::array<double, 3> cStudioViewServices::ViewPoint(HWND page)
{
  if (cGraphPage3D *page3 = PageOf<cGraphPage3D>(page))
    return {page3->camera.eye[0], page3->camera.eye[1], page3->camera.eye[2]};
  return {0, 0, 0};
}

void cStudioViewServices::SetViewRotation(HWND page, double x, double y, double z)
{
  cGraphPage3D *page3 = PageOf<cGraphPage3D>(page);
  if (!page3)
    return;
  cMatrix3D rotation;
  Matrix3DRotateY(rotation, y);
  Matrix3DRotateX(rotation, x);
  Matrix3DRotateZ(rotation, z);
  page3->camera.rotation = rotation;
}

bool cStudioViewServices::PlaceAtom(HWND page, cAtom *element)
{
  // Only a free element is placed: one a list holds would be linked twice.
  if (!element || IsAtomHeld(element))
    return false;
  if (cView2D *view2 = PageOf<cView2D>(page)) {
    if (view2->MainList().LinkRefusal(element))
      return false;
    view2->PlaceAtom(element, 0);
    return true;
  }
  cView3D *view3 = PageOf<cView3D>(page);
  if (!view3 || view3->MainList().LinkRefusal(element))
    return false;
  // The element's own turn is dropped, then it is turned to the direction frame (when in use)
  // and moved to the last construction point, or to the cursor without points.
  element->roty = 0;
  cMatrix3D m;
  if (view3->points.frameSet)
    Matrix3DMultiply(m, view3->points.axes);
  const cConstruct3D &points = view3->points;
  if (points.count > 0) {
    const cVertex3D &last = points.points[points.count - 1];
    Matrix3DTranslate(m, last.x, last.y, last.z);
  } else {
    Matrix3DTranslate(m, view3->cursor[0], view3->cursor[1], view3->cursor[2]);
  }
  element->Transform3D(m);
  return view3->AddAtom(element);
}

bool cStudioViewServices::IsPreviewPage(HWND page) { return LibraryPreviewOf(page) != nullptr; }

bool cStudioViewServices::PrintsBorder(HWND page)
{
  const cGraphPage2D *page2 = PageOf<cGraphPage2D>(page);
  return page2 && page2->view.frameVisible;
}

void InstallStudioViewServices()
{
  static cStudioViewServices services;
  SetScriptViewServices(&services);
}
