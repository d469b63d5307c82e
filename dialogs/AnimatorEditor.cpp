/*
 * Links the object animation dialog to an animator element: the installed callback wraps the
 * element in an adapter, runs the dialog on it and reports whether anything changed.
 */
#include "AnimatorEditor.h"

#include "CameraPathRecorder.h"
#include "cAtomAnimator3D.h"

namespace {

// The dialog's view of one animator element.
class cAnimatorElementOps final : public cAnimatorOps {
public:
  explicit cAnimatorElementOps(cAtomAnimator3D &animator) : animator(animator) {}
  int32_t KeyCount() override { return animator.KeyCount(); }
  void AddKey() override { animator.AddKey(); }
  bool GetKey(int32_t n, cMatrix3D &out) override { return animator.GetKey(n, out); }
  void ClearKeys() override { animator.ClearKeys(); }
  void BakeTransform() override { animator.BakeTransform(); }
  void SetProgress(float x) override { animator.SetProgress(x); }
  // This and the accessors below return references, so what the dialog writes lands in the element
  // at once.
  cMatrix3D &Base() override { return animator.base; }
  cMatrix3D &Position() override { return animator.position; }
  float &Duration() override { return animator.duration; }
  int32_t &StartView() override { return animator.startView; }

private:
  // Borrowed, not owned: the element must outlive the adapter.
  cAtomAnimator3D &animator;
};

} // namespace

void InstallAnimatorEditor()
{
  // Nothing is captured, so the callback depends only on its arguments.
  SetAnimatorEditor([](cAtomAnimator3D &animator, void *parentWindow) -> int32_t {
    cAnimatorElementOps ops(animator);
    const bool changed = RunObjectAnimationDialog(ops, static_cast<HWND>(parentWindow));
    if (changed)
      animator.modified = true; // its box is measured again
    return changed ? 1 : 0;
  });
}
