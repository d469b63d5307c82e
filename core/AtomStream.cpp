// Reading element records, the stream's error reports, and library links through the database.
#include "AtomStream.h"

#include "CaseFold.h"
#include "StringHelpers.h"
#include "TraceOutput.h"
#include "UserMessages.h"
#include "Utf8Text.h"
#include "cAtom.h"
#include "cDB.h"
#include "cMemArc.h"
#include "cMemBlob.h"
#include "cVirtualArc.h"

#include <memory>
#include <set>
#include <string>
#include <tuple>

uint8_t AtomHeaderVersion = 1;

namespace {

constexpr const char *kErrorCaption = "Erreur";

// Count of reasons the stream has given; a reader compares it before and after a Load to report
// a failed record once, at the place where it failed.
unsigned reportedErrors = 0;

// ---- link resolution state -------------------------------------------------------------------
//
// The depth counts the links of the chain under way and is kept by scope objects, so sibling links
// see the same depth and every lookup gives its level back when it ends. The set holds the
// objects being resolved, so a library object that links to itself, directly or through others,
// is refused at once instead of recursing.

int32_t linkDepth = 0;

using LinkKey = std::tuple<bool, std::string, std::string>; // 3D, library (folded), ref
std::set<LinkKey> &ActiveLinks()
{
  static std::set<LinkKey> active;
  return active;
}

// ReadAtom's scope around its lookups: starts the count (0 -> 1) and ends it.
class ChainScope {
public:
  ChainScope() : started(linkDepth == 0)
  {
    if (started)
      linkDepth = 1;
  }
  ~ChainScope()
  {
    if (started)
      linkDepth = 0;
  }
  ChainScope(const ChainScope &) = delete;
  ChainScope &operator=(const ChainScope &) = delete;

private:
  bool started;
};

// LoadLibraryAtom's scope: one level more while the count runs (lookups outside ReadAtom do not
// count their own level).
class LevelScope {
public:
  LevelScope() : counted(linkDepth != 0)
  {
    if (counted)
      ++linkDepth;
  }
  ~LevelScope()
  {
    if (counted)
      --linkDepth;
  }
  LevelScope(const LevelScope &) = delete;
  LevelScope &operator=(const LevelScope &) = delete;

private:
  bool counted;
};

class ActiveScope {
public:
  explicit ActiveScope(LinkKey key) : key(std::move(key)) { ActiveLinks().insert(this->key); }
  ~ActiveScope() { ActiveLinks().erase(key); }
  ActiveScope(const ActiveScope &) = delete;
  ActiveScope &operator=(const ActiveScope &) = delete;

private:
  LinkKey key;
};

// A library name that may name a table: not empty, no NUL, at most 63 characters.
bool UsableLibraryName(std::string_view library)
{
  if (library.empty())
    return false;
  if (library.find('\0') != std::string_view::npos || mdlt::Utf8CharacterCount(library) > kMaxLibraryNameLength) {
    TraceWrite("library name refused (NUL or longer than 63 characters)\n");
    return false;
  }
  return true;
}

std::string LibraryQuery(cDB &db, bool is3D, std::string_view library)
{
  return std::string("SELECT Ref, ") + (is3D ? "Data3D" : "Data2D") + " FROM " + db.QuoteIdentifier(library) +
         " WHERE Ref = ?";
}

[[gnu::noinline]] AtomReadStatus ReadLink(cVirtualArc &arc, const char *fallbackLibrary, uint32_t offset,
                                          cAtom *&element)
{
  int32_t linkVersion = 0;
  uint8_t kind = 0;
  std::string library, ref;
  if (!arc.ReadValue(linkVersion) || linkVersion != kLibraryLinkVersion || !arc.ReadValue(kind) ||
      !arc.ReadStdString(library, kMaxLibraryNameLength + 1) || !arc.ReadStdString(ref, kMaxLibraryRefLength + 1)) {
    TracePrintf("ReadAtom - unreadable library link at offset %u\n", offset);
    return AtomReadStatus::Failed;
  }
  const bool is3D = kind != 0;
  {
    ChainScope chain;
    element = LoadLibraryAtom(is3D, library, ref, nullptr);
    if (!element && fallbackLibrary && !mdlt::EqualsAsciiNoCase(fallbackLibrary, library))
      element = LoadLibraryAtom(is3D, fallbackLibrary, ref, nullptr);
  }
  if (element)
    return AtomReadStatus::Element;
  std::string message;
  FormatStdString(message, "cannot link to [%s] from libraries [%s][%s].", ref.c_str(), library.c_str(),
                  fallbackLibrary ? fallbackLibrary : "-");
  ReportAtomStreamError(message, kErrorCaption);
  return AtomReadStatus::Failed;
}

// The reader's failure reports, out of its way: every record passes the reader, few fail.
[[gnu::cold, gnu::noinline]] AtomReadStatus ReportUnknownType(int32_t typeId, uint32_t offset)
{
  std::string message;
  FormatStdString(message, "Unknown element type %d (%s) at offset %u: the rest of the list cannot be read.", typeId,
                  AtomTypeName(typeId), offset);
  ReportAtomStreamError(message, kErrorCaption);
  return AtomReadStatus::Failed;
}

[[gnu::cold, gnu::noinline]] AtomReadStatus ReportDamagedRecord(int32_t typeId, uint32_t offset)
{
  std::string message;
  FormatStdString(message, "Damaged %s element record at offset %u: the rest of the list cannot be read.",
                  AtomTypeName(typeId), offset);
  ReportAtomStreamError(message, kErrorCaption);
  return AtomReadStatus::Failed;
}

} // namespace

namespace {
thread_local cAtomReadReasons *innermostReasons = nullptr;
} // namespace

cAtomReadReasons::cAtomReadReasons() : outer(innermostReasons) { innermostReasons = this; }

cAtomReadReasons::~cAtomReadReasons() { innermostReasons = outer; }

bool cAtomReadReasons::Keep(std::string_view reason)
{
  if (!innermostReasons)
    return false;
  innermostReasons->reasons.emplace_back(reason);
  return true;
}

void ReportAtomStreamError(std::string_view text, std::string_view caption)
{
  ++reportedErrors;
  TracePrintf("element stream: %.*s\n", int(text.size()), text.data());
  if (!cAtomReadReasons::Keep(text))
    ShowErrorBox(text, caption);
}

int32_t LibraryLinkDepth() { return linkDepth; }

// ---- reading element records -------------------------------------------------------------------

AtomReadStatus ReadAtomChecked(cVirtualArc &arc, const char *fallbackLibrary, cAtom *&element)
{
  element = nullptr;
  const uint32_t offset = arc.Position();
  int32_t typeId = 0;
  if (!arc.ReadValue(typeId)) {
    // Nothing read: the data ended between records. Some bytes read: a truncated type id.
    if (arc.Position() == offset)
      return AtomReadStatus::EndOfData;
    TracePrintf("ReadAtom - truncated type id at offset %u\n", offset);
    return AtomReadStatus::Failed;
  }
  if (typeId == ATOM_END_OF_LIST)
    return AtomReadStatus::EndOfList;
  if (typeId == ATOM_LIBRARY_LINK)
    return ReadLink(arc, fallbackLibrary, offset, element);

  std::unique_ptr<cAtom> atom(CreateAtom(typeId));
  if (!atom)
    return ReportUnknownType(typeId, offset);
  const unsigned reportedBefore = reportedErrors;
  if (!atom->Load(arc)) {
    if (reportedErrors == reportedBefore)
      return ReportDamagedRecord(typeId, offset);
    return AtomReadStatus::Failed;
  }
  if (cAtom *replacement = atom->ReplaceAfterLoad())
    atom.reset(replacement);
  element = atom.release();
  return AtomReadStatus::Element;
}

cAtom *ReadAtom(cVirtualArc &arc, const char *fallbackLibrary)
{
  cAtom *element = nullptr;
  ReadAtomChecked(arc, fallbackLibrary, element);
  return element;
}

// ---- library links -----------------------------------------------------------------------------

bool WriteLibraryLink(cVirtualArc &arc, bool is3D, const char *library, const char *ref)
{
  return arc.WriteValue<int32_t>(ATOM_LIBRARY_LINK) && arc.WriteValue<int32_t>(kLibraryLinkVersion) &&
         arc.WriteValue<uint8_t>(is3D ? 1 : 0) && arc.WriteString(library, "library name of a link") && arc.WriteString(ref, "object name of a link");
}

cAtom *LoadLibraryAtom(bool is3D, std::string_view library, std::string_view ref, int *convertFlag)
{
  if (linkDepth == 0 && convertFlag)
    *convertFlag = 0;
  LevelScope level;
  LinkKey key{is3D, mdlt::UpperAscii(library), std::string(ref)};
  if (linkDepth > kMaxLibraryLinkDepth || ActiveLinks().count(key)) {
    ReportAtomStreamError("recursive links or more than five indirect links found in library", kErrorCaption);
    return nullptr;
  }
  if (!UsableLibraryName(library) || ref.find('\0') != std::string_view::npos)
    return nullptr;
  cDB *db = DatabaseConnection();
  if (!db)
    return nullptr;

  cMemBlob blob;
  if (!db->OpenRecordset(LibraryQuery(*db, is3D, library), {std::string(ref)}))
    return nullptr;
  if (!db->MoveFirst()) {
    db->CloseRecordset();
    return nullptr;
  }
  db->GetColVal(1, blob);
  db->CloseRecordset();
  if (blob.Size() < 8)
    return nullptr;

  cMemArc arc(blob.ConstData(), blob.Size());
  const std::string thisLibrary(library);
  cAtom *element = nullptr;
  {
    ActiveScope active(std::move(key));
    element = ReadAtom(arc, thisLibrary.c_str());
  }
  if (!element && is3D && DatabaseProvider == 2 && convertFlag)
    *convertFlag = 1;
  return element;
}

int SaveLibraryAtom(cAtom &element, bool is3D, const char *library)
{
  const int32_t id = element.TypeId();
  const bool fits = is3D ? (id >= 1 && id <= 48) : (id == ATOM_GROUP || (id >= 1010 && id <= 1021));
  if (!fits)
    return SAVE_LIBRARY_WRONG_KIND;
  if (!element.Name())
    return SAVE_LIBRARY_NO_NAME;
  const std::string key(element.Name()); // names keep at most 30 characters
  if (!library || !UsableLibraryName(library))
    return SAVE_LIBRARY_NO_TABLE;
  cDB *db = DatabaseConnection();
  if (!db || !db->OpenRecordset(LibraryQuery(*db, is3D, library), {key}))
    return SAVE_LIBRARY_NO_TABLE;

  cMemArc arc;
  cMemBlob blob;
  int result = SAVE_LIBRARY_STORED;
  if (!element.Save(arc) || !arc.WriteValue<int32_t>(0) || !blob.Set(arc.Data(), arc.Size())) {
    result = SAVE_LIBRARY_WRITE_FAILED;
  } else {
    const bool started = db->MoveFirst() ? db->Edit() : db->AddNew();
    if (!started || !db->PutColVal(0, key.c_str()) || !db->PutColVal(1, blob) || !db->Update())
      result = SAVE_LIBRARY_WRITE_FAILED;
  }
  db->CloseRecordset();
  return result;
}
