// Face matching: what a document's face name and weight find among the installed faces.
#include "FontFaces.h"

#include <gtest/gtest.h>

namespace {

// The default text face is "Arial Narrow" at weight 100. Not installed, it found the stand-in
// family's hairline face (DejaVu Sans ExtraLight), whose glyphs broke up at normal zoom; Windows
// gives Arial Narrow's own regular face, the nearest it has.
TEST(FontFaces, ALightWeightOfAStandInFamilyTakesTheStandInsRegularFace)
{
  for (const char *family : {"Arial Narrow", "Arial"}) {
    SCOPED_TRACE(family);
    const auto regular = mdlt::MatchFontFace(family, false, 400);
    const auto thin = mdlt::MatchFontFace(family, false, 100);
    ASSERT_TRUE(regular && thin);
    if (regular->family == family)
      GTEST_SKIP() << family << " is installed here: its own faces serve";
    EXPECT_EQ(thin->file, regular->file);
    EXPECT_EQ(thin->index, regular->index);
  }
}

} // namespace
