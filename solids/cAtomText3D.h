// The 3D text element TEXT3D: one line of flat or solid letters from the captured glyph outlines of
// a font of the font table, placed by the element matrix.
#pragma once

#include "cAtomMat3D.h"

#include <cstdint>
#include <functional>
#include <string>

class cLogFont;

// The letters lie in the local XY plane, one font unit high, advancing along +X; solid letters run
// from z = 0 to z = 1. The text is UTF-8; each character is drawn by its Windows-1252 code
// (characters without one as '?').
class cAtomText3D : public cAtomMat3D {
public:
  static constexpr int32_t kFlagSolid = 0x1;
  static constexpr int32_t kVersion = 2;

  cAtomText3D() = default;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_TEXT3D; }
  // Front face, and for solid letters back face and walls, every one wound to face outward
  // whatever the direction of the font's contours; the unit cube when the font gives no outlines.
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &transform) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Versions 1 (the font by its hash) and 2 (the font record follows); any other fails.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The 3D text dialog installed with SetText3DEditor; 0 (unchanged) without one.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // Its dialog edits it whatever the construction points ("Graph Modifier").
  bool CanModify(int32_t, intptr_t) override { return true; }
  // Marks the font as in use, so that writing a document keeps it in the font block.
  void RegisterColors() override;

  // The bytes drawn: the text in Windows-1252, "?" for an empty text.
  std::string DrawnCodes() const;
  // The widest line (lines end at CR, a LF after it skipped; at most 9999 characters), each the
  // sum of its characters' advances; 0 when the font has no glyph metrics.
  float TextWidth() const;
  // |Z| / (|X + Y| / sqrt 2) of the matrix rows X, Y, Z (so the identity and uniform scales give
  // exactly 1); 1 for a matrix that is degenerate or not finite.
  static float DepthRatioOf(const cMatrix3D &matrix);
  void UpdateDepthRatio() { depthRatio = DepthRatioOf(m_matrix); }

  cLogFont *font = nullptr; // owned by the font table
  int32_t flags = 0;
  std::string text;         // UTF-8; empty: no text
  float depthRatio = 1.0f;  // texture coordinate at the top of the walls

private:
  bool HaveGlyphs() const;
};

// The 3D text dialog of the element dialogs: answers the Edit result (0 unchanged). Installed by
// the dialogs folder; null removes it. Answers the one it replaces.
using Text3DEditorFn = std::function<int32_t(cAtomText3D &text, void *parentWindow)>;
Text3DEditorFn SetText3DEditor(Text3DEditorFn editor);
