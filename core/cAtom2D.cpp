// The shared transform and extent of 2D elements and the process-wide 2D style.
#include "cAtom2D.h"

#include "Vectors.h"
#include "cMatrix2D.h"
#include "cMatrix3D.h"

namespace {
c2DStyle GreyStyle()
{
  c2DStyle style; // colours grey 128, 128, 128, opaque; bytes 0
  return style;
}
} // namespace

c2DStyle Current2DStyle = GreyStyle();
bool HighlightPass = false;

void cAtom2D::TransformAll(const cMatrix3D &matrix)
{
  cMatrix2D m;
  Matrix2DFromMatrix3D(m, matrix);
  Transform2D(m);
}

void cAtom2D::ExtentAll(const cMatrix3D *outer, cBoundBox3D &box)
{
  cExtentBox2D box2D;
  // Limits gathered from earlier elements are carried in, so the box grows across a whole list.
  if (!box.empty) {
    box2D.minX = box.minX;
    box2D.minY = box.minY;
    box2D.maxX = box.maxX;
    box2D.maxY = box.maxY;
  }
  if (outer) {
    cMatrix2D m;
    Matrix2DFromMatrix3D(m, *outer);
    ExtentPoints2D(&m, box2D);
  } else {
    ExtentPoints2D(nullptr, box2D);
  }
  box.minX = box2D.minX;
  box.minY = box2D.minY;
  box.maxX = box2D.maxX;
  box.maxY = box2D.maxY;
  box.minZ = box.maxZ = 0;
  box.empty = false;
}

void ExtentBoxAdd(cExtentBox2D &box, float x, float y)
{
  // Emptiness is read from the limits themselves: a box inverted on either axis, such as minX 5
  // with maxX 2, collapses to the point. Equal limits are a real one-point box and grow: x from 3
  // to 3 plus x 7 gives 3 to 7.
  if (box.maxX >= box.minX && box.maxY >= box.minY) {
    if (x < box.minX)
      box.minX = x;
    if (x > box.maxX)
      box.maxX = x;
    if (y < box.minY)
      box.minY = y;
    if (y > box.maxY)
      box.maxY = y;
  } else {
    box.minX = box.maxX = x;
    box.minY = box.maxY = y;
  }
}
