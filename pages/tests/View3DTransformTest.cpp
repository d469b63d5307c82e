// The 3D view's transforms of the selection against an independent oracle (view3d_oracle.py), each
// followed by Undo, and its selection edits.
#include "PythonOracle.h"
#include "QtTestFixture.h"
#include "TestAtoms.h"
#include "View3DElementMaker.h"
#include "View3DInput.h"
#include "cAtomBox.h"
#include "cView3D.h"

#include "AtomTypes.h"
#include "ProgramSettings.h"
#include "MessageBoxes.h"
#include "cAtomList.h"
#include "cGlContext.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Period that NearAngle folds by, so that turns a whole revolution apart compare equal.
constexpr double kTwoPi = 6.283185307179586;

// The transforms against the oracle: within single precision, relative to the entry's size (the
// selection box, the points and the plane and direction helpers are single precision).
constexpr double kFormTolerance = 1e-6;
// Undo by the inverse gives the matrices back within this (the inverse is taken in double).
constexpr double kUndoTolerance = 1e-9;

// The 1 in the scale keeps the bound absolute near zero: two entries around 0 may differ by 1e-6,
// two around 50 by about 1e-4. A NaN on either side makes the comparison false, so a matrix that
// went bad fails.
bool Near(double a, double b, double tolerance = kFormTolerance)
{
  return std::fabs(a - b) <= tolerance * (1 + std::fabs(a) + std::fabs(b));
}

// roty is kept modulo a full turn; the turn of a matrix about Y is taken in single precision.
bool NearAngle(double a, double b)
{
  // remainder, unlike fmod, folds into the range from -pi to pi, so an angle just under a full
  // turn and one just over zero give a tiny difference instead of nearly 2 pi.
  const double d = std::remainder(a - b, kTwoPi);
  return std::fabs(d) <= 1e-6;
}

// A view whose cursor keys move the cursor by 1 along the key's axis (the cursor keys themselves
// belong to the view's input).
class KeyedView : public cView3D {
public:
  // A key that yields no displacement returns false with the cursor untouched.
  bool MoveCursorKey(int key) override
  {
    const auto d = CursorKeyDisplacement(key, 1.0, false);
    if (!d)
      return false;
    cursor[0] += float(d->x);
    cursor[1] += float(d->y);
    cursor[2] += float(d->z);
    return true;
  }
};

// The order of the steps matters: scale and turn work about the origin and the translation comes
// last, so x, y, z land unscaled in m[12] to m[14]. Placement(2, 2, 2, 0, 4, 4, -1) turns the unit
// box into one from (4, 4, -1) to (6, 6, 1).
cMatrix3D Placement(double sx, double sy, double sz, double turn, double x, double y, double z)
{
  cMatrix3D m;
  Matrix3DScale(m, sx, sy, sz);
  Matrix3DRotateY(m, turn);
  Matrix3DTranslate(m, x, y, z);
  return m;
}

// roty is stored beside the matrix and nothing here makes the two agree; a caller may pass an
// angle the matrix does not have. The box comes back as a raw pointer for a list to take.
cAtomBox *NewBox(const cMatrix3D &m, double roty)
{
  auto *box = new cAtomBox;
  box->m_matrix = m;
  box->roty = roty;
  return box;
}

// Two selected boxes, side by side, and one box left alone.
void FillScene(cView3D &view)
{
  cAtomList &main = view.MainList();
  // The first box has unequal scales and a turn, so mixed-up axes or a wrong multiplication order
  // show in its matrix. The second has roty 1.0 on an unturned matrix, which shows whether roty is
  // carried on as a stored number. The third stays unselected and must come through unchanged.
  main.Append(NewBox(Placement(2, 3, 4, 0.3, 10, 1, -5), 0.3));
  main.Append(NewBox(Placement(1, 1, 1, 0, -4, 2, 7), 1.0));
  main.Append(NewBox(Placement(1, 1, 1, 0, 50, 0, 0), 0.0));
  main.First()->Select(true);
  main.First()->next->Select(true);
}

// Gives the view a construction frame turned about two axes, so a command that ignores the frame,
// or uses its inverse instead, gives visibly different numbers.
void SetFrame(cView3D &view)
{
  cMatrix3D axes;
  Matrix3DRotateX(axes, 0.2);
  Matrix3DRotateY(axes, 0.5);
  view.points.axes = axes;
  view.points.placement = axes;
  // The axes are a pure rotation, so the transpose is the inverse. With a scale or a translation
  // in the axes this shortcut would not hold.
  Matrix3DTranspose(view.points.placement);
  view.points.frameSet = true;
}

// One element's state held by value, so it outlives later changes to the view. Snapshots are
// matched by list position, which works because the transforms leave the list order as it is.
struct Snapshot {
  cMatrix3D matrix;
  double roty;
  bool selected;
};
// The cast is unchecked, so call this only while the main list holds nothing but boxes.
std::vector<Snapshot> Take(cView3D &view)
{
  std::vector<Snapshot> out;
  for (cAtom *e = view.MainList().First(); e; e = e->next) {
    auto *box = static_cast<cAtomBox *>(e);
    out.push_back({box->m_matrix, box->roty, e->selectionNumber != 0});
  }
  return out;
}

// One row of the oracle table. The form name picks both the branch in RunForm and the calculation
// in the oracle, so the two must know the same names.
struct FormCase {
  const char *name;
  const char *form;
  std::vector<cVertex3D> points;
  bool frame;
  // For "rotkey" these are the virtual key code, the step factor (other than 1 means Ctrl) and the
  // Y-Z exchange switch. For "scalekey" they are 0 for multiply or nonzero for divide, then the
  // step factor. "nudge" passes its values to the oracle alone, since RunForm sends a fixed key.
  std::vector<float> values; // typed in the form, or the key's (see the oracle)
  bool keepsCopies = false;  // a matrix that cannot be inverted: undo puts copies back
};

// The last member is written as 0 so that whole vertices can be compared byte by byte after an
// undo.
cVertex3D V(float x, float y, float z, uint16_t flags = 0) { return {x, y, z, flags, 0}; }

// The table is built once and walked twice in the same order, because the oracle's answers are
// matched to the cases by position.
const std::vector<FormCase> &Cases()
{
  static const std::vector<FormCase> cases = {
      {"translate by offset", "translate", {}, false, {3, -2, 5}},
      {"translate by offset in the frame", "translate", {}, true, {3, -2, 5}},
      {"translate box centre onto the point", "translate", {V(1, 2, 3)}, false, {}},
      {"translate box centre as stored, frame on", "translate", {V(1, 2, 3)}, true, {}},
      {"translate by two points", "translate", {V(1, 2, 3), V(-4, 0, 9)}, false, {}},
      {"translate by three points onto the second, turned", "translate", {V(0, 0, 0), V(5, 1, 0), V(5, 1, 5)}, false, {}},
      {"translate by three points onto a Ctrl third", "translate", {V(0, 0, 0), V(5, 1, 0), V(8, 1, 4, 0x4000)}, false, {}},
      {"translate by four points", "translate", {V(0, 0, 0), V(4, 0, 0), V(1, 1, 1), V(1, 5, 3)}, false, {}},
      {"translate by four points, flagged pivot and target", "translate",
       {V(0, 0, 0), V(4, 0, 0, 0x8000), V(1, 1, 1), V(1, 5, 3, 0x4000)}, false, {}},
      {"translate frame onto frame by six points", "translate",
       {V(0, 0, 0), V(2, 0, 0), V(2, 3, 0), V(5, 5, 5), V(5, 5, 8), V(1, 5, 8)}, false, {}},
      {"translate by five points does nothing", "translate", {V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(4, 1, 0)}, false, {}},
      {"rotate by angle about X, frame on", "rotate", {}, true, {30, 1, 0, 0}},
      {"rotate by angle about Z around the point", "rotate", {V(3, 1, 2)}, false, {-45, 0, 0, 1}},
      {"rotate with no axis does nothing", "rotate", {}, false, {30, 0, 0, 0}},
      {"rotate about the line of two points", "rotate", {V(1, 1, 1), V(2, 3, 4)}, false, {60}},
      {"rotate by three points", "rotate", {V(1, 0, 0), V(5, 1, 0), V(1, 4, 2)}, false, {}},
      {"rotate normal onto the last direction, four points", "rotate",
       {V(0, 0, 0), V(4, 0, 0), V(0, 0, 4), V(2, 2, 2)}, false, {}},
      {"rotate normal onto the last direction, five points", "rotate",
       {V(0, 0, 0), V(4, 0, 0), V(0, 0, 4), V(2, 2, 2), V(3, 1, 5)}, false, {}},
      {"scale by factors about the box centre, frame on", "scale", {}, true, {2, 0.5f, 0}},
      {"scale by factors about the point", "scale", {V(1, 2, 3)}, false, {1.5f, 1.5f, -1}},
      {"scale along the line of two points", "scale", {V(0, 0, 0), V(3, 4, 5)}, false, {2.5f}},
      {"scale by three points", "scale", {V(1, 1, 1), V(3, 5, 2), V(4, 3, 5)}, false, {}},
      {"scale by three points, p1 left of p0 keeps x", "scale", {V(1, 1, 1), V(-3, 5, 2), V(4, 3, 5)}, false, {}},
      {"scale by three points, p2 on p0's x (singular)", "scale", {V(0, 0, 0), V(2, 3, 4), V(0, 6, 2)}, false, {}, true},
      {"scale by three points, nearly flat (inverse useless)", "scale",
       {V(0, 0, 0), V(1000, 1, 1), V(1e-10f, 2, 3)}, false, {}, true},
      {"resize to sizes about the box centre, frame on", "resize", {}, true, {12, 0, 3}},
      {"resize to sizes about the point", "resize", {V(0, 1, 0)}, false, {20, 5, 8}},
      {"resize two points along the line", "resize", {V(0, 0, 0), V(3, 0, 4)}, false, {10, 0}},
      {"resize two points proportionally", "resize", {V(0, 0, 0), V(3, 0, 4)}, false, {10, 1}},
      {"resize by three points", "resize", {V(1, 0, 0), V(4, 4, 0), V(7, 3, 2)}, false, {}},
      {"mirror Y about the box centre, frame on", "mirror", {}, true, {0, 1, 0}},
      {"mirror X about the point", "mirror", {V(2, 0, 0)}, false, {1, 0, 0}},
      {"mirror in the bisecting plane of two points", "mirror", {V(0, 0, 0), V(2, 2, 1)}, false, {}},
      {"left-right mirror", "leftright", {}, false, {}},
      {"turn key Left", "rotkey", {}, false, {0x25, 1, 0}},
      {"turn key Page Down in the frame", "rotkey", {}, true, {0x22, 1, 0}},
      {"turn key Up with the Y-Z exchange", "rotkey", {}, false, {0x26, 1, 1}},
      {"turn key Right with Ctrl: a tenth of the step", "rotkey", {}, false, {0x27, 0.1f, 0}},
      {"scale key *", "scalekey", {}, false, {0, 1}},
      {"scale key /", "scalekey", {}, false, {1, 1}},
      {"scale key * with Ctrl", "scalekey", {}, false, {0, 0.1f}},
      {"nudge Right", "nudge", {}, false, {1, 0, 0}},
  };
  return cases;
}

// The JSON line of a case for the oracle.
std::string OracleLine(const FormCase &c, const std::vector<Snapshot> &before, const cView3D &view)
{
  std::ostringstream out;
  // Seventeen significant digits bring a double back exactly, so the oracle starts from the very
  // matrices the view has and no printing error eats into the tolerance.
  out.precision(17);
  out << "{\"form\":\"" << c.form << "\",\"pts\":[";
  for (size_t i = 0; i < c.points.size(); ++i)
    out << (i ? "," : "") << "[" << c.points[i].x << "," << c.points[i].y << "," << c.points[i].z << ","
        << c.points[i].flags << "]";
  out << "],\"elements\":[";
  bool first = true;
  double roty = 0;
  for (const Snapshot &s : before) {
    if (!s.selected)
      continue;
    // The roty sent is that of the first selected element, 0.3 in FillScene's scene; it stays 0 if
    // nothing is selected.
    if (first)
      roty = s.roty;
    out << (first ? "" : ",") << "[";
    for (int i = 0; i < 16; ++i)
      out << (i ? "," : "") << s.matrix.m[i];
    out << "]";
    first = false;
  }
  out << "],\"roty\":" << roty << ",\"frame\":";
  if (c.frame) {
    out << "[";
    // Picks the 3 by 3 rotation out of the 4 by 4 matrix: the step of 4 skips the last entry of a
    // row. r + k is 0 just for the first number, which therefore gets no comma.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        out << (r + k ? "," : "") << view.points.axes.m[4 * r + k];
    out << "]";
  } else {
    out << "null";
  }
  out << ",\"vals\":[";
  // Widening to double first makes the oracle see the float the view works with: 0.1f goes out as
  // 0.10000000149011612, not as 0.1.
  std::vector<double> values(c.values.begin(), c.values.end());
  // The key commands also depend on the cursor, so its three coordinates follow the case's own
  // values: the Left key case sends 37, 1, 0, 2, -1, 3.
  if (std::string(c.form) == "rotkey" || std::string(c.form) == "scalekey")
    for (float v : view.cursor)
      values.push_back(v);
  for (size_t i = 0; i < values.size(); ++i)
    out << (i ? "," : "") << values[i];
  // The line break ends the request; a case must stay on one line for the answers to keep step.
  out << "]}\n";
  return out.str();
}

// Runs the case's command on the view.
void RunForm(cView3D &view, const FormCase &c)
{
  // Plays the user's part for one case: the dialog commands get their answers through
  // askTransformForm, the key commands through the simulated modifier and the settings.
  const std::string form = c.form;
  size_t next = 0;
  // Fills the form's targets in the order the view lists them. The lambda refers to c and to the
  // local next, so it serves only forms opened during this call.
  view.askTransformForm = [&](HWND, int, const char *, const char *, const std::vector<DialogTarget> &targets) {
    for (const DialogTarget &target : targets) {
      // Targets beyond the case's values get 0 or false. A target that is neither a float nor a
      // bool uses up a value without being written.
      const float value = next < c.values.size() ? c.values[next] : 0;
      ++next;
      if (auto *f = std::get_if<float *>(&target))
        **f = value;
      else if (auto *b = std::get_if<bool *>(&target))
        **b = value != 0;
    }
    // True means the user accepted the form; CancelledFormChangesNothing returns false here.
    return true;
  };
  if (form == "translate")
    view.TranslateDialog();
  else if (form == "rotate")
    view.RotateDialog();
  else if (form == "scale")
    view.ScaleDialog();
  else if (form == "resize")
    view.ResizeDialog();
  else if (form == "mirror")
    view.MirrorDialog();
  else if (form == "leftright")
    view.MirrorLeftRight();
  else if (form == "rotkey" || form == "scalekey") {
    // A step factor of a tenth is Ctrl held (here the on-screen keypad's simulated Ctrl).
    SimulatedModifierKey = c.values[1] != 1 ? VK_CONTROL : 0;
    // The form is tested first because the scale key cases have just two values, and reading
    // values[2] for them would run past the end.
    ProgramSettings().swapYZKeys = form == "rotkey" && c.values[2] != 0;
    if (form == "rotkey")
      view.RotateSelectionKey(int(c.values[0]));
    else
      view.ScaleSelectionKey(c.values[0] != 0 ? VK_DIVIDE : VK_MULTIPLY);
    // The setting and the simulated key are global, so they are put back before the next case
    // runs.
    ProgramSettings().swapYZKeys = false;
    SimulatedModifierKey = 0;
  }
  else if (form == "nudge")
    view.NudgeSelection(VK_RIGHT);
}

// A view ready for one command, together with the state of its elements before that command.
struct Prepared {
  std::unique_ptr<KeyedView> view;
  std::vector<Snapshot> before;
};

// Called twice per case, once to write the oracle's input and once to run the command. Both calls
// must build the same scene, otherwise the answer would belong to other matrices.
Prepared Prepare(const FormCase &c)
{
  Prepared p{std::make_unique<KeyedView>(), {}};
  FillScene(*p.view);
  if (c.frame)
    SetFrame(*p.view);
  // The points go straight into the array without an undo record, so the undo counts seen later
  // come from the command alone.
  for (const cVertex3D &v : c.points)
    p.view->points.points[p.view->points.count++] = v;
  p.view->cursor[0] = 2;
  p.view->cursor[1] = -1;
  p.view->cursor[2] = 3;
  // The elements were selected directly in the list, so the selection box is brought up to date
  // before a command can use it.
  p.view->ComputeSelectionBox();
  p.before = Take(*p.view);
  return p;
}

// Works in two passes. The first collects a request line per case so that Python is started just
// once; the second builds each scene again, runs the command and compares with the answer line at
// the same position.
TEST(View3DTransforms, FormsMatchTheOracleAndUndoGivesEverythingBack)
{
  std::string input;
  for (const FormCase &c : Cases()) {
    Prepared p = Prepare(c);
    input += OracleLine(c, p.before, *p.view);
  }
  std::string why;
  const auto output = mdlt::testing::RunPythonOracle(
      std::filesystem::path(MDLT_FOLDER_SOURCE_DIR) / "tests" / "view3d_oracle.py", input, why);
  // Without answers no case can be judged, so the test stops here and shows the reason
  // RunPythonOracle gave.
  ASSERT_TRUE(output) << why;
  std::istringstream answers(*output);

  for (const FormCase &c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string line;
    ASSERT_TRUE(std::getline(answers, line));
    Prepared p = Prepare(c);
    cView3D &view = *p.view;
    const int recordsBefore = view.undo.Count();
    RunForm(view, c);
    EXPECT_TRUE(RotateWithTransform) << "the rotate switch is set back";

    // The oracle answers "none" when the command should do nothing, as with five points or no
    // axis. Then the matrices must be exactly equal, no undo record may appear and the points must
    // stay.
    if (line == "none") {
      const std::vector<Snapshot> after = Take(view);
      for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].matrix, p.before[i].matrix);
      EXPECT_EQ(view.undo.Count(), recordsBefore);
      EXPECT_EQ(view.points.count, int32_t(c.points.size()));
      continue;
    }
    std::istringstream numbers(line);
    cMatrix3D expected;
    int follows = 0;
    // An answer holds the 16 matrix entries followed by a flag that says whether roty turns with
    // the matrix.
    for (double &v : expected.m)
      numbers >> v;
    numbers >> follows;
    // Fails if the line has too few numbers or other text, before half-read values are compared.
    ASSERT_TRUE(numbers) << line;
    // The view's own transform is checked first, which separates a wrong matrix from a right one
    // wrongly applied to the elements.
    for (int i = 0; i < 16; ++i)
      EXPECT_TRUE(Near(view.transform.m[i], expected.m[i]))
          << "entry " << i << ": " << view.transform.m[i] << " against " << expected.m[i];

    const std::vector<Snapshot> after = Take(view);
    for (size_t i = 0; i < after.size(); ++i) {
      cMatrix3D moved = p.before[i].matrix;
      double roty = p.before[i].roty;
      if (p.before[i].selected) {
        // The transform is multiplied on after the element's own matrix, so it acts in scene
        // coordinates. A translation by (3, -2, 5) takes the second box from (-4, 2, 7) to (-1, 0,
        // 12).
        Matrix3DMultiply(moved, expected);
        if (follows)
          roty += Matrix3DAngleY(expected);
      }
      for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(Near(after[i].matrix.m[k], moved.m[k])) << "element " << i << " entry " << k;
      // The exception is the first element of the left-right mirror alone; the second selected box
      // still follows the oracle's flag.
      if (std::string(c.form) != "leftright" || i != 0)
        EXPECT_TRUE(NearAngle(after[i].roty, roty)) << "element " << i << " roty " << after[i].roty << " " << roty;
      else
        EXPECT_EQ(after[i].roty, p.before[i].roty) << "the left-right mirror gives the first element its turn back";
    }

    // The transform and the removal of the points are separate undo records. This first Undo takes
    // back the transform alone, so the points are still gone afterwards.
    view.Undo();
    const std::vector<Snapshot> undone = Take(view);
    ASSERT_EQ(undone.size(), p.before.size());
    for (size_t i = 0; i < undone.size(); ++i) {
      // Copies come back bit for bit, so they are compared exactly. Multiplying by an inverse
      // leaves rounding, hence the small tolerance in the other branch.
      if (c.keepsCopies) {
        EXPECT_EQ(undone[i].matrix, p.before[i].matrix) << "element " << i << " put back from its copy";
        EXPECT_EQ(undone[i].roty, p.before[i].roty);
      } else {
        for (int k = 0; k < 16; ++k)
          EXPECT_TRUE(Near(undone[i].matrix.m[k], p.before[i].matrix.m[k], kUndoTolerance))
              << "element " << i << " entry " << k;
        EXPECT_TRUE(NearAngle(undone[i].roty, p.before[i].roty)) << "element " << i;
      }
      EXPECT_EQ(undone[i].selected, p.before[i].selected);
    }
    EXPECT_TRUE(RotateWithTransform);

    if (!c.points.empty()) {
      EXPECT_EQ(view.points.count, 0) << "the form removed its points";
      // The second Undo reaches the older record, the one that holds the points.
      view.Undo();
      ASSERT_EQ(view.points.count, int32_t(c.points.size()));
      // Comparing bytes covers the flags as well as the coordinates; a point that lost its flag
      // would change what the form does next time.
      for (size_t i = 0; i < c.points.size(); ++i)
        EXPECT_EQ(0, std::memcmp(&view.points.points[i], &c.points[i], sizeof(cVertex3D))) << "point " << i;
    }
    // Holds if the command left no further record behind once its one or two undos are done.
    EXPECT_EQ(view.undo.Count(), recordsBefore);
  }
}

// A form has to ask before it drops the points or records an undo step: after a cancel the point
// is still there and the undo list is empty.
TEST(View3DTransforms, CancelledFormChangesNothing)
{
  const FormCase c{"cancel", "scale", {V(1, 2, 3)}, false, {}};
  Prepared p = Prepare(c);
  p.view->askTransformForm = [](HWND, int, const char *, const char *, const std::vector<DialogTarget> &) {
    return false;
  };
  p.view->ScaleDialog();
  const std::vector<Snapshot> after = Take(*p.view);
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i].matrix, p.before[i].matrix);
  EXPECT_EQ(p.view->points.count, 1);
  EXPECT_EQ(p.view->undo.Count(), 0);
}

// The forms' titles and field formats as the user sees them (degree sign, accelerators), by the
// number of points: none and one ask for an angle and an axis, two for the angle about their line.
TEST(View3DTransforms, FormsShowTheirTitlesAndFields)
{
  struct Row {
    const char *form;
    std::vector<cVertex3D> points;
    // The degree sign is written as its two UTF-8 bytes. The space after it also ends the hex
    // escape, which would otherwise swallow a following hex digit.
    const char *title, *format;
  } rows[] = {
      {"translate", {}, "Translation", "&X %20f; &Y %20f; &Z %20f;"},
      {"rotate", {}, "Rotation", "&Rotation \xC2\xB0 %20f; &Axe %E; &X %1B; &Y %1B; &Z %1B;"},
      {"rotate", {V(1, 2, 3)}, "Rotation", "&Rotation \xC2\xB0 %20f; &Axe %E; &X %1B; &Y %1B; &Z %1B;"},
      {"rotate", {V(1, 2, 3), V(4, 5, 6)}, "Rotation", "&Rotation \xC2\xB0 %20f;"},
      {"scale", {}, "Echelle", "Facteur &X %20f; Facteur &Y %20f; Facteur &Z %20f;"},
      {"resize", {}, "Dimensions", "&X %20f; &Y %20f; &Z %20f;"},
  };
  for (const Row &row : rows) {
    const FormCase c{row.title, row.form, row.points, false, {}};
    Prepared p = Prepare(c);
    std::vector<std::pair<std::string, std::string>> shown;
    // Keeps copies of the texts and then cancels, so the forms can be opened without transforming
    // anything.
    p.view->askTransformForm = [&](HWND, int, const char *title, const char *format, const std::vector<DialogTarget> &) {
      shown.emplace_back(title, format);
      return false;
    };
    const std::string form = row.form;
    if (form == "translate")
      p.view->TranslateDialog();
    else if (form == "rotate")
      p.view->RotateDialog();
    else if (form == "scale")
      p.view->ScaleDialog();
    else
      p.view->ResizeDialog();
    // Exactly one form must have opened; this also guards the shown[0] below.
    ASSERT_EQ(shown.size(), 1u) << row.form << " with " << row.points.size() << " points";
    EXPECT_EQ(shown[0].first, row.title);
    EXPECT_EQ(shown[0].second, row.format) << row.form << " with " << row.points.size() << " points";
  }
}

TEST(View3DTransforms, UndoOfXMirrorWithTheSwitchOnTurnsRotyBack)
{
  // A mirror applied with roty following turns roty by pi; undo applies the inverse the same way.
  const FormCase c{"x mirror", "mirror", {}, false, {}};
  Prepared p = Prepare(c);
  cView3D &view = *p.view;
  // Applied directly, not through MirrorDialog, so that roty follows the matrix. An X mirror is
  // its own inverse: the first box goes from 0.3 to about 3.4416, and undo adds pi again, which is
  // 0.3 modulo a full turn.
  view.ApplyTransformToSelection(Scaling3D(-1, 1, 1));
  EXPECT_TRUE(NearAngle(view.MainList().First()->roty, p.before[0].roty + 3.141592653589793));
  view.Undo();
  EXPECT_TRUE(NearAngle(view.MainList().First()->roty, p.before[0].roty));
  EXPECT_TRUE(NearAngle(view.MainList().First()->next->roty, p.before[1].roty));
}

TEST(View3DTransforms, SingularTransformIsRecordedWithCopiesAndInversesThatFailAreRefused)
{
  // These rows show that the size of the determinant does not decide. Scales of 1e6, 1e-7 and 1
  // have determinant 0.1 and are refused, while a uniform 1e-8 has 1e-24 and is accepted. What
  // counts is how far the scales lie apart.
  EXPECT_FALSE(InvertibleTransform3D(Scaling3D(0, 1, 1)));
  EXPECT_FALSE(InvertibleTransform3D(Scaling3D(1e-14, 1, 1)));
  EXPECT_FALSE(InvertibleTransform3D(Scaling3D(1e6, 1e-7, 1))) << "too ill-conditioned to turn back";
  EXPECT_TRUE(InvertibleTransform3D(Scaling3D(1e-8, 1e-8, 1e-8))) << "a uniform shrink turns back exactly";
  // Comparisons with NaN are false, so a check that merely looked for bad values being too small
  // would let this matrix through.
  cMatrix3D nan = Translation3D(std::nan(""), 0, 0);
  EXPECT_FALSE(InvertibleTransform3D(nan));
  // Moderate scales with a large translation must still count as invertible, or ordinary moves far
  // from the origin would be recorded as copies.
  EXPECT_TRUE(InvertibleTransform3D(Compose3D({Scaling3D(2, 3, 0.5), Translation3D(1e5, -3e4, 7)})));
}

// ---- selection edits ---------------------------------------------------------------------------

struct MakerDouble : cView3DElementMaker {
  // Notes what the view passed in and answers with a box whatever type was asked for. Its roty of
  // 0.7 differs from the frame's turn, so the later roty check can pass only if the view sets the
  // angle itself.
  cAtom *CreateFromPoints(const cConstruct3D &points, HWND, int32_t typeId, int32_t kind, void *object) override
  {
    lastObject = object;
    lastType = typeId;
    lastKind = kind;
    pointsSeen = points.count;
    return refuse ? nullptr : NewBox(cMatrix3D{}, 0.7);
  }
  cAtom *MeshFromSelection(cAtomList &) override { return nullptr; }
  // Returns half the requested move, so a view that used the vector between the points instead of
  // the result would be caught.
  bool ContactMove(cAtomList &, const cVector3D &move, cVector3D &result) override
  {
    // The cursor has to be read during the call, as the view has restored it by the time the call
    // returns. The first operand guards against a null cursor.
    waitCursorShown = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    result = move * 0.5f;
    return true;
  }
  bool waitCursorShown = false;
  // The -1 values cannot come from a real call that passes a kind or a point count, so they show
  // that the maker was not reached.
  int32_t lastType = 0, lastKind = -1, pointsSeen = -1;
  void *lastObject = nullptr;
  bool refuse = false;
};

TEST(View3DSelectionEdits, DeleteThenUndoAppendsTheElementsSelectedAtTheEnd)
{
  KeyedView view;
  FillScene(view);
  // Serial numbers are noted instead of pointers, so nothing here touches an element after its
  // deletion.
  const int32_t first = view.MainList().First()->serialNumber;
  const int32_t second = view.MainList().First()->next->serialNumber;
  const int32_t kept = view.MainList().Last()->serialNumber;
  ASSERT_TRUE(view.DeleteSelection());
  ASSERT_EQ(view.MainList().Count(), 1);
  EXPECT_TRUE(view.selectionBox.empty);
  view.Undo();
  std::vector<int32_t> order;
  std::vector<bool> selected;
  for (cAtom *e = view.MainList().First(); e; e = e->next) {
    order.push_back(e->serialNumber);
    selected.push_back(e->selectionNumber != 0);
  }
  // The restored elements keep their order among themselves but now follow the one that stayed.
  EXPECT_EQ(order, (std::vector<int32_t>{kept, first, second}));
  EXPECT_EQ(selected, (std::vector<bool>{false, true, true}));
  EXPECT_FALSE(view.selectionBox.empty);
}

TEST(View3DSelectionEdits, DuplicateAlongPointsCopiesPerPointAndDropsThePointsWithoutUndo)
{
  KeyedView view;
  FillScene(view);
  // Two selected boxes and two points after the first make 2 x 2 = 4 copies, which with the 3
  // originals gives 7 elements. With the first point at the origin, the offsets equal the other
  // two points.
  view.points.points[0] = V(0, 0, 0);
  view.points.points[1] = V(10, 0, 0);
  view.points.points[2] = V(0, 0, 20);
  view.points.count = 3;
  ASSERT_TRUE(view.DuplicateAlongPoints());
  EXPECT_EQ(view.points.count, 0);
  EXPECT_EQ(view.undo.Count(), 0) << "no undo record covers the duplication";
  ASSERT_EQ(view.MainList().Count(), 7);
  std::vector<cAtom *> all;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    all.push_back(e);
  const auto *a = static_cast<cAtomBox *>(all[0]);
  // The copies come point by point: both boxes for the second point, then both for the third. That
  // is why the source is all[i % 2] and the copies start at index 3.
  const double offsets[4][3] = {{10, 0, 0}, {10, 0, 0}, {0, 0, 20}, {0, 0, 20}};
  for (int i = 0; i < 4; ++i) {
    const auto *copy = static_cast<cAtomBox *>(all[3 + i]);
    const auto *source = static_cast<cAtomBox *>(all[i % 2]);
    EXPECT_NE(copy->selectionNumber, 0) << "copies are the new selection";
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(copy->m_matrix.m[12 + k], source->m_matrix.m[12 + k] + offsets[i][k]);
  }
  EXPECT_EQ(a->selectionNumber, 0);

  // With one point nothing happens.
  view.points.count = 1;
  EXPECT_FALSE(view.DuplicateAlongPoints());
  EXPECT_EQ(view.points.count, 1);
}

TEST(View3DSelectionEdits, CreateFromPointsAddsAtTheHeadSelectedWithThePointsUndoable)
{
  MakerDouble maker;
  // The maker is a global setting and this one lives on the stack, so the previous maker must be
  // put back before the test ends.
  cView3DElementMaker *previous = SetView3DElementMaker(&maker);
  KeyedView view;
  int beeps = 0;
  view.selectionBeep = [&] { ++beeps; };
  FillScene(view);
  SetFrame(view);
  view.points.points[0] = V(1, 2, 3);
  view.points.points[1] = V(4, 5, 6);
  view.points.count = 2;
  // The default material is shared by the whole process; it is saved here and restored once the
  // light has been checked.
  const cColor3D saved = DefaultMaterial3D();
  DefaultMaterial3D().r = 40;
  DefaultMaterial3D().g = 200;
  cAtom *made = view.CreateFromPoints(ATOM_BOX3D, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<cAtomBox *>(made)->material.r, 40) << "new elements take the default material";
  EXPECT_EQ(static_cast<cAtomBox *>(made)->material.g, 200);
  EXPECT_EQ(maker.lastType, ATOM_BOX3D);
  EXPECT_EQ(maker.lastKind, 2);
  EXPECT_EQ(maker.pointsSeen, 2);
  EXPECT_EQ(view.MainList().First(), made);
  EXPECT_NEAR(made->roty, Matrix3DAngleY(view.points.axes), 1e-12) << "roty is the frame's turn";
  // The count shows that the new element replaced the old selection instead of joining it.
  int selected = 0;
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    selected += e->selectionNumber != 0;
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(view.points.count, 0);
  // The points return, so the light created next has two points to work with again.
  view.Undo();
  EXPECT_EQ(view.points.count, 2);

  // For a box the view passes no object; the light and the spline surface below each get one.
  EXPECT_EQ(maker.lastObject, nullptr);
  cAtom *light = view.CreateFromPoints(ATOM_SPOT3D, 0);
  EXPECT_EQ(maker.lastObject, static_cast<void *>(&view)) << "a light is made for the view";
  // The cast holds because MakerDouble makes a box for a light too.
  EXPECT_EQ(static_cast<cAtomBox *>(light)->material.r, cAtomBox().material.r) << "lights keep their own";
  DefaultMaterial3D() = saved;
  view.CreateFromPoints(ATOM_SSPLINE3D, 0);
  EXPECT_EQ(maker.lastObject, static_cast<void *>(&view.MainList())) << "a spline surface reads the main list";

  maker.refuse = true;
  // A refusal by the maker and a null element both end in a beep.
  EXPECT_EQ(view.CreateFromPoints(ATOM_BOX3D, 0), nullptr);
  EXPECT_EQ(beeps, 1);
  EXPECT_FALSE(view.AddAtom(nullptr));
  EXPECT_EQ(beeps, 2);
  SetView3DElementMaker(previous);
}

// With the process's Qt application, so that the wait cursor can be seen.
class View3DContactMove : public mdlt::testing::QtTestFixture {};

TEST_F(View3DContactMove, TranslatesByTheMeasuredVectorUnderTheWaitCursor)
{
  MakerDouble maker;
  cView3DElementMaker *previous = SetView3DElementMaker(&maker);
  KeyedView view;
  FillScene(view);
  const std::vector<Snapshot> before = Take(view);
  view.points.points[0] = V(0, 0, 0);
  view.points.points[1] = V(8, 0, 2);
  view.points.count = 2;
  // The points ask for a move of (8, 0, 2) and the maker answers with half, so the selected boxes
  // must move by (4, 0, 1).
  view.ContactMove();
  EXPECT_TRUE(maker.waitCursorShown) << "the search runs under the wait cursor";
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "and the cursor comes back after it";
  const std::vector<Snapshot> after = Take(view);
  EXPECT_NEAR(after[0].matrix.m[12], before[0].matrix.m[12] + 4, 1e-6);
  EXPECT_NEAR(after[0].matrix.m[14], before[0].matrix.m[14] + 1, 1e-6);
  // The unselected box must be exactly equal, not merely close.
  EXPECT_EQ(after[2].matrix, before[2].matrix);
  EXPECT_EQ(view.points.count, 0);
  EXPECT_TRUE(RotateWithTransform);
  SetView3DElementMaker(previous);
}

TEST(View3DSelectionEdits, UndoLeavesAnElementMovedOutOfTheMainListAlone)
{
  KeyedView view;
  FillScene(view);
  cAtom *first = view.MainList().First();
  // Records an undo step for both selected boxes; the first one then leaves the main list before
  // it is undone.
  view.ApplyTransformToSelection(Translation3D(5, 0, 0));
  // The first element goes into a group meanwhile.
  view.MainList().Unlink(first);
  auto *group = new cAtomList;
  group->Append(first);
  view.MainList().Append(group);
  // Taken after the move, so it includes the shift of 5 that Undo must leave in place.
  const cMatrix3D grouped = static_cast<cAtomBox *>(first)->m_matrix;
  view.Undo();
  EXPECT_EQ(static_cast<cAtomBox *>(first)->m_matrix, grouped);
  // With the first box in the group, the list now starts with the second, which went from -4 to 1
  // and must come back.
  EXPECT_NEAR(static_cast<cAtomBox *>(view.MainList().First())->m_matrix.m[12], -4, 1e-9);
}

TEST(View3DSelectionEdits, SelectionKindCountsPolygonsAndOthers)
{
  KeyedView view;
  FillScene(view);
  // Just the count is set; the expected results here rest on the number of points and on the
  // selection, not on where the points lie.
  view.points.count = 2;
  EXPECT_EQ(view.SelectionKind(), 0) << "two points are not enough";
  view.points.count = 3;
  EXPECT_EQ(view.SelectionKind(), 2) << "boxes are others";
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    e->Select(false);
  EXPECT_EQ(view.SelectionKind(), 0);
}

TEST(View3DSelectionEdits, NextOfSameTypeCyclesBothWays)
{
  KeyedView view;
  FillScene(view);
  // An element of another type at the end of the list, which the cycling has to step over in both
  // directions.
  view.MainList().Append(new cPointAtom(0, 0, 0));
  cAtom *boxes[3];
  cAtom *e = view.MainList().First();
  for (cAtom *&b : boxes) {
    b = e;
    e = e->next;
  }
  cAtom *current = boxes[2];
  // current is both input and output: the call starts from it and stores the element found, so the
  // three calls go from box 2 to 0, to 2 and to 1.
  ASSERT_TRUE(view.SelectNextOfSameType(&current, false));
  EXPECT_EQ(current, boxes[0]) << "wraps to the list start";
  ASSERT_TRUE(view.SelectNextOfSameType(&current, true));
  EXPECT_EQ(current, boxes[2]) << "backwards from the first wraps to the last";
  ASSERT_TRUE(view.SelectNextOfSameType(&current, true));
  EXPECT_EQ(current, boxes[1]);
  EXPECT_NE(boxes[1]->selectionNumber, 0);
  EXPECT_EQ(boxes[0]->selectionNumber, 0);
  // The point atom is the sole one of its type, so there is nothing to go to and the call returns
  // false.
  cAtom *alone = view.MainList().Last();
  EXPECT_FALSE(view.SelectNextOfSameType(&alone, false));
}

TEST(View3DSelectionEdits, PlacedElementsLandOnTheLastPointOrTheCursor)
{
  struct Case {
    const char *name;
    int points;        // construction points held (the last at (7, 8, 9))
    bool frame;
    uint32_t lockWord; // the constraint word
    int32_t options;
    double expected[3]; // where the box's corner (0, 0, 0) lands (without the frame)
  };
  const Case cases[] = {
      {"on the cursor", 0, false, 2, 0, {2, -1, 3}},
      {"on the last point", 2, false, 2, 0, {7, 8, 9}},
      {"hung below the point by its height", 2, false, 0x8A, 0, {7, 8 - 3, 9}},
      {"turned by the frame", 1, true, 2, 0, {0, 0, 0}},
      {"option 0x100: no frame, linked directly", 1, true, 2, 0x100, {7, 8, 9}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    KeyedView view;
    FillScene(view);
    if (c.frame)
      SetFrame(view);
    view.points.lockFlags = c.lockWord;
    // The earlier points lie at (i, 0, 0) and just the last is put at (7, 8, 9), so placing the
    // box on the wrong point gives a different position.
    for (int i = 0; i < c.points; ++i)
      view.points.points[view.points.count++] = V(float(i), 0, 0);
    if (c.points)
      view.points.points[c.points - 1] = V(7, 8, 9);
    view.cursor[0] = 2;
    view.cursor[1] = -1;
    view.cursor[2] = 3;
    // The height of 3 gives the hung case its 8 - 3 = 5. The roty of 1.2 must be replaced, by the
    // frame's turn or by 0.
    auto *box = NewBox(Placement(1, 3, 1, 0, 0, 0, 0), 1.2);
    view.PlaceAtom(box, c.options);
    EXPECT_EQ(box->roty, c.frame && !(c.options & 0x100) ? Matrix3DAngleY(view.points.axes) : 0.0);
    cMatrix3D expected = Placement(1, 3, 1, 0, 0, 0, 0);
    if (c.frame && !(c.options & 0x100)) {
      // The box is turned by the axes before it is moved, so the point itself is not turned. This
      // branch builds its own expected matrix and does not read c.expected.
      Matrix3DMultiply(expected, view.points.axes);
      Matrix3DTranslate(expected, 7, 8, 9);
      for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(box->m_matrix.m[k], expected.m[k], 1e-12) << k;
    } else {
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(box->m_matrix.m[12 + k], c.expected[k], 1e-12) << k;
    }
    EXPECT_EQ(view.MainList().First(), box);
    EXPECT_NE(box->selectionNumber, 0);
    int selected = 0;
    for (cAtom *e = view.MainList().First(); e; e = e->next)
      selected += e->selectionNumber != 0;
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(view.points.count, 0);
    // With no points held there is no points record to undo, so the cursor case skips this step.
    if (c.points) {
      view.Undo();
      EXPECT_EQ(view.points.count, c.points) << "the points come back";
    }
  }
}

TEST(View3DSelectionEdits, PlacementMatrixIsRelativeToTheFirstPointInTheFrame)
{
  KeyedView view;
  SetFrame(view);
  view.points.points[0] = V(1, 2, 3);
  view.points.points[1] = V(5, 5, 5);
  view.points.count = 2;
  const double *m = view.GetPlacementMatrix();
  cMatrix3D got;
  // Copied at once, so the comparison does not depend on how long the view keeps the array behind
  // the pointer.
  std::copy(m, m + 16, got.m);
  // Moving by minus the first point and then applying the inverse axes takes (1, 2, 3) to the
  // origin of the frame.
  cMatrix3D expected = Translation3D(-1, -2, -3);
  Matrix3DMultiply(expected, view.points.placement);
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(got.m[k], expected.m[k], 1e-12) << k;
  // Fetching the matrix uses up the points, though the call reads like a plain getter; Undo brings
  // them back.
  EXPECT_EQ(view.points.count, 0);
  view.Undo();
  EXPECT_EQ(view.points.count, 2);
}

struct MeshMaker : MakerDouble {
  cAtom *MeshFromSelection(cAtomList &main) override
  {
    // Counts the selection at the moment of the call, which shows that the elements are still in
    // the list and selected while the mesh is made.
    captured = main.SelectedCount();
    return give ? NewBox(cMatrix3D{}, 0) : nullptr;
  }
  int captured = 0;
  bool give = true;
};

TEST(View3DSelectionEdits, SelectionBecomesOneMeshAndUndoGivesTheElementsBack)
{
  MeshMaker maker;
  cView3DElementMaker *previous = SetView3DElementMaker(&maker);
  KeyedView view;
  int beeps = 0;
  view.selectionBeep = [&] { ++beeps; };
  FillScene(view);
  ASSERT_TRUE(view.ConvertSelectionToMesh());
  EXPECT_EQ(maker.captured, 2);
  // Three elements less the two selected, plus the mesh, leaves two.
  ASSERT_EQ(view.MainList().Count(), 2) << "the mesh and the element left alone";
  EXPECT_NE(view.MainList().First()->selectionNumber, 0);
  // Undo does not take the mesh away: 2 + 2 = 4 elements. As two are selected afterwards, the mesh
  // has lost its selection to the restored ones.
  view.Undo(); // the removed elements come back at the end, selected
  EXPECT_EQ(view.MainList().Count(), 4);
  EXPECT_EQ(view.MainList().SelectedCount(), 2);

  // When no mesh can be made the elements must stay, so the view may remove them only after the
  // maker has succeeded.
  maker.give = false;
  const int count = view.MainList().Count();
  EXPECT_FALSE(view.ConvertSelectionToMesh());
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(view.MainList().Count(), count);
  SetView3DElementMaker(previous);
}

// ---- the right-drag move under a real projection ------------------------------------------------

// A view of 200 x 200 pixels showing x and y from 0 to 20 (looking down -z); the scene render is
// left out.
class DragView : public KeyedView {
public:
  // Twenty units across 200 pixels make a pixel 0.1 units wide, and the identity modelview keeps
  // scene and eye coordinates the same, so the expected positions can be worked out by hand.
  void ApplyView() override
  {
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 20, 0, 20, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void Render() override {}

  // The context and one selected box from (4, 4, -1) to (6, 6, 1).
  bool Open(std::string &error)
  {
    glContext = CreateBitmapGlContext(200, 200, &error);
    // The GL calls in ApplyView need a current context, so both steps must succeed before it runs.
    if (!glContext || !MakeCurrent())
      return false;
    ApplyView();
    box = NewBox(Placement(2, 2, 2, 0, 4, 4, -1), 0);
    MainList().Append(box);
    box->Select(true);
    return true;
  }
  // Set by Open and still null if Open fails; the box itself sits in the main list.
  cAtomBox *box = nullptr;
};

TEST(View3DMove, ShiftRightDragMovesOnThePlaneThroughTheCursorAndUndoBringsItBack)
{
  DragView view;
  std::string error;
  ASSERT_TRUE(view.Open(error)) << error;
  cAtomBox *box = view.box;
  view.ComputeSelectionBox();
  const cMatrix3D before = box->m_matrix;
  view.cursor[0] = 5;
  view.cursor[1] = 5;
  view.cursor[2] = 0;

  // Pixels are 0.1 units; window rows count from the top.
  SimulatedModifierKey = VK_SHIFT;
  // Pixel (50, 150) is x = 50 x 0.1 = 5 and y = 20 - 150 x 0.1 = 5, where the cursor already
  // stands, so the move begins with no jump.
  view.OnRightDrag(50, 150); // the cursor's own pixel: the move begins
  EXPECT_EQ(SimulatedModifierKey, 0) << "the simulated modifier is used up";
  EXPECT_TRUE(view.moving);
  // The modifier is already used up, yet the drag goes on as a move because view.moving holds the
  // state. The pixel gives x = 8 and y = 20 - 12 = 8, a shift of 3 from the start on both axes.
  view.OnRightDrag(80, 120); // (8, 8) on the plane z = 0
  EXPECT_NEAR(view.cursor[0], 8, 1e-4);
  EXPECT_NEAR(view.cursor[1], 8, 1e-4);
  EXPECT_EQ(view.cursor[2], 0) << "an unchanged coordinate keeps the cursor's value";
  EXPECT_NEAR(view.transform.m[12], 3, 1e-4);
  EXPECT_NEAR(view.transform.m[13], 3, 1e-4);
  EXPECT_NEAR(view.transform.m[14], 0, 1e-6);
  EXPECT_EQ(box->m_matrix, before) << "nothing moves before the release";

  // The release applies the gathered transform to the elements: the corner goes from (4, 4, -1) to
  // (7, 7, -1).
  ASSERT_TRUE(view.EndSelectionMove());
  EXPECT_FALSE(view.moving);
  EXPECT_NEAR(box->m_matrix.m[12], 7, 1e-4);
  EXPECT_NEAR(box->m_matrix.m[13], 7, 1e-4);
  EXPECT_NEAR(box->m_matrix.m[14], -1, 1e-6);
  view.Undo();
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(box->m_matrix.m[k], before.m[k], 1e-9) << k;
  EXPECT_FALSE(view.EndSelectionMove()) << "no move in progress";

  // Without Shift or Ctrl a drag only moves the cursor.
  view.OnRightDrag(100, 100);
  EXPECT_FALSE(view.moving);
  EXPECT_NEAR(view.cursor[0], 10, 1e-4);
  for (int k = 0; k < 16; ++k)
    EXPECT_NEAR(box->m_matrix.m[k], before.m[k], 1e-9) << k;
}

TEST(View3DMove, MoveGripOnlyNearTheBoxCentreInThePlanView)
{
  DragView view;
  std::string error;
  ASSERT_TRUE(view.Open(error)) << error;
  cAtomBox *box = view.box;
  view.ComputeSelectionBox(); // centre (5, 5, 0): pixel (50, 150)
  EXPECT_EQ(view.HitTestGrip(50, 150), -1) << "outside the plan view";
  view.planView = true;
  // The reach of the grip follows the system's drag distance. The two checks below pin the limit
  // as inclusive: exactly this many pixels still hits, one more misses.
  const int near = 2 * GetSystemMetrics(SM_CXDRAG);
  EXPECT_EQ(view.HitTestGrip(50, 150), 11);
  EXPECT_EQ(view.HitTestGrip(50 + near, 150), 11);
  EXPECT_EQ(view.HitTestGrip(50 + near + 1, 150), -1);
  box->Select(false);
  // The grip goes by the stored selection box, so the box is recomputed after the selection
  // changes.
  view.ComputeSelectionBox();
  EXPECT_EQ(view.HitTestGrip(50, 150), -1) << "an empty box has no grip";
}
} // namespace

// A selection changed without the view being told (a script selecting elements): the forms
// measure and turn about the selection as it is when they open, not as it was last shown.
TEST(View3DTransforms, FormsTakeTheSelectionAsItIsWhenTheyOpen)
{
  const FormCase c{"stale", "resize", {}, false, {}};
  Prepared p = Prepare(c);
  cView3D &view = *p.view;
  // The selection moves to the third box without ComputeSelectionBox being called, which leaves
  // the view's stored box describing the first two.
  for (cAtom *e = view.MainList().First(); e; e = e->next)
    e->Select(false);
  cAtom *third = view.MainList().First()->next->next;
  third->Select(true);
  cBoundBox3D before;
  third->ExtentPoints(nullptr, before);
  // The third is a unit box at (50, 0, 0), so its sizes are 1 and its centre in x is 50.5.
  const float w = before.maxX - before.minX, h = before.maxY - before.minY, d = before.maxZ - before.minZ;
  const float cx = (before.minX + before.maxX) / 2;
  std::vector<float> shown;
  view.askTransformForm = [&](HWND, int, const char *, const char *, const std::vector<DialogTarget> &targets) {
    for (size_t i = 0; i < targets.size(); ++i)
      if (auto *f = std::get_if<float *>(&targets[i])) {
        // The value offered is noted before it is overwritten. The answer then doubles the width
        // and keeps the other two sizes.
        shown.push_back(**f);
        **f = i == 0 ? 2 * w : i == 1 ? h : d;
      }
    return true;
  };
  view.ResizeDialog();
  EXPECT_EQ(shown, (std::vector<float>{w, h, d})) << "the form shows the selected element's sizes";
  cBoundBox3D after;
  third->ExtentPoints(nullptr, after);
  // Doubling the width about the centre makes the half-width equal to the old width: 50.5 - 1 =
  // 49.5 to 50.5 + 1 = 51.5. Resizing about the old selection's centre would shift these limits.
  EXPECT_NEAR(after.minX, cx - w, 1e-4);
  EXPECT_NEAR(after.maxX, cx + w, 1e-4);
  EXPECT_NEAR(after.maxY - after.minY, h, 1e-4);
}
