// Page requests: what any part of the program asks of a page window through WM_USER+106, with
// typed arguments and typed answers. The sender fills a cPageRequest and sends it with
// SendPageRequest; the page reads it with PageRequestFrom. A request carries one argument form;
// a page that gets a form it does not take for that code, an index out of range or an unknown
// code answers 0 and leaves the request as it was.
//
// Results: kPageRequestDone (-1) when carried out, 0 when refused or not a code of the page,
// otherwise the data (a count, a page kind, a 0/-1 truth value, or the bits of a 32-bit float).
// Requests that hand back an object (a list, a construction point, the information document) answer
// kPageRequestDone and put the object into the request's `answer` or `document`.
#pragma once

#include "CIniString.h"
#include "cWin.h" // the window vocabulary

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

class cAtom;
class cAtomList;
struct cVertex2D;
struct cVertex3D;
struct cMatrix2D;
struct cMatrix3D;

// ---- codes (wParam of WM_USER+106) ------------------------------------------------------------
namespace PageRequest {
inline constexpr int kProjection = 0;      // 3D page: int32 projection kind
inline constexpr int kAddAtom = 1;         // graphic page: cAtom * (owned by the page on success)
inline constexpr int kActivateGL = 2;      // 2D page/view: none; 3D page: int32 display style bits
inline constexpr int kDeleteAll = 3;       // graphic page: none
inline constexpr int kPageKind = 4;        // page window: none; answers the kind
inline constexpr int kMainList = 5;        // graphic page: none; answer cAtomList *
inline constexpr int kRedrawAll = 6;       // graphic page, 2D view: none
inline constexpr int kRotateCamera = 7;    // 3D page: none or cPageRotation
inline constexpr int kSetCursor = 8;       // views: cPageCursor2D / cPageCursor3D
inline constexpr int kGetCursor = 9;       // views: cPageCursor2D * / cPageCursor3D * (filled)
inline constexpr int kPointCount = 10;     // views: none; answers the count
inline constexpr int kPointAt = 11;        // views: int32 index from 0; answer const cVertex2D/3D *
inline constexpr int kClearPoints = 12;    // views: none
inline constexpr int kAppendPoint = 13;    // views: const cVertex2D * / const cVertex3D *
inline constexpr int kRemoveLastPoint = 14; // views: none
inline constexpr int kZoomToAtom = 16;     // graphic page: cAtom *
inline constexpr int kReserved17 = 17;     // graphic page: answers 0
inline constexpr int kGetFrame = 18;       // views: cMatrix2D * / cMatrix3D * (filled)
inline constexpr int kSetFrame = 19;       // views: const cMatrix2D * / const cMatrix3D *
inline constexpr int kFrameActive = 20;    // views: none; -1 or 0
inline constexpr int kActivateFrame = 21;  // views: int32 flag (non-zero = on)
inline constexpr int kPageScale = 22;      // page window, 2D page/view: none; float bits
inline constexpr int kInfoDocument = 24;   // page window: none (answer `document`) or CIniString *
inline constexpr int kPaperSize = 25;      // 2D page/view: cPagePaperSize * (filled)
inline constexpr int kMargins = 26;        // 2D page/view: cPageMargins * (filled)
inline constexpr int kLookAtPlane = 27;    // 3D page: cPagePlane
inline constexpr int kPushCamera = 29;     // 3D page: none
inline constexpr int kPopCamera = 30;      // 3D page: none
inline constexpr int kCurrentLibrary = 31; // views: std::string library name
inline constexpr int kLibraryBrowser = 32; // views: int32 flag
inline constexpr int kImposedSelection = 33; // graphic page: int32 value
inline constexpr int kShowInformation = 34;  // 3D view: none
inline constexpr int kAxisConstraint = 35;   // 3D view: cPageAxisConstraint
inline constexpr int kGroupOpen = 36;        // graphic page: none; -1 or 0
inline constexpr int kAppendPointQuiet = 37; // views: as 13, without redraw
inline constexpr int kSaveBackBuffer = 38;   // 3D view: none; answers 0
inline constexpr int kAppendPointQuiet2 = 39; // views: as 37
inline constexpr int kFilteredList = 40;     // graphic page: none; answer cAtomList *
inline constexpr int kLastCode = 40;
} // namespace PageRequest

inline constexpr LRESULT kPageRequestDone = -1;

// ---- argument records -------------------------------------------------------------------------
struct cPageRotation {       // request 7
  int32_t command = 0;       // 82 'R': reset, then turn; 114 'r': turn only
  float x = 0, y = 0, z = 0; // axis
  float angle = 0;           // radians
};
struct cPageCursor2D {
  float x = 0, y = 0;
};
struct cPageCursor3D {
  float x = 0, y = 0, z = 0;
};
struct cPagePaperSize { // millimetres
  float width = 0, height = 0;
};
struct cPageMargins { // millimetres
  float left = 0, bottom = 0, right = 0, top = 0;
};
struct cPagePlane { // request 27: three points of the plane to look at
  float points[3][3] = {};
};
struct cPageAxisConstraint { // request 35
  int32_t axis = 0;          // 'X', 'Y', 'Z' in either case; any other letter clears
  float value = 0;           // the locked coordinate
};

// One argument form per request; std::monostate is "no argument" (the null of the message).
using cPageRequestArgument =
    std::variant<std::monostate, int32_t, cAtom *, std::string, cPageRotation, cPageCursor2D, cPageCursor3D,
                 cPageCursor2D *, cPageCursor3D *, const cVertex2D *, const cVertex3D *, cMatrix2D *, cMatrix3D *,
                 const cMatrix2D *, const cMatrix3D *, cPagePaperSize *, cPageMargins *, cPagePlane,
                 cPageAxisConstraint, CIniString *>;

// What a data request hands back besides its result (not owned by the sender, except `document`).
using cPageRequestAnswer = std::variant<std::monostate, float, cAtomList *, const cVertex2D *, const cVertex3D *>;

struct cPageRequest {
  cPageRequestArgument argument;
  cPageRequestAnswer answer;
  // Request 24 without argument: the information text as an INI document, owned by the sender;
  // it writes itself back to its page (request 24 with itself as argument) when flushed,
  // committed or deleted.
  std::unique_ptr<CIniString> document;
};

// Sends request `code` to the page window `page` and answers the page's result (0 for a null window).
LRESULT SendPageRequest(HWND page, int code, cPageRequest &request);
// The same without an argument.
LRESULT SendPageRequest(HWND page, int code);
// The request a WM_USER+106 message carries: null for a message without one (posted requests) or
// whose lParam is not a request being sent through SendPageRequest.
cPageRequest *PageRequestFrom(LPARAM lParam);
