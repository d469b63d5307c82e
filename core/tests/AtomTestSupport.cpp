// Test doubles of the element core.
#include "AtomTestSupport.h"

#include "cMatrix3D.h"
#include "cMemArc.h"

namespace coretest {

void cTestAtom::EnumPoints()
{
  // Current() is null unless the installed pick host is a FakePickHost, so under another host, or
  // none, no points are reported.
  if (FakePickHost *host = FakePickHost::Current())
    for (const cVector3D &p : points)
      host->Emit(p);
}

void cTestAtom::Transform3D(const cMatrix3D &matrix)
{
  for (cVector3D &p : points)
    Matrix3DTransformPoint(matrix, p);
  RotateWith2D(matrix);
}

void cTestAtom::ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box)
{
  // Each point is copied, so applying the outer matrix leaves the element's own points unchanged.
  for (cVector3D p : points) {
    if (outer)
      Matrix3DTransformPoint(*outer, p);
    box.Add(p);
  }
}

// ---- FakeDB ----------------------------------------------------------------------------------------

bool FakeDB::OpenRecordset(const std::string &statement, const std::vector<std::string> &values)
{
  statements.push_back({statement, values});
  // Closing before the checks means a rejected statement leaves no earlier recordset open; it is
  // still in the recorded list.
  CloseRecordset();
  // Accepts exactly: SELECT Ref, <Data3D|Data2D> FROM "<identifier>" WHERE Ref = ?
  const std::string head3D = "SELECT Ref, Data3D FROM ", head2D = "SELECT Ref, Data2D FROM ";
  bool is3D;
  if (statement.rfind(head3D, 0) == 0)
    is3D = true;
  else if (statement.rfind(head2D, 0) == 0)
    is3D = false;
  else
    return false;
  // Both heads have the same length, so this offset is right for the 2D statement too.
  size_t i = head3D.size();
  if (i >= statement.size() || statement[i] != '"')
    return false;
  std::string name;
  // Undoes the quoting: a doubled quote stands for one, so "a""b" gives a"b. On leaving the loop,
  // i is at the closing quote.
  for (++i;; ++i) {
    if (i >= statement.size())
      return false;
    if (statement[i] == '"') {
      if (i + 1 < statement.size() && statement[i + 1] == '"') {
        name += '"';
        ++i;
        continue;
      }
      break;
    }
    name += statement[i];
  }
  if (statement.substr(i + 1) != " WHERE Ref = ?" || values.size() != 1)
    return false;
  auto &tables = is3D ? tables3D : tables2D;
  auto t = tables.find(name);
  if (t == tables.end())
    return false; // no such table: the statement cannot be prepared
  open = true;
  // std::map never moves its elements on insertion, so this pointer and row outlast later
  // additions.
  table = &t->second;
  ref = values[0];
  auto r = table->find(ref);
  // A missing row still opens the recordset: MoveFirst and Edit then answer false, while AddNew
  // works.
  row = r == table->end() ? nullptr : &r->second;
  return true;
}

bool FakeDB::Update()
{
  // AddNew and Edit end in the same assignment, which inserts or overwrites under the key last put
  // in column 0.
  if (!open || editMode == 0 || failUpdate)
    return false;
  (*table)[editKey] = editBlob;
  return true;
}

bool FakeDB::GetColVal(int column, cBlob &blob)
{
  if (!open || !row || column != 1)
    return false;
  if (row->empty())
    blob.Reset();
  else
    blob.Set(row->data(), static_cast<uint32_t>(row->size()));
  return true;
}

bool FakeDB::PutColVal(int column, cBlob &blob)
{
  if (!open || editMode == 0 || column != 1)
    return false;
  // The bytes are copied out before Unlock, so Update doesn't depend on the caller's blob.
  editBlob.assign(blob.ConstData(), blob.ConstData() + blob.Size());
  blob.Unlock();
  return true;
}

bool FakeDB::PutColVal(int column, const char *text)
{
  if (!open || editMode == 0 || column != 0)
    return false;
  editKey = text;
  return true;
}

// ---- helpers -------------------------------------------------------------------------------------

std::vector<unsigned char> RecordOf(cAtom &element)
{
  cMemArc arc;
  // EXPECT_TRUE doesn't stop the function: after a failed Save the test is marked failed and
  // whatever the archive holds is returned.
  EXPECT_TRUE(element.Save(arc));
  return std::vector<unsigned char>(arc.Data(), arc.Data() + arc.Size());
}

std::vector<unsigned char> BlobOf(cAtom &element)
{
  std::vector<unsigned char> bytes = RecordOf(element);
  bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

std::vector<unsigned char> LinkRecord(bool is3D, const std::string &library, const std::string &ref)
{
  cMemArc arc;
  EXPECT_TRUE(WriteLibraryLink(arc, is3D, library.c_str(), ref.c_str()));
  return std::vector<unsigned char>(arc.Data(), arc.Data() + arc.Size());
}

void ResetAtomState()
{
  AtomSerialCounter = 1;
  RotateWithTransform = true;
  AtomHeaderVersion = 1;
}

} // namespace coretest
