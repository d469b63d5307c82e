// A stand-in mesh plug-in for the import tests: the file name picks what it answers.
//   "three"  three usable parts (a fan of two triangles that are not coplanar, one with an index
//            equal to the vertex count; a triangle whose colour lies outside 0..1; a quad), the
//            geometry from (5, 5, 5);
//   "short"  one part of two indices;  "null"  no object.
#include "MeshgateImport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Part {
  std::vector<int16_t> indices;
  std::vector<float> vertices; // x, y, z
  float colour[3];
};

class cTestMesh final : public cMeshgateMesh {
public:
  std::vector<Part> parts;
  int selected = 0;
  int PartCount() override { return int(parts.size()); }
  void SelectPart(int index) override { selected = index; }
  void Reserved() override {}
  const float *PartColour() override { return parts[selected].colour; }
  int IndexCount() override { return int(parts[selected].indices.size()); }
  int16_t Index(int i) override { return parts[selected].indices[i]; }
  int VertexCount() override { return int(parts[selected].vertices.size() / 3); }
  const float *Vertex(int i) override { return &parts[selected].vertices[3 * i]; }
  ~cTestMesh() = default;
};

} // namespace

extern "C" __attribute__((visibility("default"))) cMeshgateMesh *ImportMesh(const char *fileName)
{
  const char *base = std::strrchr(fileName, '/');
  base = base ? base + 1 : fileName;
  auto *mesh = new cTestMesh;
  if (std::strcmp(base, "three") == 0) {
    mesh->parts.push_back({{0, 1, 2, -1, 2, 3, 0, 4}, {5, 5, 5, 6, 5, 5, 6, 6, 5, 5, 6, 6}, {0.5f, 0.25f, 1.0f}});
    mesh->parts.push_back({{0, 1, 2}, {5, 5, 8, 7, 5, 8, 7, 7, 10}, {1.5f, -0.5f, NAN}});
    mesh->parts.push_back({{0, 1, 2, 3, -1}, {8, 8, 8, 10, 8, 8, 10, 10, 8, 8, 10, 8}, {0, 1, 0}});
  } else if (std::strcmp(base, "short") == 0) {
    mesh->parts.push_back({{0, 1}, {0, 0, 0, 1, 0, 0, 1, 1, 0}, {1, 1, 1}});
  } else {
    delete mesh;
    return nullptr;
  }
  return mesh;
}

extern "C" __attribute__((visibility("default"))) void FreeMesh(cMeshgateMesh *mesh)
{
  delete static_cast<cTestMesh *>(mesh);
}
