/*
 * Gives each error code its text, then counts it, traces it and decides whether it may open a box.
 * The flag and the counter are atomic because the handler can run on several threads at once. A
 * new render re-arms only the flag, so the count carries on from render to render.
 */
#include "EmbreeErrors.h"

#include "MessageBox.h"
#include "TraceOutput.h"
#include "WinCrossThread.h"

#include <atomic>

namespace {

std::atomic<bool> gBoxShownThisRender{false};
std::atomic<unsigned> gErrorCount{0};

void ShowErrorBox(const std::string &text)
{
  mdlt::ShowMessageBox(text, "Renderer error", mdlt::MB_OK | mdlt::MB_ICONEXCLAMATION);
}

} // namespace

const char *EmbreeErrorText(RTCError code)
{
  switch (code) {
  case RTC_ERROR_NONE: return nullptr;
  case RTC_ERROR_INVALID_ARGUMENT: return "An invalid argument was specified.";
  case RTC_ERROR_INVALID_OPERATION: return "The operation is not allowed for the specified object.";
  case RTC_ERROR_OUT_OF_MEMORY: return "There is not enough memory left to complete the operation.";
  case RTC_ERROR_UNSUPPORTED_CPU: return "The CPU is not supported as it does not support SSE2.";
  case RTC_ERROR_CANCELLED:
    return "The operation got cancelled by an Memory Monitor Callback or Progress Monitor Callback function.";
  default: return "An unknown error has occurred";
  }
}

void BeginEmbreeErrorReports() { gBoxShownThisRender = false; }

unsigned EmbreeErrorCount() { return gErrorCount.load(); }

void EmbreeErrorHandler(void *, RTCError code, const char *)
{
  const char *text = EmbreeErrorText(code);
  if (!text)
    return;
  ++gErrorCount;
  TracePrintf(" (%s)\n", text);
  // Test and set are one step, so when two threads fail together only one of them goes on to the
  // box.
  if (gBoxShownThisRender.exchange(true))
    return;
  const std::string shown = text;
  if (mdlt::win::OnUiThread())
    ShowErrorBox(shown);
  else if (!mdlt::win::PostAcross([shown] { ShowErrorBox(shown); }))
    gBoxShownThisRender = false; // no user interface to show it: the trace line stays
}
