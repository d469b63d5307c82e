// The 2D view's status texts: absolute and relative coordinates, the frame, distance and angle
// with zero to three points, feet and inches, the selection and the scale.
#include "View2DStatus.h"

#include "FeetInches.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the strings View2DStatusTexts makes from a cView2DStatusInputs. Inputs fixes the
// reference at (100, 50), so every absolute offset expected below is the cursor minus that point.
// The first test compares texts 0 to 4 over a table; the second changes one input object step by
// step, so the order of its steps matters, and reads the selection and scale at 5 to 7.
cView2DStatusInputs Inputs(cView2DPoint cursor, std::vector<cVertex2D> points)
{
  cView2DStatusInputs in;
  in.cursor = cursor;
  in.reference = {100, 50};
  in.points = std::move(points);
  return in;
}

TEST(View2DStatus, CoordinatesDistanceAndAngle)
{
  struct Case {
    const char *what;
    cView2DStatusInputs in;
    std::array<std::string, 5> texts; // X, Y, d, a, P
  };
  // The offset is taken from the point: (13, 14) - (10, 10) = (3, 4), distance 5, and the X text
  // starts with a star.
  cView2DStatusInputs relative = Inputs({13, 14}, {{10, 10, 0, 0}});
  relative.relative = true;
  cView2DStatusInputs relativeOnPoint = Inputs({20, 10}, {{10, 10, 0, 0}, {20, 10, 0, 0}});
  relativeOnPoint.relative = true;
  // With no earlier point to fall back on, the offset is (10, 10) - (100, 50) = (-90, -40), yet
  // the star stays and the angle reads 0.
  cView2DStatusInputs relativeSingleOnPoint = Inputs({10, 10}, {{10, 10, 0, 0}});
  relativeSingleOnPoint.relative = true;
  // The world offset (-1, 2) reads as (2, 1) along the turned axes. The angle stays in world
  // terms: 116°34', not the 26°34' of (2, 1).
  cView2DStatusInputs framed = Inputs({99, 52}, {});
  framed.frame.active = true;
  framed.frame.F = Rotation2D(std::atan(1.0) * 2); // x axis along world y
  // F and its inverse are separate fields, so a change to one angle needs the opposite change in
  // the other.
  framed.frame.inverse = Rotation2D(-std::atan(1.0) * 2);
  // The last row splits its literal after the degree sign because a hex escape would swallow the
  // digits 34; the other rows have a space there.
  const Case cases[] = {
      {"no points: from the reference", Inputs({103, 54}, {}),
       {" X:   3.00", " Y:   4.00", " d:   5.00", " a:    53\xC2\xB0 8'", "P: 0"}},
      {"straight up: 90 degrees", Inputs({100, 60}, {}),
       {" X:   0.00", " Y:  10.00", " d:  10.00", " a:    90\xC2\xB0 0'", "P: 0"}},
      {"relative to the last point", relative,
       {"*X:   3.00", " Y:   4.00", " d:   5.00", " a:    53\xC2\xB0 8'", "P: 1"}},
      {"cursor on the last point: from the one before", relativeOnPoint,
       {"*X:  10.00", " Y:   0.00", " d:  10.00", " a:     0\xC2\xB0 0'", "P: 2"}},
      {"cursor on the only point: from the reference", relativeSingleOnPoint,
       {"*X: -90.00", " Y: -40.00", " d:  98.49", " a:     0\xC2\xB0 0'", "P: 1"}},
      {"three points, cursor on the last: last segment and the corner's angle",
       Inputs({10, 10}, {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}}),
       {" X: -90.00", " Y: -40.00", " d:  10.00", " a:    90\xC2\xB0 0'", "P: 3"}},
      // Minutes that round up to 60 carry into the degrees (they read 89°60' and -89°60').
      {"just short of 90 degrees", Inputs({100.001, 60}, {}),
       {" X:   0.00", " Y:  10.00", " d:  10.00", " a:    90\xC2\xB0 0'", "P: 0"}},
      {"just short of -90 degrees", Inputs({100.001, 40}, {}),
       {" X:   0.00", " Y: -10.00", " d:  10.00", " a:   -90\xC2\xB0 0'", "P: 0"}},
      {"frame: offset in frame coordinates", framed,
       {" X:   2.00", " Y:   1.00", " d:   2.24", " a:   116\xC2\xB0" "34'", "P: 0"}},
  };
  for (const Case &c : cases) {
    const auto texts = View2DStatusTexts(c.in);
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(texts[i], c.texts[i]) << c.what << ", control " << kView2DStatusFirstId + int(i);
  }
}

TEST(View2DStatus, FeetInchesSelectionAndScale)
{
  cView2DStatusInputs in = Inputs({130.48f, 50}, {});
  in.feetInches = true;
  in.relative = true; // no points: still absolute
  in.selected = 1;
  in.typeName = "POLYG2D";
  in.name = std::string(40, 'N');
  // The numerator is held times ten, so 10 over 50 reads 1/50.
  in.scaleNumeratorTimes10 = 10;
  in.scaleDenominator = 50;
  auto texts = View2DStatusTexts(in);
  // The expected text goes through the same formatter, so this checks the prefix and the value
  // chosen, not the feet and inches format.
  EXPECT_EQ(texts[0], " X:" + FormatFeetInches(30.48f));
  EXPECT_EQ(texts[1], " Y:" + FormatFeetInches(0));
  EXPECT_EQ(texts[2], " d: " + FormatFeetInches(30.48f));
  EXPECT_EQ(texts[5], " T: POLYG2D");
  // The 40 letters are cut to 31.
  EXPECT_EQ(texts[6], " N: " + std::string(31, 'N'));
  EXPECT_EQ(texts[7], "1/50");
  // The cut counts characters: sixteen two-byte letters (32 bytes) show whole.
  std::string accented;
  for (int i = 0; i < 16; ++i)
    accented += "\xC3\x89";
  in.name = accented;
  EXPECT_EQ(View2DStatusTexts(in)[6], " N: " + accented);
  // Type and name are still filled in, but several selected elements replace both texts.
  in.selected = 3;
  texts = View2DStatusTexts(in);
  EXPECT_EQ(texts[5], " T: multi-sel");
  EXPECT_EQ(texts[6], " N:  . . . .");
  // With nothing selected the same two texts must be empty, without their T: and N: prefixes.
  in.selected = 0;
  texts = View2DStatusTexts(in);
  EXPECT_EQ(texts[5], "");
  EXPECT_EQ(texts[6], "");
}

} // namespace
