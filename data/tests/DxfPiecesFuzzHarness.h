// The DXF reader over any bytes, read twice: as one, and with ENTITIES cut into small pieces read
// side by side. Both readings must give the same elements in the same order to the last bit, the
// same report, error, traces and counts. The first byte picks how small the pieces are cut; the
// rest is the text.
#pragma once

#include "DxfImport.h"
#include "MessageBox.h"
#include "TraceOutput.h"
#include "cAtomList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace datafuzz {

// A stream over a text that cannot seek: its size is unknown, so the reader reads it as one.
class cForwardOnlyDxfText : public std::streambuf {
public:
  explicit cForwardOnlyDxfText(const std::string &text) : text(text)
  {
    setg(this->text.data(), this->text.data(), this->text.data() + this->text.size());
  }

private:
  std::string text;
};

class cForwardOnlyDxfStream : public std::istream {
public:
  explicit cForwardOnlyDxfStream(const std::string &text) : std::istream(nullptr), buffer(text) { rdbuf(&buffer); }

private:
  cForwardOnlyDxfText buffer;
};

class cDxfTraceLines : public cOutputWindowSink {
public:
  bool IsEmpty() const override { return text.empty(); }
  void Append(std::string_view more) override { text.append(more); }
  std::string text;
};

// Everything a reading gives that a user or a stored file sees.
struct cDxfReading {
  bool succeeded = false;
  std::string error, report, traces, elements;
  int64_t heldElements = 0, heldVertices = 0;
  int pieces = 0, blockPieces = 0; // of ENTITIES, of BLOCKS, read side by side and handed on
};

// The element tree as text: each element's type, a group's name, and every point to the last bit.
inline void DumpDxfElements(cAtomList &group, std::string &out)
{
  char number[80];
  std::vector<cAtom *> stack; // the next element of each group still to dump
  cAtom *e = group.First();
  for (;;) {
    if (!e) {
      if (stack.empty())
        return;
      out += ")\n";
      e = stack.back();
      stack.pop_back();
      continue;
    }
    out += std::to_string(e->TypeId());
    if (e->IsList()) {
      out += std::string(" ") + (e->Name() ? e->Name() : "") + " (\n";
      stack.push_back(e->next);
      e = static_cast<cAtomList *>(e)->First();
      continue;
    }
    for (int32_t i = 0; i < e->VertexCount(); ++i) {
      cVertex3D v;
      e->GetVertex(i, &v);
      std::snprintf(number, sizeof number, " %a %a %a %x", v.x, v.y, v.z, unsigned(v.flags));
      out += number;
    }
    out += "\n";
    e = e->next;
  }
}

// Reads `text` as one (a stream that cannot tell its size), or, given `pieces`, from a stream that
// can, with ENTITIES cut as they say.
inline cDxfReading ReadDxfText(const std::string &text, const DxfPieceSizes *pieces)
{
  cDxfReading r;
  cDxfTraceLines traces;
  cOutputWindowSink *before = TraceOutput().SetOutputWindow(&traces);
  cAtomList group;
  {
    std::unique_ptr<std::istream> in;
    if (pieces)
      in = std::make_unique<std::istringstream>(text);
    else
      in = std::make_unique<cForwardOnlyDxfStream>(text);
    DxfFileIn3D reader(&group, std::move(in), "pieces.dxf", pieces ? *pieces : DxfPieceSizes{});
    r.succeeded = reader.succeeded;
    r.error = reader.error;
    r.report = reader.Report();
    r.heldElements = reader.heldElements;
    r.heldVertices = reader.heldVertices;
    r.pieces = reader.piecesRead;
    r.blockPieces = reader.blockPiecesRead;
  }
  TraceOutput().SetOutputWindow(before);
  r.traces = traces.text;
  DumpDxfElements(group, r.elements);
  return r;
}

// The first place two readings differ, or empty when they agree.
inline std::string DxfReadingsDiffer(const cDxfReading &got, const cDxfReading &expected)
{
  auto text = [](const char *what, const std::string &a, const std::string &b) -> std::string {
    if (a == b)
      return {};
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
      ++at;
    const size_t from = at > 60 ? at - 60 : 0;
    return std::string(what) + " differ at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " / " +
           std::to_string(b.size()) + ":\n  " + a.substr(from, 160) + "\nagainst\n  " + b.substr(from, 160);
  };
  if (got.succeeded != expected.succeeded)
    return "success differs";
  if (got.heldElements != expected.heldElements || got.heldVertices != expected.heldVertices)
    return "counts differ: " + std::to_string(got.heldElements) + "/" + std::to_string(got.heldVertices) + " against " +
           std::to_string(expected.heldElements) + "/" + std::to_string(expected.heldVertices);
  for (const std::string &d : {text("errors", got.error, expected.error), text("reports", got.report, expected.report),
                               text("traces", got.traces, expected.traces),
                               text("elements", got.elements, expected.elements)})
    if (!d.empty())
      return d;
  return {};
}

// The cuts the first byte asks for: 2 to 8 pieces, of at least 4 to 32 bytes, each cut looked for
// within 24 bytes to 64 KB of its share's start, and with the high bit a later piece gives up after
// a few objects (the reading then goes on as one from there).
inline DxfPieceSizes DxfPieceSizesOf(uint8_t b)
{
  static const size_t windows[] = {24, 96, 512, size_t(64) << 10};
  DxfPieceSizes sizes;
  sizes.pieces = 2 + (b & 7) % 7;
  sizes.least = size_t(4) << ((b >> 3) & 3);
  sizes.window = windows[(b >> 5) & 3];
  if (b & 0x80) {
    sizes.events = 3;
    sizes.vertices = 8;
  }
  return sizes;
}

// Both readings of the input: what differs between them (empty when nothing does), and how many
// pieces of ENTITIES and of BLOCKS the second was read in.
inline std::string CompareDxfPieces(const uint8_t *data, size_t size, int *piecesRead = nullptr,
                                    int *blockPiecesRead = nullptr)
{
  if (size == 0)
    return {};
  mdlt::cScopedMessageBoxPresenter boxes([](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; });
  const DxfPieceSizes sizes = DxfPieceSizesOf(data[0]);
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const cDxfReading asOne = ReadDxfText(text, nullptr), inPieces = ReadDxfText(text, &sizes);
  if (piecesRead)
    *piecesRead = inPieces.pieces;
  if (blockPiecesRead)
    *blockPiecesRead = inPieces.blockPieces;
  const std::string differ =
      asOne.pieces != 0 || asOne.blockPieces != 0 ? "the reading as one was read in pieces"
                                                  : DxfReadingsDiffer(inPieces, asOne);
  if (differ.empty())
    return {};
  char head[160];
  std::snprintf(head, sizeof head, "read in %d pieces (at most %zu of %zu bytes, cuts within %zu): ", inPieces.pieces,
                sizes.pieces, sizes.least, sizes.window);
  return head + differ;
}

// The fuzz target's check: aborts, saying how, when the readings differ.
inline void ReadDxfInPieces(const uint8_t *data, size_t size)
{
  const std::string differ = CompareDxfPieces(data, size);
  if (!differ.empty()) {
    std::fprintf(stderr, "DXF %s\n", differ.c_str());
    std::abort();
  }
}

// Seeds: drawings whose ENTITIES hold every kind the reader cuts at, LINE runs, polylines with
// their vertices, and values the reader refuses.
inline std::vector<std::vector<uint8_t>> DxfPiecesSeeds()
{
  const std::string entities =
      "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nLINE\n10\n2\n11\n3\n0\nPOLYLINE\n66\n1\n70\n1\n0\nVERTEX\n10\n0\n"
      "0\nVERTEX\n10\n1\n42\n0.5\n0\nVERTEX\n20\n1\n0\nSEQEND\n0\n3DFACE\n10\n0\n11\n1\n12\n1\n22\n1\n0\nCIRCLE\n"
      "10\n1\n40\n2\n0\nLWPOLYLINE\n70\n1\n10\n0\n20\n0\n10\n4\n20\n0\n42\n1\n10\n4\n20\n4\n0\nINSERT\n2\nA\n41\n2\n"
      "0\nLINE\n10\nabc\n0\nARC\n0\nINSERT\n2\nnone\n0\nLINE\n10\n5\n21\n5\n";
  const std::string block = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nA\n10\n1\n0\nLINE\n11\n1\n0\nENDBLK\n0\nENDSEC\n";
  const std::string faces =
      "0\nBLOCK\n2\nP\n0\nPOLYLINE\n0\nVERTEX\n10\n1\n0\nSEQEND\n0\n3DFACE\n11\n1\n0\nINSERT\n2\nA\n0\nENDBLK\n";
  const std::string texts[] = {
      "\x61" + block + "0\nSECTION\n2\nENTITIES\n" + entities + entities + "0\nENDSEC\n0\nEOF\n",
      "\xe6" "0\nSECTION\n2\nENTITIES\n" + entities + entities + entities + "0\nENDSEC\n" + block + "0\nEOF\n",
      "\x2b" "0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nPOLYLINE\r\n0\r\nVERTEX\r\n10\r\n1\r\n0\r\nINSERT\r\n2\r\nA\r\n"
      "0\r\nLINE\r\n10\r\n2\r\n0\r\n3DFACE\r\n11\r\n1\r\n0\r\nENDSEC\r\n",
      // A read failure (an overlong line) in a later piece; a short section whose cuts would fall
      // among the blocks after it.
      "\x63" "0\nSECTION\n2\nENTITIES\n" + entities + entities + "0\nLINE\n8\n" + std::string(600, 'w') + "\n" +
          entities + "0\nENDSEC\n0\nEOF\n",
      "\x64" "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nP\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n" + faces + faces + faces +
          "0\nENDSEC\n0\nEOF\n",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string &t : texts)
    seeds.emplace_back(t.begin(), t.end());
  return seeds;
}

} // namespace datafuzz
