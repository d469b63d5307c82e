// CORPUS3D: the carcass of a kitchen cabinet, its panels built from thicknesses, option bits and a
// shelf schema (or placed by a schema script), with its cutting list.
#pragma once

#include "cAtomMat3D.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One panel: lower corner and size in body units, texts for the cutting list, the orientation
// letter ('L', 'R', 'F', 'B', 'T' or another) and the grain direction (0 turns the grain).
struct CabinetPanel {
  cVector3D pos{};
  cVector3D size{};
  std::string ref;
  std::string rem;
  std::string material;
  int orientation = 'L';
  int vein = 0;
  friend bool operator==(const CabinetPanel &, const CabinetPanel &) = default;
};

// The outer size is the scale of the matrix (row lengths W, H, D); panels are laid out in body
// units from the corner (0, 0, 0), the front at z = D.
class cAtomCorpus3D : public cAtomMat3D {
public:
  enum : int32_t {
    kDetailed = 0x1,
    kNoTop = 0x2,
    kNoBottom = 0x4,
    kNoBack = 0x8,
    kOwnInterior = 0x10,
    kGlassShelves = 0x20,
  };
  static constexpr uint8_t kVersion = 102;
  static constexpr size_t kMaxSchema = 256;

  cAtomCorpus3D(); // the defaults: flags 17, ep 1.8, ee 1.5, ef 0.5, rf 0.5, no schema
  ~cAtomCorpus3D() override;

  // A new body of the given outer size (a scale matrix at the origin) with the constructor's
  // parameters and the schema (cut to 256 bytes on a character boundary); panels built.
  static cAtomCorpus3D *Create(std::string_view schema, float width, float height, float depth);

  int32_t TypeId() const override { return ATOM_CORPUS3D; }
  void Dump() override;
  void Draw(uint32_t flags) override;
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &transform) override;
  bool Save(cVirtualArc &arc) override;
  // Versions 100 to 102; a short read, another version or a non-finite matrix fails. The schema
  // is read whole and cut to its first 256 characters.
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;
  // The parameter dialog (installed with SetCorpusEditor); 1 on OK, 0 on cancel or without one.
  int32_t Edit(void *parentWindow, void *pointer) override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  bool HasMixedMaterials() override { return (flags & kDetailed) && (flags & kGlassShelves); }
  // "getPanels" and "refresh", then the matrix element methods.
  int LuaMethod(lua_State *state, const char *name) override;
  // atom:call("getPanels") and atom:call("refresh"), then the common named commands.
  int LuaProperty(lua_State *state, const char *name) override;

  // Applies the registry value "CORPUS" (ParseDefaults of its text).
  void LoadDefaults();
  // Applies a defaults text "flags=..|ep=..|...": known parts set their parameter.
  void ParseDefaults(std::string_view text);
  // The defaults text of the current parameters.
  std::string DefaultsText() const;
  // Recomputes the box, the shelf list and the scripted panels; "Dimensions !!!" when asked and
  // the body is too small for its thicknesses (it then loses its detailed representation).
  void BuildPanels(bool showMessage);
  // The panels by name, only while the panel list is empty.
  void BuildCuttingList();
  // Appends a cutting-list entry (sizes ×10 when the units setting is 1).
  void AddNamedPanel(const char *name, float length, float width, float thickness, const char *remark);
  // The panel boxes (x, y, z, w, h, d, face flags) the built-in construction draws, in order.
  struct cPanelBox {
    float x, y, z, w, h, d;
    uint32_t faces;
    int material; // 0 the body's, 1 the interior "white", 2 the glass shelf
  };
  std::vector<cPanelBox> BuiltInPanels() const;
  // BuiltInPanels as Draw uses them: made again only once the box, a thickness, the flags or the
  // shelf list changed since they were last made.
  const std::vector<cPanelBox> &DrawnPanels();

  int32_t flags = 17;
  float ep = 1.8f, ee = 1.5f, ef = 0.5f, rf = 0.5f, prf = 0, rae = 0, hs = 0, rs = 0;
  std::string schema;
  cVector3D box{1, 1, 1};
  std::vector<float> shelves;
  std::vector<CabinetPanel> panels;
  bool scriptRan = false;

private:
  // What the built-in panels are made from besides the shelf list, and the panels last made from
  // it and drawnShelves (compared in place at each draw, never copied then).
  struct cPanelInputs {
    float W = -1, H = -1, D = -1, ep = 0, ee = 0, ef = 0, rf = 0, hs = 0, rs = 0, rae = 0;
    int32_t flags = 0;
    bool operator==(const cPanelInputs &) const = default;
  };
  cPanelInputs PanelInputs() const;
  cPanelInputs drawnInputs;
  std::vector<float> drawnShelves;
  std::vector<cPanelBox> drawnPanels;
  bool drawnPanelsMade = false;
};

// Draws a panel box without the faces its flags leave out (0x100 the x faces, 0x10 the front),
// under the current transparency pass; g = 0 uses x1 + y1 + z1 as the texture offset.
void DrawPanelBox(float x, float y, float z, float w, float h, float d, uint32_t faceFlags, float g = 0);

// Process-wide state of the cabinet bodies.
extern bool AttractAllCorners;
extern float LastCorpusWidth, LastCorpusHeight, LastCorpusDepth;

// The schema script runner ("script ran" comes back): runs `script` with its parameters for the
// body; installed by the script folder. Without one the script form builds nothing.
using CorpusScriptRunner = std::function<bool(cAtomCorpus3D &body, const std::string &script,
                                              const std::vector<std::string> &params)>;
CorpusScriptRunner SetCorpusScriptRunner(CorpusScriptRunner runner);
// A schema script name stays a file of the program folder: not empty, not absolute, no '/', '\'
// and no "..".
bool CorpusScriptNameAllowed(std::string_view name);

// The cabinet a running schema script fills (null outside one). The guard sets it for its life;
// the body's destructor clears it.
cAtomCorpus3D *CurrentCabinet();
class cCurrentCabinetScope {
public:
  explicit cCurrentCabinetScope(cAtomCorpus3D *body);
  ~cCurrentCabinetScope();
  cCurrentCabinetScope(const cCurrentCabinetScope &) = delete;
  cCurrentCabinetScope &operator=(const cCurrentCabinetScope &) = delete;

private:
  cAtomCorpus3D *previous;
};

// The script methods "getPanels" and "refresh" (they build Lua tables): installed by the script
// folder. For the method lookup (`call` false) it pushes the method function; for a named call
// (atom:call(name)) it runs it. Answers the count of values pushed; -1 for another name.
using CorpusLuaMethodFn = std::function<int(lua_State *state, cAtomCorpus3D &body, const char *name, bool call)>;
CorpusLuaMethodFn SetCorpusLuaMethods(CorpusLuaMethodFn methods);

// The parameter dialog: true on OK with the body changed (its panels are rebuilt by Edit).
// Installed by the dialogs folder; null removes it. Answers the one it replaces.
using CorpusEditorFn = std::function<bool(cAtomCorpus3D &body, void *parentWindow, bool &cancelRotations,
                                          bool &useAsDefault)>;
CorpusEditorFn SetCorpusEditor(CorpusEditorFn editor);

// The shelf list of a schema for a body of height H, thicknesses ep, ee and plinth hs (the
// ':' form and an empty schema give an empty list).
std::vector<float> ParseShelfSchema(std::string_view schema, float H, float ep, float ee, float hs);
// The script form of a schema: the script name and its parameters; false when not ':'.
bool ParseScriptSchema(std::string_view schema, std::string &script, std::vector<std::string> &params);
