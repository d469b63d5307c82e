// Model import and export through the model library: files made by its own tool ("assimp
// export") read into the element counts, faces and bounds its tool reads; hostile scenes (indices
// outside their mesh, missing materials, transforms that are not finite, deep node chains);
// materials; the export round trip re-read by the tool; the private folder and the target kept
// on failure; the mesh plug-in; the import command's choice of reader.
#include "DxfObjWriters.h"
#include "ExchangeCommands.h"
#include "MeshgateImport.h"
#include "ModelExchange.h"

#include "DrawModes.h"
#include "Elements3D.h"
#include "SolidsServices.h"
#include "MessageBox.h"
#include "PythonOracle.h"
#include "ToolOutput.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomMesh3D.h"
#include "cAtomMulti3D.h"
#include "cAtomPolyg3D.h"
#include "cAtomSphere.h"
#include "cAtomSurfBezier3D.h"
#include "cAtomTorus3D.h"
#include "cMatrix3D.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct cToolReading {
  int meshNodes = 0, faces = 0;
  float min[3] = {}, max[3] = {};
};

cToolReading ParseReading(std::istringstream &words)
{
  cToolReading r;
  std::string label;
  while (words >> label) {
    if (label == "meshnodes")
      words >> r.meshNodes;
    else if (label == "faces")
      words >> r.faces;
    else if (label == "min")
      words >> r.min[0] >> r.min[1] >> r.min[2];
    else if (label == "max")
      words >> r.max[0] >> r.max[1] >> r.max[2];
  }
  return r;
}

struct cModelFixtures {
  fs::path folder;
  std::map<std::string, cToolReading> read;
  std::string why;
};

const cModelFixtures &ModelFixtures()
{
  static const cModelFixtures fixtures = [] {
    cModelFixtures f;
    f.folder = fs::path(::testing::TempDir()) / ("model-fixtures-" + std::to_string(::getpid()));
    const auto out = mdlt::testing::RunPythonOracle(fs::path(MDLT_FOLDER_SOURCE_DIR) / "tests/model_fixtures.py", "",
                                                    f.why, {f.folder.string()});
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string head, name;
      words >> head >> name;
      if (head == "file")
        f.read[name] = ParseReading(words);
    }
    return f;
  }();
  return fixtures;
}

// Leaf meshes of an import result, in order.
std::vector<cAtomMulti3D *> Meshes(cAtom *result)
{
  std::vector<cAtomMulti3D *> meshes;
  if (!result)
    return meshes;
  if (result->IsList()) {
    for (cAtom *e = static_cast<cAtomList *>(result)->First(); e; e = e->next)
      if (auto *m = dynamic_cast<cAtomMulti3D *>(e))
        meshes.push_back(m);
  } else if (auto *m = dynamic_cast<cAtomMulti3D *>(result)) {
    meshes.push_back(m);
  }
  return meshes;
}

// Triangles the faces make once cut into fans (as the tool counts them).
int Triangles(const std::vector<cAtomMulti3D *> &meshes)
{
  int n = 0;
  for (cAtomMulti3D *m : meshes)
    for (const cMultiFace3D &f : m->faces)
      n += f.kind == 4 ? int(f.indices.size() / 3) : f.kind == 7 ? int(f.indices.size() / 4) * 2 : int(f.indices.size()) - 2;
  return n;
}

// The imported model comes back from the reading child as element records: their kinds are
// registered, as the studio registers them at its start.
class cElementKinds : public ::testing::Environment {
public:
  void SetUp() override
  {
    RegisterElements3D();
    RegisterSolidsElements();
  }
};
[[maybe_unused]] ::testing::Environment *const kElementKinds = ::testing::AddGlobalTestEnvironment(new cElementKinds);

class cBoxes {
public:
  cBoxes() : scope([this](const mdlt::cMessageBoxRequest &r) {
      texts.push_back(r.caption + ": " + r.text);
      return mdlt::IDOK;
    })
  {
  }
  std::vector<std::string> texts;

private:
  mdlt::cScopedMessageBoxPresenter scope;
};

int ExportFormatIndex(const char *id)
{
  Assimp::Exporter exporter;
  for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i)
    if (std::string(exporter.GetExportFormatDescription(i)->id) == id)
      return int(i);
  return -1;
}

} // namespace

TEST(ModelImport, FilesMadeByTheLibrarysToolGiveItsCountsAndBounds)
{
  ASSERT_FALSE(ModelFixtures().read.empty()) << "assimp-utils (tools/deps.sh installs it): " << ModelFixtures().why;
  for (const auto &[name, reading] : ModelFixtures().read) {
    SCOPED_TRACE(name);
    std::unique_ptr<cAtom> result(ImportModelFile((ModelFixtures().folder / name).string()));
    ASSERT_TRUE(result);
    const std::vector<cAtomMulti3D *> meshes = Meshes(result.get());
    // One element per node holding meshes: a single one stands alone, more make a group.
    EXPECT_EQ(int(meshes.size()), reading.meshNodes);
    EXPECT_EQ(result->IsList(), reading.meshNodes > 1);
    // The flattened PLY of the same source is the truth for faces and bounds (the tool's own
    // bounds of a node tree are not those of its placed meshes).
    const std::string stem = name.substr(0, name.find_first_of("._"));
    const cToolReading &flat = ModelFixtures().read.at(stem + "_ply.ply");
    EXPECT_EQ(Triangles(meshes), flat.faces);
    cBoundBox3D box;
    result->ExtentPoints(nullptr, box);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR((&box.minX)[k], flat.min[k], 1e-4) << k;
      EXPECT_NEAR((&box.maxX)[k], flat.max[k], 1e-4) << k;
    }
  }
  // The last node converted comes first; a file without normals gets one flat normal per face.
  std::unique_ptr<cAtom> dae(ImportModelFile((ModelFixtures().folder / "base_dae.dae").string()));
  const auto meshes = Meshes(dae.get());
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0]->vertices.size(), 3u); // "second": one triangle
  std::unique_ptr<cAtom> ply(ImportModelFile((ModelFixtures().folder / "nodes_ply.ply").string()));
  for (const cMultiVertex3D &v : Meshes(ply.get()).at(0)->vertices) {
    EXPECT_NEAR(std::abs(v.nz), 1.0f, 1e-5);
    EXPECT_NEAR(v.nx, 0.0f, 1e-5);
  }
}

TEST(ModelImport, AFileThatCannotBeReadAddsNothingAndSaysWhy)
{
  cBoxes boxes;
  const fs::path dir = fs::path(::testing::TempDir()) / ("model-bad-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "junk.ply") << "ply\nformat ascii 1.0\nelement vertex 2\nend_header\nnot numbers\n";
  std::ofstream(dir / "empty.obj");
  ASSERT_EQ(mkfifo((dir / "pipe.gltf").c_str(), 0600), 0); // its open once waited for a writer for ever
  struct Case {
    const char *file, *said;
  };
  for (const Case &c : {Case{"absent.ply", "cannot be opened"}, Case{"pipe.gltf", "not a regular file"},
                        Case{"junk.ply", "the model library says"}, Case{"empty.obj", "was not imported"}}) {
    std::string error;
    EXPECT_EQ(ImportModelFile((dir / c.file).string(), &error), nullptr) << c.file;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.file << ": " << error;
    EXPECT_NE(error.find((dir / c.file).string()), std::string::npos) << "names the file: " << error;
  }
  EXPECT_EQ(boxes.texts, std::vector<std::string>{}) << "the reader shows nothing: its command does";
  fs::remove_all(dir);
}

// A glTF file of a few kilobytes whose nodes share their children (8 levels of 8 nodes, each
// node the parent of all the next level's) expands to 8^8 nodes: the reading child grew without
// bound while the studio waited, frozen, and nothing was said. The child's memory is bounded; the
// refusal says why, and the studio is not held for long.
TEST(ModelImport, ASceneOfSharedNodesIsRefusedWithinTheChildsBounds)
{
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under AddressSanitizer the child's allocator reserves its memory up front: no bound to meet";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "under AddressSanitizer the child's allocator reserves its memory up front: no bound to meet";
#endif
#endif
  constexpr int kLevels = 8, kWidth = 8;
  std::string nodes;
  for (int level = 0; level < kLevels; ++level)
    for (int i = 0; i < kWidth; ++i) {
      nodes += nodes.empty() ? "{" : ",{";
      if (level + 1 < kLevels) {
        nodes += "\"children\":[";
        for (int k = 0; k < kWidth; ++k)
          nodes += (k ? "," : "") + std::to_string((level + 1) * kWidth + k);
        nodes += "]";
      }
      nodes += "}";
    }
  const std::string gltf = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1,2,3,4,5,6,7]}],"
                           "\"nodes\":[" + nodes + "]}";
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::unique_ptr<cAtom> read(ReadModelSceneFromMemory(gltf.data(), gltf.size(), "gltf", &error, uint64_t(256) << 20));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(read, nullptr);
  EXPECT_NE(error.find("was not imported"), std::string::npos) << error;
  EXPECT_NE(error.find("256 MB"), std::string::npos) << error;
  EXPECT_LT(seconds, 12.0) << error;
}

// The library's PLY reader never returns from a header that has no "end_header" line, whatever
// the file's name; such files and bytes are refused before it sees them, and a header that does end
// still reaches it.
TEST(ModelImport, PlyHeadersWithoutTheirEndAreRefusedBeforeTheLibraryReadsThem)
{
  const fs::path dir = fs::path(::testing::TempDir()) / ("model-ply-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 1\nproperty list uchar int vertex_indices\n";
  const std::string body = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  struct cCase {
    const char *name, *text;
  };
  const std::string misspelt = head + "end_headr\n" + body, inComment = head + "comment end_header\n" + body,
                    none = head, binary = "\xEF\xBB\xBF  PLY\nformat binary_little_endian 1.0\nend_heade";
  const cCase refused[] = {{"misspelt.ply", misspelt.c_str()},  {"comment.ply", inComment.c_str()},
                           {"no-end.gltf", none.c_str()},        {"no-end.dat", none.c_str()},
                           {"bom-binary.ply", binary.c_str()}};
  for (const cCase &c : refused) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / c.name, std::ios::binary) << c.text;
    EXPECT_EQ(ImportModelFile((dir / c.name).string()), nullptr);
    EXPECT_EQ(ReadModelSceneFromMemory(c.text, std::strlen(c.text), "ply"), nullptr);
  }
  const std::string good = head + "end_header\n" + body;
  std::ofstream(dir / "good.ply", std::ios::binary) << good;
  std::unique_ptr<cAtom> read(ImportModelFile((dir / "good.ply").string()));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(Meshes(read.get()).size(), 1u);
  EXPECT_EQ(Meshes(read.get())[0]->faces.size(), 1u);
  fs::remove_all(dir);
}

// The library's OFF reader read outside its arrays on a file the fuzzer made (a face of no
// corners, then a line that is no number); broken OFF files are refused before it reads them, and a
// whole one (comments, colours after the corners) still reaches it.
TEST(ModelImport, BrokenOffFilesAreRefusedBeforeTheLibraryReadsThem)
{
  const std::string quad = "OFF\n# a square\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 255 0 0\n3 0 2 3\n";
  const std::string refused[] = {
      "OFF\n4 2  0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n0\n& 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n0\n", // the fuzzer's
      "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 9\n",                                     // index past the vertices
      "OFF\n4 1 0\n0 0 0\n1 0 0\n",                                                             // vertices missing
      "OFF\n3 1 0\n0 0 0\n1 0 0\nx 1 0\n3 0 1 2\n",                                             // a vertex no number
      "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n",                                               // too few corners
      // read as OFF by its name without the keyword, the counts on its first line (the fuzzer's)
      std::string("\n1 1 0\n0 1 0\n\xff" "3 0  \n 3210`2 3\n"),
  };
  for (const std::string &text : refused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ReadModelSceneFromMemory(text.data(), text.size(), "off"), nullptr);
  }
  const fs::path dir = fs::path(::testing::TempDir()) / ("model-off-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "broken.off", std::ios::binary) << refused[0];
  EXPECT_EQ(ImportModelFile((dir / "broken.off").string()), nullptr);
  std::ofstream(dir / "headless.OFF", std::ios::binary) << refused[5];
  EXPECT_EQ(ImportModelFile((dir / "headless.OFF").string()), nullptr);
  std::ofstream(dir / "square.off", std::ios::binary) << quad;
  std::unique_ptr<cAtom> read(ImportModelFile((dir / "square.off").string()));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(Meshes(read.get()).size(), 1u);
  // The two triangles (merged into one quad or not) cover the unit square.
  const cAtomMulti3D &mesh = *Meshes(read.get())[0];
  double area = 0;
  for (const cMultiFace3D &f : mesh.faces)
    for (size_t k = 2; k < f.indices.size(); ++k) {
      const cMultiVertex3D &a = mesh.vertices[size_t(f.indices[0])], &b = mesh.vertices[size_t(f.indices[k - 1])],
                           &c = mesh.vertices[size_t(f.indices[k])];
      area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
  EXPECT_NEAR(area, 1.0, 1e-6);
  fs::remove_all(dir);
}

TEST(ModelImport, HostileScenesAreCheckedWithoutTheLibrarysValidation)
{
  aiScene scene;
  scene.mNumMaterials = 1;
  scene.mMaterials = new aiMaterial *[1]{new aiMaterial};
  // Mesh 0: a good triangle, a face with an index beyond the vertices, a face of a point that is no
  // number. Mesh 1: a material index that does not exist.
  auto makeMesh = [](unsigned material) {
    auto *mesh = new aiMesh;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {NAN, 0, 0}};
    mesh->mNumFaces = 3;
    mesh->mFaces = new aiFace[3];
    const unsigned lists[3][3] = {{0, 1, 2}, {0, 1, 9}, {0, 1, 3}};
    for (int f = 0; f < 3; ++f) {
      mesh->mFaces[f].mNumIndices = 3;
      mesh->mFaces[f].mIndices = new unsigned[3]{lists[f][0], lists[f][1], lists[f][2]};
    }
    mesh->mMaterialIndex = material;
    return mesh;
  };
  scene.mNumMeshes = 2;
  scene.mMeshes = new aiMesh *[2]{makeMesh(0), makeMesh(7)};
  // root -> good (mesh 0, mesh 9 that does not exist), bad material (mesh 1), not finite (mesh 0),
  // then a chain 50000 nodes deep ending in mesh 0: walked without recursion.
  scene.mRootNode = new aiNode("root");
  constexpr int kDepth = 50000;
  std::vector<aiNode *> chain;
  aiNode *kids[4] = {new aiNode("good"), new aiNode("badmaterial"), new aiNode("infinite"), new aiNode("deep")};
  kids[0]->mNumMeshes = 2;
  kids[0]->mMeshes = new unsigned[2]{0, 9};
  kids[1]->mNumMeshes = 1;
  kids[1]->mMeshes = new unsigned[1]{1};
  kids[2]->mNumMeshes = 1;
  kids[2]->mMeshes = new unsigned[1]{0};
  kids[2]->mTransformation.a4 = INFINITY;
  for (aiNode *k : kids)
    k->mParent = scene.mRootNode;
  scene.mRootNode->addChildren(4, kids);
  aiNode *at = kids[3];
  for (int i = 0; i < kDepth; ++i) {
    auto *next = new aiNode;
    next->mTransformation.a4 = 1e-4f; // each moves 1e-4 further along x
    at->mNumChildren = 1;
    at->mChildren = new aiNode *[1]{next};
    chain.push_back(at);
    at = next;
  }
  at->mNumMeshes = 1;
  at->mMeshes = new unsigned[1]{0};

  cAtomList group;
  ConvertModelScene(cMatrix3D{}, &scene, scene.mRootNode, group);
  // The deep one (converted last) first, then the good one: each with its one good triangle.
  ASSERT_EQ(group.Count(), 2);
  auto *deep = dynamic_cast<cAtomMulti3D *>(group.First());
  auto *good = dynamic_cast<cAtomMulti3D *>(group.First()->next);
  ASSERT_TRUE(deep && good);
  for (cAtomMulti3D *m : {deep, good}) {
    ASSERT_EQ(m->faces.size(), 1u);
    EXPECT_EQ(m->faces[0].indices.size(), 3u);
    EXPECT_EQ(m->vertices.size(), 3u);
  }
  EXPECT_NEAR(deep->GetMatrix()->m[12], kDepth * 1e-4, 1e-2);

  // The chain is taken apart here: the library's own node destructor recurses.
  for (aiNode *n : chain) {
    n->mNumChildren = 0;
    delete[] n->mChildren;
    n->mChildren = nullptr;
  }
  for (size_t i = 1; i < chain.size(); ++i)
    delete chain[i];
  delete at;
}

TEST(ModelImport, ANodeOfSeveralMeshesIsOneElementInTheMaterialOfItsFirstFace)
{
  // Mesh 0 (green) has only faces of two corners; mesh 1 (red) a triangle with its normals; mesh 2
  // (blue) a quad without normals. One node holds the three, moved 5 along x.
  aiScene scene;
  const aiColor4D colours[3] = {{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};
  scene.mNumMaterials = 3;
  scene.mMaterials = new aiMaterial *[3];
  for (int i = 0; i < 3; ++i) {
    scene.mMaterials[i] = new aiMaterial;
    scene.mMaterials[i]->AddProperty(&colours[i], 1, AI_MATKEY_COLOR_DIFFUSE);
  }
  auto makeMesh = [](unsigned material, unsigned corners, bool normals) {
    auto *mesh = new aiMesh;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    if (normals)
      mesh->mNormals = new aiVector3D[4]{{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = corners;
    mesh->mFaces[0].mIndices = new unsigned[4]{0, 1, 2, 3};
    mesh->mMaterialIndex = material;
    return mesh;
  };
  scene.mNumMeshes = 3;
  scene.mMeshes = new aiMesh *[3]{makeMesh(0, 2, false), makeMesh(1, 3, true), makeMesh(2, 4, false)};
  scene.mRootNode = new aiNode("both");
  scene.mRootNode->mNumMeshes = 3;
  scene.mRootNode->mMeshes = new unsigned[3]{0, 1, 2};
  scene.mRootNode->mTransformation.a4 = 5;

  cAtomList group;
  ConvertModelScene(cMatrix3D{}, &scene, scene.mRootNode, group);
  ASSERT_EQ(group.Count(), 1);
  auto *mesh = dynamic_cast<cAtomMulti3D *>(group.First());
  ASSERT_TRUE(mesh);
  EXPECT_EQ((std::array<int, 3>{mesh->material.r, mesh->material.g, mesh->material.b}),
            (std::array<int, 3>{255, 0, 0}));
  EXPECT_NEAR(mesh->GetMatrix()->m[12], 5.0, 1e-9);
  // The triangle and the quad, each corner a vertex of its own.
  ASSERT_EQ(mesh->faces.size(), 2u);
  EXPECT_EQ(mesh->faces[0].kind, kFaceTriangles);
  EXPECT_EQ(mesh->faces[1].kind, kFaceQuads);
  ASSERT_EQ(mesh->vertices.size(), 7u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(mesh->vertices[i].nz, -1.0f) << i; // the file's normals
  for (size_t i = 3; i < 7; ++i) {
    EXPECT_EQ(mesh->vertices[i].nz, 1.0f) << i; // (B - A) x (C - A) of the quad
    EXPECT_EQ(mesh->vertices[i].nx, 0.0f) << i;
  }
}

TEST(ModelImport, MaterialsAreClampedBeforeTheyBecomeBytes)
{
  struct Case {
    aiColor4D diffuse;
    float shininess, percent; // < 0: absent
    int r, g, b, shine;
  } cases[] = {
      {{0.5f, 0.25f, 1, 1}, -1, -1, 127, 63, 255, 76},       // no shininess: 0.3
      {{1.5f, -0.2f, NAN, 1}, 0.5f, -1, 255, 0, 0, 127},     // out of range and not a number
      {{0, 0, 0, 1}, 40, -1, 0, 0, 0, 127},                  // the OBJ writer's scale: 40 / 80
      {{0, 0, 0, 1}, 400, -1, 0, 0, 0, 255},                 // above 80: 1
      {{0, 0, 0, 1}, 0.8f, 0.5f, 0, 0, 0, 102},              // shininess x strength
  };
  for (const Case &c : cases) {
    aiMaterial material;
    material.AddProperty(&c.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    if (c.shininess >= 0)
      material.AddProperty(&c.shininess, 1, AI_MATKEY_SHININESS);
    if (c.percent >= 0)
      material.AddProperty(&c.percent, 1, AI_MATKEY_SHININESS_STRENGTH);
    const aiColor4D specular{2, 2, 2, 1}, transparent{0.5f, 0.5f, 0.5f, 1};
    material.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    material.AddProperty(&transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    cColor3D colour;
    ModelMaterial(&material, colour);
    EXPECT_EQ(int(colour.r), c.r);
    EXPECT_EQ(int(colour.g), c.g);
    EXPECT_EQ(int(colour.b), c.b);
    EXPECT_EQ(int(colour.a), 255);
    EXPECT_EQ(int(colour.Param(cColor3D::kShininess)), c.shine) << c.shininess;
    EXPECT_EQ(int(colour.Param(cColor3D::kSpecular)), 255); // a luminance of 1.998 stops at 1
    EXPECT_EQ(int(colour.Param(cColor3D::kTransmit)), 127);
  }
  // Without a material: the default grey.
  cColor3D grey;
  ModelMaterial(nullptr, grey);
  EXPECT_EQ(int(grey.r), 204);
  EXPECT_EQ(int(grey.Param(cColor3D::kSpecular)), 66);
  EXPECT_FLOAT_EQ(grey.GetTexFactor(), 1.0f);
}

TEST(ModelExport, RoundTripThroughTheLibraryIsReReadByItsTool)
{
  ASSERT_FALSE(ModelFixtures().read.empty()) << ModelFixtures().why;
  RegisterOglDrawModes();
  cBoxes boxes;
  const fs::path dir = fs::path(::testing::TempDir()) / ("model-export-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tmp");
  const char *oldTmp = std::getenv("TMPDIR");
  const std::string keep = oldTmp ? oldTmp : "";
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  std::unique_ptr<cAtom> model(ImportModelFile((ModelFixtures().folder / "base_dae.dae").string()));
  ASSERT_TRUE(model);
  const cToolReading &truth = ModelFixtures().read.at("base_ply.ply");
  for (auto [id, file] : {std::pair{"ply", "out.ply"}, {"stlb", "out.stl"}, {"gltf2", "out.gltf"}, {"collada", "out.dae"}}) {
    SCOPED_TRACE(id);
    const int index = ExportFormatIndex(id);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(ExportModelFile(model.get(), index, (dir / file).string()));
    const std::string info = ToolOutput({"/usr/bin/assimp", "info", (dir / file).string()});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(\nFaces:\s+(\d+))")));
    EXPECT_EQ(std::stoi(m[1]), truth.faces);
    std::unique_ptr<cAtom> back(ImportModelFile((dir / file).string()));
    ASSERT_TRUE(back);
    cBoundBox3D box;
    back->ExtentPoints(nullptr, box);
    EXPECT_NEAR(box.maxX, truth.max[0], 1e-4);
    EXPECT_NEAR(box.maxZ, truth.max[2], 1e-4);
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the private folder stays";
  }
  EXPECT_TRUE(fs::exists(dir / "out.bin")) << "the glTF's buffer comes beside it";

  // Failures: the target is kept as it was, the private folder goes, each says so.
  std::ofstream(dir / "old.ply") << "old";
  std::ofstream(dir / "file") << "a file, not a folder";
  EXPECT_FALSE(ExportModelFile(model.get(), ExportFormatIndex("ply"), (dir / "file" / "x.ply").string()));
  EXPECT_FALSE(ExportModelFile(model.get(), 100000, (dir / "old.ply").string()));
  cAtomList empty;
  EXPECT_FALSE(ExportModelFile(&empty, ExportFormatIndex("ply"), (dir / "old.ply").string()));
  EXPECT_EQ(ToolOutput({"/bin/cat", (dir / "old.ply").string()}), "old");
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_EQ(boxes.texts.size(), 3u);
  for (const std::string &t : boxes.texts)
    EXPECT_NE(t.find("Export failed"), std::string::npos) << t;
  if (oldTmp)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");
  fs::remove_all(dir);
}

// Solids and surfaces, two of them mirrored (clockwise front faces), exported through the library's
// formats and read back by a reader of those files alone (tools/model_solids_check.py): every face
// wound with its normal, each closed object (glTF keeps the objects apart) closed with a positive
// volume and turned as the OBJ export turns it, every closed piece of the STL and PLY positive.
TEST(ModelExport, TheLibrarysFormatsKeepEverySolidWoundOutward)
{
  RegisterOglDrawModes();
  cBoxes boxes;
  const fs::path dir = fs::path(::testing::TempDir()) / ("model-solids-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  cAtomList scene;
  auto place = [&](cAtom *e, const char *name, float x) {
    cMatrix3D move;
    move.m[12] = x;
    e->Transform3D(move);
    e->SetName(name, false);
    scene.Append(e);
  };
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, 2, 3, 4);
  cMatrix3D mirror;
  Matrix3DScale(mirror, -1, 1, 1);
  box->Transform3D(mirror);
  place(box, "closed mirrored box", 0);
  auto *sphere = new cAtomSphere;
  Matrix3DScale(sphere->m_matrix, -2, 2, 2);
  place(sphere, "closed mirrored sphere", 10);
  auto *torus = new cAtomTorus3D;
  torus->m_ringRadius = 2, torus->m_tubeRadius = 0.5f;
  place(torus, "closed torus", 20);
  cVertex3D square[4] = {};
  const float corners[4][2] = {{0, 0}, {3, 0}, {3, 2}, {0, 2}};
  for (int i = 0; i < 4; ++i)
    square[i].x = corners[i][0], square[i].y = corners[i][1];
  place(cAtomPolyg3D::Create(4, square), "open polygon", 30);
  // Two vaults of a Bezier surface, one raised and one sunk: one has its faces turned to its
  // hollow side, which a guess at normals that point inward would turn round.
  for (const float bump : {1.0f, -1.0f}) {
    std::vector<cVertex3D> rows;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        cVertex3D p{};
        p.x = float(k), p.y = float(r), p.z = k == 1 || k == 2 ? bump : 0.0f;
        p.flags = k == 0 && r > 0 ? 0x4000 : 0;
        rows.push_back(p);
      }
    place(cAtomSurfBezier3D::CreateFromRows(int32_t(rows.size()), rows.data()), bump > 0 ? "open raised vault" : "open sunk vault",
          bump > 0 ? 40 : 50);
  }
  ASSERT_TRUE(ExportObj((dir / "reference.obj").string(), (dir / "reference.mtl").string(), &scene));
  const fs::path checker = fs::path(MDLT_FOLDER_SOURCE_DIR) / ".." / "tools" / "model_solids_check.py";
  for (auto [id, file, reader] : {std::tuple{"gltf2", "solids.gltf", "gltf"}, {"stlb", "solids.stl", "stl"},
                                  {"stl", "ascii.stl", "stl"}, {"ply", "solids.ply", "ply"}, {"plyb", "binary.ply", "ply"}}) {
    SCOPED_TRACE(id);
    const int index = ExportFormatIndex(id);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(ExportModelFile(&scene, index, (dir / file).string()));
    std::vector<std::string> arguments = {reader, (dir / file).string()};
    if (std::string(reader) == "gltf")
      arguments.insert(arguments.end(), {"closed mirrored box", "closed mirrored sphere", "closed torus", "open polygon",
                                         "open raised vault", "open sunk vault", "--like", (dir / "reference.obj").string()});
    std::string why;
    const auto verdict = mdlt::testing::RunPythonOracle(checker, "", why, arguments);
    EXPECT_TRUE(verdict) << why;
  }
  EXPECT_TRUE(boxes.texts.empty());
  fs::remove_all(dir);
}

TEST(ModelExport, ExtensionRules)
{
  for (auto [path, ext, expected] : {std::tuple{"/a/my.files/scene", ".obj", "/a/my.files/scene.obj"},
                                     {"/a/my.files/scene", ".mtl", "/a/my.files/scene.mtl"},
                                     {"/a/model.old.txt", ".dxf", "/a/model.old.dxf"},
                                     {"plain", ".dxf", "plain.dxf"},
                                     {"C:\\x.y\\z", ".obj", "C:\\x.y\\z.obj"}})
    EXPECT_EQ(ReplaceExtension(path, ext), expected);
}

TEST(MeshgateImport, PartsBecomeMeshesMovedToTheOrigin)
{
  cBoxes boxes;
  const fs::path plugin = fs::path(MDLT_TEST_MESHGATE_DIR) / "test_meshgate";
  std::unique_ptr<cAtom> result(ImportMeshgateFile("/any/three", plugin));
  ASSERT_TRUE(result && result->IsList());
  auto *group = static_cast<cAtomList *>(result.get());
  ASSERT_EQ(group->Count(), 3);
  // The chain holds the parts in reverse order: the quad first, the fan last.
  auto *quad = dynamic_cast<cAtomMesh3D *>(group->First());
  auto *clamped = dynamic_cast<cAtomMesh3D *>(group->First()->next);
  auto *fan = dynamic_cast<cAtomMesh3D *>(group->First()->next->next);
  ASSERT_TRUE(quad && clamped && fan);
  EXPECT_EQ(quad->faces.size(), 1u);
  ASSERT_EQ(fan->faces.size(), 2u); // the index equal to the vertex count is dropped
  EXPECT_EQ(fan->faces[1].indices, (std::vector<uint32_t>{2, 3, 0}));
  EXPECT_EQ(int(fan->material.r), 127);
  EXPECT_EQ(int(clamped->material.r), 255);
  EXPECT_EQ(int(clamped->material.g), 0);
  EXPECT_EQ(int(clamped->material.b), 0);
  cBoundBox3D box;
  result->ExtentPoints(nullptr, box);
  EXPECT_FLOAT_EQ(box.minX, 0);
  EXPECT_FLOAT_EQ(box.minY, 0);
  EXPECT_FLOAT_EQ(box.minZ, 0);
  EXPECT_FLOAT_EQ(box.maxX, 5);
  EXPECT_TRUE(boxes.texts.empty());

  EXPECT_EQ(ImportMeshgateFile("null", plugin), nullptr); // no object: no message
  EXPECT_EQ(ImportMeshgateFile("short", plugin), nullptr);
  EXPECT_EQ(ImportMeshgateFile("three", fs::path(MDLT_TEST_MESHGATE_DIR) / "test_meshgate_no_entry"), nullptr);
  EXPECT_EQ(ImportMeshgateFile("three", fs::path(MDLT_TEST_MESHGATE_DIR) / "nowhere"), nullptr);
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{"Info: No suitable 3D data in file.",
                                                    "Error: Failed to get processus address in Meshgate.dll",
                                                    "Error: Failed to load Meshgate.dll"}));
}

// The OBJ reader answers nothing for a file it cannot use; the command says why, once.
TEST(ImportCommand, AnObjThatGivesNothingIsSaidOnce)
{
  const fs::path dir = fs::path(::testing::TempDir()) / ("import-obj-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "cut.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 ";
  std::ofstream(dir / "empty.obj");
  ASSERT_EQ(mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
  const struct {
    const char *name, *why;
  } cases[] = {
      {"cut.obj", "it holds no face that could be read."},
      {"empty.obj", "it holds no face that could be read."},
      {"pipe.obj", "it cannot be opened or is not a regular file."},
      {"missing.obj", "it cannot be opened or is not a regular file."},
  };
  for (const auto &c : cases) {
    cBoxes boxes;
    const std::string path = (dir / c.name).string();
    EXPECT_EQ(ImportWithReader(path, cImportReader::Obj), nullptr) << c.name;
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Erreur: Nothing was imported from " + path + ": " + c.why});
  }
  fs::remove_all(dir);
}

TEST(ImportCommand, TheNameChoosesTheReader)
{
  static int asked;
  asked = 0;
  auto ask = [](HWND) {
    ++asked;
    return cImportReader::Dxf;
  };
  struct Case {
    const char *name;
    cImportReader reader;
  } cases[] = {
      {"/p/plan.dxf", cImportReader::Dxf},      {"/p/plan.dxf.txt", cImportReader::Dxf},
      {"/p/PLAN.DXF", cImportReader::Dxf},      {"/p/part.Obj", cImportReader::Obj},
      {"/p/x.obj.dxf", cImportReader::Dxf},     {"/p/scene.gltf", cImportReader::ModelLibrary},
      {".ob", cImportReader::ModelLibrary},     {"/p/objects.ply", cImportReader::ModelLibrary},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ImportReaderOf(c.name, ask, nullptr), c.reader) << c.name;
  EXPECT_EQ(asked, 4);
  // The DXF reader's group is kept only when it received elements; an empty one is said.
  cBoxes boxes;
  const fs::path dir = fs::path(::testing::TempDir()) / ("import-cmd-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "empty.dxf") << "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  std::ofstream(dir / "one.dxf")
      << "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n11\n1\n0\nENDSEC\n0\nEOF\n";
  EXPECT_EQ(ImportWithReader((dir / "empty.dxf").string(), cImportReader::Dxf), nullptr);
  std::unique_ptr<cAtom> one(ImportWithReader((dir / "one.dxf").string(), cImportReader::Dxf));
  ASSERT_TRUE(one && one->IsList());
  EXPECT_EQ(static_cast<cAtomList *>(one.get())->Count(), 1);
  EXPECT_EQ(ImportWithReader((dir / "one.dxf").string(), cImportReader::Cancel), nullptr);
  // An import that brought nothing says so.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Erreur: Nothing was imported from " + (dir / "empty.dxf").string() +
                                                  ": it holds no LINE, POLYLINE, LWPOLYLINE, 3DFACE or INSERT."});
  fs::remove_all(dir);
}
