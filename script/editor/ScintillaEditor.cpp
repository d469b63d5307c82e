// The editor library: registers the "Scintilla" window class of the window layer, each window
// presented by a QScintilla editor that answers the raw editor messages and tells its parent
// SCN_CHARADDED and SCN_UPDATEUI (WM_NOTIFY) and SCEN_CHANGE (WM_COMMAND). Loaded by the script
// dialogs with dlopen by absolute path; it reaches the layer only through the host table.
#include "LuaDialogEditorHost.h"
#include "ScintillaMessages.h"
#include "WinCommCtrl.h"

#include <Qsci/qsciscintillabase.h>

#include <QWidget>

#include <cstring>
#include <unordered_map>

using namespace mdlt::win;

namespace {

const cEditorHost *gHost = nullptr;
std::unordered_map<HWND, QsciScintillaBase *> gEditors;

QsciScintillaBase *EditorOf(HWND h)
{
  auto it = gEditors.find(h);
  return it == gEditors.end() ? nullptr : it->second;
}

void Notify(HWND h, UINT code, int ch, int updated)
{
  SCNotification n;
  n.nmhdr.hwndFrom = h;
  n.nmhdr.idFrom = static_cast<UINT_PTR>(gHost->getDlgCtrlID(h));
  n.nmhdr.code = code;
  n.ch = ch;
  n.updated = updated;
  if (HWND parent = gHost->getParent(h))
    gHost->sendMessage(parent, WM_NOTIFY, n.nmhdr.idFrom, reinterpret_cast<LPARAM>(&n));
}

LRESULT EditorProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  QsciScintillaBase *e = EditorOf(h);
  switch (message) {
  case WM_CREATE: {
    QWidget *host = gHost->widgetOfWindow(h);
    if (!host)
      return -1;
    e = new QsciScintillaBase(host);
    e->setGeometry(0, 0, host->width(), host->height());
    // No folding: the fold margin stays off; no line numbers. The symbol margin shows the
    // marker of a line gone to ("gotoline" with a negative line).
    e->SendScintilla(QsciScintillaBase::SCI_SETMARGINTYPEN, 1, long(QsciScintillaBase::SC_MARGIN_SYMBOL));
    e->SendScintilla(QsciScintillaBase::SCI_SETMARGINMASKN, 1, 1L);
    e->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 1, 16L);
    e->SendScintilla(QsciScintillaBase::SCI_SETMARGINWIDTHN, 2, 0L);
    e->SendScintilla(QsciScintillaBase::SCI_SETCODEPAGE, QsciScintillaBase::SC_CP_UTF8);
    // A steady caret: the dialog's pictures stay the same from one moment to the next.
    e->SendScintilla(QsciScintillaBase::SCI_SETCARETPERIOD, 0UL);
    auto *create = reinterpret_cast<CREATESTRUCT *>(lParam);
    if (create && create->lpszName && *create->lpszName)
      e->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, create->lpszName);
    QObject::connect(e, &QsciScintillaBase::SCN_CHARADDED, e, [h](int ch) { Notify(h, sci::SCN_CHARADDED, ch, 0); });
    QObject::connect(e, &QsciScintillaBase::SCN_UPDATEUI, e, [h, e](int updated) {
      // The caret line and braces are repainted whole: inside the layer's window a partial update
      // could leave the old caret line drawn.
      e->viewport()->update();
      Notify(h, sci::SCN_UPDATEUI, 0, updated);
    });
    QObject::connect(e, &QsciScintillaBase::SCEN_CHANGE, e, [h] {
      if (HWND parent = gHost->getParent(h))
        gHost->sendMessage(parent, WM_COMMAND,
                           MAKEWPARAM(static_cast<WORD>(gHost->getDlgCtrlID(h)), sci::SCEN_CHANGE),
                           reinterpret_cast<LPARAM>(h));
    });
    e->show();
    gEditors[h] = e;
    return 0;
  }
  case WM_SIZE:
    if (e)
      e->setGeometry(0, 0, LOWORD(static_cast<uintptr_t>(lParam)), HIWORD(static_cast<uintptr_t>(lParam)));
    return 0;
  case WM_SETFOCUS:
    if (e)
      e->setFocus();
    return 0;
  case WM_ENABLE:
    if (e)
      e->setEnabled(wParam != 0);
    return 0;
  case WM_SETTEXT:
    if (e)
      e->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, lParam ? reinterpret_cast<const char *>(lParam) : "");
    return 1;
  case WM_GETTEXTLENGTH: return e ? e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : 0;
  case WM_GETTEXT:
    if (!e || wParam == 0 || !lParam)
      return 0;
    e->SendScintilla(QsciScintillaBase::SCI_GETTEXT, static_cast<unsigned long>(wParam), reinterpret_cast<char *>(lParam));
    return static_cast<LRESULT>(std::strlen(reinterpret_cast<char *>(lParam)));
  case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
  case WM_NCDESTROY:
    if (e) {
      gEditors.erase(h);
      delete e;
    }
    return gHost->defWindowProc(h, message, wParam, lParam);
  default:
    if (e && message >= 2000 && message < 5000)
      return static_cast<LRESULT>(
          e->SendScintilla(message, static_cast<unsigned long>(wParam), static_cast<long>(lParam)));
    return gHost->defWindowProc(h, message, wParam, lParam);
  }
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool MdltEditorRegister(const cEditorHost *host)
{
  if (!host || host->version != 1 || !host->registerClass || !host->widgetOfWindow || !host->sendMessage ||
      !host->getParent || !host->getDlgCtrlID || !host->defWindowProc)
    return false;
  gHost = host;
  return host->registerClass("Scintilla", &EditorProc);
}
