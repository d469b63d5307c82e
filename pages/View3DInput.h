// What the 3D view's input rests on, apart from the view itself: the cursor keys' steps, the
// status texts, the polar move, the shared settings of the 3D views with the default material,
// and the dialogs and services of the frame and cursor commands, which the folders above install.
#pragma once

#include "View3DTransformMath.h" // kView3DTiny
#include "cMatrix3D.h"
#include "cVertex.h"
#include "cWin.h" // the window vocabulary

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cAtom;
class cAtomList;
class cColor3D;
class cConstruct3D;

// The displacement of an arrow, Page Up or Page Down key by step `s` in view axes (before the
// frame); with `swapYZ` ("EXCHG_YZ_KEYS") Up and Down move along z, Page Up and Page Down along y.
// False for any other key.
bool MoveCursorByKey(int key, double s, bool swapYZ, double d[3]);

// The frame of the construction points as the status line and the commands use it.
struct cView3DFrame {
  bool active = false;
  cMatrix3D rotation;  // frame to world
  cMatrix3D inverse;   // world to frame
  float origin[3] = {0, 0, 0};
};
// A world point into the frame: (p - origin) x inverse (translation row included).
void View3DWorldToFrame(const cView3DFrame &frame, double p[3]);
// A frame point into the world: p x rotation + origin.
void View3DFrameToWorld(const cView3DFrame &frame, double p[3]);
// A world offset into the frame's axes (the inverse's turn, without its translation).
void View3DOffsetToFrame(const cView3DFrame &frame, double d[3]);

struct cView3DStatusInputs {
  double cursor[3] = {0, 0, 0};
  std::vector<cVertex3D> points;
  cView3DFrame frame;
  bool relative = false;     // "SHOW_RELCOORD"
  bool feetInches = false;   // "TUNE_FOOTINCH_METRIC"
  int selected = 0;
  std::string typeName, name; // of the single selected element
  bool environment = false;  // the auxiliary list holds elements
};
// The texts of controls 1363 to 1370: X, Y, Z, distance, points, type, name, environment.
std::array<std::string, 8> View3DStatusTexts(const cView3DStatusInputs &in);
inline constexpr int kView3DStatusFirstId = 1363;

// Where the 3D view writes its status texts; the program installs the main window's status bar.
using View3DStatusSink = std::function<void(int controlId, const std::string &text)>;
View3DStatusSink SetView3DStatusSink(View3DStatusSink sink);
// Hands one text to the installed sink (nothing without one).
void WriteView3DStatus(int controlId, const std::string &text);

// The cursor displacement of a polar move of length L at angle a (radians) in the plane across
// `axis` (0 X, 1 Y, 2 Z), turned by the direction of the last segment of the points when there
// are two or more.
void PolarDisplacement3D(int axis, double a, double L, const cVertex3D *points, int count, double d[3]);

// Puts the first popup of menu `resource` at `position` of the menu bar, keeping the title there
// (or `section` when it has none), and translates its items through the resource INI's section
// "MENU " + `section`. Shared by the views' activation.
void ReplaceMenuPopup(HMENU bar, int position, int resource, const char *section);

// ---- the shared settings of the 3D views -------------------------------------------------------

// Counts the 3D views: the first of a run reads "SHOW_INFORMATION", "DIM3D_SIZE", "DIM3D_FLAGS",
// "3D_SHOWFILTER" (once a run) and the default material; the last one to go writes the four back.
class cView3DSettingsLife {
public:
  cView3DSettingsLife();
  ~cView3DSettingsLife();
  cView3DSettingsLife(const cView3DSettingsLife &) = delete;
  cView3DSettingsLife &operator=(const cView3DSettingsLife &) = delete;

  static int32_t Instances;
  static double DimensionSize;  // "DIM3D_SIZE"
  static int32_t DimensionFlags; // "DIM3D_FLAGS"
  static bool FilterRead;       // "3D_SHOWFILTER" was read in this run
  static bool MaterialRead;     // the default material was loaded in this run
};

// The lighting of the presets "glass", "mirror", "metal" and "brass" as the 3D views use them
// (specular, shininess, reflection, transmission, metal); done by the first view of a run.
void TuneMaterialPresets();

// The material every element made from construction points receives (lights excepted).
cColor3D &DefaultMaterial3D();
// Loads "defclr3d.tex" from the user's configuration folder, else from the program folder, into
// the default material; false (the material unchanged) when neither holds one.
bool LoadDefaultMaterial3D(const std::string &userFolder, const std::string &programFolder);

// ---- what the frame and cursor commands need from above ------------------------------------------

// Each is absent until installed; a command that finds its service missing traces the name and
// does nothing.
class cView3DServices {
public:
  virtual ~cView3DServices() = default;
  // Sets the frame of the points (rotation, inverse, active) from two or more points or from an
  // angle asked in "Orienter les Axes"; false when nothing was set.
  virtual bool OrientAxes(cConstruct3D &points, HWND window) = 0;
  // Moves `cursor` to where the ray from `from` along `direction` first meets an element of
  // `main`; true when it did.
  virtual bool ImpactOnObject(cAtomList &main, const float from[3], const float direction[3], float cursor[3]) = 0;
  // The attraction constraint form over the lock flags and the cursor (in frame coordinates when
  // the frame is active): its result (3 "Désactiver"), the flags and the cursor as edited.
  virtual int AskAttractionRule(HWND window, uint32_t &flags, float cursor[3]) = 0;
};
cView3DServices *SetView3DServices(cView3DServices *services);
cView3DServices *View3DServices();
