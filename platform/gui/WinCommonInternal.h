// Inside the window layer: what the common controls share (notifications, image pictures, the
// control procedures' access to their widgets).
#pragma once

#include "WinCommCtrl.h"
#include "WinInternal.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace mdlt::win::detail {

// Sends WM_NOTIFY from `control` to its parent with `header` filled (hwndFrom, idFrom, code);
// answers the parent's answer (0 without a parent).
LRESULT SendNotify(HWND control, UINT code, NMHDR *header);
inline LRESULT SendNotify(HWND control, UINT code)
{
  NMHDR header;
  return SendNotify(control, code, &header);
}

// The widget of a record as the control's own class (null when it is not one).
template <class W> W *WidgetAs(const cRecordPtr &r)
{
  return r && r->widget ? dynamic_cast<W *>(r->widget.data()) : nullptr;
}

// True when a subclass procedure sits in front of the control's own.
inline bool IsSubclassed(const cRecordPtr &r) { return r && r->proc != r->cls->proc; }

// Gives a mouse event of a control's inner widget to a subclass procedure first, as Windows does
// (the message's point is in the control's client coordinates); true when the subclass took it.
bool RouteMouseToSubclass(HWND control, UINT message, WPARAM keys, QPoint clientPoint);

QColor ColourOf(COLORREF c);
COLORREF ColourRefOf(const QColor &c);
const char *TextOf(LPARAM l);

// One image of a list as an icon / picture drawn over its background colour (null when absent).
QIcon ImageListIcon(HIMAGELIST, int index);
QImage ImageListImage(HIMAGELIST, int index);
bool IsImageList(HIMAGELIST);

void RegisterListView();
void RegisterTreeView();
void RegisterTabControl();
void RegisterBars();   // toolbar, rebar, status bar
void RegisterRanges(); // trackbar, up-down, progress bar
void RegisterLinkControl();

} // namespace mdlt::win::detail
