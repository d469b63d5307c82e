// The DXF and OBJ/MTL file writers.
#include "DxfObjWriters.h"

#include "DrawModes.h"
#include "FileAccess.h"
#include "NumericLocale.h"
#include "TraceOutput.h"
#include "cAtom.h"
#include "cGlTrapCall.h"
#include "cGlTrapDxf.h"
#include "cGlTrapOBJ.h"
#include "cMemArc.h"
#include "CMemFile.h"
#include "cVertex.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kVersionMajor = 90, kVersionMinor = 1;
constexpr int kDxfMode = 15, kObjMode = 16;

bool WriteDxfComment(cVirtualArc &arc)
{
  return arc.Printf(" 999\r\nExport from Modelith version %d.%d\r\n", kVersionMajor, kVersionMinor);
}

// Lets the element draw itself in the mode under an identity matrix, then selects the mode that
// was in force again (which ends the export mode: mode 16 writes its files then), also when the
// drawing throws.
bool DrawInMode(int32_t mode, void *outputs, cAtom *element)
{
  const cDrawModeState previous = SaveDrawModeState();
  if (!SetDrawMode(mode, 0, outputs))
    return false;
  cGlTrapCall *trap = CurrentTrap;
  trap->PushMatrix();
  trap->LoadIdentity();
  try {
    if (element)
      element->Draw(0);
  } catch (...) {
    // The mode is ended all the same: its side threads may write into the caller's archives,
    // which go with the exception.
    trap->PopMatrix();
    RestoreDrawModeState(previous);
    throw;
  }
  trap->PopMatrix();
  RestoreDrawModeState(previous);
  return true;
}

// The archive's bytes, not copied: the view lives as long as the archive is not written again.
std::string_view Bytes(cMemArc &arc)
{
  const uint32_t size = arc.Size();
  return size ? std::string_view(reinterpret_cast<const char *>(arc.Data()), size) : std::string_view();
}

// The HEADER section's start: file version, millimetres.
constexpr const char *kHeader = "0.SECTION,2.HEADER,9.$ACADVER,1.AC1021,9.$INSUNITS, 70.4";

// The TABLES section (one empty LAYER table, its head with a handle so that readers need not
// repair it) and the start of the ENTITIES section.
constexpr const char *kTablesAndEntities =
    "0.ENDSEC,0.SECTION, 2.TABLES,0.TABLE, 2.LAYER, 5.2, 70.0,0.ENDTAB, 0.ENDSEC,0.SECTION, 2.ENTITIES";

bool Replace(const std::vector<std::pair<std::string, std::string_view>> &files, std::string *why = nullptr)
{
  std::string error;
  if (mdlt::ReplaceFilesTogether(files, &error))
    return true;
  TracePrintf("Export: %s\n", error.c_str());
  if (why)
    *why = error;
  return false;
}

bool Failed(std::string *why, const std::string &text)
{
  TracePrintf("Export: %s\n", text.c_str());
  if (why)
    *why = text;
  return false;
}

} // namespace

bool DxfPutGroups(cVirtualArc &arc, const char *format, ...)
{
  char buffer[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text = n < 0 || n >= static_cast<int>(sizeof buffer) ? "Too long string argument!" : buffer;
  bool ok = true;
  size_t i = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; };
  while (i < text.size()) {
    while (i < text.size() && separator(text[i]))
      ++i;
    size_t end = i;
    while (end < text.size() && !separator(text[end]))
      ++end;
    if (end == i)
      break;
    int code = 0;
    size_t j = i;
    while (j < end && text[j] >= '0' && text[j] <= '9' && code < 100000)
      code = code * 10 + (text[j++] - '0');
    if (j < end)
      ++j; // the separator after the code
    const std::string value = text.substr(j, end - j);
    ok = arc.Printf(" %d\r\n%s\r\n", code, value.c_str()) && ok;
    i = end;
  }
  return ok;
}

bool WriteDxf3D(cVirtualArc &arc, cAtom *element)
{
  bool ok = WriteDxfComment(arc);
  ok = DxfPutGroups(arc, "%s", kHeader) && ok;
  ok = DxfPutGroups(arc, "%s", kTablesAndEntities) && ok;
  cGlTrapDxf &dxf = DxfTrap();
  ok = DrawInMode(kDxfMode, &arc, element) && dxf.WriteOk() && ok;
  return DxfPutGroups(arc, "0.ENDSEC, 0.EOF") && ok;
}

bool WriteObj(cVirtualArc &obj, cVirtualArc &mtl, const std::string &mtlName, cAtom *element, bool objFromAside)
{
  bool ok = obj.Printf("# Modelith Wavefront OBJ export\r\n");
  ok = obj.Printf("mtllib %s\r\n", mtlName.c_str()) && ok;
  ok = mtl.Printf("# Modelith Wavefront OBJ material export\r\n\r\n") && ok;
  cObjOutputs outputs{&obj, &mtl, objFromAside};
  ok = DrawInMode(kObjMode, &outputs, element) && ObjTrap().WriteOk() && ok;
  ok = obj.Printf("\r\n") && ok;
  return mtl.Printf("\r\n") && ok;
}

bool WriteDxf2D(cVirtualArc &arc, const cVertex3D *vertices, int32_t count)
{
  std::vector<const cVertex3D *> kept;
  for (int32_t i = 0; vertices && i < count; ++i) {
    if (std::isfinite(vertices[i].x) && std::isfinite(vertices[i].y))
      kept.push_back(&vertices[i]);
  }
  if (vertices && count > 0 && kept.size() != size_t(count))
    TracePrintf("DXF export: %d vertices with coordinates that are not finite left out\n",
                count - static_cast<int32_t>(kept.size()));
  if (kept.empty())
    return false;
  float minX = kept[0]->x, maxX = minX, minY = kept[0]->y, maxY = minY;
  for (const cVertex3D *v : kept) {
    minX = std::min(minX, v->x);
    maxX = std::max(maxX, v->x);
    minY = std::min(minY, v->y);
    maxY = std::max(maxY, v->y);
  }
  using mdlt::FormatFloat;
  bool ok = WriteDxfComment(arc);
  ok = DxfPutGroups(arc, "%s", kHeader) && ok;
  ok = DxfPutGroups(arc, "9:$EXTMIN, 10:%s, 20:%s, 30:0.0, 9:$EXTMAX, 10:%s, 20:%s, 30:0.0", FormatFloat(minX).c_str(),
                    FormatFloat(minY).c_str(), FormatFloat(maxX).c_str(), FormatFloat(maxY).c_str()) &&
       ok;
  ok = DxfPutGroups(arc, "%s", kTablesAndEntities) && ok;
  // The entity's subclass markers as readers of this file version require them; no SEQEND
  // after it (a LWPOLYLINE holds its points itself).
  ok = DxfPutGroups(arc, "0:LWPOLYLINE, 100:AcDbEntity, 100:AcDbPolyline, 90:%d", static_cast<int>(kept.size())) && ok;
  for (const cVertex3D *v : kept)
    ok = DxfPutGroups(arc, "10:%s, 20:%s", FormatFloat(v->x).c_str(), FormatFloat(v->y).c_str()) && ok;
  return DxfPutGroups(arc, "0.ENDSEC, 0.EOF") && ok;
}

std::string MaterialFileName(const std::string &mtlPath)
{
  const size_t cut = mtlPath.find_last_of("/\\");
  return cut == std::string::npos ? mtlPath : mtlPath.substr(cut + 1);
}

namespace {
// An export's text is gathered in memory before it replaces the files. The buffers of the last
// export on this thread are kept, emptied, for the next one (fresh memory costs the program a
// page fault every 4 KB it first writes); a buffer grown beyond 16 MB is let go.
class cExportText {
public:
  explicit cExportText(int which) : arc(Kept(which)) { Empty(); }
  ~cExportText()
  {
    if (arc.MemFile().Capacity() > kKeptBytes)
      arc.Close();
    else
      Empty();
  }
  cExportText(const cExportText &) = delete;
  cExportText &operator=(const cExportText &) = delete;
  cMemArc &arc;

private:
  static constexpr uint32_t kKeptBytes = uint32_t(16) << 20;
  static cMemArc &Kept(int which)
  {
    static thread_local cMemArc arcs[2];
    return arcs[which];
  }
  void Empty()
  {
    arc.Seek(0, 0);
    arc.SetLength(0);
    arc.ClearLossyTexts();
  }
};
} // namespace

bool ExportDxf3D(const std::string &path, cAtom *element, std::string *error)
{
  // The text goes to its temporary file in pieces as it is made (the kernel writing each to disk
  // at once), so that the forced write at the end waits for the last pieces only.
  cReplacementArc text(path);
  const bool made = WriteDxf3D(text, element);
  if (!text.Finish() || !text.File().Ok())
    return Failed(error, text.File().Error().empty() ? "the DXF text of " + path + " could not be written"
                                                    : text.File().Error());
  if (!made)
    return Failed(error, "the DXF text of " + path + " could not be made (out of memory)");
  std::string why;
  if (mdlt::ReplaceTogether({&text.File()}, &why))
    return true;
  return Failed(error, why);
}

namespace {
constexpr size_t kUsualPiece = size_t(1) << 20;
std::atomic<size_t> g_pieceBytes{kUsualPiece};
} // namespace

void cReplacementArc::SetPieceBytes(size_t bytes)
{
  g_pieceBytes.store(bytes ? bytes : kUsualPiece, std::memory_order_relaxed);
}

cReplacementArc::cReplacementArc(const std::string &path)
    : cVirtualArc(&unused, false), file(path), pending(Kept()), piece(g_pieceBytes.load(std::memory_order_relaxed))
{
  pending.clear();
}

cReplacementArc::~cReplacementArc()
{
  if (pending.capacity() > 2 * piece)
    std::string().swap(pending);
  else
    pending.clear();
}

bool cReplacementArc::Write(const void *bytes, uint32_t count)
{
  if (!file.Ok())
    return false;
  // The position must stay one Tell can give, as in a memory archive.
  if (file.Size() + pending.size() + count >= CVirtualFile::kSeekError)
    return file.Abandon("the text would pass 4 GiB");
  try {
    const char *from = static_cast<const char *>(bytes);
    if (pending.size() + count < piece) {
      pending.append(from, count);
      return true;
    }
    if (!pending.empty() && !Hand())
      return false;
    if (count >= piece) { // a large part goes out in pieces, each started on its way to disk at once
      for (uint32_t done = 0; done < count;) {
        const uint32_t n = uint32_t(std::min<size_t>(piece, count - done));
        if (!Put(std::string_view(from + done, n)))
          return false;
        done += n;
      }
      return true;
    }
    pending.append(from, count);
    return true;
  } catch (...) { // memory for what is pending
    return file.Abandon("out of memory");
  }
}

uint32_t cReplacementArc::Tell()
{
  const uint64_t at = file.Size() + pending.size();
  return at < CVirtualFile::kSeekError ? uint32_t(at) : CVirtualFile::kSeekError;
}

uint32_t cReplacementArc::Seek(int32_t offset, int origin)
{
  const uint32_t end = Tell();
  const int64_t to = origin == 0 ? offset : int64_t(end) + offset; // only the end's own place
  return (origin == 0 || origin == 1 || origin == 2) && to == int64_t(end) ? end : CVirtualFile::kSeekError;
}

bool cReplacementArc::SetLength(uint32_t length)
{
  if (!Forced())
    return false;
  try {
    if (length >= file.Size()) {
      if (length > file.Size() + pending.size())
        return false;
      pending.resize(length - file.Size());
      return true;
    }
    pending.clear();
    return file.Truncate(length);
  } catch (...) {
    return file.Abandon("out of memory");
  }
}

bool cReplacementArc::Finish()
{
  return Forced() && (pending.empty() || Hand()) && file.Ok();
}

std::string &cReplacementArc::Kept()
{
  static thread_local std::string kept;
  return kept;
}

bool cReplacementArc::Put(std::string_view bytes)
{
  if (!forceAside || std::this_thread::get_id() == maker)
    return file.Write(bytes, true);
  if (!file.Write(bytes, true))
    return false;
  if (forceBusy.load()) // a force under way: this piece goes with the next (or the forced sync at the end)
    return true;
  if (!Forced())
    return false;
  forceBusy.store(true);
  if (forcing.TryStart([this] {
        forceFailure.store(file.ForceWrittenAside());
        forceBusy.store(false);
      }))
    return true;
  forceBusy.store(false);
  return file.ForceWritten();
}

bool cReplacementArc::Forced()
{
  forcing.Join();
  if (const int failure = forceFailure.exchange(0))
    return file.Abandon(std::strerror(failure));
  return true;
}

bool cReplacementArc::Hand()
{
  try {
    const bool ok = Put(pending);
    pending.clear();
    return ok;
  } catch (...) {
    pending.clear();
    return file.Abandon("out of memory");
  }
}

bool ExportObj(const std::string &objPath, const std::string &mtlPath, cAtom *element, std::string *error)
{
  // The OBJ text goes to its temporary file as it is made (the positions from a side thread while
  // the capture goes on, each of their pieces forced to disk there: the forced sync at the end
  // then waits for the rest only), the small materials' text gathers in memory; the two files
  // replace the old ones together once both are complete on disk.
  cReplacementArc obj(objPath);
  obj.ForcePiecesAside(true);
  cExportText mtl(1);
  const bool made = WriteObj(obj, mtl.arc, MaterialFileName(mtlPath), element, true);
  mdlt::Replacement materials(mtlPath);
  if (!made || !obj.Finish()) {
    // The materials' file is the first of the set: when it is refused as well, it is named.
    if (!obj.File().Ok())
      return Failed(error, (materials.Open() ? obj.File() : materials).Error());
    return Failed(error, "the OBJ text of " + objPath + " could not be made (out of memory)");
  }
  materials.Write(Bytes(mtl.arc));
  std::string why;
  if (mdlt::ReplaceTogether({&materials, &obj.File()}, &why))
    return true;
  return Failed(error, why);
}

bool ExportDxf2D(const std::string &path, const cVertex3D *vertices, int32_t count)
{
  if (!vertices || count <= 0)
    return false;
  cMemArc arc;
  return WriteDxf2D(arc, vertices, count) && Replace({{path, Bytes(arc)}});
}
