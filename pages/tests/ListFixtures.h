// Small element lists for the tests of the page commands: boxes named by letters, groups, and a
// one-line description of a list ("A* B (C D)": '*' marks a selected element, parentheses a group).
#pragma once

#include "Elements3D.h"
#include "cAtomList.h"

#include <string>
#include <string_view>

namespace pagetest {

// A unit box named `name`, scaled by `size` on every axis.
inline cAtomBox *NamedBox(const std::string &name, double size = 1.0)
{
  auto *box = new cAtomBox;
  Matrix3DScale(box->m_matrix, size, size, size);
  box->UpdateFromMatrix();
  box->SetName(name.c_str(), true);
  return box;
}

// Fills `list` from a description: letters are boxes, "(...)" groups, a '*' after an element
// selects it.
inline void Fill(cAtomList &list, std::string_view text)
{
  size_t i = 0;
  struct Parser {
    std::string_view text;
    size_t &i;
    void Into(cAtomList &target)
    {
      cAtom *last = nullptr;
      while (i < text.size()) {
        const char c = text[i++];
        if (c == ' ')
          continue;
        if (c == ')')
          return;
        if (c == '*') {
          last->Select(true);
          continue;
        }
        if (c == '(') {
          auto *group = new cAtomList;
          Into(*group);
          target.Append(group);
          last = group;
          continue;
        }
        last = NamedBox(std::string(1, c));
        target.Append(last);
      }
    }
  } parser{text, i};
  parser.Into(list);
}

inline std::string Describe(const cAtomList &list)
{
  std::string out;
  for (cAtom *c = list.First(); c; c = c->next) {
    if (!out.empty())
      out += ' ';
    if (c->IsList())
      out += "(" + Describe(*static_cast<cAtomList *>(c)) + ")";
    else
      out += c->Name() ? c->Name() : "?";
    if (c->selectionNumber)
      out += '*';
    if (c->owner != &list)
      out += "!owner";
  }
  return out;
}

} // namespace pagetest
