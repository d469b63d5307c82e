// Records of the 2D kinds: round trips through the element stream, damaged and truncated records,
// counts larger than the record, and the two forms of the text's font.
#include "Element2DTestSupport.h"

#include "AtomStream.h"
#include "cColor3D.h"

#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using namespace elem2dtest;

namespace {

class Element2DRecords : public Element2DTest {};

// Fills the fields that polygon and polyline share. Neighbouring values differ, so a load that
// swaps or drops one of them fails the round trip.
void SetLineStyleFields(cAtomNonFilled2D &e)
{
  e.SetName("part", true);
  e.classWord = 0x21;
  e.roty = 0.75;
  e.SetText("free text");
  e.lineColor.Rgba() = {1, 2, 3, 4};
  e.lineStyle = 2;
  e.lineWidth = 7;
}

// Two contours: a square with one curved corner, then a pair of vertices begun by
// kVertexContourStart. Other tests lean on this data: the total must stay six, because the count
// is located from the record's end, and vertex 1 must stay (10, 0) with kVertexCurved.
std::unique_ptr<cAtom> Polygon()
{
  auto p = std::make_unique<cAtomPolyg2D>();
  SetLineStyleFields(*p);
  p->fillColor.Rgba() = {5, 6, 7, 8};
  p->fillStyle = 4;
  p->vertices = {V(0, 0), V(10, 0, kVertexCurved), V(10, 10), V(0, 10), V(3, 3, kVertexContourStart), V(4, 3)};
  return p;
}

std::unique_ptr<cAtom> EmptyPolygon()
{
  // With no vertices the record ends at its count, so nothing follows a count of zero.
  auto p = std::make_unique<cAtomPolyg2D>();
  p->fillStyle = 7;
  return p;
}

// Also six vertices, for the same count arithmetic as Polygon; vertex 1 must stay (2, 5) with
// kVertexBezier.
std::unique_ptr<cAtom> Polyline()
{
  auto l = std::make_unique<cAtomLine2D>();
  SetLineStyleFields(*l);
  l->markerFlags = 5;
  l->vertices = {V(1, 1), V(2, 5, kVertexBezier), V(3, 5), V(4, 1), V(9, 9, kVertexPenUp), V(8, 8)};
  return l;
}

std::unique_ptr<cAtom> Text()
{
  auto t = std::make_unique<cAtomText2D>();
  t->SetName("label", true);
  t->text = "Ab\r\nçé";
  // The top byte is left clear, since saving uses bit 0x1000000 of this field for itself.
  t->flags = 0x102;
  t->color.Rgba() = {9, 8, 7, 6};
  t->color.SetTextureId(12);
  t->color.SetTexFactor(0.5f);
  t->matrix = {2, 1, -1, 2, 30, 40};
  return t;
}

std::unique_ptr<cAtom> EmptyText() { return std::make_unique<cAtomText2D>(); }

// Holds a factory rather than an element, so each test gets a fresh one it may change.
struct RecordCase {
  const char *name;
  std::function<std::unique_ptr<cAtom>()> make;
};
const RecordCase kRecordCases[] = {
    {"polygon", Polygon}, {"polygon without vertices", EmptyPolygon}, {"polyline", Polyline},
    {"text", Text},       {"text without text", EmptyText},
};

// Goes through ReadAtom, which takes the type id from the stream and creates the element. The
// result is null when the record is refused; otherwise the caller owns it.
std::unique_ptr<cAtom> Read(const std::vector<uint8_t> &bytes)
{
  cMemArc arc(bytes.data(), uint32_t(bytes.size()));
  return std::unique_ptr<cAtom>(ReadAtom(arc));
}

} // namespace

TEST_F(Element2DRecords, EveryKindReadsBackToTheSameRecordAndFields)
{
  for (const RecordCase &c : kRecordCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<cAtom> original = c.make();
    const std::vector<uint8_t> bytes = SaveBytes(*original);
    std::unique_ptr<cAtom> copy = Read(bytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->TypeId(), original->TypeId());
    // Comparing the saved bytes also covers stored fields that have no check of their own below,
    // such as classWord and the text's matrix. It holds only while the vertex ids are zero,
    // because loading clears them.
    EXPECT_EQ(SaveBytes(*copy), bytes);
    EXPECT_STREQ(copy->Name(), original->Name());
    EXPECT_STREQ(copy->Text(), original->Text());
    EXPECT_EQ(copy->roty, original->roty);
    auto *a = dynamic_cast<cAtom2D *>(original.get());
    auto *b = dynamic_cast<cAtom2D *>(copy.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->GetLineColor()->Rgba(), a->GetLineColor()->Rgba());
    EXPECT_EQ(b->GetFillColor()->Rgba(), a->GetFillColor()->Rgba());
    EXPECT_EQ(b->GetLineStyle(), a->GetLineStyle());
    EXPECT_EQ(b->GetFillStyle(), a->GetFillStyle());
    EXPECT_EQ(b->GetLineWidth(), a->GetLineWidth());
    EXPECT_EQ(copy->VertexCount(), original->VertexCount());
  }
}

TEST_F(Element2DRecords, PolygonRecordHasTheStoredLayout)
{
  cAtomPolyg2D p;
  p.lineColor.Rgba() = {1, 2, 3, 4};
  p.lineStyle = 2;
  p.lineWidth = 7;
  p.fillColor.Rgba() = {5, 6, 7, 8};
  p.fillStyle = 4;
  p.vertices = {V(1.5f, -2, kVertexCurved, 3), V(4, 5)};
  // Saving the header alone gives its length, so the layout check does not depend on what the
  // header contains.
  cMemArc header;
  ASSERT_TRUE(p.SaveHeader(header));
  const std::vector<uint8_t> bytes = SaveBytes(p);
  // After the header: line colour 5, line style and width 2, fill colour 5, fill style 1, count 4
  // and two vertices of 12 bytes, 41 in all.
  ASSERT_EQ(bytes.size(), header.Size() + 5 + 2 + 5 + 1 + 4 + 2 * 12);
  const uint8_t *q = bytes.data() + header.Size();
  // Each colour is the byte 106 and its four components. The closing 2, 0, 0, 0 is the vertex
  // count, low byte first.
  const uint8_t style[] = {106, 1, 2, 3, 4, 2, 7, 106, 5, 6, 7, 8, 4, 2, 0, 0, 0};
  EXPECT_EQ(std::memcmp(q, style, sizeof style), 0);
  cVertex2D first;
  std::memcpy(&first, q + sizeof style, 12);
  EXPECT_EQ(first.x, 1.5f);
  EXPECT_EQ(first.y, -2.0f);
  EXPECT_EQ(first.flags, kVertexCurved);
  EXPECT_EQ(first.id, 3); // written as held; reading clears it
}

TEST_F(Element2DRecords, LoadedVerticesHaveIdZeroWhileGetVertexReportsStoredIds)
{
  struct IdCase {
    std::unique_ptr<cAtom> (*make)();
    cVertex3D second; // vertex 1 as GetVertex reports it
  };
  const IdCase cases[] = {{Polygon, {10, 0, 0, kVertexCurved, 0}}, {Polyline, {2, 5, 0, kVertexBezier, 0}}};
  for (const IdCase &c : cases) {
    std::unique_ptr<cAtom> original = c.make();
    original->SetVertexId(1, 77);
    // Filled with nines so that a member GetVertex leaves unwritten fails the comparison.
    cVertex3D out{9, 9, 9, 9, 9};
    // The id comes back only as the return value; the last member of the filled vertex stays 0,
    // not 77.
    EXPECT_EQ(original->GetVertex(1, &out), 77);
    EXPECT_EQ(std::memcmp(&out, &c.second, sizeof out), 0);
    std::unique_ptr<cAtom> copy = Read(SaveBytes(*original));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetVertex(1, nullptr), 0);
    // An index outside the range also gives 0, so the result alone cannot tell a bad index from a
    // vertex whose id is zero.
    EXPECT_EQ(copy->GetVertex(-1, &out), 0);
    EXPECT_EQ(copy->GetVertex(copy->VertexCount(), &out), 0);
  }
}

TEST_F(Element2DRecords, EveryTruncatedRecordIsRefusedWithoutReadingPastItsEnd)
{
  for (const RecordCase &c : kRecordCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = SaveBytes(*c.make());
    const bool isText = c.make()->TypeId() == ATOM_TEXT2D;
    // A text's font record (the last 64 bytes) that cannot be read leaves it with the head font.
    const size_t refusedBelow = isText ? bytes.size() - 64 : bytes.size();
    // Starts with an empty record and stops one byte short of the whole. For the polygon and
    // polyline kinds refusedBelow is the full size, so every cut must be refused.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
      part.shrink_to_fit(); // so the sanitizer sees any read past the part
      std::unique_ptr<cAtom> read = Read(part);
      if (cut < refusedBelow) {
        EXPECT_FALSE(read) << "cut at " << cut;
        continue;
      }
      ASSERT_TRUE(read) << "cut at " << cut;
      // Only text records get this far, which is what makes the static_cast valid.
      EXPECT_EQ(static_cast<cAtomText2D *>(read.get())->font, cFontTable::head);
    }
  }
}

TEST_F(Element2DRecords, VertexCountsAreCheckedAgainstTheBytesLeft)
{
  struct CountCase {
    int32_t count;
    bool loads;
    int32_t vertices; // after a successful load
  };
  // The largest count guards the size arithmetic: 2147483647 × 12 wraps to -12 in 32 bits, which a
  // signed comparison with the bytes left would let through.
  const CountCase cases[] = {
      {6, true, 6},         // as saved
      {7, false, 0},        // one more than the record holds
      {1000000, false, 0},  // far more
      {std::numeric_limits<int32_t>::max(), false, 0},
      {0, true, 0},         // no vertices; the vertex bytes are left unread
      {-5, true, 0},        // below 1: no vertices
  };
  for (auto make : {Polygon, Polyline}) {
    std::unique_ptr<cAtom> original = make();
    std::vector<uint8_t> bytes = SaveBytes(*original);
    // The count sits just before the six vertices, 6 × 12 + 4 = 76 bytes from the end. Each case
    // overwrites it in place and leaves the rest of the record as saved.
    const size_t countAt = bytes.size() - 6 * 12 - 4;
    for (const CountCase &c : cases) {
      SCOPED_TRACE(testing::Message() << original->TypeId() << " count " << c.count);
      std::memcpy(bytes.data() + countAt, &c.count, 4);
      std::unique_ptr<cAtom> element(CreateAtom(original->TypeId()));
      cMemArc arc(bytes.data(), uint32_t(bytes.size()));
      int32_t type = 0;
      // Load expects the stream to stand after the type id, which ReadAtom would otherwise have
      // consumed.
      ASSERT_TRUE(arc.ReadValue(type));
      EXPECT_EQ(element->Load(arc), c.loads);
      if (c.loads) {
        EXPECT_EQ(element->VertexCount(), c.vertices);
      }
    }
  }
}

TEST_F(Element2DRecords, TextFlagsKeepTheirValueAndTheStoredFormSaysWhichFontRecordFollows)
{
  cLogFont *other = new cLogFont;
  std::strcpy(other->lfFaceName, "Other Face");
  other->lfWeight = 700;
  cFontTable::Add(other);
  cLogFont *head = new cLogFont;
  std::strcpy(head->lfFaceName, "Head Face");
  // Added last, and expected below as the fallback for an unknown hash. Being distinct from the
  // other font, it shows which path chose the font.
  cFontTable::Add(head);

  cAtomText2D text;
  text.text = "x";
  text.flags = 0x301;
  text.font = other;
  std::vector<uint8_t> bytes = SaveBytes(text);
  cMemArc header;
  ASSERT_TRUE(text.SaveHeader(header));
  const size_t flagsAt = header.Size() + 13;
  int32_t stored = 0;
  std::memcpy(&stored, bytes.data() + flagsAt, 4);
  // Saving adds the record bit to the stored value only: 0x301 becomes 0x1000301.
  EXPECT_EQ(stored, 0x301 | 0x1000000);

  // With the font record: the same font of the table, flags without the record bit.
  std::unique_ptr<cAtom> copy = Read(bytes);
  ASSERT_TRUE(copy);
  auto *t = static_cast<cAtomText2D *>(copy.get());
  EXPECT_EQ(t->flags, 0x301);
  // Compares pointers: the record must resolve to the entry already in the table, not to an equal
  // copy.
  EXPECT_EQ(t->font, other);
  EXPECT_EQ(other->unused, 0); // marked as used on load

  // The older form: top byte clear, a face hash in place of the font record.
  struct HashCase {
    const char *name;
    uint32_t hash;
    cLogFont *font;
  };
  const HashCase hashes[] = {{"known face", other->Hash(), other}, {"unknown face", 0xDEADBEEF, head}};
  for (const HashCase &h : hashes) {
    SCOPED_TRACE(h.name);
    // Builds the older form from the new one: drop the 64-byte font record, put back flags without
    // the record bit, then append a 4-byte hash.
    std::vector<uint8_t> old(bytes.begin(), bytes.end() - 64);
    const int32_t plain = 0x301;
    std::memcpy(old.data() + flagsAt, &plain, 4);
    old.resize(old.size() + 4);
    std::memcpy(old.data() + old.size() - 4, &h.hash, 4);
    std::unique_ptr<cAtom> read = Read(old);
    ASSERT_TRUE(read);
    auto *r = static_cast<cAtomText2D *>(read.get());
    EXPECT_EQ(r->flags, 0x301);
    EXPECT_EQ(r->font, h.font);
    EXPECT_EQ(r->text, "x");
    // A hash cut short is a damaged record.
    old.resize(old.size() - 1);
    // Unlike a short font record, which falls back to the head font, a short hash makes the whole
    // read fail.
    EXPECT_FALSE(Read(old));
  }
}
