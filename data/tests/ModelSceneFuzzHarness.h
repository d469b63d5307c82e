// The model library's reading and the conversion into mesh elements over any bytes (the first byte
// picks the format), and the mesh plug-in's part converter over any part: whatever the input, the
// conversion ends and every face index lies below its mesh's vertex count, every position a number.
#pragma once

#include "MeshgateImport.h"
#include "ModelExchange.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cAtomMulti3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace datafuzz {

// Walks the element tree with its own stack instead of recursion, so deep nesting in a hostile
// model cannot exhaust the call stack. A broken rule ends in abort(), which a fuzzer and a test
// run both notice; elements that are neither lists nor meshes pass unchecked.
inline void CheckMeshes(cAtom *result)
{
  std::vector<cAtom *> stack{result};
  while (!stack.empty()) {
    cAtom *e = stack.back();
    stack.pop_back();
    // A null result, pushed as the first entry, ends here and counts as a pass.
    if (!e)
      continue;
    if (e->IsList()) {
      for (cAtom *c = static_cast<cAtomList *>(e)->First(); c; c = c->next)
        stack.push_back(c);
    } else if (auto *m = dynamic_cast<cAtomMulti3D *>(e)) {
      // These indices are signed, so the test for a negative one comes before the cast to size_t.
      for (const cMultiFace3D &f : m->faces)
        for (int32_t i : f.indices)
          if (i < 0 || size_t(i) >= m->vertices.size())
            std::abort();
      for (const cMultiVertex3D &v : m->vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
          std::abort();
    } else if (auto *mesh = dynamic_cast<cAtomMesh3D *>(e)) {
      for (const cMeshFace3D &f : mesh->faces)
        for (uint32_t i : f.indices)
          if (i >= mesh->vertices.size())
            std::abort();
    }
  }
}

inline void ReadModel(const uint8_t *data, size_t size)
{
  // The order is part of the input format: the seeds' first bytes 0, 2 and 3 mean ply, obj and
  // off, and reordering would change what kept inputs exercise.
  static const char *const kHints[] = {"ply", "stl", "obj", "off", "gltf", "dae"};
  if (size < 1)
    return;
  // The modulus must equal the number of hints; a first byte of 8 gives 2, "obj". A one-byte input
  // hands the reader zero bytes.
  std::unique_ptr<cAtom> result(ReadModelSceneFromMemory(data + 1, size - 1, kHints[data[0] % 6]));
  CheckMeshes(result.get());
}

// A part of the plug-in's object read from the bytes: counts, then 16-bit indices, then floats.
class cFuzzMesh : public cMeshgateMesh {
public:
  cFuzzMesh(const uint8_t *data, size_t size)
  {
    if (size < 2)
      return;
    // Bytes 7 and 4 ask for 7 indices and 12 floats, so a full input with its colour takes 2 + 14
    // + 48 + 12 = 76 bytes.
    indices.resize(data[0]);
    vertices.resize(size_t(data[1]) * 3);
    size_t at = 2;
    for (int16_t &i : indices) {
      // Short input keeps the announced counts; whatever was not read stays zero.
      if (at + 2 > size)
        break;
      // Copied bytewise because the data may be unaligned; negative and too large indices are kept
      // on purpose.
      std::memcpy(&i, data + at, 2);
      at += 2;
    }
    for (float &v : vertices) {
      if (at + 4 > size)
        break;
      std::memcpy(&v, data + at, 4);
      at += 4;
    }
    // The colour is taken whole or stays at the grey default.
    if (at + 12 <= size)
      std::memcpy(colour, data + at, 12);
  }
  int PartCount() override { return 1; }
  void SelectPart(int) override {}
  void Reserved() override {}
  const float *PartColour() override { return colour; }
  int IndexCount() override { return int(indices.size()); }
  int16_t Index(int i) override { return indices[size_t(i)]; }
  int VertexCount() override { return int(vertices.size() / 3); }
  // Points into the vector and checks no range, so i must lie below VertexCount().
  const float *Vertex(int i) override { return &vertices[size_t(i) * 3]; }
  ~cFuzzMesh() = default;

private:
  std::vector<int16_t> indices;
  std::vector<float> vertices;
  float colour[3] = {0.5f, 0.5f, 0.5f};
};

inline void ConvertPart(const uint8_t *data, size_t size)
{
  cFuzzMesh mesh(data, size);
  std::unique_ptr<cAtomMesh3D> part(MeshFromImportPart(mesh));
  CheckMeshes(part.get());
}

inline std::vector<std::vector<uint8_t>> ModelSceneSeeds()
{
  const std::string texts[] = {
      std::string(1, 0) + "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                          "element face 1\nproperty list uchar int vertex_index\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
      std::string(1, 2) + "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 1\nf 1 2 3 4\no b\nf 1 2 3\n",
      std::string(1, 3) + "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n",
  };
  std::vector<std::vector<uint8_t>> seeds;
  // Built from iterators, so the leading zero byte of the first seed is kept.
  for (const std::string &t : texts)
    seeds.emplace_back(t.begin(), t.end());
  return seeds;
}

} // namespace datafuzz
