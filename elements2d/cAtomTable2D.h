// The table of 2D pages: a grid of cells written as one text in a small cell syntax and placed by
// the text's matrix. The first line gives the column widths (negative: right-aligned), each
// further line is a data row; cells end with '|', a leading '!' highlights a cell.
#pragma once

#include "cAtomText2D.h"

#include <cstdint>
#include <string>
#include <vector>

// Called for each cell (row counts every line, column the '|' before the cell on its line); false
// stops the walk.
using TableCellCallback = bool (*)(int row, int column, const std::string &cell, void *user);

// Walks the cells of a table text: lines end at CR, LF is ignored and other characters below 0x20
// are dropped. Answers columns << 16 | rows, each kept to 16 bits. Without a callback it counts
// rows with cells and the largest cell count; with one, see the definition. Rows and columns are
// at least 1, except for a walk that a callback stopped.
uint32_t ParseTableText(const std::string &text, TableCellCallback callback, void *user);

struct cTableCounts {
  int32_t rows = 1, columns = 1; // the counting walk's figures, not cut to 16 bits
};
cTableCounts CountTableText(const std::string &text);

class cAtomTable2D;

// The table dialog, installed at start-up; true on OK with the element changed in place.
class cTable2DDialog {
public:
  virtual ~cTable2DDialog() = default;
  virtual bool RunTable2DDialog(void *parentWindow, cAtomTable2D &table, bool creating) = 0;
};
cTable2DDialog *SetTable2DDialog(cTable2DDialog *dialog);

class cAtomTable2D : public cAtomText2D {
public:
  static constexpr int32_t kHeaderColumn = 1;
  static constexpr int32_t kHeaderRow = 2;
  static constexpr uint8_t kTableTag = 100;
  static constexpr float kRowHeight = 1.2f;

  // The default text of two columns and two data rows, not yet parsed; line colour and body fill
  // from the current 2D style, red highlights, white headers, rule width 3.
  cAtomTable2D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_TABLE2D; }
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The table dialog; 1 on OK (the cells parsed again), else 0.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // "setText" parses the cells again; the other methods are the text's.
  int LuaMethod(lua_State *state, const char *name) override;
  cColorMaterial *GetLineColor() override { return &lineColor; }
  void SetLineColor(const cColorMaterial *source) override;

  // Counts rows and columns and reads the width row; no text: no columns, no data rows, total
  // width 1.
  void ParseCells();
  // The total width, or the width of "?" in the table's font when it is about 0.
  float ShownWidth();
  // The local y of the table's bottom: -1.2 × max(data rows, 1).
  float Bottom() const;

  cColor2D lineColor;
  cColor2D highlightColor;
  cColor2D headerColor;
  uint8_t ruleWidth = 3; // tenths of a page unit
  float totalWidth = 10.0f;
  std::vector<float> widths; // one per parsed column
  int32_t columns = 0;
  int32_t dataRows = 0;
};

// A table at the point in the given font (the current font when null), flags 0, run through the
// dialog in creation mode; on OK parsed again, scaled to the default text size at the current
// drawing scale and moved to the point. Null on cancel or without a dialog.
cAtomTable2D *CreateTable2D(const cVertex2D &point, cLogFont *font, void *parentWindow);
// "GRID2D" (position, text, flags): the current font, the flags and the text, parsed; scaled to
// the default text size at the current drawing scale and placed at the position.
cAtomTable2D *ScriptNewTable2D(const cVertex2D &position, const std::string &text, int64_t flags);
