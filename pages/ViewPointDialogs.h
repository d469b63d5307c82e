// The dialogs that move a view's cursor or edit its construction points by numbers: the polar
// move, the go-to-position code, the intersection of construction lines, the points report and
// the construction point editor. They belong to the dialogs above the pages and serve the 2D and
// the 3D views alike; the program installs them at start-up. A view that finds them missing
// traces its command and changes nothing.
#pragma once

#include "cWin.h" // the window vocabulary

#include <cstdint>

class cConstruct;
struct cVertex3D;

// What the go-to-position code may designate beside the cursor and the points.
struct cGoToPositionArea {
  bool is3D = false;
  // The selection extent; empty when a minimum lies above its maximum (the code then reads zeros).
  float extentMin[3] = {0, 0, 0};
  float extentMax[3] = {-1, -1, -1};
  // 2D only: the printable area of the sheet in page units (x left to right, y bottom to top).
  float pageMin[2] = {0, 0};
  float pageMax[2] = {0, 0};
  // The origin of the construction points (code 0).
  float origin[3] = {0, 0, 0};
};

class cViewPointDialogs {
public:
  virtual ~cViewPointDialogs() = default;
  // "Déplacement Polaire": in the reference length (the distance of the last two construction
  // points, 0 with fewer; also the length the form starts with) and the rotation axis (-1 the fixed Z axis of a 2D view, 0 X, 1 Y, 2 Z);
  // out the angle (radians), the length and the axis. True on OK.
  virtual bool AskPolarMove(HWND window, float referenceLength, int &axis, double &angle, double &length) = 0;
  // "Aller en position": moves `cursor` (x, y, z; z 0 in 2D) to the position of the code the user
  // types, over the points (z 0 in 2D) and `area`; true when the cursor moved.
  virtual bool GoToPosition(HWND window, const cGoToPositionArea &area, const cVertex3D *points, int count,
                            float cursor[3]) = 0;
  // "Intersection": moves `cursor` to the foot, projection or intersection chosen by point numbers
  // (0 the cursor); true when it moved.
  virtual bool GotoIntersection(HWND window, bool is3D, const cVertex3D *points, int count, float cursor[3]) = 0;
  // "Info": the report on the points (perimeters, surface, angles), over a copy.
  virtual void ShowPointsInfo(HWND window, const cVertex3D *points, int count) = 0;
  // "Modifier Point de Construction": edits, deletes and inserts the points in place (an inserted
  // point takes `insertion`), showing them through the points' placement matrix when it reports a
  // frame; the view's window is repainted after every change.
  virtual void EditConstructionPoints(HWND window, cConstruct &points, bool is3D, const float insertion[3]) = 0;
  // "Caméra Verticale": edits the framing radius, the force-height flag and the eye height (and
  // stores them) on OK; true then.
  virtual bool AskVerticalCamera(HWND, float & /*radius*/, bool & /*forceHeight*/, float & /*height*/) { return false; }
};
cViewPointDialogs *SetViewPointDialogs(cViewPointDialogs *dialogs); // answers the previous
cViewPointDialogs *ViewPointDialogs();
