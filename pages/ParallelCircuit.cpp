// The parallel circuit of construction points and its "Pointer" dialog.
#include "ParallelCircuit.h"

#include "PageDialogs.h"
#include "PolygonGeometry.h"
#include "WinMessages.h"
#include "cDlg.h"

#include <cmath>


// Bit 1: closed circuit, bit 2: add. Kept between runs of the dialog, which shows the last choices
// again.
int ParallelCircuitChoices = 0;

namespace {
constexpr float kTiny = 1.0f / 8388608.0f;

// The plane through `at` perpendicular to from -> to; false when the segment has no length.
bool PerpendicularPlane(const cVector3D &from, const cVector3D &to, const cVector3D &at, cPlane3D &P)
{
  const cVector3D n = to - from;
  // Written as a negated comparison so that a length that is not a number is refused too.
  if (!(n.Length() > kTiny))
    return false;
  // The normal is not scaled to length 1. From (0,0,0) to (2,0,0) with `at` (2,0,0) the plane is
  // 2x - 4 = 0, that is x = 2.
  P = {n.x, n.y, n.z, -Dot(n, at)};
  return true;
}
} // namespace

// Carries `through` along the segments from corner to corner, each result being the start for the
// next. One step that fails gives up the whole circuit, so no partial result is answered.
std::optional<std::vector<cVector3D>> ComputeParallelCircuit(bool closed, const cVector3D &through, int n,
                                                             const cVector3D *points)
{
  if (n <= 1 || !points)
    return std::nullopt;
  std::vector<cVector3D> out(static_cast<size_t>(n));
  // Two points have no corner to mitre, so `through` is projected on the planes at both ends and
  // `closed` plays no part. Points (0,0,0) and (10,0,0) with `through` (3,2,0) give (0,2,0) and
  // (10,2,0).
  if (n == 2) {
    cPlane3D first, second;
    if (!PerpendicularPlane(points[0], points[1], points[0], first) ||
        !PerpendicularPlane(points[0], points[1], points[1], second) ||
        !ProjectPointOnPlane(through, first, out[0]) || !ProjectPointOnPlane(through, second, out[1]))
      return std::nullopt;
    return out;
  }
  // Wraps the index both ways: with n = 4, index 4 is point 0 and index -1 is point 3.
  const auto at = [&](int i) -> const cVector3D & { return points[(i % n + n) % n]; };
  // Corner i (1 .. n-1) from the previous result point along P(i-1) -> Pi; corner 0 closes the run.
  cVector3D previous = through;
  for (int i = 1; i < n; ++i) {
    if (!MitreIntersection(previous, at(i - 1), at(i), at(i + 1), out[size_t(i)]))
      return std::nullopt;
    previous = out[size_t(i)];
  }
  // Corner 0 comes last because it is reached from the result at corner n-1, over the closing
  // segment.
  if (!MitreIntersection(previous, at(n - 1), at(0), at(1), out[0]))
    return std::nullopt;
  // The loop mitred both ends as if the run were closed. An open run ends square instead, so its
  // first and last results are projected on the planes perpendicular to the first and last
  // segments.
  if (!closed) {
    cPlane3D start, end;
    if (!PerpendicularPlane(at(0), at(1), at(0), start) || !PerpendicularPlane(at(n - 2), at(n - 1), at(n - 1), end) ||
        !ProjectPointOnPlane(out[0], start, out[0]) || !ProjectPointOnPlane(out[size_t(n - 1)], end, out[size_t(n - 1)]))
      return std::nullopt;
  }
  return out;
}

namespace {
constexpr int kPointerDialog = 226;
constexpr int kIdClosed = 1115, kIdAdd = 1313;

class cDlgPoint : public cDlg {
public:
  explicit cDlgPoint(bool manyPoints) : manyPoints(manyPoints) {}
  const char *GetClassName() override { return "cDlgPoint"; }

  bool OnInitDialog(HWND) override
  {
    CheckDlgButton(hWnd, kIdClosed, ParallelCircuitChoices & 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(hWnd, kIdAdd, ParallelCircuitChoices & 2 ? BST_CHECKED : BST_UNCHECKED);
    // Disabled, the box still shows the stored choice, so OnOK writes the same bit back.
    EnableWindow(GetDlgItem(hWnd, kIdClosed), manyPoints);
    CenterOnParent(this);
    SetFocus(hWnd);
    return true;
  }

  void OnOK() override
  {
    // Stored on OK even if no circuit can be computed afterwards.
    ParallelCircuitChoices = (IsDlgButtonChecked(hWnd, kIdClosed) == BST_CHECKED ? 1 : 0) |
                             (IsDlgButtonChecked(hWnd, kIdAdd) == BST_CHECKED ? 2 : 0);
    EndDialog(IDOK);
  }

private:
  bool manyPoints;
};
} // namespace

std::optional<cParallelCircuitResult> cParallelCircuitPointerDialog::Run(void *window, const cVector3D &through,
                                                                         const cVertex3D *points, int count)
{
  EnsurePagesResources();
  // Too few points are refused before the dialog is shown.
  if (count < 2 || !points)
    return std::nullopt;
  cDlgPoint dialog(count > 2);
  if (dialog.DoModal(kPointerDialog, static_cast<HWND>(window)) != IDOK)
    return std::nullopt;
  std::vector<cVector3D> in(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    in[size_t(i)] = {points[i].x, points[i].y, points[i].z};
  // With two points the closed choice is not offered, but stays stored for later.
  const bool closed = count > 2 && (ParallelCircuitChoices & 1);
  std::optional<std::vector<cVector3D>> circuit = ComputeParallelCircuit(closed, through, count, in.data());
  // The caller gets the same empty answer as on Cancel.
  if (!circuit)
    return std::nullopt;
  return cParallelCircuitResult{std::move(*circuit), (ParallelCircuitChoices & 2) != 0};
}

void InstallParallelCircuitDialog()
{
  // Static, because the installed pointer is used after this function has returned.
  static cParallelCircuitPointerDialog dialog;
  SetParallelCircuitDialog(&dialog);
}
