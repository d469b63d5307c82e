// The viewer of the rendered picture "rndr.jpg" (save, mail, copy, outside editor, panorama
// viewer, placing on the active 2D page) and the outside programs it starts.
#pragma once

#include "cDIBDC.h"
#include "cDlg.h"
#include "cToolbarRebar.h"
#include "cWin.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class cAtomBmp2D;

// What the viewer reaches of the pages: installed by the program.
class cRenderViewerHost {
public:
  virtual ~cRenderViewerHost() = default;
  // The construction points of the active page's view when it is a 2D page; -1 otherwise.
  virtual int PlacementPointCount() = 0;
  // Makes a bitmap element of the picture with those points on the active 2D page; false when
  // none could be made.
  virtual bool PlacePicture(const std::string &path) = 0;
};
cRenderViewerHost *SetRenderViewerHost(cRenderViewerHost *host); // answers the previous
cRenderViewerHost *RenderViewerHost();

// Starts an outside program from an argument vector (never a shell) and lets it run on; tests
// replace it. Answers false when the program could not be started.
using cOutsideProgramStarter = std::function<bool(const std::vector<std::string> &arguments)>;
cOutsideProgramStarter SetOutsideProgramStarter(cOutsideProgramStarter starter);
bool StartOutsideProgram(const std::vector<std::string> &arguments);

// The file a save name gives: empty when the name is ill-formed (empty, or its file name starts
// with '.'), else the name with its extension replaced by ".jpg" (a dot in a folder name is not
// an extension).
std::string JpegSaveName(const std::string &chosen);

// The editor's argument vector for an image: "JPEG-EDITOR" unset, empty, "MSPAINT" or
// "MSPAINT.EXE" (any case) means the desktop's opener.
std::vector<std::string> ImageEditorArguments(const std::string &image);
// The outside editor for a picture file: started (true) unless Shift or Ctrl is held or the start
// fails; then the program chooser asks for the editor and stores it as "JPEG-EDITOR" (false).
bool EditPictureExternally(HWND owner, const std::string &image);
// The same for a bitmap element: its picture goes to "TEMP.JPG", the editor is started and, when
// the user confirms, the element's picture is read back. True when it was replaced.
bool EditImageExternally(HWND owner, cAtomBmp2D &element);

// The command of the toolbar button whose mnemonic (the letter after '&' in its name) is `key`,
// in any case; 0 when no button has it.
int ToolbarAcceleratorCommand(const std::vector<cToolbarRebar::cButton> &buttons, char32_t key);

// The viewer dialog (template 279).
class cDlgRT : public cDlg, public cRenderResultDialog {
public:
  intptr_t Run(HWND owner, cToolbarRebar &rebar) override;
  const char *GetClassName() override { return "cDlgRT0"; }
  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnHelp(HELPINFO *) override;
  void DrawImage(HDC dc);

  void Save();
  bool Mail();
  bool Copy();
  void EditExternally();
  bool OpenPanoramaViewer();
  void Place();

  bool mayPlace = false;
  cDIBDC *Picture() { return &picture; }
  HWND status = nullptr;
  std::string statusText;

private:
  cToolbarRebar *rebar = nullptr;
  cDIBDC picture;
};

// Adds the templates of the viewer and of the OpenGL report (once).
void EnsureRenderDialogResources();

// Installs the viewer as the main window's render-result dialog.
void InstallRenderViewer();
