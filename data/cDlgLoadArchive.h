// The library browser: the objects of one library of a dimension, filtered by category or name,
// handed to a script (modal), to the owner page (modeless), or deleted (the delete form).
#pragma once

#include "LibraryCategories.h"
#include "LibraryObjectList.h"
#include "LibraryThumbnails.h"
#include "WinPaint.h"
#include "cListD_Prev.h"
#include "cDlg.h"

#include <memory>
#include <string>

class cAtom;
class cDIBDC;
class cPBuffer;

class cDlgLoadArchive : public cDlg {
public:
  explicit cDlgLoadArchive(bool is3D);
  ~cDlgLoadArchive() override;

  const char *GetClassName() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnContextMenu(HWND clicked, int x, int y) override;
  int GetHelpId() override { return 40070; }
  void OnOK() override;
  void OnCancel() override;
  bool OnInitDialog(HWND focus) override;

  // Writes CURRENT_LIBRARY_<n>D when a library is chosen; true.
  bool StoreCurrentLibrary();
  virtual bool PreviewAllowed() { return true; }
  std::string ReadCurrentLibrary();
  virtual void UpdateTitle();

  // Runs the modal form (dialog 174); the loaded element (the caller owns it) or null.
  static cAtom *Run(bool is3D, HWND owner);

  // What the browser shows and filters (tests read them).
  std::string Library() const { return library; }
  const cLibraryFilter &Filter() const { return filter; }
  std::string SelectedObject();
  // Chooses a category menu identifier as the category menu does (1 or not found: no filter).
  void ChooseCategory(const cCategoryMenu &menu, int id);
  // The name filter: an empty pattern removes it.
  void SetNamePattern(const std::string &typed);
  void BuildObjectList();

  cAtom *result = nullptr; // loaded by OK of the modal form; owned by the caller afterwards

protected:
  void OnLibraryChanged();
  void ShowCategoryMenu(int x, int y);
  void AskNamePattern();
  void ShowOptionsMenu();
  void DeleteSelected(bool ask);
  void UpdateInfo();
  void DrawItem(const DRAWITEMSTRUCT &draw);
  // The modeless and pane forms: query, load, deliver to the owner page (WM_USER+103).
  bool Deliver(int flags);

  bool is3D;
  bool thumbnails = true;
  int deliveryFlags = 0;
  std::string library;
  cLibraryFilter filter;
  cLibraryPreviewCache cache;
  HWND ownerPage = nullptr;
  int ownerCommand = 40070; // the owner page's command that closes and reopens this browser
  // The thumbnail picture (4b x 4b) of the object it shows, and the off-screen buffer it is
  // rendered through; made by the first thumbnail, kept while the size stays.
  std::unique_ptr<cDIBDC> picture;
  std::unique_ptr<cPBuffer> buffer;
  std::string pictureLibrary, pictureRef;
  cListD_Prev listWrapper; // the object list's right button and drag out
};

// The modeless, resizable form (dialog 229) of a page's command 40070.
class cDlgLoadArchiveModeless : public cDlgLoadArchive {
public:
  cDlgLoadArchiveModeless(bool is3D, HWND page);
  const char *GetClassName() override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  void OnActivate(int state, HWND other, bool minimised) override;
  void OnOK() override;
  void OnCancel() override;
  bool OnInitDialog(HWND focus) override;

  int toggleCommand = 40070; // the owner's command that opens and closes this form (40179: the pane)

private:
  int minWidth = 0, minHeight = 0;
};

// The delete form (dialog 174 with OK "Supprimer") of a page's command 40113.
class cDlgDeleteArchive : public cDlgLoadArchive {
public:
  using cDlgLoadArchive::cDlgLoadArchive;
  int GetHelpId() override { return 40113; }
  void OnOK() override;
  void OnCancel() override;
  bool OnInitDialog(HWND focus) override;
};

// Draws the list item text band of the browser (text and colours of an item).
inline constexpr int kLibraryListId = 1162;
inline constexpr int kLibraryComboId = 1160;
