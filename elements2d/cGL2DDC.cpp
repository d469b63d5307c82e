// The OpenGL 2D drawing device.
#include "cGL2DDC.h"

#include <epoxy/gl.h>

namespace {

// Red sits in the lowest byte, as in a COLORREF: 0xFF8040 gives red 0x40, green 0x80, blue 0xFF.
// The top byte is ignored.
void Colour(int32_t colour)
{
  const GLubyte rgb[3] = {GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF)};
  glColor3ubv(rgb);
}

} // namespace

void cGL2DDC::SetFillColor(int32_t colour) { Colour(colour); }
void cGL2DDC::SetLineColor(int32_t colour) { Colour(colour); }
// 25 tenths become a width of 2.5.
void cGL2DDC::SetLineWidth(int32_t tenths) { glLineWidth(float(tenths) * 0.1f); }
void cGL2DDC::SetPolygonMode(int32_t mode) { glPolygonMode(GL_FRONT_AND_BACK, mode == 1 ? GL_FILL : GL_LINE); }
// The kind is passed on as OpenGL's own primitive number, such as 1 for lines.
void cGL2DDC::Begin(int32_t kind) { glBegin(GLenum(kind)); }
void cGL2DDC::Vertex(float x, float y, int32_t) { glVertex2f(x, y); }
void cGL2DDC::End() { glEnd(); }
void cGL2DDC::LoadIdentity() { glLoadIdentity(); }
void cGL2DDC::PushMatrix() { glPushMatrix(); }
void cGL2DDC::PopMatrix() { glPopMatrix(); }

void cGL2DDC::MultMatrix2D(const cMatrix2Df *m)
{
  if (!m)
    return;
  // Column-major: (a, b) and (c, d) are the axis images, (e, f) the translation.
  const GLfloat columns[16] = {m->a, m->b, 0, 0, m->c, m->d, 0, 0, 0, 0, 1, 0, m->e, m->f, 0, 1};
  glMultMatrixf(columns);
}
