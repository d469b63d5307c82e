// The body shared by the creation fuzz target and its replay test: construction points, an
// orientation and the answers of every form come from the input; the factories run on them and
// the run aborts when a 3D creation changed the points, a 2D creation changed them where it may
// not, a set grew beyond 256 points, or finite bounded input gave an element whose matrix is not
// finite.
#pragma once

#include "Create2D.h"
#include "Create3D.h"
#include "CreationForms.h"
#include "Elements2D.h"
#include "Elements3D.h"
#include "FuzzSupport.h"
#include "MessageBox.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace createtest {

// Reads the input from the front; past its end every value is 0.
class cInput {
public:
  cInput(const uint8_t *data, size_t size) : data(data), size(size) {}
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int16_t Short() { return int16_t(Byte() | (Byte() << 8)); }
  // A coordinate: mostly hundredths in [-327, 327], sometimes an extreme or a repeat of 0.
  float Coordinate()
  {
    const uint8_t mode = Byte();
    if (mode == 0xFF || mode == 0xFE)
      bounded = false;
    switch (mode) {
    case 0xFF: return std::nanf("");
    case 0xFE: return 1e30f;
    case 0xFD: return 1.0e-30f;
    default: return Short() / 100.0f;
    }
  }
  bool bounded = true; // every value of the input was a number below 400 in size

private:
  const uint8_t *data;
  size_t size, at = 0;
};

// Answers each form from the input: OK or Cancel, then the values.
class cInputForms : public cCreationForms {
public:
  explicit cInputForms(cInput &in) : in(in) {}
  bool Form(void *, int, const char *, const char *, const std::vector<DialogTarget> &targets) override
  {
    if (!Ok())
      return false;
    for (const DialogTarget &t : targets) {
      if (auto *f = std::get_if<float *>(&t))
        **f = in.Coordinate();
      else if (auto *b = std::get_if<bool *>(&t))
        **b = in.Byte() & 1;
      else if (auto *i = std::get_if<int *>(&t))
        **i = in.Byte();
    }
    return true;
  }
  bool AskNumber(const char *, const char *, double &value) override { return Ok() && (value = in.Coordinate(), true); }
  bool Disc(cDiscValues &v, void *) override { return Ok() && (Fill(v), true); }
  bool Cone(cConeValues &v, void *) override
  {
    if (!Ok())
      return false;
    Fill(v);
    v.topRadius = in.Coordinate();
    v.height = in.Coordinate();
    v.topFace = in.Byte() & 1;
    v.bottomFace = in.Byte() & 1;
    // What the dialog lets through.
    return !(v.editable && (!(v.height >= 0x1p-23f) || v.topRadius < 0));
  }
  bool AxisAngle(double &degrees, bool) override { return Ok() && (degrees = in.Coordinate(), true); }
  bool RegularPolygon2D(float &radius, int &sides) override
  {
    return Ok() && (radius = in.Coordinate(), sides = in.Byte(), true);
  }
  bool Rectangle2D(float &w, float &h, void *) override { return Ok() && (w = in.Coordinate(), h = in.Coordinate(), true); }
  bool Tube(float &diameter, int32_t &flags) override
  {
    return Ok() && (diameter = in.Coordinate(), flags = in.Short(), true);
  }

private:
  bool Ok() { return in.Byte() & 1; }
  void Fill(cDiscValues &v)
  {
    if (v.editable)
      v.radius = in.Coordinate();
    v.angle = in.Coordinate();
    v.sector = in.Byte() & 1;
    v.fullCircle = in.Byte() & 1;
  }
  cInput &in;
};

// The views' parallel-circuit dialog: each point moved up by one; added or in place as `add` says.
// It counts its runs and keeps the last side point.
class cShiftedCircuit : public cParallelCircuitDialog {
public:
  std::optional<cParallelCircuitResult> Run(void *, const cVector3D &through, const cVertex3D *points,
                                            int count) override
  {
    ++runs;
    seenThrough = through;
    cParallelCircuitResult result;
    for (int i = 0; i < count; ++i)
      result.points.push_back({points[i].x, points[i].y + 1, 0});
    result.add = add;
    return result;
  }
  bool add = false;
  int runs = 0;
  cVector3D seenThrough;
};
inline cShiftedCircuit &ShiftedCircuit()
{
  static cShiftedCircuit circuit;
  return circuit;
}

inline bool FiniteMatrix(const cAtom *element)
{
  const auto *matrix = dynamic_cast<const cAtomMat3D *>(element);
  if (!matrix)
    return true;
  for (double e : matrix->m_matrix.m)
    if (!std::isfinite(e))
      return false;
  return true;
}

inline void Prepare()
{
  static const bool ready = [] {
    mdlt::testing::SilenceDiagnostics();
    mdlt::SetMessageBoxPresenter([](const mdlt::cMessageBoxRequest &) { return 0; });
    RegisterElements2D();
    RegisterElements3D();
    return true;
  }();
  (void)ready;
}

inline void CheckCreation(const uint8_t *data, size_t size)
{
  Prepare();
  cInput in(data, size);
  cInputForms forms(in);
  cCreationForms *previous = SetCreationForms(&forms);
  const uint8_t what = in.Byte();
  const int count = in.Byte() % 9;
  const uint8_t kind = in.Byte();
  if (what & 0x80) {
    auto set = std::make_unique<cConstruct2D>();
    for (int i = 0; i < count; ++i)
      set->AddPoint(uint16_t(in.Byte() << 8), {in.Coordinate(), in.Coordinate()});
    if (in.Byte() & 1)
      OrientAxes2D(*set);
    const cConstruct2D before = *set;
    static const int32_t ids[] = {ATOM_POLYG2D, ATOM_2DVIEW3D, ATOM_DIM2D, ATOM_ARC2D, ATOM_LINE2D, ATOM_ARCDIM2D,
                                  ATOM_LABEL2D};
    const int32_t id = ids[what % 7];
    if ((what & 0x40) != 0) {
      ShiftedCircuit().add = in.Byte() & 1;
      cParallelCircuitDialog *previousDialog = SetParallelCircuitDialog(&ShiftedCircuit());
      ParallelCircuit2D(*set, nullptr, in.Coordinate(), in.Coordinate());
      SetParallelCircuitDialog(previousDialog);
    } else {
      cCreation2DInput text{"x", 0, nullptr};
      std::unique_ptr<cAtom> element(CreateAtom2DFromPoints(*set, nullptr, id, kind % 4, text));
      // Only the frame (its second point) and the dimension (its last point) write the points.
      if (id != ATOM_2DVIEW3D && id != ATOM_DIM2D && std::memcmp(&before.points, &set->points, sizeof before.points) != 0)
        std::abort();
    }
    if (set->count > kMaxConstructPoints || set->count < before.count)
      std::abort();
  } else {
    auto set = std::make_unique<cConstruct3D>();
    for (int i = 0; i < count; ++i) {
      cVector3D p{in.Coordinate(), in.Coordinate(), in.Coordinate()};
      set->AddPoint(uint16_t(in.Byte() << 8), p, false, false);
    }
    if (in.Byte() & 1)
      OrientAxes3D(*set);
    const auto before = std::make_unique<cConstruct3D>(*set);
    const int32_t id = 10 + what % 40;
    if (id != ATOM_MULTI3D) {
      std::unique_ptr<cAtom> element(CreateAtom3DFromPoints(*set, nullptr, id, kind % 3));
      if (std::memcmp(before->points, set->points, sizeof set->points) != 0 || before->count != set->count)
        std::abort();
      if (in.bounded && !FiniteMatrix(element.get()))
        std::abort();
    }
  }
  SetCreationForms(previous);
}

} // namespace createtest
