// An element's free text seen as an INI document.
#pragma once

#include "AtomHandles.h"
#include "CIniString.h"

class cAtom;

// Builds an in-memory INI document over a copy of the element's text and writes it back on Flush
// (also from Commit and the destructor). It lives here, in the first folder that sees both the
// element base (core) and the INI text class (shell).
//
// The element is borrowed through a weak handle: when it is deleted before the document is flushed,
// the flush writes nothing (the text has nowhere to go) instead of reaching freed memory.
class cIniAtom : public CIniString {
public:
  // Parses a copy of the element's text (empty for an element without text, or a null element).
  explicit cIniAtom(cAtom *element);
  // Flushes first.
  ~cIniAtom() override;
  cIniAtom(const cIniAtom &) = delete;
  cIniAtom &operator=(const cIniAtom &) = delete;

  // Without an element (or when it was deleted meanwhile): nothing (true). Otherwise, when the document was modified, the element's
  // text becomes the INI lines joined by CR LF when that text is longer than 2 characters, and no
  // text otherwise; an unchanged document leaves the text as it was. In both cases the document is
  // then detached from the element and emptied. True.
  bool Flush() override;

  // The element, or null once flushed or deleted.
  cAtom *Element() const;

private:
  cAtomHandle element;
};
