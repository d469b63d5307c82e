// The body shared by the libFuzzer target over stored library objects and its replay test: any
// bytes of a library's data column read as an object (or as none) without a crash or a read past
// the end; links inside resolve through an in-memory database built once; every object read
// stores again as a value that reads back.
#pragma once

#include "AtomStream.h"
#include "Diagnostics.h"
#include "Elements3D.h"
#include "LibraryStorage.h"
#include "MessageBox.h"
#include "UserMessages.h"
#include "cAtomList.h"
#include "cColor3D.h"
#include "cDB_sqlite.h"
#include "cMemArc.h"
#include "cMemBlob.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace datafuzz {

inline constexpr const char *kLibrary = "LIB";
inline constexpr size_t kMaxInput = 64 * 1024; // objects of a few KiB cover every record form

inline std::vector<unsigned char> BlobBytes(cAtom &element)
{
  cMemBlob blob;
  if (!MakeLibraryObjectBlob(element, blob))
    std::abort();
  return {blob.ConstData(), blob.ConstData() + blob.Size()};
}

inline std::vector<unsigned char> AliasBytes(const char *library, const char *ref)
{
  cMemBlob blob;
  if (!MakeLibraryAliasBlob(true, library, ref, blob))
    std::abort();
  return {blob.ConstData(), blob.ConstData() + blob.Size()};
}

// Stored values that the fuzzer and the replay mutate: each element kind of the 3D folder, a group
// holding an element and a link, links (plain, a chain, a cycle, to a missing object), and values
// at the "no graphic data" limit.
inline std::vector<std::vector<unsigned char>> LibraryBlobSeeds()
{
  RegisterElements3D();
  std::vector<std::vector<unsigned char>> seeds;
  const cVertex3D square[4] = {{0, 0, 0, 0, 1}, {1, 0, 0, 0x1000, 2}, {1, 1, 0, 0, 3}, {0, 1, 0, 0x4000, 4}};
  std::vector<std::unique_ptr<cAtom>> elements;
  elements.emplace_back(new cAtomBox);
  for (int32_t id : {ATOM_SPHERE3D, ATOM_CYLINDER3D, ATOM_TORUS3D, ATOM_ARC3D, ATOM_ARCCONE3D, ATOM_POLYH3D})
    elements.emplace_back(CreateAtom(id));
  elements.emplace_back(cAtomLine3D::Create(4, square));
  elements.emplace_back(cAtomPolyg3D::Create(4, square));
  const cVertex3D prism[6] = {{0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 3, 0}, {2, 3, 0}, {0, 3, 1}};
  elements.emplace_back(cAtomPrism3D::CreateFromPoints(6, prism));
  elements.emplace_back(cAtomDim3D::CreateFromPoints(3, prism));
  // An indexed mesh with outline, tessellated and quad faces, a colour stock and attractors.
  const cVertex3D outline[5] = {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 2, 1}};
  if (cAtomIndex3D *mesh = cAtomIndex3D::CreateExtrusion(5, outline)) {
    mesh->colourStock.resize(1);
    mesh->faces.back().colour = 0;
    mesh->attractors.push_back({1, 1, 1});
    elements.emplace_back(mesh);
  }
  for (auto &e : elements) {
    if (!e)
      continue;
    e->SetName("seed", true);
    e->SetText("[0]\r\nLibrary=LIB\r\n");
    seeds.push_back(BlobBytes(*e));
  }
  cAtomList group;
  group.SetName("set", true);
  group.Append(new cAtomBox);
  cMemArc arc;
  if (!group.Save(arc))
    std::abort();
  std::vector<unsigned char> withLink(arc.Data(), arc.Data() + arc.Size() - 4); // without the group's end
  const std::vector<unsigned char> link = AliasBytes(kLibrary, "A");
  withLink.insert(withLink.end(), link.begin(), link.end() - 4);
  for (int i = 0; i < 8; ++i)
    withLink.push_back(0); // the group's end, then the value's four zero bytes
  seeds.push_back(withLink);
  for (const char *ref : {"A", "L1", "LOOP", "MISSING"})
    seeds.push_back(AliasBytes(kLibrary, ref));
  seeds.push_back(AliasBytes("OTHER", "A"));
  seeds.push_back({1, 2, 3, 4, 5, 6, 7});
  seeds.push_back(std::vector<unsigned char>(8, 0));
  return seeds;
}

// The connection the links read: an in-memory database with the library LIB holding a box "A",
// links "L1" -> "L2" -> "A" and "LOOP" -> "LOOP". Built once, installed as the process's
// connection.
inline cDB_sqlite &LibraryFuzzDatabase()
{
  static cDB_sqlite *db = [] {
    RegisterElements3D();
    auto *connection = new cDB_sqlite(":memory:");
    if (!connection->Connect() || !connection->CreateLibTable(kLibrary, true))
      std::abort();
    cDB *previous = SetDatabaseConnection(connection);
    cAtomBox box;
    box.SetName("A", true);
    cMemBlob blob;
    auto store = [&](const char *ref, const std::vector<unsigned char> &bytes) {
      blob.Set(bytes.data(), static_cast<uint32_t>(bytes.size()));
      if (StoreLibraryObject(true, kLibrary, ref, blob, false) != LibraryStoreResult::Stored)
        std::abort();
    };
    store("A", BlobBytes(box));
    store("L1", AliasBytes(kLibrary, "L2"));
    store("L2", AliasBytes(kLibrary, "A"));
    store("LOOP", AliasBytes(kLibrary, "LOOP"));
    SetDatabaseConnection(previous);
    return connection;
  }();
  return *db;
}

// Materials draw a new random texture seed at every load; the comparison leaves it out.
inline void ClearTextureSeeds(cAtom &element)
{
  if (cColor3D *material = element.GetColor())
    material->SetTexScaleWord(0);
  if (auto *group = dynamic_cast<cAtomList *>(&element))
    for (cAtom *c = group->First(); c; c = c->next)
      ClearTextureSeeds(*c);
}

// Reads one stored value; aborts when an object read does not store and read back, or when its
// stored form changes from one store-and-read to the next.
inline void ReadLibraryBlob(const uint8_t *data, size_t size)
{
  if (size > kMaxInput)
    return;
  cDB_sqlite &db = LibraryFuzzDatabase();
  cDB *previousConnection = SetDatabaseConnection(&db);
  ErrorBoxHandler previousBoxes = SetErrorBoxHandler([](std::string_view, std::string_view) {});
  mdlt::MessageBoxPresenter previousPresenter =
      mdlt::SetMessageBoxPresenter([](const mdlt::cMessageBoxRequest &) { return mdlt::IDOK; });
  mdlt::DiagnosticSink previousSink = mdlt::SetDiagnosticSink([](std::string_view) {});

  std::unique_ptr<cAtom> element(ReadLibraryObjectBlob(data, static_cast<uint32_t>(size), kLibrary));
  std::vector<unsigned char> previous;
  for (int round = 0; element && round < 3; ++round) {
    ClearTextureSeeds(*element);
    std::vector<unsigned char> bytes = BlobBytes(*element);
    if (round == 2 && bytes != previous)
      std::abort();
    element.reset(ReadLibraryObjectBlob(bytes.data(), static_cast<uint32_t>(bytes.size()), kLibrary));
    if (!element)
      std::abort();
    previous = std::move(bytes);
  }
  if (LibraryLinkDepth() != 0)
    std::abort();

  mdlt::SetDiagnosticSink(std::move(previousSink));
  mdlt::SetMessageBoxPresenter(std::move(previousPresenter));
  SetErrorBoxHandler(std::move(previousBoxes));
  SetDatabaseConnection(previousConnection);
}

} // namespace datafuzz
