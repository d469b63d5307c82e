// What the dimension kinds need of the dialogs and the script host above them, installed at
// start-up, and the process-wide defaults new dimensions take.
#pragma once

#include <cstdint>
#include <string>

class cAtom;
class cAtomDim2D;
class cScriptCall;
struct lua_State;

class cDimension2DDialogs {
public:
  virtual ~cDimension2DDialogs() = default;
  // The dimension dialog over the element (decimals, units, size, scale, flags); true on OK with
  // the new values in place. Keeping the values as defaults is the dialog's own business (it
  // writes the settings and calls ApplyDim2DDefaults without an element).
  virtual bool EditDim2D(void *parentWindow, cAtomDim2D &dimension) = 0;
  // The angular dimension dialog: `unitBits` holds the unit bits (0x00, 0x40, 0x80 or 0xC0) on
  // entry and the chosen ones on OK; `keep` tells whether "keep these values" was checked.
  virtual bool EditArcDim2D(void *parentWindow, int32_t &unitBits, bool &keep) = 0;
};
// Installs the dialogs and answers the ones they replace; without them Edit changes nothing.
cDimension2DDialogs *SetDimension2DDialogs(cDimension2DDialogs *dialogs);
cDimension2DDialogs *Dimension2DDialogs();


// Lengths written as feet and inches instead of numbers (the shell's display setting of
// lengths); the shell sets it at start-up and when the setting changes.
extern bool Dimension2DFeetInches;
