// The text of 2D pages: lines of text in one of the program's outline fonts, placed, turned and
// sized by a 2D matrix.
#pragma once

#include "AtomTypes.h"
#include "cAtom2D.h"
#include "cColor2D.h"
#include "cMatrix2D.h"
#include "cVertex.h"

#include <cstdint>
#include <optional>
#include <string>

class cLogFont;
struct cMatrix3D;

// What the text's script methods need of a script call besides cScriptCall (the script folder's
// call object implements both).
class cText2DScriptValues {
public:
  virtual ~cText2DScriptValues() = default;
  // A number (integer or float), or nullopt with the standard argument error recorded.
  virtual std::optional<double> ArgNumber(int position) = 0;
  virtual void PushNumber(double value) = 0;
  virtual void PushString(const std::string &text) = 0; // UTF-8
  virtual void PushMat3(const cMatrix3D &matrix) = 0;   // a new matrix object
};

class cAtomText2D : public cAtom2D {
public:
  // Flags word.
  static constexpr int32_t kAlignRight = 0x1;   // wins over centred
  static constexpr int32_t kAlignCentre = 0x2;
  static constexpr int32_t kSpacedLines = 0x300; // line pitch 1.2
  static constexpr int32_t kHalfEmptyLines = 0x800; // added for drawing and measuring with 0x300
  static constexpr int32_t kFontRecordFollows = 0x1000000; // stored flags only

  // Opaque black, identity matrix, no text, no font, flags 0.
  cAtomText2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_TEXT2D; }
  // Flags: 2 draws nothing (first pass), 1 keeps the current colour, 4 resets the line style after.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The text dialog; 1 on OK (text, font and flags taken), 0 on cancel.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // Gives the element a font when it has none, and marks its font as used.
  void RegisterColors() override;
  int LuaMethod(lua_State *state, const char *name) override;

  // The colour is the element's fill colour; the line operations answer the current 2D style.
  cColorMaterial *GetFillColor() override { return &color; }
  void SetFillColor(const cColorMaterial *source) override;
  // Size in points: the matrix becomes the rotation of its x axis scaled by p × 0.4 /
  // Current2DScale, keeping its translation (skew, mirroring and stretch are dropped).
  void SetFontSize(float points) override;
  // The size in points, rounded to hundredths.
  float GetFontSize() override;

  // 100 × the scale of the matrix (the length of the image of the unit diagonal).
  float SizeMeasure() const;
  // The flags used for drawing and measuring: 0x800 added when a bit of 0x300 is set.
  int32_t DrawFlags() const;
  // The font, given one first when there is none.
  cLogFont *EnsureFont();
  // Block width and height in em units (the width of "?" for no text).
  float BlockWidth();
  float BlockHeight() const;
  // The 4x4 form of the matrix (as scripts see it).
  cMatrix3D Matrix3D() const;

  cColor2D color;
  cMatrix2D matrix;
  std::string text; // UTF-8; empty: no text
  cLogFont *font = nullptr; // belongs to the font table
  int32_t flags = 0;
};

// A new text from the construction points: null without points; the font given (else the head of
// the font table, else the current font); scaled to the default text size, turned along the first
// two points when there are exactly two apart, placed at the first point.
cAtomText2D *NewText2D(int count, const cVertex2D *points, const char *text, int flags, cLogFont *font);
