// The element text INI document.
#include "cIniAtom.h"

#include "Utf8Text.h"
#include "cAtom.h"

cIniAtom::cIniAtom(cAtom *element) : element(element)
{
  const char *text = element ? element->Text() : nullptr;
  Open(text ? text : "");
}

cIniAtom::~cIniAtom() { Flush(); }

bool cIniAtom::Flush()
{
  if (!element)
    return true;
  if (Modified()) {
    std::string text;
    SaveTo(text);
    element->SetText(mdlt::Utf8CharacterCount(text) > 2 ? std::string_view(text) : std::string_view());
  }
  element = nullptr;
  Open("");
  return true;
}
