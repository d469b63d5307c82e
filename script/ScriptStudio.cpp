// The installed main window of the scripts.
#include "ScriptStudio.h"

namespace {

cScriptStudio *gStudio = nullptr;

} // namespace

void SetScriptStudio(cScriptStudio *studio) { gStudio = studio; }

cScriptStudio *ScriptStudio() { return gStudio; }

HWND ScriptMainWindow() { return gStudio ? gStudio->MainWindow() : nullptr; }
