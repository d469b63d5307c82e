// A rebar holding one toolbar whose buttons, names and glyphs come from a menu resource.
#pragma once

#include "StudioIcons.h" // kUnknownGlyph
#include "WinCommCtrl.h"
#include "cWin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr int kRebarMenuId = 280;

// Adds the picture of an icon glyph to an image list; answers its index, -1 on failure. The
// studio's glyph pictures unless a test installs its own; null puts them back.
using cGlyphAdder = int (*)(HIMAGELIST list, unsigned glyph);
void SetGlyphAdder(cGlyphAdder adder);

class cToolbarRebar {
public:
  struct cButton {
    int command = 0;
    std::string name;  // the item text before its first '(' (keeps the '&' mnemonic)
    uint32_t glyph = kUnknownGlyph;
  };

  // `images`: the image list the glyphs go to (the rebar does not own it).
  explicit cToolbarRebar(HIMAGELIST images) : imageList(images) {}
  virtual ~cToolbarRebar() = default;

  // Rebuilds the buttons and their glyph images from menu resource 280 (translated under the
  // menu name "RAY-TRACING").
  void LoadButtons();
  // Makes the rebar with its toolbar band in `parent`; null when the rebar or its bar info fails.
  HWND Create(HWND parent);

  // The name and glyph of one menu item text: "Name(E74E)" gives "Name" and 0xE74E; a text
  // without '(' gives itself and 0xE897.
  static cButton ParseItem(int command, const std::string &text);

  HIMAGELIST imageList;
  std::vector<cButton> buttons;
  HWND hToolbar = nullptr;
  HWND hRebar = nullptr;
};

// The render-result dialog is made by the rendering code: it holds the rebar (whose LoadButtons
// and Create it calls when it opens), the picture and its texts. Until a maker is installed there
// is no such dialog.
class cRenderResultDialog {
public:
  virtual ~cRenderResultDialog() = default;
  // Runs the dialog modally over `owner`; answers its end result.
  virtual intptr_t Run(HWND owner, cToolbarRebar &rebar) = 0;
};
using cRenderResultDialogMaker = std::function<std::unique_ptr<cRenderResultDialog>()>;
// Installs the maker (empty: none); answers the previous one.
cRenderResultDialogMaker InstallRenderResultDialog(cRenderResultDialogMaker maker);
// Runs the render-result dialog over `owner` with a rebar of its own (18 x 18 images on the menu
// colour), then frees the rebar's buttons and images. -1 when no dialog is installed.
intptr_t ShowRenderDialog(HWND owner);
