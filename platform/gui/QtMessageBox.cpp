// Qt message boxes with the buttons, icons and answers of the Windows message box.
#include "QtMessageBox.h"

#include "WinInternal.h"
#include "WinQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <map>

namespace mdlt::win {

namespace {

// Function-local static behind a reference, so PresentMessageBoxWithQt, its deferred lambda and
// PendingMessageBoxes all work on the same counter.
int &Pending()
{
  static int pending = 0;
  return pending;
}

// The role tells Qt where to place the button and how to treat it. It never decides the answer,
// which ShowNow finds through its own map. IDIGNORE falls to the default and gets ActionRole.
QMessageBox::ButtonRole RoleOf(int id)
{
  switch (id) {
  case IDOK:
  case IDYES:
  case IDRETRY:
  case IDTRYAGAIN:
  case IDCONTINUE: return QMessageBox::AcceptRole;
  case IDNO: return QMessageBox::NoRole;
  case IDCANCEL:
  case IDABORT: return QMessageBox::RejectRole;
  default: return QMessageBox::ActionRole;
  }
}

QString TextOf(int id)
{
  switch (id) {
  case IDOK: return QMessageBox::tr("OK");
  case IDCANCEL: return QMessageBox::tr("Cancel");
  case IDABORT: return QMessageBox::tr("Abort");
  case IDRETRY: return QMessageBox::tr("Retry");
  case IDIGNORE: return QMessageBox::tr("Ignore");
  case IDYES: return QMessageBox::tr("Yes");
  case IDNO: return QMessageBox::tr("No");
  case IDTRYAGAIN: return QMessageBox::tr("Try Again");
  case IDCONTINUE: return QMessageBox::tr("Continue");
  default: return QStringLiteral("?");
  }
}

QWidget *OwnerWidget()
{
  if (HWND focus = GetFocus())
    if (QWidget *w = WidgetOfWindow(focus))
      return w->window();
  return QApplication::activeWindow();
}

int ShowNow(const cMessageBoxRequest &request)
{
  QMessageBox box(OwnerWidget());
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(QString::fromStdString(request.text));
  // The icon is one value inside the masked bits, not a set of flags, so the whole masked value
  // must match a case. In the Windows values a warning (0x30) contains the bits of both error
  // (0x10) and question (0x20).
  switch (request.style & MB_ICONMASK) {
  case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
  case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
  case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
  case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
  default: box.setIcon(QMessageBox::NoIcon); break;
  }
  // Maps each added button back to its Windows id. With custom buttons the return value of exec()
  // does not identify the id, so the clicked button is looked up here.
  std::map<QAbstractButton *, int> answers;
  const std::vector<int> buttons = MessageBoxButtons(request.style);
  const int defaultAnswer = MessageBoxDefaultAnswer(request.style);
  const int closeAnswer = MessageBoxCloseAnswer(request.style);
  for (int id : buttons) {
    QPushButton *b = box.addButton(TextOf(id), RoleOf(id));
    answers[b] = id;
    if (id == defaultAnswer)
      box.setDefaultButton(b);
    if (id == closeAnswer)
      box.setEscapeButton(b);
  }
  if (!request.details.empty()) {
    // Setting the text makes Qt add its own details button, which also has ActionRole. The loop
    // skips buttons found in `answers`, or it would click Ignore.
    box.setDetailedText(QString::fromStdString(request.details));
    // Shown at once: the user reads the details before answering (the box's own button opens them).
    for (QAbstractButton *b : box.buttons())
      if (!answers.count(b) && box.buttonRole(b) == QMessageBox::ActionRole)
        b->click();
  }
  box.exec();
  auto it = answers.find(box.clickedButton());
  // 0 means that the box ended without one of the requested buttons.
  return it == answers.end() ? 0 : it->second;
}

} // namespace

int PresentMessageBoxWithQt(const cMessageBoxRequest &request)
{
  if (PaintDepth() > 0) {
    // A modal box inside a paint would paint again from within it: show it after the paint.
    ++Pending();
    // The request is captured by copy because the caller's object may be gone when this runs. The
    // count drops before ShowNow, which blocks until the user answers, so a box on screen no
    // longer counts as pending. The user's answer is discarded, as the caller already has one.
    RunLater([request] {
      --Pending();
      ShowNow(request);
    });
    return MessageBoxCloseAnswer(request.style); // never a button that goes ahead
  }
  return ShowNow(request);
}

MessageBoxPresenter InstallQtMessageBoxPresenter() { return SetMessageBoxPresenter(PresentMessageBoxWithQt); }

int PendingMessageBoxes() { return Pending(); }

} // namespace mdlt::win
