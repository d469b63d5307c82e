// A large ENTITIES or BLOCKS section is read in pieces side by side: whatever the text, the import gives
// what reading it as one gives (the same elements in the same order to the last bit, the same
// report, error, traces and counts). A stream that cannot tell its size is read as one, as every
// stream was before, so it is the reference.
#include "DxfPiecesFuzzHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Everything a reading gives that a user or a stored file sees: as one, or from a stream that can
// tell its size, with the pieces every import takes.
datafuzz::cDxfReading Read(const std::string &text, bool asOne)
{
  const DxfPieceSizes defaults;
  return datafuzz::ReadDxfText(text, asOne ? nullptr : &defaults);
}

// The first place two long texts differ, with a little of each.
::testing::AssertionResult SameText(const std::string &got, const std::string &expected)
{
  if (got == expected)
    return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at])
    ++at;
  const size_t from = at > 60 ? at - 60 : 0;
  return ::testing::AssertionFailure() << "they differ at byte " << at << " of " << got.size() << " / "
                                       << expected.size() << ":\n  " << got.substr(from, 160) << "\nagainst\n  "
                                       << expected.substr(from, 160);
}

// Entities of every kind the reader knows and some it leaves out, in runs of random length: LINE
// batches of every length, polylines (closed, open, meshes, smooth, polyfaces, with bulges), faces,
// light polylines, inserts of known and unknown blocks, values that are no numbers, comments, stray
// VERTEX and SEQEND, and more left-out kinds than the report names one by one.
class cDrawingWriter {
public:
  explicit cDrawingWriter(uint32_t seed) : random(seed) {}
  int Pick(int n) { return int(random() % uint32_t(n)); }
  std::string Coordinate()
  {
    const int kind = Pick(8000);
    if (kind == 0)
      return std::string("1e999");
    if (kind == 1)
      return std::string("abc");
    return std::to_string(Pick(200000) / 100.0 - 1000);
  }
  // Small blocks named B0 to B49, each holding a polyline and a LINE, some inserting the next.
  void Blocks(int count)
  {
    out += "0\nSECTION\n2\nBLOCKS\n";
    for (int b = 0; b < count; ++b) {
      out += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(b % 50) + "\n10\n1\n20\n2\n30\n0\n";
      out += "0\nPOLYLINE\n66\n1\n70\n1\n";
      for (int v = 0; v < 4; ++v)
        out += "0\nVERTEX\n10\n" + Coordinate() + "\n20\n" + Coordinate() + "\n30\n0\n";
      out += "0\nSEQEND\n0\nLINE\n10\n0\n20\n0\n30\n0\n11\n" + Coordinate() + "\n21\n1\n31\n0\n";
      if (b % 7 == 3)
        out += "0\nINSERT\n2\nB" + std::to_string((b + 1) % 50) + "\n10\n5\n20\n5\n30\n0\n";
      out += "0\nENDBLK\n";
    }
    out += "0\nENDSEC\n";
  }
  void Entity()
  {
    const int kind = Pick(100);
    if (kind < 40) {
      for (int n = 1 + (Pick(8) ? Pick(12) : Pick(300)); n > 0; --n) {
        out += "0\nLINE\n8\nwalls\n10\n" + Coordinate() + "\n20\n" + Coordinate() + "\n30\n" + Coordinate() + "\n";
        if (Pick(30))
          out += "11\n" + Coordinate() + "\n21\n" + Coordinate() + "\n31\n" + Coordinate() + "\n";
      }
    } else if (kind < 55) {
      const int form = Pick(20);
      const int flags = form == 0 ? 16 : form == 1 ? 64 : Pick(2);
      out += "0\nPOLYLINE\n8\n0\n66\n1\n70\n" + std::to_string(flags) + "\n";
      if (form == 0)
        out += "71\n3\n72\n4\n";
      if (form == 2)
        out += "75\n6\n";
      const int count = form == 0 ? 12 : 2 + Pick(20);
      for (int v = 0; v < count; ++v) {
        out += "0\nVERTEX\n8\n0\n10\n" + Coordinate() + "\n20\n" + Coordinate() + "\n30\n" + Coordinate() + "\n";
        if (Pick(10) == 0)
          out += "42\n0.5\n";
      }
      if (Pick(8))
        out += "0\nSEQEND\n8\n0\n";
    } else if (kind < 65) {
      out += "0\n3DFACE\n8\n0\n";
      for (int c = 0, corners = 3 + Pick(2); c < corners; ++c)
        out += "1" + std::to_string(c) + "\n" + Coordinate() + "\n2" + std::to_string(c) + "\n" + Coordinate() +
               "\n3" + std::to_string(c) + "\n" + Coordinate() + "\n";
    } else if (kind < 72) {
      out += "0\nLWPOLYLINE\n8\n0\n70\n" + std::to_string(Pick(2)) + "\n38\n" + Coordinate() + "\n";
      for (int v = 2 + Pick(10); v > 0; --v)
        out += "10\n" + Coordinate() + "\n20\n" + Coordinate() + "\n" + (Pick(6) ? "" : "42\n-1\n");
    } else if (kind < 80) {
      out += "0\nINSERT\n8\n0\n2\n" + std::string(Pick(5) ? "b" : "nowhere") + std::to_string(Pick(50)) +
             "\n10\n" + Coordinate() + "\n20\n" + Coordinate() + "\n30\n0\n41\n2\n50\n" + std::to_string(Pick(360)) +
             "\n";
    } else if (kind < 88) {
      static const char *const kinds[] = {"CIRCLE", "ARC", "TEXT", "POINT"};
      const std::string name = Pick(3) ? kinds[Pick(4)] : "KIND" + std::to_string(Pick(120));
      out += "0\n" + name + "\n8\n0\n10\n1\n20\n2\n40\n3\n";
    } else if (kind < 94) {
      out += "999\nnot a pair of the drawing\n";
    } else {
      out += Pick(2) ? "0\nVERTEX\n10\n1\n20\n1\n" : "0\nSEQEND\n";
    }
  }

  std::mt19937 random;
  std::string out;
};

// A drawing whose ENTITIES section holds `bytes` of such entities, its small BLOCKS section before
// them, or (`blocksAfter`) the entities a fifth of the bytes and blocks after them to the end.
std::string Drawing(size_t bytes, uint32_t seed, bool blocksAfter)
{
  cDrawingWriter w(seed);
  w.out = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n";
  if (!blocksAfter)
    w.Blocks(60);
  w.out += "0\nSECTION\n2\nENTITIES\n";
  const size_t entitiesEnd = blocksAfter ? bytes / 5 : bytes;
  while (w.out.size() < entitiesEnd)
    w.Entity();
  w.out += "0\nENDSEC\n";
  if (blocksAfter) {
    while (w.out.size() < bytes)
      w.Blocks(400);
  }
  w.out += "0\nEOF\n";
  return w.out;
}

// A drawing of a small ENTITIES section inserting 300 blocks (some turned and scaled), then a BLOCKS
// section of `bytes`: blocks of a few such entities, named in either case (an insert of B7 finds
// b7), most defined more than once, some without a name, some inserting others; entities between
// blocks (outside any); comments before a BLOCK; and one block in `fakeEvery` ended by a layer named
// 0 and a group code that reads as 0 (so that a line 0 and a line BLOCK follow each other where no
// pair begins). With `blocksFirst` the BLOCKS section comes first and the entities after it take
// as many bytes again.
std::string BlocksDrawing(size_t bytes, uint32_t seed, int fakeEvery, bool blocksFirst)
{
  cDrawingWriter w(seed);
  w.out = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n";
  auto inserts = [&] {
    w.out += "0\nSECTION\n2\nENTITIES\n";
    for (int b = 0; b < 300; ++b)
      w.out += "0\nINSERT\n8\n0\n2\nB" + std::to_string(b) + "\n10\n" + w.Coordinate() + "\n20\n" + w.Coordinate() +
               "\n30\n0\n" + (b % 3 ? "" : "41\n2\n50\n30\n");
  };
  if (!blocksFirst) {
    inserts();
    w.out += "0\nENDSEC\n";
  }
  w.out += "0\nSECTION\n2\nBLOCKS\n";
  const size_t blocksEnd = w.out.size() + bytes;
  while (w.out.size() < blocksEnd) {
    const int form = w.Pick(40);
    if (form == 0) {
      w.Entity();
      continue;
    }
    if (form == 1)
      w.out += "999\nbefore a block\n";
    w.out += "0\nBLOCK\n8\n0\n";
    if (form != 2)
      w.out += "2\n" + std::string(w.Pick(2) ? "B" : "b") + std::to_string(w.Pick(300)) + "\n";
    w.out += "70\n0\n10\n" + w.Coordinate() + "\n20\n" + w.Coordinate() + "\n30\n0\n";
    for (int n = w.Pick(6); n > 0; --n)
      w.Entity();
    if (w.Pick(5) == 0)
      w.out += "0\nINSERT\n2\nB" + std::to_string(w.Pick(300)) + "\n10\n1\n20\n1\n30\n0\n";
    if (w.Pick(fakeEvery) == 0)
      w.out += "0\nLINE\n8\n0\nBLOCK\nKIND9\n";
    w.out += "0\nENDBLK\n8\n0\n";
  }
  w.out += "0\nENDSEC\n";
  if (blocksFirst) {
    inserts();
    while (w.out.size() < blocksEnd + bytes)
      w.Entity();
    w.out += "0\nENDSEC\n";
  }
  w.out += "0\nEOF\n";
  return w.out;
}

// Each case's text read as one and in pieces gives the same.
void ExpectPiecesReadAsOne(const std::string &text, bool entitiesInPieces, bool blocksInPieces)
{
  const datafuzz::cDxfReading asOne = Read(text, true), inPieces = Read(text, false);
  EXPECT_EQ(asOne.pieces, 0);
  EXPECT_EQ(asOne.blockPieces, 0);
  if (std::thread::hardware_concurrency() > 1) {
    if (entitiesInPieces) {
      EXPECT_GT(inPieces.pieces, 1);
    }
    if (blocksInPieces) {
      EXPECT_GT(inPieces.blockPieces, 1);
    } else {
      EXPECT_LE(inPieces.blockPieces, 1);
    }
  }
  EXPECT_EQ(inPieces.succeeded, asOne.succeeded);
  EXPECT_EQ(inPieces.error, asOne.error);
  EXPECT_EQ(inPieces.report, asOne.report);
  EXPECT_TRUE(SameText(inPieces.traces, asOne.traces));
  EXPECT_EQ(inPieces.heldElements, asOne.heldElements);
  EXPECT_EQ(inPieces.heldVertices, asOne.heldVertices);
  EXPECT_TRUE(SameText(inPieces.elements, asOne.elements));
  EXPECT_GT(asOne.heldElements, 200);
}

} // namespace

TEST(DxfImport, ALargeSectionReadInPiecesGivesWhatReadingItAsOneGives)
{
  const std::string drawing = Drawing(size_t(4) << 20, 11, false);
  std::string crlf;
  for (char c : drawing)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // An overlong value line (a read failure) from a point on.
  auto overlong = [&](size_t percent) {
    std::string text = drawing;
    const size_t line = text.find("\n0\nLINE\n", text.size() * percent / 100) + 1;
    text.insert(line, "0\nLINE\n8\n" + std::string(600, 'w') + "\n");
    return text;
  };
  struct Case {
    const char *what;
    std::string text;
    // More than one piece of ENTITIES, of BLOCKS, is read and handed on (when the machine has threads).
    bool inPieces, blocksInPieces;
  } cases[] = {
      {"the whole drawing", drawing, true, false},
      {"its lines ended by CR LF", crlf, true, false},
      {"an overlong line at 20 %", overlong(20), false, false},
      {"an overlong line at 60 %", overlong(60), true, false},
      {"an overlong line at 90 %", overlong(90), true, false},
      {"cut short inside a line at 80 %", drawing.substr(0, drawing.size() * 8 / 10 + 3), true, false},
      // The section ends at a fifth: the cuts after it fall among the blocks that follow (sections
      // of 400 blocks each, where every BLOCKS section ends before its first cut).
      {"blocks after a short section", Drawing(size_t(4) << 20, 12, true), false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPiecesReadAsOne(c.text, c.inPieces, c.blocksInPieces);
  }
}

TEST(DxfImport, ALargeBlocksSectionReadInPiecesGivesWhatReadingItAsOneGives)
{
  const std::string drawing = BlocksDrawing(size_t(4) << 20, 21, 40, false);
  std::string crlf;
  for (char c : drawing)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string overlong = drawing;
  overlong.insert(overlong.find("\n0\nLINE\n", overlong.size() * 6 / 10) + 1,
                  "0\nLINE\n8\n" + std::string(600, 'w') + "\n");
  // The file ends inside a BLOCK's own pairs, after its name.
  const size_t name = drawing.find("\n2\n", drawing.find("\n0\nBLOCK\n", drawing.size() * 8 / 10) + 1);
  const std::string endsInABlock = drawing.substr(0, drawing.find('\n', name + 3) + 1);
  struct Case {
    const char *what;
    std::string text;
    bool entitiesInPieces, blocksInPieces;
  } cases[] = {
      {"the whole drawing", drawing, false, true},
      {"its lines ended by CR LF", crlf, false, true},
      {"an overlong line at 60 %", overlong, false, true},
      {"cut short inside a line at 70 %", drawing.substr(0, drawing.size() * 7 / 10 + 3), false, true},
      {"ending inside a BLOCK's pairs at 80 %", endsInABlock, false, true},
      // Every cut falls where no pair begins: the section is read as one from the first cut on.
      {"a line 0 and a line BLOCK where no pair begins, before every cut", BlocksDrawing(size_t(4) << 20, 22, 1, false),
       false, false},
      {"blocks before a large entities section", BlocksDrawing(size_t(3) << 20, 23, 40, true), true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectPiecesReadAsOne(c.text, c.entitiesInPieces, c.blocksInPieces);
  }
}
