// The messages, notifications and constants of the published editor-control interface that the
// script dialogs send and rely on, and its notification record. Shared by the dialogs and the
// editor library that registers the "Scintilla" window class.
#pragma once

#include "WinMessages.h"

#include <cstdint>

namespace sci {
inline constexpr unsigned GETCURRENTPOS = 2008, GETLENGTH = 2006, SETSAVEPOINT = 2014, GOTOLINE = 2024,
                          GOTOPOS = 2025, SETTABWIDTH = 2036, MARKERDEFINE = 2040, MARKERADD = 2043,
                          MARKERDELETEALL = 2045, STYLECLEARALL = 2050, STYLESETFORE = 2051, STYLESETBACK = 2052,
                          STYLESETSIZE = 2055, STYLESETFONT = 2056, ASSIGNCMDKEY = 2070,
                          SETCARETLINEVISIBLE = 2096, SETCARETLINEBACK = 2098, SETUSETABS = 2124, GETLINE = 2153,
                          GETMODIFY = 2159, LINEFROMPOSITION = 2166, REPLACESEL = 2170, EMPTYUNDOBUFFER = 2175,
                          SETTEXT = 2181, GETTEXT = 2182, CANCEL = 2325, LINELENGTH = 2350, BRACEHIGHLIGHT = 2351,
                          BRACEMATCH = 2353, SETMODEVENTMASK = 2359, SETEXTRAASCENT = 2525, GETEXTRAASCENT = 2526,
                          SETEXTRADESCENT = 2527, GETEXTRADESCENT = 2528, SETFONTQUALITY = 2611, SETLEXER = 4001,
                          SETKEYWORDS = 4005;
inline constexpr int SCLEX_LUA = 15, STYLE_DEFAULT = 32, STYLE_BRACELIGHT = 34, SC_MARK_SHORTARROW = 4,
                     SC_EFF_QUALITY_LCD_OPTIMIZED = 3, SC_MOD_INSERTTEXT = 1, SC_MOD_DELETETEXT = 2, SCMOD_CTRL = 2,
                     SC_UPDATE_SELECTION = 2;
inline constexpr unsigned SCN_CHARADDED = 2001, SCN_UPDATEUI = 2007;
inline constexpr mdlt::win::WORD SCEN_CHANGE = 0x300;
} // namespace sci

// The notification record (WM_NOTIFY lParam), in the published field order.
struct SCNotification {
  mdlt::win::NMHDR nmhdr;
  intptr_t position = 0;
  int ch = 0;
  int modifiers = 0;
  int modificationType = 0;
  const char *text = nullptr;
  intptr_t length = 0;
  intptr_t linesAdded = 0;
  int message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  intptr_t line = 0;
  int foldLevelNow = 0;
  int foldLevelPrev = 0;
  int margin = 0;
  int listType = 0;
  int x = 0;
  int y = 0;
  int token = 0;
  intptr_t annotationLinesAdded = 0;
  int updated = 0;
  int listCompletionMethod = 0;
  int characterSource = 0;
};
