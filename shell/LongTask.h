// Raised while a worker thread draws elements through the process-wide drawing modes (the
// hidden-line drawing): views then show the picture they kept instead of drawing.
#pragma once

#include <atomic>

extern std::atomic<bool> LongTaskRunning;
