// Translation through the resource INI ("MDLT5_RES.INI" in the program folder): dialogs, menus,
// string-table texts and keyed messages, each falling back to the built-in text.
#pragma once

#include "cWin.h"

#include <string>
#include <string_view>

// The file's path (empty when the program folder is unknown).
std::string ResIniFileName();
// True when the resource INI may be used; reads "General" until it gives a Cancel text.
bool ResIniReady();
// While one lives (a run of translations on this thread: a whole menu bar), whether the file is
// there is looked up once; outside, every call looks again.
class cResIniRun {
public:
  cResIniRun();
  ~cResIniRun();
  cResIniRun(const cResIniRun &) = delete;
  cResIniRun &operator=(const cResIniRun &) = delete;
};
// Forgets what "General" gave (another language, another program folder; tests).
void ResIniReset();

// The General texts (built in: no Cancel text, "OK", "Appliquer", "Fermer", "FR", '-').
const std::string &ResIniCancelText();
const std::string &ResIniOkText();
const std::string &ResIniApplyText();
const std::string &ResIniCloseText();
const std::string &ResIniLanguage();
char ResIniHelpSeparator();

// Replaces the title and control texts of a dialog from the section "DLG " + name (or + the
// dialog's title when name is null). With Shift and Ctrl held, only traces the section name.
void ResIniTranslateDialog(HWND dialog, const char *name);
// Replaces the item texts of a menu from the section "MENU " + name, `depth` levels deep.
void ResIniTranslateMenu(HMENU menu, const char *name, int depth);
// The translation of a string-table text (ids 40000..40100, section "STRINGS"): a non-empty value
// replaces `buffer`. Answers the length of the buffer's text, 0 when not ready or out of range.
int ResIniString(int id, std::string &buffer);
// A value of `section` ("Settings" when null) replacing `buffer` (cut to `size` bytes) when found
// and not empty. Answers the buffer's length, 0 when not ready or the key is empty.
int ResIniGetText(const char *key, std::string &buffer, size_t size, const char *section);

// Texts used as printf formats: the translation is taken only when its conversions are those of
// the built-in text (a file from outside must not choose how the arguments are read); otherwise
// the built-in text is used and the refusal traced.
std::string ResIniStringFormat(int id, const std::string &builtin);
std::string ResIniGetFormat(const char *key, const std::string &builtin, const char *section);
// True when both formats read the same arguments in the same way (and neither holds %n).
bool SameConversions(std::string_view format, std::string_view other);

// Folds the French lower-case accented letters (à â ç è é ê ë î ô ù û) in place: to their
// capitals, or to plain letters. Other letters are left as they are.
void AccentsFold(std::string &text, bool upper);
// Traces the items of a menu whose mnemonic letter repeats an earlier item's.
void MenuCheckMnemonics(HMENU menu, int depth);
