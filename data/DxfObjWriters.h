// The DXF and OBJ/MTL file writers: each file's frame around the geometry that drawing modes 15 and 16 write, and the
// 2D polyline DXF.
#pragma once

#include "CMemFile.h"
#include "FileAccess.h"
#include "SideWork.h"
#include "cVirtualArc.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

class cAtom;
struct cVertex3D;

// Writes DXF groups from a compact text: the formatted text (a result of 256 characters or more
// becomes "Too long string argument!") is cut into tokens at blanks, tabs, CR, LF and commas;
// in each token the leading digits are the group code, the one character after them is skipped
// and the rest is the value; each group is written as " code\r\nvalue\r\n". Values therefore
// hold no blank and no comma. Pass numbers as texts made without the locale. False when a
// write failed.
bool DxfPutGroups(cVirtualArc &arc, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The file bodies, written into any archive; false when a write failed. The element (may be
// null: an empty drawing) draws itself in drawing mode 15 or 16 under an identity matrix; the
// drawing mode in force before is selected again afterwards.
bool WriteDxf3D(cVirtualArc &arc, cAtom *element);
// `mtlName` is the name the OBJ file's "mtllib" line gives (see MaterialFileName). With
// `objFromAside`, text made on side threads may be written into `obj` from there while the
// element draws (see cObjOutputs).
bool WriteObj(cVirtualArc &obj, cVirtualArc &mtl, const std::string &mtlName, cAtom *element,
              bool objFromAside = false);
// A polyline of the vertices' x and y as a LWPOLYLINE, with the extents in the header.
// Vertices with a coordinate that is not finite are left out (traced); false when none is left.
bool WriteDxf2D(cVirtualArc &arc, const cVertex3D *vertices, int32_t count);

// The material file's name without its folder (the text after the last '/' or '\').
std::string MaterialFileName(const std::string &mtlPath);

// The files: each is written to a temporary file beside the target as it is made (the small
// material file in memory first) and replaces the target only once complete on disk, so a failed
// write (full disk, a folder that cannot take the file) answers false and leaves the old file as
// it was. The OBJ export writes both files completely
// before it replaces either (the material file first). `error`, when given, receives what failed.
bool ExportDxf3D(const std::string &path, cAtom *element, std::string *error = nullptr);
bool ExportObj(const std::string &objPath, const std::string &mtlPath, cAtom *element, std::string *error = nullptr);

// The OBJ text on its way to the temporary file that replaces the file: the bytes written are
// handed on in pieces of about 1 MB from the thread that writes them (the kernel asked to start
// writing each to disk at once), the rest when the text is done. The text comes in file order;
// the one step back it may take is a cut to a length it had reached (SetLength). The position is
// always the end. What is kept between pieces lives in a buffer kept on the thread for the next
// export: one such archive at a time on a thread (a second made beside it would take that
// buffer over). No operation throws: what cannot be held (memory, a text beyond 4 GiB) fails the
// replacement and answers false.
class cReplacementArc : public cVirtualArc {
public:
  explicit cReplacementArc(const std::string &path);
  ~cReplacementArc() override;
  bool Write(const void *bytes, uint32_t count) override;
  uint32_t Tell() override;
  uint32_t Length() override { return Tell(); }
  uint32_t Seek(int32_t offset, int origin) override;
  bool SetLength(uint32_t length) override;
  bool Close() override { return Finish(); }
  // Hands on what is pending (the text is done); false when any of it was lost.
  bool Finish();
  mdlt::Replacement &File() { return file; }
  // The size of the pieces for the archives made from then on (tests make it small to reach every
  // way a piece is handed with small texts); 0 gives the usual size again.
  static void SetPieceBytes(size_t bytes);
  // Each piece that a thread other than the archive's maker hands from now on is forced to disk at
  // once, on a thread of its own while the writer goes on (in place when none can be had): the text
  // a side thread writes while the maker goes on is on disk by the end, and the forced sync then
  // waits only for what the maker hands last (in one sync). A failed force fails the file.
  void ForcePiecesAside(bool force) { forceAside = force; }

private:
  static std::string &Kept();
  bool Hand();
  // Writes a piece (and forces it when handed aside).
  bool Put(std::string_view bytes);
  // Waits for the force under way; false when it failed (the file is failed then).
  bool Forced();
  CMemFile unused; // the base's file; every byte goes through the overrides
  mdlt::Replacement file;
  std::string &pending;
  const size_t piece;
  const std::thread::id maker = std::this_thread::get_id();
  bool forceAside = false;
  std::atomic<int> forceFailure{0}; // errno of the last force made aside, 0 none
  std::atomic<bool> forceBusy{false}; // a force is under way
  // The force of the pieces handed aside: one at a time (a piece handed while one is under way is
  // forced with the next), joined before the next, before a cut and at Finish (by the destruction
  // at the latest, before the file goes).
  cSideWork forcing;
};
// An empty vertex list answers false and writes no file.
bool ExportDxf2D(const std::string &path, const cVertex3D *vertices, int32_t count);
