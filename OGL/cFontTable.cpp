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
#include <unordered_map>
#include <vector>

cLogFont *cFontTable::head = nullptr;
uint32_t cFontTable::currentHash = 0;

cDefault2DText &Default2DText()
{
  static cDefault2DText text;
  return text;
}

namespace {

// The fonts of the list by hash, each bucket in list order from the tail (the last entry is the
// one nearest the head). A document may bring tens of thousands of fonts and every text element
// looks its font up: walking the list for each made opening such a file quadratic. Fonts enter
// the list only at the head (Add) and leave it only through Clear and RemoveAfter, which keep the
// index in step.
std::unordered_map<uint32_t, std::vector<cLogFont *>> &Index()
{
  static std::unordered_map<uint32_t, std::vector<cLogFont *>> index;
  return index;
}

// The font of the list nearest the head with that hash, as a walk from the head finds it.
cLogFont *Find(uint32_t hash)
{
  const auto bucket = Index().find(hash);
  return bucket == Index().end() || bucket->second.empty() ? nullptr : bucket->second.back();
}

void Unindex(cLogFont *font)
{
  const auto drop = [font](std::vector<cLogFont *> &fonts) {
    const auto at = std::find(fonts.begin(), fonts.end(), font);
    if (at == fonts.end())
      return false;
    fonts.erase(at);
    return true;
  };
  const auto bucket = Index().find(font->Hash());
  if (bucket != Index().end() && drop(bucket->second)) {
    if (bucket->second.empty())
      Index().erase(bucket);
    return;
  }
  for (auto &[hash, fonts] : Index()) // the face changed after the font entered the list
    if (drop(fonts))
      return;
}

} // namespace

void cFontTable::Add(cLogFont *font)
{
  font->next = head;
  head = font;
  Index()[font->Hash()].push_back(font);
}

cLogFont *cFontTable::RemoveAfter(cLogFont *previous)
{
  cLogFont *font = previous ? previous->next : head;
  if (!font)
    return nullptr;
  (previous ? previous->next : head) = font->next;
  font->next = nullptr;
  Unindex(font);
  return font;
}

void cFontTable::Clear()
{
  while (head) {
    cLogFont *next = head->next;
    delete head;
    head = next;
  }
  Index().clear();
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

bool cFontTable::Load(cVirtualArc &arc, bool *whole)
{
  Clear();
  CurrentFont();
  int32_t count = 0;
  if (whole)
    *whole = false;
  if (!arc.ReadValue(count))
    return false;
  // A record is 64 bytes: a count beyond what is left is a broken block, read as far as it goes.
  if (whole)
    *whole = count >= 0 && arc.HasBytes(uint64_t(count) * kRecordBytes);
  for (int32_t i = 0; i < count && arc.HasBytes(kRecordBytes); ++i)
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
