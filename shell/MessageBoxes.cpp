// Message boxes with translatable captions and texts, formatted texts and keyboard queries.
#include "MessageBoxes.h"

#include "ResIni.h"
#include "ShellResources.h"

#include "MessageBox.h"
#include "ResourceCatalogue.h"
#include "Utf8Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// Turns printf-style formats or string ids into text and shows it in a box, returns it or sends it
// to a window. The id forms first fetch their format through ResourceText, then follow the same
// path as the plain forms: VFormat builds the whole text, a cut limits it in most cases, and Show
// adds the caption and the beep. Two texts outlive a call: the captions, which are refreshed at
// each box, and one shared buffer behind the functions that return a plain pointer. The key
// queries at the end also honour this variable, so a held modifier can be imitated.
int SimulatedModifierKey = 0;

namespace {

char SharedTextBuffer[260];

struct cCaptions {
  // These defaults stay in use until the resource INI supplies a non-empty text.
  std::string confirm = "Confirmer", error = "Erreur", nota = "Nota";
};

cCaptions &Captions()
{
  static cCaptions captions;
  return captions;
}

// Formats in two passes, first to measure and then to write: "%d mm" with 12 measures 5, takes a
// 6-byte buffer for the NUL and returns 5 characters. A null format, a formatting error or an
// empty result gives an empty string.
std::string VFormat(const char *format, va_list args)
{
  if (!format)
    return {};
  va_list copy;
  // The measuring pass uses up the list it reads, so it gets a copy and `args` stays fresh for the
  // second pass.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0)
    return {};
  std::vector<char> out(static_cast<size_t>(n) + 1);
  std::vsnprintf(out.data(), out.size(), format, args);
  return std::string(out.data(), static_cast<size_t>(n));
}

// The caption of a box kind, refreshed from the resource INI (kept at most 31 bytes).
const std::string &Caption(int id)
{
  cCaptions &c = Captions();
  // An id other than confirm or error falls through to the nota caption.
  std::string &caption = id == kCaptionConfirm ? c.confirm : id == kCaptionError ? c.error : c.nota;
  // Starts from the current caption, and the stored one is replaced only when the lookup reports a
  // non-empty text.
  std::string translated = caption;
  if (ResIniString(id, translated) > 0 && !translated.empty())
    caption = mdlt::Utf8Cut(translated, 31);
  return caption;
}

int Show(const std::string &text, int captionId, uint32_t style)
{
  const std::string &caption = Caption(captionId);
  if (captionId == kCaptionError)
    MessageBeep(mdlt::MB_ICONEXCLAMATION);
  return mdlt::ShowMessageBox(text, caption, style);
}

void CopyShared(const std::string &text)
{
  // One byte less than the buffer, which keeps room for the NUL copied below.
  const std::string cut = mdlt::Utf8Cut(text, sizeof SharedTextBuffer - 1);
  std::memcpy(SharedTextBuffer, cut.c_str(), cut.size() + 1);
}

// The text of a string id, or an error box naming the caller's family.
std::optional<std::string> TextOrComplain(int id, const char *family)
{
  auto text = ResourceText(id);
  // Reports through the plain-format function, which needs no string id for its text, so a missing
  // id cannot lead back here.
  if (!text)
    myErrorMsg("%s(ID=%u...)", family, static_cast<unsigned>(id));
  return text;
}

} // namespace

std::optional<std::string> ResourceText(int stringId)
{
  // Must come before the load, which looks the id up in the string resources.
  EnsureShellResources();
  auto builtin = mdlt::win::LoadStringResource(stringId);
  if (!builtin)
    return std::nullopt;
  // The result serves as a format for the callers' arguments, which is why a translation has to
  // keep the same conversions as the built-in text.
  return ResIniStringFormat(stringId, mdlt::Utf8Cut(*builtin, 255));
}

// ---------------------------------------------------------------------------------------------

int myNotaMsg(const char *format, ...)
{
  std::string text;
  // The limit applies to the format before its arguments are filled in: 255 characters pass, 256
  // show the fixed message instead. A null format skips the test and gives an empty box.
  if (format && std::strlen(format) >= 256) {
    text = "Too long string argument!";
  } else {
    va_list args;
    va_start(args, format);
    text = mdlt::Utf8Cut(VFormat(format, args), 255);
    va_end(args);
  }
  Show(text, kCaptionNota, mdlt::MB_OK | mdlt::MB_ICONINFORMATION);
  return 0;
}

int myNota(int id, ...)
{
  auto format = TextOrComplain(id, "myError");
  if (!format)
    return 0;
  // Started only after the early return above, so each va_start meets its va_end.
  va_list args;
  va_start(args, id);
  const std::string text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
  va_end(args);
  Show(text, kCaptionNota, mdlt::MB_OK | mdlt::MB_ICONINFORMATION);
  return 0;
}

int myErrorMsg(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  // Allows 511 bytes, where the id form myError stops at 255.
  const std::string text = mdlt::Utf8Cut(VFormat(format, args), 511);
  va_end(args);
  Show(text, kCaptionError, mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION);
  return 0;
}

int myError(int id, ...)
{
  auto format = TextOrComplain(id, "myError");
  if (!format)
    return 0;
  va_list args;
  va_start(args, id);
  const std::string text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
  va_end(args);
  Show(text, kCaptionError, mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION);
  return 0;
}

bool myConfirmMsg(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string text = mdlt::Utf8Cut(VFormat(format, args), 255);
  va_end(args);
  // Only IDYES counts as consent; every other result of the box answers false.
  return Show(text, kCaptionConfirm, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION) == IDYES;
}

bool myConfirmMsgNo(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string text = mdlt::Utf8Cut(VFormat(format, args), 255);
  va_end(args);
  // MB_DEFBUTTON2 puts the default on No, so pressing Enter at once does not confirm.
  return Show(text, kCaptionConfirm, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2) == IDYES;
}

bool myConfirmListNo(const std::string &text, const std::string &listing)
{
  // Bypasses VFormat and Show, so percent signs in the text or listing stay as they are.
  return mdlt::ShowMessageBoxWithDetails(text, Caption(kCaptionConfirm),
                                         mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2,
                                         listing) == IDYES;
}

bool myConfirm(int id, ...)
{
  auto format = TextOrComplain(id, "myConfirm");
  // An id without text counts as No, after the error box.
  if (!format)
    return false;
  va_list args;
  va_start(args, id);
  const std::string text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
  va_end(args);
  return Show(text, kCaptionConfirm, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION) == IDYES;
}

bool myConfirmNo(int id, ...)
{
  auto format = TextOrComplain(id, "myConfirm");
  if (!format)
    return false;
  va_list args;
  va_start(args, id);
  const std::string text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
  va_end(args);
  return Show(text, kCaptionConfirm, mdlt::MB_YESNO | mdlt::MB_ICONQUESTION | mdlt::MB_DEFBUTTON2) == IDYES;
}

int myConfirm3(int id, ...)
{
  auto format = TextOrComplain(id, "myConfirm3");
  if (!format)
    return 0;
  va_list args;
  va_start(args, id);
  const std::string text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
  va_end(args);
  // Hands back the button code itself. IDNO and IDCANCEL are non-zero too, so callers must compare
  // with IDYES rather than test for truth.
  return Show(text, kCaptionConfirm, mdlt::MB_YESNOCANCEL | mdlt::MB_ICONQUESTION);
}

// ---------------------------------------------------------------------------------------------

const char *mySprintf(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  // The text is complete in its own string before the copy, so an argument may point into the
  // shared buffer, as with the result of an earlier mySprintf.
  CopyShared(VFormat(format, args));
  va_end(args);
  return SharedTextBuffer;
}

std::string myFormat(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

const char *myFormatRes(int id, ...)
{
  auto format = TextOrComplain(id, "myError");
  // Callers must check for null; the shared buffer keeps its former text in this case.
  if (!format)
    return nullptr;
  va_list args;
  va_start(args, id);
  CopyShared(VFormat(format->c_str(), args));
  va_end(args);
  return SharedTextBuffer;
}

std::optional<std::string> myFormatResString(int id, ...)
{
  auto format = TextOrComplain(id, "myError");
  if (!format)
    return std::nullopt;
  va_list args;
  va_start(args, id);
  std::string text = VFormat(format->c_str(), args);
  va_end(args);
  // The same limit as the shared buffer, although the caller owns this string.
  return mdlt::Utf8Cut(text, 259);
}

int SendTextMsg(HWND window, const char *format, ...)
{
  if (!window)
    return 0;
  va_list args;
  va_start(args, format);
  const std::string text = mdlt::Utf8Cut(VFormat(format, args), 255);
  va_end(args);
  // SendMessage returns only after the window has handled the message, so the local text is still
  // alive while it is read. A receiver that keeps the text must copy it.
  SendMessage(window, WM_USER_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return 1;
}

int SendTextMsgRes(HWND window, int id, ...)
{
  if (!window)
    return 0;
  // Fetches the text without the error box: an id without text sends an empty string and still
  // answers 1.
  auto format = ResourceText(id);
  std::string text;
  if (format) {
    va_list args;
    va_start(args, id);
    text = mdlt::Utf8Cut(VFormat(format->c_str(), args), 255);
    va_end(args);
  }
  SendMessage(window, WM_USER_STATUS_TEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return 1;
}

// ---------------------------------------------------------------------------------------------

float KeyStepFactor()
{
  // The right key must be tested first, because VK_CONTROL is also down when right Ctrl is held
  // and would give 0.1. A negative key state means the key is down.
  if (GetKeyState(VK_RCONTROL) < 0 || SimulatedModifierKey == VK_RCONTROL)
    return 0.01f;
  if (GetKeyState(VK_CONTROL) < 0 || SimulatedModifierKey == VK_CONTROL)
    return 0.1f;
  return 1.0f;
}

bool IsShiftOrCtrlDown()
{
  if (SimulatedModifierKey == VK_SHIFT || SimulatedModifierKey == VK_CONTROL)
    return true;
  return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0;
}

bool EscapePressed() { return PollEscapeKey(); }
