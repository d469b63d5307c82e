// Raised while a worker thread draws elements through the process-wide drawing modes (the
// hidden-line drawing): views then show the picture they kept instead of drawing.
#pragma once

#include <atomic>

extern std::atomic<bool> LongTaskRunning;

// What every view's Render and paint ask first: while a worker draws elements through the
// drawing modes, the view draws nothing and the picture it kept stays on the screen.
inline bool WorkerHoldsDrawing() { return LongTaskRunning.load(); }
