// The resources of the 2D element, table and cut dialogs.
#pragma once

#include <string_view>

// The resource text compiled into the program (resources/element.res).
std::string_view ElementResourceText();
// Adds the text to the resource catalogue once; every dialog of this family calls it first.
void EnsureElementResources();

inline constexpr int kDim2DDialog = 182, kArcDim2DDialog = 294, kLine2DDialog = 194, kTableDialog = 222,
                     kTableParamsDialog = 223, kCutDialog = 269, kSculptureDialog = 186,
                     kColorByNameDialog = 277;
