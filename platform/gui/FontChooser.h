// The font chooser: what it starts from and answers, the presenter that shows it (Qt's font
// dialog), and the seam through which tests answer in its place.
#pragma once

#include "WinMessages.h"

#include <functional>
#include <optional>
#include <string>

namespace mdlt::win {

// A face as the chooser shows it.
struct cFontChoice {
  std::string family; // face name, UTF-8
  int weight = 400;   // 100 (thin) .. 900 (black), the Windows weights; 0 counts as 400
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int sizeTenths = 100; // point size in tenths
};

struct cFontChooserRequest {
  HWND owner = nullptr;     // the window the dialog belongs to (null: the active window)
  cFontChoice initial;      // the size box starts at initial.sizeTenths
  bool sizeEditable = true; // false: the size box shows "10" and is disabled
};

struct cFontChooserAnswer {
  cFontChoice font;       // font.sizeTenths: the size box's value (meaningful when sizeGiven)
  bool sizeGiven = false; // the size box held a size when OK was pressed
};

// Shows the chooser; nullopt when the user cancels. Only scalable faces are offered.
using FontChooserPresenter = std::function<std::optional<cFontChooserAnswer>(const cFontChooserRequest &request)>;

// Installs the presenter for every later chooser and answers the one it replaces. An empty one
// brings the default back: Qt's font dialog when the program has a Qt application, else a
// diagnostic line and a cancel.
FontChooserPresenter SetFontChooserPresenter(FontChooserPresenter presenter);

// Asks the installed presenter.
std::optional<cFontChooserAnswer> ChooseFontWithUser(const cFontChooserRequest &request);

// Qt's font dialog (the program's own widgets, not the desktop's dialog, so that the size box can
// be fixed). Needs the Qt application.
std::optional<cFontChooserAnswer> PresentFontChooserWithQt(const cFontChooserRequest &request);

} // namespace mdlt::win
