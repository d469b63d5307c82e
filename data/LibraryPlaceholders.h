// The stand-ins of library objects without graphic data, made from the element kinds that exist.
#pragma once

#include <functional>
#include <string>

class cAtom;

// Makes the 2D text that shows an object's name (the 2D text kind's folder installs it: a text in
// the current font at the size of new 2D texts). Null when the kind cannot make one.
using cTextPlaceholderMaker = std::function<cAtom *(const std::string &name)>;

// The stand-in of an object of 7 bytes or fewer: for 3D a box as its constructor makes it (no
// flags, the default chamfer) scaled by 10 on all three axes, so 10 x 10 x 10; for 2D the text
// that `text2D` makes, or null while no 2D text kind exists. The caller owns the result.
cAtom *MakeLibraryPlaceholder(bool is3D, const std::string &name, const cTextPlaceholderMaker &text2D);

// Installs MakeLibraryPlaceholder as the library's placeholder maker (SetLibraryPlaceholderMaker);
// start-up calls it once the element kinds are registered.
void InstallLibraryPlaceholders(cTextPlaceholderMaker text2D = {});
