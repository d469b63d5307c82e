// The about box (Help menu, "Copyrigh&t..."): banner, version, credits of the program and of the
// outside libraries it uses, and a link to the maker's web page.
#pragma once

#include "cDlg.h"

#include <string>

inline constexpr int kAboutDialog = 123;

class cDlgAbout : public cDlg {
public:
  LRESULT OnNotify(int id, NMHDR *header) override;
  LRESULT DefProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnInitDialog(HWND focus) override;
  void Run(HWND owner);
};

// The credits text: the program and its maker, then one paragraph per outside library with its
// notice, paragraphs separated by a line "__".
std::string AboutCredits();
// The maker's web page: the setting "MAKER_PAGE", else the program's default page.
std::string MakerPage();
