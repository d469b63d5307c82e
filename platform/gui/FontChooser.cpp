// The font chooser: the presenter seam and Qt's font dialog behind it.
#include "FontChooser.h"

#include "Diagnostics.h"
#include "WinQt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFontDialog>
#include <QIntValidator>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <cmath>

namespace mdlt::win {

namespace {

// Turns a font request into the user's answer, or nullopt on cancel. ChooseFontWithUser passes the
// request to the presenter held here when one is set, and otherwise to PresentFontChooserWithQt,
// which fills Qt's dialog, runs it modally and reads the choice back. The held presenter is shared
// by the whole process: a replacement lasts until the next SetFontChooserPresenter call, so a
// temporary one is undone by passing the returned one back.
FontChooserPresenter &Installed()
{
  static FontChooserPresenter presenter;
  return presenter;
}

// The dialog's size box: its only line edit that takes whole numbers.
QLineEdit *SizeEdit(QFontDialog &dialog)
{
  for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
    if (qobject_cast<const QIntValidator *>(edit->validator()))
      return edit;
  return nullptr;
}

// The dialog's list of sizes: the list whose entries are all numbers.
QListView *SizeList(QFontDialog &dialog)
{
  for (QListView *list : dialog.findChildren<QListView *>()) {
    const QAbstractItemModel *model = list->model();
    // Without this, an empty list would pass as all numbers, since the loop below would never run.
    if (!model || model->rowCount() == 0)
      continue;
    bool allNumbers = true;
    for (int row = 0; row < model->rowCount() && allNumbers; ++row)
      model->index(row, 0).data().toString().toInt(&allNumbers);
    if (allNumbers)
      return list;
  }
  return nullptr;
}

QFont QtFontOf(const cFontChoice &choice, int sizeTenths)
{
  QFont font(QString::fromStdString(choice.family));
  // A weight of 0 or less becomes 400; others are held to 1..1000, the range Qt accepts.
  font.setWeight(QFont::Weight(std::clamp(choice.weight > 0 ? choice.weight : 400, 1, 1000)));
  font.setItalic(choice.italic);
  font.setUnderline(choice.underline);
  font.setStrikeOut(choice.strikeOut);
  // Sizes below one point are raised to it, as Qt needs a positive size: 105 gives 10.5, 0 gives
  // 1.0.
  font.setPointSizeF(std::max(sizeTenths, 10) / 10.0);
  return font;
}

} // namespace

FontChooserPresenter SetFontChooserPresenter(FontChooserPresenter presenter)
{
  FontChooserPresenter previous = std::move(Installed());
  Installed() = std::move(presenter);
  return previous;
}

std::optional<cFontChooserAnswer> ChooseFontWithUser(const cFontChooserRequest &request)
{
  if (Installed())
    return Installed()(request);
  // Widgets need a QApplication; a plain QCoreApplication fails this cast too.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
    PlatformDiagnostic("font chooser: no user interface to show it; taken as cancelled");
    return std::nullopt;
  }
  return PresentFontChooserWithQt(request);
}

std::optional<cFontChooserAnswer> PresentFontChooserWithQt(const cFontChooserRequest &request)
{
  QWidget *owner = request.owner ? WidgetOfWindow(request.owner) : nullptr;
  if (!owner)
    owner = QApplication::activeWindow();
  QFontDialog dialog(owner);
  // Qt's own dialog is needed for SizeEdit and SizeList to find child widgets.
  dialog.setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
  dialog.setCurrentFont(QtFontOf(request.initial, request.sizeEditable ? request.initial.sizeTenths : 100));
  QLineEdit *sizeEdit = SizeEdit(dialog);
  if (!request.sizeEditable) {
    if (sizeEdit) {
      sizeEdit->setText(QStringLiteral("10"));
      sizeEdit->setEnabled(false);
    }
    if (QListView *sizes = SizeList(dialog))
      sizes->setEnabled(false);
  }
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  const QFont chosen = dialog.selectedFont();
  cFontChooserAnswer answer;
  answer.font.family = chosen.family().toStdString();
  answer.font.weight = int(chosen.weight());
  answer.font.italic = chosen.italic();
  answer.font.underline = chosen.underline();
  answer.font.strikeOut = chosen.strikeOut();
  answer.sizeGiven = sizeEdit ? !sizeEdit->text().trimmed().isEmpty() : chosen.pointSizeF() > 0;
  // An empty size box falls back on the font's own size; otherwise "12" gives 12.0, stored below
  // as 120.
  const double points = sizeEdit && answer.sizeGiven ? sizeEdit->text().trimmed().toDouble() : chosen.pointSizeF();
  answer.font.sizeTenths = int(std::lround(points * 10));
  return answer;
}

} // namespace mdlt::win
