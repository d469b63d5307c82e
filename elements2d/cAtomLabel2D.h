// The label of 2D pages: a short horizontal text in a white box (or a white disc for short
// numbers), anchored at the first vertex of a leader polyline ending in an arrowhead or a disc.
// It keeps its size on the sheet whatever the drawing scale and always uses the current font.
#pragma once

#include "cAtomLine2D.h"
#include "cColor2D.h"

#include <string>
#include <vector>

class cScriptCall;

// Text colour of new labels (opaque black at start); a label's SetFillColor changes it.
extern cColor2D DefaultLabelTextColor;

// The characters a label's text keeps: what its dialog takes, what a new label and an edit keep.
inline constexpr size_t kLabelTextCharacters = 126;

// The label dialog, installed at start-up.
class cLabel2DDialog {
public:
  virtual ~cLabel2DDialog() = default;
  // Edits the text (UTF-8, at most kLabelTextCharacters characters shown and taken), the frame choice and the
  // circle-end choice; true on OK.
  virtual bool EditLabel2D(void *parentWindow, std::string &text, bool &frame, bool &circleEnd) = 0;
};
cLabel2DDialog *SetLabel2DDialog(cLabel2DDialog *dialog);

class cAtomLabel2D : public cAtomLine2D {
public:
  static constexpr int32_t kFramed = 0x10; // marker flag: a frame around the text box

  struct Box {
    float left, bottom, right, top;
    float w, h;
    bool round; // a disc of radius r around the anchor instead of the box
    float r;    // 1 for a box (not used)
  };

  // The current line style, the default text colour, no text, size 8, marker flags 2.
  cAtomLabel2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_LABEL2D; }
  // Flags: 2 draws nothing (first pass), 1 keeps the current colour for the text, 4 resets the
  // line style after.
  void Draw(uint32_t flags) override;
  void DrawToDC(cDC *device, uint32_t flags) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The label dialog; 1 on OK (text and marker flags taken), 0 on cancel.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // "getText", "setText", "getFontSize", "getTextWH"; other names go to the common command.
  int LuaProperty(lua_State *state, const char *name) override;
  // The text colour; setting it also sets the colour of the labels created next.
  cColorMaterial *GetFillColor() override { return &textColor; }
  void SetFillColor(const cColorMaterial *source) override;
  uint8_t GetFillStyle() override;
  void SetFillStyle(uint8_t) override {}
  // The size in points on the sheet (the 2D view's text size command); read back rounded to a
  // whole point.
  void SetFontSize(float points) override { size = points; }
  float GetFontSize() override;

  // The text box around the anchor (the first vertex; the origin without vertices), measured in
  // the current font.
  Box TextBox() const;
  // The text measured and drawn: the text in the page's code page, or "?" when there is none.
  std::string ShownText() const;
  // Runs the named call `name` (the body behind LuaProperty); answers the count of results, or
  // cScriptCall::kScriptError, or -2 for a name the label does not know.
  int RunCall(cScriptCall &call, const char *name);

  cColor2D textColor;
  std::string text;  // UTF-8; empty: no text
  float size = 8.0f; // points on the sheet
};

// A new label: null when count <= 0; else a copy of the vertices and the text (none when null or
// empty), marker flags (flags & 0x14) | 2 and the default text size.
cAtomLabel2D *NewLabel2D(int count, const cVertex2D *vertices, const char *text, int flags);

// "LABEL2D" (text, points, size, flags): null without points (the script raises the point-count
// error); flags bit 0 frames the text, bit 1 ends the leader with a disc; the size in points,
// times 10 when the units setting is 2 or more.
cAtomLabel2D *ScriptNewLabel2D(const std::string &text, const std::vector<cVertex2D> &points, double size,
                               int64_t flags, int unitsSetting);
