// Telling the user something or asking a question: one entry point for every folder, a presenter
// the user interface installs, and a headless default that logs and answers the default button.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mdlt {

// Box styles, with the values of the Windows message box (combine one of each group with |).
// Buttons:
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons:
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button (counted from the left; one past the last button means the first):
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement flags are accepted and passed on to the presenter:
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers: the button pressed.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// One box to show. The texts are UTF-8 and shown as they stand (never used as a format).
struct cMessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t style = MB_OK; // buttons | icon | default button | flags
  std::string details;     // shown whole beneath the text in a scrolling field (empty: none)
};

// The buttons of a style, left to right (an unknown button group counts as MB_OK).
std::vector<int> MessageBoxButtons(uint32_t style);

// The answer of the default button of a style.
int MessageBoxDefaultAnswer(uint32_t style);

// The answer of a box closed without a button (Escape, the close button): IDCANCEL when the
// style has Cancel, else IDNO, else IDOK, else IDABORT. Never a button that goes ahead.
int MessageBoxCloseAnswer(uint32_t style);

// Shows a box and answers the button pressed, one of the style's buttons.
using MessageBoxPresenter = std::function<int(const cMessageBoxRequest &request)>;

// Installs the presenter for every later box and answers the one it replaces. An empty presenter
// brings the headless default back: it writes the box as a diagnostic line and answers the
// default button at once. The user interface installs its own once it can show windows.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The entry point: shows a box through the current presenter and answers the button pressed.
// The presenter is called without any lock held, so a box may open while another one is shown.
// An answer of a presenter that is not a button of the style (0, a closed box) becomes
// MessageBoxCloseAnswer.
int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style);
// The same with details: a long listing the user reads before answering (every line of it).
int ShowMessageBoxWithDetails(std::string_view text, std::string_view caption, uint32_t style,
                              std::string_view details);

// Every box shown (whatever the presenter) with its answer, oldest first; the log keeps the last
// 1000. Tests read it; it is safe to use from any thread.
struct cMessageBoxRecord {
  cMessageBoxRequest request;
  int answer = 0;
};
std::vector<cMessageBoxRecord> MessageBoxLog();
void ClearMessageBoxLog();

// Boxes held back on this thread for one scope: while a hold lives, ShowMessageBox opens no box.
// It writes the box as a diagnostic line, logs it with MessageBoxCloseAnswer (never a button that
// goes ahead) and keeps the request in the innermost hold. A paint, a timer tick or a reader runs
// under one, so a box's own event loop cannot paint, tick or read again beneath it; the command
// that the user started shows what was held, once, afterwards (ShowFirstHeld).
class cMessageBoxHold {
public:
  // What a hold takes: every box, or only those that tell (one button); a question then passes to
  // an outer hold, or to the user (a reader's question that the user must answer).
  enum class Takes { Every, TellingOnly };
  explicit cMessageBoxHold(Takes takes = Takes::Every);
  ~cMessageBoxHold();
  cMessageBoxHold(const cMessageBoxHold &) = delete;
  cMessageBoxHold &operator=(const cMessageBoxHold &) = delete;

  const std::vector<cMessageBoxRequest> &Held() const { return held; }
  // Takes the held requests away (the hold is empty afterwards).
  std::vector<cMessageBoxRequest> Take();
  // Shows the first held box (through the presenter; under an outer hold it is kept there instead)
  // and forgets the others; false when nothing was held. The hold must be the innermost one.
  bool ShowFirstHeld();

  // Used by ShowMessageBox: keeps the request in the innermost hold of this thread; false when
  // there is none.
  static bool Keep(const cMessageBoxRequest &request);

private:
  std::vector<cMessageBoxRequest> held;
  cMessageBoxHold *outer;
  Takes takes;
};

// Installs a presenter for one scope (a test, a batch run) and puts the previous one back.
class cScopedMessageBoxPresenter {
public:
  explicit cScopedMessageBoxPresenter(MessageBoxPresenter presenter)
      : previous(SetMessageBoxPresenter(std::move(presenter)))
  {
  }
  ~cScopedMessageBoxPresenter() { SetMessageBoxPresenter(std::move(previous)); }
  cScopedMessageBoxPresenter(const cScopedMessageBoxPresenter &) = delete;
  cScopedMessageBoxPresenter &operator=(const cScopedMessageBoxPresenter &) = delete;

private:
  MessageBoxPresenter previous;
};

} // namespace mdlt
