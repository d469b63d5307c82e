// The page script toolbar: the application script's "ToolBar" list turned once per run into a
// toolbar template of two columns of buttons and labels, from which every page makes its toolbar.
#pragma once

#include "PageScriptHooks.h"

#include <cstdint>
#include <vector>

// Entries "1" to "63" at most; a missing or empty entry ends the list.
inline constexpr int kMaxScriptToolbarEntries = 63;
// Button control ids are the image index plus this; labels have 0xFFFF.
inline constexpr int kScriptButtonIdBase = 100;
inline constexpr uint16_t kScriptLabelId = 0xFFFF;
// The image strip the buttons draw from, in the program folder.
inline constexpr const char *kScriptToolbarImages = "Modelith.png";

// The template of `sections` (the "ToolBar" table): a child dialog of 42 x 400 units titled with
// the image strip, a button (owner-drawn, 18 x 18, text "<image> <text>|<source>|<context>") or a
// label (36 x 14, the text) per entry. An entry without "text" is skipped, and so is a button whose
// "id_img" is not an image index whose control id fits below 0xFFFF (traced).
std::vector<uint16_t> BuildScriptToolbarTemplate(const ScriptSectionTable &sections);

// The template kept for the run (empty until the first edit view builds it); padded to a whole
// number of 32-bit units.
const std::vector<uint16_t> &ScriptToolbarTemplate();
// Builds and keeps it from the installed hooks' "ToolBar" (a header alone when it cannot be read;
// pages then show no script toolbar).
void KeepScriptToolbarTemplate();
// Forgets the kept template (tests).
void ForgetScriptToolbarTemplate();
