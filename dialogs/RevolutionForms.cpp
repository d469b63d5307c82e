/*
 * Asks for the values of solids of revolution and Bezier surfaces, and builds the solids. Input
 * goes into local copies first and reaches the caller's values once it is accepted, so Cancel
 * changes nothing. One builder serves both ready-made point lists and the outline of an existing
 * element; for the outline, the two axis points are appended to its vertices. The installer hands
 * these functions to the hooks of the elements and views, so it has to run before those hooks are
 * used.
 */
#include "RevolutionForms.h"

#include "CreationForms.h"
#include "CurveElementServices.h"
#include "EditResources.h"
#include "ElementEditDialogs.h"
#include "RotationSolidSeam.h"
#include "cAtomRota3D1.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomTube3D.h"
#include "cDlg.h"

#include "WinWindow.h"

#include <vector>

namespace {

constexpr int kHelpRotation = 40125, kHelpBezierSurface = 40142;
constexpr int kBezierSurfaceDialog = 195;
constexpr int kIdStepsX = 1000, kIdStepsY = 1001, kIdFirstClosure = 1232, kClosureCount = 4;
constexpr int32_t kMinSteps = 1, kMaxSteps = 64;

class cDlgSurfBezier3D : public cDlg {
public:
  cDlgSurfBezier3D(int32_t &stepsX, int32_t &stepsY, int32_t &closures)
      : stepsX(stepsX), stepsY(stepsY), closures(closures)
  {
  }
  int GetHelpId() override { return kHelpBezierSurface; }
  bool OnInitDialog(HWND) override
  {
    SetDlgItemInt(hWnd, kIdStepsX, UINT(stepsX), true);
    SetDlgItemInt(hWnd, kIdStepsY, UINT(stepsY), true);
    // Box k shows bit k: closures of 5 checks boxes 1232 and 1234.
    for (int k = 0; k < kClosureCount; ++k)
      CheckDlgButton(hWnd, kIdFirstClosure + k, (closures >> k) & 1 ? BST_CHECKED : BST_UNCHECKED);
    CenterOnParent(this);
    return true;
  }
  void OnOK() override
  {
    const int32_t x = int32_t(GetDlgItemInt(hWnd, kIdStepsX, nullptr, true));
    const int32_t y = int32_t(GetDlgItemInt(hWnd, kIdStepsY, nullptr, true));
    // Text that is not a number reads as 0 and is refused by the minimum of 1. The dialog then
    // stays open and nothing has been written.
    if (x < kMinSteps || x > kMaxSteps || y < kMinSteps || y > kMaxSteps) {
      MessageBeep(0);
      return;
    }
    int32_t flags = 0;
    for (int k = 0; k < kClosureCount; ++k)
      if (IsDlgButtonChecked(hWnd, kIdFirstClosure + k) == BST_CHECKED)
        flags |= 1 << k;
    stepsX = x;
    stepsY = y;
    closures = flags;
    EndDialog(IDOK);
  }

private:
  int32_t &stepsX, &stepsY, &closures;
};

// The angle is passed on unconverted, so callers give radians. A null from the builder is returned
// as it is.
cAtom *RevolutionFromPoints(int32_t n, const cVertex3D *points, int32_t faces, double angle, bool invert)
{
  cAtomRota3D1 *solid = cAtomRota3D1::CreateFromProfile(n, points, faces, angle);
  if (solid && invert)
    solid->InvertNormals();
  return solid;
}

} // namespace

bool RunRotationForm(float &degrees, int32_t &faces, bool &invert)
{
  float angle = degrees;
  int32_t count = faces;
  bool inverted = invert;
  // The form writes into the same locals each time round, so after a refusal the user finds the
  // typed values again. An angle of exactly 1 is refused, 1.5 is accepted.
  for (;;) {
    if (!CreationForms().Form(nullptr, kHelpRotation, "Rotation génératrice",
                              "&Angle en degrés (1..360°) %8f;&Nombre de faces (3..72) %4u;&Inverser les normales %b;",
                              {&angle, &count, &inverted}))
      return false;
    if (angle > 1 && angle <= 360 && count >= 3 && count <= 72)
      break;
    MessageBeep(0);
  }
  degrees = angle;
  faces = count;
  invert = inverted;
  return true;
}

cAtom *CreateRotationSolid(const cAtom &profile, const cVertex3D &a, const cVertex3D &b)
{
  float degrees = 360;
  int32_t faces = 18;
  bool invert = false;
  if (!RunRotationForm(degrees, faces, invert))
    return nullptr;
  auto &element = const_cast<cAtom &>(profile); // the vertex accessors only read
  std::vector<cVertex3D> points;
  const int32_t n = element.VertexCount();
  for (int32_t i = 0; i < n; ++i) {
    cVertex3D v;
    element.GetVertex(i, &v);
    points.push_back(v);
  }
  // The axis ends go last, a before b, with their flags cleared, while the profile's own vertices
  // keep theirs.
  cVertex3D axis = a;
  axis.flags = 0;
  points.push_back(axis);
  axis = b;
  axis.flags = 0;
  points.push_back(axis);
  // The factors are pi and 1/180, turning degrees into radians: 90 gives about 1.5708.
  return RevolutionFromPoints(int32_t(points.size()), points.data(), faces, degrees * 3.1415927f * 0.0055555557f,
                              invert);
}

int32_t RunBezierSurfaceDialog(cAtomSurfBezier3D &surface, HWND owner)
{
  EnsureEditResources();
  int32_t x = surface.uSteps, y = surface.vSteps, closures = surface.flags;
  cDlgSurfBezier3D dialog(x, y, closures);
  if (dialog.DoModal(kBezierSurfaceDialog, owner) != IDOK)
    return 0;
  surface.uSteps = x;
  surface.vSteps = y;
  surface.flags = closures;
  return 1;
}

void InstallTubeRevolutionDialogs()
{
  // The hook's untyped owner is not used; the dialog runs without an owner window.
  SetTubeDialog([](void *, float &diameter, int32_t &flags) { return RunTubeDialog(nullptr, diameter, flags); });
  SetRotationForm(RunRotationForm);
  SetRotationSolidBuilder(CreateRotationSolid);
  SetBezierSurfaceDialog([](cAtomSurfBezier3D &surface, void *) { return RunBezierSurfaceDialog(surface, nullptr); });
  cPendingKinds &pending = PendingKinds();
  pending.tube = [](int32_t n, const cVertex3D *points, float radius, int32_t flags) -> cAtom * {
    return cAtomTube3D::Create(n, points, radius, flags);
  };
  pending.revolution = RevolutionFromPoints;
}
