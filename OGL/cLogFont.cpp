// Fonts: face hash and record, glyph metrics and outline display lists from the matched face, captured outlines and their cache files.
#include "cLogFont.h"

#include "FontFaces.h"
#include "Paths.h"
#include "SharedGlContext.h"
#include "Text1252.h"
#include "TraceOutput.h"
#include "UserMessages.h"
#include "cGlContext.h"
#include "cVirtualArc.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFontRecordTag = 500;
constexpr int32_t kCacheVersion = 2;
// After the outlines: the face the file was made for, so that faces whose names hash alike never
// take each other's outlines (older readers stop before it).
constexpr uint32_t kCacheFaceMark = 0x45434146; // "FACE"

std::optional<fs::path> g_cacheFolder;

// ---- faces --------------------------------------------------------------------------------------

// The open faces, one per face name, italic flag and weight, kept for the run.
mdlt::cFontFace *FaceFor(const LOGFONTA &font)
{
  // The map owns the faces and callers only borrow the pointer. A face that cannot be matched or
  // opened is stored as null, so the search is not repeated during the run. The height is not part
  // of the key: all sizes of a font share one face.
  static std::map<std::tuple<std::string, bool, int>, std::unique_ptr<mdlt::cFontFace>> faces;
  // The name field holds 32 bytes and may fill them without a terminator, hence the bounded
  // length.
  const std::string name = mdlt::Utf8FromCp1252(std::string_view(font.lfFaceName, strnlen(font.lfFaceName, 32)));
  const auto key = std::make_tuple(name, font.lfItalic != 0, int(font.lfWeight));
  auto it = faces.find(key);
  if (it == faces.end()) {
    std::unique_ptr<mdlt::cFontFace> face;
    if (const std::optional<mdlt::cFontFaceMatch> match = mdlt::MatchFontFace(name, font.lfItalic != 0, font.lfWeight))
      face = mdlt::cFontFace::Open(*match);
    it = faces.emplace(key, std::move(face)).first;
  }
  return it->second.get();
}

// The Unicode code point of a Windows-1252 character code.
uint32_t CodePoint(int code)
{
  const std::string utf8 = mdlt::Utf8FromCp1252(std::string(1, char(code)));
  const auto b = [&](size_t i) { return uint32_t(uint8_t(utf8[i])); };
  if (utf8.size() == 1)
    return b(0);
  if (utf8.size() == 2)
    return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
  // Example: code 0x80 is the euro sign, E2 82 AC in UTF-8. The payload bits 2, 2 and 0x2C combine
  // to 0x20AC.
  if (utf8.size() == 3)
    return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  return uint32_t(code);
}

struct Pt {
  float x, y;
};

// Flattens one glyph into contours: quadratic and cubic pieces sampled at t = 0.25, 0.5, 0.75, 1.
std::vector<std::vector<Pt>> Flatten(const mdlt::cGlyphOutline &glyph)
{
  std::vector<std::vector<Pt>> contours;
  int begin = 0;
  for (const int end : glyph.contourEnds) {
    const int n = end - begin + 1;
    // A contour of fewer than two points, or one that ends beyond the point array, is skipped.
    // begin must still move on, because the next contour starts right after this end.
    if (n < 2 || end >= int(glyph.points.size())) {
      begin = end + 1;
      continue;
    }
    // Indices wrap around the contour in both directions: in a contour of 5 points, P(5) is point
    // 0 and P(-1) is point 4. The walk can thus look past the last point without special cases.
    const auto P = [&](int i) { return glyph.points[size_t(begin + ((i % n) + n) % n)]; };
    // Start on an on-curve point; a contour of conic points only starts between two of them.
    int start = -1;
    for (int i = 0; i < n; ++i)
      if (P(i).tag == mdlt::cGlyphOutline::kOnCurve) {
        start = i;
        break;
      }
    std::vector<Pt> out;
    Pt pen;
    if (start >= 0)
      pen = {P(start).x, P(start).y};
    else
      pen = {(P(n - 1).x + P(0).x) / 2, (P(n - 1).y + P(0).y) / 2}, start = -1;
    const Pt first = pen;
    out.push_back(pen);
    const auto quad = [&](Pt c, Pt e) {
      // The samples leave out t = 0, as the pen position is already in the output, and end with t
      // = 1, which is the end point itself. The pen may move only after the loop, since all four
      // samples start from its old place.
      for (const float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        const float u = 1 - t;
        out.push_back({u * u * pen.x + 2 * u * t * c.x + t * t * e.x, u * u * pen.y + 2 * u * t * c.y + t * t * e.y});
      }
      pen = e;
    };
    const auto cubic = [&](Pt c1, Pt c2, Pt e) {
      for (const float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        const float u = 1 - t;
        const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        out.push_back({a * pen.x + b * c1.x + c * c2.x + d * e.x, a * pen.y + b * c1.y + c * c2.y + d * e.y});
      }
      pen = e;
    };
    const int from = start >= 0 ? start + 1 : 0;
    // With an on-curve start the last index wraps to the start point, so the closing segment,
    // straight or curved, is walked like the others.
    const int to = start >= 0 ? start + n : n; // back to the start point
    for (int i = from; i <= to;) {
      const auto p = P(i);
      const Pt here{p.x, p.y};
      if (i == to && start < 0) { // the synthetic start closes a conic-only contour
        quad(Pt{P(i - 1).x, P(i - 1).y}, first);
        break;
      }
      if (p.tag == mdlt::cGlyphOutline::kOnCurve) {
        out.push_back(here);
        pen = here;
        ++i;
      } else if (p.tag == mdlt::cGlyphOutline::kConic) {
        const auto q = P(i + 1);
        if (i + 1 > to) {
          quad(here, first);
          break;
        }
        if (q.tag == mdlt::cGlyphOutline::kOnCurve) {
          quad(here, {q.x, q.y});
          i += 2;
        } else {
          // Two conic points in a row imply an on-curve point halfway between them: controls (0,0)
          // and (2,4) meet at (1,2). The index moves by one only, because the second control still
          // has its own curve to make.
          quad(here, {(p.x + q.x) / 2, (p.y + q.y) / 2});
          ++i;
        }
      } else {
        // What remains is a cubic piece: two control points and an end point. The end may be the
        // wrapped start point, and all three are used up at once.
        const auto c2 = P(i + 1), e = P(i + 2);
        cubic(here, {c2.x, c2.y}, {e.x, e.y});
        i += 3;
      }
    }
    // The walk ends on the start point again: the contour closes by itself.
    if (out.size() > 1 && std::fabs(out.back().x - first.x) < 1e-7f && std::fabs(out.back().y - first.y) < 1e-7f)
      out.pop_back();
    // Fewer than two points left make no edge, so such a contour is dropped and callers get none
    // of that kind.
    if (out.size() >= 2)
      contours.push_back(std::move(out));
    begin = end + 1;
  }
  return contours;
}

// ---- tessellation into display lists ------------------------------------------------------------

std::deque<std::array<double, 3>> g_tessVertices; // alive until each glyph's list is closed

// The primitives of the glyph being tessellated, kept beside its list.
std::vector<cLogFont::GlyphPrimitive> *g_tessPrimitives = nullptr;

// The callbacks do two jobs at once: they issue the GL calls that go into the open display list
// and record the same primitives for CallLists, which replays them in the selection and feedback
// modes.
void APIENTRY TessBegin(GLenum kind)
{
  glBegin(kind);
  if (g_tessPrimitives)
    g_tessPrimitives->push_back({kind, {}});
}
// The data is the pointer given as the last argument of gluTessVertex, or the one TessCombine
// handed out; both point at three doubles in g_tessVertices.
void APIENTRY TessVertex(void *data)
{
  const double *v = static_cast<const double *>(data);
  glVertex3dv(v);
  if (g_tessPrimitives && !g_tessPrimitives->empty())
    g_tessPrimitives->back().xy.insert(g_tessPrimitives->back().xy.end(), {float(v[0]), float(v[1])});
}
void APIENTRY TessEnd() { glEnd(); }
void APIENTRY TessCombine(GLdouble coords[3], void *[4], GLfloat[4], void **out)
{
  // The tessellator asks for a new vertex where edges cross and keeps the pointer until the
  // polygon ends. Appending to a deque leaves the addresses of older elements valid; a vector
  // could move them and break pointers already given out.
  g_tessVertices.push_back({coords[0], coords[1], coords[2]});
  *out = g_tessVertices.back().data();
}
void APIENTRY TessError(GLenum) {}

// Face names compare as the hash does: ASCII letters without regard to case.
bool SameFaceName(const char *a, const char *b)
{
  // The comparison stops at a shared terminator, so bytes behind it do not count. Two names that
  // fill all 32 bytes without one are equal when every byte matches.
  for (size_t i = 0; i < 32; ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i]))
      return false;
    if (a[i] == 0)
      return true;
  }
  return true;
}

} // namespace

// ---- cache folder -------------------------------------------------------------------------------

const fs::path &FontCacheFolder()
{
  // The user's cache: the program folder is never written (an installed one cannot be).
  if (!g_cacheFolder)
    g_cacheFolder = mdlt::UserCacheDir() / "fontcache";
  return *g_cacheFolder;
}

void SetFontCacheFolder(const fs::path &folder)
{
  if (folder.empty())
    g_cacheFolder.reset();
  else
    g_cacheFolder = folder;
}

// ---- hash and record ----------------------------------------------------------------------------

uint32_t cLogFont::HashOf(const char *faceName, bool italic)
{
  const size_t n = strnlen(faceName, 32);
  uint32_t h = static_cast<uint32_t>(n);
  for (size_t i = 0; i < n; ++i) {
    // The byte is sign-extended, so codes above 0x7F enter as negative numbers. Cache file names
    // come from this hash, and a change here would orphan the files already written.
    const int32_t c = static_cast<int8_t>(faceName[i]);
    // Worked through for "A": the length gives 1, rotated by 5 that is 32; 65 | 0x20 is 97, less
    // 63 is 34; 32 ^ 34 gives 2, the same as for "a". The bit also merges non-letters such as "["
    // and "{", which SameFaceName tells apart.
    h = std::rotl(h, 5) ^ static_cast<uint32_t>((c | 0x20) - 63);
  }
  return italic ? ~h : h;
}

uint32_t cLogFont::Hash() const { return HashOf(lfFaceName, lfItalic != 0); }

bool cLogFont::Save(cVirtualArc &arc) const
{
  // The reference narrows the object to its plain font description, so that address and size cover
  // the record alone and none of the members added by this class.
  const LOGFONTA &base = *this;
  return arc.WriteValue(kFontRecordTag) && arc.Write(&base, sizeof base);
}

bool cLogFont::Load(cVirtualArc &arc)
{
  int32_t tag = 0; // written always, not checked
  // Both reads go into locals first; a failed one leaves the font as it was.
  LOGFONTA record;
  if (!arc.ReadValue(tag) || !arc.Read(&record, sizeof record))
    return false;
  record.lfFaceName[31] = 0; // a record from outside may lack its terminator
  // Metrics, lists and outlines made earlier are not rebuilt for the new description, so a record
  // should be loaded before any of them is asked for.
  static_cast<LOGFONTA &>(*this) = record;
  return true;
}

// ---- metrics and lists --------------------------------------------------------------------------

bool cLogFont::LoadMetrics()
{
  if (metricsLoaded)
    return true;
  mdlt::cFontFace *face = FaceFor(*this);
  if (!face)
    return false;
  const float ascent = face->Ascent(), descent = face->Descent();
  // The descent counts as a positive size here: an ascent of 0.9 and a descent of 0.3 give 0.25.
  // The fixed value stands in when the sum is not positive and would make the division
  // meaningless.
  descentRatio = ascent + descent > 0 ? descent / (ascent + descent) : 0.2f;
  for (int c = 0; c < 256; ++c) {
    mdlt::cGlyphOutline glyph;
    // A character without a glyph keeps its metrics, zeros in a new font, so it does not advance
    // the pen.
    if (!face->Glyph(CodePoint(c), glyph))
      continue;
    GlyphMetrics &m = metrics[size_t(c)];
    m.blackBoxX = glyph.maxX - glyph.minX;
    m.blackBoxY = glyph.maxY - glyph.minY;
    m.originX = glyph.minX;
    m.originY = glyph.maxY;
    m.cellIncX = glyph.advanceX;
    m.cellIncY = 0;
  }
  metricsLoaded = true;
  return true;
}

namespace {

// Tessellates the 256 glyphs of the face into a fresh block of lists in the current context; 0
// when the block or the tessellator cannot be had.
GLuint BuildGlyphLists(mdlt::cFontFace &face, const std::array<GlyphMetrics, 256> &metrics,
                       std::array<std::vector<cLogFont::GlyphPrimitive>, 256> &primitives)
{
  // The block must be contiguous: character c has list base + c, which is what lets CallLists pass
  // the text bytes straight to glCallLists.
  const GLuint base = glGenLists(256);
  if (base == 0)
    return 0;
  GLUtesselator *tess = gluNewTess();
  if (!tess) {
    glDeleteLists(base, 256);
    return 0;
  }
  gluTessCallback(tess, GLU_TESS_BEGIN, reinterpret_cast<void(APIENTRY *)()>(TessBegin));
  gluTessCallback(tess, GLU_TESS_VERTEX, reinterpret_cast<void(APIENTRY *)()>(TessVertex));
  gluTessCallback(tess, GLU_TESS_END, reinterpret_cast<void(APIENTRY *)()>(TessEnd));
  gluTessCallback(tess, GLU_TESS_COMBINE, reinterpret_cast<void(APIENTRY *)()>(TessCombine));
  gluTessCallback(tess, GLU_TESS_ERROR, reinterpret_cast<void(APIENTRY *)()>(TessError));
  // With the nonzero rule, overlapping contours of the same direction stay filled, while one
  // running the opposite way cuts a hole. The fixed normal on the next line spares GLU from
  // working out the plane and keeps the orientation the same for all glyphs.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  gluTessNormal(tess, 0, 0, 1);
  for (int c = 0; c < 256; ++c) {
    mdlt::cGlyphOutline glyph;
    const bool have = face.Glyph(CodePoint(c), glyph);
    // A list is made even for a character without a glyph, so that calling it is harmless and its
    // advance, if it has one, still applies.
    glNewList(base + GLuint(c), GL_COMPILE);
    primitives[size_t(c)].clear();
    g_tessPrimitives = &primitives[size_t(c)];
    // Codes up to the space draw nothing; their lists hold only the advance.
    if (have && c > 32) {
      glNormal3f(0, 0, 1);
      g_tessVertices.clear();
      gluTessBeginPolygon(tess, nullptr);
      for (const std::vector<Pt> &contour : Flatten(glyph)) {
        gluTessBeginContour(tess);
        for (const Pt &p : contour) {
          // Each point is stored before it is handed over, because GLU gets the address twice: as
          // the position and as the data that comes back in TessVertex.
          g_tessVertices.push_back({p.x, p.y, 0});
          gluTessVertex(tess, g_tessVertices.back().data(), g_tessVertices.back().data());
        }
        gluTessEndContour(tess);
      }
      gluTessEndPolygon(tess);
    }
    g_tessPrimitives = nullptr;
    // The advance is part of the list, so a run of lists moves the modelview matrix along the
    // line. It reads the metrics, which must therefore be loaded before the lists are built.
    glTranslatef(metrics[size_t(c)].cellIncX, metrics[size_t(c)].cellIncY, 0);
    glEndList();
  }
  gluDeleteTess(tess);
  g_tessVertices.clear();
  return base;
}

// The lists of one font in the current context, with the one box per run that tells that a font
// could not be turned into lists.
GLuint BuildOrReport(mdlt::cFontFace &face, const std::array<GlyphMetrics, 256> &metrics,
                     std::array<std::vector<cLogFont::GlyphPrimitive>, 256> &primitives)
{
  const GLuint base = BuildGlyphLists(face, metrics, primitives);
  if (base == 0) {
    static bool shown = false;
    if (!shown) {
      shown = true;
      char text[32];
      std::snprintf(text, sizeof text, "error font %d", int(glGetError()));
      ShowErrorBox(text, "error");
    }
  }
  return base;
}

} // namespace

uint32_t cLogFont::OutlineLists()
{
  if (listBase != 0)
    return listBase;
  // The height is changed in the record itself, so a later Save writes it too. Neither the hash
  // nor the choice of face depends on it.
  lfHeight = -18;
  mdlt::cFontFace *face = FaceFor(*this);
  if (!face || !LoadMetrics())
    return 0;
  if (mdlt::cGlRenderContext *shared = SharedGlContext()) {
    // Built where every page sees them; the caller's context, drawing mode and attributes come back.
    cGlContext keep;
    if (!shared->MakeCurrent())
      return 0;
    listBase = BuildOrReport(*face, metrics, glyphPrimitives);
    return listBase;
  }
  // No shared context yet (before the main window, batch work, tests): every context of the back
  // end shares its objects, so the current one serves. Without one nothing can be built.
  if (!mdlt::GlContextIsCurrent())
    return 0;
  listBase = BuildOrReport(*face, metrics, glyphPrimitives);
  return listBase;
}

void cLogFont::DeleteLists()
{
  if (listBase != 0)
    glDeleteLists(listBase, 256);
  // Zero makes the next OutlineLists build afresh. The recorded primitives stay until that build
  // replaces them.
  listBase = 0;
}

// The lists must have been built: DrawText makes sure of it through OutlineLists. The matrix is
// left at the end of the text, so callers that need the old position save it themselves.
bool cLogFont::CallLists(const std::string &text)
{
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  if (mode == GL_RENDER) {
    glListBase(listBase);
    // Unsigned bytes keep the codes above 127 positive: 0xE9 calls list listBase + 233. The text
    // must be in Windows-1252, one byte per character.
    glCallLists(GLsizei(text.size()), GL_UNSIGNED_BYTE, text.data());
  } else {
    for (const char ch : text) {
      const size_t c = uint8_t(ch);
      if (!glyphPrimitives[c].empty())
        glNormal3f(0, 0, 1);
      for (const GlyphPrimitive &p : glyphPrimitives[c]) {
        glBegin(p.kind);
        for (size_t i = 0; i + 1 < p.xy.size(); i += 2)
          glVertex2f(p.xy[i], p.xy[i + 1]);
        glEnd();
      }
      // The same step as at the end of each list, so glyphs picked in the selection mode lie where
      // they are drawn.
      glTranslatef(metrics[c].cellIncX, metrics[c].cellIncY, 0);
    }
  }
  glFrontFace(GL_CCW);
  return true;
}

namespace {

struct TextLine {
  std::string text;
  float width = 0;
};

// Lines end at CR; a LF right after a CR is skipped.
std::vector<TextLine> SplitLines(const std::string &text, const std::array<GlyphMetrics, 256> &metrics, size_t maxLines)
{
  // There is one line from the start, so an empty text yields a single empty line and callers may
  // rely on at least one.
  std::vector<TextLine> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == '\r') {
      // At the limit the text from this CR on is dropped. A LF without a CR before it does not end
      // a line; it is kept as a character with its own advance.
      if (lines.size() >= maxLines)
        break;
      lines.emplace_back();
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      continue;
    }
    lines.back().text += char(c);
    lines.back().width += metrics[c].cellIncX;
  }
  return lines;
}

} // namespace

int cLogFont::DrawText(const std::string &text, int flags)
{
  if (OutlineLists() == 0)
    return 0;
  const float s = (flags & 0x300) ? 1.2f : 1.0f;
  // Aligned text is cut at 100 lines; otherwise the count is unlimited.
  const std::vector<TextLine> lines = SplitLines(text, metrics, (flags & 3) ? 100 : size_t(-1));
  float widest = 0;
  for (const TextLine &line : lines)
    widest = std::max(widest, line.width);
  // d is the distance from the origin down to the bottom of the current line. With a descent ratio
  // of 0.2 the first baseline lies at 0.2 - 1 = -0.8, and at a spacing of 1.2 the second at 0.2 -
  // 2.2 = -2.0.
  float d = 1;
  for (const TextLine &line : lines) {
    float x = 0;
    // With a widest line of 10 and a line of 4, right alignment shifts by 6 and centring by 3. If
    // both bits are set, right wins.
    if (flags & 3)
      x = (flags & 1) ? widest - line.width : (widest - line.width) * 0.5f;
    // CallLists leaves the matrix moved by the width of the line, so each line starts again from
    // the saved one.
    glPushMatrix();
    glTranslatef(x, descentRatio - d, 0);
    CallLists(line.text);
    glPopMatrix();
    d += (line.text.empty() && (flags & 0x800)) ? s / 2 : s;
  }
  return 1;
}

float cLogFont::TextWidth(const std::string &text)
{
  // Called for the metrics it loads as well; without lists the width is 0, in keeping with
  // DrawText, which then draws nothing.
  if (OutlineLists() == 0)
    return 0;
  const std::string head = text.substr(0, 9999);
  float widest = 0;
  for (const TextLine &line : SplitLines(head, metrics, size_t(-1)))
    widest = std::max(widest, line.width);
  return widest;
}

float TextBlockHeight(const char *text, int flags)
{
  if (!text)
    return 1;
  const float s = (flags & 0x300) ? 1.2f : 1.0f;
  int lines = 1, empty = 0;
  for (const char *p = text; *p; ++p) {
    if (*p != '\r')
      continue;
    ++lines;
    const char *next = p + 1;
    if (*next == '\n')
      ++next;
    // A break followed at once by another CR encloses an empty line. For "a", two CR LF pairs and
    // "b" this gives 3 lines, 1 of them empty; with 0x300 and 0x800 the height is 2 × 1.2 + 1 -
    // 0.6 = 2.8.
    if (*next == '\r')
      ++empty;
  }
  float height = (lines - 1) * s + 1;
  if (flags & 0x800)
    height -= empty * s * 0.5f;
  return height;
}

// ---- captured outlines --------------------------------------------------------------------------

bool cLogFont::CaptureGlyphs()
{
  // The cache comes first, so the face is opened and flattened only when no matching file is
  // found.
  if (captured || ReadCache())
    return true;
  mdlt::cFontFace *face = FaceFor(*this);
  if (!face || !LoadMetrics())
    return false;
  bool traced = false;
  for (int c = 33; c < 256; ++c) {
    outlines[size_t(c)].reset();
    mdlt::cGlyphOutline glyph;
    if (!face->Glyph(CodePoint(c), glyph)) {
      // One message per capture is enough: a font may lack many of these characters, and the rest
      // are still captured.
      if (!traced)
        TracePrintf("Cannot capture glyph char(%d) outline\n", c);
      traced = true;
      continue;
    }
    std::vector<OutlinePoint> points;
    std::vector<std::pair<size_t, size_t>> ranges; // [begin, end) of each contour
    for (const std::vector<Pt> &contour : Flatten(glyph)) {
      // All contours of a glyph go into one array; the ranges remember where each begins and ends,
      // so that neighbours are looked up within the same contour.
      ranges.emplace_back(points.size(), points.size() + contour.size());
      for (size_t i = 0; i < contour.size(); ++i) {
        OutlinePoint p;
        p.x = contour[i].x;
        // Moves the baseline up by the descent, which puts the bottom of the line at y = 0.
        p.y = contour[i].y + descentRatio;
        p.flags = (i == 0 && !points.empty()) ? 1 : 0;
        points.push_back(p);
      }
    }
    // Fewer than three points enclose no area; the character keeps a null outline and is written
    // to the cache with a count of 0.
    if (points.size() < 3)
      continue;
    for (const auto &[b, e] : ranges) // edge normals
      for (size_t i = b; i < e; ++i) {
        const OutlinePoint &n = points[i + 1 < e ? i + 1 : b];
        // The edge turned by 90 degrees to the left: from (0,0) to (2,0) the normal is (0,2),
        // scaled to (0,1). The length test avoids dividing by zero where two points coincide.
        float nx = points[i].y - n.y, ny = n.x - points[i].x;
        const float len = std::sqrt(nx * nx + ny * ny);
        if (len >= 0x1p-23f)
          nx /= len, ny /= len;
        points[i].nx = nx, points[i].ny = ny;
      }
    // The smoothing writes into a copy, because each point needs the unsmoothed normals of both
    // neighbours; in place, the result would depend on the order of the walk.
    std::vector<OutlinePoint> smoothed = points;
    for (const auto &[b, e] : ranges)
      for (size_t i = b; i < e; ++i) {
        const OutlinePoint &prev = points[i > b ? i - 1 : e - 1], &here = points[i], &next = points[i + 1 < e ? i + 1 : b];
        float nx = here.nx, ny = here.ny;
        // The products of unit normals are cosines of the turning angles. Turns of 30 degrees on
        // both sides give 0.87 and are averaged; a corner of 90 degrees on either side gives 0 and
        // keeps its sharp normal.
        if (std::fabs(prev.nx * here.nx + prev.ny * here.ny) > 0.6f &&
            std::fabs(here.nx * next.nx + here.ny * next.ny) > 0.6f) {
          nx = prev.nx + here.nx + next.nx;
          ny = prev.ny + here.ny + next.ny;
          smoothed[i].flags |= 2;
        }
        const float len = std::sqrt(nx * nx + ny * ny);
        if (len >= 0x1p-23f)
          nx /= len, ny /= len;
        smoothed[i].nx = nx, smoothed[i].ny = ny;
      }
    float total = 0;
    for (size_t i = 0; i < smoothed.size(); ++i) {
      // The sum runs on over the gap between one contour's last point and the next one's first,
      // and leaves out the edges that close the contours.
      if (i > 0)
        total += std::hypot(smoothed[i].x - smoothed[i - 1].x, smoothed[i].y - smoothed[i - 1].y);
      smoothed[i].length = total;
    }
    outlines[size_t(c)] = std::make_unique<GlyphOutlinePoints>(std::move(smoothed));
  }
  // Set before WriteCache, which refuses to write otherwise. Its result is not checked: without a
  // file the outlines still serve in memory.
  captured = 1;
  WriteCache();
  return true;
}

fs::path cLogFont::CacheFile() const
{
  char name[16];
  // The hash is printed without leading zeros, so a hash of 2 gives "2.FNC". Eight digits, the
  // ending and the terminator take 13 of the 16 bytes.
  std::snprintf(name, sizeof name, "%0X.FNC", Hash());
  return FontCacheFolder() / name;
}

bool cLogFont::WriteCache() const
{
  if (!captured)
    return false;
  mdlt::CreatePrivateDirs(FontCacheFolder());
  std::ofstream file(CacheFile(), std::ios::binary | std::ios::trunc);
  if (!file)
    return false;
  const auto put = [&](const void *p, size_t n) { file.write(static_cast<const char *>(p), std::streamsize(n)); };
  // Values go out as they lie in memory: version, 256 metrics of 24 bytes, then a count and points
  // for each character from 33 to 255, and last the face. ReadCache reads the same order, so a
  // change of layout needs a new version number.
  put(&kCacheVersion, 4);
  put(metrics.data(), sizeof(GlyphMetrics) * 256);
  for (int c = 33; c < 256; ++c) {
    const GlyphOutlinePoints *o = outlines[size_t(c)].get();
    const int32_t n = o ? int32_t(o->size()) : 0;
    put(&n, 4);
    if (n > 0)
      put(o->data(), sizeof(OutlinePoint) * size_t(n));
  }
  put(&kCacheFaceMark, 4);
  const uint8_t italic = lfItalic ? 1 : 0;
  put(&italic, 1);
  put(lfFaceName, 32);
  file.close();
  return !file.fail();
}

bool cLogFont::ReadCache()
{
  if (captured)
    return true;
  std::ifstream file(CacheFile(), std::ios::binary);
  if (!file)
    return false;
  const auto get = [&](void *p, size_t n) { return bool(file.read(static_cast<char *>(p), std::streamsize(n))); };
  int32_t version = 0;
  // Everything is read into locals and moved into the font only after the last check, so a
  // truncated or foreign file leaves the font unchanged.
  std::array<GlyphMetrics, 256> readMetrics;
  if (!get(&version, 4) || version != kCacheVersion || !get(readMetrics.data(), sizeof(GlyphMetrics) * 256))
    return false;
  std::array<std::unique_ptr<GlyphOutlinePoints>, 256> read;
  for (int c = 33; c < 256; ++c) {
    int32_t n = 0;
    // The limit keeps a damaged count from asking for a huge block; at 24 bytes a point, a million
    // points are 24 MB.
    if (!get(&n, 4) || n > 1000000)
      return false;
    if (n > 0) {
      auto points = std::make_unique<GlyphOutlinePoints>(size_t(n));
      if (!get(points->data(), sizeof(OutlinePoint) * size_t(n)))
        return false;
      read[size_t(c)] = std::move(points);
    }
  }
  uint32_t mark = 0;
  uint8_t italic = 0;
  char face[32] = {};
  if (!get(&mark, 4) || mark != kCacheFaceMark || !get(&italic, 1) || !get(face, 32))
    return false; // a file of another program version or of another face: rebuilt by capturing
  face[31] = 0;
  // Names with equal hashes share one file name, so the stored face decides. Italic is compared as
  // a truth value, since the file holds 0 or 1 and the record may hold another nonzero byte.
  if (bool(italic) != bool(lfItalic) || !SameFaceName(face, lfFaceName))
    return false;
  metrics = readMetrics;
  metricsLoaded = true;
  outlines = std::move(read);
  captured = 1;
  return true;
}
