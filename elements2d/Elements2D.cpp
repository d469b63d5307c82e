// Registration of the 2D kinds and the builders of their script creation keywords.
#include "Elements2D.h"

#include "AtomTypes.h"
#include "cAtomLabel2D.h"
#include "cAtomTable2D.h"
#include "cFontTable.h"
#include "cOglScene2D.h"
#include "cVIEW_PARAM2D.h"

// Ties each 2D type id to a function that allocates a fresh element of that kind, and builds
// elements from script arguments. The builders hand back raw pointers to elements that no list
// holds yet. Lines and polygons are made by NewLine2D and NewPolyg2D, while the text is filled in
// field by field here. That text depends on shared state at the time of the call: the current
// font, the default text size and Current2DScale.
void RegisterElements2D()
{
  RegisterAtomClass(ATOM_POLYG2D, [] { return new cAtomPolyg2D; });
  RegisterAtomClass(ATOM_TEXT2D, [] { return new cAtomText2D; });
  RegisterAtomClass(ATOM_LINE2D, [] { return new cAtomLine2D; });
  RegisterAtomClass(ATOM_LABEL2D, [] { return new cAtomLabel2D; });
  RegisterAtomClass(ATOM_TABLE2D, [] { return new cAtomTable2D; });
  RegisterAtomClass(ATOM_DIM2D, [] { return new cAtomDim2D; });
  RegisterAtomClass(ATOM_ARCDIM2D, [] { return new cAtomArcDim2D; });
  RegisterAtomClass(ATOM_ARC2D, [] { return new cAtomArc2D; });
  RegisterAtomClass(ATOM_BMP2D, [] { return new cAtomBmp2D; });
  RegisterAtomClass(ATOM_2DVIEW3D, [] { return new cAtom2DView3D; });
  RegisterOglScene2D();
}

cAtomLine2D *ScriptNewLine2D(const std::vector<cVertex2D> &points, int64_t ends)
{
  cAtomLine2D *line = NewLine2D(int32_t(points.size()), points.data());
  // Too few points are not caught here but show up as a null line, hence the test.
  if (line)
    line->markerFlags = int32_t(ends);
  return line;
}

cAtomPolyg2D *ScriptNewPolyg2D(const std::vector<cVertex2D> &points)
{
  if (points.size() < 3)
    return nullptr;
  return NewPolyg2D(int32_t(points.size()), points.data());
}

cAtomText2D *ScriptNewText2D(const std::string &text, std::optional<int64_t> size)
{
  auto *element = new cAtomText2D;
  element->text = text;
  element->font = cFontTable::CurrentFont();
  element->flags = 0;
  // Tenths of a point: the size given, else the default text size.
  const double tenths = size ? 10.0 * double(*size) : double(Default2DText().size);
  // A size of 12 gives 120 tenths, so k is 4.8 at scale 1 and 2.4 at scale 2.
  const double k = 0.04 * tenths / Current2DScale;
  element->matrix = {k, 0, 0, k, 0, 0};
  return element;
}
