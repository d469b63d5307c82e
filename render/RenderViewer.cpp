// The rendered-picture viewer and the outside image programs.
#include "RenderViewer.h"

#include "ChildProcess.h"
#include "Clipboard.h"
#include "FileDialogs.h"
#include "HelpTopics.h"
#include "MessageBoxes.h"
#include "ResourceCatalogue.h"
#include "WinCommCtrl.h"
#include "WinGdi.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "XmlRenderExport.h"
#include "cAtomBmp2D.h"
#include "cRegistry.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

// Shows the rendered picture rndr.jpg in a modal dialog and passes it on to a chosen file, mail,
// the clipboard, an outside editor, a panorama viewer or the active 2D page. Run stores the
// toolbar and opens the dialog, OnInitDialog loads the picture and sets up the bars, and OnCommand
// carries out the toolbar's commands, including those OnMessage derives from mnemonic keys.
// Saving, mailing, copying and editing work on the file on disk, not on the picture loaded for
// display. Outside programs start through one replaceable function, and placing goes through a
// borrowed host pointer; both are kept between dialogs.
std::string_view RenderViewerResourceText();

namespace {

// Borrowed, and null until a host is installed; the viewer then counts -1 construction points,
// which leaves placing disabled.
cRenderViewerHost *viewerHost = nullptr;

bool DetachedStart(const std::vector<std::string> &arguments)
{
  if (arguments.empty())
    return false;
  mdlt::ChildProcessOptions options;
  options.arguments = arguments;
  mdlt::cChildProcess child;
  if (!child.Start(options))
    return false;
  // The program has to run on after `child` leaves scope, so it is let go here. True therefore
  // means only that it was started, not that it finished or succeeded.
  child.Detach();
  return true;
}

cOutsideProgramStarter programStarter = DetachedStart;

std::string Upper(std::string s)
{
  // The cast matters: toupper is undefined for a negative char, which the bytes of a UTF-8 path
  // can be.
  for (char &c : s)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

constexpr int kStatusId = 9000;
constexpr BYTE kIndeterminate = 0x10; // the toolbar state of a button shown indeterminate

} // namespace

void EnsureRenderDialogResources()
{
  // The initialiser of a function-local static runs once, even with concurrent first calls, so
  // every entry point can call this without adding the texts twice.
  static const bool added = [] {
    mdlt::win::AddResourceText(RenderViewerResourceText(), "render/resources/viewer.res");
    return true;
  }();
  (void)added;
}

cRenderViewerHost *SetRenderViewerHost(cRenderViewerHost *host) { return std::exchange(viewerHost, host); }
cRenderViewerHost *RenderViewerHost() { return viewerHost; }

cOutsideProgramStarter SetOutsideProgramStarter(cOutsideProgramStarter starter)
{
  cOutsideProgramStarter previous = std::move(programStarter);
  // An empty starter puts DetachedStart back, so programStarter always holds something callable;
  // calling an empty std::function would throw.
  programStarter = starter ? std::move(starter) : cOutsideProgramStarter(DetachedStart);
  return previous;
}

bool StartOutsideProgram(const std::vector<std::string> &arguments) { return programStarter(arguments); }

std::string JpegSaveName(const std::string &chosen)
{
  const std::filesystem::path path(chosen);
  const std::string name = path.filename().string();
  if (name.empty() || name[0] == '.')
    return {};
  // Only the last dot of the file name counts: "/tmp/a.b/view.final.png" gives
  // "/tmp/a.b/view.final.jpg", and "/tmp/a.b/view" gives "/tmp/a.b/view.jpg". A path that ends in
  // a slash has an empty file name and was turned away above.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return (path.parent_path() / (stem + ".jpg")).string();
}

std::vector<std::string> ImageEditorArguments(const std::string &image)
{
  std::string editor;
  // A failed read is treated like an empty value, whatever it may have left in `editor`.
  if (!RegReadString("JPEG-EDITOR", editor, 260))
    editor.clear();
  // The system's default editor, by either of its names, is this desktop's opener.
  if (editor.empty() || Upper(editor) == "MSPAINT" || Upper(editor) == "MSPAINT.EXE")
    return {"xdg-open", image};
  return {editor, image};
}

bool EditPictureExternally(HWND owner, const std::string &image)
{
  // A held Shift or Ctrl skips the start altogether, which is how the user reaches the chooser
  // when a working editor is already set. The newly chosen program is stored but not started now,
  // hence false; the next call uses it.
  if (!IsShiftOrCtrlDown() && StartOutsideProgram(ImageEditorArguments(image)))
    return true;
  cDlgOpenExe chooser;
  // The program's folder is not kept: the chooser's value is the project dialogs' last folder.
  if (chooser.DoOpen(owner))
    RegWriteString("JPEG-EDITOR", chooser.path);
  return false;
}

bool EditImageExternally(HWND owner, cAtomBmp2D &element)
{
  EnsureRenderDialogResources(); // the replacement question
  const std::string temp = RenderExchangeFile("TEMP.JPG").string();
  if (!element.image.SaveFile(temp)) {
    myErrorMsg(" cannot edit %s ", temp.c_str());
    return false;
  }
  // False also covers the case where only the chooser ran. No editor has the file open then, so
  // there is nothing to read back.
  if (!EditPictureExternally(owner, temp))
    return false;
  // Starting does not wait for the editor, so the question comes half a second later; reading the
  // file back depends on the user's answer, not on the editor's end.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (!myConfirm(40077))
    return false;
  if (element.image.LoadFile(temp))
    return true;
  myErrorMsg("The edited picture %s cannot be read: the element keeps its picture.", temp.c_str());
  return false;
}

// ---- the viewer -----------------------------------------------------------------------------------

intptr_t cDlgRT::Run(HWND owner, cToolbarRebar &bar)
{
  EnsureRenderDialogResources();
  // Has to be set before DoModal, because OnInitDialog creates the bar from it while DoModal is
  // still running. The bar belongs to the caller.
  rebar = &bar;
  return DoModal(279, owner);
}

bool cDlgRT::OnInitDialog(HWND)
{
  CenterOnParent(this);
  SaveRestoreWinRect(false, true);
  if (rebar) {
    rebar->LoadButtons();
    rebar->Create(hWnd);
  }
  SetFocus(hWnd);
  // Placing needs one or two construction points. Any other count, including the -1 of a page that
  // is not 2D, disables it.
  const int points = viewerHost ? viewerHost->PlacementPointCount() : -1;
  mayPlace = points == 1 || points == 2;
  if (rebar && rebar->hToolbar) {
    const LRESULT state = SendMessage(rebar->hToolbar, TB_GETSTATE, 32781, 0);
    // A negative state means the toolbar has no such button or gave no answer, and plain "enabled"
    // is the starting value. The other state bits are kept; only the enabled bit changes, and the
    // indeterminate bit is added when placing is impossible.
    BYTE bits = BYTE(state < 0 ? TBSTATE_ENABLED : state);
    bits = mayPlace ? BYTE(bits | TBSTATE_ENABLED) : BYTE((bits & ~TBSTATE_ENABLED) | kIndeterminate);
    SendMessage(rebar->hToolbar, TB_SETSTATE, 32781, MAKELPARAM(bits, 0));
  }
  const std::string path = RenderExchangeFile("rndr.jpg").string();
  if (picture.LoadImageFile(path, true))
    statusText = " RNDR.jpg  -  " + std::to_string(picture.Width()) + " x " + std::to_string(picture.Height()) +
                 " [pixels]";
  else
    statusText = "RNDR.JPG file absent";
  status = CreateWindowEx(0, STATUSCLASSNAME, statusText.c_str(), WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                          hWnd, kStatusId, nullptr);
  if (status)
    SendMessage(status, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(statusText.c_str()));
  // The focus was set by hand above; under the Win32 convention false keeps the dialog manager
  // from moving it to a control.
  return false;
}

void cDlgRT::DrawImage(HDC dc)
{
  if (picture.IsEmpty() || !dc)
    return;
  RECT client{};
  GetClientRect(hWnd, &client);
  RECT r{};
  const int W = client.right - client.left, H = client.bottom - client.top;
  const int R = rebar && rebar->hRebar && GetWindowRect(rebar->hRebar, &r) ? r.bottom - r.top : 0;
  const int S = status && GetWindowRect(status, &r) ? r.bottom - r.top : 0;
  // The picture is shrunk to fit between the bars but not enlarged, because 1 caps the scale. A
  // window too low for the bars gives a scale of zero or less, and nothing is drawn.
  const float scale = std::min({float(H - R - S - 3) / float(picture.Height()), float(W) / float(picture.Width()), 1.0f});
  if (!(scale > 0))
    return;
  const int w = int(float(picture.Width()) * scale), h = int(float(picture.Height()) * scale);
  // Centres the picture between the bars. A 100 by 100 picture in an 800 by 600 client with bars
  // of 40 and 20 keeps scale 1, so x = 350 and y = 250 + (40 - 21 + 2) / 2 = 260. Its middle, 310,
  // is that of the strip from 40 to 580.
  const int x = (W - w) / 2, y = (H - h) / 2 + (R - (S + 1) + 2) / 2;
  HBRUSH black = CreateSolidBrush(0);
  RECT area{client.left, client.top + R, client.right, client.bottom - S}; // between the bars
  FillRect(dc, &area, black);
  DeleteObject(black);
  BITMAPINFOHEADER info;
  info.biWidth = picture.Width();
  info.biHeight = picture.Height();
  SetStretchBltMode(dc, HALFTONE);
  StretchDIBits(dc, x, y, w, h, 0, 0, picture.Width(), picture.Height(), picture.Pixels(), &info, 0, SRCCOPY);
}

int ToolbarAcceleratorCommand(const std::vector<cToolbarRebar::cButton> &buttons, char32_t key)
{
  // Control characters, the space and anything beyond ASCII cannot be a mnemonic, and the bound
  // keeps the argument of tolower in range. When two buttons share a letter, the first in the list
  // wins.
  if (key >= 0x80 || key <= 0x20)
    return 0;
  const char wanted = char(std::tolower(int(key)));
  for (const cToolbarRebar::cButton &button : buttons) {
    const size_t amp = button.name.find('&');
    if (amp != std::string::npos && amp + 1 < button.name.size() &&
        std::tolower(static_cast<unsigned char>(button.name[amp + 1])) == wanted)
      return button.command;
  }
  return 0;
}

bool cDlgRT::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  // The viewer keeps the keyboard itself (its toolbar's buttons take no focus): its keys are the
  // toolbar's accelerators.
  if (message == WM_SETFOCUS)
    return true;
  if ((message == WM_CHAR || message == WM_SYSCHAR) && rebar) {
    // A key press runs the toolbar button it is the mnemonic of, when that button is enabled.
    const int command = ToolbarAcceleratorCommand(rebar->buttons, char32_t(wParam));
    if (!command)
      return cDlg::OnMessage(message, wParam, lParam);
    // A disabled button swallows its key. A state of -1 (no toolbar window, or no such button in
    // it) does not block, so the command still runs.
    const LRESULT state = rebar->hToolbar ? SendMessage(rebar->hToolbar, TB_GETSTATE, WPARAM(command), 0) : -1;
    if (state >= 0 && !(state & TBSTATE_ENABLED))
      return true;
    OnCommand(command, 0, nullptr);
    return true;
  }
  if (message != WM_PAINT)
    return cDlg::OnMessage(message, wParam, lParam);
  {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hWnd, &paint);
    DrawImage(dc);
    EndPaint(hWnd, &paint);
    return true;
  }
}

bool cDlgRT::OnSize(int type, int width, int height)
{
  // The bars lay themselves out again on WM_SIZE. The whole client is then redrawn, because the
  // picture's scale and place depend on its size.
  if (status)
    SendMessage(status, WM_SIZE, WPARAM(type), MAKELPARAM(WORD(width), WORD(height)));
  if (rebar && rebar->hRebar)
    SendMessage(rebar->hRebar, WM_SIZE, WPARAM(type), MAKELPARAM(WORD(width), WORD(height)));
  InvalidateRect(hWnd, nullptr, true);
  return true;
}

bool cDlgRT::OnHelp(HELPINFO *)
{
  ShowHelpTopicOrSay("40232");
  return true;
}

void cDlgRT::Save()
{
  cDlgSaveJPG dialog;
  if (!dialog.DoSave(hWnd))
    return;
  dialog.SaveLastDir();
  const std::string target = JpegSaveName(dialog.path);
  if (target.empty()) {
    myErrorMsg("ill-formed file name.");
    return;
  }
  // With an error_code the copy reports a failure instead of throwing, so a full disk or a missing
  // rndr.jpg ends in the message.
  std::error_code ec;
  std::filesystem::copy_file(RenderExchangeFile("rndr.jpg"), target, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec)
    myErrorMsg("Cannot save the file");
}

bool cDlgRT::Mail()
{
  if (StartOutsideProgram({"xdg-email", "--attach", RenderExchangeFile("rndr.jpg").string()}))
    return true;
  myErrorMsg("Cannot start default email application");
  return false;
}

bool cDlgRT::Copy()
{
  cDIBDC copy;
  if (!copy.LoadImageFile(RenderExchangeFile("rndr.jpg").string(), true) || copy.IsEmpty())
    return false;
  mdlt::cClipboardPicture p;
  p.width = copy.Width();
  p.height = copy.Height();
  p.dotsPerMeter = 5000;
  p.bgra.resize(size_t(p.width) * size_t(p.height) * 4);
  for (int y = 0; y < p.height; ++y) {
    // The clipboard picture is built from the top row down, so the source index is mirrored: with
    // 3 rows, y = 0 reads row 2. Three bytes per pixel become four, with 255 as an opaque alpha.
    const uint8_t *src = copy.Row(p.height - 1 - y); // DIB rows run bottom-up
    uint8_t *dst = p.bgra.data() + size_t(y) * size_t(p.width) * 4;
    for (int x = 0; x < p.width; ++x) {
      dst[4 * x] = src[3 * x], dst[4 * x + 1] = src[3 * x + 1], dst[4 * x + 2] = src[3 * x + 2];
      dst[4 * x + 3] = 255;
    }
  }
  mdlt::cClipboardContent content;
  content.picture = std::move(p);
  if (mdlt::CurrentClipboard().Put(std::move(content)))
    return true;
  myErrorMsg("%s", "The picture cannot be put on the clipboard.");
  return false;
}

void cDlgRT::EditExternally() { EditPictureExternally(hWnd, RenderExchangeFile("rndr.jpg").string()); }

bool cDlgRT::OpenPanoramaViewer()
{
  std::string program;
  if (!RegReadStdString("pano_viewer", program))
    program = (RenderProgramFolder() / "FSPViewer64.exe").string();
  if (program.empty()) {
    myErrorMsg("Cannot start the panorama viewer: none is set");
    return false;
  }
  // OnOK comes before the start, so a start that fails is reported after it; only the missing
  // program above returns without it.
  OnOK();
  // This viewer is recognised by its name anywhere in the path, in any case, and is given
  // RNDR.FSV; other programs get the JPEG itself.
  const bool fsv = Upper(program).find("FSPVIEWER64") != std::string::npos;
  if (StartOutsideProgram({program, RenderExchangeFile(fsv ? "RNDR.FSV" : "rndr.jpg").string()}))
    return true;
  myErrorMsg("Cannot start the panorama viewer %s", program.c_str());
  return false;
}

void cDlgRT::Place()
{
  OnOK();
  // A beep is the only sign of failure: no suitable points when the dialog opened, no host, or a
  // host that could not make the element.
  if (!mayPlace || !viewerHost || !viewerHost->PlacePicture(RenderExchangeFile("rndr.jpg").string()))
    MessageBeep(0);
}

bool cDlgRT::OnCommand(int id, int, HWND)
{
  switch (id) {
  case 1:
  case 6:
  case 40226: OnOK(); return true;
  case 2:
  case 8: OnCancel(); return true;
  // Saving goes on to OnOK even when the file chooser was cancelled, while mailing does so only
  // after a successful start. The panorama and placing commands call OnOK themselves.
  case 40331:
    Save();
    OnOK();
    return true;
  case 40347:
    if (Mail())
      OnOK();
    return true;
  case 40233: Copy(); return true;
  case 32779:
    EditExternally();
    OnOK();
    return true;
  case 40343: OpenPanoramaViewer(); return true;
  case 32781: Place(); return true;
  default: return false;
  }
}

void InstallRenderViewer()
{
  // Hands over a factory, so each use gets a fresh dialog with no picture or status left from the
  // one before.
  InstallRenderResultDialog([] { return std::make_unique<cDlgRT>(); });
}
