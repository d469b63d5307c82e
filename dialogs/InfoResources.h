// The resources of the text, label, light, object list, name, target and information dialogs.
#pragma once

#include <string_view>

// The resource text compiled into the program (resources/info.res).
std::string_view InfoResourceText();
// Adds the text to the resource catalogue once; every dialog of this family calls it first.
void EnsureInfoResources();

// Dialog resources.
inline constexpr int kText2DDialog = 136, kLabel2DDialog = 288, kLightDialog = 164, kObjectListDialog = 143,
                     kObjectNameDialog = 188, kInfoDialog = 202, kObjectTargetDialog = 214;
// The picture of the light dialog's test button.
inline constexpr int kLightTestBitmap = 185;
// Strings: the alignments of a 2D text, the object list's column titles and its unnamed element.
inline constexpr int kAlignLeftString = 40016, kAlignRightString = 40017, kAlignCentreString = 40018,
                     kReferenceString = 40023, kTypeString = 40024, kAnonymousString = 40025;
