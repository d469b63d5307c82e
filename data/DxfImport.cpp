// The DXF reader: pairs, sections, the entity readers and the element builders.
#include "DxfImport.h"
#include "FileAccess.h"

#include "MessageBoxes.h"
#include "TraceOutput.h"
#include "cAtomGrid3D.h"
#include "cAtomLine3D.h"
#include "cAtomList.h"
#include "cAtomPolyg3D.h"
#include "cMatrix3D.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace {
constexpr std::string_view kDxfKeywords[] = {"SECTION", "HEADER", "TABLES",   "BLOCKS",  "ENTITIES", "ENDSEC",  "EOF",
                                        "TABLE",   "ENDTAB", "BLOCK",    "ENDBLK",  "$ACADVER", "$ANGDIR", "LINE",
                                        "POLYLINE", "3DFACE", "VERTEX",  "INSERT",  "CIRCLE",   "ARC",     "SEQEND",
                                        "LWPOLYLINE", "$DWGCODEPAGE"};
constexpr double kDxfDegree = 3.14159265358979323846 / 180;
constexpr int kPolylineMesh = 16, kPolylineClosed = 1, kPolylinePolyface = 64;
constexpr size_t kDxfReadPiece = size_t(1) << 20;
// Beyond this many vertices held by the import, entities are left out (a hostile count).
constexpr int64_t kDxfStoredVertices = 4000000; // 128 MB of points

// A block name as the inserts look it up: ASCII letters upper-cased, as element names compare.
void DxfUpperAsciiInPlace(char *text, size_t length)
{
  for (char *c = text; c != text + length; ++c)
    if (*c >= 'a' && *c <= 'z')
      *c = char(*c - 'a' + 'A');
}

void DxfUpperAsciiInPlace(std::string &text) { DxfUpperAsciiInPlace(text.data(), text.size()); }

char DxfUpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Eight bytes with their ASCII lower-case letters upper-cased (bytes from 0x80 stay).
uint64_t DxfUpperAsciiWord(uint64_t x)
{
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t low7 = x & ~kHigh;
  const uint64_t fromA = low7 + kOnes * (0x80 - 'a'), pastZ = low7 + kOnes * (0x80 - 'z' - 1);
  const uint64_t lower = fromA & ~pastZ & ~x & kHigh; // the high bit of each byte from 'a' to 'z'
  return x - (lower >> 2);                           // 0x80 >> 2 is the case bit 0x20
}

// The hash of a name's key (the name upper-cased), without making the key: eight bytes at a time,
// mixed so that the low bits, which pick a slot, depend on every byte.
uint32_t DxfKeyHash(const char *text, size_t length)
{
  uint64_t h = uint64_t(length) * 0x9e3779b97f4a7c15ull;
  auto mix = [&h](uint64_t word) {
    h = (h ^ DxfUpperAsciiWord(word)) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  };
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t word;
    std::memcpy(&word, text + at, 8);
    mix(word);
  }
  if (at < length) { // the last bytes, gathered as the first bytes of a word of zeros
    uint64_t word = 0;
    for (size_t i = 0; at + i < length; ++i)
      word |= uint64_t((unsigned char)text[at + i]) << (8 * i);
    mix(word);
  }
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  return uint32_t(h);
}

std::string DxfUpperAscii(std::string text)
{
  DxfUpperAsciiInPlace(text);
  return text;
}

int DxfParseInt(const char *s)
{
  while (*s == ' ' || *s == '\t')
    ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+')
    ++s;
  long long n = 0;
  for (; *s >= '0' && *s <= '9'; ++s)
    if (n < 100000000000LL)
      n = n * 10 + (*s - '0');
  n = negative ? -n : n;
  return int(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// As atof: leading blanks and a sign, then the longest number; 0 when there is none.
double DxfParseDouble(const char *s, size_t n)
{
  const char *end = s + n;
  while (s < end && (*s == ' ' || *s == '\t'))
    ++s;
  if (s < end && *s == '+')
    ++s;
  double d = 0;
  const auto [stop, error] = std::from_chars(s, end, d);
  if (error == std::errc::result_out_of_range)
    return std::strtod(s, nullptr); // huge (infinite) or tiny (0)
  return error == std::errc() ? d : 0;
}

// The Qt name of a DXF code page ("ANSI_1252" and the like); empty for UTF-8.
QByteArray DxfCodecName(const std::string &page)
{
  std::string upper = DxfUpperAscii(page);
  if (upper.empty())
    return "windows-1252"; // what drawings without the variable were written in
  if (upper == "UTF8" || upper == "UTF-8")
    return {};
  if (upper.rfind("ANSI_", 0) == 0) {
    const std::string number = upper.substr(5);
    if (number == "932")
      return "Shift_JIS";
    if (number == "936")
      return "GBK";
    if (number == "949")
      return "windows-949";
    if (number == "950")
      return "Big5";
    if (number == "1361")
      return "johab";
    return QByteArray("windows-") + number.c_str();
  }
  if (upper.rfind("DOS", 0) == 0)
    return QByteArray("IBM") + upper.substr(3).c_str();
  if (upper.rfind("ISO8859-", 0) == 0)
    return QByteArray("ISO-8859-") + upper.substr(8).c_str();
  return QByteArray(page.c_str());
}

// "\U+00E9" escapes (characters outside the code page) as UTF-8.
std::string DxfUnescape(const std::string &text)
{
  if (text.find("\\U+") == std::string::npos && text.find("\\u+") == std::string::npos)
    return text;
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 6 < text.size() && (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+') {
      unsigned point = 0;
      const auto [stop, error] = std::from_chars(text.data() + i + 3, text.data() + i + 7, point, 16);
      if (error == std::errc() && stop == text.data() + i + 7 && point && (point < 0xD800 || point > 0xDFFF)) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t *>(&point), 1);
        out += one.toStdString();
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}
} // namespace

namespace {
// The keywords by their first letter and length: the first one's index + 1 (0 for none), and
// for each keyword the next one of the same first letter and length.
struct DxfKeywordChains {
  uint8_t first[128][16] = {};
  uint8_t next[std::size(kDxfKeywords)] = {};
};

constexpr DxfKeywordChains MakeDxfKeywordChains()
{
  DxfKeywordChains chains;
  for (size_t i = std::size(kDxfKeywords); i-- > 0;) {
    const std::string_view k = kDxfKeywords[i];
    uint8_t &head = chains.first[size_t(k[0])][k.size()];
    chains.next[i] = head;
    head = uint8_t(i + 1);
  }
  return chains;
}

constexpr DxfKeywordChains kDxfKeywordChains = MakeDxfKeywordChains();
} // namespace

DxfKeyword DxfKeywordOf(std::string_view text)
{
  const size_t n = text.size();
  if (n == 0 || n >= 16 || (unsigned char)text[0] >= 128)
    return kDxfNone;
  for (size_t at = kDxfKeywordChains.first[size_t(text[0])][n]; at; at = kDxfKeywordChains.next[at - 1]) {
    const std::string_view k = kDxfKeywords[at - 1];
    size_t i = 1;
    while (i < n && k[i] == text[i])
      ++i;
    if (i == n)
      return DxfKeyword(at - 1);
  }
  return kDxfNone;
}

// =============================================================================================
// The format reader
// =============================================================================================

DxfFileIn::DxfFileIn(std::unique_ptr<std::istream> stream) : in(std::move(stream)) {}
DxfFileIn::~DxfFileIn() = default;

int DxfFileIn::InsertBlock(const std::string &, const DxfVertex &, const DxfVertex &, double) { return 1; }
int DxfFileIn::AddLines(int, const DxfVertex *) { return 1; }
int DxfFileIn::AddPolyline(int, const DxfVertex *, bool) { return 1; }
int DxfFileIn::AddPolygonMesh(int, const DxfVertex *, int) { return 1; }
int DxfFileIn::EndBlock() { return 1; }
int DxfFileIn::BeginBlock() { return 1; }
void DxfFileIn::LeaveOut(const std::string &) {}
void DxfFileIn::Trace(const char *, ...) {}

bool DxfFileIn::Fill()
{
  if (ended || !in || !*in)
    return false;
  if (!buffer) {
    buffer.reset(new char[kDxfReadPiece]); // not cleared: only what is read is looked at
    room = kDxfReadPiece;
  }
  if (at > 0) {
    std::memmove(buffer.get(), buffer.get() + at, end - at);
    end -= at;
    at = 0;
  }
  in->read(buffer.get() + end, std::streamsize(room - end));
  const std::streamsize got = in->gcount();
  end += size_t(got);
  text = buffer.get();
  if (got <= 0 || !*in)
    ended = true;
  return got > 0;
}

bool DxfFileIn::LoadRest(size_t least, size_t most)
{
  if (ended || !in || !*in)
    return ended && end - at >= least;
  const std::streampos here = in->tellg();
  if (here < 0)
    return false;
  in->seekg(0, std::ios::end);
  const std::streampos last = in->tellg();
  in->seekg(here);
  if (last < here || !*in) {
    in->clear();
    in->seekg(here);
    return false;
  }
  const size_t rest = size_t(last - here);
  if (rest > most || end - at > most - rest || end - at + rest < least)
    return false;
  const size_t held = end - at;
  if (held + rest + 1 > room) { // a byte more: a stream that grew meanwhile is read on
    std::unique_ptr<char[]> whole(new char[held + rest + 1]); // not cleared: it is read over at once
    if (held)
      std::memcpy(whole.get(), buffer.get() + at, held);
    buffer = std::move(whole);
    room = held + rest + 1;
  } else if (at > 0) {
    std::memmove(buffer.get(), buffer.get() + at, held);
  }
  at = 0;
  end = held;
  in->read(buffer.get() + end, std::streamsize(rest));
  const std::streamsize got = in->gcount();
  end += size_t(got);
  text = buffer.get();
  // As Fill would find it: the stream ends here, or it grew (then it is read on as before).
  if (size_t(got) < rest || !*in || in->peek() == std::char_traits<char>::eof())
    ended = true;
  return ended;
}

void DxfFileIn::ReadWithin(const char *whole, size_t from, size_t to)
{
  in.reset();
  text = whole;
  at = from;
  end = to;
  ended = true;
}

bool DxfFileIn::ReadTextLine()
{
  for (;;) {
    const char *start = text + at;
    const size_t left = end - at;
    // Lines are short: a plain scan beats a library call's setup.
    const size_t limit = std::min(left, size_t(kLineLength));
    size_t scan = 0;
    while (scan < limit && start[scan] != '\n')
      ++scan;
    const char *lineEnd = scan < limit ? start + scan : nullptr;
    size_t n = 0;
    if (lineEnd) {
      n = scan;
      if (n >= size_t(kLineLength)) // a line longer than 511 characters ends the import as a read failure
        break;
      at += n + 1;
    } else if (left >= size_t(kLineLength)) {
      break;
    } else if (Fill()) {
      continue;
    } else if (left) { // the last line, without its line end
      n = left;
      at = end;
    } else {
      return false;
    }
    // The text ends at a NUL byte, if it holds one.
    size_t kept = 0;
    while (kept < n && start[kept] != 0) {
      value[kept] = start[kept];
      ++kept;
    }
    n = kept;
    value[n] = 0;
    while (n && (value[n - 1] == '\n' || value[n - 1] == '\r' || value[n - 1] == ' '))
      value[--n] = 0;
    valueLength = n;
    intValue = DxfParseInt(value);
    return true;
  }
  // Unreadable from here on, as a stream in error.
  ended = true;
  at = end = 0;
  return false;
}

int DxfFileIn::ReadPair()
{
  for (;;) {
    pairStart = at;
    if (!ReadTextLine())
      return -1;
    const int groupCode = intValue;
    if (!ReadTextLine())
      return -1;
    if (groupCode == 999)
      continue;
    code = groupCode;
    // Only names of objects and header variables are looked up (a section's name where it begins).
    keyword = code == 0 || code == 9 ? DxfKeywordOf({value, valueLength}) : kDxfNone;
    return code;
  }
}

bool DxfFileIn::SkipCommonCode(int groupCode)
{
  switch (groupCode) {
  case 2: name.assign(value, valueLength); return true;
  case 6: case 8: case 39: case 62: case 67: case 210: case 220: case 230: return true;
  default: return false;
  }
}

double DxfFileIn::Coordinate()
{
  doubleValue = DxfParseDouble(value, valueLength);
  if (!std::isfinite(doubleValue) || std::abs(doubleValue) > FLT_MAX) {
    badValue = true;
    return 0;
  }
  return doubleValue;
}

template <class Use> int DxfFileIn::ReadEntityPairs(Use &&use)
{
  for (;;) {
    if (ReadPair() < 0)
      return -1;
    if (code == 0)
      return 0;
    if (!SkipCommonCode(code))
      use();
  }
}

int DxfFileIn::ReadLineEntity()
{
  vertices.clear();
  int last = -1; // `last`: the vertex started last, -1 when its corner was ignored
  bool batchBad = false;
  for (;;) {
    if (ReadPair() < 0)
      return -1;
    if (code == 0) {
      if (keyword == kDxfLine && vertices.size() < size_t(kMaxLineBatch - 3))
        continue; // the next LINE goes on into the same batch
      if (batchBad) {
        Trace("DXF: lines with a coordinate that is not a number skipped");
        LeaveOut("LINE (a coordinate that is no number)");
      } else if (!vertices.empty()) {
        AddLines(int(vertices.size()), vertices.data());
      }
      return 0;
    }
    if (SkipCommonCode(code))
      continue;
    badValue = false;
    switch (code) {
    case 10:
    case 11:
      last = -1;
      if (vertices.size() >= size_t(kMaxLineBatch))
        break; // an overlong batch: its further corners are ignored
      last = int(vertices.size());
      vertices.emplace_back();
      vertices[last].flags = code == 10 ? 0x8000 : 0;
      vertices[last].x = Coordinate();
      break;
    case 20: case 21: if (last >= 0) vertices[last].y = Coordinate(); break;
    case 30: case 31: if (last >= 0) vertices[last].z = Coordinate(); break;
    default: break;
    }
    batchBad = batchBad || badValue;
  }
}

int DxfFileIn::ReadPolyline()
{
  bool follow = true, smooth = false, tooMany = false;
  int flags = 0, count = 0, rows = 0, columns = 0;
  int64_t bulges = 0;
  vertices.clear();
  badValue = false;
  // The POLYLINE's own pairs, then its VERTEX records.
  const int header = ReadEntityPairs([&] {
    switch (code) {
    case 66: if (intValue == 0) follow = false; break;
    case 70: flags = intValue; break;
    case 71: rows = intValue; break;
    case 72: columns = intValue; break;
    case 73: case 74: case 75: if (intValue) smooth = true; break; // smooth surfaces
    default: break;
    }
  });
  if (header < 0)
    return -1;
  while (follow) {
    if (keyword == kDxfEndsec || keyword == kDxfEof)
      return 0;
    if (keyword == kDxfSeqend) {
      follow = false;
      if (ReadPair() < 0) // on to the next object
        return -1;
      while (code != 0)
        if (ReadPair() < 0)
          return -1;
      break;
    }
    if (keyword != kDxfVertex)
      break; // another object: the polyline ends at it
    DxfVertex vertex;
    ++count;
    const int read = ReadEntityPairs([&] {
      switch (code) {
      case 10: vertex.x = Coordinate(); break;
      case 20: vertex.y = Coordinate(); break;
      case 30: vertex.z = Coordinate(); break;
      case 42: if (Coordinate() != 0) ++bulges; break;
      default: break;
      }
    });
    if (read < 0)
      return -1;
    if (int64_t(count) <= kDxfStoredVertices)
      vertices.push_back(vertex);
    else
      tooMany = true;
  }
  if (smooth) {
    Trace("DXF: POLYLINE with a smooth surface skipped");
    LeaveOut("POLYLINE (smooth surface)");
    return 0;
  }
  if (tooMany) {
    Trace("DXF: POLYLINE of %d vertices skipped", count);
    LeaveOut("POLYLINE (too many vertices)");
    return 0;
  }
  if (badValue) {
    Trace("DXF: POLYLINE with a coordinate that is not a number skipped");
    LeaveOut("POLYLINE (a coordinate that is no number)");
    return 0;
  }
  if (flags & kPolylinePolyface) {
    // Its face records are vertices at the origin: no polygon of them.
    Trace("DXF: polyface mesh of %d records skipped", count);
    LeaveOut("POLYLINE (polyface mesh)");
    return 0;
  }
  if (flags & kPolylineMesh) {
    // The mesh's row length is its N count when M x N is the vertex count; else two rows.
    const int split = rows >= 2 && columns >= 2 && int64_t(rows) * columns == count ? columns : count / 2;
    AddPolygonMesh(count, vertices.data(), split);
  } else {
    arcSegments += bulges;
    AddPolyline(count, vertices.data(), (flags & kPolylineClosed) != 0);
  }
  return 0;
}

int DxfFileIn::ReadLwPolyline()
{
  int flags = 0;
  double elevation = 0;
  int64_t bulges = 0;
  bool tooMany = false;
  vertices.clear();
  badValue = false;
  const int read = ReadEntityPairs([&] {
    switch (code) {
    case 70: flags = intValue; break;
    case 38: elevation = Coordinate(); break;
    case 10:
      if (int64_t(vertices.size()) >= kDxfStoredVertices) {
        tooMany = true;
        break;
      }
      vertices.emplace_back();
      vertices.back().x = Coordinate();
      break;
    case 20: if (!vertices.empty() && !tooMany) vertices.back().y = Coordinate(); break;
    case 42: if (Coordinate() != 0) ++bulges; break;
    default: break;
    }
  });
  if (read < 0)
    return -1;
  if (tooMany || badValue) {
    LeaveOut(tooMany ? "LWPOLYLINE (too many vertices)" : "LWPOLYLINE (a coordinate that is no number)");
    return 0;
  }
  for (DxfVertex &v : vertices)
    v.z = elevation;
  arcSegments += bulges;
  AddPolyline(int(vertices.size()), vertices.data(), (flags & kPolylineClosed) != 0);
  return 0;
}

int DxfFileIn::Read3DFace()
{
  DxfVertex corners[4] = {};
  int count = 0;
  badValue = false;
  const int read = ReadEntityPairs([&] {
    if ((code >= 10 && code <= 13) || (code >= 20 && code <= 23) || (code >= 30 && code <= 33)) {
      const int corner = code % 10;
      double &c = code < 20 ? corners[corner].x : code < 30 ? corners[corner].y : corners[corner].z;
      c = Coordinate();
      count = std::max(count, corner + 1);
    }
  });
  if (read < 0)
    return -1;
  if (badValue) {
    Trace("DXF: 3DFACE with a coordinate that is not a number skipped");
    LeaveOut("3DFACE (a coordinate that is no number)");
    return 0;
  }
  if (count >= 3)
    AddPolyline(count, corners, true);
  return 0;
}

int DxfFileIn::ReadInsert()
{
  DxfVertex point, scales{1, 1, 1};
  double rotation = 0;
  name.clear();
  badValue = false;
  // The angle turns counter-clockwise whatever $ANGDIR says (it only steers what users type).
  const int read = ReadEntityPairs([&] {
    switch (code) {
    case 10: point.x = Coordinate(); break;
    case 20: point.y = Coordinate(); break;
    case 30: point.z = Coordinate(); break;
    case 41: scales.x = Coordinate(); break;
    case 42: scales.y = Coordinate(); break;
    case 43: scales.z = Coordinate(); break;
    case 50: rotation = Coordinate() * kDxfDegree; break;
    default: break;
    }
  });
  if (read < 0)
    return -1;
  if (badValue) {
    Trace("DXF: INSERT with a value that is not a number skipped");
    LeaveOut("INSERT (a value that is no number)");
    return 0;
  }
  if (!name.empty())
    InsertBlock(name, point, scales, rotation);
  return 0;
}

int DxfFileIn::SkipEntity()
{
  for (;;) {
    if (ReadPair() < 0)
      return -1;
    if (code == 0)
      return 0;
  }
}

int DxfFileIn::ReadEntityAt()
{
  switch (keyword) {
  case kDxfLine: return ReadLineEntity();
  case kDxfPolyline: return ReadPolyline();
  case kDxfLwPolyline: return ReadLwPolyline();
  case kDxf3DFace: return Read3DFace();
  case kDxfInsert: return ReadInsert();
  case kDxfEndsec: case kDxfEof: case kDxfBlock: case kDxfEndblk: return 1;
  case kDxfVertex: case kDxfSeqend: return SkipEntity(); // astray, outside a polyline
  default:
    if (valueLength)
      LeaveOut(std::string(value, std::min<size_t>(valueLength, 40)));
    return SkipEntity();
  }
}

bool DxfFileIn::ReadHeader()
{
  if (ReadPair() < 0)
    return false;
  for (;;) {
    if (code == 0)
      return true;
    if (code == 9 && (keyword == kDxfAngdir || keyword == kDxfAcadver || keyword == kDxfCodepage)) {
      const DxfKeyword variable = keyword;
      if (ReadPair() < 0)
        return false;
      if (variable == kDxfAngdir && code == 70)
        angleDirection = intValue;
      else if (variable == kDxfAcadver && code == 1)
        fileVersion = value;
      else if (variable == kDxfCodepage && code == 3)
        codePage = value;
      continue; // the pair at hand may end the section
    }
    if (ReadPair() < 0)
      return false;
  }
}

bool DxfFileIn::ReadObjects(bool blocks)
{
  bool again = false; // the pair at hand begins an object still to dispatch
  for (;;) {
    if (!again && ReadPair() < 0)
      return false;
    again = false;
    if (code != 0)
      continue;
    const bool given = stopAt != SIZE_MAX && ((cancel && cancel->load(std::memory_order_relaxed)) || Overfull());
    if (pairStart == stopAt || given) {
      stopped = true;
      return true;
    }
    if (keyword == kDxfEndsec || keyword == kDxfEof)
      return true;
    if (blocks && keyword == kDxfBlock) {
      // The block's own pairs: its name is its group 2, its base point groups 10, 20 and 30.
      blockName.clear();
      blockBase = {};
      // The file may end inside the block's pairs: the pair then still at hand is the block's
      // own, which must not be dispatched again.
      int read;
      while ((read = ReadPair()) >= 0 && code != 0) {
        switch (code) {
        case 2: blockName.assign(value, valueLength); break;
        case 10: blockBase.x = Coordinate(); break;
        case 20: blockBase.y = Coordinate(); break;
        case 30: blockBase.z = Coordinate(); break;
        default: break;
        }
      }
      if (read < 0)
        return false;
      BeginBlock();
      again = true;
      continue;
    }
    if (blocks && keyword == kDxfEndblk) {
      EndBlock();
      name.clear();
      blockName.clear();
      continue;
    }
    const int read = ReadEntityAt();
    if (read < 0)
      return false;
    again = read == 0;
  }
}

bool DxfFileIn::SkipSection()
{
  for (;;) {
    if (ReadPair() < 0)
      return false;
    if (code == 0 && (keyword == kDxfEndsec || keyword == kDxfEof))
      return true;
  }
}

bool DxfFileIn::ReadSections()
{
  // One pass in file order; blocks may come before or after the entities inserting them.
  bool entitiesRead = false;
  for (;;) {
    if (ReadPair() < 0)
      return entitiesRead;
    if (code == 0 && keyword == kDxfEof)
      return entitiesRead;
    if (code != 0 || keyword != kDxfSection)
      continue;
    if (ReadPair() < 0)
      return entitiesRead;
    if (code != 2)
      continue;
    switch (DxfKeywordOf({value, valueLength})) {
    case kDxfHeader:
      Trace("VARS");
      if (!ReadHeader())
        return false;
      break;
    case kDxfBlocks: {
      Trace("BLOCKS");
      inBlock = 1;
      const bool read = ReadBlocks();
      inBlock = 0;
      if (!read)
        return entitiesRead;
      break;
    }
    case kDxfEntities:
      Trace("ENTITIES");
      if (!ReadEntities())
        return false;
      entitiesRead = true;
      break;
    default:
      if (!SkipSection())
        return entitiesRead;
      break;
    }
    if (keyword == kDxfEof)
      return entitiesRead;
  }
}

// =============================================================================================
// The element builder
// =============================================================================================

void CountElementWeight(cAtom *element, int64_t &elements, int64_t &vertices)
{
  std::vector<cAtom *> stack{element};
  while (!stack.empty()) {
    cAtom *e = stack.back();
    stack.pop_back();
    if (!e)
      continue;
    if (e->IsList()) {
      for (cAtom *c = static_cast<cAtomList *>(e)->First(); c; c = c->next)
        stack.push_back(c);
      continue;
    }
    ++elements;
    vertices += e->VertexCount();
  }
}

DxfFileIn3D::DxfFileIn3D(cAtomList *result, const std::string &path)
    : DxfFileIn(mdlt::StatFile(path) ? std::make_unique<std::ifstream>(path, std::ios::binary)
                                     : std::make_unique<std::ifstream>()), // only a regular file
      result(result)
{
  if (!static_cast<std::ifstream &>(*in).is_open()) {
    const std::string message = ResourceText(40014).value_or("Impossible d'ouvrir le fichier");
    error = message + " [" + path + "]";
    return;
  }
  Run(path);
}

DxfFileIn3D::DxfFileIn3D(cAtomList *result, std::unique_ptr<std::istream> stream, const std::string &shownName,
                         const DxfPieceSizes &pieces)
    : DxfFileIn(std::move(stream)), result(result)
{
  pieceSizes = pieces;
  Run(shownName);
}

DxfFileIn3D::~DxfFileIn3D() = default;

DxfFileIn3D::BlockRecords::~BlockRecords()
{
  if (groupsHeld)
    for (Block &block : *this)
      delete block.group;
}

void DxfFileIn3D::Run(const std::string &shownName)
{
  succeeded = ReadSections();
  if (!succeeded)
    error = "Cannot import DXF file " + shownName;
  vertices = {};
  // Every block is known now: each insert finds its block, defined before it or after.
  auto resolve = [&](Items &items) {
    for (Insert &insert : items.inserts) {
      insert.block = FindBlock(insert.name);
      if (insert.block >= 0)
        ++blockList[size_t(insert.block)].unplaced;
    }
  };
  IndexBlocks();
  resolve(blockItems);
  ChooseOffset(); // resolves the inserts of the entities on its way
  // What was read before a failure is built all the same.
  Weights weight;
  building = result;
  buildingWeight = &weight;
  Build(top, 0, top.items.size(), Point3{offset.x, offset.y, offset.z});
  building = nullptr;
  buildingWeight = nullptr;
}

void DxfFileIn3D::Trace(const char *format, ...)
{
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ++traceLines;
  TracePrintf("%s\n", line);
}

void DxfFileIn3D::LeaveOut(const std::string &kind)
{
  // A hostile file naming many kinds gathers them under one.
  if (leftOut.size() < 64 || leftOut.count(kind))
    ++leftOut[kind];
  else
    ++leftOut["other"];
}

DxfFileIn3D::Items *DxfFileIn3D::Target()
{
  if (!inBlock)
    return &top;
  return readingBlock >= 0 ? &blockItems : nullptr;
}

int64_t DxfFileIn3D::FindBlock(NameAt name) const
{
  if (blockSlots.empty())
    return -1;
  const std::string_view raw = NameOf(name);
  // The name upper-cased is the key (compared without making it).
  auto isKey = [&](std::string_view key) {
    if (key.size() != raw.size())
      return false;
    for (size_t i = 0; i < raw.size(); ++i)
      if (DxfUpperAsciiChar(raw[i]) != key[i])
        return false;
    return true;
  };
  const size_t mask = blockSlots.size() - 1, hash = name.keyHash;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const BlockSlot &at = blockSlots[slot];
    if (!at.held)
      return -1;
    if (at.hash == hash && isKey(KeyOf(blockList[at.held - 1])))
      return int64_t(at.held - 1);
  }
}

void DxfFileIn3D::IndexBlocks()
{
  // Made once every block is read: at most half full, no regrowth.
  size_t room = 64;
  while (room < 2 * blockList.size())
    room *= 2;
  blockSlots.assign(room, {});
  const size_t mask = room - 1;
  for (size_t b = 0; b < blockList.size(); ++b) {
    const size_t hash = blockList[b].name.keyHash;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      BlockSlot &at = blockSlots[slot];
      if (!at.held || (at.hash == hash && KeyOf(blockList[at.held - 1]) == KeyOf(blockList[b]))) {
        at = {uint32_t(hash), uint32_t(b + 1)}; // a later block of the same name takes the slot
        break;
      }
    }
  }
}

void DxfFileIn3D::AddItem(Item::Kind kind, int count, const DxfVertex *v, int columns)
{
  Items *items = Target();
  if (!items)
    return; // inside BLOCKS outside any block
  if (storedVertices + count > kDxfStoredVertices) {
    ++beyondBounds;
    return;
  }
  storedVertices += count;
  // Only line batches keep the flags that start their segments.
  const bool keepFlags = kind == Item::kLines;
  if (items == &blockItems) {
    // The points about the block's base, as building the block makes them; its box grows by them
    // while they are at hand.
    Block &block = blockList[size_t(readingBlock)];
    const size_t first = items->aboutBase.size();
    cVertex3D *to = items->aboutBase.extend(size_t(count));
    for (int i = 0; i < count; ++i) {
      const double x = v[i].x - block.base.x, y = v[i].y - block.base.y, z = v[i].z - block.base.z;
      block.box.Add(x, y, z);
      to[i] = {float(x), float(y), float(z), uint16_t(keepFlags ? v[i].flags : 0), 0};
    }
    items->items.push_back({kind, columns, first, size_t(count)});
    block.items.end = items->items.size();
    return;
  }
  const size_t first = items->vertices.size();
  items->vertices.insert(items->vertices.end(), v, v + count);
  if (!keepFlags)
    for (size_t i = first; i < items->vertices.size(); ++i)
      items->vertices[i].flags = 0;
  items->items.push_back({kind, columns, first, size_t(count)});
}

int DxfFileIn3D::AddLines(int count, const DxfVertex *v)
{
  if (count >= 2)
    AddItem(Item::kLines, count, v, 0);
  return 1;
}

int DxfFileIn3D::AddPolyline(int count, const DxfVertex *v, bool closed)
{
  if (count >= 2)
    AddItem(count >= 3 && closed ? Item::kClosed : Item::kOpen, count, v, 0);
  return 1;
}

int DxfFileIn3D::AddPolygonMesh(int count, const DxfVertex *v, int columns)
{
  if (count > 3 && columns >= 2)
    AddItem(Item::kMesh, count, v, columns);
  return 1;
}

int DxfFileIn3D::BeginBlock()
{
  readingBlock = -1;
  if (blockName.empty() || blockList.size() >= kMaxBlocks)
    return 1; // a block without a name (or beyond the bound): its entities are dropped
  Block &block = blockList.emplace_back();
  block.name = {names.size(), uint32_t(blockName.size()), DxfKeyHash(blockName.data(), blockName.size())};
  names.append(blockName.data(), blockName.size());
  DxfUpperAsciiInPlace(names.append(blockName.data(), blockName.size()), blockName.size());
  names.push_back('\0'); // the key ends as a C text
  block.base = {blockBase.x, blockBase.y, blockBase.z};
  block.items = {blockItems.items.size(), blockItems.items.size()};
  block.inserts = {blockItems.inserts.size(), blockItems.inserts.size()};
  readingBlock = int(blockList.size() - 1);
  return 1;
}

int DxfFileIn3D::EndBlock()
{
  readingBlock = -1;
  return 1;
}

int DxfFileIn3D::InsertBlock(const std::string &blockToInsert, const DxfVertex &point, const DxfVertex &scales,
                             double rotation)
{
  Items *items = Target();
  if (!items)
    return 1;
  const NameAt name{names.size(), uint32_t(blockToInsert.size()),
                    DxfKeyHash(blockToInsert.data(), blockToInsert.size())};
  items->inserts.push_back({name, {point.x, point.y, point.z}, {scales.x, scales.y, scales.z}, rotation, -1});
  names.append(blockToInsert.data(), blockToInsert.size());
  items->items.push_back({Item::kInsert, 0, items->inserts.size() - 1, 0});
  if (items == &blockItems) {
    blockList[size_t(readingBlock)].inserts.end = items->inserts.size();
    blockList[size_t(readingBlock)].items.end = items->items.size();
  }
  return 1;
}

namespace {
// The insert's placement of a point given about its block's base: scaled, turned about Z, moved.
// `c` and `s` are the cosine and sine of the insert's rotation.
template <class Scales>
DxfVertex DxfPlaced(const DxfVertex &p, const Scales &scales, double c, double s, const DxfVertex &at)
{
  const double x = p.x * scales.x, y = p.y * scales.y;
  return {x * c - y * s + at.x, x * s + y * c + at.y, p.z * scales.z + at.z, 0};
}
} // namespace

template <class Ready, class Finish> void DxfFileIn3D::ChildrenFirst(size_t root, Ready ready, Finish finish)
{
  // Depth first without recursion: a block is finished once every block it inserts is, or is on
  // the way (a block inserting itself, directly or not).
  if (blockList[root].inserts.first == blockList[root].inserts.end) { // a block of entities alone
    ready(blockList[root]) = kOnTheWay;
    finish(root);
    ready(blockList[root]) = kDone;
    return;
  }
  std::vector<std::pair<size_t, size_t>> stack{{root, blockList[root].inserts.first}};
  ready(blockList[root]) = kOnTheWay;
  while (!stack.empty()) {
    const size_t at = stack.back().first;
    const Records<Insert> &inserts = blockItems.inserts;
    const size_t end = blockList[at].inserts.end;
    bool deeper = false;
    while (stack.back().second < end) {
      const int64_t child = inserts[stack.back().second++].block;
      if (child >= 0 && ready(blockList[size_t(child)]) == kNotYet) {
        ready(blockList[size_t(child)]) = kOnTheWay;
        stack.push_back({size_t(child), blockList[size_t(child)].inserts.first});
        deeper = true;
        break;
      }
    }
    if (deeper)
      continue;
    finish(at);
    ready(blockList[at]) = kDone;
    stack.pop_back();
  }
}

void DxfFileIn3D::ChooseOffset()
{
  Box box;
  auto boxOf = [](Block &b) -> Progress & { return b.boxProgress; };
  auto addInserts = [&](const Insert *from, const Insert *to, const Point3 &origin, Box &into) {
    for (const Insert *insert = from; insert != to; ++insert) {
      if (insert->block < 0)
        continue;
      Block &block = blockList[size_t(insert->block)];
      if (block.boxProgress != kDone || block.box.Empty())
        continue; // unknown, or inserting itself
      const DxfVertex at{insert->point.x - origin.x, insert->point.y - origin.y, insert->point.z - origin.z, 0};
      // No turn: the cosine 1 and the sine the angle itself (+0 or -0), as the library gives them.
      const bool turned = insert->rotation != 0;
      const double c = turned ? std::cos(insert->rotation) : 1, s = turned ? std::sin(insert->rotation) : insert->rotation;
      // Only moved: the box's lowest and highest corners bound the other six.
      const bool moved = !turned && insert->scales.x == 1 && insert->scales.y == 1 && insert->scales.z == 1 &&
                         std::isfinite(block.box.low[0]) && std::isfinite(block.box.low[1]) &&
                         std::isfinite(block.box.low[2]) && std::isfinite(block.box.high[0]) &&
                         std::isfinite(block.box.high[1]) && std::isfinite(block.box.high[2]);
      for (int corner = 0; corner < 8; corner += moved ? 7 : 1) {
        const DxfVertex p{(corner & 1) ? block.box.high[0] : block.box.low[0],
                          (corner & 2) ? block.box.high[1] : block.box.low[1],
                          (corner & 4) ? block.box.high[2] : block.box.low[2], 0};
        const DxfVertex q = DxfPlaced(p, insert->scales, c, s, at);
        into.Add(q.x, q.y, q.z);
      }
    }
  };
  auto finishBox = [&](size_t b) {
    // The block's own points are in its box already (AddItem).
    Block &block = blockList[b];
    const Insert *inserts = blockItems.inserts.data();
    addInserts(inserts + block.inserts.first, inserts + block.inserts.end, block.base, block.box);
  };
  for (const DxfVertex &v : top.vertices)
    box.Add(v.x, v.y, v.z);
  // Each insert finds its block, which is finished (with every block it inserts) before its box
  // is placed.
  for (Insert &insert : top.inserts) {
    insert.block = FindBlock(insert.name);
    if (insert.block >= 0)
      ++blockList[size_t(insert.block)].unplaced;
    if (insert.block >= 0 && blockList[size_t(insert.block)].boxProgress == kNotYet)
      ChildrenFirst(size_t(insert.block), boxOf, finishBox);
    addInserts(&insert, &insert + 1, Point3{}, box);
  }
  offset = {};
  if (box.Empty())
    return;
  double *axes[3] = {&offset.x, &offset.y, &offset.z};
  for (int a = 0; a < 3; ++a)
    if (box.low[a] > kFarAway || box.high[a] < -kFarAway)
      *axes[a] = std::floor(box.low[a]);
}

void DxfFileIn3D::AddElement(cAtom *element)
{
  if (!element)
    return;
  int64_t e = 0, v = 0;
  if (element->IsList()) {
    CountElementWeight(element, e, v);
  } else { // the usual case, without the walk's stack
    e = 1;
    v = element->VertexCount();
  }
  AddWeighed(element, e, v);
}

void DxfFileIn3D::AddWeighed(cAtom *element, int64_t elements, int64_t vertexCount)
{
  if (!building) {
    delete element;
    return;
  }
  heldElements += elements;
  heldVertices += vertexCount;
  building->Prepend(element);
  building->modified = true;
  if (buildingWeight) {
    buildingWeight->elements += elements;
    buildingWeight->vertices += vertexCount;
  }
}

void DxfFileIn3D::Build(const Items &items, size_t first, size_t end, const Point3 &origin)
{
  // Placing an insert builds its block here again: each level keeps the scratch outline aside.
  std::vector<cVertex3D> points;
  points.swap(buildPoints);
  for (size_t at = first; at < end; ++at) {
    const Item &item = items.items[at];
    if (item.kind == Item::kInsert) {
      Place(items.inserts[item.first], origin);
      continue;
    }
    // A block's points are ready (the elements copy them); the entities' are made here.
    const cVertex3D *outline = nullptr;
    if (&items == &blockItems && item.kind != Item::kMesh) {
      outline = items.aboutBase.data() + item.first;
    } else if (&items == &blockItems) {
      points.assign(items.aboutBase.data() + item.first, items.aboutBase.data() + item.first + item.count);
      outline = points.data();
    } else {
      points.resize(item.count);
      for (size_t i = 0; i < item.count; ++i) {
        const DxfVertex &v = items.vertices[item.first + i];
        points[i] = cVertex3D{};
        points[i].x = float(v.x - origin.x);
        points[i].y = float(v.y - origin.y);
        points[i].z = float(v.z - origin.z);
        points[i].flags = v.flags;
      }
      outline = points.data();
    }
    const int32_t count = int32_t(item.count);
    switch (item.kind) {
    case Item::kLines:
    case Item::kOpen: AddElement(cAtomLine3D::Create(count, outline)); break;
    case Item::kClosed: AddElement(cAtomPolyg3D::Create(count, outline)); break;
    case Item::kMesh: {
      points[size_t(item.columns)].flags = 0x4000;
      const int32_t used = count / item.columns * item.columns;
      cAtomGrid3D *grid = cAtomGrid3D::CreateFromRows(used, points.data());
      if (!grid)
        Trace("DXF: polygon mesh of %d vertices gives no grid", count);
      AddElement(grid);
      break;
    }
    case Item::kInsert: break;
    }
  }
  if (points.capacity() > buildPoints.capacity())
    buildPoints.swap(points);
}

void DxfFileIn3D::BuildBlock(size_t b)
{
  Block &block = blockList[b];
  auto group = std::make_unique<cAtomList>();
  group->modified = true;
  cAtomList *outer = building;
  Weights *outerWeight = buildingWeight;
  building = group.get();
  buildingWeight = &block.weight;
  Build(blockItems, block.items.first, block.items.end, block.base);
  building = outer;
  buildingWeight = outerWeight;
  if (!group->First())
    return; // nothing to place
  // A name of ASCII characters without escapes decodes to itself: its key is what the group keeps.
  const std::string_view raw = NameOf(block.name);
  if (std::all_of(raw.begin(), raw.end(), [](char c) { return (unsigned char)c < 0x80 && c != '\\'; }))
    group->SetName(KeyOf(block).data(), false);
  else
    group->SetName(DecodedName(std::string(raw)).c_str(), true);
  block.group = group.release();
  ++blockList.groupsHeld;
}

void DxfFileIn3D::Place(const Insert &insert, const Point3 &origin)
{
  if (insert.block < 0) {
    Trace("DXF: INSERT of an unknown block %.*s", int(insert.name.length), names.data() + insert.name.first);
    ++unknownInserts;
    return;
  }
  const size_t b = size_t(insert.block);
  // Every insert item is placed once at most (a block's items are built once).
  const bool last = --blockList[b].unplaced == 0;
  if (blockList[b].buildProgress == kOnTheWay) {
    Trace("DXF: block %.*s inserts itself", int(insert.name.length), names.data() + insert.name.first);
    ++selfInserts;
    return;
  }
  if (blockList[b].buildProgress == kNotYet) {
    if (blockList[b].inserts.first == blockList[b].inserts.end) { // a block of entities alone: built at once
      blockList[b].buildProgress = kOnTheWay;
      BuildBlock(b);
      blockList[b].buildProgress = kDone;
    } else {
      ChildrenFirst(b, [](Block &block) -> Progress & { return block.buildProgress; },
                    [this](size_t at) { BuildBlock(at); });
    }
  }
  Block &block = blockList[b];
  if (!block.group)
    return; // a block holding nothing
  const Weights &weight = block.weight;
  // A block bomb (blocks inserting blocks many times over) stops at a nesting depth and at the
  // import's budget of elements and vertices.
  const int depth = weight.depth + 1;
  if (depth > kMaxInsertDepth || heldElements + weight.elements > kElementBudget ||
      heldVertices + weight.vertices > kVertexBudget) {
    Trace("DXF: INSERT of %.*s refused: nesting %d, %lld elements and %lld vertices beyond the import's bounds",
          int(insert.name.length), names.data() + insert.name.first, depth,
          static_cast<long long>(heldElements + weight.elements),
          static_cast<long long>(heldVertices + weight.vertices));
    ++refusedInserts;
    return;
  }
  // No other insert needs the block: its group is placed itself, else a copy.
  cAtom *clone = nullptr;
  if (last) {
    clone = std::exchange(block.group, nullptr);
    --blockList.groupsHeld;
  } else {
    clone = block.group->Clone();
  }
  if (!clone)
    return;
  // As DXF places a block: scaled, then turned about Z, then moved (points as row vectors).
  cMatrix3D m;
  const double dx = insert.point.x - origin.x, dy = insert.point.y - origin.y, dz = insert.point.z - origin.z;
  if (insert.rotation == 0 && insert.scales.x == 1 && insert.scales.y == 1 && insert.scales.z == 1) {
    // Only moved: what the product of the three gives, the identity and the move (a -0 as +0).
    m.m[12] = 0.0 + dx;
    m.m[13] = 0.0 + dy;
    m.m[14] = 0.0 + dz;
  } else {
    Matrix3DScale(m, insert.scales.x, insert.scales.y, insert.scales.z);
    Matrix3DRotateZ(m, insert.rotation);
    Matrix3DTranslate(m, dx, dy, dz);
  }
  clone->TransformAll(m);
  if (buildingWeight)
    buildingWeight->depth = std::max(buildingWeight->depth, depth);
  AddWeighed(clone, weight.elements, weight.vertices);
}

std::string DxfFileIn3D::DecodedName(const std::string &raw) const
{
  const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return (unsigned char)c < 0x80; });
  if (ascii)
    return DxfUnescape(raw);
  // From release 2007 on names are UTF-8; before, they are in the drawing's code page.
  const bool unicode = fileVersion.size() >= 6 && fileVersion.rfind("AC", 0) == 0 && fileVersion.compare(2, 4, "1021") >= 0;
  const QByteArray codec = unicode ? QByteArray() : DxfCodecName(codePage);
  if (codec.isEmpty())
    return DxfUnescape(raw);
  QStringDecoder decoder(codec.constData());
  if (!decoder.isValid())
    decoder = QStringDecoder("windows-1252");
  const QString text = decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
  return DxfUnescape(text.toStdString());
}

std::string DxfFileIn3D::Report() const
{
  std::vector<std::string> lines;
  char line[512];
  if (!leftOut.empty()) {
    std::string kinds;
    for (const auto &[kind, count] : leftOut)
      kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + " " + kind;
    lines.push_back("Entities left out: " + kinds + ".");
  }
  if (unknownInserts) {
    std::snprintf(line, sizeof line, "%lld INSERT of a block the file does not define left out.",
                  static_cast<long long>(unknownInserts));
    lines.push_back(line);
  }
  if (selfInserts) {
    std::snprintf(line, sizeof line, "%lld INSERT of a block into itself left out.", static_cast<long long>(selfInserts));
    lines.push_back(line);
  }
  if (refusedInserts || beyondBounds) {
    std::snprintf(line, sizeof line,
                  "%lld INSERT and %lld entities beyond the import's bounds (nesting %d, %lld elements, %lld vertices) "
                  "left out.",
                  static_cast<long long>(refusedInserts), static_cast<long long>(beyondBounds), kMaxInsertDepth,
                  static_cast<long long>(kElementBudget), static_cast<long long>(kVertexBudget));
    lines.push_back(line);
  }
  if (arcSegments) {
    std::snprintf(line, sizeof line, "%lld arc spans of polylines drawn as straight spans.",
                  static_cast<long long>(arcSegments));
    lines.push_back(line);
  }
  if (offset.x != 0 || offset.y != 0 || offset.z != 0) {
    std::snprintf(line, sizeof line,
                  "The drawing lies far from the origin: it was moved by (%.0f, %.0f, %.0f); a point (x, y, z) of the "
                  "file is at (x %+.0f, y %+.0f, z %+.0f).",
                  -offset.x + 0.0, -offset.y + 0.0, -offset.z + 0.0, -offset.x + 0.0, -offset.y + 0.0,
                  -offset.z + 0.0);
    lines.push_back(line);
  }
  std::string text;
  for (const std::string &l : lines)
    text += (text.empty() ? "" : "\n") + l;
  return text;
}
