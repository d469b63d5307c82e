// The renderer's resources (rt/resources/rt.res): its dialogs and its tool bar's pictures, added
// to the resource catalogue once.
#pragma once

inline constexpr int kAboutDialog = 103;
inline constexpr int kAboutVersionControl = 1001;
inline constexpr int kToolbarBitmap = 136;

void EnsureRtResources();
