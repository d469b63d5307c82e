// The tree-and-thumbnail texture chooser and the thumbnail list control.
#include "TextureChooserDialog.h"

#include "MessageBoxes.h"
#include "PictureFile.h"
#include "ResourceCatalogue.h"
#include "TexFile.h"
#include "cColor3D.h"
#include "cRegistry.h"
#include "cStockTexture.h"

#include "JpegCodec.h"
#include "WinPaint.h"
#include "WinWindow.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <system_error>

// Lets the user pick a texture file from a folder tree and a list of thumbnails, and draws the
// same thumbnails for a list control of its own. Selecting a tree folder refills the list with
// "file|path" items; selecting an item puts its path in the window title, and OK reads the choice
// back from that title. Painting goes from the owner-draw messages through a cache that decodes a
// picture on its first draw. The dialog empties its cache at each refill, while the control's
// caches are held per window and go when the window is destroyed. The resources have to be added
// before the dialog runs.
std::string_view TextureResourceText();

void EnsureTextureResources()
{
  // The initialiser of a local static runs on the first call only, so every caller may ask for the
  // resources without adding them twice.
  static const bool added = [] {
    mdlt::win::AddResourceText(TextureResourceText(), "dialogs/resources/texture.res");
    return true;
  }();
  (void)added;
}

namespace {

namespace fs = std::filesystem;

// MakeTextureThumbnail has the same colour written out in blue, green, red order for transparent
// pixels; the two must change together, or transparent pictures show a differing box in their
// cell.
constexpr COLORREF kCellBackground = RGB(231, 238, 239);
// The text of the tree's root item and so the first part of every tree path. It is a label, not a
// folder on the disk: FolderPartOf cuts it off before a path is looked up.
constexpr const char *kRootText = "TEXTURES";


std::string Upper(std::string text)
{
  // The cast keeps characters above 127 from reaching toupper as negative values, for which its
  // behaviour is undefined.
  for (char &c : text)
    c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The item path of a list item: the text after '|'.
std::string ItemPathOf(const std::string &itemText)
{
  // "oak.jpg|TEXTURES/wood/oak.jpg" gives "TEXTURES/wood/oak.jpg"; a text without a bar gives an
  // empty path.
  const size_t bar = itemText.find('|');
  return bar == std::string::npos ? std::string() : itemText.substr(bar + 1);
}

// The name relative to the texture folder of a tree path: the part after its first '/'.
std::string FolderPartOf(const std::string &treePath)
{
  // "TEXTURES/wood/oak.jpg" gives "wood/oak.jpg". The bare root "TEXTURES" has no '/' and gives an
  // empty string, which TextureListItems takes as the texture folder itself.
  const size_t slash = treePath.find('/');
  return slash == std::string::npos ? std::string() : treePath.substr(slash + 1);
}

// Whether the picture bytes declare more pixels than a thumbnail is made from. JPEG headers are
// read here; the other readers check the declared size themselves before allocating.
bool DeclaresTooManyPixels(const std::vector<uint8_t> &bytes)
{
  // Without the JPEG start bytes FF D8 the answer is false, and the limit is left to the decoder
  // of the format.
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return false;
  const std::optional<mdlt::cJpegHeader> header = mdlt::ReadJpegHeader(bytes.data(), bytes.size());
  // A JPEG whose header cannot be read is refused like one that is too large. The product is taken
  // in 64 bits so that it cannot wrap; 8192 x 8192 is exactly the limit and still passes.
  return !header || uint64_t(header->width) * uint64_t(header->height) > kMaxThumbnailSourcePixels;
}

LRESULT TextureListBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace

// ---- Items -------------------------------------------------------------------------------------

bool IsTextureListFile(std::string_view fileName)
{
  // A name with no dot, or with its only dot in front as in ".jpg", has no extension here and is
  // not listed.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return false;
  // The blank closes the extension, so a shorter one cannot match as a part: ".jp" becomes ".JP ",
  // which does not occur in the list, while ".jpg" becomes ".JPG ", which does.
  const std::string key = Upper(std::string(fileName.substr(dot))) + " ";
  return std::string_view(".JPG .BMP .GIF .TEX ").find(key) != std::string_view::npos;
}

// The file name stands first so that the list can be searched by it as a prefix. Windows allows no
// '|' in file names, so the first bar is a certain border between the two parts.
std::string TextureListItem(const std::string &fileName, const std::string &treePath)
{
  return fileName + "|" + treePath + "/" + fileName;
}

std::vector<std::string> TextureListItems(const std::string &treePath)
{
  std::vector<std::string> items;
  const std::string sub = FolderPartOf(treePath);
  std::optional<std::string> folder;
  if (sub.empty())
    folder = TextureFolder();
  else
    folder = TextureFolderPath(sub);
  // No usable folder means an empty list, not a message.
  if (!folder || folder->empty())
    return items;
  std::error_code error;
  // The error_code forms keep an unreadable folder from throwing: a failed open gives no items,
  // and a failure on the way ends the loop with the items found so far.
  for (fs::directory_iterator it(*folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code kind;
    if (!it->is_regular_file(kind))
      continue;
    const std::string file = it->path().filename().string();
    if (file.empty() || file[0] == '.' || !IsTextureListFile(file))
      continue; // hidden
    items.push_back(TextureListItem(file, treePath));
  }
  return items;
}

// "TEXTURES/wood/oak.jpg" gives "wood/oak.jpg". A title that shows only a folder, such as
// "TEXTURES/wood", leaves "wood", which is too short, so OK has nothing to take. The length tests
// also keep the index four before the end within the string.
std::string TextureNameOfTitle(const std::string &title)
{
  const std::string shown = mdlt::Utf8FirstCharacters(title, 260);
  if (shown.size() <= 4)
    return {};
  const size_t slash = shown.find('/');
  const std::string name = slash == std::string::npos ? shown : shown.substr(slash + 1);
  if (name.size() <= 4 || name[name.size() - 4] != '.')
    return {};
  return name;
}

// ---- Thumbnails --------------------------------------------------------------------------------

cTextureThumbnail MakeTextureThumbnail(const std::string &itemPath, int side)
{
  cTextureThumbnail out;
  if (side < 1)
    return out;
  std::string name = FolderPartOf(itemPath);
  // A description is replaced by the picture it names, which then takes the normal way below. With
  // no picture name of at least five characters, the length of "a.bmp", its colour becomes a
  // swatch instead.
  if (IsTextureDescriptionName(name)) {
    const std::optional<std::string> image = DescriptionImageName(name);
    if (!image || image->size() < 5) {
      const std::optional<std::string> path = TextureFolderPath(name);
      if (!path)
        return out;
      cColor3D colour;
      colour.r = colour.g = colour.b = 255; // a missing key counts as 1
      ReadTexFile(colour, *path, false);
      out.swatch = true;
      out.colour = RGB(colour.r, colour.g, colour.b);
      return out;
    }
    name = *image;
  }
  const std::optional<std::string> path = TextureFolderPath(name);
  if (!path)
    return out;
  const std::optional<std::vector<uint8_t>> bytes = ReadImageFileBytes(*path, 8, kMaxPictureFileBytes);
  if (!bytes || DeclaresTooManyPixels(*bytes))
    return out;
  // Decoded no larger than the cell needs: a JPEG at the smallest of libjpeg's scales that fills it.
  const cPictureFit fit = [side](int w, int h, int &fw, int &fh) {
    // The smaller ratio makes both sides fit, and the cap of 1 keeps the decoder from enlarging.
    // With a side of 100, 400 x 200 gives min(1, 100/200, 100/400) = 0.25 and so 100 x 50.
    const double scale = std::min(1.0, std::min(double(side) / std::max(h, 1), double(side) / std::max(w, 1)));
    fw = std::max(1, int(std::ceil(w * scale)));
    fh = std::max(1, int(std::ceil(h * scale)));
  };
  const std::unique_ptr<cPicture> picture = DecodePictureBytes(bytes->data(), bytes->size(), fit);
  if (!picture || picture->width < 1 || picture->height < 1)
    return out;
  // The size on the device: the physical size at 96 dots per inch when the picture gives one.
  const double width = picture->widthHimetric > 0 ? picture->widthHimetric * 96.0 / 2540.0 : picture->width;
  const double height = picture->heightHimetric > 0 ? picture->heightHimetric * 96.0 / 2540.0 : picture->height;
  // There is no cap of 1 here, so small pictures are drawn enlarged: 20 x 10 with a side of 100
  // gives a scale of 5 and 100 x 50. The clamps keep a very narrow picture at least one pixel wide
  // and rounding within the cell.
  const double scale = std::min(side / std::max(height, 1.0), side / std::max(width, 1.0));
  out.width = std::clamp(int(width * scale), 1, side);
  out.height = std::clamp(int(height * scale), 1, side);
  const int pw = picture->PixelWidth(), ph = picture->PixelHeight();
  // Rows of a DIB start on 4-byte borders: 5 pixels take 15 bytes, and (15 + 3) rounded down to a
  // multiple of 4 gives 16.
  const size_t stride = (size_t(pw) * 3 + 3) & ~size_t(3);
  out.dibWidth = pw;
  out.dibHeight = ph;
  out.dib.assign(stride * size_t(ph), 0);
  for (int y = 0; y < ph; ++y) {
    const uint8_t *src = picture->bgra.data() + size_t(y) * size_t(pw) * 4;
    // The source rows run from the top and the DIB rows from the bottom, so row 0 is written as
    // the last one.
    uint8_t *dst = out.dib.data() + size_t(ph - 1 - y) * stride;
    for (int x = 0; x < pw; ++x) {
      // Transparent pixels over the cell's background.
      const int a = src[4 * x + 3];
      // Blue, green, red, the byte order of both buffers. A black pixel with alpha 128 gets 239 *
      // 127 / 255 = 119 as its blue.
      const int back[3] = {239, 238, 231};
      for (int c = 0; c < 3; ++c)
        dst[3 * x + c] = uint8_t((src[4 * x + c] * a + back[c] * (255 - a)) / 255);
    }
  }
  return out;
}

// The key is the path alone: `side` counts only when the thumbnail is first made, and later calls
// get the stored one whatever side they pass. Empty results are stored too, so an unreadable file
// is not tried again at each paint. The reference holds until Clear.
const cTextureThumbnail &cThumbnailCache::Get(const std::string &itemPath, int side)
{
  std::shared_ptr<cTextureThumbnail> &slot = thumbnails[itemPath];
  if (!slot)
    slot = std::make_shared<cTextureThumbnail>(MakeTextureThumbnail(itemPath, side));
  return *slot;
}

int TextureListCellSide(HWND list)
{
  // The text is measured in a memory DC, so nothing is painted. The list's font must be selected
  // for the measure and put back before the DC is deleted; a list without a font is measured in
  // the DC's default one.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0));
  HFONT previous = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32(dc, "A", 1, &size);
  if (previous)
    SelectObject(dc, previous);
  DeleteDC(dc);
  // A height of 16 gives 8 * 16 - 16 = 112; heights below 6 end at the floor of 32, which leaves
  // room for a name and a picture.
  return std::max(8 * int(size.cy) - 16, 32);
}

void DrawTextureListItem(HDC dc, const RECT &cell, const std::string &itemText, bool selected, bool whole,
                         cThumbnailCache &cache)
{
  const int width = cell.right - cell.left, height = cell.bottom - cell.top;
  if (width <= 0 || height <= 0)
    return;
  // Flips the three colour bytes and masks off the top one, which a COLORREF keeps at zero:
  // RGB(231, 238, 239) becomes RGB(24, 17, 16).
  auto invert = [selected](COLORREF c) { return selected ? (~c & 0xFFFFFF) : c; };
  HBRUSH back = CreateSolidBrush(invert(kCellBackground));
  FillRect(dc, &cell, back);
  DeleteObject(back);
  const int band = std::max(height / 8, 1);
  // In a text without '|' the search gives npos, and the whole text is shown as the name.
  const std::string fileName = itemText.substr(0, itemText.find('|'));
  RECT nameBox{cell.left + 2, cell.top, cell.right - 2, cell.top + band + 2};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, invert(RGB(0, 0, 0)));
  DrawText(dc, fileName.c_str(), -1, &nameBox, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  HBRUSH edge = CreateSolidBrush(invert(RGB(128, 128, 128)));
  FrameRect(dc, &cell, edge);
  if (whole) {
    // A cell 112 high has a band of 14 and a picture side of 94. The picture starts 16 below the
    // top and ends at 110 at most, so its frame, one pixel further out, stays inside the cell's
    // edge.
    const int side = height - band - 4;
    const cTextureThumbnail &thumb = cache.Get(ItemPathOf(itemText), side);
    if (thumb.swatch) {
      RECT box{cell.left + 1, cell.top + band + 2, cell.right - 1, cell.bottom - 1};
      HBRUSH fill = CreateSolidBrush(invert(thumb.colour));
      FillRect(dc, &box, fill);
      DeleteObject(fill);
    } else if (!thumb.dib.empty()) {
      const int x = cell.left + (width - thumb.width) / 2, y = cell.top + band + 2;
      BITMAPINFOHEADER info;
      info.biWidth = thumb.dibWidth;
      info.biHeight = thumb.dibHeight;
      std::vector<uint8_t> inverted;
      const uint8_t *bits = thumb.dib.data();
      // The inversion works on a copy because the cached pixels are needed unchanged once the item
      // is no longer selected. Transparent places already hold the cell colour, so they turn into
      // the inverted cell colour as well.
      if (selected) {
        inverted = thumb.dib;
        for (uint8_t &b : inverted)
          b = uint8_t(255 - b);
        bits = inverted.data();
      }
      // HALFTONE averages the source pixels when the decoded picture is shrunk further, where the
      // default mode would drop rows and columns.
      SetStretchBltMode(dc, HALFTONE);
      StretchDIBits(dc, x, y, thumb.width, thumb.height, 0, 0, thumb.dibWidth, thumb.dibHeight, bits, &info, 0,
                    SRCCOPY);
      RECT frame{x - 1, y - 1, x + thumb.width + 1, y + thumb.height + 1};
      FrameRect(dc, &frame, edge);
    }
  }
  // The brush is released only here because both the cell's edge and the picture's frame are drawn
  // with it.
  DeleteObject(edge);
}

// ---- The chooser ------------------------------------------------------------------------------

namespace {

HTREEITEM NextItem(HWND tree, UINT relation, HTREEITEM item)
{
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

// Uses the same measure as the column width set on the list, which keeps the cells square.
void MeasureThumbnailItem(HWND list, MEASUREITEMSTRUCT *measure)
{
  const int side = TextureListCellSide(list);
  measure->itemWidth = UINT(side);
  measure->itemHeight = UINT(side);
}

void DrawThumbnailItem(const DRAWITEMSTRUCT *draw, cThumbnailCache &cache)
{
  // An empty list with the focus asks for item -1 to be drawn; there is no text to fetch for it.
  if (int(draw->itemID) < 0)
    return;
  const LRESULT length = SendMessage(draw->hwndItem, LB_GETTEXTLEN, draw->itemID, 0);
  if (length < 0)
    return;
  // LB_GETTEXT writes a closing zero after the text, hence the extra byte, which the resize below
  // takes off again.
  std::string text(size_t(length) + 1, '\0');
  SendMessage(draw->hwndItem, LB_GETTEXT, draw->itemID, reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(length));
  DrawTextureListItem(draw->hDC, draw->rcItem, text, draw->itemState & ODS_SELECTED,
                      draw->itemAction & ODA_DRAWENTIRE, cache);
}

} // namespace

// `name` carries the choice in both directions: it is set before DoModal because OnInitDialog
// selects from it, and OnOK replaces it. `chosen` stays as it was unless the dialog ended with OK.
bool cDlgChooseTexture2::Run(HWND owner, std::string &chosen)
{
  EnsureTextureResources();
  name = chosen.substr(0, 259);
  if (DoModal(kTextureChooserDialog, owner) != IDOK)
    return false;
  chosen = name;
  return true;
}

bool cDlgChooseTexture2::OnInitDialog(HWND)
{
  CenterOnParent(this);
  RECT box{};
  GetWindowRect(hWnd, &box);
  // The size is taken before SaveRestoreWinRect below can change it, so the dialog's initial size
  // becomes the smallest one. A minWidth above zero also switches on the layout in OnSize.
  minWidth = box.right - box.left;
  minHeight = box.bottom - box.top;
  tree.hWnd = GetDlgItem(hWnd, kTextureTreeId);
  HWND list = GetDlgItem(hWnd, kTextureListId);
  SendMessage(list, LB_SETCOLUMNWIDTH, WPARAM(TextureListCellSide(list)), 0);

  TVINSERTSTRUCT insert;
  insert.hParent = TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<char *>(kRootText);
  const auto root = reinterpret_cast<HTREEITEM>(SendMessage(tree.hWnd, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
  std::error_code error;
  const std::string folder = TextureFolder();
  // Without a texture folder the message is shown and the dialog still opens, with the root as its
  // only item.
  if (folder.empty() || !fs::is_directory(folder, error))
    myError(kNoTextureFolderString);
  else
    tree.FillFolders(nullptr, root, folder);
  // Comes after the filling because an item without children does not expand.
  SendMessage(tree.hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));

  // The folder of the starting name selected, and its file in the list.
  const std::string start = std::string(kRootText) + "/" + name;
  const std::string rest = name;
  // The same test as in TextureNameOfTitle, so an empty name or a folder selects nothing.
  // "wood/oak.jpg" leads to the tree path "TEXTURES/wood" and a search for "oak.jpg|".
  if (rest.size() > 4 && rest[rest.size() - 4] == '.') {
    const size_t slash = start.rfind('/');
    std::string buffer;
    if (HTREEITEM item = tree.SelectPath(root, start.substr(0, slash).c_str(), buffer, 0, true)) {
      // Selecting the item may already have filled the list through OnNotify; a second filling
      // would only repeat the folder scan.
      if (filled != item)
        FillList(item);
      // LB_FINDSTRING compares beginnings only; with the bar included, "oak.jpg" cannot stop at
      // "oak.jpg.bmp".
      const std::string prefix = start.substr(slash + 1) + "|";
      const LRESULT found = SendMessage(list, LB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(prefix.c_str()));
      if (found >= 0) {
        SendMessage(list, LB_SETCURSEL, WPARAM(found), 0);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the title has to be set here for OnOK to find
        // the file in it.
        SetWindowText(hWnd, start.c_str());
        SetFocus(list);
      }
    }
  }
  // The tree opens expanded unless the read puts a zero in this byte.
  uint8_t expanded = 1;
  RegReadBinary("DLG_TEXTURE_ARBO", &expanded, 1);
  if (expanded) {
    ExpandAll(true);
    CheckDlgButton(hWnd, kTextureExpandAllId, BST_CHECKED);
  }
  SaveRestoreWinRect(false, true);
  return true;
}

// `filled` is set first and lets OnNotify and OnInitDialog skip a folder already shown. The title
// takes the folder's path, which drops an earlier file choice, and the cache is emptied because
// its thumbnails belong to the items just removed.
void cDlgChooseTexture2::FillList(HTREEITEM item)
{
  filled = item;
  std::string path;
  if (!tree.GetItemPath(item, path, true))
    return;
  SetWindowText(hWnd, path.c_str());
  HWND list = GetDlgItem(hWnd, kTextureListId);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  cache.Clear();
  for (const std::string &text : TextureListItems(path))
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void cDlgChooseTexture2::ExpandAll(bool expand)
{
  const auto root = NextItem(tree.hWnd, TVGN_ROOT, nullptr);
  tree.ExpandAll(root, expand ? TVE_EXPAND : TVE_COLLAPSE);
  // Collapsing reaches the root as well, so it is opened again to keep the first level of folders
  // in view.
  if (!expand && root)
    SendMessage(tree.hWnd, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
}

LRESULT cDlgChooseTexture2::OnNotify(int id, NMHDR *header)
{
  if (id == kTextureTreeId && header && header->code == TVN_SELCHANGED) {
    const auto *change = reinterpret_cast<const NMTREEVIEW *>(header);
    // A change to no item at all leaves the list and the title as they are.
    if (change->itemNew.hItem && change->itemNew.hItem != filled)
      FillList(change->itemNew.hItem);
    return 0;
  }
  return cDlg::OnNotify(id, header);
}

bool cDlgChooseTexture2::OnCommand(int id, int code, HWND control)
{
  if (id == kTextureListId) {
    HWND list = GetDlgItem(hWnd, kTextureListId);
    if (code == LBN_SELCHANGE) {
      const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
      // With no item selected the length becomes -1 and the title keeps its text.
      const LRESULT length = at >= 0 ? SendMessage(list, LB_GETTEXTLEN, WPARAM(at), 0) : -1;
      if (length >= 0) {
        std::string text(size_t(length) + 1, '\0');
        SendMessage(list, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
        text.resize(size_t(length));
        SetWindowText(hWnd, ItemPathOf(text).c_str());
      }
    } else if (code == LBN_DBLCLK) {
      // The first click of the pair has already selected the item and set the title, so OK finds
      // the file there.
      OnOK();
    }
    return true;
  }
  if (id == kTextureExpandAllId && code == BN_CLICKED) {
    ExpandAll(IsDlgButtonChecked(hWnd, kTextureExpandAllId) == BST_CHECKED);
    return true;
  }
  return cDlg::OnCommand(id, code, control);
}

// The title is the only place the choice is read from. When it holds no file name the dialog beeps
// and stays open. The state of the expand box is stored here alone, so leaving by Cancel does not
// change it.
void cDlgChooseTexture2::OnOK()
{
  const std::string chosen = TextureNameOfTitle(GetWindowTextString(hWnd));
  if (chosen.empty()) {
    MessageBeep(0);
    return;
  }
  const uint8_t expanded = IsDlgButtonChecked(hWnd, kTextureExpandAllId) == BST_CHECKED ? 1 : 0;
  RegWriteBinary("DLG_TEXTURE_ARBO", &expanded, 1);
  name = chosen.substr(0, 259);
  EndDialog(IDOK);
}

void cDlgChooseTexture2::Layout(int width, int height)
{
  HWND treeWindow = GetDlgItem(hWnd, kTextureTreeId), list = GetDlgItem(hWnd, kTextureListId);
  const RECT treeBox = ChildRectInParent(hWnd, treeWindow), listBox = ChildRectInParent(hWnd, list);
  // The tree's distance from the top serves as the margin everywhere. The tree keeps its width,
  // the buttons keep their size and left edge, and the list takes up the rest.
  const int margin = treeBox.top;
  const int treeWidth = treeBox.right - treeBox.left;
  MoveWindow(treeWindow, treeBox.left, margin, treeWidth, std::max(height - 2 * margin, 1), true);
  int buttonsTop = height - margin;
  for (int id : {IDOK, IDCANCEL, kTextureExpandAllId}) {
    HWND button = GetDlgItem(hWnd, id);
    const RECT box = ChildRectInParent(hWnd, button);
    const int h = box.bottom - box.top;
    // The tallest button decides where the list ends. With a height of 400, a margin of 10 and
    // buttons 25 high, their top is 365, and a list starting at 10 becomes 365 - 10 - 10 = 345
    // high.
    buttonsTop = std::min(buttonsTop, height - margin - h);
    MoveWindow(button, box.left, height - margin - h, box.right - box.left, h, true);
  }
  MoveWindow(list, listBox.left, listBox.top, std::max(width - listBox.left - margin, 1),
             std::max(buttonsTop - margin - listBox.top, 1), true);
}

bool cDlgChooseTexture2::OnSize(int, int width, int height)
{
  // Size messages that arrive before OnInitDialog has measured the window are left without a
  // layout.
  if (minWidth > 0)
    Layout(width, height);
  return true;
}

bool cDlgChooseTexture2::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_GETMINMAXINFO && minWidth > 0) {
    auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
    info->ptMinTrackSize.x = minWidth;
    info->ptMinTrackSize.y = minHeight;
    return true;
  }
  // Owner-draw messages go to the list's parent, which is this dialog. The control id is compared
  // so that those of other controls reach the base class.
  if (message == WM_MEASUREITEM) {
    auto *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lParam);
    if (measure->CtlID == UINT(kTextureListId)) {
      MeasureThumbnailItem(GetDlgItem(hWnd, kTextureListId), measure);
      return true;
    }
  }
  if (message == WM_DRAWITEM) {
    const auto *draw = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
    if (draw->CtlID == UINT(kTextureListId)) {
      DrawThumbnailItem(draw, cache);
      return true;
    }
  }
  return cDlg::OnMessage(message, wParam, lParam);
}

bool cDlgChooseTexture2::OnDestroy()
{
  // The window still exists during WM_DESTROY, so its rectangle can be read here, and this happens
  // however the dialog was closed.
  SaveRestoreWinRect(true, true);
  return false;
}

std::string ChooseTextureFromTree(HWND owner, const std::string &current)
{
  cDlgChooseTexture2 dialog;
  std::string name = current;
  // OnOK never accepts an empty name, so an empty result can only mean that the dialog did not end
  // with OK.
  return dialog.Run(owner, name) ? name : std::string();
}

// ---- "LISTBOX_TEX3D" ---------------------------------------------------------------------------

namespace {

// One cache per control window. An entry appears at the control's first draw and must go at
// WM_DESTROY, because Windows can give the same handle to a later window.
std::map<HWND, cThumbnailCache> &ListBoxCaches()
{
  static std::map<HWND, cThumbnailCache> caches;
  return caches;
}

LRESULT TextureListBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
  case WM_CREATE: {
    const auto *create = reinterpret_cast<const CREATESTRUCT *>(lParam);
    // LBS_HASSTRINGS makes the owner-drawn list keep its texts, which DrawThumbnailItem reads back
    // through LB_GETTEXT.
    HWND list = CreateWindowEx(0, "LISTBOX", "",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_SORT |
                                   LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | LBS_MULTICOLUMN,
                               0, 0, create->cx, create->cy, h, kTextureListBoxChildId, nullptr);
    if (!list)
      return -1;
    SendMessage(list, LB_SETCOLUMNWIDTH, WPARAM(TextureListCellSide(list)), 0);
    return 0;
  }
  case WM_SIZE:
    MoveWindow(GetDlgItem(h, kTextureListBoxChildId), 0, 0, LOWORD(lParam), HIWORD(lParam), true);
    return 0;
  case WM_SETFOCUS: SetFocus(GetDlgItem(h, kTextureListBoxChildId)); return 0;
  case WM_MEASUREITEM:
    MeasureThumbnailItem(GetDlgItem(h, kTextureListBoxChildId), reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
    return 1;
  case WM_DRAWITEM: DrawThumbnailItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam), ListBoxCaches()[h]); return 1;
  case WM_COMMAND:
    if (LOWORD(wParam) == kTextureListBoxChildId) {
      // The inner list reports to this window, so its notifications are passed on as WM_NOTIFY
      // under the control's own id, with codes such as LBN_DBLCLK unchanged. The header may live
      // on the stack because SendMessage returns only after the parent has handled it.
      NMHDR header;
      header.hwndFrom = h;
      header.idFrom = UINT_PTR(GetDlgCtrlID(h));
      header.code = HIWORD(wParam);
      return SendMessage(GetParent(h), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }
    return 0;
  case WM_DESTROY: ListBoxCaches().erase(h); return 0;
  default: return DefWindowProc(h, message, wParam, lParam);
  }
}

} // namespace

void RegisterTextureListBoxClass()
{
  // Registering a class name a second time fails, hence the test. The class must be registered
  // before a window or dialog template uses its name.
  if (!IsWindowClassRegistered(kTextureListBoxClass))
    RegisterWindowClass(kTextureListBoxClass, TextureListBoxProc);
}
