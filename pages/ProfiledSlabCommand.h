// "Prisme Droit à &Bordure..." (40261) of the 3D view: a slab with a profiled border over the
// construction points, made by the dialog folder's maker.
#pragma once

#include "WinMessages.h"

#include <functional>

using mdlt::win::HWND;

class cAtom;
class cConstruct3D;
class cView3D;

// Runs the profiled-border dialog in creation mode over `owner` on the points; the new element
// (the caller owns it) or null after Cancel.
using ProfiledSlabMaker = std::function<cAtom *(HWND owner, const cConstruct3D &points)>;
// Installs the maker and answers the one it replaces; without one the command traces and does nothing.
ProfiledSlabMaker SetProfiledSlabMaker(ProfiledSlabMaker maker);

// The points must give a plane (else nothing happens), lie within 0.01 of it (else "Les points
// ne sont pas tous coplanaires !") and not coincide (else the coincidence message); then the
// maker runs and its element is added to the page.
void RunProfiledSlabCommand(cView3D &view);
