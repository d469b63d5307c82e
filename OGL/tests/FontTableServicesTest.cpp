// Fonts and contexts (lists built in the shared context, switching it, building every font's
// lists), the default 2D font setting and the font chooser's record.
#include "FontChooser.h"
#include "FontFaces.h"
#include "GlTestFixture.h"
#include "OglTestSupport.h"
#include "SharedGlContext.h"
#include "UserMessages.h"
#include "cFontTable.h"
#include "cGlContext.h"
#include "cLogFont.h"
#include "cMemArc.h"
#include "cRegistry.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A shared context that counts how often it is made current, can refuse to be, and remembers
// whether building lists found it current.
class cCountingContext : public mdlt::cGlRenderContext {
public:
  // Takes ownership of the real context, to which the other calls are passed on.
  explicit cCountingContext(std::unique_ptr<mdlt::cGlRenderContext> real) : real(std::move(real)) {}
  bool MakeCurrent() override
  {
    // Counted before the refusal is looked at, so refused attempts count too. A refusal does not
    // reach the real context, which leaves the current one in place.
    ++madeCurrent;
    return !refuse && real->MakeCurrent();
  }
  void DoneCurrent() override { real->DoneCurrent(); }
  bool SwapBuffers() override { return true; }
  const mdlt::GlPixelFormat &Format() const override { return real->Format(); }
  mdlt::GlBinding Binding() const override { return real->Binding(); }
  int Width() const override { return real->Width(); }
  int Height() const override { return real->Height(); }
  std::vector<uint8_t> ReadPixelsRGBA() override { return real->ReadPixelsRGBA(); }

  std::unique_ptr<mdlt::cGlRenderContext> real;
  int madeCurrent = 0;
  bool refuse = false;
};

cLogFont *TableFont(const char *face)
{
  // Copying at most 31 characters leaves room for the terminator. The face is set before the
  // record goes into the table, which from then on links it.
  auto *f = new cLogFont;
  std::strncpy(f->lfFaceName, face, 31);
  cFontTable::Add(f);
  return f;
}

// A drawing mode that touches no state, to see the mode come back.
class cQuietMode : public cGlTrapCall {
public:
  void BeginMode() override {}
  void EndMode() override {}
};

class FontContexts : public mdlt::testing::GlTestFixture {
protected:
  void SetUp() override
  {
    GlTestFixture::SetUp();
    cFontTable::Clear();
    // The font table and its current hash are globals, so each test starts with both empty.
    cFontTable::currentHash = 0;
  }
  void TearDown() override
  {
    cFontTable::Clear();
    SetSharedGlContext(nullptr);
    GlTestFixture::TearDown();
  }
  // The small bitmap context is enough because the tests draw nothing into it. The test owns the
  // returned object; SetSharedGlContext is only given a raw pointer.
  std::unique_ptr<cCountingContext> MakeShared()
  {
    auto real = CreateBitmapGlContext(16, 16);
    EXPECT_TRUE(real);
    return std::make_unique<cCountingContext>(std::move(real));
  }
};

TEST_F(FontContexts, ListsAreBuiltInTheSharedContextAndTheCallerGetsItsOwnBack)
{
  auto shared = MakeShared();
  SetSharedGlContext(shared.get());
  cQuietMode quiet;
  cModeSlotGuard slot(11, &quiet);
  ASSERT_TRUE(SetDrawMode(11));
  // Line width 3, mode 11 and the attribute stack depth serve as markers. Building the lists goes
  // through another context, and the caller must find all three unchanged afterwards.
  glLineWidth(3);
  GLint depthBefore = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthBefore);
  const mdlt::GlBinding mine = mdlt::GlBackend().Current();

  cLogFont *font = TableFont("DejaVu Sans");
  // The first request for a font's lists builds them. Later requests return the stored base
  // without touching the shared context, which the count of 1 below confirms.
  const uint32_t base = font->OutlineLists();
  ASSERT_NE(base, 0u);
  EXPECT_EQ(shared->madeCurrent, 1);
  EXPECT_EQ(mdlt::GlBackend().Current().context, mine.context);
  EXPECT_EQ(CurrentDrawMode, 11);
  GLfloat width = 0;
  glGetFloatv(GL_LINE_WIDTH, &width);
  EXPECT_EQ(width, 3.0f);
  GLint depthAfter = 0;
  glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depthBefore);
  EXPECT_TRUE(glIsList(base)) << "the page context sees the shared context's lists";
  EXPECT_EQ(font->OutlineLists(), base);
  EXPECT_EQ(shared->madeCurrent, 1) << "built once";
  SetDrawMode(0);
}

TEST_F(FontContexts, ASharedContextThatCannotBeMadeCurrentGivesNoListsAndTriesAgainLater)
{
  auto shared = MakeShared();
  shared->refuse = true;
  SetSharedGlContext(shared.get());
  const mdlt::GlBinding mine = mdlt::GlBackend().Current();
  cLogFont *font = TableFont("DejaVu Sans");
  // A base of 0 means there are no lists. The failure is not remembered, so the same font builds
  // normally once the context can be reached again.
  EXPECT_EQ(font->OutlineLists(), 0u);
  EXPECT_EQ(font->DrawText("A", 0), 0);
  EXPECT_EQ(mdlt::GlBackend().Current().context, mine.context);
  shared->refuse = false;
  EXPECT_NE(font->OutlineLists(), 0u);
}

// In the selection mode the glyphs are drawn point by point (display lists there can bring the GL
// down): a view volume over the text's ink gives a hit, one beside or above the text none.
TEST_F(FontContexts, TextInTheSelectionModeHitsWhereItsGlyphsAre)
{
  auto shared = MakeShared(); // the lists live there, as in the studio
  SetSharedGlContext(shared.get());
  cLogFont *f = TableFont("DejaVu Sans");
  // The lists are built before selection starts, so no context switch for building falls inside
  // the selection mode.
  ASSERT_NE(f->OutlineLists(), 0u);
  const float width = f->TextWidth("HH");
  ASSERT_GT(width, 0.5f);
  struct cCase {
    const char *where;
    double x0, x1, y0, y1;
    GLint hits;
  };
  // The second window covers 60% to 95% of the width of "HH". The second H begins at 50%, so only
  // a pen that moved on after the first glyph can give a hit there; two glyphs drawn on top of
  // each other would give none.
  const cCase cases[] = {
      {"over the whole text", -0.1, width + 0.1, -1.1, 0.3, 1},
      {"over the last glyph only (the pen advanced)", width * 0.6, width * 0.95, -0.9, -0.2, 1},
      {"right of the text", width + 0.2, width + 1.2, -1.1, 0.3, 0},
      {"above the text", -0.1, width + 0.1, 0.5, 0.9, 0},
  };
  for (const cCase &c : cases) {
    GLuint buffer[64] = {};
    // The buffer has to be set before GL_SELECT is entered, and the name stack can only be changed
    // inside that mode, which fixes the order of these four calls.
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(7);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(c.x0, c.x1, c.y0, c.y1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The result is 1 even for windows beside or above the text: it tells that the text was drawn,
    // not that any of it was visible.
    EXPECT_EQ(f->DrawText("HH", 0), 1);
    glPopName();
    // Leaving the selection mode returns the number of hit records written, at most one here since
    // only one name is pushed.
    EXPECT_EQ(glRenderMode(GL_RENDER), c.hits) << c.where;
    if (c.hits) {
      // A hit record holds the name count, the smallest and largest depth, and then the names, so
      // the pushed 7 is at index 3.
      EXPECT_EQ(buffer[3], 7u) << c.where;
    }
  }
}

TEST_F(FontContexts, WithoutAnyContextNothingIsBuilt)
{
  cLogFont *font = TableFont("DejaVu Sans");
  // No shared context was set either, so there is nowhere to build the lists and the base stays 0.
  gl->DoneCurrent();
  EXPECT_EQ(font->OutlineLists(), 0u);
  // The fixture's context is made current again so that the teardown finds it as usual.
  ASSERT_TRUE(gl->MakeCurrent());
}

TEST_F(FontContexts, BuildAllFontListsBuildsOnlyTheMissingOnes)
{
  auto shared = MakeShared();
  SetSharedGlContext(shared.get());
  cLogFont *a = TableFont("DejaVu Sans");
  cLogFont *b = TableFont("DejaVu Serif");
  const uint32_t baseA = a->OutlineLists();
  ASSERT_NE(baseA, 0u);
  // A listBase of 0 marks a font whose lists have not been built. BuildAllFontLists goes by that
  // and leaves the first font alone.
  EXPECT_EQ(b->listBase, 0u);
  BuildAllFontLists();
  EXPECT_EQ(a->listBase, baseA);
  EXPECT_NE(b->listBase, 0u);
  EXPECT_NE(b->listBase, baseA);
  // One switch for the first font's own request and one for the second font; a rebuild of the
  // first would make it 3.
  EXPECT_EQ(shared->madeCurrent, 2);
}

TEST_F(FontContexts, SwitchingMovesEveryFontsListsToTheNewContext)
{
  auto first = MakeShared();
  auto second = MakeShared();
  SetSharedGlContext(first.get());
  cLogFont *a = TableFont("DejaVu Sans");
  cLogFont *b = TableFont("DejaVu Serif");
  BuildAllFontLists();
  const uint32_t oldA = a->listBase, oldB = b->listBase;
  ASSERT_TRUE(oldA && oldB);
  // The width is noted before the switch, because text must measure the same after its lists are
  // rebuilt elsewhere.
  const float widthBefore = a->TextWidth("Hello");
  const mdlt::GlBinding mine = mdlt::GlBackend().Current();

  SwitchFontContext(second.get());
  EXPECT_EQ(SharedGlContext(), second.get());
  EXPECT_EQ(mdlt::GlBackend().Current().context, mine.context);
  // Two of the three are the builds, one per font. At least one more is needed to delete the lists
  // in the context that made them.
  EXPECT_GE(first->madeCurrent, 3) << "the old lists were deleted where they lived";
  EXPECT_EQ(second->madeCurrent, 2) << "one build per font in the new context";
  // Each font has 256 lists in a row from its base. The loop below samples offsets 0, 51, 102,
  // 153, 204 and 255, so both ends of the range are checked.
  ASSERT_TRUE(a->listBase && b->listBase);
  // The old names were given back before the new ones were made, so the driver may hand them out
  // again; every list of both fonts must exist now.
  for (const cLogFont *f : {a, b})
    for (uint32_t c = 0; c < 256; c += 51)
      EXPECT_TRUE(glIsList(f->listBase + c));
  EXPECT_FLOAT_EQ(a->TextWidth("Hello"), widthBefore);

  // Switching back, as printing does after its bitmap.
  SwitchFontContext(first.get());
  // The first context must be usable again after its lists were deleted, with new ones built
  // there.
  EXPECT_EQ(SharedGlContext(), first.get());
  EXPECT_NE(a->listBase, 0u);
}

TEST_F(FontContexts, ContextThatCannotBeReachedStillForgetsItsListBases)
{
  auto first = MakeShared();
  auto second = MakeShared();
  SetSharedGlContext(first.get());
  cLogFont *a = TableFont("DejaVu Sans");
  ASSERT_NE(a->OutlineLists(), 0u);
  first->refuse = true; // its window went away
  SwitchFontContext(second.get());
  // The old lists cannot be deleted, but the base must still be cleared first. A leftover base
  // would look like a finished build, and the new context would never be made current.
  EXPECT_NE(a->listBase, 0u);
  EXPECT_EQ(second->madeCurrent, 1) << "rebuilt in the new context, not left naming lists of the old";
}

// ---- default 2D font and the chooser -------------------------------------------------------------

class FontChoosing : public ::testing::Test {
protected:
  void SetUp() override
  {
    cFontTable::Clear();
    cFontTable::currentHash = 0;
    savedSize = Default2DText().size;
    // Replaces the chooser window by a function that records the request and returns the prepared
    // answer. The call returns the presenter it replaced, which TearDown puts back because this
    // one points into the fixture.
    previous = mdlt::win::SetFontChooserPresenter([this](const mdlt::win::cFontChooserRequest &request) {
      requests.push_back(request);
      return answer;
    });
  }
  void TearDown() override
  {
    mdlt::win::SetFontChooserPresenter(previous);
    Default2DText().size = savedSize;
    cFontTable::Clear();
    cFontTable::currentHash = 0;
    // Removes the stored setting, so the test for a missing one does not find a font left by
    // another.
    RegDeleteValue("2D_DEFAULT_FONT");
  }
  // Read when the chooser is opened, so a test sets it before the call. Empty stands for a
  // cancelled dialog.
  std::optional<mdlt::win::cFontChooserAnswer> answer;
  std::vector<mdlt::win::cFontChooserRequest> requests;
  mdlt::win::FontChooserPresenter previous;
  int32_t savedSize = 0;
};

TEST_F(FontChoosing, TheChosenFaceFillsANewRecordAtTheHead)
{
  cLogFont start;
  std::strcpy(start.lfFaceName, "DejaVu Serif");
  start.lfWeight = 400;
  start.lfCharSet = 1;
  start.lfHeight = -40;
  start.lfQuality = 4;
  Default2DText().size = 120;
  // The answer gives family, weight, italic, underline, strikeout and size in tenths of a point.
  // The last flag tells whether a size was chosen; only then does the default text size change,
  // here from 120 to 140.
  answer = mdlt::win::cFontChooserAnswer{{"DejaVu Sans", 700, true, true, false, 140}, true};

  cLogFont *chosen = ChooseFontDialog(&start, nullptr, true);
  ASSERT_NE(chosen, nullptr);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].initial.family, "DejaVu Serif");
  EXPECT_EQ(requests[0].initial.sizeTenths, 120) << "the chooser starts at the default text size";
  EXPECT_TRUE(requests[0].sizeEditable);
  EXPECT_EQ(cFontTable::head, chosen);
  EXPECT_STREQ(chosen->lfFaceName, "DejaVu Sans");
  EXPECT_EQ(chosen->lfWeight, 700);
  EXPECT_EQ(chosen->lfItalic, 1);
  EXPECT_EQ(chosen->lfUnderline, 1);
  EXPECT_EQ(chosen->lfStrikeOut, 0);
  // Character set and height are not carried over from the given font: 1 becomes 0 and -40 becomes
  // -18.
  EXPECT_EQ(chosen->lfCharSet, 0);
  EXPECT_EQ(chosen->lfHeight, -18);
  EXPECT_EQ(chosen->lfQuality, 4) << "fields the chooser does not set come from the given font";
  EXPECT_EQ(Default2DText().size, 140);
}

TEST_F(FontChoosing, CancelGivesNullAndChangesNothing)
{
  Default2DText().size = 90;
  // An empty answer makes the call return null after the chooser was shown, so a request is still
  // recorded while table and default size stay as they were.
  answer.reset();
  EXPECT_EQ(ChooseFontDialog(nullptr, nullptr, true), nullptr);
  EXPECT_EQ(cFontTable::head, nullptr);
  EXPECT_EQ(Default2DText().size, 90);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].initial.family, "Arial Narrow") << "no font: the default face";
}

TEST_F(FontChoosing, AFaceAlreadyInTheTableIsAnsweredInsteadOfANewOne)
{
  cLogFont *existing = TableFont("DejaVu Sans");
  existing->lfWeight = 400;
  // The face differs from the table's only in case and still counts as the same. The record
  // already there wins, so the chosen weight of 900 does not replace its 400.
  answer = mdlt::win::cFontChooserAnswer{{"dejavu sans", 900, false, false, false, 100}, false};
  Default2DText().size = 75;
  EXPECT_EQ(ChooseFontDialog(existing, nullptr, false), existing);
  EXPECT_EQ(existing->next, nullptr) << "nothing added";
  EXPECT_EQ(existing->lfWeight, 400);
  EXPECT_FALSE(requests[0].sizeEditable);
  EXPECT_EQ(Default2DText().size, 75) << "no size given: the default stays";
}

TEST_F(FontChoosing, AWindowsNameShownAsItsStandInKeepsItsName)
{
  cLogFont start;
  std::strcpy(start.lfFaceName, "Arial");
  // Finds the installed family that stands in for Arial, which is the name the chooser would show
  // and return.
  const auto match = mdlt::MatchFontFace("Arial", false, 400);
  ASSERT_TRUE(match);
  answer = mdlt::win::cFontChooserAnswer{{match->family, 400, false, false, false, 100}, false};
  cLogFont *chosen = ChooseFontDialog(&start, nullptr, true);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen->lfFaceName, "Arial");
}

TEST_F(FontChoosing, LongFaceNamesAreCutWithTheirTerminator)
{
  // 40 letters and one two-byte UTF-8 character make 42 bytes, more than the face field can hold;
  // 31 bytes and the terminator remain.
  answer = mdlt::win::cFontChooserAnswer{{std::string(40, 'x') + "\xC3\xA9", 400, false, false, false, 100}, false};
  cLogFont *chosen = ChooseFontDialog(nullptr, nullptr, true);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(std::strlen(chosen->lfFaceName), 31u);
}

TEST_F(FontChoosing, TheDefaultFontSettingHoldsTheRecordAndReadsBack)
{
  cLogFont font;
  std::strcpy(font.lfFaceName, "DejaVu Serif");
  font.lfWeight = 700;
  font.lfItalic = 1;
  ASSERT_TRUE(StoreDefault2DFont(font));
  // The setting is a four-byte tag followed by the font record. The face name begins at byte 32
  // and has the remaining 32 bytes.
  EXPECT_EQ(RegValueSize("2D_DEFAULT_FONT"), 64);
  uint8_t bytes[64] = {};
  ASSERT_TRUE(RegReadBinary("2D_DEFAULT_FONT", bytes, 64));
  int32_t tag = 0;
  std::memcpy(&tag, bytes, 4);
  EXPECT_EQ(tag, 500);
  EXPECT_STREQ(reinterpret_cast<const char *>(bytes + 32), "DejaVu Serif");

  cLogFont *loaded = LoadDefault2DFont();
  ASSERT_NE(loaded, nullptr);
  // The hash is compared because the loaded font is another object than the local one that was
  // stored.
  EXPECT_EQ(loaded->Hash(), font.Hash());
  EXPECT_EQ(loaded->lfWeight, 700);
  // A second load finds the face in the table and returns that record, so repeated loads do not
  // pile up duplicates.
  EXPECT_EQ(LoadDefault2DFont(), loaded) << "merged into the table by face";
}

TEST_F(FontChoosing, AMissingOrMisshapenDefaultFontSettingLeavesTheCallersFont)
{
  // Without a stored value the result is null, which tells the caller to keep its own font.
  EXPECT_EQ(LoadDefault2DFont(), nullptr);
  const uint8_t shortRecord[20] = {};
  // 20 bytes are too few even for the fields in front of the face name.
  ASSERT_TRUE(RegWriteBinary("2D_DEFAULT_FONT", shortRecord, sizeof shortRecord));
  EXPECT_EQ(LoadDefault2DFont(), nullptr);
  // Long enough to be accepted but shorter than a record: the fields cannot all be read.
  const std::vector<uint8_t> partial(40, 0x41);
  ASSERT_TRUE(RegWriteBinary("2D_DEFAULT_FONT", partial.data(), int(partial.size())));
  EXPECT_EQ(LoadDefault2DFont(), nullptr);
  // None of the three failed loads may leave a half-filled record in the table.
  EXPECT_EQ(cFontTable::head, nullptr);
}

} // namespace
