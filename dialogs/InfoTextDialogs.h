// The free-text dialog "Info" in its three roles: an element's text, a page's information text and
// the report on a view's construction points; the views' point dialogs that this folder fills.
#pragma once

#include "PageInfoDialog.h"
#include "ViewPointDialogs.h"
#include "cVertex.h"

#include <cstddef>
#include <string>

// At most `limit` characters of a UTF-8 text (never cut inside a character).
std::string CutUtf8Characters(const std::string &text, size_t limit);
// Characters of a UTF-8 text.
size_t Utf8CharacterCount(const std::string &text);

// The text a role stores for what the user left in the dialog: an element's text cut at 8192
// characters; a page's text of 2 characters or more cut at 2047, shorter ones none (empty).
std::string StoredInfoText(cInfoTextRole role, const std::string &edited);

// The report on points (z taken as given): open and closed perimeter, enclosed surface and the
// angle at each point, lines ending in CR LF.
std::string PointsReportText(const cVertex3D *points, int count);

// "Info" over `owner` on `text` for `role`: true on OK, the text replaced only when it was changed
// (by StoredInfoText of the edit). The information editor the pages run.
bool RunInfoTextDialog(HWND owner, cInfoTextRole role, std::string &text);
// "Info" showing the points report; OK and Annuler only close it.
void ShowPointsReport(HWND owner, const cVertex3D *points, int count);

// The views' point dialogs: the polar move, the position code, the intersection, the points
// report, the construction point editor and the vertical camera.
class cStudioViewPointDialogs : public cViewPointDialogs {
public:
  bool AskPolarMove(HWND window, float referenceLength, int &axis, double &angle, double &length) override;
  bool GoToPosition(HWND window, const cGoToPositionArea &area, const cVertex3D *points, int count,
                    float cursor[3]) override;
  bool GotoIntersection(HWND window, bool is3D, const cVertex3D *points, int count, float cursor[3]) override;
  void ShowPointsInfo(HWND window, const cVertex3D *points, int count) override;
  void EditConstructionPoints(HWND window, cConstruct &points, bool is3D, const float insertion[3]) override;
  bool AskVerticalCamera(HWND window, float &radius, bool &forceHeight, float &height) override;
};

// Installs the information editor and the views' point dialogs into the pages, and the group
// status dialog into the groups.
void InstallInfoTextDialogs();
