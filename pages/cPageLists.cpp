// The element lists of a graphic page and their part of the page record.
#include "cPageLists.h"

#include "AtomStream.h"
#include "TraceOutput.h"
#include "cVirtualArc.h"

#include <memory>

namespace {

// Reads one record that must be a group, or null (the element read, when not a group, is deleted).
std::unique_ptr<cAtomList> ReadGroupRecord(cVirtualArc &arc)
{
  cAtom *element = nullptr;
  if (ReadAtomChecked(arc, nullptr, element) != AtomReadStatus::Element)
    return nullptr;
  std::unique_ptr<cAtom> owned(element);
  if (!owned->IsList() || owned->TypeId() != ATOM_GROUP)
    return nullptr;
  return std::unique_ptr<cAtomList>(static_cast<cAtomList *>(owned.release()));
}

// `list` (empty) takes over the chain of children of `group`, which is then deleted empty.
void TakeChildren(cAtomList &list, std::unique_ptr<cAtomList> group) { list.AppendChain(group->TakeAll()); }

// A part of the page record that is missing: the reason goes to the command that reads the page.
bool ListMissing(const char *trace)
{
  TracePrintf("%s", trace);
  ReportAtomStreamError("File serialization error", "Erreur");
  return false;
}

} // namespace

cPageLists::cPageLists() = default;

cPageLists::~cPageLists() { sceneAnchor.Close(); }

bool cPageLists::WriteLists(cVirtualArc &arc, const std::string &infoText)
{
  return arc.WriteValue<int32_t>(kRecordVersion) && arc.WriteString(std::string_view(infoText), "page information") &&
         mainList.Save(arc) && filteredList.Save(arc) && auxList.Save(arc) && groupFilteredList.Save(arc);
}

bool cPageLists::ReadLists(cVirtualArc &arc, std::string &infoText)
{
  infoText.clear();
  int32_t version = 0;
  if (!arc.ReadValue(version) || version < kOldestRecordVersion || version > kRecordVersion)
    return false;
  if (!(version == 51 ? arc.ReadShortText(infoText) : arc.ReadLongText(infoText)))
    return false;
  for (cAtomList *list : {&mainList, &filteredList, &auxList, &groupFilteredList})
    list->DeleteAll();

  auto group = ReadGroupRecord(arc);
  if (!group)
    return false;
  TakeChildren(mainList, std::move(group));
  if (!(group = ReadGroupRecord(arc)))
    return ListMissing("Error while reading filtered part\n");
  TakeChildren(filteredList, std::move(group));
  if (!(group = ReadGroupRecord(arc)))
    return ListMissing("Error while reading auxiliary part\n");
  TakeChildren(auxList, std::move(group));
  if (version >= 51) {
    if (!(group = ReadGroupRecord(arc)))
      return ListMissing("Error while reading group filtered part\n");
    TakeChildren(groupFilteredList, std::move(group));
  }
  return true;
}

bool cPageLists::LinkAtom(cAtom *element, bool replaceSelection)
{
  // An element that something holds already (this page included) stays its holder's.
  if (!element || mainList.LinkRefusal(element))
    return false;
  if (imposedSelection == 0 || replaceSelection) {
    for (cAtom *e = mainList.First(); e; e = e->next)
      if (e->selectionNumber != 0)
        e->Select(false);
    element->Select(true);
  } else {
    element->selectionNumber = imposedSelection;
  }
  return mainList.Append(element);
}

bool cPageLists::NextElementOfSameType(cAtom *&element)
{
  if (!element)
    return false;
  const int32_t type = element->TypeId();
  for (cAtom *e = element->next; e; e = e->next)
    if (e->TypeId() == type) {
      element = e;
      return true;
    }
  for (cAtom *e = mainList.First(); e && e != element; e = e->next)
    if (e->TypeId() == type) {
      element = e;
      return true;
    }
  return false;
}

void cPageLists::RefreshElementsOfType(int32_t typeId)
{
  for (cAtomList *list : {&mainList, &filteredList, &auxList, &groupFilteredList})
    for (cAtom *e = list->First(); e; e = e->next)
      if (e->TypeId() == typeId)
        e->AfterTransform();
}

void cPageLists::ReleaseListsGL()
{
  for (cAtomList *list : {&mainList, &filteredList, &auxList, &groupFilteredList})
    for (cAtom *e = list->First(); e; e = e->next)
      e->ReleaseGL();
}
