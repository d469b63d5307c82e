#include "ElementEditDialogs.h"

#include "DialogInput.h"
#include "EditResources.h"
#include "FieldDialog.h"
#include "MessageBoxes.h"
#include "PrismDialogs.h"
#include "cAtomPolyg3D.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kSmallest = 1.0f / 8388608.0f; // 2^-23: lengths below are refused
constexpr UINT kPageRequestMessage = WM_USER + 106;
constexpr int kPageRequestRefresh = 6;

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void Check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
void Enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on); }

// ---- tube -------------------------------------------------------------------------------------------

constexpr int kIdDiameter = 1001, kIdJoinNone = 1180, kIdJoinMitre = 1179, kIdJoinChamfer = 1182,
              kIdJoinRound = 1181, kIdCaps = 1183, kIdSmoothNone = 1184, kIdSmoothJoints = 1186,
              kIdSmoothAll = 1187, kIdCloseSection = 1343, kIdSection = 1342, kIdClosedPath = 1185;

class cDlgTube3D : public cFieldDlg {
public:
  cDlgTube3D(float &diameter, int32_t &flags) : diameter(diameter), flags(flags) {}
  int GetHelpId() override { return 40123; }

  bool OnInitDialog(HWND) override
  {
    SetDlgLength(kIdDiameter, diameter);
    const int join = flags & kTubeJoinMask;
    Check(hWnd, join == kTubeJoinNone     ? kIdJoinNone
                : join == kTubeJoinMitre  ? kIdJoinMitre
                : join == kTubeJoinChamfer ? kIdJoinChamfer
                                           : kIdJoinRound,
          true);
    Check(hWnd, kIdCaps, flags & kTubeCaps);
    Check(hWnd, flags & kTubeSmoothJoints ? kIdSmoothJoints : flags & kTubeSmoothAll ? kIdSmoothAll : kIdSmoothNone,
          true);
    Check(hWnd, kIdCloseSection, flags & kTubeCloseSection);
    Check(hWnd, kIdClosedPath, flags & kTubeClosedPath);
    for (const char *shape : {"Circle", "Square"})
      SendDlgItemMessage(hWnd, kIdSection, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shape));
    SendDlgItemMessage(hWnd, kIdSection, CB_SETCURSEL, static_cast<WPARAM>((flags >> kTubeSectionShift) & 0xF), 0);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdDiameter));
    return true;
  }

  void OnOK() override
  {
    float typed = diameter;
    if (FieldModified(kIdDiameter)) {
      typed = static_cast<float>(FieldNumber(kIdDiameter));
      if (!(typed >= kSmallest)) {
        RefuseField(kIdDiameter);
        return;
      }
    }
    int32_t f = Checked(hWnd, kIdJoinNone)      ? kTubeJoinNone
                : Checked(hWnd, kIdJoinMitre)   ? kTubeJoinMitre
                : Checked(hWnd, kIdJoinChamfer) ? kTubeJoinChamfer
                                                : kTubeJoinRound;
    if (Checked(hWnd, kIdCaps))
      f |= kTubeCaps;
    f |= Checked(hWnd, kIdSmoothNone)     ? kTubeSmoothNone
         : Checked(hWnd, kIdSmoothJoints) ? kTubeSmoothJoints
                                          : kTubeSmoothAll;
    if (Checked(hWnd, kIdCloseSection))
      f |= kTubeCloseSection;
    if (Checked(hWnd, kIdClosedPath))
      f |= kTubeClosedPath;
    const LRESULT section = SendDlgItemMessage(hWnd, kIdSection, CB_GETCURSEL, 0, 0);
    if (section > 0)
      f |= static_cast<int32_t>(section & 0xF) << kTubeSectionShift;
    diameter = typed;
    flags = f;
    EndDialog(IDOK);
  }

private:
  float &diameter;
  int32_t &flags;
};

// ---- grid -------------------------------------------------------------------------------------------

constexpr int kIdGridTop = 1250, kIdGridBottom = 1251, kIdIsolate = 1232;

class cDlgGrid3D : public cDlg {
public:
  cDlgGrid3D(int32_t &flags, bool &isolate) : flags(flags), isolate(isolate) {}
  int GetHelpId() override { return 40080; }
  bool OnInitDialog(HWND) override
  {
    Check(hWnd, kIdGridTop, flags & kGridFaceLastColumn);
    Check(hWnd, kIdGridBottom, flags & kGridFaceFirstColumn);
    Check(hWnd, kIdIsolate, false);
    CenterOnParent(this);
    return true;
  }
  void OnOK() override
  {
    flags &= ~(kGridFaceLastColumn | kGridFaceFirstColumn);
    if (Checked(hWnd, kIdGridTop))
      flags |= kGridFaceLastColumn;
    if (Checked(hWnd, kIdGridBottom))
      flags |= kGridFaceFirstColumn;
    isolate = Checked(hWnd, kIdIsolate);
    EndDialog(IDOK);
  }

private:
  int32_t &flags;
  bool &isolate;
};

// ---- spline -----------------------------------------------------------------------------------------

constexpr int kIdSplineOpen = 1372, kIdSplineClosed = 1373, kIdSplinePeriodic = 1374;

class cDlgSpline3D : public cDlg {
public:
  explicit cDlgSpline3D(int &mode) : mode(mode) {}
  bool OnInitDialog(HWND) override
  {
    if (mode >= 0 && mode <= 2)
      CheckRadioButton(hWnd, kIdSplineOpen, kIdSplinePeriodic, kIdSplineOpen + mode);
    CenterOnParent(this);
    return true;
  }
  void OnOK() override
  {
    mode = Checked(hWnd, kIdSplineClosed) ? 1 : Checked(hWnd, kIdSplinePeriodic) ? 2 : 0;
    EndDialog(IDOK);
  }

private:
  int &mode;
};

// ---- curve resolution -------------------------------------------------------------------------------

constexpr int kIdResolution = 1000, kIdResolutionSpin = 1048;

class cDlgModifyPol : public cFieldDlg {
public:
  explicit cDlgModifyPol(int &resolution) : resolution(resolution) {}
  int GetHelpId() override { return 40010; }
  bool OnInitDialog(HWND) override
  {
    SendDlgItemMessage(hWnd, kIdResolutionSpin, UDM_SETRANGE32, 8, 64);
    SetDlgItemInt(hWnd, kIdResolution, UINT(resolution < 8 ? 16 : resolution), false);
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdResolution));
    return true;
  }
  void OnOK() override
  {
    const UINT typed = GetDlgItemInt(hWnd, kIdResolution, nullptr, false);
    resolution = static_cast<int>(std::min<UINT>(typed, 64));
    EndDialog(IDOK);
  }

private:
  int &resolution;
};

// ---- texture of a polygon ---------------------------------------------------------------------------

constexpr int kIdRotateTexture = 1354, kIdProportional = 1232;

class cDlgRotatePolygon : public cDlg {
public:
  cDlgRotatePolygon(cAtomPolyg3D &polygon, HWND parent) : polygon(polygon), parent(parent) {}
  bool changed = false;

  bool OnInitDialog(HWND) override
  {
    Check(hWnd, kIdProportional, !polygon.vertices.empty() && (polygon.vertices[0].flags & kVertexContourStart));
    CenterOnParent(this);
    return true;
  }
  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdProportional && code == BN_CLICKED) {
      ApplyCheck();
      Changed();
      return true;
    }
    if (id == kIdRotateTexture && code == BN_CLICKED) {
      RotateFirstContour(polygon.vertices);
      Changed();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnOK() override
  {
    ApplyCheck();
    EndDialog(IDOK);
  }

private:
  void ApplyCheck()
  {
    if (polygon.vertices.empty())
      return;
    uint16_t &flags = polygon.vertices[0].flags;
    flags = static_cast<uint16_t>(Checked(hWnd, kIdProportional) ? flags | kVertexContourStart
                                                                  : flags & ~kVertexContourStart);
  }
  void Changed()
  {
    if (parent)
      PostMessage(parent, kPageRequestMessage, kPageRequestRefresh, 0);
    changed = true;
  }
  cAtomPolyg3D &polygon;
  HWND parent;
};

// ---- rectangle --------------------------------------------------------------------------------------

constexpr int kIdWidth = 1119, kIdHeight = 1120;

// The first checked orientation in the order frontal, horizontal, lateral; 0 when none is.
int CheckedOrientation(HWND dialog, int horizontalId)
{
  for (int id : {kIdFrontal, horizontalId, kIdLateral})
    if (Checked(dialog, id))
      return id;
  return 0;
}

bool Near(float a, float b) { return std::fabs(a - b) < kSmallest; }

class cDlgRect3D : public cFieldDlg {
public:
  cDlgRect3D(const cVertex3D &first, const cVertex3D *second) : p1(first)
  {
    if (second)
      p2 = *second;
    twoPoints = second != nullptr;
  }
  cVertex3D p1, p2;
  std::vector<cVertex3D> corners;

  bool OnInitDialog(HWND) override
  {
    cPolygonDialogMemory &memory = PolygonDialogMemory();
    bool sizes = !twoPoints;
    if (twoPoints) {
      // Each shared coordinate names the plane the rectangle lies in.
      const int planeOf[3] = {kIdLateral, kIdRectHorizontal, kIdFrontal};
      const bool same[3] = {Near(p1.x, p2.x), Near(p1.y, p2.y), Near(p1.z, p2.z)};
      const int shared = int(same[0]) + int(same[1]) + int(same[2]);
      if (shared == 1) {
        for (int axis = 0; axis < 3; ++axis) {
          Check(hWnd, planeOf[axis], same[axis]);
          Enable(hWnd, planeOf[axis], same[axis]);
        }
      } else if (shared >= 2) {
        // A line along one axis spans no plane: the sizes are asked as with one point.
        for (int axis = 0; axis < 3; ++axis)
          if (same[axis]) {
            CheckRadioButton(hWnd, kIdFrontal, kIdRectHorizontal, planeOf[axis]);
            Enable(hWnd, planeOf[axis], false);
          }
        twoPoints = false;
        sizes = true;
      }
    } else if (memory.orientationId == 0 || memory.orientationId == kIdFrontal ||
               memory.orientationId == kIdLateral || memory.orientationId == kIdRectHorizontal) {
      Check(hWnd, memory.orientationId ? memory.orientationId : kIdFrontal, true);
    }
    Enable(hWnd, kIdWidth, sizes);
    Enable(hWnd, kIdHeight, sizes);
    if (sizes) {
      SetDlgNumber(kIdWidth, memory.width, 2);
      SetDlgNumber(kIdHeight, memory.height, 2);
    }
    CenterOnParent(this);
    return true;
  }

  void OnOK() override
  {
    cPolygonDialogMemory &memory = PolygonDialogMemory();
    memory.orientationId = CheckedOrientation(hWnd, kIdRectHorizontal);
    if (!memory.orientationId)
      return;
    if (!twoPoints) {
      memory.width = static_cast<float>(FieldNumber(kIdWidth));
      memory.height = static_cast<float>(FieldNumber(kIdHeight));
      for (auto [id, value] : {std::pair{kIdWidth, memory.width}, std::pair{kIdHeight, memory.height}})
        if (!(std::fabs(value) >= kSmallest)) {
          RefuseField(id);
          return;
        }
      p2 = p1;
      const float w = memory.width, h = memory.height;
      switch (memory.orientationId) {
      case kIdFrontal: p2.x += w, p2.y += h; break;
      case kIdLateral: p2.z += w, p2.y += h; break;
      default: p2.x += w, p2.z += h; break;
      }
    }
    corners = RectangleCornersOf(p1, p2, memory.orientationId);
    EndDialog(IDOK);
  }

private:
  bool twoPoints = false;
};

// ---- regular polygon --------------------------------------------------------------------------------

constexpr int kIdRadius = 1203, kIdSides = 1205;

class cDlgRegulPolyg3D : public cFieldDlg {
public:
  cDlgRegulPolyg3D(const cVertex3D &centre, const cMatrix3D &placement, std::optional<float> defaultRadius)
      : centre(centre), placement(placement), defaultRadius(defaultRadius)
  {
  }
  std::vector<cVertex3D> corners;

  bool OnInitDialog(HWND) override
  {
    const cPolygonDialogMemory &memory = PolygonDialogMemory();
    SetDlgNumber(kIdRadius, defaultRadius.value_or(memory.radius), 2);
    SetDlgItemInt(hWnd, kIdSides, UINT(memory.sides), false);
    // The memory is shared with the rectangle, whose horizontal radio has the id of the radius
    // field here: only this dialog's own radios are preselected.
    const int remembered = memory.orientationId ? memory.orientationId : kIdFrontal;
    if (remembered == kIdFrontal || remembered == kIdLateral || remembered == kIdPolygonHorizontal)
      Check(hWnd, remembered, true);
    CenterOnParent(this);
    return true;
  }

  void OnOK() override
  {
    cPolygonDialogMemory &memory = PolygonDialogMemory();
    memory.orientationId = CheckedOrientation(hWnd, kIdPolygonHorizontal);
    if (!memory.orientationId)
      return;
    const float radius = static_cast<float>(FieldNumber(kIdRadius));
    if (!(std::fabs(radius) >= kSmallest)) {
      RefuseField(kIdRadius);
      return;
    }
    BOOL ok = 0;
    const int sides = static_cast<int>(GetDlgItemInt(hWnd, kIdSides, &ok, false));
    if (!ok || sides < 3 || sides > 255) {
      RefuseField(kIdSides);
      return;
    }
    memory.radius = radius;
    memory.sides = sides;
    corners = RegularPolygonCorners(centre, placement, memory.orientationId, radius, sides);
    EndDialog(IDOK);
  }

private:
  cVertex3D centre;
  cMatrix3D placement;
  std::optional<float> defaultRadius;
};

} // namespace

// ---- public functions -------------------------------------------------------------------------------

bool RunTubeDialog(HWND owner, float &diameter, int32_t &flags)
{
  EnsureEditResources();
  cDlgTube3D dialog(diameter, flags);
  return dialog.DoModal(kTubeDialog, owner) == IDOK;
}

bool RunGridDialog(HWND owner, int32_t &flags, bool &isolate)
{
  EnsureEditResources();
  int32_t f = flags;
  bool i = false;
  cDlgGrid3D dialog(f, i);
  if (dialog.DoModal(kGridDialog, owner) != IDOK)
    return false;
  flags = f;
  isolate = i;
  return true;
}

void IsolateGridFaces(cGridFaces &grid)
{
  for (auto [flag, lastColumn] : {std::pair{kGridFaceFirstColumn, false}, std::pair{kGridFaceLastColumn, true}}) {
    if (!(grid.Flags() & flag))
      continue;
    cAtom *face = grid.FacePolygon(lastColumn);
    grid.SetFlags(grid.Flags() & ~flag);
    if (face)
      grid.InsertAfterGrid(face);
  }
}

std::optional<int> RunSplineDialog(HWND owner, int mode)
{
  EnsureEditResources();
  cDlgSpline3D dialog(mode);
  if (dialog.DoModal(kSplineDialog, owner) != IDOK)
    return std::nullopt;
  return mode;
}

cPolygonDialogMemory &PolygonDialogMemory()
{
  static cPolygonDialogMemory memory;
  return memory;
}

std::vector<cVertex3D> RectangleCornersOf(const cVertex3D &p1, const cVertex3D &p2, int orientationId)
{
  const bool lateral = orientationId == kIdLateral;
  cVertex3D b = p1, d = p1;
  b.x = p2.x;
  b.z = lateral ? p2.z : p1.z;
  d.y = p2.y;
  d.z = lateral ? p1.z : p2.z;
  std::vector<cVertex3D> corners{p1, b, p2, d};
  for (cVertex3D &v : corners)
    v.flags = v.id = 0;
  return corners;
}

std::vector<cVertex3D> RegularPolygonCorners(const cVertex3D &centre, const cMatrix3D &placement, int orientationId,
                                             float radius, int sides)
{
  constexpr double kQuarter = 1.5707963267948966;
  cMatrix3D M;
  if (orientationId == kIdLateral)
    Matrix3DRotateY(M, kQuarter); // (x, y, z) to (z, y, -x)
  else if (orientationId == kIdPolygonHorizontal)
    Matrix3DRotateX(M, kQuarter); // (x, y, z) to (x, -z, y)
  Matrix3DMultiply(M, placement);
  std::vector<cVertex3D> corners(static_cast<size_t>(std::max(sides, 0)));
  for (int i = 0; i < sides; ++i) {
    const double a = i * 6.28318530718 / sides;
    const double x = radius * std::cos(a), y = radius * std::sin(a);
    const double *m = M.m;
    cVertex3D &v = corners[size_t(i)];
    v.x = static_cast<float>(centre.x + m[12] + x * m[0] + y * m[4]);
    v.y = static_cast<float>(centre.y + m[13] + x * m[1] + y * m[5]);
    v.z = static_cast<float>(centre.z + m[14] + x * m[2] + y * m[6]);
  }
  return corners;
}

std::optional<std::vector<cVertex3D>> RunRectangleDialog(HWND owner, const cVertex3D &first, const cVertex3D *second,
                                                         const cMatrix3D *placement)
{
  EnsureEditResources();
  cDlgRect3D dialog(first, second);
  if (dialog.DoModal(kRectangleDialog, owner) != IDOK)
    return std::nullopt;
  if (placement)
    Matrix3DTransformPoints(*placement, int(dialog.corners.size()), dialog.corners.data());
  return dialog.corners;
}

std::optional<std::vector<cVertex3D>> RunRegularPolygonDialog(HWND owner, const cVertex3D &centre,
                                                              const cMatrix3D &placement,
                                                              std::optional<float> defaultRadius)
{
  EnsureEditResources();
  cDlgRegulPolyg3D dialog(centre, placement, defaultRadius);
  if (dialog.DoModal(kRegularPolygonDialog, owner) != IDOK)
    return std::nullopt;
  return dialog.corners;
}

void RotateFirstContour(std::vector<cVertex3D> &vertices)
{
  size_t n = 1;
  while (n < vertices.size() && !(vertices[n].flags & kVertexContourStart))
    ++n;
  if (n < 2)
    return;
  const uint16_t keep = vertices[0].flags & kVertexContourStart;
  std::rotate(vertices.begin(), vertices.begin() + 1, vertices.begin() + static_cast<std::ptrdiff_t>(n));
  vertices[0].flags = static_cast<uint16_t>((vertices[0].flags & ~kVertexContourStart) | keep);
  vertices[n - 1].flags = static_cast<uint16_t>(vertices[n - 1].flags & ~kVertexContourStart);
}

// ---- the seam ---------------------------------------------------------------------------------------

std::optional<int> cElementEditDialogs::EditCurveResolution(int resolution, void *parentWindow)
{
  EnsureEditResources();
  cDlgModifyPol dialog(resolution);
  if (dialog.DoModal(kCurveResolutionDialog, static_cast<HWND>(parentWindow)) != IDOK)
    return std::nullopt;
  return resolution;
}

int32_t cElementEditDialogs::EditPolygon(cAtomPolyg3D &polygon, void *parentWindow)
{
  EnsureEditResources();
  cDlgRotatePolygon dialog(polygon, static_cast<HWND>(parentWindow));
  dialog.DoModal(kPolygonTextureDialog, static_cast<HWND>(parentWindow));
  return dialog.changed ? 1 : 0;
}

std::optional<cDimensionForm> cElementEditDialogs::EditDimension(const cDimensionForm &current, void *parentWindow)
{
  int decimals = static_cast<int>(current.decimals);
  std::string unit = current.unit;
  float size = current.size;
  bool noDecimalPoint = current.noDecimalPoint, facingViewer = current.facingViewer;
  if (!DialogInput(static_cast<HWND>(parentWindow), 40087, "Cotation",
                   "&Décimales %5u;&Unités affichées %24s;&Taille Textes %5f;&Pas de point décimal "
                   "%4b;&Nombres face observateur %4b",
                   &decimals, &unit, &size, &noDecimalPoint, &facingViewer))
    return std::nullopt;
  cDimensionForm form;
  form.decimals = static_cast<uint32_t>(decimals);
  form.unit = unit;
  form.size = size;
  form.noDecimalPoint = noDecimalPoint;
  form.facingViewer = facingViewer;
  return form;
}

int32_t cElementEditDialogs::EditPrism(cAtomPrism3D &prism, cVertex3D *bezierVertex, void *parentWindow)
{
  return RunPrismDialog(prism, bezierVertex, static_cast<HWND>(parentWindow));
}

void cElementEditDialogs::PointBezierVertexNote(void *)
{
  EnsureEditResources();
  myError(kPointBezierVertexString);
}

std::optional<std::vector<cVertex3D>> cElementEditDialogs::RectangleCorners(const cVertex3D &first,
                                                                            const cVertex3D *second,
                                                                            const cMatrix3D *placement, void *)
{
  return RunRectangleDialog(nullptr, first, second, placement);
}

std::optional<std::vector<cVertex3D>> cElementEditDialogs::RegularPolygon(const cVertex3D &centre,
                                                                          const cMatrix3D &placement,
                                                                          std::optional<float> defaultRadius, void *)
{
  return RunRegularPolygonDialog(nullptr, centre, placement, defaultRadius);
}

void InstallElementEditDialogs()
{
  static cElementEditDialogs dialogs;
  SetPointElementDialogs(&dialogs);
}
