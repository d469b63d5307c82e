// The element stream: records written by Save read back by ReadAtom, old headers, damaged records
// and library links.
#include "AtomTestSupport.h"

#include "TestEnvironment.h"
#include "cArcFile.h"
#include "cAtomList.h"
#include "cMemArc.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coretest {
namespace {

// ---- comparing elements field by field ---------------------------------------------------------

void ExpectSameAtom(const cAtom &expected, const cAtom &actual, const std::string &where = "element")
{
  SCOPED_TRACE(where);
  ASSERT_EQ(expected.TypeId(), actual.TypeId());
  EXPECT_STREQ(expected.Name() ? expected.Name() : "", actual.Name() ? actual.Name() : "");
  EXPECT_EQ(expected.Text() == nullptr, actual.Text() == nullptr);
  if (expected.Text() && actual.Text()) {
    EXPECT_EQ(std::string(expected.Text()), std::string(actual.Text()));
  }
  EXPECT_EQ(expected.roty, actual.roty);
  EXPECT_EQ(expected.classWord, actual.classWord);
  if (auto *e = dynamic_cast<const cTestAtom *>(&expected)) {
    auto *a = dynamic_cast<const cTestAtom *>(&actual);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(e->points, a->points);
    EXPECT_EQ(e->material.Compare(a->material), 0);
  }
  if (auto *e = dynamic_cast<const cAtomList *>(&expected)) {
    auto *a = dynamic_cast<const cAtomList *>(&actual);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(e->flags, a->flags);
    ASSERT_EQ(e->Count(), a->Count());
    int i = 0;
    for (cAtom *ce = e->children, *ca = a->children; ce; ce = ce->next, ca = ca->next, ++i)
      ExpectSameAtom(*ce, *ca, where + "/" + std::to_string(i));
  }
}

cTestAtom *MakeTestAtom(const char *name, float seed)
{
  auto *atom = new cTestAtom;
  atom->SetName(name, true);
  atom->roty = seed * 0.25;
  atom->classWord = 0xC0DE0000u + static_cast<uint32_t>(seed);
  atom->material.r = 10, atom->material.g = 20, atom->material.b = static_cast<uint8_t>(seed);
  atom->material.SetTextureId(7);
  atom->points = {{seed, 2, 3}, {-1, seed, 0.5f}};
  return atom;
}

// ---- round trips over a table of cases, in memory and file archives ----------------------------

struct RoundTripCase {
  const char *label;
  std::function<cAtom *()> make;
};

void PrintTo(const RoundTripCase &c, std::ostream *os) { *os << c.label; }

const RoundTripCase kRoundTrips[] = {
    {"plain", [] { return MakeTestAtom("box", 3); }},
    {"no_name_no_text", [] { return new cTestAtom; }},
    {"name_of_30", [] { return MakeTestAtom("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 1); }},
    {"name_of_31_cut_to_30", [] { return MakeTestAtom("abcdefghijklmnopqrstuvwxyz01234", 1); }},
    {"accented_name_and_text",
     [] {
       cTestAtom *a = MakeTestAtom("\xC3\xA9t\xC3\xA9", 2); // "été": Windows-1252 on disk
       a->SetText("caf\xC3\xA9 \xE2\x82\xAC");               // "café €"
       return a;
     }},
    {"text_over_254",
     [] {
       cTestAtom *a = MakeTestAtom("t", 4);
       a->SetText(std::string(300, 'x'));
       return a;
     }},
    {"text_over_65535",
     [] {
       cTestAtom *a = MakeTestAtom("t", 5);
       std::string text;
       for (int i = 0; text.size() < 70000; ++i)
         text += "[section" + std::to_string(i) + "]\r\nkey=value\r\n";
       a->SetText(text);
       return a;
     }},
    {"negative_and_nan_free_rotation",
     [] {
       cTestAtom *a = MakeTestAtom("r", 6);
       a->roty = -6.2831853;
       return a;
     }},
    {"empty_group", [] { return new cAtomList; }},
    {"nested_groups",
     [] {
       auto *outer = new cAtomList;
       outer->SetName("outer", true);
       outer->flags = cAtomList::kFlagColorLock;
       outer->Append(MakeTestAtom("a", 1));
       auto *middle = new cAtomList;
       middle->flags = cAtomList::kFlagColorTextureOnly;
       middle->SetText("group text");
       middle->Append(MakeTestAtom("b", 2));
       auto *inner = new cAtomList;
       inner->Append(MakeTestAtom("c", 3));
       inner->Append(new cAtomList);
       middle->Append(inner);
       outer->Append(middle);
       outer->Append(MakeTestAtom("d", 4));
       return outer;
     }},
};

enum class ArchiveKind { Memory, File };

class RoundTrip : public ::testing::TestWithParam<std::tuple<RoundTripCase, ArchiveKind>> {
protected:
  void SetUp() override { ResetAtomState(); }
  TestAtomRegistration registration;
  ErrorBoxRecorder boxes;
};

TEST_P(RoundTrip, ReadAtomGivesWhatSaveWrote)
{
  const auto &[c, kind] = GetParam();
  std::unique_ptr<cAtom> original(c.make());
  std::unique_ptr<cAtom> loaded;
  if (kind == ArchiveKind::Memory) {
    cMemArc arc;
    ASSERT_TRUE(original->Save(arc));
    ASSERT_TRUE(arc.WriteValue<int32_t>(0));
    arc.Seek(0, CVirtualFile::kSeekBegin);
    loaded.reset(ReadAtom(arc));
    cAtom *end = nullptr;
    EXPECT_EQ(ReadAtomChecked(arc, nullptr, end), AtomReadStatus::EndOfList) << "record read out of step";
  } else {
    const std::string path = (mdlt::testing::MakeTempDir("roundtrip") / "list.bin").string();
    {
      cArcFile arc;
      ASSERT_TRUE(arc.Create(path));
      ASSERT_TRUE(original->Save(arc));
      ASSERT_TRUE(arc.WriteValue<int32_t>(0));
      ASSERT_TRUE(arc.Close());
    }
    cArcFile arc;
    ASSERT_TRUE(arc.OpenRead(path));
    loaded.reset(ReadAtom(arc));
    cAtom *end = nullptr;
    EXPECT_EQ(ReadAtomChecked(arc, nullptr, end), AtomReadStatus::EndOfList) << "record read out of step";
  }
  ASSERT_NE(loaded, nullptr);
  ExpectSameAtom(*original, *loaded);
  EXPECT_NE(loaded->serialNumber, original->serialNumber);
  EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Stream, RoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kRoundTrips),
                                            ::testing::Values(ArchiveKind::Memory, ArchiveKind::File)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).label) +
                                  (std::get<1>(info.param) == ArchiveKind::Memory ? "_memory" : "_file");
                         });

// ---- hand-written records ------------------------------------------------------------------------

// Writes a header of any version the way the writers of that version did.
void WriteHeader(cMemArc &arc, int32_t typeId, uint8_t version, const std::string &name, double roty,
                 uint8_t textKind = 0, const std::string &text = {})
{
  arc.WriteValue(typeId);
  arc.WriteValue(version);
  arc.WriteValue<uint32_t>(0x1234);
  arc.WriteString(std::string_view(name));
  if (version < 54)
    arc.WriteValue(static_cast<float>(roty));
  else
    arc.WriteValue(roty);
  arc.WriteValue(textKind);
  if (textKind == 1)
    arc.WriteShortText(std::string_view(text));
  else if (textKind == 2)
    arc.WriteString(std::string_view(text));
}

void WriteTestAtomBody(cMemArc &arc, const std::vector<cVector3D> &points)
{
  cColor3D material;
  material.Save(arc);
  arc.WriteValue(static_cast<int32_t>(points.size()));
  for (const cVector3D &p : points)
    arc.WriteValue(p.x), arc.WriteValue(p.y), arc.WriteValue(p.z);
}

class StreamRecords : public ::testing::Test {
protected:
  void SetUp() override { ResetAtomState(); }
  // Reads the archive from its first byte.
  static cAtom *ReadFromStart(cMemArc &arc)
  {
    arc.Seek(0, CVirtualFile::kSeekBegin);
    return ReadAtom(arc);
  }
  TestAtomRegistration registration;
  ErrorBoxRecorder boxes;
};

class OldHeaderVersions : public StreamRecords, public ::testing::WithParamInterface<int> {};

TEST_P(OldHeaderVersions, LoadWithTheirRotationWidthAndGroupFlags)
{
  const uint8_t version = static_cast<uint8_t>(GetParam());
  cMemArc arc;
  WriteHeader(arc, ATOM_GROUP, version, "old group", 1.5, 1, "short text form");
  if (version >= 51)
    arc.WriteValue<int32_t>(cAtomList::kFlagColorLock);
  WriteHeader(arc, cTestAtom::kTypeId, version, "child", 0.75);
  WriteTestAtomBody(arc, {{1, 2, 3}});
  arc.WriteValue<int32_t>(0); // end of the group
  arc.WriteValue<int32_t>(0); // end of the list

  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  ASSERT_NE(loaded, nullptr);
  auto *group = dynamic_cast<cAtomList *>(loaded.get());
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->Name(), "OLD GROUP");
  EXPECT_EQ(group->roty, 1.5); // exact in float and double
  EXPECT_STREQ(group->Text(), "short text form");
  EXPECT_EQ(group->classWord, 0x1234u);
  EXPECT_EQ(group->flags, version >= 51 ? cAtomList::kFlagColorLock : 0);
  ASSERT_EQ(group->Count(), 1);
  EXPECT_STREQ(group->First()->Name(), "CHILD");
  EXPECT_EQ(dynamic_cast<cTestAtom *>(group->First())->points, (std::vector<cVector3D>{{1, 2, 3}}));
  cAtom *end = nullptr;
  EXPECT_EQ(ReadAtomChecked(arc, nullptr, end), AtomReadStatus::EndOfList);
  EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Stream, OldHeaderVersions, ::testing::Range(50, 57));

TEST_F(StreamRecords, VersionsOutsideFiftyToFiftySixAreRefusedWithTheSequenceBox)
{
  for (uint8_t version : {uint8_t(0), uint8_t(49), uint8_t(57), uint8_t(255)}) {
    boxes.boxes.clear();
    cMemArc arc;
    WriteHeader(arc, cTestAtom::kTypeId, version, "x", 0);
    WriteTestAtomBody(arc, {});
    EXPECT_EQ(ReadFromStart(arc), nullptr) << int(version);
    ASSERT_EQ(boxes.boxes.size(), 1u) << "reported once, not again as a damaged record";
    EXPECT_EQ(boxes.boxes[0].text, "Serialization Sequence Error");
    EXPECT_EQ(boxes.boxes[0].caption, "error");
    EXPECT_EQ(AtomHeaderVersion, version);
  }
}

// An archive over memory that takes no bytes through the file's window: every field is read and
// written on its own, as the header's one-piece paths must match.
class FieldByFieldArc : public cVirtualArc {
public:
  FieldByFieldArc() : cVirtualArc(&memFile, false) {}
  CMemFile memFile;
};

struct HeaderRead {
  bool ok;
  std::string name, text;
  double roty;
  uint32_t classWord;
  uint8_t version;
  size_t boxes;
  uint32_t position; // compared after a good read only
  std::string saved; // the header written again, after a good read
};

HeaderRead ReadHeaderFrom(cVirtualArc &arc, const ErrorBoxRecorder &boxes)
{
  cTestAtom atom;
  atom.SetName("before", true);
  atom.SetText("old text");
  const size_t boxesBefore = boxes.boxes.size();
  const bool ok = atom.LoadHeader(arc);
  HeaderRead read{ok,      atom.Name() ? atom.Name() : "", atom.Text() ? atom.Text() : "", atom.roty, atom.classWord,
                  AtomHeaderVersion, boxes.boxes.size() - boxesBefore, ok ? arc.Tell() : 0u, {}};
  cMemArc again;
  if (ok && atom.SaveHeader(again))
    read.saved.assign(reinterpret_cast<const char *>(again.Data()), again.Size());
  return read;
}

// Headers read through the window (a memory archive) give what the field by field reading gives,
// whole and cut short at every byte: names kept, cut, stopped at a NUL or converted from
// Windows-1252, both angle widths, every text kind, refused versions.
TEST_F(StreamRecords, HeadersReadThroughTheWindowAsFieldByField)
{
  const auto header = [](uint8_t version, std::string_view storedName, uint8_t textKind = 0,
                         std::string_view text = {}) {
    std::string bytes(1, char(version));
    const uint32_t classWord = 0xA1B2C3D4u;
    bytes.append(reinterpret_cast<const char *>(&classWord), 4);
    bytes += char(storedName.size());
    bytes += storedName;
    if (version < 54) {
      const float angle = 0.625f;
      bytes.append(reinterpret_cast<const char *>(&angle), 4);
    } else {
      const double angle = -2.75;
      bytes.append(reinterpret_cast<const char *>(&angle), 8);
    }
    bytes += char(textKind);
    if (textKind != 0) {
      bytes += char(text.size());
      bytes += text;
    }
    return bytes + "tail";
  };
  const std::string records[] = {
      header(56, "box"),
      header(56, ""),
      header(56, "abcdefghijklmnopqrstuvwxyz0123"),
      header(56, "abcdefghijklmnopqrstuvwxyz0123456789"), // stored longer than the 30 kept
      header(56, std::string("ab\0cd", 5)),
      header(56, "caf\xE9"),
      header(56, "\x7F~{}"),
      header(54, "part", 2, "long form"),
      header(55, "part", 1, "short form"),
      header(53, "old", 1, "short form"),
      header(50, "oldest"),
      header(57, "newer"),
      header(49, "older"),
      header(56, "part", 2, "caf\xE9"),
      header(56, "part", 3),
  };
  for (const std::string &record : records) {
    for (size_t cut = 0; cut <= record.size(); ++cut) {
      SCOPED_TRACE(::testing::Message() << "record " << &record - records << ", " << cut << " bytes");
      const std::string data = "\x09" + record.substr(0, cut); // a byte before, as a type id
      cMemArc windowed(data.data(), uint32_t(data.size()));
      uint8_t first = 0; // the first read opens the read window, as a type id does in a list
      ASSERT_TRUE(windowed.ReadValue(first));
      if (cut > 0) {
        ASSERT_NE(windowed.PeekWindow(cut), nullptr) << "the window holds the rest";
      }
      FieldByFieldArc plain;
      plain.Write(data.data(), uint32_t(data.size()));
      plain.Seek(1, CVirtualFile::kSeekBegin);
      const HeaderRead a = ReadHeaderFrom(windowed, boxes), b = ReadHeaderFrom(plain, boxes);
      EXPECT_EQ(a.ok, b.ok);
      EXPECT_EQ(a.version, b.version);
      EXPECT_EQ(a.boxes, b.boxes);
      if (a.ok && b.ok) {
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.roty, b.roty);
        EXPECT_EQ(a.classWord, b.classWord);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.saved, b.saved);
      }
    }
  }
}

// Headers written through the window are the bytes of the field by field writes, with the same
// texts listed as losing characters.
TEST_F(StreamRecords, HeadersWrittenThroughTheWindowAsFieldByField)
{
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"box", ""},
      {"", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "note"},
      {"\xC3\xA9t\xC3\xA9", ""},
      {"x", "caf\xC3\xA9"},
      {"x", "\xE2\x98\x83"}, // a character Windows-1252 has no byte for
      {"x", std::string(254, 't')},
      {"x", std::string(255, 't')},
      {"x", std::string(70000, 't')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.name << "\" and a text of " << c.text.size() << " bytes");
    cTestAtom atom;
    atom.SetName(c.name, true);
    atom.SetText(c.text);
    atom.roty = 1.25;
    atom.classWord = 0x01020304u;
    cMemArc windowed;
    ASSERT_TRUE(windowed.WriteValue<uint8_t>(9)); // opens the write window
    FieldByFieldArc plain;
    ASSERT_TRUE(plain.WriteValue<uint8_t>(9));
    ASSERT_TRUE(atom.SaveHeader(windowed));
    ASSERT_TRUE(atom.SaveHeader(plain));
    const std::string a(reinterpret_cast<const char *>(windowed.Data()), windowed.Size());
    const std::string b(reinterpret_cast<const char *>(plain.memFile.Buffer()), plain.memFile.GetLength());
    EXPECT_EQ(a, b);
    ASSERT_EQ(windowed.LossyTexts().size(), plain.LossyTexts().size());
    for (size_t i = 0; i < plain.LossyTexts().size(); ++i) {
      EXPECT_EQ(windowed.LossyTexts()[i].text, plain.LossyTexts()[i].text);
      EXPECT_EQ(windowed.LossyTexts()[i].offset, plain.LossyTexts()[i].offset);
    }
  }
}

// The chain writer (groups, pages, the clipboard) writes the bytes of each element's own Save, for
// chains shorter and longer than the distances it fetches ahead, elements allocated one after
// another or with blocks of changing size between them, with names kept inside the element and
// outside, texts short and long, and its selected elements alone when asked.
TEST_F(StreamRecords, ChainWritesTheBytesOfEachElementsSave)
{
  for (const int count : {0, 1, 2, 3, 5, 7, 8, 9, 16, 40}) {
    for (const bool scattered : {false, true}) {
      SCOPED_TRACE(::testing::Message() << count << (scattered ? " scattered" : " in a row") << " elements");
      std::vector<std::unique_ptr<cTestAtom>> atoms;
      std::vector<std::unique_ptr<char[]>> gaps; // blocks between the elements, of changing size
      for (int i = 0; i < count; ++i) {
        if (scattered)
          gaps.emplace_back(new char[size_t(64 + (i * 7919) % 9000)]);
        auto atom = std::make_unique<cTestAtom>();
        atom->SetName(i % 3 == 0 ? "" : i % 3 == 1 ? "box" : "A NAME LONGER THAN THE INLINE ONE", true);
        if (i % 4 == 1)
          atom->SetText(i % 8 == 1 ? std::string("note") : std::string(300 + i, 't'));
        atom->points.assign(size_t(i % 5), cVector3D{float(i), 1, 2});
        atom->roty = 0.5 * i;
        atom->selectionNumber = i % 2 ? i : 0;
        atoms.push_back(std::move(atom));
      }
      for (size_t i = 0; i + 1 < atoms.size(); ++i)
        atoms[i]->next = atoms[i + 1].get();
      cAtom *first = atoms.empty() ? nullptr : atoms.front().get();
      for (const bool selectedOnly : {false, true}) {
        cMemArc each, chain;
        for (auto &atom : atoms) {
          if (!selectedOnly || atom->selectionNumber != 0) {
            ASSERT_TRUE(atom->Save(each));
          }
        }
        ASSERT_TRUE(cAtom::SaveChain(chain, first, selectedOnly));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(chain.Data()), chain.Size()),
                  std::string(reinterpret_cast<const char *>(each.Data()), each.Size()))
            << (selectedOnly ? "selected elements" : "every element");
      }
      for (auto &atom : atoms)
        atom->next = nullptr;
    }
  }
}

// An element whose write fails (a full disk) ends the chain's write at once: the chain and a group
// of it answer false, and nothing of the elements after it is written.
TEST_F(StreamRecords, AChainStopsAtTheFirstElementWhoseWriteFails)
{
  class cFailingAtom : public cTestAtom {
  public:
    bool Save(cVirtualArc &arc) override { return arc.WriteValue<uint8_t>(0xEE) && false; }
  };
  for (const int failing : {0, 2, 9}) {
    SCOPED_TRACE(::testing::Message() << "element " << failing << " fails");
    cAtomList group;
    cMemArc before;
    for (int i = 0; i < 12; ++i) {
      cTestAtom *atom = i == failing ? new cFailingAtom : new cTestAtom;
      atom->SetName("part", true);
      atom->points.assign(size_t(i % 3 + 1), cVector3D{float(i), 0, 0});
      if (i < failing) {
        ASSERT_TRUE(atom->Save(before));
      }
      ASSERT_TRUE(group.Append(atom));
    }
    cMemArc chain;
    EXPECT_FALSE(cAtom::SaveChain(chain, group.First()));
    std::string expected(reinterpret_cast<const char *>(before.Data()), before.Size());
    expected += '\xEE';
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(chain.Data()), chain.Size()), expected);
    cMemArc saved;
    EXPECT_FALSE(group.Save(saved));
  }
}

TEST_F(StreamRecords, LongStoredNameIsCutAndTheNextFieldReadsInStep)
{
  cMemArc arc;
  WriteHeader(arc, cTestAtom::kTypeId, 56, std::string(35, 'n'), 2.0, 2, "after the name");
  WriteTestAtomBody(arc, {{4, 5, 6}});
  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->Name(), std::string(30, 'N').c_str());
  EXPECT_EQ(loaded->roty, 2.0);
  EXPECT_STREQ(loaded->Text(), "after the name");
}

// Text typed in the interface may hold characters Windows-1252 has no byte for: the file format
// keeps '?' for them, and the loss used to go unnoticed. Each such text is traced with its field
// and listed by the archive for the save command.
TEST_F(StreamRecords, TextsThatLoseCharactersOnDiskAreTracedAndListed)
{
  cAtomList group;
  cTestAtom *chair = new cTestAtom;
  chair->SetName("Chaise \xCE\xA9", true);      // Greek capital omega: no Windows-1252 byte
  chair->SetText("[INFO]\r\nnote=\xE6\x97\xA5\r\n"); // a CJK character
  group.Append(chair);
  auto *plain = new cTestAtom;
  plain->SetName("Caf\xC3\xA9 \xE2\x82\xAC", true); // é and €: both have their byte
  group.Append(plain);
  TraceRecorder trace;
  cMemArc arc;
  ASSERT_TRUE(group.Save(arc));
  ASSERT_EQ(arc.LossyTexts().size(), 2u) << trace.Text();
  EXPECT_EQ(arc.LossyTexts()[0].field, "element name");
  EXPECT_EQ(arc.LossyTexts()[0].text, "CHAISE \xCE\xA9");
  EXPECT_EQ(arc.LossyTexts()[1].field, "element text");
  EXPECT_EQ(trace.Count("The element name \"CHAISE \xCE\xA9\" has characters that Windows-1252 cannot hold"), 1)
      << trace.Text();
  EXPECT_EQ(trace.Count("The element text"), 1);
  // The record holds what the format can hold: '?' in place of each lost character.
  std::unique_ptr<cAtom> back(ReadFromStart(arc));
  ASSERT_NE(back, nullptr);
  auto *loaded = dynamic_cast<cAtomList *>(back.get());
  ASSERT_EQ(loaded->Count(), 2);
  EXPECT_STREQ(loaded->First()->Name(), "CHAISE ?");
  EXPECT_STREQ(loaded->First()->Text(), "[INFO]\r\nnote=?\r\n");
  EXPECT_STREQ(loaded->Last()->Name(), "CAF\xC3\xA9 \xE2\x82\xAC");
  // Writers that name no field are listed as "text"; the list is kept until cleared.
  ASSERT_TRUE(arc.WriteShortText("\xF0\x9F\x98\x80"));
  EXPECT_EQ(arc.LossyTexts().back().field, "text");
  arc.ClearLossyTexts();
  EXPECT_TRUE(arc.LossyTexts().empty());
}

TEST_F(StreamRecords, EmptyTextOfKindTwoGivesNoText)
{
  cMemArc arc;
  WriteHeader(arc, cTestAtom::kTypeId, 56, "", 0, 2, "");
  WriteTestAtomBody(arc, {});
  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Text(), nullptr);
  EXPECT_EQ(loaded->Name(), nullptr);
}

// A text set empty is no text (its record as if it never had one); a copied header owns its text.
TEST_F(StreamRecords, ATextSetEmptyIsNoneAndACopiedTextIsTheCopysOwn)
{
  std::unique_ptr<cTestAtom> plain(MakeTestAtom("A", 1)), cleared(MakeTestAtom("A", 1));
  cleared->SetText("gone");
  cleared->SetText("");
  EXPECT_EQ(cleared->Text(), nullptr);
  cMemArc plainArc, clearedArc;
  ASSERT_TRUE(plain->Save(plainArc));
  ASSERT_TRUE(cleared->Save(clearedArc));
  ASSERT_EQ(plainArc.Size(), clearedArc.Size());
  EXPECT_EQ(std::memcmp(plainArc.Data(), clearedArc.Data(), plainArc.Size()), 0);

  auto source = std::make_unique<cTestAtom>();
  source->SetText("first");
  source->SetText("second, longer than the first one and than any inline text");
  cTestAtom copy;
  copy.CopyHeader(*source);
  source->SetText("changed");
  EXPECT_STREQ(copy.Text(), "second, longer than the first one and than any inline text");
  source.reset();
  EXPECT_STREQ(copy.Text(), "second, longer than the first one and than any inline text");
  cTestAtom none;
  copy.CopyHeader(none);
  EXPECT_EQ(copy.Text(), nullptr);
}

// A short text whose stored length is beyond its limit used to leave the stream out of step; the
// record is now refused.
TEST_F(StreamRecords, ShortTextLongerThanItsLimitFailsTheRecord)
{
  cMemArc arc;
  WriteHeader(arc, cTestAtom::kTypeId, 56, "x", 0, 1);
  arc.WriteValue<uint8_t>(255);
  arc.WriteValue<uint16_t>(0xF000); // above 61,439
  std::string bytes(0xF000, 'a');
  arc.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  WriteTestAtomBody(arc, {});
  EXPECT_EQ(ReadFromStart(arc), nullptr);
  EXPECT_TRUE(boxes.Saw("Damaged BOX3D element record"));
}

TEST_F(StreamRecords, ListEndsAtItsZeroAndAtTheEndOfTheData)
{
  cMemArc arc;
  std::unique_ptr<cAtom> a(MakeTestAtom("a", 1)), b(MakeTestAtom("b", 2));
  a->Save(arc);
  b->Save(arc);
  arc.Seek(0, CVirtualFile::kSeekBegin);
  cAtom *element = nullptr;
  ASSERT_EQ(ReadAtomChecked(arc, nullptr, element), AtomReadStatus::Element);
  delete element;
  ASSERT_EQ(ReadAtomChecked(arc, nullptr, element), AtomReadStatus::Element);
  delete element;
  EXPECT_EQ(ReadAtomChecked(arc, nullptr, element), AtomReadStatus::EndOfData);
  EXPECT_EQ(element, nullptr);
}

// An unknown type id used to end a list silently, losing the rest of the document at the next save.
TEST_F(StreamRecords, UnknownTypeIdFailsWithAMessage)
{
  // INT32_MAX used to find the keyword table's end marker: a null keyword printed with "%s".
  for (int32_t id : {2, 9, 37, 49, 999, 1021, -5, INT32_MAX, INT32_MIN}) {
    boxes.boxes.clear();
    cMemArc arc;
    arc.WriteValue(id);
    arc.WriteValue<int32_t>(0);
    cAtom *element = nullptr;
    arc.Seek(0, CVirtualFile::kSeekBegin);
    EXPECT_EQ(ReadAtomChecked(arc, nullptr, element), AtomReadStatus::Failed) << id;
    ASSERT_EQ(boxes.boxes.size(), 1u) << id;
    const std::string expected = "Unknown element type " + std::to_string(id) + " (" + AtomTypeName(id) + ")";
    EXPECT_NE(boxes.boxes[0].text.find(expected), std::string::npos) << boxes.boxes[0].text;
  }
  EXPECT_STREQ(AtomTypeName(INT32_MAX), "error");
}

// A group whose child record was bad used to answer true with the rest of its record unread, so
// the enclosing list went on reading from inside the group.
TEST_F(StreamRecords, BadChildFailsEveryEnclosingGroupAndIsReportedOnce)
{
  cMemArc arc;
  WriteHeader(arc, ATOM_GROUP, 56, "outer", 0);
  arc.WriteValue<int32_t>(0);
  WriteHeader(arc, ATOM_GROUP, 56, "inner", 0);
  arc.WriteValue<int32_t>(0);
  WriteHeader(arc, cTestAtom::kTypeId, 56, "bad", 0);
  cColor3D().Save(arc);
  arc.WriteValue<int32_t>(5); // five points announced, one present
  arc.WriteValue(1.0f), arc.WriteValue(2.0f), arc.WriteValue(3.0f);
  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  EXPECT_EQ(loaded, nullptr);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.Saw("Damaged BOX3D element record"));
}

// A command that asks for a read takes the stream's reasons back: the innermost scope gets each
// reason once, no error box opens from inside the reader, an enclosing scope gets nothing of it.
TEST_F(StreamRecords, ReasonsGoToTheInnermostScopeOnceWithoutABox)
{
  cMemArc bad;
  WriteHeader(bad, ATOM_GROUP, 56, "outer", 0);
  bad.WriteValue<int32_t>(0);
  WriteHeader(bad, cTestAtom::kTypeId, 56, "bad", 0);
  cColor3D().Save(bad);
  bad.WriteValue<int32_t>(5); // five points announced, none present
  cMemArc unknown;
  unknown.WriteValue<int32_t>(999);

  cAtomReadReasons command;
  {
    cAtomReadReasons reader;
    EXPECT_EQ(std::unique_ptr<cAtom>(ReadFromStart(bad)), nullptr);
    ASSERT_EQ(reader.All().size(), 1u);
    EXPECT_NE(reader.First().find("Damaged BOX3D element record"), std::string::npos) << reader.First();
  }
  EXPECT_FALSE(command.Any());
  EXPECT_EQ(std::unique_ptr<cAtom>(ReadFromStart(unknown)), nullptr);
  ASSERT_EQ(command.All().size(), 1u);
  EXPECT_NE(command.First().find("Unknown element type 999"), std::string::npos) << command.First();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text;
}

TEST_F(StreamRecords, GroupEndingBeforeItsZeroIsTruncated)
{
  cAtomList group;
  group.Append(MakeTestAtom("a", 1));
  std::vector<unsigned char> record = RecordOf(group);
  record.resize(record.size() - 4); // without the int32 0 of the group
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  EXPECT_EQ(ReadAtom(arc), nullptr);
  EXPECT_TRUE(boxes.Saw("truncated"));
}

TEST_F(StreamRecords, GroupsNestedBeyondTheLimitAreRefusedWithoutExhaustingTheStack)
{
  cMemArc arc;
  const int depth = cAtomList::kMaxLoadNesting + 50;
  for (int i = 0; i < depth; ++i) {
    WriteHeader(arc, ATOM_GROUP, 56, "", 0);
    arc.WriteValue<int32_t>(0);
  }
  for (int i = 0; i < depth; ++i)
    arc.WriteValue<int32_t>(0);
  EXPECT_EQ(ReadFromStart(arc), nullptr);
  EXPECT_TRUE(boxes.Saw("nested too deeply"));
}

TEST_F(StreamRecords, ReplacementAfterLoadTakesThePlaceOfTheLoadedElement)
{
  struct cLegacyAtom : cTestAtom {
    cAtom *ReplaceAfterLoad() override
    {
      auto *replacement = new cAtomList;
      replacement->SetName(Name(), true);
      return replacement;
    }
  };
  AtomFactory previous = RegisterAtomClass(cTestAtom::kTypeId, [] { return new cLegacyAtom; });
  cMemArc arc;
  WriteHeader(arc, cTestAtom::kTypeId, 56, "legacy", 0);
  WriteTestAtomBody(arc, {});
  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  RegisterAtomClass(cTestAtom::kTypeId, previous);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->TypeId(), ATOM_GROUP);
  EXPECT_STREQ(loaded->Name(), "LEGACY");
}

TEST_F(StreamRecords, ElementSavedBeforeUseWritesOnlyDefinedBytes)
{
  // Two fresh elements give the same record: nothing of the record comes from uninitialised memory
  // (the sanitizer run would also flag a read of it).
  cTestAtom a, b;
  EXPECT_EQ(RecordOf(a), RecordOf(b));
  cAtomList g, h;
  EXPECT_EQ(RecordOf(g), RecordOf(h));
}

// ---- library links -------------------------------------------------------------------------------

class LibraryLinks : public StreamRecords {
protected:
  FakeDB db;
  DatabaseScope scope{&db};

  // Stores a chain LIB/K1 -> LIB/K2 -> ... -> LIB/K<links> -> the element, and answers the record
  // of a link to K1 as a document holds it.
  std::vector<unsigned char> StoreChain(int links, const std::string &prefix = "K")
  {
    std::unique_ptr<cAtom> target(MakeTestAtom("target", 9));
    for (int i = links; i >= 1; --i) {
      const std::string ref = prefix + std::to_string(i);
      if (i == links) {
        db.Store("LIB", ref, BlobOf(*target));
      } else {
        std::vector<unsigned char> link = LinkRecord(true, "LIB", prefix + std::to_string(i + 1));
        link.insert(link.end(), 4, 0);
        db.Store("LIB", ref, link);
      }
    }
    return LinkRecord(true, "LIB", prefix + "1");
  }
};

TEST_F(LibraryLinks, LinkResolvesToTheStoredObject)
{
  std::unique_ptr<cAtom> target(MakeTestAtom("target", 9));
  db.Store("Chairs", "ARMCHAIR", BlobOf(*target));
  std::vector<unsigned char> record = LinkRecord(true, "Chairs", "ARMCHAIR");
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  std::unique_ptr<cAtom> loaded(ReadAtom(arc));
  ASSERT_NE(loaded, nullptr);
  ExpectSameAtom(*target, *loaded);
  ASSERT_EQ(db.statements.size(), 1u);
  EXPECT_EQ(db.statements[0].text, "SELECT Ref, Data3D FROM \"Chairs\" WHERE Ref = ?");
  EXPECT_EQ(db.statements[0].values, std::vector<std::string>{"ARMCHAIR"});
  EXPECT_EQ(LibraryLinkDepth(), 0);
}

class LinkChains : public LibraryLinks, public ::testing::WithParamInterface<int> {};

TEST_P(LinkChains, ResolveUpToFourLinksAndRefuseTheFifth)
{
  const int links = GetParam();
  std::vector<unsigned char> record = StoreChain(links);
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  std::unique_ptr<cAtom> loaded(ReadAtom(arc));
  if (links <= 4) {
    ASSERT_NE(loaded, nullptr) << links;
    EXPECT_STREQ(loaded->Name(), "TARGET");
    EXPECT_TRUE(boxes.boxes.empty());
  } else {
    EXPECT_EQ(loaded, nullptr);
    EXPECT_TRUE(boxes.Saw("recursive links or more than five indirect links found in library"));
    EXPECT_TRUE(boxes.Saw("cannot link to [K1] from libraries [LIB][-]."));
  }
  EXPECT_EQ(LibraryLinkDepth(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stream, LinkChains, ::testing::Range(1, 7));

// ReadAtom used to set the depth back to 0 after its own lookup: sibling links restarted the
// count, and a library group holding a link to itself recursed until the stack overflowed.
TEST_F(LibraryLinks, SelfLinkingLibraryGroupIsRefusedInsteadOfRecursing)
{
  cAtomList group;
  group.SetName("LOOP", true);
  group.Append(MakeTestAtom("ok", 1));
  std::vector<unsigned char> blob = RecordOf(group);
  blob.resize(blob.size() - 4); // open the children list again
  std::vector<unsigned char> selfLink = LinkRecord(true, "LIB", "LOOP");
  blob.insert(blob.end(), selfLink.begin(), selfLink.end());
  blob.insert(blob.end(), 8, 0); // end of the group, then the blob's own four zero bytes
  db.Store("LIB", "LOOP", blob);

  std::vector<unsigned char> record = LinkRecord(true, "LIB", "LOOP");
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  EXPECT_EQ(ReadAtom(arc), nullptr);
  EXPECT_TRUE(boxes.Saw("recursive links"));
  EXPECT_LE(db.statements.size(), 2u);
  EXPECT_EQ(LibraryLinkDepth(), 0);
}

TEST_F(LibraryLinks, SiblingLinksEachGetTheFullDepth)
{
  std::vector<unsigned char> first = StoreChain(4, "A");
  std::vector<unsigned char> second = StoreChain(4, "B");
  cMemArc arc;
  WriteHeader(arc, ATOM_GROUP, 56, "page", 0);
  arc.WriteValue<int32_t>(0);
  arc.Write(first.data(), static_cast<uint32_t>(first.size()));
  arc.Write(second.data(), static_cast<uint32_t>(second.size()));
  arc.WriteValue<int32_t>(0);
  std::unique_ptr<cAtom> loaded(ReadFromStart(arc));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(dynamic_cast<cAtomList *>(loaded.get())->Count(), 2);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(LibraryLinks, MissingObjectNamesTheFallbackOrADash)
{
  db.tables3D["LIB"];
  db.tables3D["OTHER"];
  std::vector<unsigned char> record = LinkRecord(true, "LIB", "GONE");
  {
    cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
    EXPECT_EQ(ReadAtom(arc, "lib"), nullptr); // same library ignoring case: looked up once
    EXPECT_EQ(db.statements.size(), 1u);
    EXPECT_TRUE(boxes.Saw("cannot link to [GONE] from libraries [LIB][lib]."));
  }
  {
    db.statements.clear();
    cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
    EXPECT_EQ(ReadAtom(arc, "OTHER"), nullptr);
    EXPECT_EQ(db.statements.size(), 2u);
  }
  {
    cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
    EXPECT_EQ(ReadAtom(arc), nullptr);
    EXPECT_TRUE(boxes.Saw("cannot link to [GONE] from libraries [LIB][-]."));
  }
}

TEST_F(LibraryLinks, FallbackLibraryIsTriedForObjectsNotInTheirOwn)
{
  std::unique_ptr<cAtom> target(MakeTestAtom("moved", 2));
  db.tables3D["OLD"];
  db.Store("NEW", "MOVED", BlobOf(*target));
  std::vector<unsigned char> record = LinkRecord(true, "OLD", "MOVED");
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  std::unique_ptr<cAtom> loaded(ReadAtom(arc, "NEW"));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->Name(), "MOVED");
}

TEST_F(LibraryLinks, LibraryNameIsAQuotedIdentifierAndTheRefABoundValue)
{
  const std::string library = "we\"ird; DROP TABLE x; --";
  const std::string ref = "A' OR '1'='1";
  std::unique_ptr<cAtom> target(MakeTestAtom("t", 1));
  db.Store(library, ref, BlobOf(*target));
  std::vector<unsigned char> record = LinkRecord(true, library, ref);
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  std::unique_ptr<cAtom> loaded(ReadAtom(arc));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(db.statements.size(), 1u);
  EXPECT_EQ(db.statements[0].text, "SELECT Ref, Data3D FROM \"we\"\"ird; DROP TABLE x; --\" WHERE Ref = ?");
  EXPECT_EQ(db.statements[0].values, std::vector<std::string>{ref});
}

TEST_F(LibraryLinks, NamesWithNulOrOverTheLimitAreRefusedBeforeAnyQuery)
{
  std::string withNul("LI\0B", 4);
  std::vector<unsigned char> record = LinkRecord(true, "x", "REF");
  // Patch the library string of the record: length byte at offset 9, then the bytes.
  record.erase(record.begin() + 9, record.begin() + 11);
  record.insert(record.begin() + 9, {4, 'L', 'I', 0, 'B'});
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  EXPECT_EQ(ReadAtom(arc), nullptr);
  EXPECT_EQ(LoadLibraryAtom(true, std::string(64, 'L'), "REF"), nullptr);
  EXPECT_EQ(LoadLibraryAtom(true, "", "REF"), nullptr);
  EXPECT_TRUE(db.statements.empty());
  // A stored name of more than 63 characters counts by its first 63.
  std::unique_ptr<cAtom> target(MakeTestAtom("t", 1));
  db.Store(std::string(63, 'L'), "REF", BlobOf(*target));
  std::vector<unsigned char> longName = LinkRecord(true, std::string(70, 'L'), "REF");
  cMemArc arc2(longName.data(), static_cast<uint32_t>(longName.size()));
  std::unique_ptr<cAtom> loaded(ReadAtom(arc2));
  EXPECT_NE(loaded, nullptr);
}

TEST_F(LibraryLinks, LinkOfAnotherVersionIsRefusedWithoutABox)
{
  std::vector<unsigned char> record = LinkRecord(true, "LIB", "REF");
  record[4] = 499 & 0xFF, record[5] = 499 >> 8;
  cMemArc arc(record.data(), static_cast<uint32_t>(record.size()));
  EXPECT_EQ(ReadAtom(arc), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(db.statements.empty());
}

TEST_F(LibraryLinks, BlobsOfSevenBytesHoldNothingAndOfEightAreRead)
{
  db.Store("LIB", "SEVEN", {11, 0, 0, 0, 56, 0, 0});
  db.Store("LIB", "EIGHT", {11, 0, 0, 0, 56, 0, 0, 0});
  EXPECT_EQ(LoadLibraryAtom(true, "LIB", "SEVEN"), nullptr);
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(LoadLibraryAtom(true, "LIB", "EIGHT"), nullptr);
  EXPECT_TRUE(boxes.Saw("Damaged BOX3D")) << "an 8-byte blob is read as a record";
}

TEST_F(LibraryLinks, SaveLibraryAtomStoresTheRecordAndAnswersItsCodes)
{
  struct c2DAtom : cAtom {
    int32_t TypeId() const override { return ATOM_POLYG2D; }
    bool Save(cVirtualArc &arc) override { return SaveHeader(arc); }
    bool Load(cVirtualArc &arc) override { return LoadHeader(arc); }
  };
  db.tables3D["LIB3"];
  db.tables2D["LIB2"];
  cTestAtom unnamed;
  EXPECT_EQ(SaveLibraryAtom(unnamed, true, "LIB3"), SAVE_LIBRARY_NO_NAME);
  c2DAtom polygon;
  polygon.SetName("P", true);
  EXPECT_EQ(SaveLibraryAtom(polygon, true, "LIB3"), SAVE_LIBRARY_WRONG_KIND);
  EXPECT_EQ(SaveLibraryAtom(polygon, false, "LIB2"), SAVE_LIBRARY_STORED);
  std::unique_ptr<cTestAtom> box(MakeTestAtom("box", 1));
  EXPECT_EQ(SaveLibraryAtom(*box, false, "LIB2"), SAVE_LIBRARY_WRONG_KIND);
  EXPECT_EQ(SaveLibraryAtom(*box, true, ""), SAVE_LIBRARY_NO_TABLE);
  EXPECT_EQ(SaveLibraryAtom(*box, true, "MISSING"), SAVE_LIBRARY_NO_TABLE);

  cAtomList group;
  group.SetName("a group named well over thirty characters", true);
  group.Append(MakeTestAtom("in", 2));
  EXPECT_EQ(SaveLibraryAtom(group, true, "LIB3"), SAVE_LIBRARY_STORED);
  EXPECT_EQ(SaveLibraryAtom(group, false, "LIB2"), SAVE_LIBRARY_STORED);
  const std::string key = "A GROUP NAMED WELL OVER THIRTY";
  ASSERT_EQ(db.tables3D["LIB3"].count(key), 1u);
  EXPECT_EQ(db.tables3D["LIB3"][key], BlobOf(group));
  std::unique_ptr<cAtom> loaded(LoadLibraryAtom(true, "LIB3", key));
  ASSERT_NE(loaded, nullptr);
  ExpectSameAtom(group, *loaded);
  // Saving again replaces the row; a failed update answers 4.
  EXPECT_EQ(SaveLibraryAtom(group, true, "LIB3"), SAVE_LIBRARY_STORED);
  EXPECT_EQ(db.tables3D["LIB3"].size(), 1u);
  db.failUpdate = true;
  EXPECT_EQ(SaveLibraryAtom(group, true, "LIB3"), SAVE_LIBRARY_WRITE_FAILED);
}

} // namespace
} // namespace coretest
