// ASCII PLY exchange of the mesh element with the boolean tool: the writer of the operands and
// the reader of the tool's printed result.
//
// Written form: "ply", "format ascii 1.0", "element vertex N", three "property double" lines,
// "element face M", "property list <count type> uint vertex_indices", "end_header", one line per
// vertex (9 significant digits, enough for a float to come back bit for bit), one per face, then
// an empty line. Lines end with LF. The count type is uchar, or uint when a face has more than
// 255 corners, so that the declared types hold every value written.
//
// Read form: the text is split at CR and LF (empty lines dropped), so LF, CR LF and CR CR LF ends
// all read. Header lines are recognised by substring; text before the header is skipped. The
// counts are checked in 64 bits against the lines present before anything is allocated, and a
// text with fewer data lines than announced is refused whole (a cut-off output must not lose a
// face silently). Numbers that do not parse, are not finite, or indices outside the vertices
// fail the read.
#include "cAtomMesh3D.h"

#include "TraceOutput.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Splits at CR and LF, dropping empty lines.
std::vector<std::string_view> SplitLines(std::string_view text)
{
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start)
        lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return lines;
}

bool IsBlank(char c)
{
  return c == ' ' || c == '\t';
}

// Splits at blanks, dropping empty pieces; at most `limit` pieces are kept (the rest ignored).
size_t SplitPieces(std::string_view line, std::string_view *pieces, size_t limit, size_t *total = nullptr)
{
  size_t n = 0, all = 0, i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i]))
      ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i]))
      ++i;
    if (i > start) {
      if (n < limit)
        pieces[n++] = line.substr(start, i - start);
      ++all;
    }
  }
  if (total)
    *total = all;
  return n;
}

// The count after a header keyword, read from `offset` on as the old reader did (leading blanks,
// a sign, digits); -1 when there is no non-negative number that fits in 63 bits.
int64_t HeaderCount(std::string_view line, size_t offset)
{
  if (offset >= line.size())
    return 0;
  std::string_view rest = line.substr(offset);
  size_t i = 0;
  while (i < rest.size() && IsBlank(rest[i]))
    ++i;
  if (i < rest.size() && rest[i] == '+')
    ++i;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(rest.data() + i, rest.data() + rest.size(), value);
  if (error == std::errc::result_out_of_range || value < 0)
    return -1;
  if (error != std::errc())
    return 0;
  (void)end;
  return value;
}

bool ParseFloat(std::string_view piece, float &out)
{
  double value = 0;
  const char *first = piece.data(), *last = piece.data() + piece.size();
  if (first != last && *first == '+')
    ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || !std::isfinite(value) ||
      std::fabs(value) > double(std::numeric_limits<float>::max()))
    return false;
  out = float(value);
  return true;
}

bool ParseIndex(std::string_view piece, int64_t &out)
{
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), out);
  return error == std::errc() && end == piece.data() + piece.size();
}

void AppendNumber(std::string &line, float value)
{
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  line.append(buffer, error == std::errc() ? size_t(end - buffer) : 0);
}

void AppendInteger(std::string &line, uint64_t value)
{
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  line.append(buffer, error == std::errc() ? size_t(end - buffer) : 0);
}

} // namespace

bool cAtomMesh3D::WritePly(const std::string &path) const
{
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file)
    return false;
  size_t widest = 0;
  for (const cMeshFace3D &face : faces)
    widest = std::max(widest, face.indices.size());
  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices.size()) +
                     "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                     std::to_string(faces.size()) + "\nproperty list " + (widest > 255 ? "uint" : "uchar") +
                     " uint vertex_indices\nend_header\n";
  text.reserve(text.size() + vertices.size() * 40 + faces.size() * 24);
  for (const cVector3D &v : vertices) {
    AppendNumber(text, v.x);
    text += ' ';
    AppendNumber(text, v.y);
    text += ' ';
    AppendNumber(text, v.z);
    text += '\n';
  }
  for (const cMeshFace3D &face : faces) {
    AppendInteger(text, face.indices.size());
    for (uint32_t index : face.indices) {
      text += ' ';
      AppendInteger(text, index);
    }
    text += '\n';
  }
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size())
    return false;
  return std::fclose(file.release()) == 0;
}

namespace {

// `value`'s bytes, least significant first, after `out`.
template <class T> void AppendLittleEndian(std::string &out, T value)
{
  static_assert(std::is_trivially_copyable_v<T>);
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if constexpr (std::endian::native == std::endian::big)
    std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

} // namespace

bool cAtomMesh3D::WriteBinaryPly(const std::string &path) const
{
  std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file)
    return false;
  size_t widest = 0, corners = 0;
  for (const cMeshFace3D &face : faces) {
    widest = std::max(widest, face.indices.size());
    corners += face.indices.size();
  }
  const bool wide = widest > 255;
  std::string data = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices.size()) +
                     "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                     std::to_string(faces.size()) + "\nproperty list " + (wide ? "uint" : "uchar") +
                     " uint vertex_indices\nend_header\n";
  data.reserve(data.size() + vertices.size() * 12 + faces.size() * (wide ? 4 : 1) + corners * 4);
  for (const cVector3D &v : vertices) {
    AppendLittleEndian(data, v.x);
    AppendLittleEndian(data, v.y);
    AppendLittleEndian(data, v.z);
  }
  for (const cMeshFace3D &face : faces) {
    if (wide)
      AppendLittleEndian(data, uint32_t(face.indices.size()));
    else
      AppendLittleEndian(data, uint8_t(face.indices.size()));
    for (uint32_t index : face.indices)
      AppendLittleEndian(data, index);
  }
  if (std::fwrite(data.data(), 1, data.size(), file.get()) != data.size())
    return false;
  return std::fclose(file.release()) == 0;
}

bool cAtomMesh3D::ReadPly(std::string_view text)
{
  const std::vector<std::string_view> lines = SplitLines(text);
  int64_t vertexCount = 0, faceCount = 0;
  size_t headerEnd = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.find("element vertex") != std::string_view::npos)
      vertexCount = HeaderCount(line, 14);
    if (line.find("element face") != std::string_view::npos)
      faceCount = HeaderCount(line, 12);
    if (line.find("end_header") != std::string_view::npos) {
      headerEnd = i;
      break;
    }
  }
  TracePrintf("nV=%lld, nF=%lld\n", static_cast<long long>(vertexCount), static_cast<long long>(faceCount));
  if (headerEnd == lines.size() || vertexCount < 4 || faceCount < 4 ||
      vertexCount > std::numeric_limits<int32_t>::max() || faceCount > std::numeric_limits<int32_t>::max())
    return false;
  // Every announced vertex and face needs a line of its own after the header.
  const uint64_t dataLines = uint64_t(lines.size() - headerEnd - 1);
  if (dataLines < uint64_t(vertexCount) + uint64_t(faceCount))
    return false;

  std::vector<cVector3D> newVertices(static_cast<size_t>(vertexCount));
  std::vector<cMeshFace3D> newFaces(static_cast<size_t>(faceCount));
  size_t line = headerEnd + 1;
  std::string_view pieces[4];
  for (cVector3D &v : newVertices) {
    if (SplitPieces(lines[line++], pieces, 3) < 3 || !ParseFloat(pieces[0], v.x) || !ParseFloat(pieces[1], v.y) ||
        !ParseFloat(pieces[2], v.z))
      return false;
  }
  std::vector<std::string_view> facePieces;
  for (cMeshFace3D &face : newFaces) {
    const std::string_view faceLine = lines[line++];
    size_t total = 0;
    SplitPieces(faceLine, pieces, 1, &total);
    facePieces.resize(total);
    SplitPieces(faceLine, facePieces.data(), total);
    int64_t count = 0;
    if (total == 0 || !ParseIndex(facePieces[0], count) || count < 3 || uint64_t(count) >= total)
      return false;
    face.indices.resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
      int64_t index = 0;
      if (!ParseIndex(facePieces[size_t(k + 1)], index) || index < 0 || index >= vertexCount)
        return false;
      face.indices[size_t(k)] = uint32_t(index);
    }
  }
  vertices = std::move(newVertices);
  faces = std::move(newFaces);
  RecomputeFaceNormals();
  return true;
}
