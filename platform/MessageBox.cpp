// Message boxes: the presenter slot, the headless default and the log of boxes shown.
#include "MessageBox.h"

#include "Diagnostics.h"

#include <deque>
#include <mutex>
#include <utility>

namespace mdlt {

namespace {

// Counted in records; the trimming loop at the end of ShowMessageBoxWithDetails enforces it.
constexpr size_t kLogLimit = 1000;

// The mutex guards both the presenter and the log, which any thread may reach. Holds are kept per
// thread and stay outside it.
struct cBoxState {
  std::mutex mutex;
  MessageBoxPresenter presenter;
  std::deque<cMessageBoxRecord> log;
};

cBoxState &State()
{
  // Built on first use, so a box shown while other static objects are still being constructed
  // finds the state ready.
  static cBoxState state;
  return state;
}

const char *AnswerName(int answer)
{
  switch (answer) {
  case IDOK: return "OK";
  case IDCANCEL: return "Cancel";
  case IDABORT: return "Abort";
  case IDRETRY: return "Retry";
  case IDIGNORE: return "Ignore";
  case IDYES: return "Yes";
  case IDNO: return "No";
  case IDTRYAGAIN: return "Try Again";
  case IDCONTINUE: return "Continue";
  default: return "?";
  }
}

// Without a user interface: the box becomes a diagnostic line and its default button answers.
int HeadlessPresenter(const cMessageBoxRequest &request)
{
  const int answer = MessageBoxDefaultAnswer(request.style);
  PlatformDiagnostic("message box [" + request.caption + "] " + request.text +
                     (request.details.empty() ? std::string() : "\n" + request.details) + " -> " + AnswerName(answer));
  return answer;
}

// Top of this thread's stack of holds, linked through `outer`; null when no hold lives. Being
// thread-local it needs no lock, and a hold has no effect on boxes of other threads.
thread_local cMessageBoxHold *innermostHold = nullptr;

} // namespace

// The constructor pushes and the destructor pops, so holds must end in the reverse order of their
// creation, as scoped locals do.
cMessageBoxHold::cMessageBoxHold(Takes takes) : outer(innermostHold), takes(takes) { innermostHold = this; }

cMessageBoxHold::~cMessageBoxHold() { innermostHold = outer; }

std::vector<cMessageBoxRequest> cMessageBoxHold::Take() { return std::exchange(held, {}); }

bool cMessageBoxHold::ShowFirstHeld()
{
  if (held.empty())
    return false;
  // A copy, because clear() on the next line destroys the element that front() refers to.
  const cMessageBoxRequest first = held.front();
  held.clear();
  // Under an outer hold (a paint) the box waits there; else it opens now.
  cMessageBoxHold *kept = std::exchange(innermostHold, outer);
  // This hold is unlinked during the call; otherwise Keep would find it first and put the box
  // straight back into `held`.
  ShowMessageBoxWithDetails(first.text, first.caption, first.style, first.details);
  innermostHold = kept;
  return true;
}

bool cMessageBoxHold::Keep(const cMessageBoxRequest &request)
{
  // A box with two or more buttons is a question. An MB_YESNO request therefore skips a
  // TellingOnly hold and the loop looks further out, while an MB_OK request stays in the innermost
  // hold.
  const bool question = MessageBoxButtons(request.style).size() > 1;
  for (cMessageBoxHold *hold = innermostHold; hold; hold = hold->outer)
    if (!question || hold->takes == Takes::Every) {
      hold->held.push_back(request);
      return true;
    }
  return false;
}

std::vector<int> MessageBoxButtons(uint32_t style)
{
  switch (style & MB_TYPEMASK) {
  case MB_OKCANCEL: return {IDOK, IDCANCEL};
  case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
  case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
  case MB_YESNO: return {IDYES, IDNO};
  case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
  case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
  default: return {IDOK};
  }
}

int MessageBoxDefaultAnswer(uint32_t style)
{
  const std::vector<int> buttons = MessageBoxButtons(style);
  // The default-button bits hold a zero-based index: MB_DEFBUTTON2 is 0x100, which shifts to 1, so
  // MB_YESNO with it answers IDNO. An index past the last button falls back to the first.
  const size_t index = (style & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBoxCloseAnswer(uint32_t style)
{
  const std::vector<int> buttons = MessageBoxButtons(style);
  // The outer loop sets the priority, not the button order: MB_YESNOCANCEL gives IDCANCEL and
  // MB_YESNO gives IDNO. Only MB_ABORTRETRYIGNORE has none of the three and reaches IDABORT.
  for (int wanted : {IDCANCEL, IDNO, IDOK})
    for (int b : buttons)
      if (b == wanted)
        return b;
  return IDABORT;
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
  cBoxState &state = State();
  std::lock_guard lock(state.mutex);
  MessageBoxPresenter old = std::move(state.presenter);
  state.presenter = std::move(presenter);
  return old;
}

int ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style)
{
  return ShowMessageBoxWithDetails(text, caption, style, {});
}

int ShowMessageBoxWithDetails(std::string_view text, std::string_view caption, uint32_t style,
                              std::string_view details)
{
  cMessageBoxRecord record;
  record.request = {std::string(text), std::string(caption), style, std::string(details)};
  MessageBoxPresenter presenter;
  {
    std::lock_guard lock(State().mutex);
    // Copied so that the lock is gone before the call. A presenter may open another box or install
    // another presenter, and either would lock this mutex again.
    presenter = State().presenter;
  }
  int answer = 0;
  if (cMessageBoxHold::Keep(record.request)) {
    answer = MessageBoxCloseAnswer(style);
    PlatformDiagnostic("message box held [" + record.request.caption + "] " + record.request.text + " -> " +
                       AnswerName(answer));
  } else {
    answer = presenter ? presenter(record.request) : HeadlessPresenter(record.request);
  }
  const std::vector<int> buttons = MessageBoxButtons(style);
  bool known = false;
  for (int b : buttons)
    known = known || b == answer;
  // A presenter that returns 0 for MB_YESNO is recorded and answered as IDNO, so callers need to
  // handle only the buttons they asked for.
  record.answer = known ? answer : MessageBoxCloseAnswer(style);

  // The record is added after the answer is known, so a box opened from within a presenter is
  // logged before the box around it.
  std::lock_guard lock(State().mutex);
  std::deque<cMessageBoxRecord> &log = State().log;
  log.push_back(record);
  while (log.size() > kLogLimit)
    log.pop_front();
  return record.answer;
}

std::vector<cMessageBoxRecord> MessageBoxLog()
{
  std::lock_guard lock(State().mutex);
  return {State().log.begin(), State().log.end()};
}

void ClearMessageBoxLog()
{
  std::lock_guard lock(State().mutex);
  State().log.clear();
}

} // namespace mdlt
