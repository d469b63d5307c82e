// Translation of the main menu and the texts of its commands.
#include "MainMenuTexts.h"

#include "MenuUtils.h"
#include "ResIni.h"
#include "Utf8Text.h"
#include "WinMenu.h"

namespace {

// The keys of the on-screen keypad by virtual-key code, with the text their buttons show.
struct cKeypadKey {
  UINT key;
  const char *name;
};
// Looked up from the top by KeypadKeyName, so the order does not matter while each code occurs
// once. Navigation keys and numeric-pad digits have separate codes, such as 36 and 103, and so
// separate texts.
constexpr cKeypadKey kKeypadKeys[] = {
    {45, "Duplicate selection from point 1 to next point(s)"},
    {36, "Cursor to axes origin"},
    {33, "Cursor Z- step"},
    {46, "Delete selection"},
    {35, "Cursor to selection center"},
    {34, "Cursor Z+ step"},
    {38, "Cursor Y+ step"},
    {37, "Cursor X- step"},
    {40, "Cursor Y- step"},
    {39, "Cursor X+ step"},
    {144, "Unused"},
    {111, "Zoom -"},
    {106, "Zoom +"},
    {109, "Travelling back (+Alt: Cut plane to back)"},
    {103, "Shift image right"},
    {104, "Camera up (+Alt: Rotate camera)"},
    {105, "Shift image down"},
    {107, "Travelling front (+Alt: Cut plane to front)"},
    {100, "Camera to left (+Alt: Rotate camera)"},
    {101, "Focus at cursor position"},
    {102, "Camera to right (+Alt: Rotate camera)"},
    {97, "Shift image left (+Alt: Rotate camera)"},
    {98, "Camera down (+Alt: Rotate camera)"},
    {99, "Shift image up (+Alt: Rotate camera)"},
    {13, "Edit library"},
    {96, "Center (+Alt: Rotate to 0\xC2\xB0)"},
    {110, "Unused"},
};

// The resource INI sections of the nine popups, in menu order (the pages fill 5 and 6).
constexpr const char *kPopupSections[] = {"Fichier", "Edit", "Objet", "Position", "Transformation",
                                          "", "", "Fen\xC3\xAAtre", "Aide"};

} // namespace

void TranslateMainMenu(HMENU menu, bool uppercase)
{
  if (!IsMenu(menu))
    return;
  const cResIniRun run;
  // The popups are translated one by one, each with its own section, and the bar's titles
  // afterwards. A position without a popup is skipped.
  for (int i = 0; i < 9; ++i)
    if (HMENU popup = GetSubMenu(menu, i))
      ResIniTranslateMenu(popup, kPopupSections[i], 3);
  ResIniTranslateMenu(menu, "", 1);
  if (!uppercase)
    return;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    auto item = GetMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // The position may hold no item or a separator, and neither has a title to change.
    if (!item || (item->flags & MF_SEPARATOR))
      continue;
    std::string title = mdlt::Utf8Cut(item->text, 80);
    // Accents are folded first, because the loop below only knows a to z; bytes of any remaining
    // multi-byte character fall outside that range and stay intact.
    AccentsFold(title, true);
    for (char &c : title)
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    SetMenuItemText(menu, static_cast<UINT>(i), MF_BYPOSITION, title.c_str());
  }
}

const char *KeypadKeyName(UINT virtualKey)
{
  for (const cKeypadKey &key : kKeypadKeys)
    if (key.key == virtualKey)
      return key.name;
  return nullptr;
}

// The menu is tried first, so a keypad name is used only for an id without a menu path. The text
// is filled in even when the answer is false, so the tooltip handler can ignore the result and
// show " ? ".
bool GetCommandText(HMENU menu, UINT id, std::string &text, bool forTooltip)
{
  if (IsMenu(menu) && MenuPathOfCommand(menu, id, text, !forTooltip))
    return true;
  if (const char *name = KeypadKeyName(id)) {
    text = name;
    return true;
  }
  if (id == 1026) {
    text = "ToolBar";
    return true;
  }
  text = " ? ";
  return false;
}
