/*
 * Creates page windows bound to their objects and keeps one process-wide table of page makers by
 * kind, from which MakePage builds a page that has no window until CreatePageWindow runs.
 */
#include "cPageWin.h"

#include <map>

void RegisterPageWindowClass()
{
  if (!IsWindowClassRegistered(kPageWindowClass))
    RegisterWindowClass(kPageWindowClass, WndProcCommon);
}

HWND cPageWin::CreatePageWindow(HWND desk)
{
  RegisterPageWindowClass();
  // Set before the call because window messages already arrive while CreateWindowEx is running.
  WinMapCreating = this;
  HWND window = CreateWindowEx(0, kPageWindowClass, "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 100,
                               100, desk, 0, nullptr);
  WinMapCreating = nullptr;
  return window;
}

namespace {
std::map<int, cPageFactory> &Factories()
{
  static std::map<int, cPageFactory> factories;
  return factories;
}
} // namespace

cPageFactory InstallPageFactory(int kind, cPageFactory factory)
{
  // Indexing adds an empty entry for a new kind, so a first install answers an empty maker.
  cPageFactory previous = std::move(Factories()[kind]);
  if (factory)
    Factories()[kind] = std::move(factory);
  else
    Factories().erase(kind);
  return previous;
}

std::unique_ptr<cPageWin> MakePage(int kind)
{
  const auto it = Factories().find(kind);
  return it == Factories().end() || !it->second ? nullptr : it->second();
}
