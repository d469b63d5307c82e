// Records of LINE3D, POLYG3D, DIM3D, POLYH3D and PRISM3D: round trips, old DIM3D versions, and a
// table of damaged records that must be refused.
#include "PointElementTestSupport.h"

#include <functional>

using namespace pointtest;

namespace {

// The common header and material of an element, as its record starts.
std::vector<uint8_t> Head(cAtom3D &element)
{
  // Lets the element write its own start, so the builders below only spell out the part they want
  // to damage. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  cMemArc arc;
  EXPECT_TRUE(element.SaveHeader(arc));
  EXPECT_TRUE(element.material.Save(arc));
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

// Appends the bytes of the value as they lie in memory, so the type of the argument sets the field
// width. The casts at the calls matter: a bare 0 would write four bytes where uint16_t(0) writes
// two.
template <typename T> void Put(std::vector<uint8_t> &out, T value)
{
  const auto *b = reinterpret_cast<const uint8_t *>(&value);
  out.insert(out.end(), b, b + sizeof value);
}

void PutVertices(std::vector<uint8_t> &out, int n)
{
  for (int i = 0; i < n; ++i) {
    // The points lie on the parabola y = x * x at z = 1, as in (0,0), (1,1), (2,4), so no two
    // coincide and no three are on a line.
    const cVertex3D v = V(float(i), float(i * i), 1, 0, uint16_t(i));
    const auto *b = reinterpret_cast<const uint8_t *>(&v);
    out.insert(out.end(), b, b + sizeof v);
  }
}

// Writes a polyhedron record by hand with one block per face. A nonzero innerExtra raises the
// second index count of each face above the first and stores that many extra zero indices.
std::vector<uint8_t> PolyhedronRecord(uint8_t tag, uint16_t points, std::vector<std::vector<uint16_t>> faces,
                                      uint16_t innerExtra = 0)
{
  cAtomPolyh3D p;
  auto out = Head(p);
  Put(out, tag);
  Put(out, points);
  for (uint16_t i = 0; i < points; ++i) {
    // The low three bits of i become x, y and z, so eight points are the corners of a unit cube;
    // point 5 is (1,0,1).
    Put(out, float(i & 1));
    Put(out, float((i >> 1) & 1));
    Put(out, float((i >> 2) & 1));
  }
  Put(out, uint16_t(0)); // materials
  for (const auto &f : faces) {
    Put(out, uint16_t(f.size()));
    Put(out, uint8_t(100));
    Put(out, int32_t(0));
    Put(out, uint16_t(0));
    // For the face {0, 1, 2} with innerExtra = 2 the leading count is 3, this one is 5, and the
    // indices 0, 1, 2, 0, 0 follow.
    Put(out, uint16_t(f.size() + innerExtra));
    for (uint16_t i : f)
      Put(out, i);
    for (uint16_t k = 0; k < innerExtra; ++k)
      Put(out, uint16_t(0));
  }
  // A zero stands where the next face would have its leading count and closes the list.
  Put(out, uint16_t(0));
  return out;
}

struct DamagedCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char *name;
  // Kept as a function because the table is built while tests are being registered, before SetUp()
  // has run; the elements are created only inside the test body.
  std::function<std::vector<uint8_t>()> record;
  bool loads;
};

class PointRecords : public ::testing::TestWithParam<DamagedCase> {
protected:
  // Registration has to come before LoadRecord(), or a null result would say nothing about the
  // record.
  void SetUp() override { EnsureRegistered(); }
};

// The written count and the number of vertices that really follow are separate arguments, so a
// record can announce more than it holds. PolygonRecord() and PrismRecord() work the same way.
std::vector<uint8_t> LineRecord(int32_t count, int stored)
{
  cAtomLine3D line;
  auto out = Head(line);
  Put(out, count);
  PutVertices(out, stored);
  return out;
}

std::vector<uint8_t> PolygonRecord(int32_t count, int stored)
{
  cAtomPolyg3D polygon;
  auto out = Head(polygon);
  Put(out, count);
  PutVertices(out, stored);
  return out;
}

std::vector<uint8_t> PrismRecord(uint8_t version, int32_t count, int stored)
{
  cAtomPrism3D prism;
  auto out = Head(prism);
  Put(out, version);
  Put(out, count);
  Put(out, int32_t(8));
  PutVertices(out, stored);
  return out;
}

} // namespace

TEST_P(PointRecords, RefusesWhatIsDamagedAndLoadsWhatIsWhole)
{
  const std::vector<uint8_t> bytes = GetParam().record();
  // A refused record shows as a null element; the bytes that are refused and those that load go
  // through the same call.
  EXPECT_EQ(LoadRecord(bytes) != nullptr, GetParam().loads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointRecords,
    ::testing::Values(DamagedCase{"line_two_vertices", [] { return LineRecord(2, 2); }, true},
                      DamagedCase{"line_one_vertex", [] { return LineRecord(1, 1); }, false},
                      DamagedCase{"line_negative_count", [] { return LineRecord(-3, 2); }, false},
                      DamagedCase{"line_oversized_count", [] { return LineRecord(0x7FFFFFFF, 2); }, false},
                      DamagedCase{"line_truncated_vertex",
                                  [] {
                                    // Removing one byte leaves the count at 3 and the third vertex
                                    // one byte short.
                                    auto r = LineRecord(3, 3);
                                    r.pop_back();
                                    return r;
                                  },
                                  false},
                      DamagedCase{"polygon_empty", [] { return PolygonRecord(0, 0); }, true},
                      DamagedCase{"polygon_one_vertex", [] { return PolygonRecord(1, 1); }, true},
                      DamagedCase{"polygon_negative_count", [] { return PolygonRecord(-1, 0); }, false},
                      DamagedCase{"polygon_count_beyond_record", [] { return PolygonRecord(100000, 3); }, false},
                      DamagedCase{"prism_empty", [] { return PrismRecord(1, 0, 0); }, true},
                      DamagedCase{"prism_six", [] { return PrismRecord(1, 6, 6); }, true},
                      DamagedCase{"prism_version_2", [] { return PrismRecord(2, 6, 6); }, false},
                      DamagedCase{"prism_negative_count", [] { return PrismRecord(1, -6, 6); }, false},
                      DamagedCase{"prism_count_beyond_record", [] { return PrismRecord(1, 0x10000000, 6); }, false},
                      DamagedCase{"polyhedron_cube_face",
                                  [] {
                                    // The indices walk round the z = 0 side of the cube: (0,0,0),
                                    // (1,0,0), (1,1,0), (0,1,0).
                                    return PolyhedronRecord(100, 8, {{0, 1, 3, 2}});
                                  },
                                  true},
                      DamagedCase{"polyhedron_wrong_tag",
                                  [] {
                                    return PolyhedronRecord(99, 8, {{0, 1, 3, 2}});
                                  },
                                  false},
                      // An index at the point count would be drawn from beyond the points.
                      DamagedCase{"polyhedron_index_out_of_range",
                                  [] {
                                    return PolyhedronRecord(100, 8, {{0, 1, 8}});
                                  },
                                  false},
                      DamagedCase{"polyhedron_hole_index_out_of_range",
                                  [] {
                                    // This is index 9 with the top bit set. Eight points end at
                                    // index 7, so the face is out of range with or without that
                                    // bit.
                                    return PolyhedronRecord(100, 8, {{0, 1, 2, 0x8000 | 9, 3, 4}});
                                  },
                                  false},
                      // More indices than the leading count announced: they would be read past the face.
                      DamagedCase{"polyhedron_inner_count_above_leading",
                                  [] {
                                    return PolyhedronRecord(100, 8, {{0, 1, 2}}, 2);
                                  },
                                  false},
                      DamagedCase{"polyhedron_missing_end",
                                  [] {
                                    auto r = PolyhedronRecord(100, 8, {{0, 1, 2}});
                                    // Cuts off exactly the two-byte zero that closes the face
                                    // list; everything before it stays whole.
                                    r.resize(r.size() - 2);
                                    return r;
                                  },
                                  false},
                      DamagedCase{"polyhedron_points_beyond_record",
                                  [] {
                                    auto r = PolyhedronRecord(100, 8, {});
                                    // Without faces, eight points of 12 bytes and two closing
                                    // fields of two bytes make 100 bytes after the tag and the
                                    // point count. Taking 60 leaves 40, enough for three points
                                    // where eight are announced.
                                    r.resize(r.size() - 60);
                                    return r;
                                  },
                                  false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PointRecordsRoundTrip, EveryKindReloadsWhatItSaved)
{
  EnsureRegistered();
  std::vector<std::unique_ptr<cAtom>> elements;
  // Some vertices have nonzero flags and ids, so a loader or Clone() that dropped those fields
  // would change the bytes compared below.
  const std::vector<cVertex3D> v = {V(0, 0, 0, 0x1003, 5), V(4, 0, 0), V(4, 3, 0, 0x4000), V(0, 3, 0, 0, 9)};
  elements.emplace_back(cAtomLine3D::Create(4, v.data()));
  elements.emplace_back(cAtomPolyg3D::Create(4, v.data()));
  elements.emplace_back(cAtomDim3D::CreateFromPoints(3, v.data()));
  const std::vector<cVertex3D> outline = {V(0, 0, 0), V(4, 0, 0), V(4, 3, 0), V(4, 3, 2)};
  elements.emplace_back(cAtomPrism3D::CreateFromOutline(4, outline.data()));
  auto cube = Points({V(0, 0, 0), V(1, 0, 0), V(1, 1, 0, 0x4000), V(0, 1, 0)});
  elements.emplace_back(cAtomPolyh3D::CreateFromPoints(*cube));
  // The index relies on the order of the insertions above. The vector keeps ownership; dim is used
  // again after the loop and stays valid because the vector lives on.
  auto *dim = dynamic_cast<cAtomDim3D *>(elements[2].get());
  dim->unit = "mm";
  dim->size = 2.5f;
  dim->flags = 3 << 4;
  for (auto &e : elements) {
    ASSERT_TRUE(e);
    // The name is given in lower case and expected back as "PART".
    e->SetName("part", true);
    e->GetColor()->r = 17;
    // Saved after name and colour are set, so both take part in the byte comparisons.
    const auto bytes = SaveRecord(*e);
    auto back = LoadRecord(bytes);
    ASSERT_TRUE(back) << AtomTypeName(e->TypeId());
    EXPECT_EQ(back->TypeId(), e->TypeId());
    EXPECT_STREQ(back->Name(), "PART");
    EXPECT_EQ(back->GetColor()->r, 17);
    // Comparing a second save with the first covers every stored field at once, including ones
    // this test does not name.
    EXPECT_EQ(SaveRecord(*back), bytes) << AtomTypeName(e->TypeId()); // (one face: its order cannot change)
    std::unique_ptr<cAtom> copy(e->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(SaveRecord(*copy), bytes) << AtomTypeName(e->TypeId());
  }
  // The byte comparison alone would miss a field that is never written, so the dimension's own
  // values are checked one by one. release() makes the test the owner, hence the delete below.
  auto *loadedDim = dynamic_cast<cAtomDim3D *>(LoadRecord(SaveRecord(*dim)).release());
  ASSERT_TRUE(loadedDim);
  EXPECT_EQ(loadedDim->unit, "mm");
  EXPECT_FLOAT_EQ(loadedDim->size, 2.5f);
  EXPECT_EQ(loadedDim->flags, 3 << 4);
  delete loadedDim;
}

TEST(PointRecordsRoundTrip, OlderDimensionRecordsKeepTheDefaultsTheyLack)
{
  EnsureRegistered();
  // A copy, not a reference: the defaults are shared by the whole program, and the last line of
  // the test puts them back from here.
  const cDimensionDefaults saved = DimensionDefaults();
  // The size 9 and the unit "ft" appear nowhere in the records below, so finding them in a loaded
  // element shows that they came from the defaults.
  DimensionDefaults().size = 9;
  DimensionDefaults().unit = "ft";
  cAtomDim3D d;
  d.vertices = {V(0, 0, 0), V(10, 0, 0), V(10, 5, 0)};
  for (int version : {0, 1}) {
    cMemArc arc;
    ASSERT_TRUE(d.SaveHeader(arc));
    ASSERT_TRUE(d.material.Save(arc));
    ASSERT_TRUE(arc.WriteValue(int32_t(3)));
    // Three vertices of 16 bytes each; the number has to follow any change to the vertex list or
    // to the count written above.
    ASSERT_TRUE(arc.Write(d.vertices.data(), 48));
    // The version sits in the top byte above the flags: version 1 gives 0x01000021. The loaded
    // flags must be 0x21 alone, so the version has to be stripped.
    ASSERT_TRUE(arc.WriteValue(int32_t((version << 24) | 0x21)));
    // Version 0 ends after the flags word, version 1 adds the size, and neither holds a unit. So
    // size is expected as 9 or 2, and the unit as "ft" both times.
    if (version == 1) {
      ASSERT_TRUE(arc.WriteValue(2.0f));
    }
    auto back = LoadRecord(std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size()));
    auto *dim = dynamic_cast<cAtomDim3D *>(back.get());
    ASSERT_TRUE(dim) << version;
    EXPECT_EQ(dim->flags, 0x21);
    EXPECT_FLOAT_EQ(dim->size, version == 1 ? 2.0f : 9.0f);
    EXPECT_EQ(dim->unit, "ft");
  }
  DimensionDefaults() = saved;
}
