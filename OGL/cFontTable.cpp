// The font table list, the current font, the font block of documents, moving the fonts' lists between
// contexts, the default 2D font setting and the font chooser.
#include "cFontTable.h"

#include "FontChooser.h"
#include "FontFaces.h"
#include "SharedGlContext.h"
#include "Text1252.h"
#include "cGlContext.h"
#include "cLogFont.h"
#include "cMemArc.h"
#include "cRegistry.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

// ---- lists and contexts -------------------------------------------------------------------------

void BuildAllFontLists()
{
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    if (f->listBase == 0)
      f->OutlineLists();
}

void SwitchFontContext(mdlt::cGlRenderContext *context)
{
  {
    cGlContext keep; // the caller's context, drawing mode and attributes come back
    mdlt::cGlRenderContext *present = SharedGlContext();
    // Without a shared context the lists were built in whatever context was current, which shares
    // its objects with every other.
    const bool canDelete = present ? present->MakeCurrent() : mdlt::GlContextIsCurrent();
    for (cLogFont *f = cFontTable::head; f; f = f->next) {
      if (canDelete)
        f->DeleteLists();
      f->listBase = 0;
    }
  }
  SetSharedGlContext(context);
  BuildAllFontLists();
}

// ---- the default 2D font and the chooser --------------------------------------------------------

namespace {
constexpr const char *kDefaultFontSetting = "2D_DEFAULT_FONT";
constexpr int kMinDefaultFontRecord = 32, kMaxDefaultFontRecord = 512;
} // namespace

bool StoreDefault2DFont(const cLogFont &font)
{
  cMemArc arc;
  if (!font.Save(arc))
    return false;
  const int length = int(arc.Size());
  if (length < kMinDefaultFontRecord || length > kMaxDefaultFontRecord)
    return false;
  return RegWriteBinary(kDefaultFontSetting, arc.Data(), length);
}

cLogFont *LoadDefault2DFont()
{
  const int length = RegValueSize(kDefaultFontSetting);
  if (length < kMinDefaultFontRecord || length > kMaxDefaultFontRecord)
    return nullptr;
  std::vector<uint8_t> bytes(size_t(length), 0);
  if (!RegReadBinary(kDefaultFontSetting, bytes.data(), length))
    return nullptr;
  cMemArc arc(bytes.data(), uint32_t(length));
  cLogFont probe; // a record too short for its fields leaves the caller's font
  if (!probe.Load(arc))
    return nullptr;
  arc.Seek(0, 0);
  return cFontTable::LoadFont(arc);
}

cLogFont *ChooseFontDialog(const cLogFont *font, mdlt::win::HWND__ *owner, bool withSize)
{
  auto *chosen = new cLogFont;
  if (font)
    static_cast<LOGFONTA &>(*chosen) = static_cast<const LOGFONTA &>(*font);
  chosen->lfCharSet = 0;
  chosen->lfHeight = -18;
  chosen->lfFaceName[31] = 0;

  const std::string initialFace =
      mdlt::Utf8FromCp1252(std::string_view(chosen->lfFaceName, std::strlen(chosen->lfFaceName)));
  mdlt::win::cFontChooserRequest request;
  request.owner = owner;
  request.initial.family = initialFace.empty() ? mdlt::Utf8FromCp1252(Default2DText().faceName) : initialFace;
  request.initial.weight = chosen->lfWeight;
  request.initial.italic = chosen->lfItalic != 0;
  request.initial.underline = chosen->lfUnderline != 0;
  request.initial.strikeOut = chosen->lfStrikeOut != 0;
  request.initial.sizeTenths = Default2DText().size;
  request.sizeEditable = withSize;
  const std::optional<mdlt::win::cFontChooserAnswer> answer = mdlt::win::ChooseFontWithUser(request);
  if (!answer) {
    delete chosen;
    return nullptr;
  }
  if (answer->sizeGiven && answer->font.sizeTenths > 0)
    Default2DText().size = answer->font.sizeTenths;

  // A face that documents name by its Windows name ("Arial") is shown as the installed face that
  // stands in for it; when the user keeps that face the record keeps the name it had.
  std::string face = answer->font.family;
  if (!initialFace.empty() && face != initialFace)
    if (const auto match = mdlt::MatchFontFace(initialFace, answer->font.italic, answer->font.weight);
        match && match->family == face)
      face = initialFace;
  const std::string bytes = mdlt::Cp1252FromUtf8(face);
  std::memset(chosen->lfFaceName, 0, sizeof chosen->lfFaceName);
  std::memcpy(chosen->lfFaceName, bytes.data(), std::min(bytes.size(), sizeof chosen->lfFaceName - 1));
  chosen->lfWeight = answer->font.weight;
  chosen->lfItalic = answer->font.italic ? 1 : 0;
  chosen->lfUnderline = answer->font.underline ? 1 : 0;
  chosen->lfStrikeOut = answer->font.strikeOut ? 1 : 0;
  chosen->lfHeight = -18;

  if (cLogFont *existing = Find(chosen->Hash())) {
    delete chosen;
    return existing;
  }
  cFontTable::Add(chosen);
  return chosen;
}
