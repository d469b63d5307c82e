// Elements that include another page's scene (the link view of 3D pages), as every walker of a
// page's lists sees them: the page iterator, the drawing passes, point enumeration and extents.
#pragma once

#include <memory>
#include <vector>

class cAtom;
class cAtomList;

// The scene of a page as others may hold it: a weak handle on the page's main list. The page keeps
// the one strong reference (cSceneAnchor) and drops it when it closes, so every handle expires.
using cSceneHandle = std::weak_ptr<cAtomList>;

// The strong side of the handles: made by a page over its own main list (not owned: dropping the
// anchor never deletes the list).
class cSceneAnchor {
public:
  explicit cSceneAnchor(cAtomList &scene);
  cSceneHandle Handle() const { return anchor; }
  // Every handle taken so far expires; Handle() answers expired handles from then on.
  void Close() { anchor.reset(); }

private:
  std::shared_ptr<cAtomList> anchor;
};

// Implemented by the elements that include a scene.
class cSceneLink {
public:
  virtual ~cSceneLink() = default;
  // The included scene, or null while unlinked (never linked, or its page has closed).
  virtual cAtomList *LinkedScene() const = 0;
};

// The scene `element` includes, or null when it includes none (another kind, or unlinked).
cAtomList *LinkedSceneOf(const cAtom *element);

// Marks a scene as being walked for as long as it lives, so that a walk meeting a link to a scene
// it is already inside adds nothing: pages that include themselves or each other never recurse
// without end. User-interface thread only (the set of scenes under way is process-wide).
class cSceneWalkScope {
public:
  explicit cSceneWalkScope(const cAtomList *scene);
  ~cSceneWalkScope();
  cSceneWalkScope(const cSceneWalkScope &) = delete;
  cSceneWalkScope &operator=(const cSceneWalkScope &) = delete;
  // False when the scene was already being walked (then this scope marks nothing).
  bool Entered() const { return entered; }

  // True while some walk is inside `scene`.
  static bool IsWalking(const cAtomList *scene);

private:
  const cAtomList *scene;
  bool entered;
};
