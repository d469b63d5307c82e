// LINKVIEW3D: includes the scene of another 3D page in the page that holds it (in its auxiliary
// list). It draws nothing itself: the page walks (cIteratorListAux) draw, render and export the
// included scene; the element forwards points and extents to it so that snapping and camera
// fitting see it. The link is a weak handle on the other page's main list: it never owns the
// scene and reads as unlinked once that page has closed; after a document is read or a page
// renamed, the link views are linked again by their names (ResolveLinkViews).
#pragma once

#include "SceneLink.h"
#include "cAtom3D.h"

#include <functional>

class cAtomList;

class cAtomLinkView3D : public cAtom3D, public cSceneLink {
public:
  static constexpr int32_t kRecordVersion = 100; // written; any version is read

  cAtomLinkView3D() = default;
  explicit cAtomLinkView3D(cSceneHandle scene) : scene(std::move(scene)) {}

  int32_t TypeId() const override { return ATOM_LINKVIEW3D; }
  void Dump() override {}
  // Nothing: the page walks draw the included scene.
  void Draw(uint32_t) override {}
  // The linked scene's points and extent; nothing while unlinked, and nothing when the walk is
  // already inside that scene (pages including themselves or each other).
  void EnumPoints() override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  void Transform3D(const cMatrix3D &) override {}
  void TransformAll(const cMatrix3D &) override {}
  // Header, material record, int32 version, three reserved floats.
  bool Save(cVirtualArc &arc) override;
  // Fails only on a short read or a bad material record.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  bool CanModify(int32_t, intptr_t) override { return false; }
  int32_t Edit(void *, void *) override { return 0; }
  // Same header, material, reserved floats and link.
  cAtom *Clone() const override;

  cAtomList *LinkedScene() const override { return scene.lock().get(); }
  void Link(cSceneHandle handle) { scene = std::move(handle); }
  bool IsLinked() const { return !scene.expired(); }

  float reserved[3] = {0, 0, 0};

private:
  cSceneHandle scene;
};

// The scene of the 3D page of a name (ignoring case), or an empty handle when there is none.
using SceneByPageName = std::function<cSceneHandle(const char *name)>;

// Links every link view of `auxList` to the scene of the page named like it; one whose page is
// missing stays unlinked and comes up selected (the others unselected). Answers the number left
// unlinked.
int ResolveLinkViews(cAtomList &auxList, const SceneByPageName &findScene);

// ResolveLinkViews on the auxiliary list of every 3D page of the main window, by the names of its
// tabs (after a document is read and after a page is renamed). Answers the number left unlinked.
int ResolveAllLinkViews();

// Registers the LINKVIEW3D kind with the element stream.
void RegisterLinkView3D();
