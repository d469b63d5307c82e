// The View object of scripts: a reference to a page of the document, "view_metatable" with its
// methods, the global View, and the construction points that number fields read through x, y, z.
#pragma once

#include <lua.hpp>

#include "cWin.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class cAtom;
class cAviRecorder;

inline constexpr const char *kViewMetatable = "view_metatable";
inline constexpr const char *kClosedViewMessage = "Invalid reference to a closed View";

// The userdata block of a View: the page's window handle. Handles are never reused, so a View
// whose page has closed is known as such (its methods raise kClosedViewMessage) instead of
// reaching a deleted page. The reference does not own its page.
struct LuaViewRef {
  HWND page;
  int kind; // the page's kind (kPageKind request) when the View was made: a page keeps its kind
};

// What the View needs of pages beyond their page requests: the camera of 3D pages, the place
// operation of the views, the preview mark of library pages and the border setting of 2D pages.
// The pages install it; without it these methods raise "View:<method> - not available" on the
// pages that would need it.
class cScriptViewServices {
public:
  virtual ~cScriptViewServices() = default;
  // The eye position of a 3D page's camera as last drawn.
  virtual std::array<double, 3> ViewPoint(HWND page) = 0;
  // A 3D page's camera rotation = identity · RotateY(y) · RotateX(x) · RotateZ(z); no redraw.
  virtual void SetViewRotation(HWND page, double x, double y, double z) = 0;
  // The view's place operation: roty reset, moved to the current point (aligned with the
  // direction frame when in use), then added as request 1 adds. False when the page refused it
  // (the caller still owns the element).
  virtual bool PlaceAtom(HWND page, cAtom *element) = 0;
  // True for the preview pages of the library browser (not pages of the document).
  virtual bool IsPreviewPage(HWND page) = 0;
  // Whether a 2D page prints its border.
  virtual bool PrintsBorder(HWND page) = 0;
};
// Installs the services (not owned; null removes them); answers the ones replaced.
cScriptViewServices *SetScriptViewServices(cScriptViewServices *services);

// ---- movie recording of scripts ---------------------------------------------------------------

// The one movie recording of scripts in the process (View:movie "start" to "stop", whichever View
// started it), or null.
cAviRecorder *ScriptMovieRecorder();
// Closes the recorder's streams and file and frees it (null: nothing).
void DestroyAviRecorder(cAviRecorder *recorder);
// What View:movie needs beyond the recorder itself: a recorder of the page's frames and the
// opening of the finished movie with the desktop's opener. Tests give recorders that read their
// own frames and an opener that records; empty functions bring back the program's own.
using ScriptMovieRecorderMaker =
    std::function<std::unique_ptr<cAviRecorder>(const std::string &path, int32_t width, int32_t height, int32_t rate)>;
void SetScriptMovieRecorderMaker(ScriptMovieRecorderMaker maker);
void SetScriptMovieOpener(std::function<void(const std::string &path)> opener);

// "view_metatable" and the global View. Every state gets them.
void LuaOpenView(lua_State *L);
// The View at stack index 1 with a live page; "Invalid operand\n" for another value,
// kClosedViewMessage for a View whose page has closed.
LuaViewRef *LuaCheckView(lua_State *L);

// The photon renderer's settings file "<program folder>/RT.INI" (where IniLocation keeps the
// user's copy), which View:render writes its flag into and the renderer reads.
inline constexpr const char *kRenderIniName = "RT.INI";

// Construction point `index` (from 1) of the active page: a 3D page's 3D points, a 2D page's 2D
// points with z 0; nullopt outside the points, without an active page or on other pages. What
// the point functions x, y and z of number fields read (InstallViewPointSource).
std::optional<std::array<double, 3>> ActivePageConstructionPoint(long long index);
// Makes the point functions read the active page's construction points.
void InstallViewPointSource();
