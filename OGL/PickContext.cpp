// Pick-point contexts, the point-matrix chain, hit sorting, markers and overlays.
#include "PickContext.h"

#include "ProgramSettings.h"

#include "GlBackend.h"
#include "Lines2D.h"
#include "PickHost.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Keeps a stack of up to three pick contexts and feeds element points into it. A push fills the
// next slot with the pick point and a projection; EmitPickPoint then carries each point through
// the innermost matrix node and hands it to the one shared callback, which writes its result into
// the innermost slot. Results have to be read before the next push reuses the slot, and pushes and
// pops must nest strictly. The rest sorts selection hits and sets OpenGL state for markers and
// overlays. All of this state is global and unlocked.
PickContext PickContexts[kMaxPickDepth];
int32_t PickDepth = 0;
PickCallbackFn PickCallback = nullptr;
PointMatrixNode *CurrentPointMatrix = nullptr;

namespace {

// The host through which the element core names the element being enumerated and measures the
// spread of an element's points. A measure is the element's own: while its context is open the
// spread callback takes every point and the point-matrix chain is set aside, so a checksum taken
// inside another pick (or inside a matrix-placed enumeration) is the same as one taken alone, and
// the enclosing context sees none of its points.
class cContextPickHost final : public cPickHost {
public:
  void SetPickElement(cAtom *element) override
  {
    if (PickContext *c = InnermostPickContext())
      c->currentElement = element;
  }
  // On false nothing was stored in spreads, so only a true answer may be followed by
  // PopSpreadContext; otherwise that call would close an enclosing measure.
  bool PushSpreadContext() override
  {
    const cGlProjection none; // the spread callback projects nothing
    // Saved before the push, because a push at depth 0 overwrites PickCallback.
    const PickCallbackFn enclosingCallback = PickCallback;
    const cPickToken token = PushPickContext(0, 0, SpreadPointCallback, &none);
    if (!token.Open())
      return false;
    spreads.push_back({token, enclosingCallback, CurrentPointMatrix});
    // A nested push leaves the outer callback in place, so the spread callback has to be set by
    // hand.
    PickCallback = SpreadPointCallback;
    CurrentPointMatrix = nullptr;
    return true;
  }
  // Answers kNoPickValue when no point arrived and 0 when just one did.
  double PopSpreadContext() override
  {
    if (spreads.empty())
      return kNoPickValue;
    const Spread spread = spreads.back();
    spreads.pop_back();
    const double value = PickContexts[spread.token.Level() - 1].bestValue;
    // Closing the outermost context has already cleared the callback, so it is put back only while
    // an enclosing pick is still open.
    if (PopPickContext(spread.token) && PickDepth > 0)
      PickCallback = spread.enclosingCallback;
    CurrentPointMatrix = spread.pointMatrix;
    return value;
  }

private:
  struct Spread {
    cPickToken token;
    PickCallbackFn enclosingCallback;
    PointMatrixNode *pointMatrix;
  };
  std::vector<Spread> spreads; // at most kMaxPickDepth
};

cContextPickHost contextPickHost;

} // namespace

void InstallPickContextHost() { SetPickHost(&contextPickHost); }

namespace {
// Moves only on a successful push or pop; refused ones leave it alone.
uint64_t g_pickChanges = 0;
} // namespace

PickContext *InnermostPickContext() { return PickDepth > 0 ? &PickContexts[PickDepth - 1] : nullptr; }

uint64_t PickContextChanges() { return g_pickChanges; }

cPickToken PushPickContext(float x, float y, PickCallbackFn callback, const cGlProjection *projection)
{
  if (PickDepth >= kMaxPickDepth)
    return cPickToken();
  if (!PickHost())
    InstallPickContextHost();
  if (PickDepth == 0)
    PickCallback = callback;
  PickContext &c = PickContexts[PickDepth];
  // Slots are reused, so without this reset an earlier pick's bestValue would still compete with
  // the new points.
  c = PickContext();
  c.windowX = x;
  c.windowY = y;
  if (projection) {
    c.projection = *projection;
  } else if (mdlt::GlContextIsCurrent()) {
    c.projection.Capture();
  } else {
    const int32_t unit[4] = {0, 0, 1, 1};
    const cMatrix3D identity;
    c.projection.Capture(identity.m, identity.m, unit);
  }
  const int32_t *vp = c.projection.viewport;
  // Maps window pixels to -1..1: in an 800 x 600 viewport at the origin, (600, 150) gives (0.5,
  // -0.5). A zero-sized viewport gives 0 instead of a division by zero.
  c.ndcX = vp[2] != 0 ? 2 * (x - vp[0]) / vp[2] - 1 : 0;
  c.ndcY = vp[3] != 0 ? 2 * (y - vp[1]) / vp[3] - 1 : 0;
  ++PickDepth;
  ++g_pickChanges;
  return cPickToken(PickDepth);
}

bool PopPickContext(cPickToken token)
{
  if (!token.Open())
    return true; // the push was refused: there is nothing of the caller's to close
  if (token.Level() != PickDepth) {
    TracePrintf("PopPickContext: context %d closed while %d are open; nothing closed\n", int(token.Level()),
                int(PickDepth));
    return false;
  }
  --PickDepth;
  ++g_pickChanges;
  if (PickDepth == 0)
    PickCallback = nullptr;
  return true;
}

bool EmitPickPoint(float x, float y, float z, uint32_t word)
{
  if (PickDepth <= 0 || !PickCallback)
    return false;
  if (CurrentPointMatrix) {
    const double *m = CurrentPointMatrix->matrix.m;
    // Translation sits in m[12] to m[14]. All three sums are finished before x, y and z are
    // overwritten, since each one reads the original values.
    const double px = x * m[0] + y * m[4] + z * m[8] + m[12];
    const double py = x * m[1] + y * m[5] + z * m[9] + m[13];
    const double pz = x * m[2] + y * m[6] + z * m[10] + m[14];
    x = float(px);
    y = float(py);
    z = float(pz);
  }
  return PickCallback(x, y, z, word);
}

bool NearestPointCallback(float x, float y, float z, uint32_t)
{
  PickContext *c = InnermostPickContext();
  if (!c)
    return true;
  const double *m = c->projection.clip.m;
  const double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
  const double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
  const double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  if (w == 0)
    return true;
  // Depth plays no part, only the x and y offsets. Device units stretch with the viewport: at 800
  // x 600 one pixel counts 0.0025 across but about 0.0033 upwards.
  const double dx = double(float(cx / w)) - c->ndcX;
  const double dy = double(float(cy / w)) - c->ndcY;
  const double d = std::sqrt(dx * dx + dy * dy);
  if (d < c->bestValue) {
    c->bestElement = c->currentElement;
    c->bestPoint[0] = x;
    c->bestPoint[1] = y;
    c->bestPoint[2] = z;
    c->bestValue = d;
  }
  return true;
}

bool SpreadPointCallback(float x, float y, float z, uint32_t)
{
  PickContext *c = InnermostPickContext();
  if (!c)
    return true;
  // The sentinel doubles as the "no point yet" mark. The first point becomes the reference, so the
  // sum depends on which point comes first: (0,0,0), (3,0,0), (0,4,0) give 9 + 16 = 25.
  if (c->bestValue == kNoPickValue) {
    c->bestValue = 0;
    c->bestPoint[0] = x;
    c->bestPoint[1] = y;
    c->bestPoint[2] = z;
    return true;
  }
  const float dx = x - c->bestPoint[0], dy = y - c->bestPoint[1], dz = z - c->bestPoint[2];
  c->bestValue += dx * dx + dy * dy + dz * dz;
  c->bestElement = c->currentElement;
  return true;
}

// ---- point-matrix chain --------------------------------------------------------------------------

void PushPointMatrix(const cMatrix3D &elementMatrix)
{
  auto *node = new PointMatrixNode;
  node->matrix = elementMatrix;
  // Each node holds the whole product down to the chain's root, so EmitPickPoint needs to apply
  // only the innermost one.
  if (CurrentPointMatrix)
    Matrix3DMultiply(node->matrix, CurrentPointMatrix->matrix);
  node->previous = CurrentPointMatrix;
  CurrentPointMatrix = node;
}

void PopPointMatrix()
{
  if (!CurrentPointMatrix) {
    TracePrintf("PopPointMatrix: the point-matrix chain is empty\n");
    return;
  }
  PointMatrixNode *node = CurrentPointMatrix;
  CurrentPointMatrix = node->previous;
  delete node;
}

// ---- selection hits ------------------------------------------------------------------------------

void SortSelectionHits(uint32_t *hits, int32_t count)
{
  if (!hits || count < 2)
    return;
  auto *records = reinterpret_cast<SelectionHit *>(hits);
  // Adding as floats avoids the wrap-around of a 32-bit sum. Depths 100 and 300 (key 400) sort
  // before 150 and 260 (key 410); close large depths can round to equal keys.
  auto key = [](const SelectionHit &h) { return float(h.minDepth) + float(h.maxDepth); };
  std::stable_sort(records, records + count,
                   [&](const SelectionHit &a, const SelectionHit &b) { return key(a) < key(b); });
}

// ---- markers and overlays ------------------------------------------------------------------------


void ResetLineStyle()
{
  glDisable(GL_LINE_STIPPLE);
  glColor3f(0, 0, 0);
  const cLineStyle2D &style = LineStyle2D(1);
  SetDashPattern(style.count, style.lengths, 0 /* width */);
}

void DrawDisc2D(double x, double y, double r)
{
  constexpr int kSides = 32;
  glBegin(GL_POLYGON);
  for (int i = 0; i < kSides; ++i) {
    // Steps of 11.25 degrees, counterclockwise from (x + r, y); vertex 8 is (x, y + r).
    const double a = i * (2 * M_PI / kSides);
    glVertex2d(x + r * std::cos(a), y + r * std::sin(a));
  }
  glEnd();
}

void SetContrastColor()
{
  const bool white = ProgramSettings().visiWhiteOnBlack;
  if (CurrentTrap)
    CurrentTrap->SetGrayLevel(white ? 255 : 0);
  if (white)
    glColor3f(1, 1, 1);
  else
    glColor3f(0, 0, 0);
}

void BeginOverlay2D()
{
  if (epoxy_gl_version() >= 14) {
    // Window coordinates bypass both matrices, so nothing has to be saved here.
    glWindowPos3i(0, 0, 0);
    return;
  }
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  // The raster position is stored already transformed, so popping the matrices afterwards does not
  // move it.
  glRasterPos2i(0, 0);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The logic operation stays enabled on return, so the caller has to switch it off when done.
void BeginInvertDrawing()
{
  if (!ProgramSettings().visiXorMode)
    return;
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_COPY_INVERTED);
}

void DrawXorRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int32_t h = viewport[3];

  // Covers the enable flags and depth settings, but not the logic operation mode or the current
  // colour: GL_XOR stays selected and the colour ends up black.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
  // Every pixel passes and no depth is written, so a second identical call touches the same pixels
  // and undoes the first.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_FALSE);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  glDisable(GL_LIGHTING);
  glColor3f(0.4f, 0.5f, 0.6f);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, viewport[2], 0, viewport[3]);

  glBegin(GL_LINE_LOOP);
  // Flips y to count from the bottom: with a height of 600, top 100 becomes 500.
  glVertex2i(left, h - bottom);
  glVertex2i(right, h - bottom);
  glVertex2i(right, h - top);
  glVertex2i(left, h - top);
  glEnd();

  // The projection stack is still selected here, so it is popped first; the function leaves
  // GL_MODELVIEW as the matrix mode.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glColor3f(0, 0, 0);
  // The attribute pop brings back the caller's logic operation flag, so it is turned off
  // explicitly, even if it was on at entry.
  glDisable(GL_COLOR_LOGIC_OP);
}
