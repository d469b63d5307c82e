// The legacy element RUNIC3D: its stored form and limits, its script fields, and its replacement
// after loading (the cabinet body through the installed creator, the scripted window, the
// conversion script's element taken only when it is new and free).
#include "AtomHandles.h"
#include "AtomStream.h"
#include "LuaAtom.h"
#include "LuaCorpus.h"
#include "ProgramFolder.h"
#include "Runic3DRecordCheck.h"
#include "ScriptTestSupport.h"
#include "ScriptedElements.h"
#include "cAtomCorpus3D.h"
#include "cAtomList.h"
#include "cAtomLuaObj3D.h"
#include "cAtomRunic3D.h"
#include "cMatrix3D.h"
#include "cMemArc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Builds legacy records byte by byte and feeds them to the loader at two depths: LoadOnly stops
// after the element's own Load, while ReadThroughStream goes on to the replacement step. The
// fixture gives each test its own program folder with copies of the shipped scripts and starts
// without a cabinet body creator, so a test that expects a cabinet body has to install one first.
// The program folder, module cache, creator, event limits and last script error outlive a single
// read. Scripts are therefore written before the record is read, and the error is cleared before a
// read whose message is checked.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One legacy record as the old program wrote it, from its fields.
struct cLegacyRecord {
  std::string word = "OLDWORD";
  std::vector<uint8_t> block;
  cMatrix3D placement;
  // Not zero, so a loaded value can be told from the 0 that a copy starts with.
  int32_t legacy = 7;
  // The value the loader accepts; the damaged-record test changes it to 6 and expects a refusal.
  uint8_t marker = 5;
  cColor3D colour;
  bool rowsFormWithNaN = false; // the matrix as four rows of three ('e'), one of them NaN
};

std::vector<uint8_t> Bytes(cMemArc &arc) { return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()); }

// The order of the writes is the stored format: header, colour, marker, matrix, legacy value,
// word, block length, block. Tests that shorten a record rely on the end of it: with a block the
// last byte belongs to the block, and without one the last four bytes are the length.
std::vector<uint8_t> LegacyRecord(const cLegacyRecord &r)
{
  cMemArc arc;
  cAtomRunic3D header; // the common element header of type 22
  EXPECT_TRUE(header.SaveHeader(arc));
  EXPECT_TRUE(r.colour.Save(arc));
  arc.WriteValue(r.marker);
  if (r.rowsFormWithNaN) {
    arc.WriteValue(uint8_t('e'));
    // Both arms are doubles, so twelve doubles are written. Index 4 is the middle value of the
    // second row, which puts the NaN inside the matrix and not at either end.
    for (int i = 0; i < 12; ++i)
      arc.WriteValue(i == 4 ? std::nan("") : 1.0);
  } else {
    Matrix3DSave(r.placement, arc);
  }
  arc.WriteValue(r.legacy);
  arc.WriteString(r.word);
  arc.WriteValue(uint32_t(r.block.size()));
  // An empty block is stored as a length of 0 with nothing after it; an empty vector may also have
  // a null data pointer.
  if (!r.block.empty())
    arc.Write(r.block.data(), uint32_t(r.block.size()));
  return Bytes(arc);
}

// Copies the value's bytes in the machine's own order, at an offset that need not be aligned.
// Nothing checks the range: the block must already hold offset + sizeof(T) bytes, so callers size
// it first.
template <typename T> void Put(std::vector<uint8_t> &block, size_t offset, T value)
{
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// The text starts at byte 20 and is cut to what fits. The zero fill ends it, except when it
// reaches the block's end: 40 characters in 60 bytes leave no terminator. The size must be at
// least 20, because size - 20 is unsigned and would wrap to a huge count.
std::vector<uint8_t> CorpusBlock(float first, float second, const std::string &text, size_t size = 64,
                                 int32_t tag = 1280)
{
  std::vector<uint8_t> block(size, 0);
  Put(block, 0, tag);
  Put(block, 4, int32_t(0x1234));
  Put(block, 8, first);
  // Sits between the two values that are used. No expected parameter is 99, so a read from the
  // wrong offset shows up.
  Put(block, 12, 99.0f);
  Put(block, 16, second);
  std::memcpy(block.data() + 20, text.data(), std::min(text.size(), size - 20));
  return block;
}

// Filled at 16 bytes or more and only then cut to the asked size, so both writes stay in range. A
// size of 15 leaves the height one byte short.
std::vector<uint8_t> WindowBlock(float w, float h, size_t size = 16)
{
  std::vector<uint8_t> block(std::max<size_t>(size, 16), 0);
  Put(block, 8, w);
  Put(block, 12, h);
  block.resize(size);
  return block;
}

// A placement with a scale, a turn and a translation.
cMatrix3D SomePlacement()
{
  cMatrix3D m;
  Matrix3DScale(m, 0.5, 2, 1);
  Matrix3DRotateY(m, 0.3);
  cMatrix3D t;
  Matrix3DTranslate(t, 1, 2, 3);
  // The translation is multiplied in last, so the scale and the turn do not touch it: the origin
  // lands at (1, 2, 3), which the script field test relies on.
  Matrix3DMultiply(m, t);
  return m;
}

// Reads the record through the element stream, replacement included.
std::unique_ptr<cAtom> ReadThroughStream(const std::vector<uint8_t> &record)
{
  cMemArc arc(record.data(), uint32_t(record.size()));
  return std::unique_ptr<cAtom>(ReadAtom(arc));
}

// Loads the record into an element without replacing it; nothing when Load refuses it.
std::unique_ptr<cAtomRunic3D> LoadOnly(const std::vector<uint8_t> &record)
{
  cMemArc arc(record.data(), uint32_t(record.size()));
  int32_t type = 0;
  auto element = std::make_unique<cAtomRunic3D>();
  // The type number comes first in the record and is read here, so Load starts just behind it. A
  // record too short for the type, or one of another type, counts as refused.
  if (!arc.ReadValue(type) || type != ATOM_RUNIC3D || !element->Load(arc))
    return nullptr;
  return element;
}

void ExpectMatrixNear(const cMatrix3D &a, const cMatrix3D &b)
{
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a.m[i], b.m[i], 1e-6) << "element " << i;
}

// Gives each test a program folder of its own and puts the process-wide settings back afterwards,
// so tests do not see each other's scripts or creator.
class Runic3D : public ScriptFixture {
protected:
  void SetUp() override
  {
    InstallScriptedElements();
    ScriptFixture::SetUp();
    previousFolder = ProgramFolder();
    // Named after the running test, so two tests never write their scripts to the same place.
    folder = fs::path(MDLT_TEST_BINARY_DIR) /
             ("runic-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run left behind; the copies below would fail on files that already
    // exist.
    fs::remove_all(folder);
    fs::create_directories(folder / "fabric");
    // The program folder's own scripts.
    const fs::path shipped = fs::path(MDLT_FOLDER_SOURCE_DIR).parent_path() / "data_files" / "fabric";
    fs::copy_file(shipped / "RnzToLua.lua", folder / "fabric" / "RnzToLua.lua");
    fs::copy_file(shipped / "fenetre.lua", folder / "fabric" / "fenetre.lua");
    SetProgramFolder(folder.string());
    ClearModuleCache();
    // Removes the creator and keeps the old one for TearDown. Without this a cabinet body could
    // replace an element in tests that expect it to stay.
    previousCreator = SetCabinetBodyCreator({});
  }
  // Undoes SetUp in reverse order, before the base fixture goes. The folder stays on disk until
  // the same test runs again.
  void TearDown() override
  {
    SetCabinetBodyCreator(previousCreator);
    SetProgramFolder(previousFolder);
    ScriptFixture::TearDown();
  }
  // The temporary stream is closed at the end of its statement, so the file is complete before the
  // cache is cleared and the next read loads the new text.
  void WriteConversion(const std::string &text)
  {
    std::ofstream(folder / "fabric" / "RnzToLua.lua") << text;
    ClearModuleCache();
  }
  fs::path folder;
  std::string previousFolder;
  CabinetBodyCreator previousCreator;
};

} // namespace

TEST_F(Runic3D, LoadsTheStoredFormWithinItsLimitsAndRefusesDamagedRecords)
{
  // 2048 bytes is the longest block that loads; the refused case below adds one more.
  std::vector<uint8_t> pattern(2048);
  // As 7 is odd, the bytes run through all 256 values before repeating, zeros included. A shifted
  // block, or one cut at a zero, would not compare equal.
  for (size_t i = 0; i < pattern.size(); ++i)
    pattern[i] = uint8_t(i * 7 + 3);
  cLegacyRecord full;
  full.block = pattern;
  full.placement = SomePlacement();
  {
    std::unique_ptr<cAtomRunic3D> e = LoadOnly(LegacyRecord(full));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ParamBlock(), pattern);
    EXPECT_EQ(e->legacyValue, 7);
    EXPECT_EQ(e->wordName, "OLDWORD");
    ExpectMatrixNear(e->placement, full.placement);
  }
  {
    cLegacyRecord empty;
    std::unique_ptr<cAtomRunic3D> e = LoadOnly(LegacyRecord(empty));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->ParamBlock().empty());
    EXPECT_EQ(e->ParamBytes(), nullptr);
  }
  {
    cLegacyRecord longName;
    // Names are cut to 30 characters on loading, not refused.
    longName.word = std::string(40, 'W');
    std::unique_ptr<cAtomRunic3D> e = LoadOnly(LegacyRecord(longName));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->wordName, std::string(30, 'W'));
  }

  struct Refused {
    const char *what;
    std::vector<uint8_t> record;
  };
  cLegacyRecord tooLong = full, badMarker = full, nanRows = full, nanMatrix = full;
  nanMatrix.placement.m[5] = kNaN; // the 16-double form: not read as the identity
  tooLong.block.push_back(0);
  badMarker.marker = 6;
  nanRows.rowsFormWithNaN = true;
  // The second record is copied from the first before either is shortened, so each has just its
  // own damage.
  std::vector<uint8_t> cutInBlock = LegacyRecord(full), cutInHeader = cutInBlock;
  cutInBlock.pop_back();
  cutInHeader.resize(12);
  std::vector<uint8_t> lengthOnly = LegacyRecord(cLegacyRecord{});
  lengthOnly.resize(lengthOnly.size() - 2); // the length word itself is cut
  for (const Refused &r : {Refused{"block of 2049 bytes", LegacyRecord(tooLong)},
                           Refused{"marker 6", LegacyRecord(badMarker)},
                           Refused{"a NaN in the rows form", LegacyRecord(nanRows)},
                           Refused{"a NaN in the 16-double form", LegacyRecord(nanMatrix)},
                           Refused{"cut in the block", cutInBlock}, Refused{"cut in the header", cutInHeader},
                           Refused{"cut before the length", lengthOnly}}) {
    // Both paths have to refuse: the replacement step must not turn a damaged record into some
    // other element.
    EXPECT_FALSE(LoadOnly(r.record)) << r.what;
    EXPECT_FALSE(ReadThroughStream(r.record)) << r.what;
  }
}

TEST_F(Runic3D, AWordTheScriptDoesNotKnowStaysAndIsSavedBackByteIdentical)
{
  cLegacyRecord r;
  r.word = "OldWord";
  // The size matters to the script below: asking for char s[101] goes one byte past the end.
  r.block.resize(100);
  for (size_t i = 0; i < r.block.size(); ++i)
    r.block[i] = uint8_t(255 - i);
  Put(r.block, 0, int32_t(-5));
  Put(r.block, 4, 2.5f);
  r.placement = SomePlacement();
  r.colour.r = 10;
  const std::vector<uint8_t> record = LegacyRecord(r);

  std::unique_ptr<cAtom> read = ReadThroughStream(record);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->TypeId(), ATOM_RUNIC3D);
  auto *legacy = static_cast<cAtomRunic3D *>(read.get());
  cMemArc saved;
  ASSERT_TRUE(legacy->Save(saved));
  // Compares the whole record, header included, so a field dropped, reordered or normalised on the
  // way through would show.
  EXPECT_EQ(Bytes(saved), record);

  // The script fields: the word, the block through tools.fstruct, the placement.
  lua_State *L = lua.State();
  LuaPushAtom(L, legacy);
  lua_setglobal(L, "legacy");
  EXPECT_EQ(Run(std::string(kLuaTestPreamble) + R"(
    assert(legacy:call("wordname") == "OldWord")
    local t = tools.fstruct(legacy:call("data"), "int tag; float f")
    assert(t.tag == -5 and t.f == 2.5, tostring(t.tag))
    expectError(function() return tools.fstruct(legacy:call("data"), "char s[101]") end, "past the end of the block")
    local m = legacy:call("matrix")
    local x, y, z = (m * Vec3(0, 0, 0)):unpack()
    assert(near(x, 1) and near(y, 2) and near(z, 3))
    expectError(function() return legacy:call("nosuchfield") end, "unknow method [ nosuchfield ]")
  )"),
            "");

  // A copy has the same block in a block of its own, and legacy value 0.
  std::unique_ptr<cAtom> copy(legacy->Clone());
  auto *c = static_cast<cAtomRunic3D *>(copy.get());
  EXPECT_EQ(c->ParamBlock(), r.block);
  // The addresses must differ, since either element can be destroyed while the other still uses
  // its block.
  EXPECT_NE(c->ParamBytes(), legacy->ParamBytes());
  EXPECT_EQ(c->legacyValue, 0);
  EXPECT_EQ(c->wordName, "OldWord");

  // Once the element is gone its block is no longer readable by scripts.
  EXPECT_EQ(Run("block = legacy:call('data')"), "");
  // The Lua global still holds the block when the element is destroyed. Using it must then give an
  // error text; Run returns an empty string on success.
  read.reset();
  EXPECT_NE(Run("tools.fstruct(block, 'int tag')"), "");

  // No block: "data" is nil.
  std::unique_ptr<cAtom> bare = ReadThroughStream(LegacyRecord(cLegacyRecord{}));
  ASSERT_TRUE(bare);
  LuaPushAtom(L, bare.get());
  lua_setglobal(L, "bare");
  EXPECT_EQ(Run("assert(bare:call('data') == nil)"), "");
}

TEST_F(Runic3D, CorpusBlocksBecomeCabinetBodiesThroughTheInstalledCreator)
{
  // Filled by the creator and reset before each case, so it tells both whether the creator was
  // called and what it was given.
  std::optional<cCabinetBodySetup> seen;
  SetCabinetBodyCreator([&](const cCabinetBodySetup &setup) -> cAtom * {
    seen = setup;
    // It has the same type as the legacy element, so the type cannot prove the replacement; its
    // empty word name does.
    return new cAtomRunic3D; // a stand-in for the cabinet body
  });
  struct Case {
    const char *word;
    std::vector<uint8_t> block;
    bool replaced;
    float parameters[4];
    std::string text;
  };
  const std::string long40(40, 'L');
  // The expected parameters are the first value, the second, half the second, and 1. A first value
  // of 0 or NaN becomes 1.8, and a second that is NaN or too small takes the first: 3 and 0.05
  // give 3, 3, 1.5, 1. The word matches in either case. The last three rows stay legacy elements:
  // a block of 59 bytes where 60 are enough, a tag other than 1280, and no block.
  const Case cases[] = {
      {"corpus50", CorpusBlock(0, 0, "2 3"), true, {1.8f, 1.8f, 0.9f, 1.0f}, "2 3"},
      {"CORPUS50", CorpusBlock(kNaN, 2.5f, "E 30 -20"), true, {1.8f, 2.5f, 1.25f, 1.0f}, "E 30 -20"},
      {"Corpus50", CorpusBlock(2.2f, kNaN, ""), true, {2.2f, 2.2f, 1.1f, 1.0f}, ""},
      {"CORPUS50", CorpusBlock(3, 0.05f, long40, 60), true, {3, 3, 1.5f, 1.0f}, long40}, // text to the block's end
      {"CORPUS50", CorpusBlock(3, 2, "x", 59), false, {}, ""},
      {"CORPUS50", CorpusBlock(3, 2, "x", 64, 1281), false, {}, ""},
      {"CORPUS50", {}, false, {}, ""},
  };
  for (const Case &c : cases) {
    seen.reset();
    cLegacyRecord r;
    r.word = c.word;
    r.block = c.block;
    r.placement = SomePlacement();
    std::unique_ptr<cAtom> read = ReadThroughStream(LegacyRecord(r));
    ASSERT_TRUE(read) << c.word;
    EXPECT_EQ(seen.has_value(), c.replaced) << c.word << " " << c.text;
    // Testing seen as well keeps the lines below from reading an empty optional when the
    // expectation above has failed.
    if (!c.replaced || !seen) {
      EXPECT_EQ(static_cast<cAtomRunic3D *>(read.get())->wordName, c.word);
      continue;
    }
    EXPECT_TRUE(static_cast<cAtomRunic3D *>(read.get())->wordName.empty()) << "the legacy element came back";
    EXPECT_EQ(seen->flags, 0x1234u);
    for (int k = 0; k < 4; ++k)
      EXPECT_FLOAT_EQ(seen->parameters[k], c.parameters[k]) << c.text << " parameter " << k;
    EXPECT_EQ(seen->parameterText, c.text);
    cMatrix3D expected;
    Matrix3DScale(expected, 100, 100, 100);
    Matrix3DMultiply(expected, r.placement);
    ExpectMatrixNear(seen->placement, expected);
    // With the two multiplied the other way round, the x translation would be 100 and not 1.
    EXPECT_NEAR(seen->placement.m[12], 1, 1e-9); // the scale is taken before the placement
  }

  // Without a cabinet body the old element stays.
  SetCabinetBodyCreator({});
  cLegacyRecord r;
  r.word = "CORPUS50";
  r.block = CorpusBlock(2, 2, "2 3");
  std::unique_ptr<cAtom> kept = ReadThroughStream(LegacyRecord(r));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->TypeId(), ATOM_RUNIC3D);
}

TEST_F(Runic3D, WindowBlocksBecomeTheScriptedWindowBuiltByItsModule)
{
  cLegacyRecord r;
  r.word = "fenetre50";
  r.block = WindowBlock(1.2f, 1.5f);
  r.placement = SomePlacement();
  r.colour.r = 200;
  r.colour.g = 10;
  std::unique_ptr<cAtom> read = ReadThroughStream(LegacyRecord(r));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->TypeId(), ATOM_LOBJ3D);
  auto *window = static_cast<cAtomLuaObj3D *>(read.get());
  EXPECT_EQ(window->modulePath, "fabric/fenetre");
  EXPECT_EQ(window->objectName, "fenetre");
  EXPECT_EQ(window->objFlags, 0u);
  cMatrix3D expected;
  // The block's two factors stretch x and y ahead of the placement's own scale and turn: x becomes
  // 1.2 * 0.5 = 0.6 and y 1.5 * 2 = 3, while z keeps 1.
  Matrix3DScale(expected, 1.2, 1.5, 1);
  Matrix3DMultiply(expected, r.placement);
  ExpectMatrixNear(window->m_matrix, expected);
  EXPECT_EQ(window->material.r, 200);
  EXPECT_EQ(window->material.g, 10);
  EXPECT_FALSE(window->faces.empty()) << "the module did not build the window";
  EXPECT_FALSE(window->vertices.empty());

  // Blocks too short for the two factors, none, or factors that are no numbers: kept.
  for (const std::vector<uint8_t> &block : {WindowBlock(1, 1, 15), std::vector<uint8_t>{}, WindowBlock(kNaN, 1)}) {
    // The word still names the window, so the block alone decides that the element is kept.
    r.block = block;
    std::unique_ptr<cAtom> kept = ReadThroughStream(LegacyRecord(r));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->TypeId(), ATOM_RUNIC3D) << block.size();
  }
}

TEST_F(Runic3D, TheConversionScriptsElementIsTakenOnlyWhenItIsNewAndFree)
{
  struct Case {
    const char *what;
    std::string script;
    bool replaced;
    const char *error; // in the last script error, or null
  };
  // The script checks what it is handed before it returns anything. A wrong word or block raises
  // an error, the legacy element stays, and the type check below fails.
  const std::string made = "return function(legacy, word) "
                           "local t = tools.fstruct(legacy:call('data'), 'float w') "
                           "assert(word == 'BOXWORD' and legacy:call('wordname') == word and t.w == 0.75) "
                           "return Atom('LOBJ3D', 'fabric/fenetre', 'fenetre', legacy:call('matrix')) end";
  const Case cases[] = {
      {"a new element", made, true, nullptr},
      {"the legacy element", "return function(legacy) return legacy end", false, nullptr},
      {"an element in a group",
       "return function(legacy) local e = Atom('LOBJ3D') local g = Atom('GROUP', e) return e end", false, nullptr},
      {"the legacy element in a group", "return function(legacy) return Atom('GROUP', legacy) end", false,
       "while the program uses it"},
      {"the legacy element destroyed", "return function(legacy) legacy:destroy() return Atom('LOBJ3D') end", false,
       nullptr},
      {"nil", "return function() return nil end", false, nullptr},
      {"a number", "return function() return 42 end", false, nullptr},
      {"an error", "return function() error('no such word here') end", false, "no such word here"},
      {"no function", "return {}", false, nullptr},
      {"a broken file", "return function(", false, nullptr},
  };
  for (const Case &c : cases) {
    WriteConversion(c.script);
    LuaClearLastError();
    cLegacyRecord r;
    r.word = "BOXWORD";
    // Little-endian bytes of 0x3f400000. The value is exact in binary, so the script can compare
    // it with ==.
    r.block = {0, 0, 0x40, 0x3f}; // 0.75f
    r.placement = SomePlacement();
    // Taken before the read, so elements that already existed are not mistaken for ones the script
    // left behind.
    const std::vector<cAtom *> before = RegisteredAtoms();
    std::unique_ptr<cAtom> read = ReadThroughStream(LegacyRecord(r));
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->TypeId(), c.replaced ? ATOM_LOBJ3D : ATOM_RUNIC3D) << c.what << ": " << LuaLastError();
    // Whatever else the script made and left free went with its state.
    for (cAtom *e : RegisteredAtoms())
      EXPECT_TRUE(e == read.get() || std::find(before.begin(), before.end(), e) != before.end())
          << c.what << ": a " << AtomTypeName(e->TypeId()) << " made by the script is left";
    if (c.replaced) {
      auto *e = static_cast<cAtomLuaObj3D *>(read.get());
      ExpectMatrixNear(e->m_matrix, r.placement);
      EXPECT_FALSE(e->faces.empty()) << "its AfterTransform did not run";
      // The caller owns the returned element and deletes it, so no group may own it too.
      EXPECT_EQ(read->owner, nullptr);
    } else {
      // The word shows that the loaded element itself came back, even after a script tried to
      // destroy it or put it in a group.
      EXPECT_EQ(static_cast<cAtomRunic3D *>(read.get())->wordName, "BOXWORD") << c.what;
    }
    if (c.error) {
      EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << c.what << ": " << LuaLastError();
    }
  }
  // The shipped script knows no word: the element stays.
  fs::copy_file(fs::path(MDLT_FOLDER_SOURCE_DIR).parent_path() / "data_files" / "fabric" / "RnzToLua.lua",
                folder / "fabric" / "RnzToLua.lua", fs::copy_options::overwrite_existing);
  cLegacyRecord r;
  r.word = "BOXWORD";
  std::unique_ptr<cAtom> kept = ReadThroughStream(LegacyRecord(r));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->TypeId(), ATOM_RUNIC3D);
}

TEST_F(Runic3D, ConversionAndSchemaScriptsStopAtTheEventBudget)
{
  // Saves the limits when constructed and restores them on leaving the scope, including the early
  // return of a failed ASSERT. It must be declared before the limits are changed, as they are
  // shared by the whole process.
  struct cRestore {
    cObj3DEventLimits saved = Obj3DEventLimits();
    ~cRestore() { Obj3DEventLimits() = saved; }
  } restore;
  cObj3DEventLimits &limits = Obj3DEventLimits();
  limits.instructions = 2'000'000;
  limits.bytes = 16u << 20;
  const char *kLoop = "while true do end";
  // Each turn keeps a new string of over 100 bytes, so 16 MiB is used up before about 170,000
  // turns, far from the loop's 1e8. This makes memory the limit that stops it, not the instruction
  // count.
  const char *kHungry = "local t = {} for i = 1, 1e8 do t[i] = string.rep('x', 100) .. i end";
  struct Case {
    std::string script;
    const char *error;
  };
  // The third script loops while the file itself is run, before any function is returned, so the
  // budget has to cover loading as well as the call.
  const Case conversions[] = {
      {std::string("return function() ") + kLoop + " end", "more than 2 million instructions"},
      {std::string("return function() ") + kHungry + " end", "not enough memory"},
      {std::string(kLoop) + " return function() end", "more than 2 million instructions"},
  };
  for (const Case &c : conversions) {
    WriteConversion(c.script);
    LuaClearLastError();
    cLegacyRecord r;
    r.word = "BOXWORD";
    std::unique_ptr<cAtom> read = ReadThroughStream(LegacyRecord(r));
    ASSERT_TRUE(read) << c.script;
    EXPECT_EQ(read->TypeId(), ATOM_RUNIC3D) << c.script;
    EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << c.script << ": " << LuaLastError();
  }
  // The cabinet body's schema scripts, under the budget the scripted elements install.
  InstallCorpusScripting();
  // Each script adds a panel before it runs away, so it is stopped with work half done and the
  // body must still end up with panels.
  const Case schemas[] = {
      {std::string("o.panel() ") + kLoop, "more than 2 million instructions"},
      {std::string("o.panel() ") + kHungry, "not enough memory"},
  };
  for (const Case &c : schemas) {
    std::ofstream(folder / "SCHEMA.LUA") << c.script;
    LuaClearLastError();
    std::unique_ptr<cAtomCorpus3D> body(cAtomCorpus3D::Create(":SCHEMA", 60, 72, 56));
    EXPECT_FALSE(body->scriptRan) << c.script;
    // The script was cut off in the middle, and the current cabinet must not go on pointing at
    // this body.
    EXPECT_EQ(CurrentCabinet(), nullptr);
    EXPECT_FALSE(body->panels.empty()) << "the built-in panels stay";
    EXPECT_NE(LuaLastError().find(c.error), std::string::npos) << c.script << ": " << LuaLastError();
  }
  // Within the budget the script runs as before.
  std::ofstream(folder / "SCHEMA.LUA") << "for i = 1, 3 do o.panel() end";
  std::unique_ptr<cAtomCorpus3D> body(cAtomCorpus3D::Create(":SCHEMA", 60, 72, 56));
  EXPECT_TRUE(body->scriptRan);
  // Exactly three: the script's panels take the place of the built-in ones and are not added to
  // them.
  EXPECT_EQ(body->panels.size(), 3u);
}

// The fuzz target's body over its kept corpus and over every cut of a seed: the generator's
// records load, and whatever loads saves back to itself.
TEST_F(Runic3D, FuzzCorpusRecordsLoadAndSaveBackToThemselves)
{
  size_t loaded = 0;
  for (const auto &entry : fs::directory_iterator(MDLT_RUNIC_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    scriptedtest::CheckRunic3DRecord(bytes.data(), bytes.size());
    cAtomRunic3D element;
    // A file that does not load is no failure here, as the folder may hold damaged records too; it
    // is just not counted.
    loaded += scriptedtest::LoadRunicRecord(bytes.data(), bytes.size(), element) ? 1 : 0;
    // Runs from the empty record to one byte short of the whole, so a cut falls inside each field
    // in turn.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      scriptedtest::CheckRunic3DRecord(bytes.data(), cut);
  }
  // Without a minimum the test would pass even if the loader refused every record.
  EXPECT_GE(loaded, 5u) << "the generator's seeds no longer load";
}
