// The page links of a 3D page: one link-view element in the page's auxiliary list for each other 3D
// page the user checks.
#include "ElementEditDialogs.h"

#include "CaseFold.h"
#include "EditResources.h"
#include "Utf8Text.h"
#include "cAtomLinkView3D.h"
#include "cAtomList.h"
#include "cDlg.h"

#include "WinCommCtrl.h"
#include "WinWindow.h"

#include <cstring>

namespace {

constexpr int kIdPages = 1060;
constexpr size_t kPageNameChars = 63;  // of a tab's name
constexpr size_t kItemNameChars = 260; // of a list item read back

// Names are compared as a link view keeps them: cut to an element name's length, ignoring case.
bool SameLinkName(std::string_view a, std::string_view b)
{
  // Both sides are cut first, so a long page name still matches a link that kept only its
  // beginning; two names that differ only after the cut count as the same.
  return mdlt::EqualsNoCase(mdlt::Utf8FirstCharacters(a, cAtom::kMaxNameLength),
                            mdlt::Utf8FirstCharacters(b, cAtom::kMaxNameLength));
}

bool IsLinkView(const cAtom *a) { return a && a->TypeId() == ATOM_LINKVIEW3D; }

// An element without a name is compared as an empty string, so a null name never reaches the
// comparison.
bool LinkNamed(const cAtom *a, std::string_view name)
{
  return IsLinkView(a) && SameLinkName(a->Name() ? a->Name() : "", name);
}

// Deletes the element itself, so a loop over the list must fetch its `next` before calling this.
void DeleteChild(cAtomList &list, cAtom *child)
{
  list.Unlink(child);
  delete child;
  list.modified = true;
}

// Offers the other 3D pages as a checklist. OnInitDialog ticks those that already have a link in
// `aux`; the list changes only in OnOK, which reads names and ticks back from the control, so
// leaving without OK keeps the links as they were.
class cDlgLinkView : public cDlg {
public:
  // The list, the tabs and the scene finder are held by reference and must outlive the dialog.
  // `active` is a copy, cut to the same length as the listed names so that the two can be
  // compared.
  cDlgLinkView(cAtomList &aux, const std::string &active, const std::vector<cPageTab> &tabs,
               const std::function<cSceneHandle(const char *)> &findScene)
      : aux(aux), active(mdlt::Utf8FirstCharacters(active, kPageNameChars)), tabs(tabs), findScene(findScene)
  {
  }

  bool OnInitDialog(HWND) override
  {
    list = GetDlgItem(hWnd, kIdPages);
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    RECT box{};
    GetClientRect(list, &box);
    LVCOLUMN column;
    column.mask = LVCF_WIDTH;
    column.cx = box.right - box.left;
    SendMessage(list, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
    for (const cPageTab &tab : tabs) {
      if (!tab.is3D)
        continue;
      std::string name = mdlt::Utf8FirstCharacters(tab.name, kPageNameChars);
      if (name == active)
        continue;
      LVITEM item;
      item.mask = LVIF_TEXT;
      // An index past the end appends the row. The index the control returns is the one used below
      // to set the tick.
      item.iItem = 0x7FFFFFFF;
      item.pszText = name.data();
      const int at = static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
      bool linked = false;
      for (cAtom *a = aux.First(); a && !linked; a = a->next)
        linked = LinkNamed(a, name);
      if (linked) {
        LVITEM check;
        check.stateMask = LVIS_STATEIMAGEMASK;
        // State image 2 is the ticked box and image 1 the empty one.
        check.state = INDEXTOSTATEIMAGEMASK(2);
        SendMessage(list, LVM_SETITEMSTATE, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&check));
      }
    }
    CenterOnParent(this);
    SetFocus(list);
    return true;
  }

  void OnOK() override
  {
    const int count = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // A page name of 63 characters takes at most 252 bytes in UTF-8, so it fits the 260 with
      // room for the terminator.
      std::string name(kItemNameChars + 1, '\0');
      LVITEM item;
      item.pszText = name.data();
      item.cchTextMax = static_cast<int>(name.size());
      SendMessage(list, LVM_GETITEMTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      name.resize(std::strlen(name.c_str()));
      // The state image index sits in bits 12 to 15: a ticked row gives 0x2000, which shifted by
      // 12 is 2.
      const bool checked =
          (SendMessage(list, LVM_GETITEMSTATE, static_cast<WPARAM>(i), LVIS_STATEIMAGEMASK) >> 12) == 2;
      if (!checked) {
        // Goes through the whole list, so duplicate links to the same page are removed too.
        for (cAtom *a = aux.First(); a;) {
          cAtom *next = a->next;
          if (LinkNamed(a, name))
            DeleteChild(aux, a);
          a = next;
        }
        continue;
      }
      // An existing link is reused and only renamed and linked again; a new one is made only when
      // none matches.
      cAtom *found = nullptr;
      for (cAtom *a = aux.First(); a && !found; a = a->next)
        if (LinkNamed(a, name))
          found = a;
      auto *link = static_cast<cAtomLinkView3D *>(found);
      if (!link) {
        link = new cAtomLinkView3D;
        aux.Prepend(link);
      }
      aux.modified = true;
      // The link keeps a shortened name, while the scene is looked up by the full name from the
      // row.
      link->SetName(mdlt::Utf8FirstCharacters(name, 31).c_str(), false);
      // Calling an empty std::function would throw, so without a finder the link gets a default
      // handle.
      link->Link(findScene ? findScene(name.c_str()) : cSceneHandle());
    }
    // Only links to other 3D pages that exist stay; nothing stays selected.
    for (cAtom *a = aux.First(); a;) {
      cAtom *next = a->next;
      if (IsLinkView(a) && !LinksAnotherPage(a->Name() ? a->Name() : ""))
        DeleteChild(aux, a);
      else
        a->Select(false);
      a = next;
    }
    ++AtomSerialCounter;
    aux.modified = true;
    EndDialog(IDOK);
  }

private:
  // The first tab with a matching name decides: a flat page, the active page or an unknown name
  // gives false, and OnOK then deletes the link.
  bool LinksAnotherPage(std::string_view name) const
  {
    if (SameLinkName(name, active))
      return false;
    for (const cPageTab &tab : tabs)
      if (SameLinkName(mdlt::Utf8FirstCharacters(tab.name, kPageNameChars), name))
        return tab.is3D;
    return false;
  }

  cAtomList &aux;
  std::string active;
  const std::vector<cPageTab> &tabs;
  const std::function<cSceneHandle(const char *)> &findScene;
  HWND list = nullptr;
};

} // namespace

bool RunLinkViewDialog(HWND owner, cAtomList &auxList, const std::string &activePage, const std::vector<cPageTab> &tabs,
                       const std::function<cSceneHandle(const char *name)> &findScene)
{
  // The dialog's template has to be available before DoModal asks for it.
  EnsureEditResources();
  cDlgLinkView dialog(auxList, activePage, tabs, findScene);
  return dialog.DoModal(kLinkViewDialog, owner) == IDOK;
}
