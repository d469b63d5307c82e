// The font chooser: the presenter seam, and Qt's font dialog with a fixed or free size box.
#include "FontChooser.h"
#include "WinWindow.h"

#include "QtTestFixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QListView>

#include <gtest/gtest.h>

namespace {

using namespace mdlt::win;

// The dialog's size box, found as the presenter finds it.
QLineEdit *SizeEditOf(QFontDialog *dialog)
{
  // The first line edit with an integer validator is taken, so the dialog's other line edits,
  // which hold text, are passed over.
  for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
    if (qobject_cast<const QIntValidator *>(edit->validator()))
      return edit;
  // Null when no edit has such a validator; callers assert on it before touching the box.
  return nullptr;
}

class FontChooserTest : public mdlt::testing::QtTestFixture {
protected:
  // An empty presenter is put back after each test. The one installed below captures a local by
  // reference, so it must not outlive its test.
  void TearDown() override { SetFontChooserPresenter({}); }

  // A face the offscreen platform really has.
  static std::string InstalledFamily()
  {
    const QStringList families = QFontDatabase::families();
    // The order is the preference: the first of these that is installed wins, otherwise the first
    // family listed. With no fonts at all the result is empty, which the tests assert against.
    for (const char *wanted : {"DejaVu Sans", "Liberation Sans", "Noto Sans"})
      if (families.contains(wanted))
        return wanted;
    return families.isEmpty() ? std::string() : families.front().toStdString();
  }
};

TEST_F(FontChooserTest, AnInstalledPresenterAnswersInPlaceOfTheDialog)
{
  cFontChooserRequest seen;
  // The answer's family differs from the requested one, so "Serif" coming back can only be the
  // presenter's, not an echo of the request.
  SetFontChooserPresenter([&](const cFontChooserRequest &request) {
    seen = request;
    return std::optional<cFontChooserAnswer>(cFontChooserAnswer{{"Serif", 700, false, false, false, 120}, true});
  });
  cFontChooserRequest request;
  request.initial.family = "Arial";
  request.sizeEditable = false;
  const auto answer = ChooseFontWithUser(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->font.family, "Serif");
  EXPECT_EQ(seen.initial.family, "Arial");
  EXPECT_FALSE(seen.sizeEditable);
}

TEST_F(FontChooserTest, QtDialogWithAFixedSizeShowsTenAndAnswersTheFace)
{
  const std::string family = InstalledFamily();
  ASSERT_FALSE(family.empty()) << "the offscreen platform lists no font";
  bool sizeDisabled = false, onlyScalable = false;
  QString sizeText;
  // Queued before the dialog opens, because the call below returns only once the dialog is closed.
  // The lambda runs while the dialog is the active modal widget, and the locals it fills are
  // checked afterwards.
  RunLater([&] {
    auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    onlyScalable = dialog->testOption(QFontDialog::ScalableFonts);
    QLineEdit *size = SizeEditOf(dialog);
    ASSERT_NE(size, nullptr);
    sizeDisabled = !size->isEnabled();
    sizeText = size->text();
    dialog->accept();
  });
  cFontChooserRequest request;
  request.initial.family = family;
  request.initial.weight = 700;
  request.initial.italic = false;
  // 24 points, unlike the 10 expected in the box, so the check shows that a fixed size ignores the
  // requested one.
  request.initial.sizeTenths = 240;
  request.sizeEditable = false;
  const auto answer = PresentFontChooserWithQt(request);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(sizeDisabled);
  EXPECT_TRUE(onlyScalable);
  EXPECT_EQ(sizeText, "10");
  EXPECT_EQ(answer->font.family, family);
  EXPECT_EQ(answer->font.weight, 700);
  EXPECT_TRUE(answer->sizeGiven) << "the box holds 10";
  // Sizes are in tenths of a point: the box's 10 comes back as 100, not the 240 passed in.
  EXPECT_EQ(answer->font.sizeTenths, 100);
}

TEST_F(FontChooserTest, QtDialogTakesATypedSizeAndCancelAnswersNothing)
{
  const std::string family = InstalledFamily();
  ASSERT_FALSE(family.empty());
  RunLater([&] {
    auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QLineEdit *size = SizeEditOf(dialog);
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->isEnabled());
    EXPECT_EQ(size->text(), "12") << "starts at the size asked for";
    size->setText("18");
    dialog->accept();
  });
  cFontChooserRequest request;
  request.initial.family = family;
  // 120 tenths must appear as "12" in the box, and the typed "18" must come back as 180.
  request.initial.sizeTenths = 120;
  auto answer = PresentFontChooserWithQt(request);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->sizeGiven);
  EXPECT_EQ(answer->font.sizeTenths, 180);

  RunLater([] {
    if (auto *dialog = qobject_cast<QFontDialog *>(QApplication::activeModalWidget()))
      dialog->reject();
  });
  // The same request is shown again, but rejecting the dialog gives an empty optional rather than
  // the initial font.
  EXPECT_FALSE(PresentFontChooserWithQt(request));
}

} // namespace
