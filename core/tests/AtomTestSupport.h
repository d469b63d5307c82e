// Test doubles of the element core: a small 3D element kind, a database, a pick host, a script call
// and recorders of error boxes and trace lines.
#pragma once

#include "AtomStream.h"
#include "AtomTypes.h"
#include "PickHost.h"
#include "ScriptHost.h"
#include "UserMessages.h"
#include "Vectors.h"
#include "cAtom3D.h"
#include "cAtomList.h"
#include "cDB.h"
#include "cMemBlob.h"
#include "cVirtualArc.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace coretest {

// A 3D element kind of the tests, registered under a real 3D type id: the header, its material
// record and a list of points, counted and bounded like the element kinds of the program.
class cTestAtom : public cAtom3D {
public:
  static constexpr int32_t kTypeId = ATOM_BOX3D;
  static constexpr int32_t kMaxPoints = 1000000;

  int32_t TypeId() const override { return kTypeId; }
  bool Save(cVirtualArc &arc) override
  {
    if (!SaveHeader(arc) || !material.Save(arc) || !arc.WriteValue<int32_t>(static_cast<int32_t>(points.size())))
      return false;
    for (const cVector3D &p : points)
      if (!arc.WriteValue(p.x) || !arc.WriteValue(p.y) || !arc.WriteValue(p.z))
        return false;
    return true;
  }
  bool Load(cVirtualArc &arc) override
  {
    int32_t count = 0;
    if (!LoadHeader(arc) || !material.Load(arc) || !arc.ReadValue(count))
      return false;
    if (count < 0 || count > kMaxPoints || !arc.HasBytes(uint64_t(count) * 12))
      return false;
    points.resize(static_cast<size_t>(count));
    for (cVector3D &p : points)
      if (!arc.ReadValue(p.x) || !arc.ReadValue(p.y) || !arc.ReadValue(p.z))
        return false;
    return true;
  }
  cAtom *Clone() const override
  {
    auto *copy = new cTestAtom;
    copy->CopyHeader(*this);
    copy->material = material;
    copy->points = points;
    return copy;
  }
  void EnumPoints() override;
  void Transform3D(const cMatrix3D &matrix) override;
  void ExtentPoints(const cMatrix3D *outer, cBoundBox3D &box) override;
  bool MovePoints(const cConstruct *, const cVector3D &offset) override
  {
    if (points.empty())
      return false;
    for (cVector3D &p : points)
      p = p + offset;
    return true;
  }
  void Draw(uint32_t flags) override { drawCalls.push_back(flags); }

  std::vector<cVector3D> points;
  std::vector<uint32_t> drawCalls;
};

// Registers cTestAtom for the life of the object and puts the table back afterwards.
class TestAtomRegistration {
public:
  TestAtomRegistration() { previous = RegisterAtomClass(cTestAtom::kTypeId, [] { return new cTestAtom; }); }
  ~TestAtomRegistration() { RegisterAtomClass(cTestAtom::kTypeId, previous); }

private:
  AtomFactory previous;
};

// Records every error box while it lives.
class ErrorBoxRecorder {
public:
  ErrorBoxRecorder()
  {
    previous = SetErrorBoxHandler([this](std::string_view text, std::string_view caption) {
      boxes.push_back({std::string(text), std::string(caption)});
    });
  }
  ~ErrorBoxRecorder() { SetErrorBoxHandler(previous); }
  bool Saw(std::string_view fragment) const
  {
    for (const auto &b : boxes)
      if (b.text.find(fragment) != std::string::npos)
        return true;
    return false;
  }
  struct Box {
    std::string text, caption;
  };
  std::vector<Box> boxes;

private:
  ErrorBoxHandler previous;
};

// Records every trace text while it lives.
using TraceRecorder = mdlt::testing::cTraceCapture;

// An object-library database in memory: tables of (Ref -> BLOB), SQLite quoting. It parses only
// the statements the element core sends and records each with its bound values.
class FakeDB : public cDB {
public:
  bool OpenRecordset(const std::string &statement, const std::vector<std::string> &values) override;
  void CloseRecordset() override { open = false, row = nullptr, editMode = 0; }
  bool AddNew() override { return open ? (editMode = 1, true) : false; }
  bool Edit() override { return open && row ? (editMode = 2, true) : false; }
  bool Update() override;
  bool MoveFirst() override { return open && row; }
  bool GetColVal(int column, cBlob &blob) override;
  bool PutColVal(int column, cBlob &blob) override;
  bool PutColVal(int column, const char *text) override;
  std::string QuoteIdentifier(std::string_view name) override { return QuoteIdentifierWith(name, '"', '"'); }

  // Stores a library object: `record` followed by four zero bytes.
  void Store(const std::string &table, const std::string &ref, const std::vector<unsigned char> &bytes, bool is3D = true)
  {
    (is3D ? tables3D : tables2D)[table][ref] = bytes;
  }

  struct Statement {
    std::string text;
    std::vector<std::string> values;
  };
  std::vector<Statement> statements;
  std::map<std::string, std::map<std::string, std::vector<unsigned char>>> tables3D, tables2D;
  bool failUpdate = false;

private:
  bool open = false;
  int editMode = 0;
  std::map<std::string, std::vector<unsigned char>> *table = nullptr;
  std::vector<unsigned char> *row = nullptr;
  std::string ref;
  std::string editKey;
  std::vector<unsigned char> editBlob;
};

// Installs a database connection for the life of the object.
class DatabaseScope {
public:
  explicit DatabaseScope(cDB *db) { previous = SetDatabaseConnection(db); }
  ~DatabaseScope() { SetDatabaseConnection(previous); }

private:
  cDB *previous;
};

// The spread measure of a pick host, with the element named before each enumeration.
class FakePickHost : public cPickHost {
public:
  FakePickHost() { previous = SetPickHost(this); }
  ~FakePickHost() override { SetPickHost(previous); }
  void SetPickElement(cAtom *element) override { named.push_back(element); }
  bool PushSpreadContext() override
  {
    open = true, count = 0, sum = 1e99;
    return true;
  }
  double PopSpreadContext() override
  {
    open = false;
    return sum;
  }
  // What elements of the tests call for each point.
  void Emit(const cVector3D &p)
  {
    if (!open)
      return;
    if (count++ == 0) {
      first = p, sum = 0;
    } else {
      float dx = p.x - first.x, dy = p.y - first.y, dz = p.z - first.z;
      sum += dx * dx + dy * dy + dz * dz;
    }
  }
  static FakePickHost *Current() { return dynamic_cast<FakePickHost *>(PickHost()); }

  std::vector<cAtom *> named;

private:
  cPickHost *previous;
  bool open = false;
  int count = 0;
  double sum = 1e99;
  cVector3D first;
};

// A script call whose arguments are given as values; results and errors are recorded.
class FakeScriptCall : public cScriptCall {
public:
  struct Value {
    enum Kind { Nil, Atom, Integer, String, Iterator } kind = Nil;
    cAtom *atom = nullptr;
    int64_t integer = 0;
    std::string text;
  };
  static Value A(cAtom *a) { return {Value::Atom, a, 0, {}}; }
  static Value I(int64_t i) { return {Value::Integer, nullptr, i, {}}; }
  static Value S(std::string s) { return {Value::String, nullptr, 0, std::move(s)}; }

  // args[0] is the element the method is called on.
  explicit FakeScriptCall(std::vector<Value> args) : args(std::move(args)) {}

  int Top() override { return static_cast<int>(args.size()); }
  std::optional<cAtom *> ArgAtom(int position) override
  {
    const Value *v = At(position);
    if (!v || v->kind != Value::Atom)
      return Fail("bad argument #" + std::to_string(position) + " (atom expected)"), std::nullopt;
    if (!v->atom)
      return Fail("Invalid reference to NULL Atom"), std::nullopt;
    return v->atom;
  }
  std::optional<int64_t> ArgInteger(int position) override
  {
    const Value *v = At(position);
    if (!v || v->kind != Value::Integer)
      return Fail("bad argument #" + std::to_string(position) + " (number expected)"), std::nullopt;
    return v->integer;
  }
  std::optional<std::string> ArgString(int position) override
  {
    const Value *v = At(position);
    if (!v || v->kind != Value::String)
      return Fail("bad argument #" + std::to_string(position) + " (string expected)"), std::nullopt;
    return v->text;
  }
  void PushAtom(cAtom *element) override { results.push_back(A(element)); }
  void PushNil() override { results.push_back({}); }
  void PushInteger(int64_t value) override { results.push_back(I(value)); }
  void PushListIterator(cAtom *first) override { results.push_back({Value::Iterator, first, 0, {}}); }
  int Fail(const std::string &message) override
  {
    error = message;
    return kScriptError;
  }

  std::vector<Value> results;
  std::string error;

private:
  const Value *At(int position) const
  {
    return position >= 1 && position <= static_cast<int>(args.size()) ? &args[size_t(position - 1)] : nullptr;
  }
  std::vector<Value> args;
};

// The bytes of an element record written by Save.
std::vector<unsigned char> RecordOf(cAtom &element);
// A library BLOB: the record followed by four zero bytes.
std::vector<unsigned char> BlobOf(cAtom &element);
// The bytes of a link record.
std::vector<unsigned char> LinkRecord(bool is3D, const std::string &library, const std::string &ref);

// Resets the process-wide element state that tests depend on.
void ResetAtomState();

} // namespace coretest
