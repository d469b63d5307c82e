// Face matching with fontconfig and glyph outlines with FreeType (unscaled font units divided by the em size).
#include "FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <mutex>

namespace mdlt {

namespace {

// Finds the installed font file closest to a requested family, slant and weight, and opens it to
// hand out glyph outlines and line metrics in em units. MatchFontFace asks fontconfig through
// MatchOnce, sometimes twice; the file and index it answers go to cFontFace::Open, which opens
// them with the one FreeType library the process shares. Glyph, Ascent and Descent then divide
// font units by the em size stored at opening. Glyph loads into the face's single glyph slot, so
// one face cannot serve two threads at once.
FT_Library SharedLibrary()
{
  // One FreeType library for the process, made on first use and kept until exit.
  static FT_Library library = [] {
    FT_Library made = nullptr;
    // A failed start is kept as null: the static is initialised once, so later calls do not try
    // again.
    if (FT_Init_FreeType(&made) != 0)
      made = nullptr;
    return made;
  }();
  return library;
}

} // namespace

bool LoadFontConfiguration()
{
  static std::once_flag once;
  static bool ready = false;
  // Concurrent first callers wait here until FcInit has returned, so ready is read only after it
  // was written. A failure also stays for the life of the process.
  std::call_once(once, [] { ready = FcInit() == FcTrue; });
  return ready;
}

namespace {

std::optional<cFontFaceMatch> MatchOnce(std::string_view family, bool italic, int weight)
{
  if (!LoadFontConfiguration())
    return std::nullopt;
  FcPattern *pattern = FcPatternCreate();
  if (!pattern)
    return std::nullopt;
  // The copy gives fontconfig the null-terminated string it needs, which a string_view does not
  // promise.
  const std::string name(family.empty() ? std::string_view("sans-serif") : family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Windows weights run 0..1000 (400 regular, 700 bold); 0 means "don't care".
  if (weight > 0)
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight > 1000 ? 1000 : weight));
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  // The configuration's aliases and rules go in first, then the defaults fill what is still unset;
  // FcFontMatch expects both to have been done.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found)
    return std::nullopt;
  std::optional<cFontFaceMatch> match;
  FcChar8 *file = nullptr;
  // The strings read here belong to the found pattern, so they are copied into the match before
  // the pattern is destroyed.
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    match.emplace();
    match->file = reinterpret_cast<const char *>(file);
    int index = 0;
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
      match->index = index;
    FcChar8 *foundFamily = nullptr;
    if (FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch && foundFamily)
      match->family = reinterpret_cast<const char *>(foundFamily);
  }
  FcPatternDestroy(found);
  return match;
}

bool SameFamily(std::string_view a, std::string_view b)
{
  // Folds ASCII letters only, independent of the locale: "ARIAL" equals "Arial", while other bytes
  // must be identical.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace

std::optional<cFontFaceMatch> MatchFontFace(std::string_view family, bool italic, int weight)
{
  // Weight 0 and weights from 400 up keep this first answer, and so does a light weight whose
  // second search finds nothing.
  std::optional<cFontFaceMatch> match = MatchOnce(family, italic, weight);
  // A light weight of a family that is not installed takes the regular face of the family standing
  // in for it. Windows gives the named family's nearest face, and the families documents name
  // (the default text's "Arial Narrow" at weight 100 among them) have no light faces: a stand-in's
  // hairline face would draw stems far thinner than the document's, which break up at normal zoom.
  if (match && weight > 0 && weight < 400 && !family.empty() && !SameFamily(match->family, family))
    if (std::optional<cFontFaceMatch> regular = MatchOnce(family, italic, 400))
      return regular;
  return match;
}

struct cFontFace::Impl {
  FT_Face face = nullptr;
  float unitsPerEm = 1;
};

cFontFace::~cFontFace()
{
  // The face is released here because Impl holds it as a plain FreeType handle that nothing else
  // frees.
  if (impl && impl->face)
    FT_Done_Face(impl->face);
}

std::unique_ptr<cFontFace> cFontFace::Open(const cFontFaceMatch &match, std::string *error)
{
  FT_Library library = SharedLibrary();
  if (!library) {
    if (error)
      *error = "FreeType could not be started";
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0 || !face) {
    if (error)
      *error = "cannot open font file " + match.file;
    return nullptr;
  }
  // Bitmap-only fonts have no outlines to give, and an em size of zero would later be a divisor.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    if (error)
      *error = "not an outline font: " + match.file;
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it. Once stored in impl, the face is
  // released by the destructor.
  std::unique_ptr<cFontFace> out(new cFontFace);
  out->impl = std::make_unique<Impl>();
  out->impl->face = face;
  out->impl->unitsPerEm = static_cast<float>(face->units_per_EM);
  return out;
}

bool cFontFace::HasGlyph(uint32_t codePoint) const { return FT_Get_Char_Index(impl->face, codePoint) != 0; }

bool cFontFace::Glyph(uint32_t codePoint, cGlyphOutline &out) const
{
  out = {};
  FT_Face face = impl->face;
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  // Without scaling the coordinates stay in font units, so no character size has to be set on the
  // face first.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return false;
  // With 2048 units per em, a point at x = 1024 comes out as 0.5.
  const float k = 1.0f / impl->unitsPerEm;
  const FT_Outline &outline = face->glyph->outline;
  out.points.reserve(size_t(outline.n_points));
  for (int i = 0; i < outline.n_points; ++i) {
    const char tag = FT_CURVE_TAG(outline.tags[i]);
    out.points.push_back({outline.points[i].x * k, outline.points[i].y * k,
                          tag == FT_CURVE_TAG_ON      ? cGlyphOutline::kOnCurve
                          : tag == FT_CURVE_TAG_CONIC ? cGlyphOutline::kConic
                                                      : cGlyphOutline::kCubic});
  }
  for (int c = 0; c < outline.n_contours; ++c)
    out.contourEnds.push_back(outline.contours[c]);
  out.advanceX = face->glyph->metrics.horiAdvance * k;
  // An empty glyph such as a space keeps its zero box but still has its advance. The control box
  // also encloses off-curve points, so it can be larger than the drawn shape.
  if (outline.n_points > 0) {
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    out.minX = box.xMin * k;
    out.minY = box.yMin * k;
    out.maxX = box.xMax * k;
    out.maxY = box.yMax * k;
  }
  return true;
}

float cFontFace::Ascent() const
{
  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(impl->face, FT_SFNT_OS2));
  // A missing OS/2 table or a zero value falls back to the face's own ascender. For example, 1854
  // units in a 2048 em give about 0.905.
  const float units = os2 && os2->usWinAscent ? float(os2->usWinAscent) : float(impl->face->ascender);
  return units / impl->unitsPerEm;
}

float cFontFace::Descent() const
{
  const auto *os2 = static_cast<const TT_OS2 *>(FT_Get_Sfnt_Table(impl->face, FT_SFNT_OS2));
  // FreeType's descender is negative below the baseline while usWinDescent counts downwards as
  // positive, hence the changed sign in the fallback.
  const float units = os2 && os2->usWinDescent ? float(os2->usWinDescent) : float(-impl->face->descender);
  return units / impl->unitsPerEm;
}

} // namespace mdlt
