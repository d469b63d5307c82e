// The DXF reader's ENTITIES and BLOCKS sections in pieces read side by side. The ENTITIES text is
// cut where an object other than a LINE, VERTEX or SEQEND begins (a LINE may go on a batch begun
// before it, VERTEX and SEQEND belong to their POLYLINE), the BLOCKS text where a BLOCK begins: the
// reader dispatches such an object afresh whatever came before it. The first piece is read here;
// each later one by a reader of its own on its own thread, which keeps what it would have handed
// the builders, in order (in BLOCKS with each BLOCK's name and base point and each ENDBLK). Those
// are handed on in file order once the pieces before have come exactly to where the next one
// begins; a piece that does not (the section ended, a read failed, or a cut fell where no object
// begins) takes the place of everything after it, so what the builders get, and the order they get
// it in, is the reading of the whole section at once.
#include "DxfImport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr size_t kDxfMostPieces = 8; // on a machine of more cores
constexpr size_t kDxfWholeTextMost = size_t(256) << 20; // a longer rest is read as a stream
// No value line is this long: a piece's name that is still this never had a group 2.
const std::string kDxfNoNameYet(600, '#');

struct DxfPieceEvent {
  enum Kind : uint8_t { kLines, kPolyline, kMesh, kInsert, kLeaveOut, kTrace, kBeginBlock, kEndBlock } kind = kLines;
  bool closed = false;
  int count = 0, columns = 0;
  size_t first = 0, length = 0; // in the piece's points, or its texts
  DxfVertex point, scales;      // a block's base is its point
  double rotation = 0;
};

// A reader of one piece: what it would hand the builders is kept.
class DxfPieceReader final : public DxfFileIn {
public:
  // The names and the base keep these until the piece sets them (a base is never a NaN once read).
  DxfPieceReader() : DxfFileIn(nullptr)
  {
    name = kDxfNoNameYet;
    blockName = kDxfNoNameYet;
    blockBase.x = std::nan("");
  }

  int AddLines(int count, const DxfVertex *v) override { return Keep(DxfPieceEvent::kLines, count, v, false, 0); }
  int AddPolyline(int count, const DxfVertex *v, bool closed) override
  {
    return Keep(DxfPieceEvent::kPolyline, count, v, closed, 0);
  }
  int AddPolygonMesh(int count, const DxfVertex *v, int columns) override
  {
    return Keep(DxfPieceEvent::kMesh, count, v, false, columns);
  }
  int InsertBlock(const std::string &block, const DxfVertex &point, const DxfVertex &scales, double rotation) override
  {
    DxfPieceEvent &e = KeepText(DxfPieceEvent::kInsert, block.data(), block.size());
    e.point = point;
    e.scales = scales;
    e.rotation = rotation;
    return 1;
  }
  void LeaveOut(const std::string &kind) override { KeepText(DxfPieceEvent::kLeaveOut, kind.data(), kind.size()); }
  int BeginBlock() override
  {
    KeepText(DxfPieceEvent::kBeginBlock, blockName.data(), blockName.size()).point = blockBase;
    return 1;
  }
  int EndBlock() override
  {
    events.emplace_back().kind = DxfPieceEvent::kEndBlock;
    return 1;
  }
  void Trace(const char *format, ...) override __attribute__((format(printf, 2, 3)))
  {
    char line[2048]; // as the builder's own trace cuts it
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    KeepText(DxfPieceEvent::kTrace, line, std::strlen(line));
  }
  bool Overfull() const override
  {
    return points.size() > pieceSizes.vertices || events.size() > pieceSizes.events;
  }

  // Reads [from, to) of `whole` up to the object beginning at `next`, as ENTITIES or BLOCKS.
  void Read(const char *whole, size_t from, size_t to, size_t next, const std::atomic<bool> *stop, bool blocks)
  {
    ReadWithin(whole, from, to);
    stopAt = next;
    cancel = stop;
    inBlock = blocks ? 1 : 0;
    try {
      answer = ReadObjects(blocks);
      ran = true;
    } catch (...) { // out of memory: this piece is read again where it begins
      events.clear();
    }
  }

  // Hands what was kept to `to`, in order.
  void HandOn(DxfFileIn &to) const
  {
    for (const DxfPieceEvent &e : events) {
      switch (e.kind) {
      case DxfPieceEvent::kLines: to.AddLines(e.count, points.data() + e.first); break;
      case DxfPieceEvent::kPolyline: to.AddPolyline(e.count, points.data() + e.first, e.closed); break;
      case DxfPieceEvent::kMesh: to.AddPolygonMesh(e.count, points.data() + e.first, e.columns); break;
      case DxfPieceEvent::kInsert:
        to.InsertBlock(texts.substr(e.first, e.length), e.point, e.scales, e.rotation);
        break;
      case DxfPieceEvent::kLeaveOut: to.LeaveOut(texts.substr(e.first, e.length)); break;
      case DxfPieceEvent::kTrace: to.Trace("%s", texts.substr(e.first, e.length).c_str()); break;
      case DxfPieceEvent::kBeginBlock:
        to.blockName.assign(texts, e.first, e.length);
        to.blockBase = e.point;
        to.BeginBlock();
        break;
      case DxfPieceEvent::kEndBlock: // and what the reader clears there
        to.EndBlock();
        to.name.clear();
        to.blockName.clear();
        break;
      }
    }
    to.arcSegments += arcSegments;
    if (name != kDxfNoNameYet)
      to.name = name;
    if (blockName != kDxfNoNameYet)
      to.blockName = blockName;
    if (!std::isnan(blockBase.x))
      to.blockBase = blockBase;
  }

  bool ran = false, answer = false;

private:
  int Keep(DxfPieceEvent::Kind kind, int count, const DxfVertex *v, bool closed, int columns)
  {
    DxfPieceEvent &e = events.emplace_back();
    e.kind = kind;
    e.count = count;
    e.closed = closed;
    e.columns = columns;
    e.first = points.size();
    if (count > 0)
      points.insert(points.end(), v, v + count);
    return 1;
  }
  DxfPieceEvent &KeepText(DxfPieceEvent::Kind kind, const char *s, size_t n)
  {
    DxfPieceEvent &e = events.emplace_back();
    e.kind = kind;
    e.first = texts.size();
    e.length = n;
    texts.append(s, n);
    return e;
  }
  std::vector<DxfPieceEvent> events;
  std::vector<DxfVertex> points;
  std::string texts;
};

bool DxfPieceKeywordLine(const char *s, size_t n, bool blocks)
{
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\r'))
    --n;
  for (size_t i = 0; i < n; ++i)
    if (!((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= '0' && s[i] <= '9')))
      return false;
  const DxfKeyword keyword = DxfKeywordOf({s, n});
  if (blocks)
    return keyword == kDxfBlock;
  switch (keyword) {
  case kDxfPolyline: case kDxfLwPolyline: case kDxf3DFace: case kDxfInsert: case kDxfCircle: case kDxfArc: return true;
  default: return false;
  }
}

bool DxfPieceCodeZeroLine(const char *s, size_t n)
{
  size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  if (i == n || s[i] != '0')
    return false;
  for (++i; i < n; ++i)
    if (s[i] != ' ' && s[i] != '\r')
      return false;
  return true;
}

// The first line start in [from, to) that reads as a code 0 followed by the name of an object the
// reader dispatches afresh (in BLOCKS: a BLOCK); `to` for none.
size_t DxfPieceCut(const char *text, size_t from, size_t to, size_t end, bool blocks)
{
  for (size_t at = from; at < to;) {
    const void *found = std::memchr(text + at, '\n', end - at);
    if (!found)
      return to;
    const size_t line = size_t(static_cast<const char *>(found) - text) + 1; // a line's start
    if (line >= to)
      return to;
    at = line;
    const void *codeEnd = std::memchr(text + line, '\n', std::min<size_t>(end - line, 16));
    if (!codeEnd)
      continue;
    const size_t valueAt = size_t(static_cast<const char *>(codeEnd) - text) + 1;
    if (!DxfPieceCodeZeroLine(text + line, valueAt - 1 - line))
      continue;
    const void *valueEnd = std::memchr(text + valueAt, '\n', std::min<size_t>(end - valueAt, 24));
    if (valueEnd &&
        DxfPieceKeywordLine(text + valueAt, size_t(static_cast<const char *>(valueEnd) - text) - valueAt, blocks))
      return line;
  }
  return to;
}

// Stops the pieces' threads and waits for them, also when the reading leaves by an exception.
struct DxfPieceThreads {
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  ~DxfPieceThreads() { Join(); }
  void Join()
  {
    stop = true;
    for (std::thread &t : threads)
      if (t.joinable())
        t.join();
  }
};

} // namespace

bool DxfFileIn::ReadEntities() { return ReadInPieces(false); }

bool DxfFileIn::ReadBlocks() { return ReadInPieces(true); }

bool DxfFileIn::ReadInPieces(bool blocks)
{
  int &handedOn = blocks ? blockPiecesRead : piecesRead;
  const size_t wanted =
      pieceSizes.pieces ? pieceSizes.pieces : std::min<size_t>(std::thread::hardware_concurrency(), kDxfMostPieces);
  if (wanted < 2)
    return ReadObjects(blocks);
  const size_t least = std::clamp<size_t>(pieceSizes.least, 1, kDxfWholeTextMost), window = pieceSizes.window;
  // A section whose beginning holds no object to cut at (a drawing of LINEs alone, say) is read
  // as one, as it comes.
  if (!ended && end - at < window)
    Fill();
  const size_t look = at + std::min(end - at, window);
  if (DxfPieceCut(text, at, look, end, blocks) >= look || !LoadRest(2 * least, kDxfWholeTextMost) ||
      end - at < 2 * least)
    return ReadObjects(blocks);
  // The cuts: each piece begins at the first object at or after its share of the text.
  const size_t from = at, length = end - at;
  const size_t count = std::min(wanted, length / least);
  std::vector<size_t> cuts{from};
  for (size_t k = 1; k < count; ++k) {
    const size_t share = std::max(from + k * (length / count), cuts.back() + 1);
    const size_t within = share + std::min(end - share, window);
    const size_t cut = DxfPieceCut(text, share, within, end, blocks);
    if (cut < within)
      cuts.push_back(cut);
  }
  if (cuts.size() < 2)
    return ReadObjects(blocks);
  cuts.push_back(end);

  const size_t pieces = cuts.size() - 1;
  std::vector<DxfPieceReader> readers(pieces);
  for (DxfPieceReader &reader : readers)
    reader.pieceSizes = pieceSizes;
  DxfPieceThreads side;
  side.threads.reserve(pieces);
  for (size_t k = 1; k < pieces; ++k) {
    try {
      // The last piece reads to the end of the text (no object begins at its end).
      side.threads.emplace_back(&DxfPieceReader::Read, &readers[k], text, cuts[k], end, cuts[k + 1], &side.stop,
                                blocks);
    } catch (const std::system_error &) {
      break; // no thread: the pieces from this one on are read here
    }
  }
  const size_t started = side.threads.size() + 1;
  // The first piece, read by this reader itself.
  stopAt = cuts[1];
  stopped = false;
  bool answer = ReadObjects(blocks);
  const bool reached = stopped && pairStart == cuts[1];
  stopAt = SIZE_MAX;
  stopped = false;
  if (!reached) { // the section ended, or a read failed, before the first cut
    side.Join();
    return answer;
  }
  handedOn = 1;
  for (size_t k = 1; k < pieces; ++k) {
    if (k >= started) { // no thread read it: the rest as one
      side.Join();
      at = cuts[k];
      return ReadObjects(blocks);
    }
    side.threads[k - 1].join();
    DxfPieceReader &piece = readers[k];
    if (!piece.ran) {
      side.Join();
      at = cuts[k];
      return ReadObjects(blocks);
    }
    piece.HandOn(*this);
    ++handedOn;
    if (piece.stopped && piece.pairStart == cuts[k + 1])
      continue; // exactly where the next piece begins
    side.Join();
    if (piece.stopped) { // it gave up where an object begins: read on from there as one
      at = piece.pairStart;
      return ReadObjects(blocks);
    }
    // The section ended in this piece, or a read failed there: its reader's state is ours.
    code = piece.code;
    keyword = piece.keyword;
    intValue = piece.intValue;
    doubleValue = piece.doubleValue;
    badValue = piece.badValue;
    valueLength = piece.valueLength;
    std::memcpy(value, piece.value, sizeof value);
    pairStart = piece.pairStart;
    at = piece.at;
    end = piece.end;
    ended = piece.ended;
    answer = piece.answer;
    return answer;
  }
  return answer; // not reached: the last piece never stops where no object begins
}
