// Wavefront OBJ and MTL reading into multi-face meshes, one per material.
#include "ObjImport.h"

#include "ProgramSettings.h"
#include "TraceOutput.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A new part named `partName` in the material `name` of the map, linked as the group's first child.
cAtomMulti3D *NewMaterialPart(cAtomList &group, const std::string &partName, const std::string &name,
                              const cObjMaterialMap &materials);

// Reads a text file line by line and each line piece by piece (pieces are separated by runs of
// blanks and tabs; a CR just before the line end, or at the end of the data, belongs to the end).
// A line is never held whole: a line of any length costs the pieces its keyword uses.
class cPieceReader {
public:
  explicit cPieceReader(std::istream &in) : buffer(in.rdbuf()) {}

  // Starts the next line (the rest of the current one is passed); false at the end of the data.
  bool NextLine()
  {
    SkipLine();
    if (!buffer || Traits::eq_int_type(buffer->sgetc(), Traits::eof()))
      return false;
    inLine = true;
    return true;
  }
  // The next piece of the line; false at its end.
  bool Next(std::string &piece)
  {
    piece.clear();
    if (!inLine)
      return false;
    for (;;) { // blanks before the piece
      const Traits::int_type c = buffer->sgetc();
      if (c != ' ' && c != '\t')
        break;
      buffer->sbumpc();
    }
    for (;;) {
      const Traits::int_type c = buffer->sgetc();
      if (Traits::eq_int_type(c, Traits::eof()) || c == '\n') {
        buffer->sbumpc();
        inLine = false;
        return !piece.empty();
      }
      if (c == ' ' || c == '\t')
        return true;
      buffer->sbumpc();
      if (c == '\r') {
        const Traits::int_type after = buffer->sgetc();
        if (Traits::eq_int_type(after, Traits::eof()) || after == '\n') {
          buffer->sbumpc();
          inLine = false;
          return !piece.empty();
        }
      }
      piece.push_back(Traits::to_char_type(c));
    }
  }
  // Passes the rest of the line.
  void SkipLine()
  {
    while (inLine) {
      const Traits::int_type c = buffer->sbumpc();
      if (Traits::eq_int_type(c, Traits::eof()) || c == '\n')
        inLine = false;
    }
  }

private:
  using Traits = std::char_traits<char>;
  std::streambuf *buffer;
  bool inLine = false;
};

// A decimal number as the old reader took it (leading number, 0 when there is none); nothing when
// the number is not finite or beyond float range.
std::optional<float> Number(std::string_view piece)
{
  const char *first = piece.data(), *last = piece.data() + piece.size();
  if (first != last && *first == '+')
    ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error == std::errc::invalid_argument)
    return 0.0f;
  if (error != std::errc() || !std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max()))
    return std::nullopt;
  (void)end;
  return float(value);
}

// An index field: 0 when empty, nothing when it is no integer or overflows.
std::optional<int64_t> IndexField(std::string_view field)
{
  if (field.empty())
    return 0;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size())
    return std::nullopt;
  return value;
}

// A 1-based index (negative: back from the end) into a list of `count`, as a 0-based index; -1
// for no index (0); nothing when out of range.
std::optional<int64_t> Resolve(int64_t index, size_t count)
{
  if (index == 0)
    return -1;
  if (index < 0)
    index += int64_t(count) + 1;
  if (index < 1 || uint64_t(index) > count)
    return std::nullopt;
  return index - 1;
}

// value x 255 as a byte: the integer part kept to its low 8 bits, 0 for a value that is not finite.
uint8_t ToByte(double value)
{
  const double product = value * 255.0;
  if (!std::isfinite(product))
    return 0;
  const double clamped = std::clamp(product, -9.0e15, 9.0e15);
  return uint8_t(uint64_t(int64_t(clamped)) & 0xFF);
}

double MtlValue(std::string_view piece)
{
  const std::optional<float> v = Number(piece);
  return v ? double(*v) : std::numeric_limits<double>::quiet_NaN();
}

// The upper-case name a part keeps, as cAtom::SetName stores it.
std::string PartName(const std::string &material)
{
  std::string name = material.substr(0, cAtom::kMaxNameLength);
  for (char &c : name)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return name;
}

// An MTL library name as written in an OBJ: relative, no "..", resolved in the OBJ's folder.
std::optional<fs::path> LibraryPath(const fs::path &folder, std::string_view name)
{
  if (folder.empty() || name.empty())
    return std::nullopt;
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  const fs::path relative(text);
  if (relative.is_absolute() || relative.has_root_name())
    return std::nullopt;
  for (const fs::path &part : relative)
    if (part == "..")
      return std::nullopt;
  return folder / relative;
}

struct cObjPosition {
  float x, y, z;
  bool finite;
};

// A large scale factor can carry a position beyond float range: it then counts as not finite.
void ScalePosition(cObjPosition &p, double scale)
{
  p.x = float(p.x * scale);
  p.y = float(p.y * scale);
  p.z = float(p.z * scale);
  p.finite = p.finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A face line of more corners than this is skipped whole, as a face with a bad corner is: its
// corners are held until the line ends, and no drawn polygon has anywhere near so many.
constexpr size_t kMaxFaceCorners = size_t(1) << 20;

// ASCII letters upper-cased, up to the first NUL: names as the element list compares them.
std::string FoldedName(const char *name)
{
  std::string folded(name ? name : "");
  for (char &c : folded)
    if (c >= 'a' && c <= 'z')
      c = char(c - 'a' + 'A');
  return folded;
}

class cObjReader {
public:
  cObjReader(const fs::path &folder, float size) : folder(folder), size(size), group(std::make_unique<cAtomList>()) {}
  cAtom *Read(std::istream &in);

private:
  struct Corner {
    int32_t v, t, n; // 0-based; -1 for no texture coordinate or normal
  };
  // The items of a face line from `first` on; the rest of the line is read here.
  void Face(cPieceReader &reader, std::string &first);
  std::optional<Corner> FaceCorner(std::string_view item) const;
  void FixScale();
  cAtomMulti3D *Part(const std::string &name);

  fs::path folder;
  float size;
  std::unique_ptr<cAtomList> group;
  // The group's parts by the folded whole name of their material, without walking every part for
  // every "usemtl" line.
  std::unordered_map<std::string, cAtomMulti3D *> partsByName;
  cObjMaterialMap materials;
  std::vector<cObjPosition> positions;
  std::vector<cVector3D> normals;
  std::vector<std::pair<float, float>> texture;
  std::vector<bool> normalFinite, textureFinite;
  std::optional<float> lowY, highY;
  std::optional<double> scale;
  cAtomMulti3D *current = nullptr;
  std::map<cAtomMulti3D *, cMultiVertexIndex> indexes;
  std::vector<Corner> corners; // of the face line being read
  int64_t line = 0;
  double textureScale = ProgramSettings().textureScale;
};

cAtomMulti3D *cObjReader::Part(const std::string &name)
{
  // By the material's whole name: the part's own name is cut, and two materials alike in what it
  // keeps must not share a part (nor its colour).
  const std::string key = FoldedName(name.c_str());
  if (const auto found = partsByName.find(key); found != partsByName.end())
    return found->second;
  cAtomMulti3D *part = NewMaterialPart(*group, PartName(name), name, materials);
  partsByName[key] = part;
  return part;
}

void cObjReader::FixScale()
{
  scale = 1.0;
  if (size > 0.1f && lowY && highY && *highY > *lowY)
    scale = double(size) / (double(*highY) - double(*lowY));
  for (cObjPosition &p : positions)
    ScalePosition(p, *scale);
}

std::optional<cObjReader::Corner> cObjReader::FaceCorner(std::string_view item) const
{
  std::string_view fields[3];
  int count = 0;
  for (size_t start = 0; count < 3;) {
    const size_t slash = item.find('/', start);
    fields[count++] = item.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  const std::optional<int64_t> v = IndexField(fields[0]), t = IndexField(fields[1]), n = IndexField(fields[2]);
  if (!v || !t || !n || *v == 0)
    return std::nullopt;
  const std::optional<int64_t> rv = Resolve(*v, positions.size()), rt = Resolve(*t, texture.size()),
                               rn = Resolve(*n, normals.size());
  if (!rv || !rt || !rn || *rv > INT32_MAX || *rt > INT32_MAX || *rn > INT32_MAX ||
      !positions[size_t(*rv)].finite || (*rt >= 0 && !textureFinite[size_t(*rt)]) ||
      (*rn >= 0 && !normalFinite[size_t(*rn)]))
    return std::nullopt;
  return Corner{int32_t(*rv), int32_t(*rt), int32_t(*rn)};
}

void cObjReader::Face(cPieceReader &reader, std::string &item)
{
  corners.clear();
  size_t items = 0;
  bool valid = true;
  do {
    ++items;
    if (!valid)
      continue;
    const std::optional<Corner> corner = items <= kMaxFaceCorners ? FaceCorner(item) : std::nullopt;
    if (!corner) {
      if (items > kMaxFaceCorners)
        TracePrintf("Face of line %lld has more than %zu corners: skipped\n", static_cast<long long>(line),
                    kMaxFaceCorners);
      valid = false;
      corners.clear();
      corners.shrink_to_fit();
      continue;
    }
    corners.push_back(*corner);
  } while (reader.Next(item));
  if (items < 3)
    return;
  if (!current)
    current = Part("X");
  if (!valid)
    return;
  bool allNormals = true, allTexture = true;
  for (const Corner &c : corners) {
    allNormals = allNormals && c.n >= 0;
    allTexture = allTexture && c.t >= 0;
  }
  auto position = [&](size_t k) {
    const cObjPosition &p = positions[size_t(corners[k].v)];
    return cVector3D{p.x, p.y, p.z};
  };
  cVector3D faceNormal{0.57735f, 0.57735f, 0.57735f};
  if (!allNormals) {
    // In double: the cross product of far-apart float positions overflows a float.
    const cVector3D p0 = position(0), p1 = position(1), p2 = position(2);
    const double ax = double(p1.x) - p0.x, ay = double(p1.y) - p0.y, az = double(p1.z) - p0.z;
    const double bx = double(p2.x) - p0.x, by = double(p2.y) - p0.y, bz = double(p2.z) - p0.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (length > std::ldexp(1.0, -23) && std::isfinite(length))
      faceNormal = {float(cx / length), float(cy / length), float(cz / length)};
  }
  if (allTexture)
    for (const Corner &c : corners) {
      const auto &[s, t] = texture[size_t(c.t)];
      if (!std::isfinite(float(s * textureScale)) || !std::isfinite(float(t * textureScale)))
        return; // beyond float range once scaled
    }
  cMultiFace3D face;
  face.kind = items == 3 ? kFaceTriangles : items == 4 ? kFaceQuads : kFacePolygon;
  face.colour = -1;
  face.indices.reserve(items);
  cMultiVertexIndex &index = indexes[current];
  for (size_t k = 0; k < items; ++k) {
    cMultiVertex3D vertex;
    const cVector3D p = position(k);
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
    const cVector3D n = allNormals ? normals[size_t(corners[k].n)] : faceNormal;
    vertex.nx = n.x;
    vertex.ny = n.y;
    vertex.nz = n.z;
    if (allTexture) {
      const auto &[s, t] = texture[size_t(corners[k].t)];
      vertex.u = float(s * textureScale);
      vertex.v = float(t * textureScale);
    }
    face.indices.push_back(index.AddUnique(*current, vertex));
  }
  current->AddFace(face);
}

cAtom *cObjReader::Read(std::istream &in)
{
  cPieceReader reader(in);
  std::string key, piece[3];
  // Up to `wanted` more pieces after the first one after the key; how many there were.
  const auto values = [&](int wanted) {
    int n = 0;
    while (n < wanted && reader.Next(piece[1 + n]))
      ++n;
    return n;
  };
  while (reader.NextLine()) {
    ++line;
    const bool report = line % 1000 == 1;
    if (report)
      TracePrintf("Read line %lld\n", static_cast<long long>(line));
    if (!reader.Next(key) || !reader.Next(piece[0]))
      continue; // a line of fewer than two pieces says nothing
    if (key == "v") {
      if (1 + values(2) < 3)
        continue;
      if (report)
        TracePrintf("  Vertex %zu\n", positions.size());
      const std::optional<float> x = Number(piece[0]), y = Number(piece[1]), z = Number(piece[2]);
      cObjPosition p{x.value_or(0), y.value_or(0), z.value_or(0), x && y && z};
      if (!scale && p.finite) {
        lowY = lowY ? std::min(*lowY, p.y) : p.y;
        highY = highY ? std::max(*highY, p.y) : p.y;
      }
      if (scale)
        ScalePosition(p, *scale);
      positions.push_back(p);
    } else if (key == "vn") {
      if (1 + values(2) < 3)
        continue;
      if (report)
        TracePrintf("  Normal %zu\n", normals.size());
      const std::optional<float> x = Number(piece[0]), y = Number(piece[1]), z = Number(piece[2]);
      normals.push_back({x.value_or(0), y.value_or(0), z.value_or(0)});
      normalFinite.push_back(x && y && z);
    } else if (key == "vt") {
      if (1 + values(1) < 2)
        continue;
      if (report)
        TracePrintf("  Texture coord %zu\n", texture.size());
      const std::optional<float> s = Number(piece[0]), t = Number(piece[1]);
      texture.push_back({s.value_or(0), t.value_or(0)});
      textureFinite.push_back(s && t);
    } else if (key == "f") {
      if (!scale)
        FixScale();
      if (report)
        TracePrintf("  Face %llu\n", static_cast<unsigned long long>(MultiBuildStats().facesAppended));
      Face(reader, piece[0]);
    } else if (key == "usemtl") {
      current = Part(piece[0]);
      TracePrintf("Material %zu\n", materials.size());
    } else if (key == "mtllib") {
      TracePrintf("Read material library %.*s\n", int(piece[0].size()), piece[0].data());
      if (const std::optional<fs::path> library = LibraryPath(folder, piece[0]))
        ReadWavefrontMtl(*library, materials);
    }
  }
  if (!group->First())
    return nullptr;
  if (group->Count() > 1)
    return group.release();
  cAtom *part = group->First();
  group->Unlink(part);
  cMultiBuildStats &stats = MultiBuildStats();
  TracePrintf("\nnFace = %llu, nFaceEco = %llu, nPoint = %llu, nPointEco = %llu\n",
              static_cast<unsigned long long>(stats.facesAppended), static_cast<unsigned long long>(stats.facesMerged),
              static_cast<unsigned long long>(stats.vertexCalls),
              static_cast<unsigned long long>(stats.verticesReused));
  TracePrintf("-- END -- \n");
  stats = {};
  return part;
}

} // namespace

cAtomMulti3D *GetMaterialPart(cAtomList &group, const std::string &name, const cObjMaterialMap &materials)
{
  const std::string partName = PartName(name);
  if (cAtom *found = group.FindByName(partName.c_str()))
    if (auto *part = dynamic_cast<cAtomMulti3D *>(found))
      return part;
  return NewMaterialPart(group, partName, name, materials);
}

namespace {

cAtomMulti3D *NewMaterialPart(cAtomList &group, const std::string &partName, const std::string &name,
                              const cObjMaterialMap &materials)
{
  auto *part = new cAtomMulti3D;
  part->SetName(partName.c_str(), true);
  const auto material = materials.find(name);
  const cColor3D grey;
  part->SetColor(material != materials.end() ? &material->second : &grey, 0);
  part->next = group.children;
  part->owner = &group;
  group.children = part;
  group.modified = true;
  return part;
}

} // namespace

void ReadWavefrontMtl(std::istream &in, cObjMaterialMap &materials)
{
  cColor3D working;
  working.r = working.g = working.b = 128;
  working.a = 255;
  working.SetTexFactor(1.0f);
  working.SetParamByte(cColor3D::kSpecular, 66);
  working.SetParamByte(cColor3D::kShininess, 66);
  std::optional<std::string> name;
  cPieceReader reader(in);
  std::string key, piece[3];
  while (reader.NextLine()) {
    if (!reader.Next(key) || !reader.Next(piece[0]))
      continue;
    int count = 1;
    if (key == "Kd" || key == "Ks")
      while (count < 3 && reader.Next(piece[count]))
        ++count;
    if (key == "newmtl") {
      // A material takes the values of the one before it for every keyword it lacks.
      if (name)
        materials[*name] = working;
      name = piece[0];
    } else if (key == "Kd" && count == 3) {
      working.r = ToByte(MtlValue(piece[0]));
      working.g = ToByte(MtlValue(piece[1]));
      working.b = ToByte(MtlValue(piece[2]));
      working.a = 255;
    } else if (key == "Ks" && count == 3) {
      const double sum = MtlValue(piece[0]) + MtlValue(piece[1]) + MtlValue(piece[2]);
      working.SetParamByte(cColor3D::kSpecular, ToByte(std::max(sum * 0.333, 0.05)));
    } else if (key == "Ns") {
      working.SetParamByte(cColor3D::kShininess, ToByte(MtlValue(piece[0])));
    }
  }
  if (name)
    materials[*name] = working;
}

void ReadWavefrontMtl(const fs::path &path, cObjMaterialMap &materials)
{
  // Only regular files: a device such as /dev/zero would never end.
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    return;
  std::ifstream in(path, std::ios::binary);
  if (in)
    ReadWavefrontMtl(in, materials);
}

cAtom *ImportWavefrontObj(std::istream &in, const fs::path &folder, float size)
{
  cObjReader reader(folder, size);
  return reader.Read(in);
}

cAtom *ImportWavefrontObj(const fs::path &path, float size)
{
  std::error_code error;
  if (!fs::is_regular_file(path, error))
    return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return nullptr;
  return ImportWavefrontObj(in, path.parent_path().empty() ? fs::path(".") : path.parent_path(), size);
}
