// The graphic views dialogs embed: windows of the classes "MDVIEW3D" and "MDVIEW2D" make, on
// their first message, a 3D or 2D graphic page of their own bound to the window, which then
// answers the page requests sent to it (elements added, fitted, redrawn, the render style). A
// click only takes the keyboard; the page goes with its window.
#pragma once

inline constexpr const char *kEmbeddedView3DClass = "MDVIEW3D";
inline constexpr const char *kEmbeddedView2DClass = "MDVIEW2D";

// Registers both classes (once; the main window does it at its creation).
void RegisterEmbeddedViewClasses();
