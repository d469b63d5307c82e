// Message boxes, formatted texts and the Qt presenter.
#include "MessageBoxes.h"
#include "ResIni.h"

#include "ProgramFolder.h"
#include "QtTestFixture.h"
#include "ResourceCatalogue.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

class MessageBoxes : public mdlt::testing::QtTestFixture {
protected:
  void SetUp() override
  {
    SetProgramFolder(mdlt::testing::MakeTempDir("h9-boxes").string());
    ResIniReset();
    mdlt::ClearMessageBoxLog();
  }
};

TEST_F(MessageBoxes, CaptionsIconsAndAnswers)
{
  // The presenter presses the default button.
  mdlt::cScopedMessageBoxPresenter presenter(
      [](const mdlt::cMessageBoxRequest &r) { return mdlt::MessageBoxDefaultAnswer(r.style); });
  myNotaMsg("%d items", 3);
  myErrorMsg("%s", "bad %s text"); // a text shown as it stands goes through "%s"
  EXPECT_TRUE(myConfirmMsg("Sure?"));
  EXPECT_FALSE(myConfirmMsgNo("Sure?"));
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].request.caption, "Nota");
  EXPECT_EQ(log[0].request.text, "3 items");
  EXPECT_EQ(log[0].request.style, mdlt::MB_OK | mdlt::MB_ICONINFORMATION);
  EXPECT_EQ(log[1].request.caption, "Erreur");
  EXPECT_EQ(log[1].request.text, "bad %s text");
  EXPECT_EQ(log[2].request.caption, "Confirmer");
  EXPECT_EQ(log[3].request.style, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2);
}

TEST_F(MessageBoxes, LengthsAreCut)
{
  myErrorMsg("%s", std::string(600, 'e').c_str());
  // A format over the limit is refused as such: given as the format itself, on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
  myNotaMsg(std::string(300, 'n').c_str());
#pragma GCC diagnostic pop
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].request.text.size(), 511u);
  EXPECT_EQ(log[1].request.text, "Too long string argument!");
}

TEST_F(MessageBoxes, StringIdsWithoutTextComplainAndAnswerNothing)
{
  mdlt::cScopedMessageBoxPresenter presenter([](const mdlt::cMessageBoxRequest &) { return mdlt::IDYES; });
  EXPECT_FALSE(myConfirm(39123));
  EXPECT_EQ(myConfirm3(39124), 0);
  EXPECT_EQ(myFormatRes(39125), nullptr);
  const auto log = mdlt::MessageBoxLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].request.text, "myConfirm(ID=39123...)");
  EXPECT_EQ(log[1].request.text, "myConfirm3(ID=39124...)");
  EXPECT_EQ(log[2].request.text, "myError(ID=39125...)");
}

TEST_F(MessageBoxes, SharedBufferIsOverwrittenAndOwningFormsAreNot)
{
  const char *first = mySprintf("one %d", 1);
  const std::string kept = myFormat("kept %d", 1);
  mySprintf("two %d", 2);
  EXPECT_STREQ(first, "two 2");
  EXPECT_EQ(kept, "kept 1");
  EXPECT_EQ(std::string(mySprintf("%s", std::string(400, 'x').c_str())).size(), 259u);
}

TEST_F(MessageBoxes, SendTextMsgNeedsAWindow)
{
  EXPECT_EQ(SendTextMsg(nullptr, "x"), 0);
}

TEST_F(MessageBoxes, KeyStepFactorFollowsTheModifiers)
{
  EXPECT_FLOAT_EQ(KeyStepFactor(), 1.0f);
  SimulatedModifierKey = VK_CONTROL;
  EXPECT_FLOAT_EQ(KeyStepFactor(), 0.1f);
  EXPECT_TRUE(IsShiftOrCtrlDown());
  SimulatedModifierKey = 0;
  SetKeyDown(VK_CONTROL, true);
  SetKeyDown(VK_RCONTROL, true);
  EXPECT_FLOAT_EQ(KeyStepFactor(), 0.01f);
  SetKeyDown(VK_CONTROL, false);
  SetKeyDown(VK_RCONTROL, false);
}

} // namespace
