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
#include <vector>

namespace fs = std::filesystem;

namespace {

// Splits at runs of blanks and tabs; a CR left by CR LF ends is dropped first.
void SplitLine(std::string &line, std::vector<std::string_view> &pieces)
{
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  pieces.clear();
  const std::string_view text(line);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
      ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t')
      ++i;
    if (i > start)
      pieces.push_back(text.substr(start, i - start));
  }
}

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

class cObjReader {
public:
  cObjReader(const fs::path &folder, float size) : folder(folder), size(size), group(std::make_unique<cAtomList>()) {}
  cAtom *Read(std::istream &in);

private:
  void Face(const std::vector<std::string_view> &pieces);
  void FixScale();
  cAtomMulti3D *Part(const std::string &name);

  fs::path folder;
  float size;
  std::unique_ptr<cAtomList> group;
  cObjMaterialMap materials;
  std::vector<cObjPosition> positions;
  std::vector<cVector3D> normals;
  std::vector<std::pair<float, float>> texture;
  std::vector<bool> normalFinite, textureFinite;
  std::optional<float> lowY, highY;
  std::optional<double> scale;
  cAtomMulti3D *current = nullptr;
  std::map<cAtomMulti3D *, cMultiVertexIndex> indexes;
  int64_t line = 0;
  double textureScale = ProgramSettings().textureScale;
};

cAtomMulti3D *cObjReader::Part(const std::string &name)
{
  return GetMaterialPart(*group, name, materials);
}

void cObjReader::FixScale()
{
  scale = 1.0;
  if (size > 0.1f && lowY && highY && *highY > *lowY)
    scale = double(size) / (double(*highY) - double(*lowY));
  for (cObjPosition &p : positions)
    ScalePosition(p, *scale);
}

void cObjReader::Face(const std::vector<std::string_view> &pieces)
{
  if (!current)
    current = Part("X");
  const size_t items = pieces.size() - 1;
  if (items < 3)
    return;
  struct Corner {
    int64_t v, t, n;
  };
  std::vector<Corner> corners(items);
  bool allNormals = true, allTexture = true;
  for (size_t k = 0; k < items; ++k) {
    std::string_view item = pieces[k + 1];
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
      return;
    const std::optional<int64_t> rv = Resolve(*v, positions.size()), rt = Resolve(*t, texture.size()),
                                 rn = Resolve(*n, normals.size());
    if (!rv || !rt || !rn || !positions[size_t(*rv)].finite || (*rt >= 0 && !textureFinite[size_t(*rt)]) ||
        (*rn >= 0 && !normalFinite[size_t(*rn)]))
      return;
    corners[k] = {*rv, *rt, *rn};
    allNormals = allNormals && *rn >= 0;
    allTexture = allTexture && *rt >= 0;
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
    for (size_t k = 0; k < items; ++k) {
      const auto &[s, t] = texture[size_t(corners[k].t)];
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
  std::string text;
  std::vector<std::string_view> pieces;
  while (std::getline(in, text)) {
    ++line;
    const bool report = line % 1000 == 1;
    if (report)
      TracePrintf("Read line %lld\n", static_cast<long long>(line));
    SplitLine(text, pieces);
    if (pieces.size() < 2)
      continue;
    const std::string_view key = pieces[0];
    if (key == "v" && pieces.size() >= 4) {
      if (report)
        TracePrintf("  Vertex %zu\n", positions.size());
      const std::optional<float> x = Number(pieces[1]), y = Number(pieces[2]), z = Number(pieces[3]);
      cObjPosition p{x.value_or(0), y.value_or(0), z.value_or(0), x && y && z};
      if (!scale && p.finite) {
        lowY = lowY ? std::min(*lowY, p.y) : p.y;
        highY = highY ? std::max(*highY, p.y) : p.y;
      }
      if (scale)
        ScalePosition(p, *scale);
      positions.push_back(p);
    } else if (key == "vn" && pieces.size() >= 4) {
      if (report)
        TracePrintf("  Normal %zu\n", normals.size());
      const std::optional<float> x = Number(pieces[1]), y = Number(pieces[2]), z = Number(pieces[3]);
      normals.push_back({x.value_or(0), y.value_or(0), z.value_or(0)});
      normalFinite.push_back(x && y && z);
    } else if (key == "vt" && pieces.size() >= 3) {
      if (report)
        TracePrintf("  Texture coord %zu\n", texture.size());
      const std::optional<float> s = Number(pieces[1]), t = Number(pieces[2]);
      texture.push_back({s.value_or(0), t.value_or(0)});
      textureFinite.push_back(s && t);
    } else if (key == "f") {
      if (!scale)
        FixScale();
      if (report)
        TracePrintf("  Face %llu\n", static_cast<unsigned long long>(MultiBuildStats().facesAppended));
      if (pieces.size() >= 4)
        Face(pieces);
    } else if (key == "usemtl") {
      current = Part(std::string(pieces[1]));
      TracePrintf("Material %zu\n", materials.size());
    } else if (key == "mtllib") {
      TracePrintf("Read material library %.*s\n", int(pieces[1].size()), pieces[1].data());
      if (const std::optional<fs::path> library = LibraryPath(folder, pieces[1]))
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

void ReadWavefrontMtl(std::istream &in, cObjMaterialMap &materials)
{
  cColor3D working;
  working.r = working.g = working.b = 128;
  working.a = 255;
  working.SetTexFactor(1.0f);
  working.SetParamByte(cColor3D::kSpecular, 66);
  working.SetParamByte(cColor3D::kShininess, 66);
  std::optional<std::string> name;
  std::string text;
  std::vector<std::string_view> pieces;
  while (std::getline(in, text)) {
    SplitLine(text, pieces);
    if (pieces.size() < 2)
      continue;
    const std::string_view key = pieces[0];
    if (key == "newmtl") {
      // A material takes the values of the one before it for every keyword it lacks.
      if (name)
        materials[*name] = working;
      name = std::string(pieces[1]);
    } else if (key == "Kd" && pieces.size() >= 4) {
      working.r = ToByte(MtlValue(pieces[1]));
      working.g = ToByte(MtlValue(pieces[2]));
      working.b = ToByte(MtlValue(pieces[3]));
      working.a = 255;
    } else if (key == "Ks" && pieces.size() >= 4) {
      const double sum = MtlValue(pieces[1]) + MtlValue(pieces[2]) + MtlValue(pieces[3]);
      working.SetParamByte(cColor3D::kSpecular, ToByte(std::max(sum * 0.333, 0.05)));
    } else if (key == "Ns") {
      working.SetParamByte(cColor3D::kShininess, ToByte(MtlValue(pieces[1])));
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
