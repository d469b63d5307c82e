// Link views as walkers see them: scene handles, the lookup of a linked scene and the walk guard.
#include "SceneLink.h"

#include "cAtomList.h"

#include <algorithm>

namespace {
std::vector<const cAtomList *> &ScenesUnderWay()
{
  static std::vector<const cAtomList *> scenes;
  return scenes;
}
} // namespace

cSceneAnchor::cSceneAnchor(cAtomList &scene) : anchor(&scene, [](cAtomList *) { /* the page owns it */ }) {}

cAtomList *LinkedSceneOf(const cAtom *element)
{
  const auto *link = dynamic_cast<const cSceneLink *>(element);
  return link ? link->LinkedScene() : nullptr;
}

cSceneWalkScope::cSceneWalkScope(const cAtomList *scene) : scene(scene), entered(!IsWalking(scene))
{
  if (entered)
    ScenesUnderWay().push_back(scene);
}

cSceneWalkScope::~cSceneWalkScope()
{
  if (!entered)
    return;
  auto &scenes = ScenesUnderWay();
  // Scopes end in reverse order of their start; search from the back all the same.
  auto it = std::find(scenes.rbegin(), scenes.rend(), scene);
  if (it != scenes.rend())
    scenes.erase(std::next(it).base());
}

bool cSceneWalkScope::IsWalking(const cAtomList *scene)
{
  const auto &scenes = ScenesUnderWay();
  return std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
}
