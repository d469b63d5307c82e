// Pictures of a 3D view at 160 x 120 in the headless context, compared with references a person
// looked at: a small scene (box, sphere, light, ground, sky, fog) in each display style, the
// overlay of a partly hidden selection and the plan grid.
//
// To make new references: run with MODELITH_WRITE_SHOTS=1, look at the pictures written into
// solids/tests/pictures/ and commit them.
#include "ClipboardDouble.h"
#include "DrawModes.h"
#include "Page3DDemoScene.h"
#include "ProgramSettings.h"
#include "QtTestFixture.h"
#include "SceneLighting.h"
#include "SceneTestSupport.h"
#include "WinGl.h"
#include "cAtomBox.h"
#include "cAtomGrid3D.h"
#include "cAtomGround3D.h"
#include "cAtomPolyg3D.h"
#include "cAtomSphere.h"
#include "cAtomSpot3D.h"
#include "cRegistry.h"
#include "cView3D.h"

#include <QImage>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 160, kHeight = 120;
// A pixel counts as different when a channel differs by more than this; a picture matches when
// at most kMaxDifferentShare of its pixels differ (rasterisation may move an edge by a pixel).
constexpr int kChannelTolerance = 48;
constexpr double kMaxDifferentShare = 0.02;

using scenetest::Placement;

// A 3D view in a window of its own (no scroll bars), client 160 x 120 unless given.
class cPictureView {
public:
  explicit cPictureView(int width = kWidth, int height = kHeight)
  {
    RegisterPageWindowClass();
    WinMapCreating = &deskObject;
    desk = CreateWindowEx(0, kPageWindowClass, "desk", WS_OVERLAPPED, 0, 0, width + 240, height + 180, nullptr, 0, nullptr);
    WinMapCreating = nullptr;
    view = std::make_unique<cView3D>();
    view->CreatePageWindow(desk);
    ShowScrollBar(view->hWnd, SB_BOTH, false);
    MoveWindow(view->hWnd, 0, 0, width, height, false);
    ShowWindow(view->hWnd, SW_SHOW);
    // The desk is never shown, so the window layer delivers no resize: tell the page its size.
    SendMessage(view->hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  }
  ~cPictureView()
  {
    if (view && view->hWnd)
      DestroyWindow(view->hWnd);
    view.reset();
    if (desk)
      DestroyWindow(desk);
  }

  QImage Picture()
  {
    std::vector<uint8_t> rgba = view->glContext->ReadPixelsRGBA();
    const int w = view->glContext->Width(), h = view->glContext->Height();
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t *p = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        image.setPixel(x, y, qRgb(p[0], p[1], p[2]));
      }
    return image;
  }

  cPageWinBase deskObject;
  HWND desk = nullptr;
  std::unique_ptr<cView3D> view;
};

class Page3DPicture : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    saved = ProgramSettings();
    scenetest::RegisterKinds();
    RegisterOglDrawModes();
    previousLighting = SetSceneLighting(nullptr);
    InstallSceneLighting();
    ProgramSettings().technoMask |= kTechnoNoAntialiasing;
  }
  void TearDown() override
  {
    SetSceneLighting(previousLighting);
    ProgramSettings() = saved;
    // The first 3D view of a test reads the switch as the last one stored it: back to the default.
    cView3D::ShowInformation = 3;
    const int32_t information = 3;
    RegWriteBinary("SHOW_INFORMATION", &information, 4);
  }

  static void BuildScene(cView3D &view) { scenetest::BuildDemoScene(view); }

  // The plan view straight down over the square floor of half size `half`, wireframe, rendered.
  static void ShowPlan(cView3D &view, float half)
  {
    view.planView = true;
    view.camera = cVIEW_PARAM3D();
    const float floor[6] = {-half, 0, -half, half, 0, half};
    view.FitCamera(floor, false);
    view.camera.kind = kViewTop;
    view.renderStyle = 0;
    view.flat = true;
    view.ActivateGL();
    view.Redraw();
  }

  // Compares with the reference of that name, or writes it with MODELITH_WRITE_SHOTS.
  void ExpectLikeReference(const QImage &taken, const std::string &name)
  {
    const fs::path folder = fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "pictures";
    const fs::path file = folder / name;
    if (std::getenv("MODELITH_WRITE_SHOTS")) {
      fs::create_directories(folder);
      taken.save(QString::fromStdString(file.string()));
      return;
    }
    QImage reference(QString::fromStdString(file.string()));
    ASSERT_FALSE(reference.isNull()) << "no reference " << file;
    ASSERT_EQ(reference.size(), taken.size()) << name;
    const QImage ref = reference.convertToFormat(QImage::Format_RGB32);
    int different = 0;
    for (int y = 0; y < taken.height(); ++y)
      for (int x = 0; x < taken.width(); ++x) {
        const QRgb a = taken.pixel(x, y), b = ref.pixel(x, y);
        if (std::abs(qRed(a) - qRed(b)) > kChannelTolerance || std::abs(qGreen(a) - qGreen(b)) > kChannelTolerance ||
            std::abs(qBlue(a) - qBlue(b)) > kChannelTolerance)
          ++different;
      }
    const double share = double(different) / (taken.width() * taken.height());
    if (share > kMaxDifferentShare)
      taken.save(QString::fromStdString((fs::temp_directory_path() / ("taken_" + name)).string()));
    EXPECT_LE(share, kMaxDifferentShare) << name << ": " << different << " pixels differ (taken picture in "
                                         << fs::temp_directory_path() << ")";
  }

  // Pixels near (r, g, b) in the rectangle [x0, x1) x [y0, y1) of the picture (y from the top);
  // the whole picture by default.
  static int CountNear(const QImage &image, int r, int g, int b, int tolerance = 24, int x0 = 0, int y0 = 0,
                       int x1 = -1, int y1 = -1)
  {
    int n = 0;
    if (x1 < 0)
      x1 = image.width();
    if (y1 < 0)
      y1 = image.height();
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const QRgb p = image.pixel(x, y);
        n += std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance &&
             std::abs(qBlue(p) - b) <= tolerance;
      }
    return n;
  }

  cProgramSettings saved;
  cSceneLighting *previousLighting = nullptr;
};

struct cStyleCase {
  const char *name;
  int32_t style;
  bool flat;
};

class Page3DStylePicture : public Page3DPicture, public ::testing::WithParamInterface<cStyleCase> {};

} // namespace

TEST_P(Page3DStylePicture, EachDisplayStyleLooksAsItsReference)
{
  const cStyleCase &c = GetParam();
  cPictureView window;
  cView3D &view = *window.view;
  ASSERT_TRUE(view.glContext);
  ASSERT_EQ(view.glContext->Width(), kWidth);
  ASSERT_EQ(view.glContext->Height(), kHeight);
  BuildScene(view);
  view.renderStyle = c.style;
  view.flat = c.flat;
  view.ActivateGL();
  view.Redraw();
  ExpectLikeReference(window.Picture(), std::string("page3d_") + c.name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Styles, Page3DStylePicture,
                         ::testing::Values(cStyleCase{"wireframe", 0, true}, cStyleCase{"hidden_lines", 0, false},
                                           cStyleCase{"pure_colour", 6, true}, cStyleCase{"lit", 6, false}),
                         [](const ::testing::TestParamInfo<cStyleCase> &info) { return std::string(info.param.name); });

TEST_F(Page3DPicture, APartlyHiddenSelectionIsDottedBehindTheSurface)
{
  cPictureView window;
  cView3D &view = *window.view;
  BuildScene(view);
  // A long thin box that passes behind the sphere, selected.
  auto *bar = new cAtomBox;
  bar->m_matrix = Placement(900, 60, 60, -500, 100, -250);
  view.MainList().Append(bar);
  bar->Select(true);
  view.renderStyle = 0;
  view.flat = false;
  cView3D::ShowInformation = 0;
  view.ActivateGL();
  view.Redraw();
  const QImage scene = window.Picture();
  ASSERT_TRUE(view.MakeCurrent());
  view.DrawOverlay();
  const QImage overlay = window.Picture();
  ExpectLikeReference(overlay, "page3d_overlay_selection.png");
  EXPECT_EQ(CountNear(scene, 204, 77, 51), 0) << "the scene picture has no highlight";
  EXPECT_GT(CountNear(overlay, 204, 77, 51), 40) << "the overlay draws the selection in its colour";
  // The paint puts the kept scene back for the next one.
  view.OnPaint(nullptr);
  EXPECT_EQ(CountNear(window.Picture(), 204, 77, 51), 0);
}

TEST_F(Page3DPicture, ThePlanGridRunsAtItsSpacing)
{
  cPictureView window;
  cView3D &view = *window.view;
  ShowPlan(view, 50);
  ASSERT_TRUE(view.MakeCurrent());
  view.DrawOverlay();
  const QImage picture = window.Picture();
  ExpectLikeReference(picture, "page3d_plan_grid.png");
  EXPECT_GT(CountNear(picture, 204, 204, 255, 8), 200) << "grid lines in the grid colour";
}

TEST(PlanGridSpacing, GrowsByTensWithTheView)
{
  struct cCase {
    double diagonal, spacing;
    int halfCount;
  } const cases[] = {{500, 10, 51}, {50, 1, 51}, {5000, 100, 51}, {56.3, 10, 6}, {56.2, 1, 57}, {0.5, 0.01, 51}};
  for (const cCase &c : cases) {
    double s = 0;
    int k = 0;
    PlanGridSpacing(c.diagonal, s, k);
    EXPECT_DOUBLE_EQ(s, c.spacing) << c.diagonal;
    EXPECT_EQ(k, c.halfCount) << c.diagonal;
  }
}

namespace {

// Pixels of `image` in rows [top, bottom) that differ from `other`.
int DifferentPixels(const QImage &image, const QImage &other, int top, int bottom)
{
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < image.width(); ++x)
      n += image.pixel(x, y) != other.pixel(x, y);
  return n;
}

// Selects the element and sets the view's selection box to its extent.
void SelectWithBox(cView3D &view, cAtom *element)
{
  element->Select(true);
  cBoundBox3D box;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    if (e->selectionNumber)
      e->ExtentPoints(nullptr, box);
  const float b[6] = {box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ};
  std::copy(b, b + 6, view.selectionBox.box);
  view.selectionBox.empty = box.empty;
}

} // namespace

TEST_F(Page3DPicture, APaintWhilePaintingIsSuppressedOnlySwaps)
{
  cPictureView window;
  cView3D &view = *window.view;
  BuildScene(view);
  view.Redraw();
  const QImage scene = window.Picture();
  ASSERT_TRUE(view.MakeCurrent());
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  cView3D::PaintingSuppressed = true;
  view.OnPaint(nullptr);
  cView3D::PaintingSuppressed = false;
  EXPECT_EQ(CountNear(window.Picture(), 0, 255, 0, 0), kWidth * kHeight) << "nothing restored or drawn";
  view.OnPaint(nullptr);
  EXPECT_EQ(DifferentPixels(window.Picture(), scene, 0, kHeight), 0) << "a paint restores the kept scene";
}

TEST_F(Page3DPicture, AMovingSelectionShowsItsVolumeOrItsElements)
{
  for (bool volumeOnly : {true, false}) {
    ProgramSettings().dragDrawVolumeOnly = volumeOnly;
    cPictureView window;
    cView3D &view = *window.view;
    BuildScene(view);
    SelectWithBox(view, view.MainList().First()); // the box
    view.Redraw();
    view.moving = true;
    ASSERT_TRUE(view.MakeCurrent());
    view.DrawOverlay();
    const QImage ghost = window.Picture();
    const int volume = CountNear(ghost, 252, 140, 140, 20), elements = CountNear(ghost, 204, 77, 51, 20);
    if (volumeOnly) {
      EXPECT_GT(volume, 30);
      EXPECT_EQ(elements, 0);
    } else {
      EXPECT_EQ(volume, 0);
      EXPECT_GT(elements, 30);
    }
    EXPECT_NE(view.ghostList, 0u) << "the ghost is kept as a display list while moving";
    view.moving = false;
    view.DrawOverlay();
    EXPECT_EQ(view.ghostList, 0u) << "and deleted by the first paint without a move";
  }
}

TEST_F(Page3DPicture, TheInformationTextNeedsExactlyOneSelectedElement)
{
  for (int selected : {1, 2}) {
    cPictureView window;
    cView3D &view = *window.view;
    cView3D::ShowInformation = 2; // the text without the axis guides (after the view read its own)
    BuildScene(view);
    view.renderStyle = 6;
    view.flat = false;
    SelectWithBox(view, view.MainList().First());
    if (selected == 2)
      SelectWithBox(view, view.MainList().First()->next);
    view.Redraw();
    const QImage scene = window.Picture();
    ASSERT_TRUE(view.MakeCurrent());
    view.DrawOverlay();
    const int changed = DifferentPixels(window.Picture(), scene, 0, 30);
    if (selected == 1)
      EXPECT_GT(changed, 40) << "two lines of text at the top";
    else
      EXPECT_EQ(changed, 0) << "no text with two elements selected";
  }
}

TEST_F(Page3DPicture, TheFilteredListsShowAsAGhostOutsideThePlanView)
{
  for (bool plan : {false, true}) {
    cPictureView window;
    cView3D &view = *window.view;
    auto *box = new cAtomBox;
    box->m_matrix = Placement(300, 300, 300, -150, -150, -150);
    view.FilteredList().Append(box);
    const float b[6] = {-200, -200, -200, 200, 200, 200};
    view.FitCamera(b, false);
    view.planView = plan;
    view.renderStyle = 0;
    view.flat = true;
    view.Redraw();
    const int ghost = CountNear(window.Picture(), 178, 204, 178, 30);
    if (plan)
      EXPECT_EQ(ghost, 0);
    else
      EXPECT_GT(ghost, 50);
  }
}

TEST_F(Page3DPicture, ApplyingTheViewSizesLightMarkersAndMovesGroundAndSky)
{
  cPictureView window;
  cView3D &view = *window.view;
  auto *ground = new cAtomGround3D;
  auto *sky = new cAtomSky3D;
  view.AuxList().Append(ground);
  view.AuxList().Append(sky);
  struct cCase {
    int32_t units;
    float marker;
  } const cases[] = {{2, 50}, {1, 5}, {0, 5}};
  for (const cCase &c : cases) {
    ProgramSettings().units = c.units;
    const float box[6] = {100, 0, -300, 300, 50, -100};
    view.FitCamera(box, false);
    EXPECT_EQ(LightMarkerSize, c.marker) << c.units;
  }
  for (cAtomGround3D *scenery : {ground, static_cast<cAtomGround3D *>(sky)}) {
    EXPECT_FLOAT_EQ(scenery->halfSize, view.camera.zFar / 4);
    EXPECT_FLOAT_EQ(scenery->centreX, 200);
    EXPECT_FLOAT_EQ(scenery->centreZ, -200);
  }
}

// The view of `window` drawn in flat wireframe around one light, whose marker (a cross at the
// origin) it shows.
cView3D &ShowOneLight(cPictureView &window)
{
  cView3D &view = *window.view;
  auto *light = new cAtomSpot3D;
  light->points.push_back({0, 0, 0});
  light->flags |= cAtomSpot3D::kFlagCross;
  view.MainList().Append(light);
  const float around[6] = {-8, -8, -8, 8, 8, 8};
  view.FitCamera(around, false);
  view.renderStyle = 0;
  view.flat = true;
  view.ActivateGL();
  view.Redraw();
  return view;
}

// The window image leaves the light markers out (they mark lights in the view, they are no part
// of the picture), and the view keeps showing them after the copy.
TEST_F(Page3DPicture, TheWindowImageLeavesTheLightMarkersOut)
{
  pagetest::cClipboardDouble clipboard;
  mdlt::cClipboard *previousClipboard = mdlt::InstallClipboard(&clipboard);
  cPictureView window;
  cView3D &view = ShowOneLight(window);
  const QImage shown = window.Picture();
  const int white = CountNear(shown, 255, 255, 255, 8);
  ASSERT_LT(white, kWidth * kHeight - 20) << "the marker shows in the view";

  ASSERT_TRUE(view.CopyWindowImage());
  ASSERT_TRUE(clipboard.picture);
  ASSERT_EQ(clipboard.picture->width, kWidth);
  ASSERT_EQ(clipboard.picture->height, kHeight);
  int marked = 0;
  const std::vector<uint8_t> &bgra = clipboard.picture->bgra;
  for (size_t i = 0; i + 3 < bgra.size(); i += 4)
    marked += bgra[i] < 247 || bgra[i + 1] < 247 || bgra[i + 2] < 247;
  EXPECT_EQ(marked, 0) << "marker pixels in the copied image";
  EXPECT_FALSE(HideLights);
  EXPECT_EQ(CountNear(window.Picture(), 255, 255, 255, 8), white) << "the view shows its marker again";

  // A page without lights copies the picture it holds, as it is.
  view.MainList().DeleteAll();
  ASSERT_TRUE(view.MakeCurrent());
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  view.Render();
  ASSERT_TRUE(view.MakeCurrent());
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(view.CopyWindowImage());
  ASSERT_TRUE(clipboard.picture);
  EXPECT_EQ(clipboard.picture->bgra[1], 255);
  EXPECT_EQ(clipboard.picture->bgra[2], 0) << "not drawn again";
  mdlt::InstallClipboard(previousClipboard);
}

// A picture made from a camera of the path (the render of a camera request or a movie frame)
// shows no light marker, and the next window image copies that picture as it is.
TEST_F(Page3DPicture, CameraPathPicturesLeaveTheLightMarkersOut)
{
  pagetest::cClipboardDouble clipboard;
  mdlt::cClipboard *previousClipboard = mdlt::InstallClipboard(&clipboard);
  cPictureView window;
  cView3D &view = ShowOneLight(window);
  ASSERT_LT(CountNear(window.Picture(), 255, 255, 255, 8), kWidth * kHeight - 20) << "the marker shows in the view";
  view.ShowPathCamera(view.camera, false);
  EXPECT_EQ(CountNear(window.Picture(), 255, 255, 255, 8), kWidth * kHeight) << "a marker in the path's picture";
  EXPECT_FALSE(HideLights);
  ASSERT_TRUE(view.MakeCurrent());
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(view.CopyWindowImage());
  ASSERT_TRUE(clipboard.picture);
  EXPECT_EQ(clipboard.picture->bgra[1], 255);
  EXPECT_EQ(clipboard.picture->bgra[2], 0) << "the path's picture was drawn again";
  mdlt::InstallClipboard(previousClipboard);
}

TEST_F(Page3DPicture, AWindowRectangleSelectsTheElementsWhollyInside)
{
  cPictureView window;
  cView3D &view = *window.view;
  BuildScene(view);
  view.ActivateGL();
  view.Redraw();
  cAtom *box = view.MainList().First(), *sphere = box->next;
  // The whole window holds both; a rectangle beside them holds neither.
  EXPECT_TRUE(view.SelectInRect(0, RECT{0, 0, kWidth, kHeight}, 0));
  EXPECT_NE(box->selectionNumber, 0);
  EXPECT_NE(sphere->selectionNumber, 0);
  EXPECT_TRUE(view.SelectInRect(MK_SHIFT, RECT{0, 0, 10, 10}, 0));
  EXPECT_NE(box->selectionNumber, 0) << "Shift keeps what is outside selected";
  EXPECT_TRUE(view.SelectInRect(0, RECT{0, 0, 10, 10}, 0));
  EXPECT_EQ(box->selectionNumber, 0);
  EXPECT_EQ(sphere->selectionNumber, 0);
}

// In the plan view, a selection gets a hidden-line close-up of itself in the bottom-left quarter
// of a large window: a grey frame along its top and right, white paper and dark lines inside;
// the plan grid of the overlay keeps out of it.
TEST_F(Page3DPicture, ThePlanInsetShowsTheSelectionCloseUpInTheBottomLeftQuarter)
{
  constexpr int W = 800, H = 600;
  cPictureView window(W, H);
  cView3D &view = *window.view;
  ASSERT_EQ(view.glContext->Width(), W);
  BuildScene(view);
  cAtom *box = view.MainList().First();
  box->Select(true);
  view.selectionBox.box[0] = -350, view.selectionBox.box[1] = 0, view.selectionBox.box[2] = -150;
  view.selectionBox.box[3] = -50, view.selectionBox.box[4] = 200, view.selectionBox.box[5] = 150;
  view.selectionBox.empty = false;
  ShowPlan(view, 600); // straight down, not turned as the scene's camera
  const QImage scene = window.Picture();
  // The inset is the 200 x 150 rectangle at the bottom left; its top three rows and right three
  // columns stay grey.
  const int x1 = W / 4, y0 = H - H / 4;
  EXPECT_GT(CountNear(scene, 128, 128, 128, 6, 0, y0, x1 - 3, y0 + 3), (x1 - 3) * 3 * 9 / 10) << "grey top edge";
  EXPECT_GT(CountNear(scene, 128, 128, 128, 6, x1 - 3, y0, x1, H - 1), (H / 4 - 1) * 3 * 9 / 10) << "grey right edge";
  const int paper = CountNear(scene, 255, 255, 255, 8, 0, y0 + 3, x1 - 3, H);
  const int ink = CountNear(scene, 0, 0, 0, 80, 0, y0 + 3, x1 - 3, H);
  EXPECT_GT(paper, (x1 - 3) * (H / 4 - 3) / 2) << "white paper inside";
  EXPECT_GT(ink, 150) << "the close-up's lines";
  // Without a selection there is no inset.
  view.selectionBox.empty = true;
  view.Redraw();
  EXPECT_EQ(CountNear(window.Picture(), 128, 128, 128, 6, 0, y0, x1, y0 + 3), 0);
  view.selectionBox.empty = false;
  view.Redraw();
  ASSERT_TRUE(view.MakeCurrent());
  view.DrawOverlay();
  const QImage overlay = window.Picture();
  ExpectLikeReference(overlay, "page3d_plan_inset.png");
  EXPECT_GT(CountNear(overlay, 204, 204, 255, 8, x1 + 10, 0, W, y0), 200) << "grid lines outside the inset";
  EXPECT_EQ(CountNear(overlay, 204, 204, 255, 8, 0, y0 + 3, x1 - 3, H), 0) << "no grid line over the inset";
}

// In the plan view, numbered elements (the number in the class word's high half) carry their
// number in a white disc beyond their far side, outlined in the highlight colour when selected.
TEST_F(Page3DPicture, ElementNumbersShowInDiscsOnThePlan)
{
  cPictureView window;
  cView3D &view = *window.view;
  auto *left = new cAtomBox, *right = new cAtomBox;
  // Numbers are sized in world units (a few units high): a small plan shows them.
  left->m_matrix = Placement(20, 10, 20, -30, 0, -10);
  right->m_matrix = Placement(20, 10, 20, 10, 0, -10);
  left->classWord |= 7u << 16;
  right->classWord |= 12u << 16;
  view.MainList().Append(left);
  view.MainList().Append(right);
  right->Select(true);
  ShowPlan(view, 50);
  ASSERT_TRUE(view.MakeCurrent());
  view.DrawOverlay();
  const QImage numbered = window.Picture();
  ExpectLikeReference(numbered, "page3d_element_numbers.png");
  // The same overlay with numbers hidden (a scale of 0): what differs are the numbers' discs.
  ProgramSettings().numberingScale = 0;
  view.Redraw();
  ASSERT_TRUE(view.MakeCurrent());
  view.DrawOverlay();
  const QImage bare = window.Picture();
  int highlightAdded[2] = {0, 0}, darkAdded[2] = {0, 0};
  auto near = [](QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 24 && std::abs(qGreen(p) - g) <= 24 && std::abs(qBlue(p) - b) <= 24;
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const QRgb a = numbered.pixel(x, y), b = bare.pixel(x, y);
      if (a == b)
        continue;
      const int half = x < kWidth / 2 ? 0 : 1;
      highlightAdded[half] += near(a, 204, 77, 51) && !near(b, 204, 77, 51);
      darkAdded[half] += near(a, 0, 0, 0);
    }
  EXPECT_GT(highlightAdded[1], 8) << "the selected element's disc is outlined in the highlight colour";
  EXPECT_EQ(highlightAdded[0], 0) << "the other element's disc is not";
  EXPECT_GT(darkAdded[0], 8) << "black outline and number on the unselected element";
}

namespace {

// A horizontal square [x0, x0 + 200] x [-100, 100] at height 100 as a grid of 2 x 2 points,
// facing up (its quads' winding and normal point to +y) or down.
cAtomGrid3D *HorizontalGrid(float x0, bool up)
{
  std::vector<cVertex3D> points;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k) {
      cVertex3D v{};
      v.x = x0 + 200.0f * float(r);
      v.y = 100;
      v.z = (up ? 100.0f : -100.0f) - (up ? 200.0f : -200.0f) * float(k);
      v.flags = (r == 1 && k == 0) ? 0x4000 : 0;
      points.push_back(v);
    }
  return cAtomGrid3D::CreateFromRows(int32_t(points.size()), points.data());
}

cAtomPolyg3D *HorizontalPolygon(float x0)
{
  std::vector<cVertex3D> points(4);
  const float corners[4][2] = {{x0, 100}, {x0 + 200, 100}, {x0 + 200, -100}, {x0, -100}};
  for (int i = 0; i < 4; ++i) {
    points[size_t(i)].x = corners[i][0];
    points[size_t(i)].y = 100;
    points[size_t(i)].z = corners[i][1];
  }
  return cAtomPolyg3D::Create(4, points.data());
}

} // namespace

// Grids light on two sides: seen from above, a grid facing up or down shades as the top of a box
// and as a polygon in the same place would.
TEST_F(Page3DPicture, ALitGridShadesAsABoxTopAndAPolygon)
{
  cPictureView window;
  cView3D &view = *window.view;
  cColor3D grey;
  grey.r = grey.g = grey.b = 180;
  // The flat ones first: the page begins its lit scene with clockwise front faces, which a box
  // sets back to counter-clockwise for what follows it.
  cAtom3D *flats[3] = {HorizontalPolygon(-200), HorizontalGrid(0, true), HorizontalGrid(200, false)};
  for (cAtom3D *flat : flats) {
    ASSERT_NE(flat, nullptr);
    flat->SetColor(&grey, 0);
    view.MainList().Append(flat);
  }
  auto *box = new cAtomBox;
  box->m_matrix = Placement(200, 100, 200, -400, 0, -100);
  box->material = grey;
  view.MainList().Append(box);
  const float extent[6] = {-400, 0, -100, 400, 100, 100};
  view.FitCamera(extent, false);
  view.camera.kind = kViewPerspective;
  view.camera.zNear = 400;
  view.camera.zoom = 200;
  for (int key : {2, 2, 2, 2})
    view.OnViewAltKey(mdlt::win::VK_NUMPAD0 + key);
  view.renderStyle = 7;
  view.flat = false;
  view.ActivateGL();
  view.Redraw();
  const QImage picture = window.Picture();
  const int y = kHeight / 2;
  const QRgb top = picture.pixel(kWidth / 2 - 3 * kWidth / 16, y);
  EXPECT_GT(qRed(top), 60) << "the box top is lit";
  EXPECT_LT(qRed(top), 200) << "the box top is not the background";
  for (int i = 0; i < 3; ++i) { // the polygon, the grid facing up, the grid facing down
    const QRgb p = picture.pixel(kWidth / 2 + (2 * i - 1) * kWidth / 16, y);
    EXPECT_NEAR(qRed(p), qRed(top), 12) << i;
    EXPECT_NEAR(qGreen(p), qGreen(top), 12) << i;
  }
}
