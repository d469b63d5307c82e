// Seed streams of the 2D element-stream fuzzing.
#include "Element2DFuzz.h"

#include "cAtomLabel2D.h"
#include "cAtomList.h"
#include "cAtomTable2D.h"
#include "cLogFont.h"
#include "cMemArc.h"

#include <cstring>
#include <memory>

namespace elem2dfuzz {

namespace {

// Builds elements in code and turns them into byte streams from which the fuzzing can start. The
// builders fill in the fields, Record saves an element and closes its stream with a zero int32,
// and Element2DFuzzSeeds gathers the streams. The older text form alone is patched together from
// the bytes of a saved text. Texts put their font into the process-wide cFontTable, so the fonts
// are used first and the table is emptied last.
std::vector<unsigned char> Record(cAtom &element)
{
  cMemArc arc;
  element.Save(arc);
  arc.WriteValue<int32_t>(0);
  return std::vector<unsigned char>(arc.Data(), arc.Data() + arc.Size());
}

cAtomPolyg2D *Polygon()
{
  auto *p = new cAtomPolyg2D;
  p->SetName("poly", true);
  p->fillStyle = 3;
  // Six vertices form the first contour; kVertexContourStart at (4, 4) opens a second one of only
  // two points.
  p->vertices = {{0, 0, 0, 0},   {10, 0, kVertexCurved, 0}, {10, 10, kVertexBezier, 0}, {8, 12, 0, 0},
                 {2, 12, 0, 0},  {0, 10, 0, 0},             {4, 4, kVertexContourStart, 0}, {5, 4, 0, 0}};
  return p;
}

cAtomLine2D *Line()
{
  auto *l = new cAtomLine2D;
  l->SetText("free text");
  l->markerFlags = 3;
  l->lineStyle = 2;
  l->vertices = {{0, 0, 0, 0}, {5, 5, kVertexCurved, 0}, {10, 0, 0, 0}, {20, 0, kVertexPenUp, 0}, {25, 5, 0, 0}};
  return l;
}

cAtomText2D *Text()
{
  auto *t = new cAtomText2D;
  // Two lines split by CR LF, the second ending in a two-byte UTF-8 character.
  t->text = "Line\r\nsecond \xC3\xA9";
  t->flags = 0x102;
  t->matrix = {4, 0, 0, 4, 10, 20};
  auto *font = new cLogFont;
  std::strcpy(font->lfFaceName, "Seed Face");
  font->lfWeight = 700;
  cFontTable::Add(font);
  t->font = font;
  return t;
}

std::unique_ptr<cAtomDim2D> DimensionSeed()
{
  auto d = std::make_unique<cAtomDim2D>();
  d->flags = 0x415;
  d->decimals = 2;
  d->units = "cm";
  d->points = {{0, 0, 0, 0}, {4, 0, 0, 0}, {10, 0, 0, 0}, {10, 5, 0, 0}};
  return d;
}

std::unique_ptr<cAtomArcDim2D> AngularDimensionSeed()
{
  auto a = std::make_unique<cAtomArcDim2D>();
  a->status = 0x40;
  a->sweep = 1.5f;
  a->start = -0.5f;
  a->radius = 2;
  a->centre = {1, 1};
  return a;
}

// A sector, a bitmap with a tiny picture and key colour, and a frame naming a page.
std::vector<std::vector<unsigned char>> PictureAndArcSeeds()
{
  cAtomArc2D arc;
  arc.matrix = {2, 1, -1, 3, 5, 5};
  arc.sweep = 2.5f;
  arc.status = 3;
  cAtomBmp2D bitmap;
  // Two rows of two pixels, three bytes each, with no padding between the rows: 2 x 2 x 3 = 12.
  const uint8_t pixels[12] = {255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0};
  bitmap.image.EncodeRGB(2, 2, pixels, false);
  bitmap.flags = 3;
  cAtom2DView3D frame;
  // Copies the encoded picture, so this must follow EncodeRGB above.
  frame.image.CopyFrom(bitmap.image);
  frame.pageName = "Scene";
  return {Record(arc), Record(bitmap), Record(frame)};
}

} // namespace

std::vector<std::vector<unsigned char>> Element2DFuzzSeeds()
{
  std::vector<std::vector<unsigned char>> seeds;
  std::unique_ptr<cAtom> polygon(Polygon()), line(Line()), text(Text());
  seeds.push_back(Record(*polygon));
  seeds.push_back(Record(*line));
  seeds.push_back(Record(*text));
  // The text in the older form: flags without the top byte, a face hash for the font record.
  std::vector<unsigned char> old = seeds.back();
  // Saved on its own only to learn the header's length. The flags start 13 bytes after it, and 3
  // more reach the highest byte of a little-endian int32; a change of the text record's layout
  // must change these offsets too.
  cMemArc header;
  text->SaveHeader(header);
  old[header.Size() + 13 + 3] = 0; // the top byte of the flags
  // Cuts off the closing zero from Record (4 bytes) and the font record before it (64). The hash
  // and a new closing zero take their place, so this seed ends up 60 bytes shorter than the newer
  // form.
  old.resize(old.size() - 4 - 64);
  const uint32_t hash = static_cast<cAtomText2D *>(text.get())->font->Hash();
  old.insert(old.end(), reinterpret_cast<const unsigned char *>(&hash), reinterpret_cast<const unsigned char *>(&hash) + 4);
  old.insert(old.end(), 4, 0);
  seeds.push_back(std::move(old));
  auto group = std::make_unique<cAtomList>();
  // New elements, because the three built above still belong to their unique_ptrs.
  group->Append(Polygon());
  group->Append(Line());
  group->Append(Text());
  seeds.push_back(Record(*group));
  // A framed label with a disc end, and a table with a header row, highlights and a right column.
  const cVertex2D leader[] = {{0, 0, 0, 0}, {6, 4, 0, 0}, {9, 4, 0, 0}};
  std::unique_ptr<cAtom> label(NewLabel2D(3, leader, "Pump 12", 0x14));
  seeds.push_back(Record(*label));
  auto table = std::make_unique<cAtomTable2D>();
  table->text = "3|-2|\r\n!A|B|\r\nC|D|";
  table->flags = 2;
  seeds.push_back(Record(*table));
  seeds.push_back(Record(*DimensionSeed()));
  seeds.push_back(Record(*AngularDimensionSeed()));
  for (std::vector<unsigned char> &seed : PictureAndArcSeeds())
    seeds.push_back(std::move(seed));
  // Both calls of Text() left a font in the table; emptied here, it does not carry over into the
  // first input.
  cFontTable::Clear();
  return seeds;
}

} // namespace elem2dfuzz
