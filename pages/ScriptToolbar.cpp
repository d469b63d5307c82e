// The page script toolbar: its template from the application script's "ToolBar" and the toolbar
// each page makes from it.
#include "ScriptToolbar.h"

#include "PageScriptHooks.h"
#include "TraceOutput.h"
#include "WinMessages.h"
#include "WinWindow.h"
#include "cPageWinBase.h"

#include "DialogInput.h"
#include "DialogTemplate.h"

#include <charconv>
#include <string>

using namespace mdlt::win;

namespace {

std::vector<uint16_t> keptTemplate;
bool keptHasItems = false;

constexpr int16_t kColumnX[2] = {3, 21};
constexpr int16_t kRowStep = 18;

// The image index of "id_img": a decimal number (blanks around it allowed) whose control id fits
// below the labels' 0xFFFF; nothing otherwise.
std::optional<int> ImageIndex(const std::string &text)
{
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  if (first == std::string::npos)
    return std::nullopt;
  int value = -1;
  const char *begin = text.data() + first, *end = text.data() + last + 1;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc{} || stop != end || value < 0 || value + kScriptButtonIdBase >= kScriptLabelId)
    return std::nullopt;
  return value;
}

const std::string *Field(const std::map<std::string, std::string> &entry, const char *key)
{
  const auto it = entry.find(key);
  return it == entry.end() ? nullptr : &it->second;
}

} // namespace

std::vector<uint16_t> BuildScriptToolbarTemplate(const ScriptSectionTable &sections)
{
  cDlgTemplate t;
  t.Begin(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 0, kScriptToolbarImages, 0, 0, 42, 400, 9);
  int16_t y = 3;
  int column = 0;
  const auto nextCell = [&] {
    if (++column == 2) {
      column = 0;
      y = int16_t(y + kRowStep);
    }
  };
  for (int i = 1; i <= kMaxScriptToolbarEntries; ++i) {
    const auto it = sections.find(std::to_string(i));
    if (it == sections.end() || it->second.empty())
      break;
    const std::map<std::string, std::string> &entry = it->second;
    const std::string *text = Field(entry, "text");
    if (!text)
      continue;
    const std::string *image = Field(entry, "id_img");
    const bool button = image && !image->empty();
    std::optional<int> index;
    if (button && !(index = ImageIndex(*image))) {
      TracePrintf("script toolbar: entry %d skipped, \"id_img\" \"%s\" is no image index\n", i, image->c_str());
      continue;
    }
    if (text->empty()) {
      nextCell();
      continue;
    }
    if (button) {
      const std::string *source = Field(entry, "source"), *context = Field(entry, "context");
      const std::string label = std::to_string(*index) + " " + *text + "|" + (source ? *source : "") + "|" +
                                (context ? *context : "");
      t.AddItem(BS_OWNERDRAW, 0, label.c_str(), 0x80 /* button */, kColumnX[column], y, 18, 18,
                WORD(*index + kScriptButtonIdBase));
      nextCell();
    } else {
      if (column != 0) {
        column = 0;
        y = int16_t(y + kRowStep);
      }
      t.AddItem(SS_CENTER | SS_CENTERIMAGE, WS_EX_STATICEDGE, text->c_str(), 0x82 /* static */, 3, int16_t(y + 2), 36,
                14, kScriptLabelId);
      y = int16_t(y + kRowStep);
    }
  }
  std::vector<uint16_t> words = t.Words();
  if (words.size() % 2)
    words.push_back(0);
  return words;
}

const std::vector<uint16_t> &ScriptToolbarTemplate() { return keptTemplate; }

void KeepScriptToolbarTemplate()
{
  ScriptSectionTable sections;
  cPageScriptHooks *hooks = PageScriptHooks();
  if (!hooks || !hooks->ReadToolBar(sections))
    sections.clear();
  keptTemplate = BuildScriptToolbarTemplate(sections);
  const auto read = ReadDialogTemplate(keptTemplate.data(), keptTemplate.size(), nullptr);
  keptHasItems = read && !read->items.empty();
}

void ForgetScriptToolbarTemplate()
{
  keptTemplate.clear();
  keptHasItems = false;
}

void cPageWinBase::BuildScriptToolbar()
{
  if (keptTemplate.empty() && IsEditView())
    KeepScriptToolbarTemplate();
  cExToolBar &bar = toolbars[0].bar;
  if (bar.hWnd)
    DestroyWindow(bar.hWnd);
  // Without a "ToolBar" list (or with one that gave no item) the page keeps its whole width: an
  // empty strip would offer nothing.
  if (!hWnd || !keptHasItems || !bar.CreateFromFile(keptTemplate, GetParent(hWnd)))
    return;
  bar.ArrangeButtons(2);
  bar.hParent = hWnd; // owned by the page: shown, hidden and destroyed with it
  bar.script = true;
  // The page gives the strip its room at once (the main window lays out only on a new size).
  if (HWND parent = GetParent(hWnd)) {
    RECT area{0, 0, 0, 0};
    GetClientRect(parent, &area);
    cMoveWindow batch;
    LayoutToolbars(batch, area, false);
  }
  InvalidateRect(bar.hWnd, nullptr, true);
}
