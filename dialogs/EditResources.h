// The resources of the element edit dialogs and of the views' colour dialogs.
#pragma once

#include <string_view>

// The resource text compiled into the program (resources/edit.res).
std::string_view EditResourceText();
// Adds the text to the resource catalogue once; every dialog of this file's family calls it first.
void EnsureEditResources();

// Dialog resources.
inline constexpr int kTubeDialog = 178, kGridDialog = 204, kCurveResolutionDialog = 224, kPolygonTextureDialog = 240,
                     kSplineDialog = 205, kRectangleDialog = 190, kRegularPolygonDialog = 191, kLinkViewDialog = 183,
                     kColorDialog2D = 166, kColorDialog3D = 115;
// Strings.
inline constexpr int kPointBezierVertexString = 40062, kColourDefaultsQuestion = 40075;
