// The view of a 2D page onto its sheet.
#include "cVIEW_PARAM2D.h"

#include "ProgramSettings.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>
// GLU after epoxy: epoxy provides the GL declarations GLU builds on.
#include <GL/glu.h>

// Sets up the OpenGL projection of a 2D page, draws its sheet with guide lines, and stores the
// view in documents. DrawSheet emits model units and sets no matrices, so it relies on Apply
// having loaded the projection and the identity model-view. Both divide paper units by the scale,
// and both first replace an unusable scale by 1 in the object itself. Save and Load must keep the
// same field order.
float Current2DScale = 1;

namespace {
constexpr float kTiny = 1.1920929e-7f; // 2^-23
}

cVIEW_PARAM2D::cVIEW_PARAM2D()
{
  paperColour.r = paperColour.g = paperColour.b = 255;
  paperColour.a = 255;
}

bool cVIEW_PARAM2D::Apply()
{
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  float w = float(viewport[2]), h = float(viewport[3]);
  if (!(w >= kTiny))
    w = 1;
  if (!(h >= kTiny))
    h = 1;
  const double a = double(w) / double(h);
  // The negated comparison also replaces a NaN scale, since NaN fails every comparison.
  if (!(scale >= kTiny))
    scale = 1;
  // Half the visible height in model units: 253 paper units at scale 2 give 63.25.
  double f = double(viewHeight) / scale / 2;
  if (!(f >= kTiny))
    f = 0.5;
  // The shorter viewport side spans 2 * f and the longer one is widened by the aspect. An 800 by
  // 400 viewport with f = 126.5 shows 506 by 253 model units.
  if (a > 1)
    gluOrtho2D(centre[0] - f * a, centre[0] + f * a, centre[1] - f, centre[1] + f);
  else
    gluOrtho2D(centre[0] - f, centre[0] + f, centre[1] - f / a, centre[1] + f / a);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  Current2DScale = scale > kTiny ? scale : 1;
  return true;
}

bool cVIEW_PARAM2D::Save(cVirtualArc &arc)
{
  return arc.WriteValue<uint8_t>(kRecordTag) && arc.WriteValue(viewHeight) && arc.WriteValue(scale) &&
         arc.WriteValue(centre[0]) && arc.WriteValue(centre[1]) && arc.WriteValue(sheet[0]) &&
         arc.WriteValue(sheet[1]) && arc.WriteValue(margins[0]) && arc.WriteValue(margins[1]) &&
         arc.WriteValue(margins[2]) && arc.WriteValue(margins[3]) && arc.WriteBool(frameVisible) &&
         paperColour.Save(arc);
}

bool cVIEW_PARAM2D::Load(cVirtualArc &arc)
{
  uint8_t tag = 0;
  // Values go straight into the fields, so after a failed read the fields before it already hold
  // the record's data.
  const bool ok = arc.ReadValue(tag) && arc.ReadValue(viewHeight) && arc.ReadValue(scale) &&
                  arc.ReadValue(centre[0]) && arc.ReadValue(centre[1]) && arc.ReadValue(sheet[0]) &&
                  arc.ReadValue(sheet[1]) && arc.ReadValue(margins[0]) && arc.ReadValue(margins[1]) &&
                  arc.ReadValue(margins[2]) && arc.ReadValue(margins[3]) && arc.ReadBool(frameVisible);
  if (!ok)
    return false;
  if (tag <= 100)
    return true; // older records end before the colour, which keeps its value
  return paperColour.Load(arc);
}

void cVIEW_PARAM2D::DrawSheet()
{
  if (!(scale >= kTiny))
    scale = 1;
  const float k = 1 / scale; // paper units to model units
  const float W = sheet[0] * k, H = sheet[1] * k;
  // Printing leaves out the sheet's fill and the paper lines; with the frame hidden too, only the
  // polygon mode is set.
  if (ProgramSettings().printing) {
    if (!frameVisible) {
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      return;
    }
    glColor3f(0, 0, 0);
  } else {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4ub(paperColour.r, paperColour.g, paperColour.b, paperColour.a);
    glRectf(0, 0, W, H);
    // The printer paper on the sheet.
    const float ox = paperOffset[0] * k, oy = paperOffset[1] * k;
    const float pw = paperSize[0] * k, ph = paperSize[1] * k;
    glColor3f(0.12f, 0.12f, 0.85f);
    // Four lines across the whole sheet mark the paper's edges, the vertical offset counting down
    // from the sheet's top. With H = 210, oy = 5 and ph = 200 the horizontal ones lie at y = 205
    // and y = 5.
    glBegin(GL_LINES);
    glVertex2f(0, H - oy);
    glVertex2f(W, H - oy);
    glVertex2f(0, H - ph - oy);
    glVertex2f(W, H - ph - oy);
    glVertex2f(ox, 0);
    glVertex2f(ox, H);
    glVertex2f(ox + pw, 0);
    glVertex2f(ox + pw, H);
    glEnd();
    if (frameVisible)
      glColor3f(0, 0, 0);
    else
      glColor3f(0.65f, 0.65f, 0.65f);
  }
  // With the default sheet, margins and scale the frame runs from (10, 10) to (286, 200).
  glBegin(GL_LINE_LOOP);
  glVertex2f(margins[0] * k, margins[1] * k);
  glVertex2f(W - margins[2] * k, margins[1] * k);
  glVertex2f(W - margins[2] * k, H - margins[3] * k);
  glVertex2f(margins[0] * k, H - margins[3] * k);
  glEnd();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
