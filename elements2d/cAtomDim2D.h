// The linear (chain) dimension of 2D pages: extension lines from the measured points to a
// dimension line, terminators at the feet and the length of every span written on the line.
#pragma once

#include "AtomTypes.h"
#include "cAtom2D.h"
#include "cColor2D.h"
#include "cMatrix2D.h"
#include "cVertex.h"

#include <cstdint>
#include <string>
#include <vector>

class cDC;
class cLogFont;

class cAtomDim2D : public cAtom2D {
public:
  // Flags word.
  static constexpr int32_t kTerminatorLow = 0x01;  // with 0x10: the terminator kind
  static constexpr int32_t kTicksOnly = 0x02;      // no extension lines, short ticks instead
  static constexpr int32_t kNoDecimalPoint = 0x04; // value × 10^decimals, written with none
  static constexpr int32_t kUnitsOnly = 0x08;      // the units text instead of every number
  static constexpr int32_t kTerminatorHigh = 0x10;
  static constexpr int32_t kAboveLine = 0x400;     // number above the line, without the white box
  // Decimals are held to this range wherever they format a number or give a power of ten.
  static constexpr int32_t kMinDecimals = -9, kMaxDecimals = 15;
  static constexpr size_t kMaxUnits = 15; // bytes of the units text

  // Terminator kinds.
  enum : int { kNoTerminator = 0, kArrows = 1, kSlashes = 2, kDots = 3 };

  // Colours from the current 2D style's line colour; point size 800, scale 1, no units, no points.
  cAtomDim2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_DIM2D; }
  // Flag 2 draws nothing (first pass); otherwise the layout on the OpenGL device.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *points, const cVector3D &offset) override;
  // Null for fewer than two points.
  cAtom *Clone() const override;
  int32_t Edit(void *parentWindow, void *pointer) override;
  int32_t VertexCount() override { return int32_t(points.size()); }
  int32_t GetVertex(int32_t index, cVertex3D *out) override;
  void SetVertexId(int32_t index, int32_t id) override;
  // "getFontSize", "getDimText", "getArrowStyle".
  int LuaProperty(lua_State *state, const char *name) override;

  cColorMaterial *GetLineColor() override { return &lineColor; }
  cColorMaterial *GetFillColor() override { return &textColor; }
  void SetLineColor(const cColorMaterial *colour) override;
  void SetFillColor(const cColorMaterial *colour) override;
  // Point size = p × 100 truncated (a size beyond the int32 range gives INT32_MIN, as the
  // processor's conversion does).
  void SetFontSize(float points) override;
  float GetFontSize() override { return float(pointSize) * 0.01f; }

  // The terminator kind the flags give (kArrows, kNoTerminator, kSlashes or kDots).
  int TerminatorKind() const;
  // Decimals held to kMinDecimals .. kMaxDecimals.
  int32_t ClampedDecimals() const;
  // The text written for a span of `value` (already multiplied): the units text with kUnitsOnly,
  // else feet and inches when that display is on, else the number with `decimals` decimals and
  // the units after a space when there are units.
  std::string ValueText(double value, int32_t decimals) const;
  // The script's text of a length: scale × length, the decimals as stored (no power of ten).
  std::string DimText(double length) const;
  // Units text kept to kMaxUnits bytes, cut at a character boundary.
  void SetUnits(const std::string &text);

  cColor2D textColor;
  cColor2D lineColor;
  int32_t flags = 0;
  int32_t decimals = 0;
  int32_t pointSize = 800; // points × 100
  float scale = 1.0f;
  std::string units; // UTF-8, at most kMaxUnits bytes
  std::vector<cVertex2D> points;
};

// The layout of one draw, extent or point enumeration: the points in the frame of the dimension
// line (the x axis, the last point at the origin, up along +y).
struct Dim2DLayout {
  // False (invalid layout) for fewer than two points.
  bool Build(const cAtomDim2D &dimension, cDC *device, bool screen);
  void Render(const cAtomDim2D &dimension);
  void DrawTerminator(float x, int side, float before, float after);
  void DrawLabel(const cAtomDim2D &dimension);

  bool valid = false;
  cMatrix2D toLocal, toPage;
  std::vector<cVertex2D> local; // m points
  int32_t decimals = 0;
  int32_t flags = 0;
  int terminator = 0; // the element's terminator kind
  bool flip = false;
  float multiplier = 1.0f;
  float h = 0.0f; // text height unit
  cDC *device = nullptr;
  bool screen = false;
};

// A new dimension with a copy of the points and the defaults applied; null for fewer than two
// points or when the last two lie less than 2^-23 apart on both axes.
cAtomDim2D *NewDim2D(int32_t count, const cVertex2D *points);
// With an element: its decimals, point size, flags, scale and units from the process-wide
// defaults (read from the settings first when they have not been read yet). Without one: the
// defaults are read again from the settings.
void ApplyDim2DDefaults(cAtomDim2D *dimension);
// The defaults of a first run, not read yet (tests).
void ResetDim2DDefaults();
// "DIM2D" (points [, size [, flags text]]): null for fewer than two points or when NewDim2D gives
// none; `size` goes to SetFontSize; a flags text sets the flags from 0, character by character.
cAtomDim2D *ScriptNewDim2D(const std::vector<cVertex2D> &points, const double *size, const std::string *flagsText);
