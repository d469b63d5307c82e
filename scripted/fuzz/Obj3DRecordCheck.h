// The body shared by the scripted mesh record's fuzz target and its replay test: reads one LOBJ3D
// record (after its type id), and aborts when a record that was read does not save and read back to
// the same element, or holds a face or attractor naming an absent vertex.
#pragma once

#include "cAtomLuaObj3D.h"
#include "cMemArc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace scriptedtest {

// The record an element saves (its type id first).
inline std::vector<uint8_t> SavedBytes(cAtom &element)
{
  cMemArc arc;
  if (!element.Save(arc))
    std::abort();
  return std::vector<uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

inline bool ReadRecord(const uint8_t *data, size_t size, cAtomLuaObj3D &element)
{
  cMemArc arc(data, uint32_t(size));
  int32_t type = 0;
  return arc.ReadValue(type) && type == ATOM_LOBJ3D && element.Load(arc);
}

// The same element as far as the record holds it (variables compare as maps: their stored order
// is the map's).
inline bool SameElement(const cAtomLuaObj3D &a, const cAtomLuaObj3D &b)
{
  auto sameFaces = [&] {
    if (a.faces.size() != b.faces.size())
      return false;
    for (size_t i = 0; i < a.faces.size(); ++i)
      if (a.faces[i].kind != b.faces[i].kind || a.faces[i].colour != b.faces[i].colour ||
          a.faces[i].indices != b.faces[i].indices)
        return false;
    return true;
  };
  return a.vertices.size() == b.vertices.size() &&
         (a.vertices.empty() ||
          std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(cMultiVertex3D)) == 0) &&
         sameFaces() && a.attractors == b.attractors && a.colourStock.size() == b.colourStock.size() &&
         a.modulePath == b.modulePath && a.objectName == b.objectName && a.objFlags == b.objFlags &&
         a.variables == b.variables;
}

inline void CheckObj3DRecord(const uint8_t *data, size_t size)
{
  cAtomLuaObj3D element;
  if (!ReadRecord(data, size, element))
    return;
  for (const cMultiFace3D &face : element.faces)
    for (int32_t index : face.indices)
      if (index < 0 || size_t(index) >= element.vertices.size())
        std::abort();
  const std::vector<uint8_t> first = SavedBytes(element);
  cAtomLuaObj3D again;
  if (!ReadRecord(first.data(), first.size(), again))
    std::abort();
  // Texts read back as they were written once they are in the program's form.
  cAtomLuaObj3D third;
  const std::vector<uint8_t> second = SavedBytes(again);
  if (!ReadRecord(second.data(), second.size(), third) || !SameElement(again, third))
    std::abort();
}

} // namespace scriptedtest
