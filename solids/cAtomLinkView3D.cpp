// The link-view element: a weak link to another page's scene.
#include "cAtomLinkView3D.h"

#include "AtomTypes.h"
#include "PageMainWindow.h"
#include "cGraphPage.h"
#include "cAtomList.h"
#include "cVirtualArc.h"

// Hands the call to the linked scene's own EnumPoints. The scope object marks that scene as being
// walked and has to live until the call returns; when it reports no entry, the scene is already
// being walked and the recursion ends here.
void cAtomLinkView3D::EnumPoints()
{
  cAtomList *linked = LinkedScene();
  if (!linked)
    return;
  cSceneWalkScope walk(linked);
  if (walk.Entered())
    linked->EnumPoints();
}

// Works like EnumPoints; the outer matrix is passed on unchanged, so the linked scene is measured
// where it stands, with no placement of its own.
void cAtomLinkView3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  cAtomList *linked = LinkedScene();
  if (!linked)
    return;
  cSceneWalkScope walk(linked);
  if (walk.Entered())
    linked->ExtentPoints(outer, box);
}

bool cAtomLinkView3D::Save(cVirtualArc &arc)
{
  return SaveHeader(arc) && material.Save(arc) && arc.WriteValue<int32_t>(kRecordVersion) &&
         arc.WriteValue(reserved[0]) && arc.WriteValue(reserved[1]) && arc.WriteValue(reserved[2]);
}

bool cAtomLinkView3D::Load(cVirtualArc &arc)
{
  int32_t version = 0;
  // The version is read to keep the stream in step but is not tested.
  return LoadHeader(arc) && material.Load(arc) && arc.ReadValue(version) && arc.ReadValue(reserved[0]) &&
         arc.ReadValue(reserved[1]) && arc.ReadValue(reserved[2]);
}

cAtom *cAtomLinkView3D::Clone() const
{
  // The copy gets the same weak handle, so it is linked at once without a new search by name and
  // does not keep the scene alive.
  auto *copy = new cAtomLinkView3D(scene);
  copy->CopyHeader(*this);
  copy->material.Assign(material);
  for (int i = 0; i < 3; ++i)
    copy->reserved[i] = reserved[i];
  return copy;
}

// Entries of other kinds are skipped. A null name or an empty findScene gives an empty handle,
// which also drops an earlier link.
int ResolveLinkViews(cAtomList &auxList, const SceneByPageName &findScene)
{
  int unlinked = 0;
  for (cAtom *e = auxList.First(); e; e = e->next) {
    auto *link = dynamic_cast<cAtomLinkView3D *>(e);
    if (!link)
      continue;
    link->Link(findScene && link->Name() ? findScene(link->Name()) : cSceneHandle());
    const bool linked = link->IsLinked();
    link->Select(!linked);
    unlinked += linked ? 0 : 1;
  }
  // Set even when no link changed, because selection states may have been rewritten.
  auxList.modified = true;
  return unlinked;
}

int ResolveAllLinkViews()
{
  cPageMainWindow *main = PageMainWindow();
  if (!main)
    return 0;
  int unlinked = 0;
  for (int i = 0; i < main->PageCount(); ++i) {
    auto *page = dynamic_cast<cGraphPage *>(main->PageAt(i));
    if (page && page->GetKind() == kPageKind3D)
      unlinked += ResolveLinkViews(page->AuxList(), SceneOfPage3D);
  }
  return unlinked;
}

void RegisterLinkView3D()
{
  // The factory makes an unlinked element; ResolveLinkViews connects it later.
  RegisterAtomClass(ATOM_LINKVIEW3D, [] { return static_cast<cAtom *>(new cAtomLinkView3D); });
}
