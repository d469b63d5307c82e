// The graphic pages' command dialogs the studio installs: the search box opens on the previous
// text, types in upper case and answers what was typed or nothing on Cancel; the questions
// preselect No.
#include "PageCommandDialogs.h"

#include "DialogServices.h"

#include "DialogDriver.h"
#include "MessageBox.h"
#include "QtTestFixture.h"
#include "WinCommCtrl.h"

#include <gtest/gtest.h>

namespace {

using namespace mdlt::win;

class PageCommandDialogs : public mdlt::testing::QtTestFixture {
protected:
  cStudioGraphPageDialogs dialogs;
};

TEST_F(PageCommandDialogs, SearchBoxStartsOnThePreviousTextAndAnswersTheTypedOneOnOk)
{
  // Both cases type the same text, so the differing answers come from the button alone.
  struct {
    int button;
    std::optional<std::string> answer;
  } const cases[] = {{IDOK, "BOX*"}, {IDCANCEL, std::nullopt}};
  for (const auto &c : cases) {
    std::string caption, shown;
    bool upper = false;
    // The handler copies what it sees into locals, because the controls can be read only while the
    // dialog is up; the checks follow once it has closed.
    mdlt::testing::WhenDialogShows([&](HWND dialog) {
      caption = GetWindowTextString(dialog);
      HWND edit = GetDlgItem(dialog, 1000);
      shown = GetWindowTextString(edit);
      upper = (GetWindowLongPtr(edit, GWL_STYLE) & ES_UPPERCASE) != 0;
      SetWindowText(edit, "BOX*");
      mdlt::testing::Press(dialog, c.button);
    });
    EXPECT_EQ(dialogs.InputText(nullptr, "Reference *?", "CUBE?"), c.answer) << c.button;
    EXPECT_EQ(caption, "Reference *?");
    EXPECT_EQ(shown, "CUBE?");
    EXPECT_TRUE(upper);
  }
}

TEST_F(PageCommandDialogs, QuestionsPreselectNoAndAnswerTheButton)
{
  for (int button : {IDYES, IDNO}) {
    mdlt::cMessageBoxRequest asked;
    // Answers the question in place of a message box and keeps the request for the checks. It is
    // made anew in each pass, as it captures that pass's button.
    mdlt::cScopedMessageBoxPresenter presenter([&](const mdlt::cMessageBoxRequest &request) {
      asked = request;
      return button;
    });
    EXPECT_EQ(dialogs.AskYesNo(nullptr, "Reset the rotation 100%?"), button == IDYES);
    EXPECT_EQ(asked.text, "Reset the rotation 100%?") << "the text is not a format";
    EXPECT_EQ(asked.style & mdlt::MB_TYPEMASK, mdlt::MB_YESNO);
    // In a Yes/No box the second button is No, so a stray Enter does not confirm.
    EXPECT_EQ(asked.style & mdlt::MB_DEFMASK, mdlt::MB_DEFBUTTON2);
  }
}

TEST_F(PageCommandDialogs, InstalledWithTheDialogServices)
{
  // The installed dialogs are shared by the whole process. Clearing them first proves that the
  // installation sets them, and the former pointer is put back for later tests.
  cGraphPageDialogs *before = SetGraphPageDialogs(nullptr);
  InstallDialogServices();
  EXPECT_NE(dynamic_cast<cStudioGraphPageDialogs *>(GraphPageDialogs()), nullptr);
  SetGraphPageDialogs(before);
}

} // namespace
