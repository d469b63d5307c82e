// The "Info" dialog: a resizable multi-line text over an element's text, a page's information text
// or the report on construction points.
#include "InfoTextDialogs.h"

#include "InfoResources.h"
#include "PointDialogs.h"
#include "PolygonGeometry.h"
#include "TraceOutput.h"
#include "cDlg.h"

#include "WinGdi.h"
#include "WinWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

constexpr int kIdText = 1000;
// These limits count characters, not bytes: a text with accented letters may take more bytes than
// the number given here.
constexpr size_t kElementTextMax = 8192, kPageTextMax = 2047, kPageTextMin = 2;

// ---- the dialog -------------------------------------------------------------------------------

class cDlgEditInfo : public cDlg {
public:
  explicit cDlgEditInfo(std::string shown) : shown(std::move(shown)) {}
  const char *GetClassName() override { return "DlgEditInfo"; }

  bool OnInitDialog(HWND) override
  {
    RECT r{};
    // The size is measured before SaveRestoreWinRect can bring back another one, so the smallest
    // size the user can drag to is the one the dialog opens with.
    GetWindowRect(hWnd, &r);
    openingWidth = r.right - r.left;
    openingHeight = r.bottom - r.top;
    CenterOnParent(this);
    SetFocus(GetDlgItem(hWnd, kIdText));
    CreateSizeGrip();
    SaveRestoreWinRect(false, true);
    LOGFONT lf;
    lf.lfHeight = -12;
    lf.lfWeight = 400;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Courier New");
    font = CreateFontIndirect(&lf);
    SendDlgItemMessage(hWnd, kIdText, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SetDlgItemText(hWnd, kIdText, shown.c_str());
    // The text must already be in the edit: it then starts unmodified, with the caret at the top
    // and nothing selected.
    SendDlgItemMessage(hWnd, kIdText, EM_SETMODIFY, 0, 0);
    SendDlgItemMessage(hWnd, kIdText, EM_SETSEL, 0, 0);
    Layout();
    return true;
  }

  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    // Windows also sends this message while the window is being created, before OnInitDialog has
    // measured it; until openingWidth is set the base class answers.
    if (message == WM_GETMINMAXINFO && openingWidth > 0) {
      auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
      info->ptMinTrackSize = {openingWidth, openingHeight};
      return true;
    }
    return cDlg::OnMessage(message, wParam, lParam);
  }

  bool OnSize(int, int, int) override
  {
    Layout();
    return true;
  }

  bool OnDestroy() override
  {
    SaveRestoreWinRect(true, true);
    // An edit does not take ownership of a font given by WM_SETFONT, so the dialog deletes the
    // font it made.
    if (font)
      DeleteObject(font);
    font = nullptr;
    return false;
  }

  void OnOK() override
  {
    // The text is read while the edit still exists. After a cancel edited stays empty, and
    // RunInfoTextDialog does not look at it.
    edited = GetWindowTextString(GetDlgItem(hWnd, kIdText));
    EndDialog(IDOK);
  }

  std::string edited;

private:
  // The edit over the whole width, the buttons at the bottom right, the grip in the corner.
  void Layout()
  {
    HWND ok = GetDlgItem(hWnd, IDOK), cancel = GetDlgItem(hWnd, IDCANCEL), edit = GetDlgItem(hWnd, kIdText);
    // A size message can arrive before the controls exist; there is nothing to place then.
    if (!ok || !cancel || !edit)
      return;
    RECT client{}, button = ChildRectInParent(hWnd, ok);
    GetClientRect(hWnd, &client);
    const int bw = button.right - button.left, bh = button.bottom - button.top;
    const int width = client.right, height = client.bottom;
    cMoveWindow batch;
    // The layout is measured in button sizes. With 80 by 24 buttons in a 400 by 300 client area,
    // the edit is 264 high, both buttons sit at y 270, OK at x 200 and the other at x 294, which
    // leaves 14 between them and 26 at the right.
    batch.Defer(edit, nullptr, 0, 0, width, height - bh * 3 / 2, SWP_NOZORDER | SWP_NOACTIVATE);
    const int y = height - bh * 5 / 4;
    batch.Defer(ok, nullptr, width - bw * 5 / 2, y, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    batch.Defer(cancel, nullptr, width - bw * 133 / 100, y, bw, bh, SWP_NOZORDER | SWP_NOACTIVATE);
    MoveSizeGrip(batch);
  }

  std::string shown;
  HFONT font = nullptr;
  int openingWidth = 0, openingHeight = 0;
};

// The report's lines are formatted into at most 255 characters each.
void AppendLine(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::string &out, const char *format, ...)
{
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += line;
}

} // namespace

// ---- texts ------------------------------------------------------------------------------------

std::string CutUtf8Characters(const std::string &text, size_t limit)
{
  // Bytes of the form 10xxxxxx continue a character, so only the others are counted, and the cut
  // falls just before the first byte of the character past the limit. With a limit of 2, "aéb" is
  // cut at byte 3 and keeps "aé" whole.
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit)
      return text.substr(0, i);
  return text;
}

size_t Utf8CharacterCount(const std::string &text)
{
  // This counts by the same rule as CutUtf8Characters, so the minimum and the maximum in
  // StoredInfoText measure the same thing.
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string StoredInfoText(cInfoTextRole role, const std::string &edited)
{
  if (role == cInfoTextRole::Element)
    return CutUtf8Characters(edited, kElementTextMax);
  // A page text longer than the page keeps is cut rather than lost.
  if (Utf8CharacterCount(edited) < kPageTextMin)
    return {};
  return CutUtf8Characters(edited, kPageTextMax);
}

std::string PointsReportText(const cVertex3D *points, int count)
{
  std::string out;
  if (!points || count <= 0)
    return out;
  AppendLine(out, "Open Perimeter : \t%-.2f\r\n", double(PolylineLength3D(count, points, false)));
  AppendLine(out, "Closed Perimeter : \t%-.2f\r\n\r\n", double(PolylineLength3D(count, points, true)));
  AppendLine(out, "Enclosed Surface : \t%-.2f\r\n\r\n", double(PolygonArea3D(count, points)));
  out += "Angles\r\n------------\r\n";
  for (int i = 0; i < count; ++i) {
    // The neighbours wrap around, so the first and last points get an angle as corners of the
    // closed outline. A single point is its own neighbour on both sides.
    const cVertex3D &p = points[i], &previous = points[(i + count - 1) % count], &next = points[(i + 1) % count];
    const double a[3] = {double(next.x) - p.x, double(next.y) - p.y, double(next.z) - p.z};
    const double b[3] = {double(previous.x) - p.x, double(previous.y) - p.y, double(previous.z) - p.z};
    const double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2], bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    double angle = 0;
    // When a neighbour coincides with the point, a side has no length and the division below would
    // fail; the angle is then reported as 0.
    if (aa * bb >= 1.0 / 8388608.0) {
      // Rounding can put the cosine of collinear points just outside [-1, 1].
      const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / std::sqrt(aa * bb);
      angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    }
    const double f = angle * 57.295776;
    // The angle is rounded to whole minutes before it is split, so the minutes cannot reach 60.
    // For 45.51 degrees, 2730.6 + 0.499 truncates to 2731 minutes, which gives 45 degrees and 31
    // minutes.
    const int g = int(std::trunc(f * 60 + 0.499));
    const int h = int(std::trunc(g * 0.016666666666666666));
    AppendLine(out, "%d: \t%.2f \t(%5d\xC2\xB0%02d')\r\n", i + 1, f, h, g - 60 * h);
  }
  return out;
}

// ---- running ----------------------------------------------------------------------------------

bool RunInfoTextDialog(HWND owner, cInfoTextRole role, std::string &text)
{
  EnsureInfoResources();
  cDlgEditInfo dialog(text);
  if (dialog.DoModal(kInfoDialog, owner) != IDOK)
    return false;
  // An untouched text skips StoredInfoText, so one that is already longer than the limit, or
  // shorter than the minimum, survives an OK unchanged.
  if (dialog.edited != text)
    text = StoredInfoText(role, dialog.edited);
  return true;
}

void ShowPointsReport(HWND owner, const cVertex3D *points, int count)
{
  EnsureInfoResources();
  cDlgEditInfo dialog(PointsReportText(points, count));
  dialog.DoModal(kInfoDialog, owner);
}

bool cStudioViewPointDialogs::AskPolarMove(HWND window, float referenceLength, int &axis, double &angle, double &length)
{
  return RunPolarMoveDialog(window, referenceLength, axis, angle, length);
}
bool cStudioViewPointDialogs::GoToPosition(HWND window, const cGoToPositionArea &area, const cVertex3D *points,
                                           int count, float cursor[3])
{
  return RunGoToPositionDialog(window, area, points, count, cursor);
}
bool cStudioViewPointDialogs::GotoIntersection(HWND window, bool is3D, const cVertex3D *points, int count,
                                               float cursor[3])
{
  return RunIntersectionDialog(window, is3D, points, count, cursor);
}
void cStudioViewPointDialogs::ShowPointsInfo(HWND window, const cVertex3D *points, int count)
{
  // The dialog keeps its own copy: the view's points may change while it shows.
  const std::vector<cVertex3D> copy(points, points + std::max(count, 0));
  // A count of zero or less makes an empty copy, for which the report text is empty.
  ShowPointsReport(window, copy.data(), int(copy.size()));
}
void cStudioViewPointDialogs::EditConstructionPoints(HWND window, cConstruct &points, bool is3D,
                                                     const float insertion[3])
{
  RunPointEditor(window, points, is3D, insertion);
}
bool cStudioViewPointDialogs::AskVerticalCamera(HWND window, float &radius, bool &forceHeight, float &height)
{
  return RunVerticalCameraDialog(window, radius, forceHeight, height);
}

void InstallInfoTextDialogs()
{
  // The object is static because its address is handed over and has to stay valid after this
  // function returns.
  static cStudioViewPointDialogs pointDialogs;
  SetViewPointDialogs(&pointDialogs);
  SetInfoTextEditor(RunInfoTextDialog);
  InstallPointDialogs();
}
