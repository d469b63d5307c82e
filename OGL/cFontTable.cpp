// The font table list, the current font and the font block of documents.
#include "cFontTable.h"

#include "cLogFont.h"
#include "cVirtualArc.h"

#include <cstring>

cLogFont *cFontTable::head = nullptr;
uint32_t cFontTable::currentHash = 0;

cDefault2DText &Default2DText()
{
  static cDefault2DText text;
  return text;
}

namespace {

cLogFont *Find(uint32_t hash)
{
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    if (f->Hash() == hash)
      return f;
  return nullptr;
}

} // namespace

void cFontTable::Add(cLogFont *font)
{
  font->next = head;
  head = font;
}

void cFontTable::Clear()
{
  while (head) {
    cLogFont *next = head->next;
    delete head;
    head = next;
  }
}

cLogFont *cFontTable::CurrentFont()
{
  if (currentHash != 0)
    if (cLogFont *f = Find(currentHash))
      return f;
  auto *font = new cLogFont;
  font->lfHeight = -18;
  font->lfWeight = 100;
  font->lfCharSet = 1;
  font->lfOutPrecision = 4; // TrueType precision
  font->lfQuality = 4;      // antialiased
  std::strncpy(font->lfFaceName, Default2DText().faceName, sizeof Default2DText().faceName);
  font->lfFaceName[31] = 0;
  currentHash = font->Hash();
  Add(font);
  return font;
}

cLogFont *FindFontByHash(uint32_t hash)
{
  if (cLogFont *f = Find(hash))
    return f;
  return cFontTable::head ? cFontTable::head : cFontTable::CurrentFont();
}

cLogFont *cFontTable::LoadFont(cVirtualArc &arc)
{
  auto *font = new cLogFont;
  if (!font->Load(arc)) {
    delete font;
    return head ? head : CurrentFont();
  }
  if (cLogFont *existing = Find(font->Hash())) {
    delete font;
    return existing;
  }
  Add(font);
  return font;
}

bool cFontTable::Save(cVirtualArc &arc)
{
  int32_t count = 0;
  for (const cLogFont *f = head; f; f = f->next)
    ++count;
  if (!arc.WriteValue(count))
    return false;
  for (const cLogFont *f = head; f; f = f->next)
    if (!f->Save(arc))
      return false;
  return true;
}

bool cFontTable::Load(cVirtualArc &arc)
{
  Clear();
  CurrentFont();
  int32_t count = 0;
  if (!arc.ReadValue(count))
    return false;
  // A record is 64 bytes: a count beyond what is left is a broken block, read as far as it goes.
  for (int32_t i = 0; i < count && arc.HasBytes(64); ++i)
    LoadFont(arc);
  return true;
}
