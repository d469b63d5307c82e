// The texture chooser of the material dialog: the texture folder's tree beside the thumbnails of
// the selected folder's pictures, and the "LISTBOX_TEX3D" control that hosts the same thumbnail
// list. Thumbnails are decoded at the size they are drawn (JPEG pictures by libjpeg's scaled
// decoding), only when their cell is first drawn, and kept while the list shows them.
#pragma once

#include "TreeCtrl.h"
#include "cDlg.h"

#include "WinGdi.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kTextureChooserDialog = 245;
inline constexpr int kTextureTreeId = 1100, kTextureListId = 1060, kTextureExpandAllId = 1232;
inline constexpr const char *kTextureListBoxClass = "LISTBOX_TEX3D";
inline constexpr int kTextureListBoxChildId = 240;
// Pictures that declare more pixels than this get no thumbnail (checked before decoding).
inline constexpr uint64_t kMaxThumbnailSourcePixels = 1ull << 26;
// The message of a missing texture folder, or of a file outside any "TEXTURE" folder.
inline constexpr int kNoTextureFolderString = 40031;

// Adds the texture dialogs' resources (their dialogs and strings) once.
void EnsureTextureResources();

// Whether a file is listed: its upper-cased extension and a blank occur in ".JPG .BMP .GIF .TEX ".
bool IsTextureListFile(std::string_view fileName);
// A list item: "<file>|<tree path>/<file>".
std::string TextureListItem(const std::string &fileName, const std::string &treePath);
// The list items of the folder at `treePath` ("TEXTURES" and the folders below, '/' separators):
// the listed files of the texture folder's sub-folder (hidden files left out). Unsorted.
std::vector<std::string> TextureListItems(const std::string &treePath);
// The texture name OK takes from the dialog title (a tree path with a file): the part after the
// first '/' (or the whole title) when it is longer than 4 characters with '.' four before its end;
// empty otherwise (OK then only beeps).
std::string TextureNameOfTitle(const std::string &title);

// A thumbnail ready to draw: a colour swatch (a description without picture) or pixels already at
// about the size they are drawn.
struct cTextureThumbnail {
  bool swatch = false;
  COLORREF colour = 0;
  int width = 0, height = 0;     // the drawn size in pixels
  int dibWidth = 0, dibHeight = 0;
  std::vector<uint8_t> dib;      // 24-bit rows, bottom-up, padded to 4 bytes
  bool Empty() const { return !swatch && dib.empty(); }
};
// The thumbnail of an item path ("TEXTURES/…"; the text after '|') for a picture cell of `side`
// pixels. Empty for names that leave the texture folder, unreadable files, files over 20 MB and
// pictures over kMaxThumbnailSourcePixels; never shows a message.
cTextureThumbnail MakeTextureThumbnail(const std::string &itemPath, int side);

// Thumbnails by item path, made when first drawn.
class cThumbnailCache {
public:
  const cTextureThumbnail &Get(const std::string &itemPath, int side);
  void Clear() { thumbnails.clear(); }
  size_t Size() const { return thumbnails.size(); }

private:
  std::map<std::string, std::shared_ptr<cTextureThumbnail>> thumbnails;
};

// The cell side of a thumbnail list: 8 times the height of "A" in the list's font, less 16.
int TextureListCellSide(HWND list);
// Draws an item of a thumbnail list: background RGB(231, 238, 239), the name in the top eighth,
// an edge around the cell and (when `whole`) the thumbnail centred below the name, framed; a
// selected item is drawn inverted.
void DrawTextureListItem(HDC dc, const RECT &cell, const std::string &itemText, bool selected, bool whole,
                         cThumbnailCache &cache);

class cDlgChooseTexture2 : public cDlg {
public:
  const char *GetClassName() override { return "LoadTexture3D"; }
  // Runs the dialog from `name` (relative to the texture folder); true on OK with the chosen name.
  bool Run(HWND owner, std::string &name);

  bool OnInitDialog(HWND focus) override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(int id, NMHDR *header) override;
  bool OnSize(int type, int width, int height) override;
  bool OnDestroy() override;
  void OnOK() override;

  const cThumbnailCache &Thumbnails() const { return cache; }

private:
  void FillList(HTREEITEM item);
  void ExpandAll(bool expand);
  void Layout(int width, int height);

  int minWidth = 0, minHeight = 0;
  HTREEITEM filled = nullptr; // the folder the list shows
  std::string name; // at most 259 characters
  cTreeCtrl tree;
  cThumbnailCache cache;
};

// "&Motif Bmp.." without the file dialog setting: the tree-and-thumbnail chooser; the name chosen
// (relative to the texture folder), or empty when it was not OK.
std::string ChooseTextureFromTree(HWND owner, const std::string &current);

// Registers the window class "LISTBOX_TEX3D" (once).
void RegisterTextureListBoxClass();
