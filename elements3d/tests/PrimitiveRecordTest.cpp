// Records of the primitives: round trips field by field, older forms, builders, clones and damaged records refused.
#include "PrimitiveTestSupport.h"

#include "AtomStream.h"
#include "UserMessages.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace primtest;

namespace {

class PrimitiveRecords : public ::testing::Test {
protected:
  void SetUp() override
  {
    RegisterElements3D();
    oldBoxes = SetErrorBoxHandler([this](std::string_view text, std::string_view) { boxes.emplace_back(text); });
  }
  void TearDown() override { SetErrorBoxHandler(oldBoxes); }
  std::vector<std::string> boxes;
  ErrorBoxHandler oldBoxes;
};

// The common header by hand, in the form of an older writer: roty is a float before version 54.
void WriteHeader(cMemArc &arc, int32_t type, uint8_t version)
{
  arc.WriteValue<int32_t>(type);
  arc.WriteValue<uint8_t>(version);
  arc.WriteValue<uint32_t>(0);
  arc.WriteString("OLD");
  if (version < 54)
    arc.WriteValue<float>(0.5f);
  else
    arc.WriteValue<double>(0.5);
  arc.WriteValue<uint8_t>(0);
}

std::vector<uint8_t> Bytes(cMemArc &arc) { return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()); }

template <typename T> void Patch(std::vector<uint8_t> &bytes, size_t fromEnd, T value)
{
  std::memcpy(bytes.data() + bytes.size() - fromEnd, &value, sizeof value);
}

void Fill(cAtomMat3D &element)
{
  element.SetName("PART", true);
  element.classWord = 0x55;
  element.roty = 1.25;
  element.SetText("note");
  element.material.r = 10;
  element.material.SetTextureId(3);
  element.m_matrix = MakeMatrix({2, 0.5, 0, 0, -3, 0, 1, 0, 4}, 7, 8, 9);
}

void ExpectCommonFields(const cAtomMat3D &a, const cAtomMat3D &b)
{
  EXPECT_STREQ(a.Name(), b.Name());
  EXPECT_EQ(a.classWord, b.classWord);
  EXPECT_EQ(a.roty, b.roty);
  EXPECT_STREQ(a.Text(), b.Text());
  EXPECT_EQ(a.material.Compare(b.material), 0);
  EXPECT_EQ(a.m_matrix, b.m_matrix);
}

} // namespace

TEST_F(PrimitiveRecords, EveryKindRoundTripsFieldByField)
{
  cAtomBox box;
  Fill(box);
  box.m_flags = cAtomBox::kFlagChamfer | cAtomBox::kFlagFitted;
  box.m_chamfer = 0.05f;
  box.UpdateFromMatrix();
  cAtomSphere sphere;
  Fill(sphere);
  cAtomCylinder cylinder;
  Fill(cylinder);
  cAtomArc3D arc;
  Fill(arc);
  arc.m_u1 = 1.5f;
  arc.m_flags = 1;
  arc.m_mirrored = true;
  cAtomCone3D cone;
  Fill(cone);
  cone.m_u1 = 4.0f;
  cone.m_flags = 5;
  cone.m_kr2 = 0.25f;
  cAtomTorus3D torus;
  Fill(torus);
  torus.m_tubeRadius = 0.3f;
  torus.m_ringRadius = 2.5f;
  torus.m_sweep = 1.0f;
  torus.m_reserved = 77;

  for (cAtomMat3D *element : std::initializer_list<cAtomMat3D *>{&box, &sphere, &cylinder, &arc, &cone, &torus}) {
    SCOPED_TRACE(AtomTypeName(element->TypeId()));
    const std::vector<uint8_t> bytes = SaveRecord(*element);
    std::unique_ptr<cAtom> loaded = LoadRecord(bytes);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->TypeId(), element->TypeId());
    auto &copy = static_cast<cAtomMat3D &>(*loaded);
    ExpectCommonFields(*element, copy);
    EXPECT_EQ(SaveRecord(copy), bytes); // the same bytes again
    // Through the element stream as well.
    cMemArc arc2(bytes.data(), uint32_t(bytes.size()));
    std::unique_ptr<cAtom> streamed(ReadAtom(arc2));
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->TypeId(), element->TypeId());
  }
  auto load = [](cAtom &e) { return LoadRecord(SaveRecord(e)); };
  auto b = load(box);
  auto &lb = static_cast<cAtomBox &>(*b);
  EXPECT_EQ(lb.m_flags, box.m_flags);
  EXPECT_EQ(lb.m_chamfer, box.m_chamfer);
  EXPECT_EQ(lb.m_scale, box.m_scale);
  EXPECT_EQ(lb.m_chamferUnit, box.m_chamferUnit);
  auto a = load(arc);
  EXPECT_EQ(static_cast<cAtomArc3D &>(*a).m_u1, 1.5f);
  EXPECT_EQ(static_cast<cAtomArc3D &>(*a).m_flags, 1);
  EXPECT_TRUE(static_cast<cAtomArc3D &>(*a).m_mirrored); // derived from the matrix (det -24)
  auto c = load(cone);
  EXPECT_EQ(static_cast<cAtomCone3D &>(*c).m_kr2, 0.25f);
  EXPECT_EQ(static_cast<cAtomCone3D &>(*c).m_u1, 4.0f);
  EXPECT_EQ(static_cast<cAtomCone3D &>(*c).m_flags, 5);
  auto t = load(torus);
  auto &lt = static_cast<cAtomTorus3D &>(*t);
  EXPECT_EQ(lt.m_tubeRadius, 0.3f);
  EXPECT_EQ(lt.m_ringRadius, 2.5f);
  EXPECT_EQ(lt.m_sweep, 1.0f);
  EXPECT_EQ(lt.m_reserved, 77);
}

TEST_F(PrimitiveRecords, BoxRecordLayoutAndOlderForms)
{
  cAtomBox box;
  box.m_flags = 3;
  box.m_chamfer = 0.5f;
  std::vector<uint8_t> bytes = SaveRecord(box);
  // Always bit 28 and the chamfer, also without the chamfer flag.
  uint32_t stored;
  std::memcpy(&stored, bytes.data() + bytes.size() - 8, 4);
  EXPECT_EQ(stored, 0x10000003u);
  auto loaded = LoadRecord(bytes);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(static_cast<cAtomBox &>(*loaded).m_flags, 3);
  EXPECT_EQ(static_cast<cAtomBox &>(*loaded).m_chamfer, 0.5f);

  const float oldDefault = BoxChamferDefault;
  BoxChamferDefault = 0.125f;
  cColor3D material;
  {
    // Version 52: no flags word.
    cMemArc arc;
    WriteHeader(arc, ATOM_BOX3D, 52);
    material.Save(arc);
    Matrix3DSave(MakeMatrix({1, 0, 0, 0, 2, 0, 0, 0, 3}), arc);
    auto old = LoadRecord(Bytes(arc));
    ASSERT_TRUE(old);
    auto &b = static_cast<cAtomBox &>(*old);
    EXPECT_EQ(b.m_flags, 0);
    EXPECT_EQ(b.m_chamfer, 0.125f);
    EXPECT_FLOAT_EQ(b.m_scale.y, 2);
    EXPECT_FLOAT_EQ(float(b.roty), 0.5f);
  }
  {
    // Version 53 from a writer without bit 28: the flags word ends the record.
    cMemArc arc;
    WriteHeader(arc, ATOM_BOX3D, 53);
    material.Save(arc);
    Matrix3DSave(cMatrix3D{}, arc);
    arc.WriteValue<int32_t>(cAtomBox::kFlagChamfer);
    const auto bytes53 = Bytes(arc);
    cMemArc in(bytes53.data(), uint32_t(bytes53.size()));
    in.Seek(4, 0);
    cAtomBox b;
    ASSERT_TRUE(b.Load(in));
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(b.m_flags, cAtomBox::kFlagChamfer);
    EXPECT_EQ(b.m_chamfer, 0.125f);
    EXPECT_FLOAT_EQ(b.m_chamferUnit.x, 0.125f);
  }
  BoxChamferDefault = oldDefault;
}

TEST_F(PrimitiveRecords, MatrixRecordsOfEveryTagAndNonFiniteMatrices)
{
  cColor3D material;
  auto record = [&](const std::function<void(cMemArc &)> &matrix) {
    cMemArc arc;
    WriteHeader(arc, ATOM_SPHERE3D, 56);
    material.Save(arc);
    matrix(arc);
    return Bytes(arc);
  };
  // 'e': four rows of three.
  auto e = LoadRecord(record([](cMemArc &arc) {
    arc.WriteValue<uint8_t>('e');
    for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0})
      arc.WriteValue(v);
  }));
  ASSERT_TRUE(e);
  const cMatrix3D &me = static_cast<cAtomMat3D &>(*e).m_matrix;
  EXPECT_EQ(me, MakeMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 11, 12));
  // 'f': scales and translation.
  auto f = LoadRecord(record([](cMemArc &arc) {
    arc.WriteValue<uint8_t>('f');
    for (double v : {2.0, 3.0, 4.0, 5.0, 6.0, 7.0})
      arc.WriteValue(v);
  }));
  ASSERT_TRUE(f);
  EXPECT_EQ(static_cast<cAtomMat3D &>(*f).m_matrix, MakeMatrix({2, 0, 0, 0, 3, 0, 0, 0, 4}, 5, 6, 7));
  // 'd' holding a NaN: read as the identity, and the element loads.
  auto nan = LoadRecord(record([](cMemArc &arc) {
    cMatrix3D m = MakeMatrix({2, 0, 0, 0, 2, 0, 0, 0, 2});
    m.m[5] = std::numeric_limits<double>::quiet_NaN();
    Matrix3DSave(m, arc);
  }));
  ASSERT_TRUE(nan);
  EXPECT_EQ(static_cast<cAtomMat3D &>(*nan).m_matrix, cMatrix3D{});
  // 'e' holding an infinity has no such rule: the record is damaged.
  EXPECT_FALSE(LoadRecord(record([](cMemArc &arc) {
    arc.WriteValue<uint8_t>('e');
    for (int i = 0; i < 12; ++i)
      arc.WriteValue(i == 4 ? std::numeric_limits<double>::infinity() : 1.0);
  })));
}

TEST_F(PrimitiveRecords, DamagedRecordsAreRefused)
{
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  cAtomArc3D arc;
  cAtomCone3D cone;
  cAtomTorus3D torus;
  cAtomBox box;
  struct Case {
    const char *what;
    cAtom *element;
    size_t fromEnd; // where the damaged float lies, counted from the record's end
    float value;
  } cases[] = {
      {"arc sweep NaN", &arc, 4, nan},
      {"arc sweep +inf", &arc, 4, inf},
      {"arc sweep 1e30 (would loop for ever)", &arc, 4, 1e30f},
      {"arc sweep -1e30", &arc, 4, -1e30f},
      {"arc sweep three turns", &arc, 4, 19.0f},
      {"cone sweep 1e30", &cone, 8, 1e30f},
      {"cone ratio NaN", &cone, 4, nan},
      {"cone ratio negative", &cone, 4, -1.0f},
      {"cone ratio huge", &cone, 4, 1e30f},
      {"torus tube radius NaN", &torus, 16, nan},
      {"torus ring radius -inf", &torus, 12, -inf},
      {"torus tube radius negative", &torus, 16, -0.5f},
      {"box chamfer NaN", &box, 4, nan},
      {"box chamfer negative", &box, 4, -1.0f},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> bytes = SaveRecord(*c.element);
    ASSERT_TRUE(LoadRecord(bytes)) << c.what;
    Patch(bytes, c.fromEnd, c.value);
    EXPECT_FALSE(LoadRecord(bytes)) << c.what;
  }
  // Values at the edge of what records hold still load: two turns of sweep, a torus sweep of
  // any value (it is never used).
  std::vector<uint8_t> twoTurns = SaveRecord(arc);
  Patch(twoTurns, 4, 12.5f);
  EXPECT_TRUE(LoadRecord(twoTurns));
  std::vector<uint8_t> torusSweep = SaveRecord(torus);
  Patch(torusSweep, 8, nan);
  EXPECT_TRUE(LoadRecord(torusSweep));
}

TEST_F(PrimitiveRecords, EveryTruncationOfEveryRecordIsRefused)
{
  cAtomBox box;
  cAtomSphere sphere;
  cAtomCylinder cylinder;
  cAtomArc3D arc;
  cAtomCone3D cone;
  cAtomTorus3D torus;
  for (cAtom *element : std::initializer_list<cAtom *>{&box, &sphere, &cylinder, &arc, &cone, &torus}) {
    const std::vector<uint8_t> bytes = SaveRecord(*element);
    for (size_t length = 0; length < bytes.size(); ++length)
      EXPECT_FALSE(LoadRecord(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)))
          << AtomTypeName(element->TypeId()) << " cut at " << length;
  }
  // A version byte outside 50..56 is refused with the stream's error box.
  std::vector<uint8_t> bytes = SaveRecord(sphere);
  bytes[4] = 49;
  EXPECT_FALSE(LoadRecord(bytes));
  EXPECT_FALSE(boxes.empty());
}

TEST_F(PrimitiveRecords, ClonesCopyFieldsAndDeriveTheRest)
{
  cAtomCone3D cone;
  cone.Transform3D(MakeMatrix({1, 0, 0, 0, 1, 0, 0, 0, -1}));
  cone.m_kr2 = 0.5f;
  cone.m_u1 = 2.0f;
  cone.m_flags = 3;
  std::unique_ptr<cAtom> cc(cone.Clone());
  auto &c = static_cast<cAtomCone3D &>(*cc);
  EXPECT_TRUE(c.m_mirrored);
  EXPECT_EQ(c.m_kr2, 0.5f);
  EXPECT_EQ(c.m_u1, 2.0f);
  EXPECT_EQ(c.m_flags, 3);
  EXPECT_EQ(c.TypeId(), ATOM_ARCCONE3D);

  cAtomTorus3D torus;
  torus.m_reserved = 9;
  torus.m_sweep = 1;
  std::unique_ptr<cAtom> tc(torus.Clone());
  EXPECT_EQ(static_cast<cAtomTorus3D &>(*tc).m_reserved, 0); // saved with 0 there
  EXPECT_EQ(static_cast<cAtomTorus3D &>(*tc).m_sweep, 1.0f);

  cAtomBox box;
  box.m_matrix = MakeMatrix({-2, 0, 0, 0, 1, 0, 0, 0, 1});
  box.m_flags = cAtomBox::kFlagChamfer;
  box.m_chamfer = 0.1f;
  std::unique_ptr<cAtom> bc(box.Clone()); // the source's derived fields were never computed
  auto &b = static_cast<cAtomBox &>(*bc);
  EXPECT_TRUE(b.m_mirrored);
  EXPECT_FLOAT_EQ(b.m_scale.x, 2);
  EXPECT_FLOAT_EQ(b.m_chamferUnit.x, 0.05f);

  std::unique_ptr<cAtom> sc(cAtomSphere().Clone());
  EXPECT_EQ(sc->TypeId(), ATOM_SPHERE3D);
  std::unique_ptr<cAtom> yc(cAtomCylinder().Clone());
  EXPECT_EQ(yc->TypeId(), ATOM_CYLINDER3D);
  std::unique_ptr<cAtom> ac(cAtomArc3D().Clone());
  EXPECT_EQ(ac->TypeId(), ATOM_ARC3D);
}

TEST_F(PrimitiveRecords, BuildersRefuseDegenerateInput)
{
  EXPECT_EQ(cAtomBox::Create(3, nullptr, 0), nullptr);
  const cVector3D vectors[2] = {{1, 2, 3}, {4, 5, 6}};
  std::unique_ptr<cAtomBox> box(cAtomBox::Create(2, vectors, 0));
  ASSERT_TRUE(box);
  cBoundBox3D bounds;
  box->ExtentPoints(nullptr, bounds);
  EXPECT_EQ((cVector3D{bounds.minX, bounds.minY, bounds.minZ}), (cVector3D{1, 2, 3}));
  EXPECT_EQ((cVector3D{bounds.maxX, bounds.maxY, bounds.maxZ}), (cVector3D{5, 7, 9}));
  std::unique_ptr<cAtomBox> chamfered(cAtomBox::Create(1, vectors, 0.3f));
  EXPECT_EQ(chamfered->m_flags, cAtomBox::kFlagChamfer);
  EXPECT_EQ(chamfered->m_chamfer, 0.3f);
  std::unique_ptr<cAtomBox> unit(cAtomBox::Create(1, nullptr, 0)); // null vectors: mode 0
  EXPECT_EQ(unit->m_matrix, cMatrix3D{});

  EXPECT_EQ(cAtomBox::CreateFromThreePoints({0, 0, 0}, {0, 0, 0}, {0, 1, 0}), nullptr);
  EXPECT_EQ(cAtomBox::CreateFromThreePoints({0, 0, 0}, {2, 0, 0}, {5, 0, 0}), nullptr);
  BoxFactoryHeight = 4;
  std::unique_ptr<cAtomBox> standing(cAtomBox::CreateFromThreePoints({1, 1, 1}, {3, 1, 1}, {3, 4, 1}));
  BoxFactoryHeight = 0;
  ASSERT_TRUE(standing);
  EXPECT_EQ(standing->m_matrix, MakeMatrix({2, 0, 0, 0, 3, 0, 0, 0, 4}, 1, 1, 1));

  EXPECT_EQ(cAtomTorus3D::Create(4, {0, 0, 0}, {1, 0, 0}, {1.1f, 0, 0}), nullptr);
  EXPECT_EQ(cAtomTorus3D::Create(1, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}), nullptr);
  std::unique_ptr<cAtomTorus3D> torus(cAtomTorus3D::Create(2, {1, 2, 3}, {1, 5, 3}, {1, 5.5f, 3}));
  ASSERT_TRUE(torus);
  EXPECT_FLOAT_EQ(torus->m_ringRadius, 3);
  EXPECT_FLOAT_EQ(torus->m_tubeRadius, 0.5f);
  // Local y points from the centre to p1; the ring's plane holds it.
  EXPECT_NEAR(torus->m_matrix(1, 1), 1, 1e-6);
  EXPECT_EQ(torus->m_matrix(3, 0), 1);
  cPickCollector picks;
  torus->EnumPoints();
  EXPECT_EQ(cPickCollector::points(), (std::vector<cVector3D>{{1, 2, 3}}));
}
