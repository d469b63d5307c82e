// The docked toolbars of pages, with script buttons.
#include "cExToolBar.h"

#include "MessageLoop.h"

#include <cstdlib>

namespace {

// Lets a docked toolbar run script hooks from its buttons, whose window texts carry everything
// needed: a value, a tooltip, a source and a context. On a click OnCommand parses that text and
// passes source and value to the one installed runner; OnNotify cuts the tooltip from the same
// text. With script off, both fall through to cMyToolBar.
cScriptButtonRunner gRunner = nullptr;
char gScriptTooltip[128];

} // namespace

void SetScriptButtonRunner(cScriptButtonRunner runner) { gRunner = runner; }
cScriptButtonRunner ScriptButtonRunner() { return gRunner; }

std::optional<cExToolBar::cScriptButton> cExToolBar::ParseScriptButton(const std::string &text)
{
  const size_t first = text.find('|');
  // "7 Grid on|return t|page" gives value 7, tooltip "Grid on", source "return t" and context
  // "page"; a third '|' would stay inside the context.
  const size_t second = first == std::string::npos ? first : text.find('|', first + 1);
  if (second == std::string::npos)
    return std::nullopt;
  cScriptButton b;
  b.value = std::atoi(text.c_str());
  b.tooltip = ScriptTooltip(text);
  b.source = text.substr(first + 1, second - first - 1);
  b.context = text.substr(second + 1);
  return b;
}

std::string cExToolBar::ScriptTooltip(const std::string &text)
{
  const size_t blank = text.find(' ');
  if (blank == std::string::npos)
    return text;
  const std::string after = text.substr(blank + 1);
  return after.substr(0, after.find('|'));
}

bool cExToolBar::OnCommand(int id, int code, HWND control)
{
  if (!script)
    return cMyToolBar::OnCommand(id, code, control);
  HWND button = GetDlgItem(hWnd, id);
  if (!button || (GetWindowLongPtr(button, GWLP_USERDATA) & kButtonDisabled))
    return true;
  // Copied to a local because the object may be gone once the runner returns.
  const HWND self = hWnd;
  SetButtonBits(button, kButtonExecuting, 0, true);
  if (const auto parsed = ParseScriptButton(GetWindowTextString(button))) {
    ToolbarCommandIssued = true;
    if (gRunner)
      gRunner(parsed->source, parsed->value);
  }
  // The hook may have closed the page and this toolbar with it.
  if (IsWindow(self) && IsWindow(button))
    SetButtonBits(button, 0, kButtonExecuting, true);
  if (HWND main = MessageLoopState().mainWindow)
    SetFocus(main);
  return true;
}

LRESULT cExToolBar::OnNotify(int id, NMHDR *header)
{
  if (script && header && header->code == TTN_GETDISPINFO) {
    auto *info = reinterpret_cast<NMTTDISPINFO *>(header);
    const std::string tip = ScriptTooltip(GetWindowTextString(reinterpret_cast<HWND>(header->idFrom)));
    // Cut to 127 bytes plus the terminator. The buffer is static because the tooltip reads the
    // pointer after this method has returned.
    const size_t n = std::min(tip.size(), sizeof gScriptTooltip - 1);
    tip.copy(gScriptTooltip, n);
    gScriptTooltip[n] = '\0';
    info->lpszText = gScriptTooltip;
    return 0;
  }
  return cMyToolBar::OnNotify(id, header);
}
