// The legacy element RUNIC3D: a word of the old definition language with its block of parameter
// bytes and its placement, read from old documents and replaced right after loading by a current
// element (a cabinet body for CORPUS50, a scripted window for FENETRE50, what the conversion
// script "fabric/RnzToLua" makes of any other word). One that stays draws nothing and is stored
// again as it was read.
#pragma once

#include "cAtom3D.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a CORPUS50 block gives the cabinet body that replaces it.
struct cCabinetBodySetup {
  uint32_t flags = 0;
  float parameters[4] = {1.8f, 1.5f, 0.5f, 0.5f}; // panel thickness first
  cMatrix3D placement;
  std::string parameterText;
};
// Makes a cabinet body (CORPUS3D) from the setup and builds its panels with messages off; null
// when it cannot. The cabinet folder installs it at start-up; without it CORPUS50 stays as it is.
using CabinetBodyCreator = std::function<cAtom *(const cCabinetBodySetup &setup)>;
// Answers the creator replaced.
CabinetBodyCreator SetCabinetBodyCreator(CabinetBodyCreator creator);

class cAtomRunic3D : public cAtom3D {
public:
  static constexpr uint8_t kRecordMarker = 5;
  static constexpr uint32_t kMaxBlock = 2048;
  static constexpr uint32_t kMaxWordName = 30; // characters kept
  static constexpr uint32_t kCorpusTag = 1280;
  static constexpr uint32_t kCorpusMinBlock = 60;
  static constexpr uint32_t kWindowMinBlock = 16; // its two factors lie at 8 and 12

  cAtomRunic3D();
  ~cAtomRunic3D() override;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_RUNIC3D; }
  // Nothing: the element has no geometry of its own.
  void Draw(uint32_t flags) override;
  // The placement's origin.
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &transform) override;
  bool Save(cVirtualArc &arc) override;
  // False on a wrong marker, a short read, a non-finite placement or a block above 2048 bytes.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return false; }
  bool HasMixedMaterials() override { return true; }
  cAtom *ReplaceAfterLoad() override;
  // "wordname", "data" (a light userdata of the block, registered for tools.fstruct while it
  // lives), "matrix"; other names to the common default.
  int LuaProperty(lua_State *state, const char *name) override;

  // A new block of n zero bytes (0: none).
  void SetParamBlockSize(uint32_t n);
  const std::vector<uint8_t> &ParamBlock() const { return block; }
  uint8_t *ParamBytes() { return block.empty() ? nullptr : block.data(); }

  // The conversion script's element for the word, or null (see ReplaceAfterLoad).
  cAtom *ConvertByScript(const std::string &word);
  cAtom *ReplaceWindow();
  cAtom *ReplaceCabinetBody();

  int32_t legacyValue = 0;
  cMatrix3D placement;
  std::string wordName;

private:
  std::vector<uint8_t> block;
};
