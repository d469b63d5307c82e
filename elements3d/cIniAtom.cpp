// The element text INI document.
#include "cIniAtom.h"

#include "Utf8Text.h"
#include "cAtom.h"

cIniAtom::cIniAtom(cAtom *element) : element(TakeAtomHandle(element))
{
  const char *text = element ? element->Text() : nullptr;
  Open(text ? text : "");
}

// During destruction the virtual call runs this class's own Flush, while the document and handle
// still exist.
cIniAtom::~cIniAtom() { Flush(); }

cAtom *cIniAtom::Element() const { return ResolveAtomHandle(element); }

bool cIniAtom::Flush()
{
  cAtom *target = ResolveAtomHandle(element);
  // Cleared before the text is written, so a later flush, the destructor's included, finds no
  // element and writes nothing.
  element = {};
  if (!target) {
    Open("");
    return true;
  }
  if (Modified()) {
    std::string text;
    SaveTo(text);
    target->SetText(mdlt::Utf8CharacterCount(text) > 2 ? std::string_view(text) : std::string_view());
  }
  Open("");
  return true;
}
