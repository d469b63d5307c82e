// Wavefront OBJ import: the reader's cases, files written by Assimp's exporter compared with
// Assimp's own import, and hostile files.
#include "ChildProcess.h"
#include "GrowthCheck.h"
#include "ObjImport.h"
#include "TraceCapture.h"
#include "cAtomBool3D.h"
#include "cAtomList.h"
#include "cAtomMulti3D.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class cObjScratch {
public:
  cObjScratch()
  {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = fs::temp_directory_path() / ("obj import " + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path / "models");
  }
  ~cObjScratch() { fs::remove_all(path); }
  fs::path Write(const std::string &name, const std::string &text) const
  {
    const fs::path file = path / "models" / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  fs::path path;
};

// The parts of an import: the single part, or the group's children in order.
std::vector<cAtomMulti3D *> Parts(cAtom *result)
{
  std::vector<cAtomMulti3D *> parts;
  if (auto *group = dynamic_cast<cAtomList *>(result)) {
    for (cAtom *c = group->First(); c; c = c->next)
      parts.push_back(dynamic_cast<cAtomMulti3D *>(c));
  } else if (result) {
    parts.push_back(dynamic_cast<cAtomMulti3D *>(result));
  }
  return parts;
}

// Polygons of a part: runs of triangles and quads count one each.
size_t Polygons(const cAtomMulti3D &part)
{
  size_t n = 0;
  for (const cMultiFace3D &f : part.faces)
    n += f.kind == kFaceTriangles ? f.indices.size() / 3 : f.kind == kFaceQuads ? f.indices.size() / 4 : 1;
  return n;
}

size_t Corners(const cAtomMulti3D &part)
{
  size_t n = 0;
  for (const cMultiFace3D &f : part.faces)
    n += f.indices.size();
  return n;
}

std::unique_ptr<cAtom> Import(const fs::path &file, float size = 0)
{
  return std::unique_ptr<cAtom>(ImportWavefrontObj(file, size));
}

const cMultiVertex3D &Corner(const cAtomMulti3D &part, size_t face, size_t k)
{
  return part.vertices[size_t(part.faces[face].indices[k])];
}

} // namespace

// ---- the reader's cases ----------------------------------------------------------------------------

TEST(ObjImport, FacesBeforeAnyMaterialMakeOneGreyPartNamedX)
{
  cObjScratch scratch;
  auto result = Import(scratch.Write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n"));
  ASSERT_TRUE(result);
  auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
  ASSERT_TRUE(part);
  EXPECT_STREQ(part->Name(), "X");
  EXPECT_EQ(part->material.r, 128);
  // Two triangle lines become one face of six indices, drawn in the part's material.
  ASSERT_EQ(part->faces.size(), 1u);
  EXPECT_EQ(part->faces[0].kind, kFaceTriangles);
  EXPECT_EQ(part->faces[0].indices.size(), 6u);
  EXPECT_EQ(part->faces[0].colour, -1);
  EXPECT_EQ(part->vertices.size(), 4u);
  // Without file normals the face normal of the first three corners.
  EXPECT_EQ(Corner(*part, 0, 0).nz, 1.0f);
}

TEST(ObjImport, TracesProgressEveryThousandLinesAndTheBuildCounts)
{
  cObjScratch scratch;
  scratch.Write("m.mtl", "newmtl red\nKd 1 0 0\n");
  std::string text = "mtllib m.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int line = 6; line <= 1000; ++line)
    text += "# nothing\n";
  text += "v 1 1 0\nf 1 2 3\nf 2 4 3\n"; // lines 1001 to 1003
  const fs::path file = scratch.Write("t.obj", text);
  MultiBuildStats() = {};
  mdlt::testing::cTraceCapture trace;
  auto result = Import(file);
  ASSERT_TRUE(result);
  const std::vector<std::string> lines = trace.Lines();
  const std::vector<std::string> progress = {"Read line 1", "Read material library m.mtl", "Material 1",
                                             "Read line 1001", "  Vertex 3"};
  auto at = lines.begin();
  for (const std::string &want : progress) { // in this order, others between them allowed
    at = std::find(at, lines.end(), want);
    ASSERT_NE(at, lines.end()) << want << "\n" << trace.Text();
  }
  // The summary of the single part, then the end mark; the counters start again from 0.
  const auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.find("nFace") != l.npos; });
  ASSERT_NE(summary, lines.end()) << trace.Text();
  // Two triangle lines: one face appended, the second merged into it; six corners looked up, the
  // shared edge's two found again.
  EXPECT_EQ(*summary, "\nnFace = 1, nFaceEco = 1, nPoint = 6, nPointEco = 2");
  ASSERT_NE(summary + 1, lines.end());
  EXPECT_EQ(summary[1], "-- END -- ");
  EXPECT_EQ(MultiBuildStats().facesAppended, 0u);
}

TEST(ObjImport, MaterialsMakePartsLastFirstAndRepeatedNamesShareOne)
{
  cObjScratch scratch;
  scratch.Write("m.mtl", "newmtl wood\nKd 1 0.5 0\nnewmtl Stone\r\nKs 0.3 0.3 0.3\r\nnewmtl glass\nKd 0 0 1\nNs 0.5\n");
  auto result = Import(scratch.Write("a.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                              "usemtl wood\r\nf 1 2 3\nusemtl Stone\nf 1 2 3\n"
                                              "usemtl WOOD\nf\t3 2 1\nusemtl glass\nf 1 3 2\n"));
  const std::vector<cAtomMulti3D *> parts = Parts(result.get());
  ASSERT_EQ(parts.size(), 3u);
  ASSERT_TRUE(dynamic_cast<cAtomList *>(result.get()));
  EXPECT_STREQ(parts[0]->Name(), "GLASS");
  EXPECT_STREQ(parts[1]->Name(), "STONE");
  EXPECT_STREQ(parts[2]->Name(), "WOOD");
  // wood: its colour, two triangles (the CR of "usemtl wood\r" did not hide the material)
  EXPECT_EQ((std::array<int, 3>{parts[2]->material.r, parts[2]->material.g, parts[2]->material.b}),
            (std::array<int, 3>{255, 127, 0}));
  EXPECT_EQ(Polygons(*parts[2]), 2u);
  // Stone has no Kd: it keeps wood's colour; its Ks gives max(0.9 x 0.333, 0.05) x 255 = 76
  EXPECT_EQ(parts[1]->material.r, 255);
  EXPECT_EQ(parts[1]->material.Param(cColor3D::kSpecular), 76);
  EXPECT_EQ(parts[0]->material.b, 255);
  EXPECT_EQ(parts[0]->material.Param(cColor3D::kShininess), 127);
  EXPECT_EQ(parts[0]->material.Param(cColor3D::kSpecular), 76); // carried from Stone
}

TEST(ObjImport, ItemsGiveNormalsTextureAndCountBackFromTheEnd)
{
  cObjScratch scratch;
  auto result = Import(scratch.Write("a.obj", "v 5 5 5\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                              "vn 0 0 -1\nvn 0 1 0\nvn 1 0 0\nvt 0.25 0.5\nvt 1 1\n"
                                              "f 2//1 3//2 4//3\n"
                                              "f -3/-2 -2/-1 -1/1\n"
                                              "f 2/1/1 3/2/1 4/1/1 5/1/1\n" // index 5 is beyond the positions
                                              "f 2 3 4 2 3 4\n"));
  auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
  ASSERT_TRUE(part);
  ASSERT_EQ(part->faces.size(), 2u);
  // the file's normals, no texture: (0, 0)
  EXPECT_EQ(Corner(*part, 0, 1).ny, 1.0f);
  EXPECT_EQ(Corner(*part, 0, 2).nx, 1.0f);
  EXPECT_EQ(Corner(*part, 0, 0).u, 0.0f);
  // -3, -2, -1 are vertices 2, 3, 4; texture x the default scale of 100; the face normal
  EXPECT_EQ(Corner(*part, 0, 3).x, 0.0f);
  EXPECT_EQ(Corner(*part, 0, 4).x, 1.0f);
  EXPECT_EQ(Corner(*part, 0, 3).u, 25.0f);
  EXPECT_EQ(Corner(*part, 0, 4).v, 100.0f);
  EXPECT_EQ(Corner(*part, 0, 3).nz, 1.0f);
  // six items: one polygon
  EXPECT_EQ(part->faces[1].kind, kFacePolygon);
  EXPECT_EQ(part->faces[1].indices.size(), 6u);
}

TEST(ObjImport, SizeScalesByTheHeightReadBeforeTheFirstFace)
{
  cObjScratch scratch;
  const std::string text = "v 0 0 0\nv 1 10 0\nv 0 5 3\nf 1 2 3\nv 4 20 0\nf 1 2 4\n";
  for (float size : {2.0f, 0.1f}) {
    auto result = Import(scratch.Write("a.obj", text), size);
    auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
    ASSERT_TRUE(part);
    float highY = 0, highX = 0;
    for (const cMultiVertex3D &v : part->vertices) {
      highY = std::max(highY, v.y);
      highX = std::max(highX, v.x);
    }
    EXPECT_FLOAT_EQ(highY, size == 2.0f ? 4.0f : 20.0f) << size;
    EXPECT_FLOAT_EQ(highX, size == 2.0f ? 0.8f : 4.0f) << size;
  }
}

TEST(ObjImport, LongMaterialNamesStayOnePartCutToTheElementName)
{
  cObjScratch scratch;
  const std::string name(40, 'q');
  auto result = Import(scratch.Write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " + name +
                                                  "\nf 1 2 3\nusemtl other\n"
                                                  "f 1 2 3\nusemtl " +
                                                  name + "\nf 3 2 1\n"));
  const std::vector<cAtomMulti3D *> parts = Parts(result.get());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(std::string(parts[1]->Name()), std::string(cAtom::kMaxNameLength, 'Q'));
  EXPECT_EQ(Polygons(*parts[1]), 2u);

  // Two materials alike in the characters the name keeps are two parts, each in its own colour.
  const std::string red = std::string(36, 'm') + "_red", blue = std::string(36, 'm') + "_blue";
  scratch.Write("long.mtl", "newmtl " + red + "\nKd 1 0 0\nnewmtl " + blue + "\nKd 0 0 1\n");
  result = Import(scratch.Write("b.obj", "mtllib long.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl " + red +
                                             "\nf 1 2 3\nusemtl " + blue + "\nf 1 2 3\nf 3 2 1\nusemtl " +
                                             red + "\nf 2 3 1\n"));
  const std::vector<cAtomMulti3D *> two = Parts(result.get());
  ASSERT_EQ(two.size(), 2u);
  EXPECT_STREQ(two[0]->Name(), two[1]->Name());
  EXPECT_EQ((std::array<int, 3>{two[1]->material.r, two[1]->material.g, two[1]->material.b}),
            (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Polygons(*two[1]), 2u);
  EXPECT_EQ((std::array<int, 3>{two[0]->material.r, two[0]->material.g, two[0]->material.b}),
            (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(Polygons(*two[0]), 2u);
}

TEST(ObjImport, NothingComesOfMissingFilesOrFilesWithoutFaces)
{
  cObjScratch scratch;
  EXPECT_FALSE(Import(scratch.path / "none.obj"));
  EXPECT_FALSE(Import(scratch.Write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n# nothing\n")));
  // A face line of three items makes the part even when the face proves invalid.
  auto result = Import(scratch.Write("b.obj", "v 0 0 0\nf 1 2 9\n"));
  auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
  ASSERT_TRUE(part);
  EXPECT_TRUE(part->faces.empty());
}

// ---- libraries -------------------------------------------------------------------------------------

TEST(ObjImport, LibrariesResolveBesideTheObjAndOnlyAsRelativeRegularFiles)
{
  cObjScratch scratch;
  const std::string red = "newmtl paint\nKd 1 0 0\n";
  scratch.Write("lib.mtl", red);
  std::ofstream(scratch.path / "outside.mtl") << red; // reachable only through ".."
  fs::create_directories(scratch.path / "models" / "sub");
  scratch.Write("sub/nested.mtl", red);
  fs::create_symlink("/dev/zero", scratch.path / "models" / "zero.mtl");
  struct cFolderScope { // a relative name must not be looked up in the current folder
    fs::path previous = fs::current_path();
    explicit cFolderScope(const fs::path &to) { fs::current_path(to); }
    ~cFolderScope() { fs::current_path(previous); }
  } folder(scratch.path);
  std::ofstream(scratch.path / "cwd.mtl") << red;
  struct Case {
    std::string library;
    bool red;
  };
  for (const Case &c :
       {Case{"lib.mtl", true}, Case{"sub/nested.mtl", true}, Case{"sub\\nested.mtl", true},
        Case{"../outside.mtl", false}, Case{(scratch.path / "outside.mtl").string(), false}, Case{"cwd.mtl", false},
        Case{"/dev/zero", false}, Case{"zero.mtl", false}, Case{"sub", false}}) {
    auto result = Import(scratch.Write("a.obj", "mtllib " + c.library +
                                                    "\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                    "usemtl paint\nf 1 2 3\n"));
    auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
    ASSERT_TRUE(part) << c.library;
    EXPECT_EQ(part->material.r, c.red ? 255 : 128) << c.library;
  }
}

TEST(ObjImport, MtlValuesBecomeBytesByTheirLowEightBits)
{
  cObjMaterialMap materials;
  std::istringstream in("newmtl a\nKd 1.2 nan 1e300\nKs inf 0 0\nNs -0.5\nnewmtl b\nKd 0.5 1 -1e300\n");
  ReadWavefrontMtl(in, materials);
  ASSERT_EQ(materials.size(), 2u);
  const cColor3D &a = materials["a"];
  EXPECT_EQ(a.r, 50); // 306 keeps its low byte
  EXPECT_EQ(a.g, 0);  // not a number
  EXPECT_EQ(a.Param(cColor3D::kSpecular), 0);
  EXPECT_EQ(a.Param(cColor3D::kShininess), uint8_t(-127));
  const cColor3D &b = materials["b"];
  EXPECT_EQ(b.r, 127);
  EXPECT_EQ(b.g, 255);
}

// ---- hostile files -----------------------------------------------------------------------------------

TEST(ObjImport, HostileFilesSkipFacesWithoutCrashOrHang)
{
  cObjScratch scratch;
  std::string huge = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
  // Long enough that anything quadratic in the face's corners would not finish.
  constexpr int kCorners = 200000;
  for (int i = 0; i < kCorners; ++i)
    huge += i % 2 ? " 2" : " 1";
  huge += " 3\n";
  auto big = Import(scratch.Write("big.obj", huge));
  auto *bigPart = dynamic_cast<cAtomMulti3D *>(big.get());
  ASSERT_TRUE(bigPart);
  ASSERT_EQ(bigPart->faces.size(), 1u);
  EXPECT_EQ(bigPart->faces[0].indices.size(), size_t(kCorners + 1));
  EXPECT_EQ(bigPart->vertices.size(), 3u);

  auto result = Import(scratch.Write("bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\nv 1e39 0 0\nvn inf 0 0\n"
                                                "vt 0 nan\n"
                                                "f 1 2 99999999999999999999999\n"
                                                "f 1 2 -9223372036854775808\n"
                                                "f 1 2 9223372036854775807\n"
                                                "f 1 2 4\nf 1 2 5\nf 1//1 2//1 3//1\nf 1/1 2/1 3/1\n"
                                                "f 1/x/ 2 3\nf 1 2 3\n"));
  auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
  ASSERT_TRUE(part);
  EXPECT_EQ(Polygons(*part), 1u); // only the last face is sound
  for (const cMultiVertex3D &v : part->vertices)
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.nx) && std::isfinite(v.u));
}

// One part per material: each "usemtl" line looked its part up by walking every part made so far
// (32,000 names in a 693 KB file took 16 s). The time per material now stays flat.
TEST(ObjImport, ManyMaterialsTakeTheSameTimePerMaterialWhateverTheirNumber)
{
  // The files are made, and what was read is deleted, outside the times taken.
  std::map<int, std::string> files;
  for (int count : {500, 10000}) {
    std::string &text = files[count];
    text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < count; ++i)
      text += "usemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    text += "usemtl M0\nf 3 2 1\n"; // the first part again, named in another case
  }
  std::vector<std::unique_ptr<cAtom>> read;
  const double growth = mdlt::testing::GrowthOfTimePerItem(
      [&](int count) {
        std::istringstream in(files[count]);
        read.emplace_back(ImportWavefrontObj(in, {}, 0));
      },
      500, 10000);
  for (const auto &result : read) {
    const std::vector<cAtomMulti3D *> parts = Parts(result.get());
    ASSERT_TRUE(parts.size() == 500 || parts.size() == 10000);
    EXPECT_EQ(Polygons(*parts.back()), 2u);
  }
  EXPECT_LT(growth, mdlt::testing::kMaxGrowthOfTimePerItem);
}

// A face line is read item by item: one of 1.5 million corners ("f 1 1 1 ...", 3 MB) held the
// line, a view of each item and each corner at once, about 25 bytes for every byte of the line,
// so that a 200 MB line ran out of memory. Now it costs the corners of a face, and a line of more
// corners than any face has (1,048,576) is skipped as a broken face is.
TEST(ObjImport, AVeryLongFaceLineIsReadWithoutHoldingIt)
{
  cObjScratch scratch;
  constexpr size_t kItems = 1500000;
  std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl big\nf";
  text.reserve(text.size() + 2 * kItems + 64);
  for (size_t i = 0; i < kItems; ++i)
    text += " 1";
  text += "\nusemtl small\nf 1 2 3\r\n";
  const fs::path file = scratch.Write("long.obj", text);
  text = std::string();
  std::fflush(nullptr);
  long residentPages = 0;
  if (std::ifstream statm("/proc/self/statm"); !(statm >> residentPages >> residentPages))
    residentPages = 0;
  const long residentKb = residentPages * (sysconf(_SC_PAGESIZE) / 1024);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<cAtom> result(ImportWavefrontObj(file, 0));
    const std::vector<cAtomMulti3D *> parts = Parts(result.get());
    // Two parts; the long face is skipped, the short one after it read.
    const bool right = parts.size() == 2 && parts[1]->faces.empty() && Polygons(*parts[0]) == 1;
    _exit(right ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the long face was not skipped, or the next line not read";
  EXPECT_LT(usage.ru_maxrss - residentKb, 40 * 1024) << "kB taken for a 3 MB line";
}

// ---- against Assimp ----------------------------------------------------------------------------------

namespace {

struct MaterialTally {
  size_t polygons = 0, corners = 0;
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  void Add(float x, float y, float z)
  {
    const float p[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], p[k]);
      high[k] = std::max(high[k], p[k]);
    }
  }
};

std::string Upper(std::string text)
{
  for (char &c : text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return text.substr(0, cAtom::kMaxNameLength);
}

// Assimp's reading of an OBJ, per material name (upper case), polygons kept as they are.
std::map<std::string, MaterialTally> AssimpTally(const fs::path &file)
{
  std::map<std::string, MaterialTally> tally;
  Assimp::Importer importer;
  const aiScene *scene = importer.ReadFile(file.string(), 0);
  EXPECT_TRUE(scene) << importer.GetErrorString();
  if (!scene)
    return tally;
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    const aiMesh *mesh = scene->mMeshes[m];
    aiString name;
    scene->mMaterials[mesh->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
    MaterialTally &t = tally[Upper(name.C_Str())];
    t.polygons += mesh->mNumFaces;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      t.corners += mesh->mFaces[f].mNumIndices;
      for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
        const aiVector3D &p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
        t.Add(p.x, p.y, p.z);
      }
    }
  }
  return tally;
}

std::map<std::string, MaterialTally> OurTally(cAtom *result)
{
  std::map<std::string, MaterialTally> tally;
  for (cAtomMulti3D *part : Parts(result)) {
    MaterialTally &t = tally[part->Name()];
    t.polygons += Polygons(*part);
    t.corners += Corners(*part);
    for (const cMultiFace3D &f : part->faces)
      for (int32_t i : f.indices)
        t.Add(part->vertices[size_t(i)].x, part->vertices[size_t(i)].y, part->vertices[size_t(i)].z);
  }
  return tally;
}

void RunAssimpExport(const fs::path &in, const fs::path &out)
{
  mdlt::ChildProcessOptions options;
  options.arguments = {"assimp", "export", in.string(), out.string()};
  options.output = mdlt::ChildStream::Null;
  options.error = mdlt::ChildStream::Null;
  mdlt::cChildProcess tool;
  ASSERT_TRUE(tool.Start(options));
  ASSERT_TRUE(tool.Wait(20000));
  ASSERT_EQ(tool.ExitCode(), 0);
}

} // namespace

TEST(ObjImport, FilesWrittenByAssimpReadAsAssimpReadsThem)
{
  cObjScratch scratch;
  // Sources: a sphere as PLY (one material), and an OBJ of two materials with quads, a pentagon,
  // normals and texture coordinates.
  std::unique_ptr<cAtomBool3D> sphere(cAtomBool3D::CreateSphere(12, 10, 3));
  ASSERT_TRUE(sphere->WritePly((scratch.path / "models" / "sphere.ply").string()));
  scratch.Write("two.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
  std::string two = "mtllib two.mtl\nvt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n";
  for (int i = 0; i < 12; ++i)
    two += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " " + std::to_string(i % 3) + "\n";
  two += "usemtl red\nf 1/1/1 2/2/1 6/3/1 5/1/1\nf 2/1/1 3/2/1 7/3/1\nusemtl blue\nf 5 6 10 9\n"
         "f 6 7 11 12 10\nusemtl red\nf 3 4 8 7\n";
  scratch.Write("two.obj", two);
  for (const char *source : {"sphere.ply", "two.obj"}) {
    const fs::path exported = scratch.path / "models" / (std::string("exported-") + source + ".obj");
    RunAssimpExport(scratch.path / "models" / source, exported);
    const auto theirs = AssimpTally(exported);
    std::unique_ptr<cAtom> result(ImportWavefrontObj(exported, 0));
    ASSERT_TRUE(result) << source;
    const auto ours = OurTally(result.get());
    ASSERT_EQ(ours.size(), theirs.size()) << source;
    for (const auto &[name, t] : theirs) {
      ASSERT_TRUE(ours.count(name)) << source << ": " << name;
      const MaterialTally &o = ours.at(name);
      EXPECT_EQ(o.polygons, t.polygons) << source << ": " << name;
      EXPECT_EQ(o.corners, t.corners) << source << ": " << name;
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(o.low[k], t.low[k], 1e-5) << source << ": " << name;
        EXPECT_NEAR(o.high[k], t.high[k], 1e-5) << source << ": " << name;
      }
    }
  }
}

// Found by the fuzz target: the face normal of far-apart positions overflowed a float to NaN, and
// a scale fixed by a tiny height carried later positions beyond float range.
TEST(ObjImport, FarPositionsNeverGiveVerticesThatAreNotFinite)
{
  cObjScratch scratch;
  struct Case {
    const char *text;
    float size;
    size_t polygons;
  };
  for (const Case &c : {Case{"v 0 0 0\nv 3e23 0 0\nv 0 3e23 0\nf 1 2 3\n", 0, 1},
                        Case{"v 0 0 0\nv 0 1e-30 0\nf 1 2\nv 3e30 0 0\nv 0 0 1e-31\nf 1 2 3\nf 1 2 4\n", 2, 1},
                        Case{"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 3e37 0\nf 1/1 2/1 3/1\n", 0, 0}}) {
    auto result = Import(scratch.Write("far.obj", c.text), c.size);
    auto *part = dynamic_cast<cAtomMulti3D *>(result.get());
    ASSERT_TRUE(part) << c.text;
    EXPECT_EQ(Polygons(*part), c.polygons) << c.text;
    for (const cMultiVertex3D &v : part->vertices)
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.nx) && std::isfinite(v.ny) && std::isfinite(v.u)) << c.text;
  }
}

// A small file written by Blender (testdata/obj/make_blender_obj.py): quads and n-gons with normals
// and texture coordinates, two materials.
TEST(ObjImport, AFileWrittenByBlenderReadsAsAssimpReadsIt)
{
  const fs::path file = fs::path(MDLT_TESTDATA_DIR) / "obj" / "blender_two_materials.obj";
  const auto theirs = AssimpTally(file);
  std::unique_ptr<cAtom> result(ImportWavefrontObj(file, 0));
  ASSERT_TRUE(result);
  const auto ours = OurTally(result.get());
  ASSERT_EQ(ours.size(), 2u);
  ASSERT_EQ(theirs.size(), 2u);
  for (const auto &[name, t] : theirs) {
    ASSERT_TRUE(ours.count(name)) << name;
    const MaterialTally &o = ours.at(name);
    EXPECT_EQ(o.polygons, t.polygons) << name;
    EXPECT_EQ(o.corners, t.corners) << name;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(o.low[k], t.low[k], 1e-6) << name;
      EXPECT_NEAR(o.high[k], t.high[k], 1e-6) << name;
    }
  }
  // Kd 0.8 0.3 0.1 of "Brick".
  const std::vector<cAtomMulti3D *> parts = Parts(result.get());
  const auto brick =
      std::find_if(parts.begin(), parts.end(), [](cAtomMulti3D *p) { return std::string(p->Name()) == "BRICK"; });
  ASSERT_NE(brick, parts.end());
  EXPECT_EQ((std::array<int, 3>{(*brick)->material.r, (*brick)->material.g, (*brick)->material.b}),
            (std::array<int, 3>{204, 76, 25}));
}
