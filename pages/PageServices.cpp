// The services pages reach above themselves, installed by the program.
#include "PageInfoDialog.h"
#include "PageMainWindow.h"
#include "PageScriptHooks.h"

#include <utility>

namespace {
// None of the three is owned or deleted here, so whoever installs one keeps it alive until it is
// replaced.
cPageMainWindow *gMain = nullptr;
cPageScriptHooks *gHooks = nullptr;
cInfoTextEditor gEditor = nullptr;
} // namespace

// std::exchange stores the new pointer and answers the old one, so a test can put the previous
// window back afterwards.
cPageMainWindow *SetPageMainWindow(cPageMainWindow *main) { return std::exchange(gMain, main); }
cPageMainWindow *PageMainWindow() { return gMain; }
cPageScriptHooks *SetPageScriptHooks(cPageScriptHooks *hooks) { return std::exchange(gHooks, hooks); }
cPageScriptHooks *PageScriptHooks() { return gHooks; }
cInfoTextEditor SetInfoTextEditor(cInfoTextEditor editor) { return std::exchange(gEditor, editor); }
bool EditInfoText(HWND owner, cInfoTextRole role, std::string &text) { return gEditor && gEditor(owner, role, text); }
