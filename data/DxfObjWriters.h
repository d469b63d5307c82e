// The DXF and OBJ/MTL file writers: each file's frame around the geometry that drawing modes 15 and 16 write, and the
// 2D polyline DXF.
#pragma once

#include <cstdint>
#include <string>

class cAtom;
class cVirtualArc;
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

// The files: each is written whole in memory first and then replaces the target through a
// temporary file beside it, so a failed write (full disk, a folder that cannot take the file)
// answers false and leaves the old file as it was. The OBJ export writes both files completely
// before it replaces either (the material file first).
bool ExportDxf3D(const std::string &path, cAtom *element);
bool ExportObj(const std::string &objPath, const std::string &mtlPath, cAtom *element);
// An empty vertex list answers false and writes no file.
bool ExportDxf2D(const std::string &path, const cVertex3D *vertices, int32_t count);
