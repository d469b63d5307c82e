// The link control ("SysLink"): its text with links written <a href="address">text</a> or
// <a>text</a>. A click on a link sends NM_CLICK, Enter while the control has the focus NM_RETURN
// (for the first link), both as WM_NOTIFY with an NMLINK whose item names the link (index, href).
#pragma once

#include "WinCommCtrl.h"

namespace mdlt::win {

inline constexpr const char *WC_LINK = "SysLink";
inline constexpr int L_MAX_URL_LENGTH = 2084, MAX_LINKID_TEXT = 48;
struct LITEM {
  UINT mask = 0;
  int iLink = 0;
  UINT state = 0, stateMask = 0;
  char szID[MAX_LINKID_TEXT] = {};
  char szUrl[L_MAX_URL_LENGTH] = {};
};
struct NMLINK {
  NMHDR hdr;
  LITEM item;
};

} // namespace mdlt::win
