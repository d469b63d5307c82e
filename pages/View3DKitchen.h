// The kitchen tools reached from the 3D view ("&Corpus...", 40263, and the scripts' addon): the
// dialogs folder installs them at start-up; without them the command is traced and does nothing.
#pragma once

#include <functional>

class cView3D;

// Runs the kitchen tool of `mode` (0 the linear tool, 2 a cabinet body) for the view.
using View3DKitchenToolFn = std::function<void(cView3D &view, int mode)>;
// Installs the tool (an empty function removes it); answers the one it replaces.
View3DKitchenToolFn SetView3DKitchenTool(View3DKitchenToolFn tool);
// True when a tool is installed and was run.
bool RunView3DKitchenTool(cView3D &view, int mode);
