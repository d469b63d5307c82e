// A large ENTITIES section is read in pieces side by side: whatever the text, the import gives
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

// A drawing of every kind the reader knows and some it leaves out, in runs of random length:
// LINE batches of every length, polylines (closed, open, meshes, smooth, polyfaces, with bulges),
// faces, light polylines, inserts of known and unknown blocks, values that are no numbers,
// comments, stray VERTEX and SEQEND, and more left-out kinds than the report names one by one.
std::string Drawing(size_t bytes, uint32_t seed, bool blocksAfter)
{
  std::mt19937 random(seed);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  auto coordinate = [&] {
    const int kind = pick(8000);
    if (kind == 0)
      return std::string("1e999");
    if (kind == 1)
      return std::string("abc");
    return std::to_string(pick(200000) / 100.0 - 1000);
  };
  std::string out = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n";
  auto blocks = [&](int count) {
    out += "0\nSECTION\n2\nBLOCKS\n";
    for (int b = 0; b < count; ++b) {
      out += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(b % 50) + "\n10\n1\n20\n2\n30\n0\n";
      out += "0\nPOLYLINE\n66\n1\n70\n1\n";
      for (int v = 0; v < 4; ++v)
        out += "0\nVERTEX\n10\n" + coordinate() + "\n20\n" + coordinate() + "\n30\n0\n";
      out += "0\nSEQEND\n0\nLINE\n10\n0\n20\n0\n30\n0\n11\n" + coordinate() + "\n21\n1\n31\n0\n";
      if (b % 7 == 3)
        out += "0\nINSERT\n2\nB" + std::to_string((b + 1) % 50) + "\n10\n5\n20\n5\n30\n0\n";
      out += "0\nENDBLK\n";
    }
    out += "0\nENDSEC\n";
  };
  if (!blocksAfter)
    blocks(60);
  out += "0\nSECTION\n2\nENTITIES\n";
  const size_t entitiesEnd = blocksAfter ? bytes / 5 : bytes;
  while (out.size() < entitiesEnd) {
    const int kind = pick(100);
    if (kind < 40) {
      for (int n = 1 + (pick(8) ? pick(12) : pick(300)); n > 0; --n) {
        out += "0\nLINE\n8\nwalls\n10\n" + coordinate() + "\n20\n" + coordinate() + "\n30\n" + coordinate() + "\n";
        if (pick(30))
          out += "11\n" + coordinate() + "\n21\n" + coordinate() + "\n31\n" + coordinate() + "\n";
      }
    } else if (kind < 55) {
      const int form = pick(20);
      const int flags = form == 0 ? 16 : form == 1 ? 64 : pick(2);
      out += "0\nPOLYLINE\n8\n0\n66\n1\n70\n" + std::to_string(flags) + "\n";
      if (form == 0)
        out += "71\n3\n72\n4\n";
      if (form == 2)
        out += "75\n6\n";
      const int count = form == 0 ? 12 : 2 + pick(20);
      for (int v = 0; v < count; ++v) {
        out += "0\nVERTEX\n8\n0\n10\n" + coordinate() + "\n20\n" + coordinate() + "\n30\n" + coordinate() + "\n";
        if (pick(10) == 0)
          out += "42\n0.5\n";
      }
      if (pick(8))
        out += "0\nSEQEND\n8\n0\n";
    } else if (kind < 65) {
      out += "0\n3DFACE\n8\n0\n";
      for (int c = 0, corners = 3 + pick(2); c < corners; ++c)
        out += "1" + std::to_string(c) + "\n" + coordinate() + "\n2" + std::to_string(c) + "\n" + coordinate() +
               "\n3" + std::to_string(c) + "\n" + coordinate() + "\n";
    } else if (kind < 72) {
      out += "0\nLWPOLYLINE\n8\n0\n70\n" + std::to_string(pick(2)) + "\n38\n" + coordinate() + "\n";
      for (int v = 2 + pick(10); v > 0; --v)
        out += "10\n" + coordinate() + "\n20\n" + coordinate() + "\n" + (pick(6) ? "" : "42\n-1\n");
    } else if (kind < 80) {
      out += "0\nINSERT\n8\n0\n2\n" + std::string(pick(5) ? "b" : "nowhere") + std::to_string(pick(50)) +
             "\n10\n" + coordinate() + "\n20\n" + coordinate() + "\n30\n0\n41\n2\n50\n" + std::to_string(pick(360)) +
             "\n";
    } else if (kind < 88) {
      static const char *const kinds[] = {"CIRCLE", "ARC", "TEXT", "POINT"};
      const std::string name = pick(3) ? kinds[pick(4)] : "KIND" + std::to_string(pick(120));
      out += "0\n" + name + "\n8\n0\n10\n1\n20\n2\n40\n3\n";
    } else if (kind < 94) {
      out += "999\nnot a pair of the drawing\n";
    } else {
      out += pick(2) ? "0\nVERTEX\n10\n1\n20\n1\n" : "0\nSEQEND\n";
    }
  }
  out += "0\nENDSEC\n";
  if (blocksAfter) {
    while (out.size() < bytes)
      blocks(400);
  }
  out += "0\nEOF\n";
  return out;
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
    bool inPieces; // more than one piece is read and handed on (when the machine has threads)
  } cases[] = {
      {"the whole drawing", drawing, true},
      {"its lines ended by CR LF", crlf, true},
      {"an overlong line at 20 %", overlong(20), false},
      {"an overlong line at 60 %", overlong(60), true},
      {"an overlong line at 90 %", overlong(90), true},
      {"cut short inside a line at 80 %", drawing.substr(0, drawing.size() * 8 / 10 + 3), true},
      // The section ends at a fifth: the cuts after it fall among the blocks that follow.
      {"blocks after a short section", Drawing(size_t(4) << 20, 12, true), false},
  };
  const bool threads = std::thread::hardware_concurrency() > 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const datafuzz::cDxfReading asOne = Read(c.text, true), inPieces = Read(c.text, false);
    EXPECT_EQ(asOne.pieces, 0);
    if (c.inPieces && threads) {
      EXPECT_GT(inPieces.pieces, 1);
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
}
