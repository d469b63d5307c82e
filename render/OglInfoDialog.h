// The OpenGL driver report shown as a tree (dialog 219), for a page's context and for an
// off-screen bitmap context.
#pragma once

#include "GlReport.h"
#include "WinCommCtrl.h"
#include "cDlg.h"

#include <string>

class cOglInfos : public cDlg, public cOglInfoListener {
public:
  explicit cOglInfos(std::string label) : label(std::move(label)) {}
  const char *GetClassName() override { return "cOglInfos"; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnDestroy() override;
  void Heading(std::string_view text) override;
  void Line(std::string_view text) override;
  // "Report...": the report written to "OPENGL.TXT" and opened; false (a beep) when no file was written.
  bool Report();
  // Runs the dialog modally over `owner`.
  intptr_t Run(HWND owner);

  HWND tree = nullptr;

private:
  std::string label;
  HTREEITEM lastHeading = nullptr;
};

// The report of the context current now, labelled "2D" or "3D", over `owner`.
intptr_t ShowOglInfo(HWND owner, const std::string &label);
// The report of a fresh 32 x 32 off-screen context, labelled "2D RENDERING"; -1 when no context
// could be made (no dialog is shown then).
intptr_t ShowOffscreenGlInfo(HWND owner);
