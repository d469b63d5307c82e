// Seed streams and the library of the element-stream fuzzing.
#include "AtomFuzzHarness.h"

#include <string>

namespace coretest {

namespace {

std::vector<unsigned char> Bytes(cMemArc &arc) { return std::vector<unsigned char>(arc.Data(), arc.Data() + arc.Size()); }

// The caller owns the result: it goes into a unique_ptr or is handed to a group by Append.
cTestAtom *Small(const char *name)
{
  auto *a = new cTestAtom;
  a->SetName(name, true);
  a->points = {{1, 2, 3}};
  return a;
}

} // namespace

FakeDB &AtomFuzzDatabase()
{
  // Built once, on the first call, and not deleted here, so later calls share the same stored
  // records.
  static FakeDB *db = [] {
    auto *d = new FakeDB;
    TestAtomRegistration registration;
    std::unique_ptr<cTestAtom> plain(Small("plain"));
    d->Store("LIB", "A", BlobOf(*plain));
    // L1 leads to L2 and so on to L6, which leads to A. A stream link to L1 thus needs seven
    // lookups, beyond the four that resolve, while one to L4 needs exactly four.
    for (int i = 1; i <= 6; ++i) {
      std::vector<unsigned char> link = LinkRecord(true, "LIB", i == 6 ? "A" : "L" + std::to_string(i + 1));
      link.insert(link.end(), 4, 0);
      d->Store("LIB", "L" + std::to_string(i), link);
    }
    cAtomList loop;
    std::vector<unsigned char> blob = RecordOf(loop);
    // Dropping the group's closing int32 0 reopens its child list, so the link appended next is
    // read as a child.
    blob.resize(blob.size() - 4);
    std::vector<unsigned char> self = LinkRecord(true, "LIB", "LOOP");
    blob.insert(blob.end(), self.begin(), self.end());
    // Four zero bytes close the group again and four end the blob.
    blob.insert(blob.end(), 8, 0);
    d->Store("LIB", "LOOP", blob);
    return d;
  }();
  return *db;
}

std::vector<std::vector<unsigned char>> AtomFuzzSeeds()
{
  TestAtomRegistration registration;
  std::vector<std::vector<unsigned char>> seeds;
  {
    cMemArc arc;
    cAtomList outer;
    outer.SetName("outer", true);
    outer.SetText("[ini]\r\nkey=1\r\n");
    outer.flags = 3;
    auto *inner = new cAtomList;
    inner->Append(Small("a"));
    outer.Append(inner);
    outer.Append(Small("b"));
    outer.Save(arc);
    // Save has already closed both groups; this zero ends the top-level list.
    arc.WriteValue<int32_t>(0);
    seeds.push_back(Bytes(arc));
  }
  {
    cMemArc arc;
    std::unique_ptr<cTestAtom> a(Small("long text"));
    // 300 bytes exceed the 254 that a one-byte length covers, so the longer length form is
    // written.
    a->SetText(std::string(300, 'x'));
    a->Save(arc);
    WriteLibraryLink(arc, true, "LIB", "A");
    WriteLibraryLink(arc, true, "LIB", "L1");
    WriteLibraryLink(arc, true, "LIB", "LOOP");
    arc.WriteValue<int32_t>(0);
    seeds.push_back(Bytes(arc));
  }
  {
    // An old group header (version 50: float rotation, no flags) with a short-text form.
    cMemArc arc;
    arc.WriteValue<int32_t>(ATOM_GROUP);
    arc.WriteValue<uint8_t>(50);
    arc.WriteValue<uint32_t>(7);
    arc.WriteString("OLD");
    arc.WriteValue(1.5f);
    arc.WriteValue<uint8_t>(1);
    arc.WriteShortText("short");
    std::unique_ptr<cTestAtom> a(Small("c"));
    a->Save(arc);
    // The first zero closes the hand-written group after its child, the second ends the list.
    arc.WriteValue<int32_t>(0);
    arc.WriteValue<int32_t>(0);
    seeds.push_back(Bytes(arc));
  }
  return seeds;
}

} // namespace coretest
