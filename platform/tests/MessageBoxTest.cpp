// Message boxes: the headless default, the presenter slot and the log.
#include "MessageBox.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace mdlt {
namespace {

using testing::cTraceCapture;

struct DefaultCase {
  const char *label;
  uint32_t style;
  // The button expected when nobody is there to press one.
  int answer;
};
// GoogleTest finds this by argument type, so it has to stay in the namespace of DefaultCase;
// failures then show the label and not the raw bytes.
void PrintTo(const DefaultCase &c, std::ostream *os) { *os << c.label; }

class MessageBoxDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(MessageBoxDefaults, HeadlessBoxAnswersTheDefaultButtonAndIsLogged)
{
  const DefaultCase &c = GetParam();
  // The log is shared by the whole process, so each test that counts records has to empty it
  // first.
  ClearMessageBoxLog();
  // Has to exist before the box is shown, or the line it writes would be missed.
  cTraceCapture diagnostics;
  EXPECT_EQ(ShowMessageBox("Save the changes?", "Confirmer", c.style), c.answer);
  const std::vector<cMessageBoxRecord> log = MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].request.text, "Save the changes?");
  EXPECT_EQ(log[0].request.caption, "Confirmer");
  EXPECT_EQ(log[0].request.style, c.style);
  EXPECT_EQ(log[0].answer, c.answer);
  ASSERT_EQ(diagnostics.Lines().size(), 1u);
  EXPECT_NE(diagnostics.Text().find("[Confirmer] Save the changes?"), std::string::npos) << diagnostics.Text();
}

// The default flag counts the buttons from the left: with Yes, No and Cancel, MB_DEFBUTTON2 gives
// No and MB_DEFBUTTON3 Cancel. The button group 0x9 is none that Windows defines and is treated
// like a plain OK box. The labels become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    MessageBox, MessageBoxDefaults,
    ::testing::Values(DefaultCase{"Ok", MB_OK | MB_ICONINFORMATION, IDOK},
                      DefaultCase{"OkCancel", MB_OKCANCEL, IDOK},
                      DefaultCase{"OkCancelSecond", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                      DefaultCase{"YesNo", MB_YESNO | MB_ICONQUESTION, IDYES},
                      DefaultCase{"YesNoSecond", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
                      DefaultCase{"YesNoCancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
                      DefaultCase{"YesNoCancelSecond", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
                      DefaultCase{"YesNoCancelThird", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                      DefaultCase{"AbortRetryIgnoreSecond", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
                      DefaultCase{"RetryCancel", MB_RETRYCANCEL | MB_ICONEXCLAMATION, IDRETRY},
                      DefaultCase{"CancelTryContinueThird", MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
                      // a default past the last button means the first, as Windows does
                      DefaultCase{"YesNoThird", MB_YESNO | MB_DEFBUTTON3, IDYES},
                      DefaultCase{"OkFourth", MB_OK | MB_DEFBUTTON4, IDOK},
                      DefaultCase{"UnknownGroup", 0x9, IDOK}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(MessageBox, ShowsFormatCharactersAsTheyStand)
{
  ClearMessageBoxLog();
  cTraceCapture diagnostics;
  // Caption and text both hold format characters; used as a format anywhere on the way, they would
  // come out changed.
  ShowMessageBox("100%s%n%d done", "%s", MB_OK);
  EXPECT_EQ(MessageBoxLog().at(0).request.text, "100%s%n%d done");
  EXPECT_EQ(MessageBoxLog().at(0).request.caption, "%s");
  EXPECT_NE(diagnostics.Text().find("[%s] 100%s%n%d done"), std::string::npos);
}

TEST(MessageBox, AnInstalledPresenterAnswersUntilItsScopeEnds)
{
  ClearMessageBoxLog();
  std::vector<cMessageBoxRequest> seen;
  {
    // The presenter keeps a reference to seen, which is therefore declared outside the scope and
    // outlives it.
    cScopedMessageBoxPresenter scoped([&](const cMessageBoxRequest &r) {
      seen.push_back(r);
      return IDNO;
    });
    EXPECT_EQ(ShowMessageBox("Delete?", "Confirmer", MB_YESNO), IDNO);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Delete?");
  EXPECT_EQ(ShowMessageBox("Delete?", "Confirmer", MB_YESNO), IDYES); // headless again
  // Boxes are logged whether a presenter or the headless default answered them.
  ASSERT_EQ(MessageBoxLog().size(), 2u);
  EXPECT_EQ(MessageBoxLog()[0].answer, IDNO);
}

TEST(MessageBox, ABoxClosedWithoutAButtonNeverGoesAhead)
{
  // 0 is the id of no button. The answer then falls to Cancel where the box has one, otherwise to
  // No, Abort or the lone OK, without regard to the default button.
  cScopedMessageBoxPresenter closed([](const cMessageBoxRequest &) { return 0; });
  EXPECT_EQ(ShowMessageBox("q", "c", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(ShowMessageBox("q", "c", MB_YESNO), IDNO); // even though Yes is the default button
  EXPECT_EQ(ShowMessageBox("q", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(ShowMessageBox("q", "c", MB_OK), IDOK);
  EXPECT_EQ(ShowMessageBox("q", "c", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDABORT);
  // Installed over the first presenter, which is still in scope; the two go in reverse order at
  // the end of the test.
  cScopedMessageBoxPresenter foreign([](const cMessageBoxRequest &) { return IDYES; });
  EXPECT_EQ(ShowMessageBox("q", "c", MB_OKCANCEL), IDCANCEL); // Yes is no button of this box
}

TEST(MessageBox, ABoxMayOpenWhileAnotherIsShown)
{
  ClearMessageBoxLog();
  cScopedMessageBoxPresenter nested([](const cMessageBoxRequest &r) {
    if (r.text == "outer") {
      // Runs while the outer box is still being answered, so no lock may be held around the
      // presenter. The inner text does not match the condition, which ends the nesting after one
      // level.
      EXPECT_EQ(ShowMessageBox("inner", "Nota", MB_OK), IDOK);
    }
    return IDOK;
  });
  EXPECT_EQ(ShowMessageBox("outer", "Nota", MB_OK), IDOK);
  const std::vector<cMessageBoxRecord> log = MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  // A box enters the log when it has its answer, so the inner one comes first.
  EXPECT_EQ(log[0].request.text, "inner");
  EXPECT_EQ(log[1].request.text, "outer");
}

TEST(MessageBox, LogTakesBoxesFromManyThreadsAndKeepsTheLatest)
{
  ClearMessageBoxLog();
  cScopedMessageBoxPresenter quiet([](const cMessageBoxRequest &) { return IDOK; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Four threads with 300 boxes each make the 1200. Adding t * 1000 gives each thread its own
      // range of numbers, so no text occurs twice.
      for (int i = 0; i < 300; ++i)
        ShowMessageBox("box " + std::to_string(t * 1000 + i), "Nota", MB_OK);
    });
  for (std::thread &t : threads)
    t.join();
  EXPECT_EQ(MessageBoxLog().size(), 1000u); // 1200 shown, the oldest 200 dropped
  // The log is full at this point, so the new record has to push out an old one to get in.
  ShowMessageBox("last", "Nota", MB_OK);
  EXPECT_EQ(MessageBoxLog().back().request.text, "last");
  ClearMessageBoxLog();
  EXPECT_TRUE(MessageBoxLog().empty());
}

} // namespace
} // namespace mdlt
