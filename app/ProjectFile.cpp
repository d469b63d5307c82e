/*
 * Writes and reads the project envelope: magic, version, page count, selected tab, fonts, then
 * kind, name and record of each page, and a texture flag with optional textures. WriteProject and
 * ReadProject work on the main window and its font table, so the order of their steps must match
 * field by field. ReadDocumentElements walks the same layout without windows and stops after the
 * pages; the script kind "FILE" is built on it. During both reads ReadingProjectVersion holds the
 * file's version for the code that reads the records.
 */
#include "ProjectFile.h"

#include "AtomStream.h"
#include "MainWin.h"
#include "MessageBoxes.h"
#include "PageElements.h"
#include "Utf8Text.h"
#include "LuaAtom.h"
#include "cArcFile.h"
#include "cAtomList.h"
#include "cFontTable.h"
#include "cGlContext.h"
#include "cLogFont.h"
#include "cStockTexture.h"
#include "cVirtualArc.h"

#include <algorithm>
#include <memory>

int32_t ReadingProjectVersion = 0;

namespace {

constexpr uint32_t kFontRecordBytes = 64; // int32 500 + LOGFONTA

// Drops the fonts no element of any page uses; the first font of the table always stays.
void DropUnusedFonts(cMainWin &main)
{
  // Mark and sweep: every font starts as unused, the pages then get their turn, and a font whose
  // mark is still set afterwards is removed.
  for (cLogFont *f = cFontTable::head; f; f = f->next)
    f->unused = 1;
  for (int i = 0; i < main.PageCount(); ++i)
    if (cPageWin *page = main.PageAt(i))
      page->CollectColors();
  if (!cFontTable::head)
    return;
  cGlContext keep; // the caller's context, attributes and drawing mode come back
  bool contextReady = false, contextTried = false;
  cLogFont *previous = cFontTable::head;
  // Looking only at the font after `previous` spares the head. After a removal `previous` stays
  // put, because another font has moved up behind it: with A, B, C and B unused, B goes and C is
  // tested next against A.
  while (cLogFont *f = previous->next) {
    if (!f->unused) {
      previous = f;
      continue;
    }
    if (f->listBase) {
      // The shared context is made current at most once, and only when a font with display lists
      // has to go.
      if (!contextTried) {
        contextTried = true;
        contextReady = main.SharedGlMakeCurrent(0, 0);
      }
      if (contextReady)
        f->DeleteLists();
    }
    cFontTable::RemoveAfter(previous);
    // The current font must not be one that is gone, so the head takes over. The hash is read
    // before the delete below.
    if (cFontTable::currentHash == f->Hash())
      cFontTable::currentHash = cFontTable::head->Hash();
    delete f;
  }
}

// Reads a page name (one-byte or four-byte length) keeping its first 40 characters; the rest is
// skipped only when it is there.
bool ReadPageName(cVirtualArc &arc, std::string &name) { return arc.ReadStdString(name, kPageNameKept + 1); }

// Ties the global version to a scope, so every return of a reader resets it. It goes back to 0,
// not to an earlier value, so one read must not run inside another.
struct cReadingVersion {
  explicit cReadingVersion(int32_t version) { ReadingProjectVersion = version; }
  ~cReadingVersion() { ReadingProjectVersion = 0; }
};

// The special version is numerically far above 9001 and has to be excluded by name.
bool IsNewer(int32_t version) { return version > kProjectVersion && version != kProjectVersionSpecial; }

} // namespace

// Writing keeps more than reading does: a name of 50 characters goes into the file whole and comes
// back with 40.
std::string PageNameForFile(const std::string &name) { return mdlt::Utf8FirstCharacters(name, kPageNameWritten); }

bool WriteProject(cMainWin &main, cVirtualArc &arc, bool withTextures, std::string *problem)
{
  cWaitCursor wait;
  const auto fail = [problem](std::string what) {
    if (problem)
      *problem = std::move(what);
    return false;
  };
  const uint32_t start = arc.Tell();
  const int32_t pages = main.PageCount();
  // The magic starts as 0 and is filled in last, so a file whose writing broke off does not carry
  // a valid header.
  if (!arc.WriteValue<int32_t>(0) || !arc.WriteValue(kProjectVersion) || !arc.WriteValue(pages) ||
      !arc.WriteValue<int32_t>(main.SelectedTab()))
    return fail("the header could not be written");
  // Must come before the table is saved, or the unused fonts would go into the file.
  DropUnusedFonts(main);
  if (!cFontTable::Save(arc))
    return fail("the fonts could not be written");
  for (int i = 0; i < pages; ++i) {
    cPageWin *page = main.PageAt(i);
    const std::string name = main.PageName(i);
    // The page count is already in the header, so a missing page ends the write; skipping it would
    // leave fewer records than declared.
    if (!page)
      return fail("the page " + name + " is missing");
    if (!arc.WriteValue<int32_t>(page->GetKind()) || !arc.WriteString(PageNameForFile(name), "page name"))
      return fail("the page " + name + " could not be written");
    if (!page->WritePage(arc))
      return fail("the page " + name + " could not write its record");
  }
  if (!arc.WriteValue<uint8_t>(withTextures ? 1 : 0) || (withTextures && !SaveTextureTable(arc)))
    return fail("the textures could not be written");
  if (!arc.WriteValue<int32_t>(0))
    return fail("the end of the file could not be written");
  const uint32_t end = arc.Tell();
  // `start` need not be 0, so the magic goes to where this project began. The second seek puts the
  // archive back behind the last byte written.
  if (arc.Seek(static_cast<int32_t>(start), 0) != start || !arc.WriteValue(kProjectMagic) ||
      arc.Seek(static_cast<int32_t>(end), 0) != end)
    return fail("the header could not be completed");
  main.UpdateTitle();
  return true;
}

cProjectReadResult ReadProject(cMainWin &main, cVirtualArc &arc)
{
  cWaitCursor wait;
  cProjectReadResult result;
  AtomSerialCounter = 1;
  // Stops as well when a page cannot be removed, which would otherwise loop forever.
  while (main.PageCount() > 0)
    if (!main.RemovePage(0, false))
      break;
  main.UpdateButtons();

  int32_t magic = 0, version = 0;
  if (!arc.ReadValue(magic)) {
    result.problem = "the file is empty or cannot be read";
    return result;
  }
  if (magic != kProjectMagic && !myConfirmNo(40070)) {
    result.problem = "the header is invalid";
    return result;
  }
  if (!arc.ReadValue(version)) {
    result.problem = "the header is incomplete";
    return result;
  }
  // Version 5000 still asks the user, 5001 does not.
  if (version <= kProjectVersionOld && !myConfirmNo(40070)) {
    result.problem = "the header is invalid";
    return result;
  }
  if (IsNewer(version))
    myNota(40069, version, kProjectVersion);
  result.version = version;
  cReadingVersion reading(version);

  int32_t count = 0, current = -1;
  bool fontsWhole = false;
  if (!arc.ReadValue(count) || !arc.ReadValue(current) || !cFontTable::Load(arc, &fontsWhole)) {
    result.problem = "the header or the fonts are incomplete";
    return result;
  }
  // The open project counts as replaced from here on, so later failures set `damaged` and leave
  // `ok` true.
  result.ok = true;
  // Counts come from outside: one the bytes left cannot hold is damage, not an empty project.
  if (!fontsWhole) {
    result.damaged = true;
    result.problem = "the font block declares more fonts than the file holds";
    return result;
  }
  if (count < 0) {
    result.damaged = true;
    result.problem = "the page count is negative (" + std::to_string(count) + ")";
    return result;
  }

  bool serializationError = false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = 0;
    std::string name;
    if (!arc.ReadValue(kind) || !ReadPageName(arc, name)) {
      serializationError = true;
      result.problem = "page " + std::to_string(i + 1) + " is cut short";
      break;
    }
    // The envelope stores no record length, so a page of unknown kind cannot be skipped and ends
    // the list.
    if (kind < kPageKind2D || kind > kPageKindNote || !main.AddPage(kind, name, true)) {
      serializationError = true;
      result.problem = "page " + std::to_string(i + 1) + " is of an unknown kind (" + std::to_string(kind) + ")";
      break;
    }
    // Relies on AddPage having made the new page the active one.
    cPageWin *page = main.GetActivePage();
    bool read;
    {
      cWaitCursor pageWait;
      read = page && page->ReadPage(arc);
    }
    if (!read) {
      // The page keeps what it read; the rest of the file is not trusted.
      result.damaged = true;
      result.problem = "the page " + name + " could not be read whole";
      break;
    }
  }
  if (serializationError) {
    result.damaged = true;
    myErrorMsg("%s", "File serialization error");
  }

  // Runs for a damaged file too, so the previous project's textures do not stay behind.
  ClearTextureTable();
  // After damage the read position means nothing, so no flag is looked for. Version 5914 has no
  // flag, 5915 has one. Declining the textures is not damage.
  if (!result.damaged && version > kProjectVersionTextureFlag && version != kProjectVersionSpecial) {
    uint8_t flag = 0;
    if (!arc.ReadValue(flag)) {
      result.damaged = true;
      result.problem = "the file ends before its textures";
    } else if (flag != 0 && myConfirmNo(40082)) {
      std::vector<std::string> problems;
      if (!LoadTextureTable(arc, &problems)) {
        result.damaged = true;
        result.problem = problems.empty() ? "the textures could not be read" : problems.front();
      }
    }
  }

  if (const int pages = main.PageCount(); pages > 0) {
    main.ResolvePageLinks();
    // The stored tab comes from the file and may be out of range: 7 with three pages selects page
    // 0.
    const int selected = current >= 0 && current < pages && main.PageAt(current) ? current : 0;
    const int before = main.SelectedTab();
    // The tab left selected by the page loading is deactivated before the stored one is shown.
    if (before != selected)
      main.ActivatePage(before, false);
    main.SelectTab(selected);
    main.ActivatePage(selected, true);
    if (cPageWin *page = main.PageAt(selected); page && page->hWnd)
      PostMessage(page->hWnd, WM_USER_PAGE_REQUEST, kPageRequestRedraw, 0);
  }
  return result;
}

bool ReadDocumentElements(cVirtualArc &arc, cAtomList &group, bool tellNewer)
{
  int32_t magic = 0, version = 0;
  // Nobody is asked here: a wrong magic or a version up to 5000 is refused, where ReadProject lets
  // the user decide.
  if (!arc.ReadValue(magic) || magic != kProjectMagic || !arc.ReadValue(version) || version <= kProjectVersionOld)
    return false;
  if (tellNewer && IsNewer(version))
    myNota(40069, version, kProjectVersion);
  cReadingVersion reading(version);
  int32_t count = 0, current = 0, fonts = 0;
  // The font count serves only to jump over the records: 3 fonts are 192 bytes. The product is
  // formed in 64 bits and capped, since 100,000,000 records would exceed 32 bits.
  if (!arc.ReadValue(count) || !arc.ReadValue(current) || !arc.ReadValue(fonts))
    return false;
  // The fonts are passed over: the project's own table does not change.
  if (count < 0 || fonts < 0 || !arc.Skip(uint32_t(std::min<int64_t>(int64_t(fonts) * kFontRecordBytes, UINT32_MAX))))
    return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t kind = 0;
    std::string name;
    if (!arc.ReadValue(kind) || !ReadPageName(arc, name))
      return false;
    if (kind < kPageKind2D || kind > kPageKindNote)
      return false;
    std::unique_ptr<cPageWin> page = MakePage(kind);
    if (!page || !page->ReadPage(arc))
      return false;
    // A note page gives no group, but its record had to be read to reach the next page.
    if (kind == kPageKindNote)
      continue;
    // Each group goes in at the head, so pages A, B, C end up as C, B, A.
    auto *pageGroup = new cAtomList();
    pageGroup->SetName(name.c_str(), true);
    pageGroup->classWord = static_cast<uint32_t>(kind);
    if (auto *source = dynamic_cast<cPageElementSource *>(page.get())) {
      // The page gives up its list, and the elements move on into the group, so they survive when
      // `page` is destroyed at the end of this turn.
      std::unique_ptr<cAtomList> list(source->TakeMainList());
      if (list)
        pageGroup->AppendChain(list->TakeAll());
    }
    // Through the group's own links, so that each page group and each element names its holder:
    // a script may then neither delete them nor link them elsewhere while the group holds them.
    group.PrependChain(pageGroup);
  }
  return true;
}

namespace {

int NewProjectFileAtom(lua_State *L)
{
  if (lua_gettop(L) != 2) {
    lua_pushnil(L);
    return 1;
  }
  // Raises a Lua error for anything but a string, numbers included. It stands before the C++
  // objects because such an error may leave without running their destructors.
  luaL_checktype(L, 2, LUA_TSTRING);
  const std::string path = lua_tostring(L, 2);
  auto group = std::make_unique<cAtomList>();
  cArcFile arc;
  cAtomReadReasons stream; // a damaged page's reason is the script's answer, not a box of the reader
  // Groups read before a failure are freed with `group`; the script gets nil, plus the first
  // reason if one was collected.
  if (path.empty() || !arc.DiskFile().Open(path, CVirtualFile::kGenericRead) ||
      !ReadDocumentElements(arc, *group) || !group->children) {
    lua_pushnil(L);
    if (!stream.Any())
      return 1;
    const std::string why = stream.First();
    lua_pushlstring(L, why.data(), why.size());
    return 2;
  }
  // `group` keeps ownership until the push has returned.
  LuaPushAtom(L, group.get());
  group.release();
  return 1;
}

} // namespace

void InstallProjectFileAtomKind() { SetAtomCreator("FILE", NewProjectFileAtom); }
