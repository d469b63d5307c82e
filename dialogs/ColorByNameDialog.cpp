// The colour-by-name dialog and the walk of the elements it lists and colours.
#include "ColorByNameDialog.h"

#include "ElementResources.h"
#include "PageRequests.h"
#include "TextUtils.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cAtomRepeat3D.h"
#include "cColor3D.h"
#include "cDlg.h"

#include "WinWindow.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kIdPattern = 1450, kIdSelectPattern = 1061, kIdNames = 1449, kIdColour = 1448;

bool SameName(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// Recurses depth first, and each branch ends with at most one list to go through. The list that
// `members` gives is put in `group` after the hidden test, so its own flag bit 0 is not looked at.
// A repeat returns before `members` could be asked.
void Walk(cAtom &element, const std::function<void(cAtom &)> &visit, const ColourableMembersFn &members)
{
  auto *group = element.IsList() ? dynamic_cast<cAtomList *>(&element) : nullptr;
  if (group && (group->flags & 1))
    return; // a hidden group, with everything inside it
  visit(element);
  if (!group) {
    if (auto *repeat = dynamic_cast<cAtomRepeat3D *>(&element)) {
      if (repeat->element)
        Walk(*repeat->element, visit, members);
      return;
    }
    if (members)
      group = members(element);
  }
  if (group)
    for (cAtom *child = group->First(); child; child = child->next)
      Walk(*child, visit, members);
}

class cDlgColorNamed : public cDlg {
public:
  cDlgColorNamed(cAtomList &list, HWND view, const std::function<bool(HWND, cColor3D &)> &choose,
                 const ColourableMembersFn &members)
      : list(list), view(view), choose(choose), members(members)
  {
  }
  const char *GetClassName() override { return "DLG_COLORCOMPO3D"; }
  int GetHelpId() override { return 40224; }

  bool OnInitDialog(HWND) override
  {
    CenterOnParent(this);
    SetFocus(hWnd);
    HWND names = GetDlgItem(hWnd, kIdNames);
    // The element travels as item data at the index LB_ADDSTRING answered, so name and element
    // stay together even if the list box sorts. A negative answer is an error and gets no data.
    for (const auto &[name, element] : ColourableNames(list, members)) {
      const LRESULT at = SendMessage(names, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      if (at >= 0)
        SendMessage(names, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(element));
    }
    SaveRestoreWinRect(false, false);
    SetTextLimit(kIdPattern, 16);
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override
  {
    if (id == kIdSelectPattern && code == BN_CLICKED) {
      const std::string pattern = GetItemTextString(kIdPattern, 19);
      HWND names = GetDlgItem(hWnd, kIdNames);
      const int count = int(SendMessage(names, LB_GETCOUNT, 0, 0));
      // LB_SETSEL takes the state in wParam and the index in lParam. Items that don't match are
      // deselected, so earlier picks by hand do not survive a pattern.
      for (int i = 0; i < count; ++i)
        SendMessage(names, LB_SETSEL, WildcardMatchNoCase(pattern, ItemText(i)) ? 1 : 0, LPARAM(i));
      return true;
    }
    if (id == kIdColour && code == BN_CLICKED) {
      Colour();
      return true;
    }
    return cDlg::OnCommand(id, code, control);
  }
  void OnCancel() override
  {
    // The window's place is stored on the way out. The result code is not used by
    // RunColorByNameDialog, which answers `changed` instead.
    SaveRestoreWinRect(true, false);
    EndDialog(2);
  }

  bool changed = false;

private:
  std::string ItemText(int i)
  {
    HWND names = GetDlgItem(hWnd, kIdNames);
    // The length excludes the terminator, hence the extra character in the buffer. Windows may
    // report more than the real length, so the text is cut at its terminator afterwards.
    const LRESULT length = SendMessage(names, LB_GETTEXTLEN, WPARAM(i), 0);
    if (length <= 0)
      return {};
    std::string text(size_t(length) + 1, '\0');
    SendMessage(names, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
  }

  // Takes the picked rows, lets `choose` edit a starting material in place, colours by name and
  // repaints the view while the dialog stays open. Nothing is coloured without a selection or when
  // the choice is cancelled.
  void Colour()
  {
    HWND names = GetDlgItem(hWnd, kIdNames);
    const LRESULT selected = SendMessage(names, LB_GETSELCOUNT, 0, 0);
    if (selected <= 0)
      return;
    // Every picked name counts, however many there are.
    std::vector<int> items(static_cast<size_t>(selected));
    const LRESULT got = SendMessage(names, LB_GETSELITEMS, WPARAM(selected), reinterpret_cast<LPARAM>(items.data()));
    // Keeps just the indices really delivered; an error answer (negative) empties the vector.
    items.resize(size_t(std::max<LRESULT>(got, 0)));
    if (items.empty())
      return;
    // The first picked row alone gives the starting material. If it has none, `material` keeps
    // what it held from the previous round.
    if (auto *first = reinterpret_cast<cAtom *>(SendMessage(names, LB_GETITEMDATA, WPARAM(items[0]), 0)))
      if (cColor3D *start = StartingMaterial(*first))
        material = *start;
    if (!choose || !choose(hWnd, material))
      return;
    // Names are passed on, not the stored pointers, because a row stands for every element sharing
    // its name and its pointer is just the first of them.
    std::vector<std::string> picked;
    for (int i : items)
      picked.push_back(ItemText(i));
    if (ColourElementsByName(list, picked, material, members) > 0) {
      changed = true;
      if (view) {
        SendPageRequest(view, PageRequest::kRedrawAll);
        UpdateWindow(view);
      }
    }
  }

  // The list and both callbacks are held by reference, so they must outlive the dialog; the modal
  // call in RunColorByNameDialog ensures it.
  cAtomList &list;
  HWND view;
  const std::function<bool(HWND, cColor3D &)> &choose;
  const ColourableMembersFn &members;
  cColor3D material;
};

} // namespace

void WalkColourableElements(cAtomList &list, const std::function<void(cAtom &)> &visit,
                            const ColourableMembersFn &members)
{
  for (cAtom *element = list.First(); element; element = element->next)
    if (element->selectionNumber != 0)
      Walk(*element, visit, members);
}

bool HasColourableName(const cAtom &element)
{
  const int32_t type = const_cast<cAtom &>(element).TypeId();
  return element.Name() && *element.Name() && type != 12 /* light */ && type != 34 /* 3D dimension */;
}

std::vector<std::pair<std::string, cAtom *>> ColourableNames(cAtomList &list, const ColourableMembersFn &members)
{
  std::vector<std::pair<std::string, cAtom *>> names;
  const auto offer = [&](cAtom &element) {
    if (!HasColourableName(element))
      return;
    // With "Wall" met before "WALL", one entry "Wall" remains, tied to the first element.
    for (const auto &known : names)
      if (SameName(known.first.c_str(), element.Name()))
        return;
    names.emplace_back(element.Name(), &element);
  };
  WalkColourableElements(list, offer, members);
  return names;
}

int ColourElementsByName(cAtomList &list, const std::vector<std::string> &names, const cColor3D &material,
                         const ColourableMembersFn &members)
{
  int coloured = 0;
  const auto colour = [&](cAtom &element) {
    if (!HasColourableName(element))
      return;
    for (const std::string &name : names)
      if (SameName(name.c_str(), element.Name())) {
        element.SetColor(&material, 0);
        ++coloured;
        // Leaving at the first match counts an element once even if `names` holds its name twice.
        return;
      }
  };
  WalkColourableElements(list, colour, members);
  return coloured;
}

cColor3D *StartingMaterial(cAtom &element)
{
  cAtom *at = &element;
  while (at->IsList()) {
    auto *group = dynamic_cast<cAtomList *>(at);
    // An empty group met on the way down ends the search with the colour of the element first
    // asked about, not of the inner group.
    if (!group || !group->First())
      return element.GetColor();
    at = group->First();
  }
  return at->GetColor();
}

bool RunColorByNameDialog(HWND view, cAtomList &list,
                          const std::function<bool(HWND owner, cColor3D &material)> &chooseMaterial,
                          const ColourableMembersFn &members)
{
  EnsureElementResources();
  cDlgColorNamed dialog(list, view, chooseMaterial, members);
  dialog.DoModal(kColorByNameDialog, view);
  return dialog.changed;
}
