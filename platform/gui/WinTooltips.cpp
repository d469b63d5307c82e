// The tooltip control ("tooltips_class32"): tools registered with TTM_ADDTOOL, their texts kept or
// asked from their window (TTN_GETDISPINFO) when the mouse rests on them, shown with Qt's tooltip.
#include "WinInternal.h"

#include <QHelpEvent>
#include <QToolTip>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>

namespace mdlt::win::detail {

namespace {

struct cTool {
  UINT flags = 0;
  HWND owner = nullptr; // TOOLINFO::hwnd: answers the text requests
  UINT_PTR id = 0;      // the tool window with TTF_IDISHWND, else a number of the owner's
  RECT rect;            // the tool's area in the owner's client coordinates (without TTF_IDISHWND)
  bool callback = false;
  std::string text;
  LPARAM lParam = 0;
};

// Watches the tool windows of one tooltip for Qt's tooltip request.
class cToolWatcher : public QObject {
public:
  explicit cToolWatcher(HWND tooltip) : tooltip(tooltip) {}
  bool eventFilter(QObject *obj, QEvent *e) override;

private:
  HWND tooltip;
};

struct cTooltip {
  std::vector<cTool> tools;
  bool active = true;
  std::unique_ptr<cToolWatcher> watcher;
};

std::map<HWND, cTooltip> &Tooltips()
{
  static std::map<HWND, cTooltip> tooltips;
  return tooltips;
}

cTooltip *TooltipOf(HWND h)
{
  auto it = Tooltips().find(h);
  return it == Tooltips().end() ? nullptr : &it->second;
}

bool SameTool(const cTool &t, const TOOLINFO &info) { return t.owner == info.hwnd && t.id == info.uId; }

cTool *FindTool(cTooltip &tip, const TOOLINFO *info)
{
  if (!info)
    return nullptr;
  auto it = std::find_if(tip.tools.begin(), tip.tools.end(), [&](const cTool &t) { return SameTool(t, *info); });
  return it == tip.tools.end() ? nullptr : &*it;
}

// The widget Qt asks about for a tool: the tool window, or the owner for an area tool.
QWidget *WatchedWidget(const cTool &t)
{
  auto r = Record((t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.owner);
  return r ? r->widget.data() : nullptr;
}

// The text of a tool: its own, or the answer of its owner to TTN_GETDISPINFO.
std::string ToolText(HWND tooltip, cTool &tool)
{
  if (!tool.callback)
    return tool.text;
  NMTTDISPINFO info;
  info.hdr.hwndFrom = tooltip;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFO;
  info.lpszText = info.szText;
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  const HWND owner = tool.owner;
  const UINT_PTR id = tool.id;
  SendMessage(owner, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&info));
  info.szText[sizeof info.szText - 1] = 0; // a handler may have filled the whole field
  std::string text;
  if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK)
    text = info.lpszText;
  // The handler may have removed the tool (or destroyed the tooltip): look it up again.
  if (info.uFlags & TTF_DI_SETITEM) {
    if (cTooltip *tip = TooltipOf(tooltip)) {
      TOOLINFO key;
      key.hwnd = owner;
      key.uId = id;
      if (cTool *again = FindTool(*tip, &key)) {
        again->callback = false;
        again->text = text;
      }
    }
  }
  return text;
}

bool cToolWatcher::eventFilter(QObject *obj, QEvent *e)
{
  if (e->type() != QEvent::ToolTip || !obj->isWidgetType())
    return false;
  auto tooltipRecord = Record(tooltip);
  cTooltip *tip = TooltipOf(tooltip);
  if (!tooltipRecord || !tip || !tip->active)
    return false;
  auto *widget = static_cast<QWidget *>(obj);
  auto *help = static_cast<QHelpEvent *>(e);
  for (size_t i = 0; i < tip->tools.size(); ++i) {
    cTool tool = tip->tools[i]; // a copy: the text request may change the list
    if (WatchedWidget(tool) != widget)
      continue;
    if (!(tool.flags & TTF_IDISHWND)) {
      const QPoint p = help->pos();
      if (p.x() < tool.rect.left || p.x() >= tool.rect.right || p.y() < tool.rect.top || p.y() >= tool.rect.bottom)
        continue;
    }
    std::string text = ToolText(tooltip, tool);
    auto again = Record(tooltip);
    if (!again)
      return true;
    if (!(again->style & TTS_NOPREFIX)) // without it a tooltip drops the mnemonic marks
      text = WithoutMnemonics(text);
    // The text also becomes the widget's own tooltip text, where Qt (and a test) can read it.
    widget->setToolTip(QString::fromStdString(text));
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), widget->toolTip(), widget);
    return true;
  }
  return false;
}

void Watch(HWND tooltip, cTooltip &tip, const cTool &tool)
{
  if (!tip.watcher)
    tip.watcher = std::make_unique<cToolWatcher>(tooltip);
  if (QWidget *w = WatchedWidget(tool))
    w->installEventFilter(tip.watcher.get());
}

void Unwatch(cTooltip &tip, const cTool &tool)
{
  QWidget *w = WatchedWidget(tool);
  if (!w || !tip.watcher)
    return;
  // The widget may carry several tools of this tooltip (area tools of one owner).
  for (const cTool &other : tip.tools)
    if (&other != &tool && WatchedWidget(other) == w)
      return;
  w->removeEventFilter(tip.watcher.get());
}

bool ReadableTool(const TOOLINFO *info)
{
  // The record may come without its last reserved member.
  return info && info->cbSize >= offsetof(TOOLINFO, lpReserved);
}

LRESULT TooltipProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  cTooltip *tip = TooltipOf(h);
  if (!tip)
    return DefWindowProc(h, message, wParam, lParam);
  const auto *info = reinterpret_cast<const TOOLINFO *>(lParam);
  switch (message) {
  case TTM_ADDTOOL: {
    if (!ReadableTool(info))
      return 0;
    cTool tool;
    tool.flags = info->uFlags;
    tool.owner = info->hwnd;
    tool.id = info->uId;
    tool.rect = info->rect;
    tool.lParam = info->lParam;
    tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
    if (!tool.callback && info->lpszText)
      tool.text = info->lpszText;
    // A tool must be something the mouse can rest on.
    if (!WatchedWidget(tool) || FindTool(*tip, info))
      return 0;
    tip->tools.push_back(tool);
    Watch(h, *tip, tool);
    return 1;
  }
  case TTM_DELTOOL: {
    if (!ReadableTool(info))
      return 0;
    if (cTool *tool = FindTool(*tip, info)) {
      Unwatch(*tip, *tool);
      tip->tools.erase(tip->tools.begin() + (tool - tip->tools.data()));
    }
    return 0;
  }
  case TTM_GETTEXT: {
    // wParam: the size of the caller's buffer (info->lpszText); a callback tool is asked.
    auto *out = reinterpret_cast<TOOLINFO *>(lParam);
    if (!ReadableTool(out) || !out->lpszText || out->lpszText == LPSTR_TEXTCALLBACK || wParam == 0)
      return 0;
    out->lpszText[0] = 0;
    cTool *tool = FindTool(*tip, out);
    if (!tool)
      return 0;
    cTool copy = *tool;
    const std::string text = ToolText(h, copy);
    const size_t n = std::min(text.size(), static_cast<size_t>(wParam) - 1);
    std::memcpy(out->lpszText, text.data(), n);
    out->lpszText[n] = 0;
    return static_cast<LRESULT>(n);
  }
  case TTM_UPDATETIPTEXT:
    if (!ReadableTool(info))
      return 0;
    if (cTool *tool = FindTool(*tip, info)) {
      tool->callback = info->lpszText == LPSTR_TEXTCALLBACK;
      tool->text = (!tool->callback && info->lpszText) ? info->lpszText : "";
    }
    return 0;
  case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(tip->tools.size());
  case TTM_ACTIVATE:
    tip->active = wParam != 0;
    if (!tip->active)
      QToolTip::hideText();
    return 0;
  case TTM_POP: QToolTip::hideText(); return 0;
  case TTM_SETMAXTIPWIDTH: return -1; // Qt wraps tooltip texts itself
  case WM_NCDESTROY:
    for (const cTool &tool : tip->tools)
      if (QWidget *w = WatchedWidget(tool); w && tip->watcher)
        w->removeEventFilter(tip->watcher.get());
    Tooltips().erase(h);
    return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

} // namespace

void RegisterTooltipClass() { RegisterBuiltinClass("tooltips_class32", TooltipProc, cClassKind::Tooltip); }

QWidget *CreateTooltipWidget(const cRecordPtr &record)
{
  Tooltips()[record->handle] = cTooltip{};
  // The window itself is never shown: Qt's tooltip shows the texts.
  auto *w = new QWidget(nullptr, Qt::ToolTip);
  w->setAttribute(Qt::WA_DontShowOnScreen);
  return w;
}

} // namespace mdlt::win::detail
