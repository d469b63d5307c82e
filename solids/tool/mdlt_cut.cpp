// mdlt_cut: the studio's outside boolean tool. Usage: mdlt_cut MDLT -i A.ply OP B.ply, with OP one
// of '-' (A minus B), '+' (union), '*' (intersection) and '^' (exclusive union: A minus B and B minus
// A as two solids in one mesh). Reads the two closed meshes as PLY (ASCII, or binary little-endian
// as the studio writes its operands), runs the operation by
// corefinement and prints the result as ASCII PLY on standard output (LF ends, 9 significant
// digits; points that print alike are one vertex). A result that is no manifold surface (solids
// meeting along an edge only) comes from Nef polyhedra instead. Errors go to standard error with
// exit status 1 and no PLY on standard output.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Nef_polyhedron_3.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/boost/graph/convert_nef_polyhedron_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

} // namespace

// triangulate_faces fills a face by hole filling (a search for the best triangles within a 3D
// Delaunay triangulation of its corners) only when told not to use the 2D constrained
// triangulation, which ReadMesh never does: that branch is never taken, and left out it saves a
// share of this tool's compile time. Should it ever be reached, the face counts as one that could
// not be triangulated. The solid kernel (solids/CsgExact.cpp) does the same for its own types. A
// build told to do without the constrained triangulation needs the filler for every face: there it
// is kept.
#ifndef CGAL_TRIANGULATE_FACES_DO_NOT_USE_CDT2
template <>
bool CGAL::Polygon_mesh_processing::internal::Triangulate_modifier<
    Mesh, Mesh::Property_map<Mesh::Vertex_index, Kernel::Point_3>, Kernel,
    CGAL::Polygon_mesh_processing::Triangulate_faces::Default_visitor<Mesh>>::
    triangulate_face_with_hole_filling(Mesh::Face_index, Mesh &,
                                       CGAL::Polygon_mesh_processing::Triangulate_faces::Default_visitor<Mesh>)
{
  return false;
}
#endif

namespace {

[[noreturn]] void Fail(const std::string &message)
{
  std::cerr << "mdlt_cut: " << message << "\n";
  std::exit(1);
}

// An operand that could not be taken: the message the tool ends with.
struct cReadError {
  std::string message;
};

// The lines of a text file read whole, each without its line end (LF, CR LF).
class cLines {
public:
  explicit cLines(const std::string &path) : path(path)
  {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      throw cReadError{"cannot open " + path};
    // In blocks as large as the file (what it holds now: a file that grows is read to its end).
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    text.resize(size > 0 ? size_t(size) : 0);
    for (size_t got = 0;;) {
      if (got == text.size())
        text.resize(std::max<size_t>(2 * text.size(), 65536));
      in.read(text.data() + got, std::streamsize(text.size() - got));
      got += size_t(in.gcount());
      if (!in) {
        if (in.bad())
          throw cReadError{"cannot read " + path};
        text.resize(got);
        break;
      }
    }
  }
  // The next line, false at the end of the text.
  bool Next(std::string_view &line)
  {
    if (at >= text.size())
      return false;
    const size_t end = text.find('\n', at);
    const size_t stop = end == std::string::npos ? text.size() : end;
    line = std::string_view(text).substr(at, stop - at);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    at = stop + 1;
    return true;
  }
  // What follows the lines read so far.
  std::string_view Rest() const { return at >= text.size() ? std::string_view() : std::string_view(text).substr(at); }

  const std::string path;

private:
  std::string text;
  size_t at = 0;
};

// Splits at blanks and tabs into at most `limit` words; the number of words there are.
size_t Words(std::string_view line, std::string_view *words, size_t limit)
{
  size_t n = 0;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
      ++i;
    if (i > start) {
      if (n < limit)
        words[n] = line.substr(start, i - start);
      ++n;
    }
  }
  return n;
}

double Number(std::string_view word, const std::string &path)
{
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
    throw cReadError{path + ": bad number \"" + std::string(word) + "\""};
  return value;
}

// A count or index as atoll reads it: leading digits after an optional sign, 0 when there are none.
long long Integer(std::string_view word)
{
  long long value = 0;
  const char *first = word.data(), *last = word.data() + word.size();
  if (first != last && *first == '+')
    ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() ? value : 0;
}

// Reads the ASCII PLY the studio writes: vertex and face elements, any property layout whose
// first three vertex properties are x, y, z and whose face element is one index list; then
// checks that it is closed and turns it outward (CheckCrossing tells whether it bounds a solid).
// Throws cReadError.
// The mesh read, its faces triangulated, checked closed and turned outward. Throws cReadError.
Mesh Closed(Mesh mesh, const std::string &path);

// A scalar type of a binary PLY property: its size in bytes, 0 when unknown.
size_t ScalarSize(std::string_view type)
{
  if (type == "char" || type == "uchar" || type == "int8" || type == "uint8")
    return 1;
  if (type == "short" || type == "ushort" || type == "int16" || type == "uint16")
    return 2;
  if (type == "int" || type == "uint" || type == "int32" || type == "uint32" || type == "float" || type == "float32")
    return 4;
  if (type == "double" || type == "float64")
    return 8;
  return 0;
}

bool IsFloatType(std::string_view type)
{
  return type == "float" || type == "float32" || type == "double" || type == "float64";
}

bool IsSignedType(std::string_view type)
{
  return type == "char" || type == "int8" || type == "short" || type == "int16" || type == "int" || type == "int32";
}

// How one binary PLY property's values are read: its size and kind, found once from its type.
struct cScalar {
  size_t size = 0;
  bool real = false, negative = false; // a float or double; an integer that may be negative
  explicit cScalar(std::string_view type) : size(ScalarSize(type)), real(IsFloatType(type)), negative(IsSignedType(type)) {}
  // One little-endian value read from `data` (whose size the caller checked), as a double: integers
  // of every size read fit.
  double Read(const unsigned char *data) const
  {
    uint64_t bits = 0;
    for (size_t i = 0; i < size; ++i)
      bits |= uint64_t(data[i]) << (8 * i);
    if (real) {
      if (size == 4) {
        float f;
        const auto word = uint32_t(bits);
        std::memcpy(&f, &word, 4);
        return f;
      }
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    if (negative && size < 8 && (bits >> (8 * size - 1)) & 1)
      return double(int64_t(bits | (~uint64_t(0) << (8 * size))));
    return double(bits);
  }
};

// The header of a PLY file as far as this tool reads it.
struct cPlyHeader {
  bool ascii = false, binary = false;
  long long vertices = -1, faces = -1;
  std::vector<std::pair<std::string_view, std::string_view>> vertexProperties; // type, name
  std::string_view countType, indexType; // the face element's one list
  int faceProperties = 0;
  bool otherElement = false;
};

// The binary body after the header: the vertices and faces into `mesh` (`index` each vertex's).
// Throws cReadError.
void ReadBinaryBody(std::string_view body, const cPlyHeader &h, const std::string &path, Mesh &mesh,
                    std::vector<Mesh::Vertex_index> &index)
{
  size_t record = 0;
  for (const auto &[type, name] : h.vertexProperties)
    record += ScalarSize(type);
  const cScalar coordinates[3] = {cScalar(h.vertexProperties[0].first), cScalar(h.vertexProperties[1].first),
                                  cScalar(h.vertexProperties[2].first)};
  const auto *data = reinterpret_cast<const unsigned char *>(body.data());
  const size_t size = body.size();
  if (uint64_t(h.vertices) * record > size)
    throw cReadError{path + ": fewer vertices than announced"};
  size_t at = 0;
  for (long long i = 0; i < h.vertices; ++i) {
    double xyz[3];
    size_t offset = at;
    for (int k = 0; k < 3; ++k) {
      xyz[k] = coordinates[k].Read(data + offset);
      if (!std::isfinite(xyz[k]))
        throw cReadError{path + ": bad number in vertex " + std::to_string(i)};
      offset += coordinates[k].size;
    }
    index.push_back(mesh.add_vertex(Kernel::Point_3(xyz[0], xyz[1], xyz[2])));
    at += record;
  }
  const cScalar count(h.countType), corner(h.indexType);
  std::vector<Mesh::Vertex_index> corners;
  for (long long f = 0; f < h.faces; ++f) {
    if (size - at < count.size)
      throw cReadError{path + ": fewer faces than announced"};
    const double n = count.Read(data + at);
    at += count.size;
    if (n < 3)
      throw cReadError{path + ": bad face line"};
    if (double(size - at) < n * double(corner.size))
      throw cReadError{path + ": fewer faces than announced"};
    corners.clear();
    for (long long k = 0; k < (long long)n; ++k, at += corner.size) {
      const double v = corner.Read(data + at);
      if (v < 0 || v >= double(h.vertices))
        throw cReadError{path + ": index out of range"};
      corners.push_back(index[size_t(v)]);
    }
    if (mesh.add_face(corners) == Mesh::null_face())
      throw cReadError{path + ": the faces do not make a manifold surface"};
  }
}

// Reads the PLY the studio writes: vertex and face elements, any property layout whose first
// three vertex properties are x, y, z and whose face element is one index list, as ASCII text or
// binary little-endian (then every vertex property a number, the list's count and indices
// integers, and no other element); then checks that it is closed and turns it outward
// (CheckCrossing tells whether it bounds a solid). Throws cReadError.
Mesh ReadMesh(const std::string &path)
{
  cLines in(path);
  std::string_view line, w[5];
  cPlyHeader h;
  int element = 0; // 1 vertex, 2 face, 3 another
  bool ended = false;
  while (in.Next(line)) {
    const size_t n = Words(line, w, 5);
    if (n >= 2 && w[0] == "format") {
      h.ascii = w[1] == "ascii";
      h.binary = w[1] == "binary_little_endian";
    }
    if (n >= 3 && w[0] == "element") {
      element = w[1] == "vertex" ? 1 : w[1] == "face" ? 2 : 3;
      if (element == 1)
        h.vertices = Integer(w[2]);
      else if (element == 2)
        h.faces = Integer(w[2]);
      else
        h.otherElement = true;
    }
    if (n >= 3 && w[0] == "property" && element == 1 && w[1] != "list")
      h.vertexProperties.emplace_back(w[1], w[2]);
    if (n >= 2 && w[0] == "property" && element == 1 && w[1] == "list")
      h.vertexProperties.emplace_back("list", "");
    if (n >= 2 && w[0] == "property" && element == 2) {
      ++h.faceProperties;
      if (n >= 5 && w[1] == "list")
        h.countType = w[2], h.indexType = w[3];
    }
    if (n >= 1 && w[0] == "end_header") {
      ended = true;
      break;
    }
  }
  if (!(h.ascii || h.binary) || !ended || h.vertices < 0 || h.faces < 0 || h.vertices > 100000000 ||
      h.faces > 100000000)
    throw cReadError{path + ": not a PLY mesh"};
  if (h.binary) {
    const bool xyz = h.vertexProperties.size() >= 3 && h.vertexProperties[0].second == "x" &&
                     h.vertexProperties[1].second == "y" && h.vertexProperties[2].second == "z";
    bool numbers = true;
    for (const auto &property : h.vertexProperties)
      numbers = numbers && ScalarSize(property.first) > 0;
    for (int k = 0; xyz && k < 3; ++k)
      numbers = numbers && IsFloatType(h.vertexProperties[size_t(k)].first);
    if (!xyz || !numbers || h.otherElement || h.faceProperties != 1 || ScalarSize(h.countType) == 0 ||
        ScalarSize(h.indexType) == 0 || IsFloatType(h.countType) || IsFloatType(h.indexType) ||
        ScalarSize(h.indexType) == 8)
      throw cReadError{path + ": a binary PLY layout this tool does not read"};
  }
  const long long vertices = h.vertices, faces = h.faces;
  Mesh mesh;
  mesh.reserve(Mesh::size_type(vertices), Mesh::size_type(vertices + faces), Mesh::size_type(faces));
  std::vector<Mesh::Vertex_index> index;
  index.reserve(size_t(vertices));
  if (h.binary) {
    ReadBinaryBody(in.Rest(), h, path, mesh, index);
    return Closed(std::move(mesh), path);
  }
  for (long long i = 0; i < vertices; ++i) {
    if (!in.Next(line))
      throw cReadError{path + ": fewer vertices than announced"};
    if (Words(line, w, 3) < 3)
      throw cReadError{path + ": short vertex line"};
    index.push_back(mesh.add_vertex(Kernel::Point_3(Number(w[0], path), Number(w[1], path), Number(w[2], path))));
  }
  std::vector<std::string_view> words;
  std::vector<Mesh::Vertex_index> corners;
  for (long long f = 0; f < faces; ++f) {
    if (!in.Next(line))
      throw cReadError{path + ": fewer faces than announced"};
    words.resize(std::max<size_t>(words.size(), 8));
    size_t count = Words(line, words.data(), words.size());
    if (count > words.size()) {
      words.resize(count);
      count = Words(line, words.data(), words.size());
    }
    const long long n = count == 0 ? 0 : Integer(words[0]);
    if (n < 3 || size_t(n) >= count)
      throw cReadError{path + ": bad face line"};
    corners.clear();
    for (long long k = 1; k <= n; ++k) {
      const long long v = Integer(words[size_t(k)]);
      if (v < 0 || v >= vertices)
        throw cReadError{path + ": index out of range"};
      corners.push_back(index[size_t(v)]);
    }
    if (mesh.add_face(corners) == Mesh::null_face())
      throw cReadError{path + ": the faces do not make a manifold surface"};
  }
  return Closed(std::move(mesh), path);
}

Mesh Closed(Mesh mesh, const std::string &path)
{
  if (!PMP::triangulate_faces(mesh))
    throw cReadError{path + ": a face could not be triangulated"};
  if (!CGAL::is_closed(mesh))
    throw cReadError{path + ": the mesh is not closed"};
  // Meshes drawn inside out still bound the same solid.
  if (!PMP::is_outward_oriented(mesh))
    PMP::reverse_face_orientations(mesh);
  return mesh;
}

void CheckCrossing(const Mesh &mesh, const std::string &path)
{
  if (PMP::does_self_intersect(mesh))
    throw cReadError{path + ": the mesh intersects itself"};
}

// An operand read and fully checked, for the fallback; ends the tool on an error.
Mesh ReadChecked(const std::string &path)
{
  try {
    Mesh mesh = ReadMesh(path);
    CheckCrossing(mesh, path);
    return mesh;
  } catch (const cReadError &error) {
    Fail(error.message);
  }
}

// The two operands, each read on a thread of its own, which then checks a copy of it for
// crossing faces (the check takes longer than the reading) while the caller already works on the
// operands: `Finish` ends the tool when a check failed. Errors are told in the order A's reading,
// A's check, B's reading, B's check, as when one operand after the other is read and checked.
class cOperands {
public:
  cOperands(const std::string &pathA, const std::string &pathB) : pathA(pathA), pathB(pathB)
  {
    for (int i = 0; i < 2; ++i) {
      try {
        workers[i] = std::thread(&cOperands::Work, this, i);
      } catch (const std::system_error &) {
        Work(i); // no thread to be had: here, one after the other
      }
    }
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return parts[0].read && parts[1].read; });
    if (!parts[0].readError.empty() || !parts[1].readError.empty()) {
      lock.unlock();
      Finish();
    }
  }
  ~cOperands() { Join(); }
  cOperands(const cOperands &) = delete;
  cOperands &operator=(const cOperands &) = delete;

  Mesh &A() { return parts[0].mesh; }
  Mesh &B() { return parts[1].mesh; }

  // Waits for the checks; ends the tool with the first error.
  void Finish()
  {
    Join();
    for (const cPart &part : parts) {
      if (!part.readError.empty())
        Fail(part.readError);
      if (!part.checkError.empty())
        Fail(part.checkError);
    }
  }

private:
  struct cPart {
    Mesh mesh;
    bool read = false;
    std::string readError, checkError;
  };

  void Work(int i)
  {
    cPart &part = parts[i];
    const std::string &path = i == 0 ? pathA : pathB;
    Mesh checked;
    auto failure = [](auto &&run) -> std::string {
      try {
        run();
      } catch (const cReadError &error) {
        return error.message;
      } catch (const std::exception &error) {
        return std::string("the operation failed: ") + error.what();
      }
      return {};
    };
    std::string readError = failure([&] {
      part.mesh = ReadMesh(path);
      checked = part.mesh;
    });
    {
      std::lock_guard lock(mutex);
      part.read = true;
      part.readError = std::move(readError);
    }
    changed.notify_all();
    if (part.readError.empty())
      part.checkError = failure([&] { CheckCrossing(checked, path); });
  }

  void Join()
  {
    for (std::thread &worker : workers)
      if (worker.joinable())
        worker.join();
  }

  const std::string pathA, pathB;
  cPart parts[2];
  std::mutex mutex;
  std::condition_variable changed;
  std::thread workers[2];
};

std::string Text(double value)
{
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

// Faces as one list of corners, face k running from ends[k - 1] (0 for the first) to ends[k].
struct cFaces {
  std::vector<size_t> corners, ends;
};

// The output: the vertex lines as printed (each ended by LF) and faces of indices into them.
struct cOutput {
  std::string pointLines;
  size_t points = 0;
  cFaces faces;
};

// Appends one solid given as points and faces. Points that print alike become one vertex (within
// this solid: the two solids of '^' keep their own); a face loses a corner equal to the one before
// it and is left out below three corners.
void Append(const std::vector<Kernel::Point_3> &points, const cFaces &faces, cOutput &out)
{
  // Every line printed into one buffer that never moves (a line takes at most 3 x 16 + 2
  // characters), looked up by views into it.
  std::string printed;
  printed.reserve(points.size() * 52);
  std::unordered_map<std::string_view, size_t> welded;
  welded.reserve(points.size());
  std::vector<size_t> at(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const Kernel::Point_3 &p = points[i];
    const size_t start = printed.size();
    printed += Text(p.x());
    printed += ' ';
    printed += Text(p.y());
    printed += ' ';
    printed += Text(p.z());
    const std::string_view line = std::string_view(printed).substr(start);
    const auto [it, added] = welded.try_emplace(line, out.points);
    if (added) {
      out.pointLines += line;
      out.pointLines += '\n';
      ++out.points;
    }
    at[i] = it->second;
  }
  std::vector<size_t> &corners = out.faces.corners;
  corners.reserve(corners.size() + faces.corners.size());
  out.faces.ends.reserve(out.faces.ends.size() + faces.ends.size());
  for (size_t k = 0, first = 0; k < faces.ends.size(); first = faces.ends[k++]) {
    const size_t start = corners.size();
    for (size_t i = first; i < faces.ends[k]; ++i)
      if (corners.size() == start || corners.back() != at[faces.corners[i]])
        corners.push_back(at[faces.corners[i]]);
    while (corners.size() > start + 1 && corners[start] == corners.back())
      corners.pop_back();
    if (corners.size() >= start + 3)
      out.faces.ends.push_back(corners.size());
    else
      corners.resize(start);
  }
}

void Append(const std::vector<Kernel::Point_3> &points, const std::vector<std::vector<size_t>> &faces, cOutput &out)
{
  cFaces flat;
  for (const std::vector<size_t> &face : faces) {
    flat.corners.insert(flat.corners.end(), face.begin(), face.end());
    flat.ends.push_back(flat.corners.size());
  }
  Append(points, flat, out);
}

void Append(const Mesh &mesh, cOutput &out)
{
  std::vector<Kernel::Point_3> points;
  cFaces faces;
  points.reserve(mesh.number_of_vertices());
  faces.corners.reserve(3 * mesh.number_of_faces());
  faces.ends.reserve(mesh.number_of_faces());
  std::vector<size_t> at(mesh.number_of_vertices() + mesh.number_of_removed_vertices());
  for (Mesh::Vertex_index v : mesh.vertices()) {
    at[size_t(v)] = points.size();
    points.push_back(mesh.point(v));
  }
  for (Mesh::Face_index f : mesh.faces()) {
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
      faces.corners.push_back(at[size_t(v)]);
    faces.ends.push_back(faces.corners.size());
  }
  Append(points, faces, out);
}

using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
using Nef = CGAL::Nef_polyhedron_3<Exact>;
using ExactMesh = CGAL::Surface_mesh<Exact::Point_3>;

Nef ToNef(const Mesh &mesh)
{
  std::vector<Exact::Point_3> points;
  std::vector<std::vector<size_t>> faces;
  std::vector<size_t> at(mesh.number_of_vertices() + mesh.number_of_removed_vertices());
  for (Mesh::Vertex_index v : mesh.vertices()) {
    at[size_t(v)] = points.size();
    const Kernel::Point_3 &p = mesh.point(v);
    points.emplace_back(p.x(), p.y(), p.z());
  }
  for (Mesh::Face_index f : mesh.faces()) {
    std::vector<size_t> face;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
      face.push_back(at[size_t(v)]);
    faces.push_back(std::move(face));
  }
  ExactMesh exact;
  PMP::polygon_soup_to_polygon_mesh(points, faces, exact);
  return Nef(exact);
}

// The operation on Nef polyhedra, which hold results that are no manifold surface (solids meeting
// along an edge or at a point): every shell of the result's volumes.
void AppendNef(const Mesh &a, const Mesh &b, char op, cOutput &out)
{
  const Nef na = ToNef(a), nb = ToNef(b);
  const Nef result = op == '-' ? na - nb : op == '+' ? na + nb : na * nb;
  std::vector<Kernel::Point_3> points;
  std::vector<std::vector<size_t>> faces;
  CGAL::convert_nef_polyhedron_to_polygon_soup(result, points, faces);
  Append(points, faces, out);
}

// One operation ('-', '+' or '*') appended to the output: by corefinement, which changes `a` and
// `b`, or, when the corefinement has no manifold result, on Nef polyhedra of the operands as
// `read` gives them afresh.
template <class Read>
void AppendOperation(Mesh &a, Mesh &b, char op, const Read &read, cOutput &out)
{
  Mesh result;
  bool ok;
  // The operands' checks for crossing faces may still run: the corefinement checks the faces it
  // cuts itself, so that it never works on crossing ones.
  const auto checked = CGAL::parameters::throw_on_self_intersection(true);
  if (op == '-')
    ok = PMP::corefine_and_compute_difference(a, b, result, checked, checked);
  else if (op == '+')
    ok = PMP::corefine_and_compute_union(a, b, result, checked, checked);
  else
    ok = PMP::corefine_and_compute_intersection(a, b, result, checked, checked);
  if (ok) {
    Append(result, out);
  } else {
    const auto [givenA, givenB] = read();
    AppendNef(givenA, givenB, op, out);
  }
}

// `more` after what `out` holds: its points and its faces, whose indices move past out's points.
void Join(cOutput &out, cOutput &&more)
{
  const size_t offset = out.points, cornerOffset = out.faces.corners.size();
  out.pointLines += more.pointLines;
  out.points += more.points;
  for (size_t v : more.faces.corners)
    out.faces.corners.push_back(v + offset);
  for (size_t end : more.faces.ends)
    out.faces.ends.push_back(end + cornerOffset);
}

void AppendIndex(std::string &text, size_t value)
{
  char buffer[24];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, error == std::errc() ? size_t(end - buffer) : 0);
}

int Run(int argc, char **argv)
{
  if (argc != 6 || std::string(argv[2]) != "-i" || std::string(argv[4]).size() != 1)
    Fail("usage: mdlt_cut MDLT -i A.ply OP B.ply (OP: - + * ^)");
  const char op = argv[4][0];
  if (op != '-' && op != '+' && op != '*' && op != '^')
    Fail(std::string("unknown operation ") + op);
  const std::string pathA = argv[3], pathB = argv[5];
  cOperands operands(pathA, pathB);
  Mesh &a = operands.A(), &b = operands.B();
  auto readAgain = [&] { return std::make_pair(ReadChecked(pathA), ReadChecked(pathB)); };

  cOutput out;
  try {
    if (op == '^') {
      // A minus B and B minus A, each on corefined copies of its own, the second on a thread.
      Mesh a2 = a, b2 = b;
      cOutput second;
      std::string secondError;
      auto reversed = [&] { return std::make_pair(ReadChecked(pathB), ReadChecked(pathA)); };
      auto run = [&] {
        try {
          AppendOperation(b2, a2, '-', reversed, second);
        } catch (const std::exception &error) {
          secondError = error.what();
        }
      };
      std::thread worker;
      try {
        worker = std::thread(run);
      } catch (const std::system_error &) {
        run();
      }
      try {
        AppendOperation(a, b, '-', readAgain, out);
      } catch (...) {
        if (worker.joinable())
          worker.join();
        throw;
      }
      if (worker.joinable())
        worker.join();
      if (!secondError.empty())
        throw std::runtime_error(secondError);
      Join(out, std::move(second));
    } else {
      AppendOperation(a, b, op, readAgain, out);
    }
  } catch (...) {
    // An operand crossing itself is what is reported, whatever that did to the operation.
    operands.Finish();
    throw;
  }
  operands.Finish();

  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(out.points) +
                     "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                     std::to_string(out.faces.ends.size()) + "\nproperty list uchar uint vertex_indices\nend_header\n";
  text.reserve(text.size() + out.pointLines.size() + 12 * out.faces.corners.size());
  text += out.pointLines;
  for (size_t k = 0, first = 0; k < out.faces.ends.size(); first = out.faces.ends[k++]) {
    AppendIndex(text, out.faces.ends[k] - first);
    for (size_t i = first; i < out.faces.ends[k]; ++i) {
      text += ' ';
      AppendIndex(text, out.faces.corners[i]);
    }
    text += '\n';
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
  // CGAL reports what it cannot handle (degenerate input, failed preconditions) by exceptions:
  // they end the tool with a message and no result, never with a partial one.
  try {
    return Run(argc, argv);
  } catch (const std::exception &error) {
    Fail(std::string("the operation failed: ") + error.what());
  }
}
