// The library browser: the objects of one library of a dimension, filtered by category or name,
// handed to a script (modal), to the owner page (modeless, and the pane docked beside the page),
// or deleted (the delete form).
#pragma once

#include "LibraryCategories.h"
#include "LibraryObjectList.h"
#include "LibraryThumbnails.h"
#include "WinPaint.h"
#include "cListD_Prev.h"
#include "cDB.h"
#include "cDlg.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class cAtom;
class cDIBDC;
class cPBuffer;
class cLibraryPreview;

// The object list's wrapper: the right button and the drag out of cListD_Prev, and the Return key
// in the list handed to `returnKey` (true: taken). The pane, a child window whose keys no dialog
// sees, delivers with it as its OK does.
class cBrowserList : public cListD_Prev {
public:
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::function<bool()> returnKey;
};

class cDlgLoadArchive : public cDlg {
public:
  explicit cDlgLoadArchive(bool is3D);
  ~cDlgLoadArchive() override;

  const char *GetClassName() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnContextMenu(HWND clicked, int x, int y) override;
  int GetHelpId() override { return 40070; }
  // F1 and the caption's help button: the help of the command that opens the form (GetHelpId),
  // shown by the main window as it shows a command's help.
  bool OnHelp(HELPINFO *info) override;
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
  bool Is3D() const { return is3D; }
  const cLibraryFilter &Filter() const { return filter; }
  std::string SelectedObject();
  // The live preview page of the selected object (its window replaces the placeholder).
  cLibraryPreview &Preview() { return *preview; }
  // Chooses a category menu identifier as the category menu does (1 or not found: no filter).
  void ChooseCategory(const cCategoryMenu &menu, int id);
  // The name filter: an empty pattern removes it.
  void SetNamePattern(const std::string &typed);
  // Lists the library's objects under the filter; a category the database refuses lists nothing,
  // and is told in one box when `tellRefusal` (the command that chose it).
  void BuildObjectListQuery(bool tellRefusal = false);
  // Fills the object list with `count` names, name i being `text(i)` (asked for when the list first
  // needs it), and selects the first.
  void FillObjectList(HWND list, int count, std::function<std::string(int)> text);
  // An archive-menu command (40071 alias, 40072 rename, 40185) on the selected object; after a
  // rebuild the list selects the object (a renamed one under its new name).
  void RunArchiveCommand(int id);
  // Selects the item of that exact text (false when there is none) and shows it.
  bool SelectObject(const std::string &name);
  // An item of the options menu (40218, 40267, 40219, 40240, 40221) as if chosen.
  void RunOption(int id);

  // The picture of the last thumbnail drawn (null before the first).
  const cDIBDC *Thumbnail() const { return picture.get(); }

  // The thumbnails of the default renderer are kept for the session (every opening of every
  // browser), by dimension, library, Ref, picture size and the version of the row (its stored
  // value): an opening again draws a kept picture, after reading the row's value only, and an
  // object that changed is drawn again. An object that does not read is kept as such: its
  // placeholder is drawn without reading it once more. Rows whose reading read other rows (their
  // links) are kept for the opening only, as their picture also follows those rows.
  struct cThumbnailWork {
    uint64_t objectsRead = 0;      // row values turned into elements for a thumbnail
    uint64_t picturesRendered = 0; // thumbnails drawn by the renderer
    uint64_t itemsDrawn = 0;       // list items drawn by the form (not copied from a kept drawing)
  };
  static cThumbnailWork &ThumbnailWork();
  // Forgets every kept thumbnail, drawn item and object list kept for the session (an opening
  // lists a library's objects without reading them again while the database stays unchanged).
  static void ForgetKeptThumbnails();

  cAtom *result = nullptr; // loaded by OK of the modal form; owned by the caller afterwards

protected:
  void OnLibraryChanged();
  void ShowCategoryMenu(int x, int y);
  void AskNamePattern();
  void ShowOptionsMenu();
  void DeleteSelected(bool ask);
  // The selected object into the info field and the preview page (painted at once, or with
  // `paintNow` false by its next paint).
  void UpdateInfo(bool paintNow = true);
  void PlacePreview();
  // A new preview page over the current one's window, its context kept (the state of a first
  // opening's preview).
  void RemakePreview();
  void MakePreviewPage();
  void ShowPreviewPage();
  // At the form's end: the context the next opening's preview asks for made ahead; with its
  // framebuffer when the form goes (a form kept hidden keeps its preview's for its next showing).
  void MakeContextsForNextOpening(bool withFramebuffer);
  // At the form's start: the preview's context (its framebuffer too) and `others` more made ahead.
  void MakePreviewContextAhead(int others);
  void DrawItem(const DRAWITEMSTRUCT &draw);
  // The thumbnail of an element into `picture` through the pixel buffer (TECHNO_MASK 0x100); the
  // caller's context comes back.
  // The item picture at `size` (none when it cannot be made).
  void EnsurePicture(int size);
  bool RenderThroughBuffer(cAtom &element);
  // The default renderer: the pictures of the item `index` and of the items after it that have
  // none yet (the rest of the visible part of the list for the first pictures of a list, else up
  // to a cache's worth; while scrolling back, of those before it, up to half a cache's worth), all
  // drawn in one off-screen pass, at `size` x `size`.
  void RenderPictures(HWND list, int index, int size);
  // Empties the cache of loaded objects and the drawn pictures.
  void ClearCaches();
  // The modeless and pane forms: query, load, deliver to the owner page (WM_USER+103).
  bool Deliver(int flags);

  bool is3D;
  bool thumbnails = true;
  bool colourFlag = false; // 3D: the preview renders in style 0 (else 6)
  std::unique_ptr<cLibraryPreview> preview;
  int deliveryFlags = 0;
  WPARAM listFills = 0; // the fillings of the object list so far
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
  // Pictures the default renderer drew (or took from the kept ones) and their dimension lines,
  // by library and Ref (case-blind), oldest first, at most a cache's worth; emptied with the cache
  // and when the list is rebuilt. `unreadable`: the object is missing or does not read (its
  // placeholder is drawn); no entry: its picture could not be drawn.
  struct cDrawnPicture {
    std::string library, ref; // folded case
    std::shared_ptr<cDIBDC> picture;
    std::vector<std::string> lines;
    bool unreadable = false;
  };
  std::list<cDrawnPicture> drawnPictures;
  // The entries of drawnPictures by their folded library and Ref (see DrawnPictureKey).
  std::unordered_map<std::string, std::list<cDrawnPicture>::iterator> drawnPictureIndex;
  // The browser's library folded, and the name it was folded from.
  mutable std::string libraryFoldedFrom, libraryFolded;
  const std::string &FoldedLibrary() const;
  const cDrawnPicture *FindDrawnPicture(const std::string &ref) const;
  const cDrawnPicture *FindFoldedDrawnPicture(const std::string &foldedRef) const;
  void KeepDrawnPicture(cDrawnPicture entry);
  void ClearDrawnPictures();
  // The items drawn with their pictures, as drawn (by dimension, library and name, with their
  // state, size and the picture they show), for the session: an item drawn again, in this list or
  // the next opening's, is copied at once while its picture stays the same kept picture.
  class cDrawnItems;
  static cDrawnItems &DrawnItems();
  cBrowserList listWrapper; // the object list's right button, drag out and Return
};

// Where the modeless form's controls go for a client size: one column, or two (the list left,
// 22 units wide, the info field and the preview right) when the width passes 3/5 of the height
// and ten widths of a vertical scroll bar; Mode, OK and close under the preview, a third each.
struct cBrowserLayout {
  struct cBox {
    int x = 0, y = 0, width = 0, height = 0;
  };
  bool twoColumns = false;
  cBox combo, category, list, info, preview, mode, ok, close;
};
cBrowserLayout LibraryBrowserLayout(int width, int height, int margin, int unit, int rowHeight, int buttonHeight,
                                    int scrollWidth);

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

  // The form's closing kept hidden: what its destruction does at its end (its place saved, its
  // library stored, its caches emptied, the next preview's context asked ahead), then hidden.
  void CloseHidden();
  // A form closed hidden shown again as a new opening shows it (its preview page made anew, the
  // first item selected at the top, its stored place, the list focused), when nothing it shows
  // has changed since it closed: the same database unchanged, the same tables, library, settings
  // and options, for the same owner page. False (still hidden) otherwise: the caller makes a new
  // form.
  bool ShowAgain(HWND page);

  int toggleCommand = 40070; // the owner's command that opens and closes this form (40179: the pane)

protected:
  // What an opening reads that a form closed hidden shows as it read it.
  struct cOpeningState {
    cDB *db = nullptr;
    bool stamped = false;
    cDB::cChangeStamp stamp;
    std::vector<std::string> tables;
    std::string current, column;
    bool thumbnails = true, colour = false, attraction = false;
    uint32_t technoMask = 0;
    bool operator==(const cOpeningState &) const = default;
  };
  cOpeningState OpeningState();
  // The closing's steps: the next preview's context asked ahead, the place saved, the library
  // stored, the caches emptied. `kept`: the form stays, hidden.
  void RunClosingSteps(bool kept);
  cOpeningState closedState;
  bool closedHidden = false;
  bool openedThumbnails = true; // the list's item height follows it from its opening

  bool sizeGrip = true; // the floating form has one; the pane does not
  int minWidth = 0, minHeight = 0;
  int layoutUnit = 0; // twice the left margin of the library combo
};

// The pane beside a page (dialog 272 inside the page's container 271 of its library slot): the
// modeless form that shows its filter in static 1428, has no frame of its own, draws a left edge
// line, is the current modeless dialog while its list has the focus, and whose close button does
// nothing (the page's 40179 closes the pane). The page keeps the object; each opening makes a new
// window of it for its owner page.
class cDlgLoadArchiveChild : public cDlgLoadArchiveModeless {
public:
  cDlgLoadArchiveChild(bool is3D, HWND page);
  const char *GetClassName() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  void OnCancel() override {}
  bool OnInitDialog(HWND focus) override;
  void UpdateTitle() override;
  // The page the next window delivers to (its destruction forgets it).
  void SetOwnerPage(HWND page) { ownerPage = page; }
  HWND OwnerPage() const { return ownerPage; }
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
