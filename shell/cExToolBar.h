// The docked toolbars of pages: a toolbar whose buttons may also run script hooks.
#pragma once

#include "cMyToolBar.h"

#include <optional>
#include <string>

// Runs the script hook of a script button: opens a fresh script state, runs `source` and calls
// the "OnCommand" function of the table it returns with `value`. Installed at start-up by the
// scripting host; with none installed a script button does nothing but flash pressed.
using cScriptButtonRunner = void (*)(const std::string &source, int value);
void SetScriptButtonRunner(cScriptButtonRunner runner);
cScriptButtonRunner ScriptButtonRunner(); // the installed one, or null

class cExToolBar : public cMyToolBar {
public:
  ~cExToolBar() override = default;
  bool OnCommand(int id, int code, HWND control) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnInitDialog(HWND focus) override { return cMyToolBar::OnInitDialog(focus); }

  // Buttons carry "n tooltip|source|context" texts and run script hooks.
  bool script = false;

  // The parts of a script button's text; std::nullopt when it holds fewer than two '|'.
  struct cScriptButton {
    int value = 0;
    std::string tooltip, source, context;
  };
  static std::optional<cScriptButton> ParseScriptButton(const std::string &text);
  // The tooltip of a script button: after the first blank, up to the first '|'.
  static std::string ScriptTooltip(const std::string &text);
};
