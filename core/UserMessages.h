// Error boxes of the element core, shown through a handler that the shell installs; tests install
// one that records. (Trace lines go through Trace.h.)
#pragma once

#include <functional>
#include <string_view>

// One error box: the text and its caption. The handler returns when the user closed the box.
using ErrorBoxHandler = std::function<void(std::string_view text, std::string_view caption)>;

// Installs the handler and answers the one it replaces. Without a handler, boxes go to the
// platform's diagnostic sink. User-interface thread only.
ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler);

// Shows an error box. The text is shown as it stands: it is never used as a format.
void ShowErrorBox(std::string_view text, std::string_view caption);
