/*
 * Turns paths, counts and sizes into decisions without touching a window, so that the frame only
 * has to apply the answers. Command-line parts and dropped files go through the same tests, made
 * on the file name alone and with projects tried before scripts. The title, tab and layout
 * functions are plain text work or arithmetic, and nothing is kept between calls.
 */
#include "FrameRules.h"

#include <cctype>

namespace {

// Only the text is folded to upper case, so the needle must come in capitals: a lower-case letter
// in it could never match.
bool ContainsNoCase(std::string_view text, std::string_view upperNeedle)
{
  if (text.size() < upperNeedle.size())
    return false;
  for (size_t i = 0; i + upperNeedle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < upperNeedle.size() && std::toupper(static_cast<unsigned char>(text[i + k])) == upperNeedle[k])
      ++k;
    if (k == upperNeedle.size())
      return true;
  }
  return false;
}

bool IsScriptName(std::string_view name) { return name.size() >= 4 && ContainsNoCase(name, ".LUA"); }

} // namespace

std::string_view FileNamePart(std::string_view path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::vector<cStartFile> StartFiles(const std::vector<std::string> &parts)
{
  std::vector<cStartFile> files;
  // An ignored part leaves the marker alone, so two scripts with an unrelated word between them
  // still count as a row and only the first is taken.
  enum { None, LastDocument, LastScript } marker = None;
  for (const std::string &part : parts) {
    const std::string_view name = FileNamePart(part);
    if (name.find(".320") != std::string_view::npos) {
      if (marker != LastDocument)
        files.push_back({cStartFile::Document, part});
      marker = LastDocument;
    } else if (IsScriptName(name)) {
      if (marker != LastScript)
        files.push_back({cStartFile::Script, part});
      marker = LastScript;
    }
  }
  return files;
}

DropKind ClassifyDroppedFile(std::string_view path)
{
  const std::string_view name = FileNamePart(path);
  if (name.find(".320") != std::string_view::npos)
    return DropKind::Document;
  if (IsScriptName(name))
    return DropKind::Script;
  for (std::string_view image : {".JPG", ".JPEG", ".GIF", ".ICO", ".BMP"})
    if (ContainsNoCase(name, image))
      return DropKind::Image;
  return DropKind::Unknown;
}

std::string MainWindowTitle(std::string_view documentName, bool modified)
{
  const size_t slash = documentName.rfind('/');
  std::string title = "Modelith-3D - [";
  title += slash == std::string_view::npos ? std::string_view("noname") : documentName.substr(slash + 1);
  if (modified)
    title += " *";
  title += "]";
  return title;
}

int TabAfterRemoval(int removed, int remaining)
{
  if (remaining <= 0)
    return -1;
  // With 3 tabs left, a removal at 1 selects 1, while a removal at 2 or 3 selects 0.
  return removed >= 0 && removed < remaining - 1 ? removed : 0;
}

cFrameLayout LayoutFrame(int width, int height, int toolbarHeight, int tabBarHeight, int scrollBarWidth)
{
  cFrameLayout layout{};
  const int y = height - tabBarHeight;
  // A width of 16 gives 33 / 3 = 11, where plain 32 / 3 would give 10.
  const int grip = (2 * scrollBarWidth + 1) / 3; // two thirds, rounded to the nearest
  layout.tabBar = {0, y, width, y + tabBarHeight};
  layout.toolbar = {0, 0, width + 1, toolbarHeight};
  layout.desk = {0, toolbarHeight, width, y};
  layout.sizeGrip = {width - grip, y, width, y + tabBarHeight};
  layout.pageArea = {0, 0, width, y - toolbarHeight};
  return layout;
}
