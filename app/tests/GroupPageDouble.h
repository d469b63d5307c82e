// A page double whose record is one element group, as the real pages write theirs: used by the
// document tests, the project fuzz target and the save benchmark.
#pragma once

#include "AtomStream.h"
#include "PageElements.h"
#include "cAtomList.h"
#include "cPageWin.h"

#include <memory>
#include <string>
#include <vector>

class cGroupPageDouble : public cPageWin, public cPageElementSource {
public:
  explicit cGroupPageDouble(int kind) : kind(kind) {}
  int GetKind() override { return kind; }
  void LayoutToolbars(cMoveWindow &, const RECT &) override {}
  void OnActivatePage() override {}
  void OnDeactivatePage() override {}
  void UpdateMenuState(HMENU, int) override {}
  void CollectColors() override {}
  void UpdateToolbarState() override {}
  void RefreshView() override {}
  bool WritePage(cVirtualArc &arc) override { return list->Save(arc); }
  // The record must be one group; anything else fails the page.
  bool ReadPage(cVirtualArc &arc) override
  {
    cAtom *read = nullptr;
    if (ReadAtomChecked(arc, nullptr, read) != AtomReadStatus::Element)
      return false;
    auto *group = dynamic_cast<cAtomList *>(read);
    if (!group) {
      delete read;
      return false;
    }
    list.reset(group);
    return true;
  }
  bool AddAtom(cAtom *element) override
  {
    list->Append(element);
    return true;
  }
  void BuildScriptToolbar() override {}
  cAtomList *TakeMainList() override { return list.release(); }

  // The names of the page's elements, in order.
  std::vector<std::string> Elements() const
  {
    std::vector<std::string> names;
    if (list)
      for (cAtom *a = list->First(); a; a = a->next)
        names.push_back(a->Name() ? a->Name() : "");
    return names;
  }

  int kind;
  std::unique_ptr<cAtomList> list = std::make_unique<cAtomList>();
};
