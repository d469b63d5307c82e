// The 3D view's file exchange: "I&mporter..." (40284) brings a file's geometry in as new elements,
// "Expo&rter..." (40286) writes the page's elements. The readers and writers live above the pages
// and are installed at start-up.
#pragma once

#include "WinMessages.h"

using mdlt::win::HWND;

class cAtom;
class cView3D;

class cView3DExchange {
public:
  virtual ~cView3DExchange() = default;
  // The import dialog and the reader the file calls for: a new element (one element, or a group)
  // the caller then owns, or null (cancelled, or nothing read; the readers report their errors).
  virtual cAtom *ImportFile(HWND owner) = 0;
  // The export dialog over the element (the page's main list); true when written.
  virtual bool ExportElements(HWND owner, cAtom *elements) = 0;
};
cView3DExchange *SetView3DExchange(cView3DExchange *exchange); // answers the previous
cView3DExchange *View3DExchange();

inline constexpr int kImportCommand3D = 40284;
inline constexpr int kExportCommand3D = 40286;

// True for the two ids.
bool IsExchangeCommand3D(int id);
// Runs 40284 or 40286 on the view; false for any other id. The import links the element at the
// head of the main list, marks the list and the document modified and fits the camera to all
// elements; no selection and no undo record.
bool RunExchangeCommand3D(cView3D &view, int id);
