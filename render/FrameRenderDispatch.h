// The render dispatcher of a 3D-view frame on a 2D page: one of ten render types renders the
// chosen page at the frame's pixel size into an off-screen picture. The hidden-line passes and
// the lit render are here; the outside path tracer, the architectural tracer and the silhouette
// tracers come in through the renderers the caller gives (absent: the type renders nothing).
#pragma once

#include "FrameImageSize.h"
#include "LitRender.h"

#include "XmlRenderExport.h"

#include <cstdint>
#include <functional>
#include <string>

class cAtom;
class cDIBDC;
class cAtomList;
class cDIB32;
class cVIEW_PARAM3D;

// The "&Type de Rendu" list: index, string id, renderer.
enum BitmapRenderType : int32_t {
  kRenderPhotographic = 0,    // 40039: outside path tracer, the picture picked up later
  kRenderArchitectural = 1,   // 40050: global-illumination tracer dialog
  kRenderHiddenLines = 2,     // 40036: hidden-line pass, mode 0
  kRenderColoured = 3,        // 40037: hidden-line pass, mode 4
  kRenderColouredLit = 4,     // 40038: the lit render
  kRenderSilhouette = 5,      // 40064: threaded tracer, mode 0
  kRenderSilhouetteColour = 6, // 40065: threaded tracer, mode 1
  kRenderSilhouetteShaded = 7, // 40076: the render-mix dialog, then the threaded tracer, mode 2
  kRenderTechnicalWire = 8,   // 40079: hidden-line pass, mode 1
  kRenderTechnicalColour = 9, // 40080: hidden-line pass, mode 5
};
inline constexpr int32_t kBitmapRenderTypeCount = 10;
// The string ids of the labels, in list order.
inline constexpr int32_t kBitmapRenderTypeStrings[kBitmapRenderTypeCount] = {40039, 40050, 40036, 40037, 40038,
                                                                             40064, 40065, 40076, 40079, 40080};

// The hidden-line flags of types 2, 3, 8 and 9 (bit 0 technical, bit 1 quality, bit 2 colourised);
// -1 for the other types.
int32_t HiddenLinePassMode(int32_t renderType, int32_t quality);

struct FrameRenderRequest {
  int32_t renderType = kRenderColoured;
  int32_t quality = 0; // 0 "Rapide", 1 "Qualité"
  FrameImageSize size;
  int32_t largestSide = 4096;
  cVIEW_PARAM3D *camera = nullptr;
  cAtomList *mainList = nullptr, *auxList = nullptr;
  std::string pageName;
  void *window = nullptr; // the dialog: progress and shown frames
  cAtom *frame = nullptr;  // the edited frame (type 0's picture comes into it later)
};

// The renderers of the other render types, and the dispatcher's messages.
struct FrameRenderers {
  std::function<bool()> outsideTracerRunning;
  // Type 0: the settings form, the export and the outside tracer started; false when cancelled.
  std::function<bool(FrameRenderRequest &request, cDIB32 &image)> photographic;
  // Type 1, with the off-screen context current.
  std::function<bool(FrameRenderRequest &request)> architectural;
  // Types 5 to 7 (mode 0 to 2) write the picture themselves.
  std::function<bool(FrameRenderRequest &request, int mode, cDIB32 &image)> silhouette;
  std::function<void(const std::string &text)> notice; // the information box
  LitRenderHooks lit;                                   // type 4
};

// The renderers of types 0, 1 and 5 to 7 as their folders install them (the frame's render
// dialog passes these to the dispatcher).
FrameRenderers SetFrameRenderers(FrameRenderers renderers); // answers the ones it replaces
const FrameRenderers &InstalledFrameRenderers();

// The studio's renderers of types 0, 1 and 5 to 7: type 0 asks the photo settings, writes the
// scene, starts the outside tracer into the slot `slot` answers (none: nothing starts) and lets
// the 2D view wait for its picture; type 1 runs the global-illumination tracer's dialog drawing
// into the off-screen context; types 5 to 7 run the threaded tracer (7 after the render-mix form;
// its Cancel renders nothing) with LongTaskRunning set.
FrameRenderers StudioFrameRenderers(std::function<cRendererSlot *()> slot);

// A 24-bit picture (rows bottom-up) into a 32-bit one (rows top-down, alpha 255); false when the
// picture is empty or the copy cannot be made.
bool CopyDibTo32(const cDIBDC &from, cDIB32 &to);

inline constexpr const char *kOutsideRenderBusy = "Rendering in progress - please wait or stop the previous work";

// Renders into `image` (blue, green, red, alpha, top row first) at the clamped size, which
// `request.size` then holds; false when nothing was rendered (the image is then unchanged).
bool RenderFrameBitmap(FrameRenderRequest &request, const FrameRenderers &renderers, cDIB32 &image);
