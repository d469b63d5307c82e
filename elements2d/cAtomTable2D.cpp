// The 2D table.
#include "cAtomTable2D.h"

#include "Lines2D.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "Vertices2D.h"
#include "cFontTable.h"
#include "cLogFont.h"
#include "cMatrix3D.h"
#include "cVIEW_PARAM2D.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Turns one text of cells into a drawn table whose first line gives the column widths.
// WalkTableText splits the characters, and the counting and parsing functions build on it.
// ParseCells stores widths, counts and total width in the element, and drawing, picking and
// extents rely on these stored values, so it must run after every change of the text. Draw walks
// the text again just for the cell contents. New tables are parsed first, then scaled and placed
// through their matrix.
constexpr float kTiny = 1.1920928955078125e-7f; // 2^-23
// Borrowed pointer, not deleted here. While it is null, Edit answers 0 and CreateTable2D answers
// null.
cTable2DDialog *tableDialog = nullptr;

// Columns go in the high half, rows in the low: 2 columns and 3 rows give 0x00020003. Higher bits
// are cut, so 65537 columns read back as 1.
uint32_t Pack(int64_t columns, int64_t rows)
{
  return uint32_t(columns & 0xFFFF) << 16 | uint32_t(rows & 0xFFFF);
}

void CopyColour(cColor2D &to, const cColorMaterial &from)
{
  to.Rgba() = from.Rgba();
  to.SetTextureId(from.GetTextureId());
  to.SetTexFactor(from.GetTexFactor());
}

// The characters of a table text that count: CR ends a line, '|' a cell, anything else below 0x20
// (LF among them) is dropped.
template <typename Line, typename Bar, typename Other>
void WalkTableText(const std::string &text, Line &&line, Bar &&bar, Other &&other)
{
  // The end of the text does not call line(), so callers must close a last line without CR
  // themselves.
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the 0x20 test, losing
    // accented letters.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r')
      line();
    else if (c == '|') {
      if (!bar())
        return;
    } else if (c >= 0x20)
      other(ch);
  }
}
} // namespace

// Counts '|' characters, so a line without one is no row and text after the last '|' is no cell.
// The default text "4|4|\r\n1|3|\r\n2|4|" gives 3 rows and 2 columns.
cTableCounts CountTableText(const std::string &text)
{
  int64_t rows = 0, columns = 0, bars = 0;
  const auto endLine = [&] {
    if (bars > 0)
      ++rows;
    columns = std::max(columns, bars);
    bars = 0;
  };
  WalkTableText(
      text, endLine, [&] { return ++bars, true; }, [](char) {});
  // Closes a last line that has no CR. If the text did end in CR, bars is 0 and nothing is added.
  endLine();
  cTableCounts counts;
  counts.rows = int32_t(std::clamp<int64_t>(rows, 1, INT32_MAX));
  counts.columns = int32_t(std::clamp<int64_t>(columns, 1, INT32_MAX));
  return counts;
}

// With a callback, row advances at each CR, even after a line without cells, so the row figure can
// exceed that of CountTableText. Text after a line's last '|' is discarded without a call.
uint32_t ParseTableText(const std::string &text, TableCellCallback callback, void *user)
{
  if (!callback) {
    const cTableCounts counts = CountTableText(text);
    return Pack(counts.columns, counts.rows);
  }
  int64_t row = 0, column = 0, widest = 0;
  bool anyCells = false, stopped = false;
  std::string cell;
  WalkTableText(
      text,
      [&] {
        ++row;
        column = 0;
        cell.clear();
      },
      [&] {
        anyCells = true;
        if (!callback(int(std::min<int64_t>(row, INT32_MAX)), int(std::min<int64_t>(column, INT32_MAX)), cell, user)) {
          stopped = true;
          return false;
        }
        ++column;
        widest = std::max(widest, column);
        cell.clear();
        return true;
      },
      [&](char ch) { cell += ch; });
  // The column was not advanced for the refused cell, hence the + 1. Row is the number of lines
  // ended before it: a stop at row 1, column 0 answers 1 column and 1 row.
  if (stopped)
    return Pack(column + 1, row);
  // An unfinished last line counts if it has cells: both "a|\rb|" and "a|\rb|\r" give 2 rows.
  int64_t rows = column > 0 ? row + 1 : row;
  if (!anyCells)
    rows = std::max<int64_t>(rows, 1);
  return Pack(std::max<int64_t>(widest, 1), rows);
}

// Hands back the previous dialog, so the caller can restore or dispose of it.
cTable2DDialog *SetTable2DDialog(cTable2DDialog *dialog)
{
  cTable2DDialog *old = tableDialog;
  tableDialog = dialog;
  return old;
}

cAtomTable2D::cAtomTable2D()
{
  CopyColour(lineColor, Current2DStyle.lineColor);
  highlightColor.Rgba() = {255, 0, 0, 255};
  headerColor.Rgba() = {255, 255, 255, 255};
  CopyColour(color, Current2DStyle.fillColor);
  flags = 0;
  text = "4|4|\r\n1|3|\r\n2|4|";
}

void cAtomTable2D::Dump()
{
  TracePrintf("cAtomTable2D\n");
  TracePrintf("text=%s", text.empty() ? "<null>" : text.c_str());
}

// The default text gives 2 columns, 2 data rows, widths 4 and 4 and a total width of 8.
void cAtomTable2D::ParseCells()
{
  widths.clear();
  if (text.empty()) {
    columns = 0;
    dataRows = 0;
    totalWidth = 1;
    return;
  }
  // The full counts size the widths: the packed form keeps only 16 bits of each.
  const cTableCounts counts = CountTableText(text);
  columns = counts.columns;
  // The width line is not a data row. The count is at least 1, so this never goes below 0.
  dataRows = counts.rows - 1;
  // Starts at zero because the width line may have fewer cells than the widest row; columns it
  // leaves out keep width 0.
  widths.assign(size_t(columns), 0.0f);
  ParseTableText(
      text,
      [](int row, int column, const std::string &cell, void *user) {
        if (row >= 1)
          return false;
        auto &w = *static_cast<std::vector<float> *>(user);
        const float value = float(std::atof(cell.c_str()));
        if (size_t(column) < w.size())
          w[size_t(column)] = std::isfinite(value) ? value : 0.0f; // an infinite width would swallow the page
        return true;
      },
      &widths);
  // The sign of a width only chooses the alignment, so absolute values are summed: "4|-3|" is 7
  // wide.
  totalWidth = 0;
  for (float w : widths)
    totalWidth += std::fabs(w);
}

// Keeps a table whose widths add up to nothing from having an empty extent box, as long as a font
// is available.
float cAtomTable2D::ShownWidth()
{
  if (totalWidth >= kTiny)
    return totalWidth;
  cLogFont *f = EnsureFont();
  return f ? f->TextWidth("?") : 0.0f;
}

// Rows grow downwards from y = 0, so 3 data rows end at -3.6. A table without data rows still has
// a body one row high.
float cAtomTable2D::Bottom() const
{
  return -kRowHeight * float(std::max(dataRows, 1));
}

namespace {
// State carried from cell to cell during one Draw. x and y are the lower left corner of the
// current cell, and highlight tells whether the highlight colour is the current GL colour.
struct cCellPen {
  cAtomTable2D *table;
  cLogFont *font;
  float x = 0, y = 0;
  bool highlight = false, started = false;
};

bool DrawCell(int row, int column, const std::string &cell, void *user)
{
  auto &pen = *static_cast<cCellPen *>(user);
  cAtomTable2D &t = *pen.table;
  if (row == 0)
    return true;
  // The pen moves down only when a line's first cell arrives, so lines without cells take no
  // height, in step with the row count. The first data row has its bottom at -1.2, the second at
  // -2.4.
  if (column == 0) {
    pen.x = 0;
    if (!pen.started) {
      pen.y = -cAtomTable2D::kRowHeight;
      pen.highlight = false;
      pen.started = true;
    } else {
      pen.y -= cAtomTable2D::kRowHeight;
    }
  }
  // Cells beyond the parsed columns (a text changed since) are not drawn.
  if (size_t(column) >= t.widths.size())
    return true;
  const float width = t.widths[size_t(column)];
  std::string shown = cell;
  // A lone '!' shows nothing and, like an empty cell, leaves the current colour alone.
  if (cell == "!") {
    shown.clear();
  } else if (!cell.empty() && cell[0] == '!') {
    shown = cell.substr(1);
    if (!pen.highlight) {
      glColor4ubv(&t.highlightColor.r);
      pen.highlight = true;
    }
  } else if (!cell.empty() && pen.highlight) {
    glColor4ubv(&t.lineColor.r);
    pen.highlight = false;
  }
  if (!shown.empty() && pen.font) {
    const float baseline = pen.y + pen.font->descentRatio + 0.1f;
    // Text keeps 0.15 from the cell edge. For a cell at x = 0 and text 1 wide, width 4 starts it
    // at 0.15 and width -4 at 4 - 0.15 - 1 = 2.85.
    const float x = width >= 0 ? pen.x + 0.15f : pen.x + std::fabs(width) - 0.15f - pen.font->TextWidth(shown);
    // The saved matrix keeps one cell's offset from adding to the next.
    glPushMatrix();
    glTranslatef(x, baseline, 0);
    pen.font->CallLists(shown);
    glPopMatrix();
  }
  pen.x += std::fabs(width);
  return true;
}
} // namespace

void cAtomTable2D::Draw(uint32_t drawFlags)
{
  cLogFont *f = EnsureFont();
  if (f)
    cFontTable::currentHash = f->Hash();
  // The table is drawn whole in a single pass or in the second one; the first pass only records
  // the font hash.
  if (drawFlags & kDraw2DFirstPass)
    return;
  const cMatrix3D M = Matrix3D();
  glPushMatrix();
  glMultMatrixd(M.m);
  const float W = totalWidth, b = Bottom();
  const bool parsed = !widths.empty();
  if (!HighlightPass) {
    // c and d become the left and top edges of the body once header strips are taken off. With
    // only the header row on, width 8 and 2 data rows, the strip covers y -1.2 to 0 and the body 0
    // to 8 by -2.4 to -1.2.
    float c = 0, d = 0;
    if (flags & (kHeaderColumn | kHeaderRow)) {
      glColor4ubv(&headerColor.r);
      // Needs a second column, as the header row needs a second data row; otherwise the strip
      // would cover the whole body.
      if ((flags & kHeaderColumn) && columns > 1 && parsed) {
        if ((flags & kHeaderRow) && dataRows > 1)
          d = -kRowHeight;
        c = std::fabs(widths[0]);
        glRectf(0, b, c, d);
      }
      if ((flags & kHeaderRow) && dataRows > 1 && parsed) {
        glRectf(c, -kRowHeight, W, 0);
        d = -kRowHeight;
      }
    }
    glColor4ubv(&color.r);
    glRectf(c, b, W, d);
    // Rule width 3 becomes 0.3 for the frame. The inner rules drawn afterwards use a fixed 0.1.
    SetDashPattern(0, nullptr, ruleWidth * 0.1f);
    glColor4ubv(&lineColor.r);
  }
  BeginDashedLines2D(1);
  DashedVertex2D(0, b);
  DashedVertex2D(W, b);
  DashedVertex2D(W, 0);
  DashedVertex2D(0, 0);
  EndDashedLines2D();
  SetDashPattern(0, nullptr, 0.1f);
  const auto rule = [](float x0, float y0, float x1, float y1) {
    BeginDashedLines2D(0);
    DashedVertex2D(x0, y0);
    DashedVertex2D(x1, y1);
    EndDashedLines2D();
  };
  float x = 0;
  // Stops before the last column, whose right edge is the frame. The size test covers a table not
  // parsed yet.
  for (int32_t i = 0; i + 1 < columns && size_t(i) < widths.size(); ++i) {
    x += std::fabs(widths[size_t(i)]);
    rule(x, 0, x, b);
  }
  for (int32_t i = 1; i < dataRows; ++i)
    rule(0, -kRowHeight * float(i), W, -kRowHeight * float(i));
  if (!HighlightPass && columns > 0 && dataRows > 0 && text.size() > 3 && parsed) {
    // The planes keep x >= 0 and x <= W, cutting text at the outer sides but not between columns.
    // OpenGL transforms them by the modelview matrix current at the call, so the table's matrix
    // must already be applied.
    const double left[4] = {1, 0, 0, 0}, right[4] = {-1, 0, 0, double(W)};
    glClipPlane(GL_CLIP_PLANE0, left);
    glClipPlane(GL_CLIP_PLANE1, right);
    glEnable(GL_CLIP_PLANE0);
    glEnable(GL_CLIP_PLANE1);
    // DrawCell sends a colour only on a change and starts with highlight off, so the line colour
    // must be current here.
    glColor4ubv(&lineColor.r);
    // The lists are built on first use; without them no cell text is drawn.
    cCellPen pen{this, f && f->OutlineLists() != 0 ? f : nullptr};
    ParseTableText(mdlt::Cp1252FromUtf8(text), DrawCell, &pen);
    glDisable(GL_CLIP_PLANE0);
    glDisable(GL_CLIP_PLANE1);
  }
  glPopMatrix();
  if (drawFlags & kDraw2DSecondPass)
    ResetLineStyle();
}

namespace {
// The point is a row vector: (8, -2.4) with scale 0.5 and offset (10, 20) becomes (14, 18.8).
cPoint2D Map(const cMatrix2D &m, float x, float y)
{
  return {float(x * m.m00 + y * m.m10 + m.tx), float(x * m.m01 + y * m.m11 + m.ty)};
}
} // namespace

void cAtomTable2D::EnumPoints()
{
  const float w = ShownWidth(), y = -kRowHeight * float(dataRows);
  for (const cPoint2D &corner : {cPoint2D{0, 0}, cPoint2D{w, 0}, cPoint2D{w, y}, cPoint2D{0, y}}) {
    const cPoint2D p = Map(matrix, corner.x, corner.y);
    EmitPickPoint(p.x, p.y, 0);
  }
}

void cAtomTable2D::ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box)
{
  // Works on a copy, so the element's own matrix stays as it is. All four corners are mapped
  // because a rotation can make any of them the outermost.
  cMatrix2D m = matrix;
  if (outer)
    Matrix2DMultiply(m, *outer);
  const float w = ShownWidth(), b = Bottom();
  for (const cPoint2D &corner : {cPoint2D{0, 0}, cPoint2D{w, 0}, cPoint2D{w, b}, cPoint2D{0, b}}) {
    const cPoint2D p = Map(m, corner.x, corner.y);
    ExtentBoxAdd(box, p.x, p.y);
  }
}

bool cAtomTable2D::Save(cVirtualArc &arc)
{
  // Widths and counts are not written; Load derives them from the text. The order here must match
  // the reads there.
  return cAtomText2D::Save(arc) && arc.WriteValue<uint8_t>(kTableTag) && lineColor.Save(arc) &&
         highlightColor.Save(arc) && headerColor.Save(arc) && arc.WriteValue<uint8_t>(ruleWidth);
}

bool cAtomTable2D::Load(cVirtualArc &arc)
{
  uint8_t tag = 0;
  if (!cAtomText2D::Load(arc) || !arc.ReadValue(tag) || !lineColor.Load(arc) || !highlightColor.Load(arc) ||
      !headerColor.Load(arc) || !arc.ReadValue(ruleWidth))
    return false;
  ParseCells();
  return true;
}

// The font pointer is shared with the copy, while the grid values are rebuilt from the copied
// text.
cAtom *cAtomTable2D::Clone() const
{
  auto *copy = new cAtomTable2D;
  copy->CopyHeader(*this);
  CopyColour(copy->color, color);
  CopyColour(copy->lineColor, lineColor);
  CopyColour(copy->highlightColor, highlightColor);
  CopyColour(copy->headerColor, headerColor);
  copy->ruleWidth = ruleWidth;
  copy->matrix = matrix;
  copy->font = font;
  copy->flags = flags;
  copy->text = text;
  copy->ParseCells();
  return copy;
}

int32_t cAtomTable2D::Edit(void *parentWindow, void *)
{
  if (!tableDialog || !tableDialog->RunTable2DDialog(parentWindow, *this, false))
    return 0;
  ParseCells();
  return 1;
}

void cAtomTable2D::SetLineColor(const cColorMaterial *source)
{
  if (source)
    CopyColour(lineColor, *source);
}

namespace {
int TableSetText(cAtom &self, cScriptCall &call, int)
{
  auto *table = dynamic_cast<cAtomTable2D *>(&self);
  if (!table)
    return call.Fail("class internal error");
  // Without a usable string the call ends here, and the table keeps its old text and cells.
  std::optional<std::string> text = call.ArgString(2);
  if (!text)
    return cScriptCall::kScriptError;
  table->text = std::move(*text);
  table->ParseCells();
  return 0;
}
} // namespace

int cAtomTable2D::LuaMethod(lua_State *state, const char *name)
{
  if (name && std::strcmp(name, "setText") == 0) {
    cScriptHost *host = ScriptHost();
    return host ? host->PushMethod(state, TableSetText, 0) : 0;
  }
  return cAtomText2D::LuaMethod(state, name);
}

namespace {
// Size 10 at drawing scale 2 gives k = 10 × 0.04 / 2 = 0.2. Scaling the old offset before adding
// the point puts the local origin, the table's top left corner, on the point when that offset is
// 0. Each call scales again, so call it once per table.
void ScaleAndPlace(cAtomTable2D &table, const cVertex2D &point)
{
  const double k = Default2DText().size * 0.04 / Current2DScale;
  cMatrix2D &m = table.matrix;
  m.m00 *= k;
  m.m01 *= k;
  m.m10 *= k;
  m.m11 *= k;
  m.tx = m.tx * k + point.x;
  m.ty = m.ty * k + point.y;
}
} // namespace

cAtomTable2D *CreateTable2D(const cVertex2D &point, cLogFont *font, void *parentWindow)
{
  if (!tableDialog)
    return nullptr;
  auto *table = new cAtomTable2D;
  table->font = font ? font : cFontTable::CurrentFont();
  table->flags = 0;
  // Parsed before the dialog opens, so it receives a table with valid widths, and again after OK
  // because the text may have changed.
  table->ParseCells();
  if (!tableDialog->RunTable2DDialog(parentWindow, *table, true)) {
    delete table;
    return nullptr;
  }
  table->ParseCells();
  ScaleAndPlace(*table, point);
  return table;
}

cAtomTable2D *ScriptNewTable2D(const cVertex2D &position, const std::string &text, int64_t flags)
{
  auto *table = new cAtomTable2D;
  table->font = cFontTable::CurrentFont();
  // Only the low 24 bits are kept: 0x01000002 becomes 2.
  table->flags = int32_t(flags & 0x00FFFFFF);
  table->text = text;
  table->ParseCells();
  // ScaleAndPlace multiplies the existing matrix, so it must start from the identity.
  table->matrix = {1, 0, 0, 1, 0, 0};
  ScaleAndPlace(*table, position);
  return table;
}
