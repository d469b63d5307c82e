// The undo list and the list parts of undoing removals and transforms.
#include "cUndo.h"

#include "AtomHandles.h"
#include "GlBackend.h"
#include "cAtom.h"
#include "cAtomList.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Records.

cUndoRecord::cUndoRecord(cUndoRecord &&other) noexcept { *this = std::move(other); }

cUndoRecord &cUndoRecord::operator=(cUndoRecord &&other) noexcept
{
  if (this == &other)
    return *this;
  Release();
  kind = std::exchange(other.kind, kUndoEmpty);
  count = std::exchange(other.count, 0);
  serials = std::move(other.serials);
  places = std::move(other.places);
  selections = std::move(other.selections);
  rotys = std::move(other.rotys);
  points2D = std::move(other.points2D);
  points3D = std::move(other.points3D);
  matrix2D = other.matrix2D;
  matrix3D = other.matrix3D;
  rotateWith = other.rotateWith;
  copies = std::move(other.copies);
  chain = std::exchange(other.chain, nullptr);
  return *this;
}

cUndoRecord::~cUndoRecord() { Release(); }

namespace {
// A point record of `kind` holding a copy of `count` points; the count always says how many
// points it holds (0 for a null buffer), so an undo never copies more than are there.
template <typename Vertex>
cUndoRecord PointRecord(int32_t kind, const Vertex *points, int32_t count, std::vector<Vertex> cUndoRecord::*buffer)
{
  cUndoRecord record;
  record.kind = kind;
  record.count = points && count > 0 ? count : 0;
  (record.*buffer).assign(points, points + record.count);
  return record;
}
} // namespace

cUndoRecord cUndoRecord::Points2D(const cVertex2D *points, int32_t count)
{
  return PointRecord(kUndoPoints2D, points, count, &cUndoRecord::points2D);
}

cUndoRecord cUndoRecord::Points3D(const cVertex3D *points, int32_t count)
{
  return PointRecord(kUndoPoints3D, points, count, &cUndoRecord::points3D);
}

cUndoRecord cUndoRecord::Removed(cAtom *chain)
{
  cUndoRecord record;
  record.kind = kUndoRemoved;
  record.chain = chain;
  // Held while the record keeps them: a script may neither delete them nor link them elsewhere,
  // so that an undo brings back exactly what left the list.
  for (cAtom *element = chain; element; element = element->next)
    HoldAtom(element);
  return record;
}

namespace {
// Serials (and, when asked, copies) of the selected top-level elements in list order.
void RecordSelection(cUndoRecord &record, const cAtomList &main, bool keepCopies)
{
  for (cAtom *element = main.First(); element; element = element->next) {
    if (element->selectionNumber == 0)
      continue;
    record.serials.push_back(element->serialNumber);
    record.rotys.push_back(element->roty);
    if (keepCopies) {
      cAtom *copy = element->Clone();
      if (copy)
        copy->serialNumber = element->serialNumber; // it stands for the element it copies
      record.copies.emplace_back(copy);
    }
  }
  record.count = static_cast<int32_t>(record.serials.size());
}

// A matrix whose inverse would lose the elements' shape: zero or not-a-number determinant, or
// one so small that inverting it multiplies rounding errors past any use.
bool Invertible2D(const cMatrix2D &m)
{
  const double det = m.m00 * m.m11 - m.m01 * m.m10;
  return std::isfinite(det) && std::fabs(det) > 1e-12;
}

} // namespace

bool InvertibleTransform3D(const cMatrix3D &m)
{
  for (double value : m.m)
    if (!std::isfinite(value))
      return false;
  cMatrix3D inverse = m;
  if (!Matrix3DInvert(inverse))
    return false;
  for (double value : inverse.m)
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
      return false;
  // The linear part's condition number (infinity norm of the matrix times that of its inverse)
  // stays within 1e12, so that rounding is not blown up past what double precision holds.
  const auto norm = [](const cMatrix3D &a) {
    double largest = 0;
    for (int i = 0; i < 3; ++i)
      largest = std::max(largest, std::fabs(a.m[4 * i]) + std::fabs(a.m[4 * i + 1]) + std::fabs(a.m[4 * i + 2]));
    return largest;
  };
  const double condition = norm(m) * norm(inverse);
  if (!std::isfinite(condition) || condition > 1e12)
    return false;
  // The inverse must give the positions back: m x inverse is the identity up to rounding, judged
  // against the size of the entries (translations of large scenes included).
  cMatrix3D product = m;
  Matrix3DMultiply(product, inverse);
  double scale = 1;
  for (double value : m.m)
    scale = std::max(scale, std::fabs(value));
  for (int i = 0; i < 16; ++i) {
    const double expected = (i % 5 == 0) ? 1.0 : 0.0;
    if (std::fabs(product.m[i] - expected) > 1e-9 * scale)
      return false;
  }
  return true;
}

namespace {
bool Invertible3D(const cMatrix3D &m) { return InvertibleTransform3D(m); }
} // namespace

cUndoRecord cUndoRecord::Transform2D(const cMatrix2D &matrix, const cAtomList &main)
{
  cUndoRecord record;
  record.kind = kUndoTransform2D;
  record.matrix2D = matrix;
  RecordSelection(record, main, !Invertible2D(matrix));
  return record;
}

cUndoRecord cUndoRecord::Transform3D(const cMatrix3D &matrix, const cAtomList &main)
{
  cUndoRecord record;
  record.kind = kUndoTransform3D;
  record.matrix3D = matrix;
  RecordSelection(record, main, !Invertible3D(matrix));
  return record;
}

cUndoRecord cUndoRecord::Replaced(const cAtomList &main)
{
  cUndoRecord record;
  record.kind = kUndoReplaced;
  int32_t place = 0;
  for (cAtom *element = main.First(); element; element = element->next, ++place) {
    if (element->selectionNumber == 0)
      continue;
    cAtom *copy = element->Clone();
    if (!copy)
      continue;
    copy->next = nullptr;
    copy->serialNumber = element->serialNumber; // it stands for the element it copies
    copy->roty = element->roty;
    record.copies.emplace_back(copy);
    record.places.push_back(place);
    record.selections.push_back(element->selectionNumber);
  }
  record.count = static_cast<int32_t>(record.copies.size());
  return record;
}

void cUndoRecord::ReplacedBy(const cAtomList &main)
{
  serials.clear();
  for (cAtom *element = main.First(); element; element = element->next)
    if (element->selectionNumber != 0)
      serials.push_back(element->serialNumber);
}

void cUndoRecord::Release()
{
  if (kind == kUndoRemoved) {
    const bool glCurrent = mdlt::GlContextIsCurrent();
    while (chain) {
      cAtom *element = chain;
      chain = element->next;
      element->next = nullptr;
      ReleaseAtomHold(element);
      if (glCurrent)
        element->ReleaseGL();
      delete element;
    }
  }
  chain = nullptr;
  points2D.clear();
  points3D.clear();
  copies.clear();
  kind = kUndoEmpty;
}

cAtom *cUndoRecord::TakeChain()
{
  for (cAtom *element = chain; element; element = element->next)
    ReleaseAtomHold(element);
  return std::exchange(chain, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The list.

cUndo::~cUndo()
{
  while (!records.empty())
    Pop().Release();
}

void cUndo::Push(cUndoRecord record)
{
  records.push_back(std::move(record));
  while (static_cast<int>(records.size()) > kMaxRecords) {
    records.front().Release();
    records.pop_front();
  }
}

void cUndo::Clear()
{
  while (!records.empty())
    Pop().Release();
}

cUndoRecord cUndo::Pop()
{
  if (records.empty())
    return {};
  cUndoRecord record = std::move(records.back());
  records.pop_back();
  return record;
}

// ---------------------------------------------------------------------------------------------
// Undoing.

namespace {
void DeselectAll(cAtomList &main)
{
  for (cAtom *element = main.First(); element; element = element->next)
    if (element->selectionNumber != 0)
      element->Select(false);
}

// For each recorded serial, the link that leads to the first top-level element bearing it (null
// when none does), found in one walk of the list: a record of many serials costs one pass over
// the list and not one pass per serial. Most elements of a long list are not in the record: a
// bit per serial of the record's range answers them before the map is asked. The same walk
// deselects every element, and keeps the elements found in list order.
struct cFoundLinks {
  std::unordered_map<int32_t, size_t> index; // serial -> its first place in the record
  std::vector<cAtom **> links;
  int64_t lowest = 0;           // the bits' first serial
  std::vector<uint64_t> recorded; // a bit for each serial from `lowest` on that the record holds
  std::vector<cAtom *> inListOrder; // the elements found, each once, in the list's order

  cFoundLinks(const std::vector<int32_t> &serials, cAtomList &main) : links(serials.size(), nullptr)
  {
    index.reserve(serials.size());
    for (size_t i = 0; i < serials.size(); ++i)
      index.try_emplace(serials[i], i);
    if (!serials.empty()) {
      const auto [low, high] = std::minmax_element(serials.begin(), serials.end());
      const int64_t span = int64_t(*high) - int64_t(*low) + 1;
      // Serials are handed out in turn, so the range is about the list's length; a record whose
      // serials lie far apart keeps to the map alone.
      if (span <= int64_t(64) * int64_t(serials.size()) + (int64_t(1) << 16)) {
        lowest = *low;
        recorded.assign(size_t((span + 63) / 64), 0);
        for (int32_t serial : serials)
          recorded[size_t((serial - lowest) / 64)] |= uint64_t(1) << ((serial - lowest) % 64);
      }
    }
    inListOrder.reserve(serials.size());
    for (cAtom **link = &main.children; *link; link = &(*link)->next) {
      cAtom *element = *link;
      if (element->selectionNumber != 0)
        element->Select(false);
      if (MayBeRecorded(element->serialNumber))
        if (auto found = index.find(element->serialNumber); found != index.end() && !links[found->second]) {
          links[found->second] = link;
          inListOrder.push_back(element);
        }
    }
  }
  bool MayBeRecorded(int32_t serial) const
  {
    if (recorded.empty())
      return true;
    const int64_t at = int64_t(serial) - lowest;
    return at >= 0 && at < int64_t(recorded.size()) * 64 && ((recorded[size_t(at / 64)] >> (at % 64)) & 1) != 0;
  }
  cAtom *Element(size_t i) const { return links[i] ? *links[i] : nullptr; }
};
} // namespace

bool UndoRemoved(cUndoRecord &record, cAtomList &main, bool selectRestored)
{
  if (record.kind != kUndoRemoved)
    return false;
  DeselectAll(main);
  cAtom *chain = record.TakeChain(); // the record held them: they are free, and the list's again
  if (selectRestored)
    for (cAtom *e = chain; e; e = e->next)
      e->Select(true);
  main.AppendChain(chain);
  main.modified = true;
  record.kind = kUndoEmpty;
  return true;
}

bool CommandCutsUndo(int id)
{
  switch (id) {
  case 40061: // "&Grouper"
  case 40062: // "Dégroupe&r"
  case 40075: // "&Dupliquer"
  case 40172: // "Groupe &Animé"
  case 40173: // its dissolution
  case 40174: // "&Analyser Groupe"
  case 40175: // "Regrouper Anal&yse"
  case 40201: // "Ré&pétition"
  case 40208: // "&Zéroter Rotation Interne..."
  case 40217: // "&Convertir Sélection"
    return true;
  default: return false;
  }
}

bool UndoTransform(cUndoRecord &record, cAtomList &main)
{
  if (record.kind != kUndoTransform2D && record.kind != kUndoTransform3D) {
    record.Release();
    return false;
  }
  bool changed = false;
  cFoundLinks found(record.serials, main); // deselects the list
  if (!record.copies.empty()) {
    for (size_t i = 0; i < record.serials.size() && i < record.copies.size(); ++i) {
      cAtom *element = found.Element(i);
      if (!element || !record.copies[i])
        continue;
      // The copy takes the element's place; an element after it is then reached through the copy.
      cAtom *copy = record.copies[i].release();
      cAtom *following = element->next;
      copy->next = following;
      copy->owner = &main;
      *found.links[i] = copy;
      if (following)
        if (auto after = found.index.find(following->serialNumber);
            after != found.index.end() && found.links[after->second] == &element->next)
          found.links[after->second] = &copy->next;
      element->next = nullptr;
      element->owner = nullptr;
      delete element;
      copy->Select(true);
      changed = true;
    }
  } else {
    for (size_t i = 0; i < record.serials.size(); ++i)
      if (cAtom *element = found.Element(i); element && element->selectionNumber == 0)
        element->Select(true);
    // The selected elements are now those found, so they are turned back in the list's order
    // without another walk of the list.
    if (record.kind == kUndoTransform2D) {
      cMatrix2D inverse = record.matrix2D;
      if (Matrix2DInvert(inverse))
        for (cAtom *element : found.inListOrder) {
          element->Transform2D(inverse);
          changed = true;
        }
    } else {
      cMatrix3D inverse = record.matrix3D;
      if (Matrix3DInvert(inverse))
        for (cAtom *element : found.inListOrder) {
          element->Transform3D(inverse);
          changed = true;
        }
    }
    if (changed)
      for (size_t i = 0; i < record.serials.size() && i < record.rotys.size(); ++i)
        if (cAtom *element = found.Element(i))
          element->roty = record.rotys[i];
  }
  if (changed)
    main.modified = true;
  record.Release();
  return changed;
}

bool UndoReplaced(cUndoRecord &record, cAtomList &main)
{
  if (record.kind != kUndoReplaced) {
    record.Release();
    return false;
  }
  DeselectAll(main);
  bool changed = false;
  // The results go for good.
  const std::unordered_set<int32_t> results(record.serials.begin(), record.serials.end());
  if (cAtom *gone = main.TakeWhere([&](const cAtom &e) { return results.count(e.serialNumber) != 0; })) {
    cUndoRecord::Removed(gone).Release();
    changed = true;
  }
  // The copies back in their places: the other elements kept their order, so inserting at the
  // recorded places in ascending order rebuilds the list as it was.
  std::vector<cAtom *> order;
  for (cAtom *element = main.TakeAll(); element;) {
    cAtom *following = element->next;
    element->next = nullptr;
    order.push_back(element);
    element = following;
  }
  std::vector<std::pair<int32_t, cAtom *>> restored; // selection number, copy
  for (size_t i = 0; i < record.copies.size() && i < record.places.size(); ++i) {
    cAtom *copy = record.copies[i].release();
    if (!copy)
      continue;
    const size_t place = std::min(order.size(), static_cast<size_t>(std::max(record.places[i], 0)));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), copy);
    restored.emplace_back(i < record.selections.size() ? record.selections[i] : 0, copy);
    changed = true;
  }
  for (cAtom *element : order)
    main.Append(element);
  // Selected again in the order they had been selected.
  std::stable_sort(restored.begin(), restored.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  for (const auto &entry : restored)
    entry.second->Select(true);
  if (changed)
    main.modified = true;
  record.Release();
  return changed;
}
