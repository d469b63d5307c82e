// The indexed mesh element INDEXED3D: drawing by face kind and material, extent, transform, record, script hooks and
// methods, extrusion.
#include "cAtomIndex3D.h"

#include "Elements3DServices.h"
#include "ExtentPass.h"
#include "GlProjection.h"
#include "MeshRecords.h"
#include "PickContext.h"
#include "ScriptHost.h"
#include "TraceOutput.h"
#include "cGlTrapCall.h"
#include "cIniAtom.h"
#include "cVertex.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- built-in materials -----------------------------------------------------------------------------------

const cColor3D &BuiltInMeshMaterial(int32_t colourIndex)
{
  // Built once, on the first call, and kept for the life of the program, so the references handed
  // out stay valid.
  static const cColor3D *const table = [] {
    static cColor3D materials[6];
    const uint8_t rgb[6][3] = {{255, 255, 255}, {0, 0, 0},       {25, 25, 25},
                               {51, 51, 51},    {204, 204, 204}, {237, 193, 165}};
    for (int k = 0; k < 6; ++k) {
      materials[k].r = rgb[k][0];
      materials[k].g = rgb[k][1];
      materials[k].b = rgb[k][2];
      materials[k].a = 255;
    }
    return materials;
  }();
  // Index -2 gives entry 0 (white), -3 entry 1 (black) and -7 entry 5; values beyond that range
  // are held to the nearest end.
  const int32_t k = std::clamp(-2 - colourIndex, 0, 5);
  return table[k];
}

const cColor3D &MeshStockColor(const std::vector<cColor3D> &stock, int32_t k, const cColor3D &own)
{
  // The built-in range is tested first. What is left over, -1 or an index past the end of the
  // stock, falls through to the element's own material, so a bad index never reads outside the
  // vector. The result may refer into `stock` and lasts only until that vector changes.
  if (k <= -2 && k >= -7)
    return BuiltInMeshMaterial(k);
  if (k >= 0 && size_t(k) < stock.size())
    return stock[size_t(k)];
  return own;
}

const cColor3D &cAtomIndex3D::GetStockColor(int32_t k) const { return MeshStockColor(colourStock, k, material); }

// ---- drawing ----------------------------------------------------------------------------------------------

namespace {

// True when the transparency pass in force leaves this material out.
bool PassRefuses(const cColor3D &m)
{
  // Pass 1 leaves transparent materials for later and pass 2 takes only those; with another value
  // nothing is refused.
  return (TransparencyPass == 1 && m.IsTransparent()) || (TransparencyPass == 2 && !m.IsTransparent());
}

} // namespace

void cAtomIndex3D::Draw(uint32_t drawFlags)
{
  if (vertices.empty() || faces.empty()) {
    cAtomMat3D::Draw(drawFlags);
    return;
  }
  cGlTrapCall *trap = CurrentTrap;
  // Tested before the matrix is pushed, so a refused element leaves the matrix stack balanced.
  if (!trap->BeginElement(this))
    return;
  trap->PushMatrix();
  trap->MultMatrix(m_matrix.m);
  DrawInFrame();
  trap->PopMatrix();
}

void cAtomIndex3D::DrawMesh()
{
  cGlTrapCall *trap = CurrentTrap;
  const int32_t mode = CurrentDrawMode;
  const bool lineMode = IsOutlineDrawMode() || mode == kModePrimitiveCapture;
  // The filled views and the primitive capture follow the faces' colours and turn a mirrored
  // element's faces round.
  const bool facesKept = !lineMode || mode == kModePrimitiveCapture;
  if (!lineMode)
    trap->SetTwoSided(true);
  if (facesKept)
    trap->SetFrontFaceCW((flags & kFlagMirrored) != 0);
  trap->SetMaterial(&material, false);
  // Without face colours this decides for the whole mesh. With them it holds only until a face
  // names a colour other than -1.
  const bool elementSkipped = PassRefuses(material);
  trap->SetVertexArray({reinterpret_cast<const float *>(vertices.data()), int32_t(vertices.size())});

  // Starts at -1, the index that means the element's own material, which has just been set.
  // Leading faces with that colour therefore cause no change of material.
  int32_t currentColour = -1;
  bool skipped = elementSkipped;
  for (const cIndexFace3D &face : faces) {
    const int32_t k = face.kind;
    // The absolute value of the kind is the primitive passed to DrawElements, where OpenGL's
    // numbers 0 to 3 are points and lines and 4 upward are filled shapes. Line views draw the
    // non-negative kinds and the contours; filled views draw kinds from 4 and the negative ones
    // except contours.
    const bool drawn = lineMode ? (k >= 0 || k == kFaceContour) : (k >= 4 || (k < 0 && k != kFaceContour));
    if (!drawn)
      continue;
    // The material is sent only when the colour changes, so runs of faces with one colour cost one
    // call. `skipped` is recomputed at the same moment, and a refused colour therefore skips its
    // whole run.
    if (facesKept && face.colour != currentColour) {
      currentColour = face.colour;
      const cColor3D &faceMaterial = GetStockColor(currentColour);
      skipped = PassRefuses(faceMaterial);
      if (!skipped)
        trap->SetMaterial(&faceMaterial, false);
    }
    if (skipped || face.indices.empty())
      continue;
    trap->DrawElements(std::abs(k), int32_t(face.indices.size()),
                       reinterpret_cast<const uint32_t *>(face.indices.data()));
  }
  // Both states are put back, since a mirrored element would otherwise leave the next one with its
  // front faces reversed.
  if (facesKept)
    trap->SetFrontFaceCW(false);
  if (!lineMode)
    trap->SetTwoSided(false);
}

// ---- protocol ---------------------------------------------------------------------------------------------

void cAtomIndex3D::Dump()
{
  cAtomMat3D::Dump();
  TracePrintf("Points = %d\n", int(vertices.size()));
  TracePrintf("Faces = %d\n", int(faces.size()));
  TracePrintf("Mouse attractors vertices count = %d\n", int(attractors.size()));
  TracePrintf("Color stock count = %d\n", int(colourStock.size()));
  TracePrintf("Symetry = %d\n", int(flags & kFlagMirrored));
}

void cAtomIndex3D::EnumPoints()
{
  const cMatrix3D &matrix = *GetMatrix();
  auto emit = [&](cVector3D p) {
    Matrix3DTransformPoint(matrix, p);
    EmitPickPoint(p.x, p.y, p.z, 0);
  };
  // Attractors replace the vertices instead of adding to them: as soon as a mesh has one, its own
  // vertices are no longer offered to the pick.
  if (!attractors.empty()) {
    for (const cVector3D &p : attractors)
      emit(p);
    return;
  }
  for (const cIndexVertex3D &v : vertices)
    emit({v.x, v.y, v.z});
}

void cAtomIndex3D::Transform3D(const cMatrix3D &transform)
{
  cAtomMat3D::Transform3D(transform); // matrix x M, roty
  // Must follow the base call, because the flag is read from the matrix that call has just
  // changed.
  UpdateMirroredFlag();
  float scale[3];
  Matrix3DGetScale(transform, scale);
  constexpr float kScaleTolerance = 0.0011920928955078125f;
  // The tolerance keeps the rounding of a pure rotation or move from altering the texture
  // coordinates. With a scale of (2, 3, 1), u doubles and v triples; a change on the third axis
  // alone passes the test but multiplies both by 1.
  if (std::fabs(scale[0] - 1) > kScaleTolerance || std::fabs(scale[1] - 1) > kScaleTolerance ||
      std::fabs(scale[2] - 1) > kScaleTolerance)
    for (cIndexVertex3D &v : vertices) {
      v.u *= scale[0];
      v.v *= scale[1];
    }
}

void cAtomIndex3D::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // The element matrix goes into the pass because the vertices are stored in the element's own
  // frame.
  cExtentPass pass(&m_matrix, outer, box);
  // An empty mesh still gets an extent, the cube from -1 to 1 in its own frame.
  if (vertices.empty()) {
    AddExtentPoint(-1, -1, -1);
    AddExtentPoint(1, 1, 1);
    return;
  }
  for (const cIndexVertex3D &v : vertices)
    AddExtentPoint(v.x, v.y, v.z);
}

bool cAtomIndex3D::UpdateMirroredFlag()
{
  const bool mirrored = MatrixIsMirroring(m_matrix.m);
  // Only the mirrored bit is rewritten; the other flags keep their values.
  flags = mirrored ? (flags | kFlagMirrored) : (flags & ~kFlagMirrored);
  return mirrored;
}

void cAtomIndex3D::CopyFrom(const cAtomIndex3D &other)
{
  cAtomMat3D::CopyFrom(other);
  vertices = other.vertices;
  colourStock.clear();
  for (const cColor3D &c : other.colourStock)
    colourStock.emplace_back(c);
  attractors = other.attractors;
  faces = other.faces;
  flags = other.flags;
}

cAtom *cAtomIndex3D::Clone() const
{
  auto *copy = new cAtomIndex3D;
  copy->CopyFrom(*this);
  return copy;
}

int32_t cAtomIndex3D::GetVertex(int32_t index, cVertex3D *out)
{
  if (!out || index < 0 || size_t(index) >= vertices.size())
    return 0;
  const cIndexVertex3D &v = vertices[size_t(index)];
  out->x = v.x;
  out->y = v.y;
  out->z = v.z;
  out->flags = 0;
  out->id = 0;
  return 0;
}

// ---- record -----------------------------------------------------------------------------------------------

bool cAtomIndex3D::Save(cVirtualArc &arc)
{
  // The fields go out in the order Load reads them, so a change here needs the same change there
  // and a new record version.
  if (!cAtomMat3D::Save(arc) || !arc.WriteValue(kRecordVersion) || !arc.WriteValue(flags) ||
      !SaveMeshVertices(arc, vertices) || !SaveColourStock(arc, colourStock) ||
      !arc.WriteValue(int32_t(attractors.size())))
    return false;
  for (const cVector3D &p : attractors)
    if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z))
      return false;
  return SaveMeshFaces(arc, faces);
}

bool cAtomIndex3D::Load(cVirtualArc &arc)
{
  vertices.clear();
  colourStock.clear();
  attractors.clear();
  faces.clear();
  int32_t version = 0;
  // The chain stops at the first failure, so nothing after a wrong version is interpreted.
  if (!cAtomMat3D::Load(arc) || !arc.ReadValue(version) || version != kRecordVersion || !arc.ReadValue(flags) ||
      !LoadMeshVertices(arc, vertices) || !LoadColourStock(arc, colourStock))
    return false;
  int32_t attractorCount = 0;
  // Each attractor takes three floats of 4 bytes. The negative test comes before the conversion to
  // unsigned, and the bytes are checked before the resize, so a damaged count cannot ask for
  // memory the record does not back.
  if (!arc.ReadValue(attractorCount) || attractorCount < 0 || !arc.HasBytes(uint64_t(attractorCount) * 12))
    return false;
  attractors.resize(size_t(attractorCount));
  for (cVector3D &p : attractors)
    if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z) || !std::isfinite(p.x) ||
        !std::isfinite(p.y) || !std::isfinite(p.z))
      return false;
  // Faces come last because their loading needs the number of vertices already read.
  if (!LoadMeshFaces(arc, faces, vertices.size(), IsBuilderFaceKind))
    return false;
  UpdateMirroredFlag(); // derived from the matrix
  return true;
}

// ---- script hooks -----------------------------------------------------------------------------------------

std::optional<std::string> AttachedScriptModule(cAtom &element, std::string *why)
{
  // An empty `why` on return means that no script is attached; a filled one means that a name was
  // found and refused. RunAttachedHook relies on this to trace refusals only.
  if (why)
    why->clear();
  std::string name;
  {
    cIniAtom ini(&element);
    ini.SetSection("Lua");
    name = ini.GetProfileString("source", "");
  }
  if (name.empty())
    return std::nullopt;
  // The tests run in this order and the first match gives the reason, so "../x" is reported as a
  // path and not for its dots.
  const char *reason = nullptr;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
    reason = "a path, not a module name";
  else if (name.find("..") != std::string::npos)
    reason = "\"..\" in a module name";
  else if (name.find(':') != std::string::npos)
    reason = "a drive or scheme, not a module name";
  else
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7F)
        reason = "a control character in a module name";
  if (reason) {
    if (why)
      *why = std::string(reason) + ": \"" + name + "\"";
    return std::nullopt;
  }
  return name;
}

namespace {

// The attached script's hook result, or kFailed (with the refusal traced) when there is none.
cScriptHookResult RunAttachedHook(cAtomIndex3D &element, const char *hook, bool numberAccepted)
{
  std::string why;
  const std::optional<std::string> module = AttachedScriptModule(element, &why);
  if (!module) {
    if (!why.empty())
      TracePrintf("%s: script source refused, %s\n", hook, why.c_str());
    return {};
  }
  cScriptHost *host = ScriptHost();
  if (!host)
    return {};
  return host->RunElementHook(*module, hook, element, numberAccepted);
}

} // namespace

bool cAtomIndex3D::CanModify(int32_t, intptr_t)
{
  const cScriptHookResult result = RunAttachedHook(*this, "CanModify", false);
  // Only a boolean true permits the change: a missing script, a missing host or a result of
  // another kind all answer false.
  return result.kind == cScriptHookResult::kBoolean && result.boolean;
}

int32_t cAtomIndex3D::Edit(void *, void *)
{
  const cScriptHookResult result = RunAttachedHook(*this, "OnModify", true);
  // Numbers are accepted here as well as booleans, and both are reduced to 0 or 1, so a script
  // returning 5 gives 1. Other results count as no change.
  if (result.kind == cScriptHookResult::kBoolean)
    return result.boolean ? 1 : 0;
  if (result.kind == cScriptHookResult::kNumber)
    return result.number != 0 ? 1 : 0;
  return 0;
}

// ---- script methods ---------------------------------------------------------------------------------------

namespace {

enum : int { kGetCycleCount = 0, kGetCycle = 1, kAttractor = 2 };

// One function serves all three methods, told apart by `code`. On success the return value is the
// number of results pushed: 1 for the count, 2 for a cycle (its kind, then its indices) and 0 for
// an attractor.
int IndexedMeshLuaCall(cAtom &self, cScriptCall &call, int code)
{
  auto *element = dynamic_cast<cAtomIndex3D *>(&self);
  if (!element)
    return call.Fail("class internal error");
  switch (code) {
  case kGetCycleCount:
    call.PushInteger(int64_t(element->faces.size()));
    return 1;
  case kGetCycle: {
    auto *values = dynamic_cast<cIndexedMeshScriptValues *>(&call);
    if (!values)
      return call.Fail("class internal error");
    const std::optional<int64_t> n = call.ArgInteger(2);
    if (!n)
      return cScriptCall::kScriptError;
    // Scripts count from 1, so n = 1 reads faces[0] and n equal to the face count reads the last.
    // Testing n < 1 first keeps a negative value out of the unsigned comparison.
    if (*n < 1 || uint64_t(*n) > element->faces.size())
      return call.Fail("getFaceIndex - invalid index");
    const cIndexFace3D &face = element->faces[size_t(*n - 1)];
    std::vector<int64_t> indices;
    indices.reserve(face.indices.size());
    // Vertex indices are shifted in the same way: a stored face 0, 1, 2 reaches the script as 1,
    // 2, 3.
    for (int32_t index : face.indices)
      indices.push_back(int64_t(index) + 1);
    call.PushInteger(face.kind);
    values->PushIntegerSequence(indices);
    return 2;
  }
  case kAttractor: {
    auto *values = dynamic_cast<cIndexedMeshScriptValues *>(&call);
    if (!values)
      return call.Fail("class internal error");
    std::optional<cVector3D> point = values->ArgVec3OrTable(2);
    if (!point)
      return cScriptCall::kScriptError;
    // The point goes through the builder's current transform before it is stored, so later changes
    // to that transform do not move it.
    Matrix3DTransformPoint(MeshBuilder().stack.Top().transform, *point);
    element->attractors.push_back(*point);
    return 0;
  }
  default:
    return call.Fail("class internal error");
  }
}

} // namespace

int cAtomIndex3D::LuaMethod(lua_State *state, const char *name)
{
  int code = -1;
  if (name && std::strcmp(name, "getCycleCount") == 0)
    code = kGetCycleCount;
  else if (name && std::strcmp(name, "getCycle") == 0)
    code = kGetCycle;
  else if (name && std::strcmp(name, "attractor") == 0)
    code = kAttractor;
  // Names not known here, and a null name, are left to the base class.
  if (code < 0)
    return cAtomMat3D::LuaMethod(state, name);
  cScriptHost *host = ScriptHost();
  return host ? host->PushMethod(state, IndexedMeshLuaCall, code) : 0;
}

// ---- extrusion --------------------------------------------------------------------------------------------

cAtomIndex3D *cAtomIndex3D::CreateExtrusion(int32_t count, const cVertex3D *points)
{
  // Three outline points and the end of the extrusion vector are the least that make a solid.
  if (count < 4 || !points)
    return nullptr;
  const int32_t outline = count - 1;
  const cVertex3D &last = points[count - 1], &before = points[count - 2];
  // The vector runs from the last outline point to the extra final point. With (0,0,0), (1,0,0),
  // (1,1,0), (1,1,5) the outline is the first three points and the vector is (0, 0, 5).
  const float dx = last.x - before.x, dy = last.y - before.y, dz = last.z - before.z;
  // Contours of the outline: a point flagged 0x4000 starts the next one (a hole).
  std::vector<int32_t> starts = {0};
  // Starts at 1 because index 0 is already listed, and stops before the final point, which is not
  // part of the outline.
  for (int32_t j = 1; j < outline; ++j)
    if (points[j].flags & kVertexContourStart)
      starts.push_back(j);
  auto *element = new cAtomIndex3D;
  try {
    // The builder is shared state outside the element, so leftovers from an earlier mesh must go
    // before the first primitive.
    ResetBuilder();
    // The outline's own normal (Newell's, of its first contour) points along the extrusion or
    // against it: the cap on the side it points to keeps the contours' order, the other one has
    // each contour reversed, and the side quads turn with an outline that points against the
    // extrusion, so the solid is wound outward whichever way the outline was drawn. Both caps keep
    // the contours, so holes stay holes at the top too.
    const int32_t firstEnd = starts.size() > 1 ? starts[1] : outline;
    double nx = 0, ny = 0, nz = 0;
    for (int32_t j = 0; j < firstEnd; ++j) {
      const cVertex3D &a = points[j], &b = points[j + 1 < firstEnd ? j + 1 : 0];
      nx += (double(a.y) - b.y) * (double(a.z) + b.z);
      ny += (double(a.z) - b.z) * (double(a.x) + b.x);
      nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    // In the example above the normal is (0, 0, 1) and its product with the vector is 5, so `down`
    // is false. Drawn the other way round, the outline gives -5 and `down` is true.
    const bool down = nx * dx + ny * dy + nz * dz < 0;
    for (const float lift : {0.0f, 1.0f}) {
      // Exactly one cap is reversed: the one at lift 0 when `down` is false, the one at lift 1
      // when it is true.
      const bool reversed = (lift == 0.0f) != down;
      BeginPrimitive(kBuildGeneralPolygon);
      for (size_t c = 0; c < starts.size(); ++c) {
        const int32_t first = starts[c], end = c + 1 < starts.size() ? starts[c + 1] : outline;
        for (int32_t k = first; k < end; ++k) {
          // Mirrors the index inside its own contour: for points 4 to 7, k = 4 reads point 7 and k
          // = 7 reads point 4.
          const cVertex3D &v = points[reversed ? first + end - 1 - k : k];
          // The contour start is marked by position in the loop, not by the point's own flag,
          // because in a reversed contour the flagged point comes last.
          element->AddContourVertex(v.x + lift * dx, v.y + lift * dy, v.z + lift * dz, k == first && c > 0);
        }
      }
      element->EndPrimitive();
    }
    // One quad per edge, each contour closing on its own first point.
    for (size_t c = 0; c < starts.size(); ++c) {
      const int32_t first = starts[c], end = c + 1 < starts.size() ? starts[c + 1] : outline;
      for (int32_t j = first; j < end; ++j) {
        // Swapping a and b turns the quad round. With `down` false, the edge (0,0,0) to (1,0,0)
        // raised by (0, 0, 5) faces -y, away from an outline lying on the +y side.
        const cVertex3D &a = down ? points[j + 1 < end ? j + 1 : first] : points[j];
        const cVertex3D &b = down ? points[j] : points[j + 1 < end ? j + 1 : first];
        BeginPrimitive(kBuildQuads);
        element->AddContourVertex(a.x, a.y, a.z, false);
        element->AddContourVertex(b.x, b.y, b.z, false);
        element->AddContourVertex(b.x + dx, b.y + dy, b.z + dz, false);
        element->AddContourVertex(a.x + dx, a.y + dy, a.z + dz, false);
        element->EndPrimitive();
      }
    }
  } catch (const cMeshBuilderError &error) {
    TracePrintf("%s\n", error.what());
    // An error can strike in the middle of a primitive, so the shared builder is emptied before
    // the half-built element is deleted and the next mesh starts fresh.
    MeshBuilder().indexList.clear();
    ResetBuilder();
    delete element;
    return nullptr;
  }
  return element;
}
