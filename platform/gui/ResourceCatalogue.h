// The resource catalogue: dialogs, menus, accelerator tables and string tables written in the
// project's own text format, compiled into the program and looked up by id.
//
// Format (one statement a line; '#' starts a comment line; texts in double quotes with the
// escapes \" \\ \t \n; flags are names of the Windows constants or numbers joined by '|'):
//
//   DIALOG <id> <x> <y> <cx> <cy> "<title>"          dialog units
//     STYLE <flags>                                  e.g. DS_MODALFRAME|WS_POPUP|WS_CAPTION
//     EXSTYLE <flags>
//     FONT <points> "<face>"
//     CONTROL <id> <class> "<text>" <x> <y> <cx> <cy> [<style> [<exstyle>]]
//   END                                              controls in child (tab) order; id -1 = 0xFFFF
//   MENU <id>
//     POPUP "<text>" [GRAYED]  ...  END              nested up to 16 deep
//     ITEM <command> "<text>" [GRAYED] [CHECKED]     a TAB (\t) starts the accelerator text
//     SEPARATOR
//   END
//   ACCELERATORS <id>
//     <key> <command> [SHIFT] [CONTROL] [ALT]        key: VK_ name, or one letter or digit
//   END
//   STRINGTABLE
//     <id> "<text>"
//   END
//   BITMAP <id>                                      a picture in the XPM format, one line of it
//     "<XPM line>"                                   a text: "<width> <height> <colours> <chars>",
//   END                                              the colour lines, then the pixel rows
//
// The class of a control is BUTTON, EDIT, STATIC, LISTBOX, SCROLLBAR, COMBOBOX (written as their
// atoms) or any registered class name. An id defined twice keeps its first definition.
#pragma once

#include "WinMenu.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt::win {

// Adds the resources of one text; `origin` names it in error lines ("<origin>:<line>: ...").
// A statement in error skips its whole resource; the others are kept. Answers whether the text
// had no error; the error lines go to `errors` when given, else to the diagnostics.
bool AddResourceText(std::string_view text, std::string_view origin, std::vector<std::string> *errors = nullptr);

// Reads a resource text as AddResourceText does but adds nothing to the catalogue: answers
// whether it had no error, with the error lines in `errors` and, when given, the templates of
// its dialogs in `dialogs` (in text order).
bool CheckResourceText(std::string_view text, std::string_view origin, std::vector<std::string> *errors,
                       std::vector<std::vector<uint16_t>> *dialogs = nullptr);

// The value of flags written as in the catalogue ("WS_CHILD|0x10|BS_LEFTTEXT"); std::nullopt
// for an unknown name.
std::optional<DWORD> ParseResourceFlags(std::string_view flags);

// The in-memory template of a dialog resource.
std::optional<std::vector<uint16_t>> DialogResource(int id);
// A new menu built from a resource (the caller destroys it); null when there is none.
HMENU LoadMenu(int id);
// A new accelerator table; null when there is none.
HACCEL LoadAccelerators(int id);
// A new bitmap of a picture resource (the caller deletes it, or gives it to a button for good);
// null when there is none.
HBITMAP LoadBitmap(int id);
// The text of a string-table entry.
std::optional<std::string> LoadStringResource(int id);
// Copies at most count - 1 bytes of the text; answers the length copied (0: no such string).
int LoadString(int id, char *buffer, int count);

// Dialogs from resources: as DialogBoxIndirectParam / CreateDialogIndirectParam; -1 / null when
// the dialog resource does not exist.
intptr_t DialogBoxParam(int resourceId, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(int resourceId, HWND owner, DLGPROC proc, LPARAM param);

} // namespace mdlt::win
