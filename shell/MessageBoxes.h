// The boxes every folder reports through (information, error, questions; formats or string-table
// ids translated by the resource INI), the shared formatting buffer, status texts sent to
// windows, the modifier and Escape queries and the wait cursor.
#pragma once

#include "cWin.h"

#include <optional>
#include <string>

#define MDLT_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Captions: string ids 40010 "Confirmer", 40011 "Erreur", 40021 "Nota" (translatable).
inline constexpr int kCaptionConfirm = 40010, kCaptionError = 40011, kCaptionNota = 40021;

// Boxes. A text shown as it stands (from a script, a file, the user) goes as the argument of "%s".
int myNotaMsg(const char *format, ...) MDLT_PRINTF(1, 2);
int myNota(int stringId, ...);
int myErrorMsg(const char *format, ...) MDLT_PRINTF(1, 2);
int myError(int stringId, ...);
bool myConfirmMsg(const char *format, ...) MDLT_PRINTF(1, 2);
bool myConfirmMsgNo(const char *format, ...) MDLT_PRINTF(1, 2);
// A question (No by default) above a listing shown whole in a scrolling field; the text is not cut.
bool myConfirmListNo(const std::string &text, const std::string &listing);
bool myConfirm(int stringId, ...);
bool myConfirmNo(int stringId, ...);
int myConfirm3(int stringId, ...); // IDYES, IDNO, IDCANCEL; 0 for an id without text

// The shared 260-byte buffer: overwritten by the next mySprintf or myFormatRes. Callers that keep
// the text use the owning forms.
const char *mySprintf(const char *format, ...) MDLT_PRINTF(1, 2);
std::string myFormat(const char *format, ...) MDLT_PRINTF(1, 2);
// The string-table text of an id (translated) formatted with the arguments; null (and an error
// box) for an id without text.
const char *myFormatRes(int stringId, ...);
std::optional<std::string> myFormatResString(int stringId, ...);
// The built-in text of a string id translated through the resource INI (a translation whose
// conversions differ is refused); std::nullopt when the id has no text.
std::optional<std::string> ResourceText(int stringId);

// Sends WM_USER+101 with the text (at most 255 bytes); 0 without sending for a null window.
int SendTextMsg(HWND window, const char *format, ...) MDLT_PRINTF(2, 3);
int SendTextMsgRes(HWND window, int stringId, ...);

// Keyboard queries.
extern int SimulatedModifierKey; // VK_CONTROL, VK_SHIFT or VK_RCONTROL treated as held; 0 none
float KeyStepFactor();           // 0.01 right Ctrl, 0.1 Ctrl, else 1
bool IsShiftOrCtrlDown();
bool EscapePressed(); // drops the keys typed before an Escape; true when one came

class cWaitCursor {
public:
  cWaitCursor() { PushWaitCursor(); }
  virtual ~cWaitCursor() { PopWaitCursor(); }
  cWaitCursor(const cWaitCursor &) = delete;
  cWaitCursor &operator=(const cWaitCursor &) = delete;
};
