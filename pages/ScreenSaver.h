// The desktop's screen saver, kept away while a movie is recorded (X11's screen-saver extension
// where the program runs on an X display; nothing elsewhere).
#pragma once

// Whether a screen saver would start on an idle display.
bool ScreenSaverEnabled();
// Suspends the screen saver (true) or lets it work again (false).
void SuspendScreenSaver(bool suspend);
