// The 2D view's commands that run dialogs and renderings, in a real view with doubles of the
// dialogs and of the element factory: what each leaves of the points, the cursor, the selection,
// the list order, the undo list and the modified flag, and how each traces its name while its
// dialog is missing.
#include "View2DCreationDialogs.h"
#include "View2DFixture.h"
#include "ViewPointDialogs.h"

#include "FileDialogs.h"
#include "MessageBox.h"
#include "PageMainWindowDouble.h"
#include "TestEnvironment.h"
#include "TraceCapture.h"
#include "cAtomBmp2D.h"
#include "cAtomLabel2D.h"
#include "cAtomLine2D.h"
#include "cAtomText2D.h"
#include "cFontTable.h"
#include "cJPEG.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace {

using view2d_testing::Square;
using view2d_testing::View2D;

constexpr double kPi = 3.14159265358979323846;

// The element factory of the studio, reduced to the element builders it hands each kind to; it
// keeps what it was given. The vector scene's maker is a pending kind: nothing is made.
class FactoryDouble : public cView2DServices {
public:
  // Copies the points before it looks at the kind, so `given` is filled even when null comes back.
  // The checks on 40066 rely on that, since nothing else shows where the scene would have gone.
  cAtom *CreateAtom2DFromPoints(cConstruct2D &set, HWND, int32_t type, int32_t, const cView2DCreationInput &in) override
  {
    given.assign(set.points, set.points + set.count);
    input = in;
    types.push_back(type);
    const int n = set.count;
    switch (type) {
    case ATOM_TEXT2D: return ::NewText2D(n, set.points, in.text.c_str(), in.flags, in.font);
    case ATOM_LABEL2D: return ::NewLabel2D(n, set.points, in.text.c_str(), in.flags);
    case ATOM_BMP2D: return NewBmp2DFromImageFile(n, set.points, in.text);
    case ATOM_2DVIEW3D: {
      // A frame needs two corners. With a single point the second is set 10 along x and 5 along y
      // from it, so a frame at the cursor (7, 9) runs to (17, 14).
      const cVertex2D corners[2] = {set.points[0], n > 1 ? set.points[1] : cVertex2D{set.points[0].x + 10, set.points[0].y + 5, 0, 0}};
      return NewAtom2DView3D(corners);
    }
    // Any other kind ends here with null. That is how ATOM_2DSCENE3D plays the pending maker.
    default: return nullptr;
    }
  }
  bool ChooseUserColor(HWND, uint32_t &) override { return false; }
  int RunCutDialog(HWND) override { return -1; }
  bool OrientAxes(cConstruct2D &, HWND) override { return false; }

  // Overwritten by each call, as is `input`, while `types` grows by one entry per call and so also
  // tells how often the factory was asked.
  std::vector<cVertex2D> given;
  cView2DCreationInput input;
  std::vector<int32_t> types;
};

class CreationDialogsDouble : public cView2DCreationDialogs {
public:
  // The font is noted before the answer, so it is known after a cancel too. Text and flags are
  // written only on OK, and the font pointer is left as it came.
  bool AskNewText2D(HWND, std::string &text, int32_t &flags, cLogFont *&font) override
  {
    offeredFont = font;
    if (!confirm)
      return false;
    text = "Hello";
    flags = 0x302;
    return true;
  }
  // Position and frame are kept before the answer, so a cancelled run can still be checked for
  // where it would have placed the symbols. The polygon is the same square around the origin
  // whatever x and y are; its own vertices tell nothing about the target.
  cAtom *Symbol2DFromPage3D(HWND, float x, float y, const cMatrix2D *frame) override
  {
    symbolAt = cView2DPoint{x, y};
    symbolFrame = frame ? std::optional<cMatrix2D>(*frame) : std::nullopt;
    return confirm ? NewPolyg2D(4, Square(-1, -1, 2).data()) : nullptr;
  }
  // The line starts at the origin and lies along x, from (0, 0) to (4, 0). The command has to
  // shift it to its target itself, which makes the shift readable from the vertices.
  cAtom *RenderSelectionLines(HWND) override
  {
    const cVertex2D line[2] = {{0, 0, 0, 0}, {4, 0, 0, 0}};
    return confirm ? NewLine2D(2, line) : nullptr;
  }
  // Keeps the address of the page, to be compared with the view that ran the command.
  void RunPrintDialog(HWND, cGraphPage2D &page) override { printed = &page; }

  bool confirm = true;
  cLogFont *offeredFont = nullptr;
  std::optional<cView2DPoint> symbolAt;
  std::optional<cMatrix2D> symbolFrame;
  cGraphPage2D *printed = nullptr;
};

// Notes what the command offers, then answers. While `answer` is empty the offered text goes back
// unchanged, which lets a test follow the default text right into the label.
class LabelDialogDouble : public cLabel2DDialog {
public:
  bool EditLabel2D(void *, std::string &text, bool &frame, bool &circleEnd) override
  {
    offered = text;
    offeredFrame = frame;
    offeredCircle = circleEnd;
    if (!confirm)
      return false;
    if (answer)
      text = *answer;
    // A confirmed label is always framed, whatever was offered, so 0x10 is expected in the marker
    // flags of each label made here. Only the circle end can be chosen by a test.
    frame = true;
    circleEnd = circle;
    return true;
  }
  bool confirm = true;
  bool circle = false;
  std::optional<std::string> answer;
  std::string offered;
  bool offeredFrame = false, offeredCircle = false;
};

class PictureDialogsDouble : public cPicture2DDialogs {
public:
  bool EditBitmap(void *, cAtomBmp2D &) override { return confirm; }
  // The frame element already exists when it is passed in here. On the answer 0 the command must
  // drop it again, and the cancelled rows of the creation table expect it nowhere in the list.
  int32_t RenderFrame(void *, cAtom2DView3D &, bool) override { return confirm ? 1 : 0; }
  bool confirm = true;
};

class PointDialogsDouble : public cViewPointDialogs {
public:
  // Angle and length are written even when the answer is a cancel. A caller that ignored the
  // return value would move the cursor, and the cancelled polar case would show it.
  bool AskPolarMove(HWND, float referenceLength, int &axis, double &angle, double &length) override
  {
    polarReference = referenceLength;
    polarAxis = axis;
    angle = polarAngle;
    length = polarLength;
    return confirm;
  }
  // Keeps the area and the number of points, not the points themselves; the new cursor comes from
  // MoveTo.
  bool GoToPosition(HWND, const cGoToPositionArea &a, const cVertex3D *, int count, float cursor[3]) override
  {
    area = a;
    seenCount = count;
    return MoveTo(cursor);
  }
  bool GotoIntersection(HWND, bool is3D, const cVertex3D *points, int count, float cursor[3]) override
  {
    intersection3D = is3D;
    seen.assign(points, points + count);
    return MoveTo(cursor);
  }
  void ShowPointsInfo(HWND, const cVertex3D *points, int count) override { seen.assign(points, points + count); }
  // Must be given the 2D set, because of the downcast, with at least one point, because the first
  // one is edited. The frame flag and matrix are copied here, during the run, as the view may take
  // its frame back as soon as this returns.
  void EditConstructionPoints(HWND, cConstruct &points, bool is3D, const float insertion[3]) override
  {
    editor3D = is3D;
    inserted = {insertion[0], insertion[1]};
    auto &set = static_cast<cConstruct2D &>(points);
    shownFrame = set.frameSet;
    points.PlacementMatrix(shown);
    // The editor writes coordinates typed in the shown frame back through its inverse.
    set.points[0].x = 100;
    ++editorRuns;
  }

  // The shared answer of the two dialogs that move the cursor. It notes the cursor it was handed,
  // then either leaves it alone or sets x and y to (5, 6); the third coordinate is not touched.
  bool MoveTo(float cursor[3])
  {
    seenCursor = {cursor[0], cursor[1]};
    if (!confirm)
      return false;
    cursor[0] = 5;
    cursor[1] = 6;
    return true;
  }

  bool confirm = true;
  double polarAngle = 0, polarLength = 0;
  // Start values that no expected result equals: a distance is never negative, and the axis is
  // expected to be -1. A test that still finds -1 here or 99 below knows the dialog was not
  // reached.
  float polarReference = -1;
  int polarAxis = 99;
  cGoToPositionArea area;
  int seenCount = -1;
  std::vector<cVertex3D> seen;
  cView2DPoint seenCursor{-1, -1};
  // The two 3D flags start as true, so finding them false proves that a 2D command wrote them.
  bool intersection3D = true, editor3D = true, shownFrame = false;
  cMatrix3D shown;
  cView2DPoint inserted{0, 0};
  int editorRuns = 0;
};

// Installs the doubles for one test and takes them away again.
class View2DDialogs : public View2D {
protected:
  void SetUp() override
  {
    View2D::SetUp();
    // Each setter hands back what was installed before. The pointers are kept so that TearDown can
    // put them back.
    previousServices = SetView2DServices(&factory);
    previousCreation = SetView2DCreationDialogs(&creation);
    previousPoints = SetViewPointDialogs(&pointDialogs);
    previousLabel = SetLabel2DDialog(&label);
    previousPictures = SetPicture2DDialogs(&pictures);
    folder = mdlt::testing::MakeTempDir("view2d-dialogs");
    picturePath = (folder / "picture.jpg").string();
    cJPEG picture;
    // Three bytes for each of 16 x 8 pixels, 384 in all, of one even grey. The width of 16 is what
    // the texture size test measures its limits against.
    const std::vector<uint8_t> pixels(16 * 8 * 3, 90);
    ASSERT_TRUE(picture.EncodeRGB(16, 8, pixels.data(), false));
    ASSERT_TRUE(picture.SaveFile(picturePath));
    // The chooser captures the fixture and reads `fileChosen` at each call, so a test can switch
    // between a choice and a cancel at any time. TearDown has to remove it before the fixture is
    // gone.
    SetFileChooser([this](const FileDialogRequest &) -> std::optional<FileDialogAnswer> {
      if (!fileChosen)
        return std::nullopt;
      return FileDialogAnswer{picturePath, 1};
    });
    // The cursor (7, 9) shares no coordinate with kPoints, so a result shows at once whether an
    // element went to the cursor or to the first point.
    view.cursor[0] = 7;
    view.cursor[1] = 9;
  }
  void TearDown() override
  {
    // The doubles are members of this fixture, so they are uninstalled here, while they still
    // exist, and before the base class takes down its own part.
    SetFileChooser({});
    SetPicture2DDialogs(previousPictures);
    SetLabel2DDialog(previousLabel);
    SetViewPointDialogs(previousPoints);
    SetView2DCreationDialogs(previousCreation);
    SetView2DServices(previousServices);
    View2D::TearDown();
  }
  // One switch for every way a command can be refused: the creation, label, picture and point
  // dialogs and the file choice. The factory is not part of it.
  void Confirm(bool ok)
  {
    creation.confirm = label.confirm = pictures.confirm = pointDialogs.confirm = fileChosen = ok;
  }

  cPageMainWindowDouble main;
  FactoryDouble factory;
  CreationDialogsDouble creation;
  PointDialogsDouble pointDialogs;
  LabelDialogDouble label;
  PictureDialogsDouble pictures;
  bool fileChosen = true;
  std::filesystem::path folder;
  std::string picturePath;

private:
  cView2DServices *previousServices = nullptr;
  cView2DCreationDialogs *previousCreation = nullptr;
  cViewPointDialogs *previousPoints = nullptr;
  cLabel2DDialog *previousLabel = nullptr;
  cPicture2DDialogs *previousPictures = nullptr;
};

// The second point carries a flag, so that a copy or a refused command which lost the flags would
// be noticed.
const cVertex2D kPoints[3] = {{1, 2, 0, 0}, {3, 4, 0x8000, 0}, {5, 6, 0, 0}};

// ---- creations -------------------------------------------------------------------------------

struct CreationCase {
  const char *what;
  int id;
  int points;        // construction points before: the first of kPoints
  bool confirm;      // the dialog, the file choice or the frame's edit answers OK
  int32_t made;      // type of the new element; 0: none
  bool atHead;       // the new element leads the main list (else it ends it)
  bool atCursor;     // placed at the cursor (else at the first point)
  int pointsAfter;   // construction points left
  int undoRecords;   // records pushed: the points taken, as kind 1
};

// Runs each row in the same view: empty it, add one selected square and the row's points, send the
// command, then check the cursor, the points, the list, the selection, the undo list and the
// target. A row that makes nothing must leave all of these as they were.
TEST_F(View2DDialogs, CreationCommandsPlaceTakeThePointsAndSelectTheNewElement)
{
  // Read as: "label on two points" starts from (1, 2) and (3, 4), ends the list with an
  // ATOM_LABEL2D, leaves no points and pushes one undo record holding both.
  const CreationCase cases[] = {
      {"text from one point", 40060, 1, true, ATOM_TEXT2D, false, false, 0, 1},
      {"text cancelled", 40060, 2, false, 0, false, false, 2, 0},
      {"text without points", 40060, 0, true, 0, false, false, 0, 0},
      {"label on two points", 40246, 2, true, ATOM_LABEL2D, false, false, 0, 1},
      {"label cancelled", 40246, 1, false, 0, false, false, 1, 0},
      {"label without points", 40246, 0, true, 0, false, false, 0, 0},
      {"picture at the cursor", 40012, 0, true, ATOM_BMP2D, false, true, 0, 0},
      {"picture on two points", 40012, 2, true, ATOM_BMP2D, false, false, 0, 1},
      {"picture, no file", 40012, 1, false, 0, false, false, 1, 0},
      {"picture with three points", 40012, 3, true, 0, false, false, 3, 0},
      {"3D frame confirmed", 40013, 2, true, ATOM_2DVIEW3D, false, false, 0, 1},
      {"3D frame at the cursor", 40013, 0, true, ATOM_2DVIEW3D, false, true, 0, 0},
      {"3D frame cancelled", 40013, 2, false, 0, false, false, 2, 0},
      {"3D frame cancelled at the cursor", 40013, 0, false, 0, false, true, 0, 0},
      {"symbols at the first point", 40152, 1, true, ATOM_POLYG2D, true, false, 0, 1},
      {"symbols at the cursor", 40152, 0, true, ATOM_POLYG2D, true, true, 0, 0},
      {"symbols cancelled", 40152, 1, false, 0, false, false, 1, 0},
      {"symbols with two points", 40152, 2, true, 0, false, false, 2, 0},
      {"hidden lines at the first point", 40322, 3, true, ATOM_LINE2D, false, false, 0, 1},
      {"hidden lines at the cursor", 40322, 0, true, ATOM_LINE2D, false, true, 0, 0},
      {"hidden lines cancelled", 40322, 1, false, 0, false, false, 1, 0},
      {"vector scene: its maker is pending", 40066, 0, true, 0, false, true, 0, 0},
  };
  for (const CreationCase &c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one view, so elements, undo records and points of the row before must go
    // first, or the counts below would add up.
    view.MainList().DeleteAll();
    while (view.undo.Count() > 0)
      view.undo.Pop();
    view.points.count = 0;
    // Assigned in place: the address installed in SetUp stays valid while the recorded points,
    // input and types are emptied.
    factory = FactoryDouble{};
    creation.symbolAt.reset();
    main.modified = false;
    beeps = 0;
    Confirm(c.confirm);
    // The square is there to be displaced: it shows at which end of the list the new element went,
    // and that the selection passed from the old element to the new one.
    cAtomPolyg2D *before = Add(Square(30, -20, 8), true);
    for (int i = 0; i < c.points; ++i)
      view.points.AddVertex(kPoints[i]);

    // True is expected for cancelled and refused rows as well: the command counts as handled even
    // when it does nothing.
    EXPECT_TRUE(view.OnCommand(c.id, 0, nullptr));

    const cView2DPoint target = c.atCursor ? cView2DPoint{7, 9} : cView2DPoint{1, 2};
    EXPECT_EQ(view.cursor[0], 7);
    EXPECT_EQ(view.cursor[1], 9);
    // An assertion, as the loop after it reads that many points from both arrays.
    ASSERT_EQ(view.points.count, c.pointsAfter);
    for (int i = 0; i < c.pointsAfter; ++i) {
      EXPECT_EQ(view.points.points[i].x, kPoints[i].x);
      EXPECT_EQ(view.points.points[i].flags, kPoints[i].flags);
    }
    if (!c.made) {
      ASSERT_EQ(view.MainList().Count(), 1);
      EXPECT_EQ(view.MainList().First(), before);
      EXPECT_EQ(view.undo.Count(), 0) << "nothing to take back";
      EXPECT_FALSE(main.modified);
    } else {
      ASSERT_EQ(view.MainList().Count(), 2);
      // With two elements in the list, the new one is either the first or the one after it.
      cAtom *made = c.atHead ? view.MainList().First() : view.MainList().First()->next;
      EXPECT_EQ(made->TypeId(), c.made);
      EXPECT_EQ(c.atHead ? made->next : view.MainList().First(), before) << "the list keeps its order";
      EXPECT_NE(made->selectionNumber, 0);
      EXPECT_EQ(before->selectionNumber, 0);
      EXPECT_FALSE(view.selectionBox.Empty());
      EXPECT_TRUE(main.modified);
      ASSERT_EQ(view.undo.Count(), c.undoRecords);
      if (c.undoRecords == 1) {
        // The record must hold the points as they were before the command took them: the same
        // number, beginning with x = 1.
        cUndoRecord record = view.undo.Pop();
        EXPECT_EQ(record.kind, kUndoPoints2D);
        ASSERT_EQ(record.count, c.points);
        EXPECT_EQ(record.points2D[0].x, 1);
      }
    }
    // Where the element was told to go: the first point, or the cursor when there was none.
    if (c.id == 40152 && c.points <= 1) {
      // Symbols come from the creation dialogs and not from the factory, so their target is read
      // there. The row with two points is left out, since that command makes nothing.
      ASSERT_TRUE(creation.symbolAt.has_value());
      EXPECT_EQ(creation.symbolAt->x, target.x);
      EXPECT_EQ(creation.symbolAt->y, target.y);
    } else if (c.id == 40322 && c.made) {
      // The double's line from (0, 0) to (4, 0) must have been shifted as a whole. For the first
      // point (1, 2) it becomes (1, 2) to (5, 2), so the x of its start and the y of its end are
      // the target's.
      auto *line = static_cast<cAtomLine2D *>(view.MainList().First()->next);
      EXPECT_EQ(line->vertices[0].x, target.x);
      EXPECT_EQ(line->vertices[1].y, target.y);
    } else if (c.made || c.id == 40066) {
      ASSERT_FALSE(factory.given.empty());
      EXPECT_EQ(factory.given[0].x, target.x);
      EXPECT_EQ(factory.given[0].y, target.y);
      // Without construction points the cursor stands in as a single point, hence at least 1: no
      // points give 1, two points give 2.
      EXPECT_EQ(int(factory.given.size()), std::max(c.points, 1));
    }
  }
}

// The vector scene's maker answers nothing while it is a pending kind: a beep, nothing made.
TEST_F(View2DDialogs, VectorSceneWithoutItsMakerBeepsAndKeepsThePoints)
{
  AddPoints({kPoints[0], kPoints[1]});
  view.OnCommand(40066, 0, nullptr);
  // Comparing the whole vector also shows that the factory was asked exactly once.
  EXPECT_EQ(factory.types, std::vector<int32_t>{ATOM_2DSCENE3D});
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(view.points.count, 2);
  EXPECT_EQ(view.MainList().Count(), 0);
}

TEST_F(View2DDialogs, TextTakesTheDialogsTextFlagsAndFontFromTheCurrentFont)
{
  AddPoints({kPoints[0]});
  view.OnCommand(40060, 0, nullptr);
  // Follows the values through the whole chain: the current font is offered to the dialog, its
  // text and flags reach the factory's input, and from there the finished element.
  EXPECT_EQ(creation.offeredFont, cFontTable::CurrentFont());
  EXPECT_EQ(factory.input.text, "Hello");
  EXPECT_EQ(factory.input.flags, 0x302);
  auto *text = dynamic_cast<cAtomText2D *>(view.MainList().First());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Hello");
  EXPECT_EQ(text->flags, 0x302);
}

TEST_F(View2DDialogs, LabelStartsFromTheSelectedNameAndGetsALeaderOfThePoints)
{
  // The last label's text and flags are static and outlive a view, so labels made by other tests
  // would otherwise change what is offered here.
  cView2D::lastLabelText.clear();
  cView2D::lastLabelFlags = 0;
  cAtom *named = Add(Square(0, 0, 1), true);
  named->SetName("Porte", true);
  AddPoints({kPoints[0], kPoints[1], kPoints[2]});
  view.OnCommand(40246, 0, nullptr);
  const std::string name = named->Name(); // as element names are kept
  EXPECT_EQ(label.offered, name);
  // The named square stays first in the list and the label comes after it.
  auto *made = dynamic_cast<cAtomLabel2D *>(view.MainList().First()->next);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->text, name);
  EXPECT_EQ(made->markerFlags, 2 | 0x10) << "always 2, the frame chosen";
  ASSERT_EQ(made->vertices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(made->vertices[size_t(i)].x, kPoints[i].x);
    EXPECT_EQ(made->vertices[size_t(i)].y, kPoints[i].y);
  }
  EXPECT_FLOAT_EQ(made->size, float(Default2DText().size) / 10);

  // Without one named selection the last label's text and ends come back; a long text is cut at
  // 127 characters, never inside one.
  std::string longText;
  // 130 characters of two bytes each, 260 bytes. The cut must leave 127 characters, which is 254
  // bytes; a cut at 127 bytes would split a character.
  for (int i = 0; i < 130; ++i)
    longText += "\xC3\xA9"; // é
  label.answer = longText;
  label.circle = true;
  // Deselects the label just made along with the square, so that no selected name takes the place
  // of the remembered text.
  for (cAtom *a = view.MainList().First(); a; a = a->next)
    a->Select(false);
  AddPoints({kPoints[0]});
  view.OnCommand(40246, 0, nullptr);
  EXPECT_EQ(label.offered, name) << "the last label's text";
  // The frame was set by the first label's answer and must have been remembered with its text.
  EXPECT_TRUE(label.offeredFrame);
  made = dynamic_cast<cAtomLabel2D *>(view.MainList().Last());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->text, longText.substr(0, 2 * kLabelTextCharacters));
  // The base value 2, the frame 0x10 and the circle end 0x4, together 0x16.
  EXPECT_EQ(made->markerFlags, 2 | 0x10 | 0x4);
  // Run a third time only to see what is offered: the circle end was chosen in the second run, so
  // it can appear as a default no earlier than now.
  AddPoints({kPoints[0]});
  view.OnCommand(40246, 0, nullptr);
  EXPECT_TRUE(label.offeredCircle) << "the last label's end";
}

// A picture as wide or high as the largest texture is made all the same, with the size warning.
TEST_F(View2DDialogs, PictureAtTheLargestTextureSizeWarns)
{
  struct Case {
    int most;
    bool warned;
  };
  // The picture is 16 x 8. A limit of 16 equals its width and warns, a limit of 8 is reached by
  // both sides and warns, and 17 is above both and stays silent.
  for (const Case c : {Case{16, true}, Case{8, true}, Case{17, false}}) {
    view.maxTextureSize = [&] { return c.most; };
    // Emptied in each round, so that the count below belongs to this limit alone.
    mdlt::ClearMessageBoxLog();
    view.OnCommand(40012, 0, nullptr);
    const auto boxes = mdlt::MessageBoxLog();
    ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u) << c.most;
    if (c.warned) {
      // The box names the limit and not the picture's own size: for a limit of 8 it reads 8 by 8,
      // though the picture is 16 wide.
      EXPECT_EQ(boxes[0].request.text, "Taille " + std::to_string(c.most) + "  x  " + std::to_string(c.most) + ".");
    }
  }
  EXPECT_EQ(view.MainList().Count(), 3);
}

// ---- cursor moves and the points' dialogs -------------------------------------------------------

TEST_F(View2DDialogs, RelativeMoveFocusesItsFieldAndTurnsWithTheFrame)
{
  std::vector<std::string> formats;
  // Stands in for the input dialog. The first two targets are the X and Y fields, and writing them
  // is what typing would do.
  view.ask = [&](HWND, const char *title, const char *format, const std::vector<DialogTarget> &targets) {
    EXPECT_STREQ(title, "D\xC3\xA9placement");
    formats.push_back(format);
    *std::get<float *>(targets[0]) = 10;
    *std::get<float *>(targets[1]) = 0;
    return true;
  };
  // From (7, 9), a typed 10 and 0 lead to (17, 9), as no frame is set yet.
  view.OnCommand(40102, 0, nullptr);
  EXPECT_EQ(view.cursor[0], 17);
  EXPECT_EQ(view.cursor[1], 9);
  // A frame turned a quarter: the typed X runs along the frame's x axis, world y.
  view.points.axes = Rotation2D(kPi / 2);
  // The placement is the inverse of the axes, so the two have to be set as a pair.
  view.points.placement = Rotation2D(-kPi / 2);
  view.points.frameSet = true;
  // The typed 10 now runs along world y, from (17, 9) to (17, 19). The comparison needs a
  // tolerance because the turn goes through a sine and cosine.
  view.OnCommand(40105, 0, nullptr);
  EXPECT_NEAR(view.cursor[0], 17, 1e-5);
  EXPECT_NEAR(view.cursor[1], 19, 1e-5);
  view.OnCommand(40104, 0, nullptr);
  // The plus sign is the only difference between the formats and marks the field that gets the
  // focus: Y for 40105, X for the other two.
  EXPECT_EQ(formats, (std::vector<std::string>{"&X %20f+; &Y %20f;", "&X %20f; &Y %20f+;", "&X %20f+; &Y %20f;"}));
  EXPECT_EQ(view.points.count, 0);
  // "nan" or "inf" typed: the cursor stays where it was.
  const float x = view.cursor[0], y = view.cursor[1];
  // Only the X field is overwritten, so a single value that is not finite must be enough to drop
  // the move.
  for (float typed : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    view.ask = [typed](HWND, const char *, const char *, const std::vector<DialogTarget> &targets) {
      *std::get<float *>(targets[0]) = typed;
      return true;
    };
    view.OnCommand(40102, 0, nullptr);
    EXPECT_EQ(view.cursor[0], x);
    EXPECT_EQ(view.cursor[1], y);
  }
}

struct PolarCase {
  const char *what;
  std::vector<cVertex2D> points;
  double angle, length;
  bool ok;
  float reference; // offered: the distance of the last two points
  // The expected shift from the cursor (7, 9), not the new position.
  double dx, dy;
};

TEST_F(View2DDialogs, PolarMoveTurnsFromTheLastSegment)
{
  // The typed angle is added to the direction of the last segment. From (0, 0) to (-3, 0) that
  // direction is a half turn; a quarter more points down, so length 1 shifts by (0, -1). With
  // fewer than two points there is no segment: the angle counts from the x axis and the reference
  // is 0.
  const PolarCase cases[] = {
      {"no points: from the x axis", {}, kPi / 2, 2, true, 0, 0, 2},
      {"one point", {{0, 0, 0, 0}}, 0, 3, true, 0, 3, 0},
      {"last segment upwards", {{9, 9, 0, 0}, {0, 0, 0, 0}, {0, 4, 0, 0}}, 0, 2, true, 4, 0, 2},
      {"last segment to the left, a quarter turn", {{0, 0, 0, 0}, {-3, 0, 0, 0}}, kPi / 2, 1, true, 3, 0, -1},
      {"cancelled", {{0, 0, 0, 0}, {0, 5, 0, 0}}, 1, 1, false, 5, 0, 0},
  };
  for (const PolarCase &c : cases) {
    SCOPED_TRACE(c.what);
    view.points.count = 0;
    for (const cVertex2D &p : c.points)
      view.points.AddVertex(p);
    view.cursor[0] = 7;
    view.cursor[1] = 9;
    pointDialogs.confirm = c.ok;
    pointDialogs.polarAngle = c.angle;
    pointDialogs.polarLength = c.length;
    view.OnCommand(40164, 0, nullptr);
    EXPECT_EQ(pointDialogs.polarAxis, -1) << "the sheet's fixed axis";
    EXPECT_FLOAT_EQ(pointDialogs.polarReference, c.reference);
    EXPECT_NEAR(view.cursor[0], 7 + c.dx, 1e-5);
    EXPECT_NEAR(view.cursor[1], 9 + c.dy, 1e-5);
    // The move reads the points but does not use them up.
    EXPECT_EQ(view.points.count, int(c.points.size()));
  }
}

TEST_F(View2DDialogs, GoToPositionIsGivenTheSelectionAndThePrintableSheet)
{
  // The selected square covers x from 30 to 38 and y from -20 to -12, which is what the extent
  // below must report.
  Add(Square(30, -20, 8), true);
  AddPoints({kPoints[0], kPoints[1]});
  view.view.margins[0] = 10;
  view.view.margins[1] = 12;
  view.view.margins[2] = 14;
  view.view.margins[3] = 16;
  view.points.originX = 3;
  view.points.originY = -4;
  view.OnCommand(40107, 0, nullptr);
  const cGoToPositionArea &a = pointDialogs.area;
  EXPECT_EQ(a.origin[0], 3) << "code 0: the points' origin";
  EXPECT_EQ(a.origin[1], -4);
  EXPECT_FALSE(a.is3D);
  EXPECT_EQ(a.extentMin[0], 30);
  EXPECT_EQ(a.extentMin[1], -20);
  EXPECT_EQ(a.extentMax[0], 38);
  EXPECT_EQ(a.extentMax[1], -12);
  // Margins over the page scale 0.5.
  EXPECT_FLOAT_EQ(a.pageMin[0], 20);
  EXPECT_FLOAT_EQ(a.pageMin[1], 24);
  // The far margins count inwards from the sheet's edge, so they are subtracted from its size
  // before the division by the scale.
  EXPECT_FLOAT_EQ(a.pageMax[0], (view.view.sheet[0] - 14) / 0.5f);
  EXPECT_FLOAT_EQ(a.pageMax[1], (view.view.sheet[1] - 16) / 0.5f);
  EXPECT_EQ(pointDialogs.seenCount, 2);
  EXPECT_EQ(pointDialogs.seenCursor.x, 7);
  EXPECT_EQ(view.cursor[0], 5);
  EXPECT_EQ(view.cursor[1], 6);
  // Cancelled: the cursor stays.
  pointDialogs.confirm = false;
  view.OnCommand(40107, 0, nullptr);
  EXPECT_EQ(view.cursor[0], 5);
}

struct PointsDialogCase {
  const char *what;
  int id;
  int points;
  bool asked;
  bool moves; // the cursor goes where the dialog says
};

TEST_F(View2DDialogs, IntersectionAndInfoNeedTwoPointsAndSeeThemWithZeroHeight)
{
  const PointsDialogCase cases[] = {
      {"intersection, one point", 40178, 1, false, false},
      {"intersection, two points", 40178, 2, true, true},
      {"info, one point", 40199, 1, false, false},
      {"info, three points", 40199, 3, true, false},
  };
  for (const PointsDialogCase &c : cases) {
    SCOPED_TRACE(c.what);
    view.points.count = 0;
    for (int i = 0; i < c.points; ++i)
      view.points.AddVertex(kPoints[i]);
    view.cursor[0] = 7;
    view.cursor[1] = 9;
    // Emptied so that a size of 0 afterwards means the dialog was not run for this row.
    pointDialogs.seen.clear();
    pointDialogs.intersection3D = true;
    view.OnCommand(c.id, 0, nullptr);
    ASSERT_EQ(pointDialogs.seen.size(), c.asked ? size_t(c.points) : 0u);
    // The points reach the dialog as 3D vertices, so the height is filled in while x, y and the
    // flags must come through unchanged.
    for (size_t i = 0; i < pointDialogs.seen.size(); ++i) {
      EXPECT_EQ(pointDialogs.seen[i].x, kPoints[i].x);
      EXPECT_EQ(pointDialogs.seen[i].y, kPoints[i].y);
      EXPECT_EQ(pointDialogs.seen[i].z, 0);
      EXPECT_EQ(pointDialogs.seen[i].flags, kPoints[i].flags);
    }
    if (c.id == 40178 && c.asked) {
      EXPECT_FALSE(pointDialogs.intersection3D);
    }
    // Only the intersection with enough points moves the cursor, to the dialog's x of 5; the
    // points stay in both commands.
    EXPECT_EQ(view.cursor[0], c.moves ? 5 : 7);
    EXPECT_EQ(view.points.count, c.points);
  }
}

// Without a local frame the editor sees the points relative to the sheet's centre, and the view's
// frame is off again afterwards with its own inverse and origin; with one it sees the view's own.
TEST_F(View2DDialogs, PointEditorLendsAFrameAtTheSheetCentreOnlyWhileItRuns)
{
  view.OnCommand(40326, 0, nullptr);
  EXPECT_EQ(pointDialogs.editorRuns, 0) << "no points: no editor";

  AddPoints({kPoints[0], kPoints[1]});
  // A turn and an origin unlike those of the lent frame, with the frame switched off. If the
  // command forgot to put any of them back, the values would differ afterwards.
  const cMatrix2D inverse = Rotation2D(0.3);
  view.points.placement = inverse;
  view.points.axes = Rotation2D(-0.3);
  view.points.originX = 44;
  view.points.originY = 55;
  view.OnCommand(40326, 0, nullptr);
  ASSERT_EQ(pointDialogs.editorRuns, 1);
  EXPECT_FALSE(pointDialogs.editor3D);
  EXPECT_TRUE(pointDialogs.shownFrame);
  // Half the sheet, divided by the scale to get from paper to drawing units.
  const double cx = view.view.sheet[0] * 0.5 / view.view.scale, cy = view.view.sheet[1] * 0.5 / view.view.scale;
  // Row 3 of the matrix holds the shift. It must be minus the centre, so that a point at the
  // centre is shown as (0, 0).
  EXPECT_NEAR(pointDialogs.shown(3, 0), -cx, 1e-4) << "shown relative to the sheet's centre";
  EXPECT_NEAR(pointDialogs.shown(3, 1), -cy, 1e-4);
  EXPECT_NEAR(pointDialogs.shown(0, 0), 1, 1e-12) << "without a turn";
  EXPECT_NEAR(pointDialogs.shown(0, 1), 0, 1e-12);
  EXPECT_EQ(pointDialogs.inserted.x, 7);
  EXPECT_EQ(pointDialogs.inserted.y, 9);
  EXPECT_FALSE(view.points.frameSet) << "the frame is off again";
  // The lent frame has no turn, so its m01 would be 0; finding the old value proves that the
  // inverse was restored.
  EXPECT_EQ(view.points.placement.m01, inverse.m01);
  EXPECT_EQ(view.points.originX, 44);
  EXPECT_EQ(view.points.originY, 55);
  EXPECT_EQ(view.points.points[0].x, 100) << "the edit stays";

  view.points.frameSet = true;
  view.OnCommand(40326, 0, nullptr);
  // The shift is minus the origin (44, 55) taken through the inverse, so that the origin itself is
  // shown as (0, 0).
  EXPECT_NEAR(pointDialogs.shown(3, 0), -(44 * inverse.m00 + 55 * inverse.m10), 1e-4) << "the view's own frame";
  EXPECT_TRUE(view.points.frameSet);
}

TEST_F(View2DDialogs, PrintRunsThePrintDialogOverThisPage)
{
  view.OnCommand(40036, 0, nullptr);
  // The page handed to the dialog must be this very view, compared by address.
  EXPECT_EQ(creation.printed, &view);
}

// ---- dialogs not installed ----------------------------------------------------------------------

struct AbsentCase {
  int id;
  int points; // enough for the command to run
  // Looked for as a part of the traced text, so the trace may say more around it.
  const char *traced;
};

TEST_F(View2DDialogs, MissingDialogsTraceTheirCommandsAndChangeNothing)
{
  // Removes three of the doubles for this test; TearDown puts back what was installed before the
  // fixture, so nothing has to be restored here.
  SetView2DCreationDialogs(nullptr);
  SetViewPointDialogs(nullptr);
  SetLabel2DDialog(nullptr);
  // The point counts get each command past its own check, so that it really reaches the missing
  // dialog. The symbols get one point, because they refuse two.
  const AbsentCase cases[] = {
      {40060, 2, "2D text dialog"},       {40246, 2, "label dialog"},
      {40152, 1, "2D symbols of a 3D page"}, {40322, 2, "wire-frame rendering"},
      {40164, 2, "polar move"},           {40107, 2, "go to position"},
      {40178, 2, "intersection"},         {40199, 2, "points information"},
      {40326, 2, "construction point editor"}, {40036, 2, "print dialog"},
  };
  cAtomPolyg2D *element = Add(Square(30, -20, 8), true);
  for (const AbsentCase &c : cases) {
    view.points.count = 0;
    for (int i = 0; i < c.points; ++i)
      view.points.AddVertex(kPoints[i]);
    // A new capture for each row, so that a name traced by an earlier command cannot satisfy a
    // later one.
    mdlt::testing::cTraceCapture trace;
    EXPECT_TRUE(view.OnCommand(c.id, 0, nullptr)) << c.id;
    EXPECT_NE(trace.Text().find(c.traced), std::string::npos) << c.id << ": " << trace.Text();
    EXPECT_EQ(view.points.count, c.points) << c.id;
    EXPECT_EQ(view.cursor[0], 7) << c.id;
    EXPECT_FALSE(view.points.frameSet) << c.id;
    ASSERT_EQ(view.MainList().Count(), 1) << c.id;
    EXPECT_NE(element->selectionNumber, 0) << c.id;
    EXPECT_EQ(view.undo.Count(), 0) << c.id;
  }
  // Checked once after the loop: the flag would still be set if any of the commands had raised it.
  EXPECT_FALSE(main.modified);
}

} // namespace
