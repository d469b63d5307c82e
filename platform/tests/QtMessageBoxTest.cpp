// The Qt message box presenter: captions, buttons, answers, and boxes asked during painting.
#include "QtMessageBox.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace mdlt;

class QtMessageBoxTest : public mdlt::testing::QtTestFixture {};

TEST_F(QtMessageBoxTest, ShowsTheButtonsAndAnswersTheOnePressed)
{
  cScopedMessageBoxPresenter presenter(win::PresentMessageBoxWithQt);
  QString title, text;
  int buttons = 0;
  bool plain = false;
  win::RunLater([&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    plain = box->textFormat() == Qt::PlainText;
    buttons = static_cast<int>(box->buttons().size());
    for (QAbstractButton *b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::NoRole)
        b->click();
  });
  EXPECT_EQ(ShowMessageBox("<b>Effacer</b> ?", "Confirmer", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(title, "Confirmer");
  EXPECT_EQ(text, "<b>Effacer</b> ?");
  EXPECT_TRUE(plain);
  EXPECT_EQ(buttons, 3);
}

TEST_F(QtMessageBoxTest, EscapeAnswersTheCloseAnswer)
{
  cScopedMessageBoxPresenter presenter(win::PresentMessageBoxWithQt);
  win::RunLater([] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
      box->reject();
  });
  EXPECT_EQ(ShowMessageBox("?", "Confirmer", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
}

TEST_F(QtMessageBoxTest, BoxAskedDuringPaintingIsShownAfterThePaint)
{
  // A modal box opened inside a paint would paint again from within it (the evaluator's messages
  // come from drawing): it waits for the event loop.
  cScopedMessageBoxPresenter presenter(win::PresentMessageBoxWithQt);
  bool shownInsidePaint = true;
  {
    win::cPaintScope painting;
    EXPECT_EQ(ShowMessageBox("Eval: x(1) +", "Erreur", MB_OK | MB_ICONEXCLAMATION), IDOK);
    shownInsidePaint = QApplication::activeModalWidget() != nullptr;
    EXPECT_EQ(win::PendingMessageBoxes(), 1);
  }
  EXPECT_FALSE(shownInsidePaint);
  QString text;
  win::RunLater([&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      text = box->text();
      box->buttons().front()->click();
    }
  });
  ProcessEvents(); // the queued box opens; the task above answers it
  EXPECT_EQ(text, "Eval: x(1) +");
  EXPECT_EQ(win::PendingMessageBoxes(), 0);
}

} // namespace
