// Model files through the model-exchange library: import of every format it reads as multi-face
// meshes (one per node), export to the own OBJ and DXF writers and, through a temporary OBJ file
// read back, to every format it writes; the mesh plug-in's import; the import command's choice
// of reader.
#pragma once

#include "cWin.h"

#include <cstdint>
#include <string>

class cAtom;
class cAtomList;
class cColor3D;
struct cMatrix3D;
struct aiScene;
struct aiNode;
struct aiMaterial;
namespace Assimp {
class Importer;
}

// Formats into 260 bytes (longer text is cut) and hands it to the library's default logger as an
// information message (nothing when no logger exists).
void LogModelInfo(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A new element (one mesh, or a group of the node meshes) or null; the library's messages go to
// the trace output while it reads. The file is read and converted once, in a child process bounded
// in memory and time while the studio keeps painting (a progress box with Cancel). Null with
// `error` set to a sentence saying why the file was refused; nothing is shown.
cAtom *ImportModelFile(const std::string &path, std::string *error = nullptr);
cAtom *ReadModelScene(Assimp::Importer &importer, const std::string &path, std::string *error = nullptr);
// The same from bytes in memory (`hint`: the format's file extension), for the fuzz target.
// `memoryBudget`: the reading child's address space beyond what it holds (0: half the machine's
// memory, at most 4 GiB).
cAtom *ReadModelSceneFromMemory(const void *data, size_t size, const char *hint, std::string *error = nullptr,
                                uint64_t memoryBudget = 0);
// The node tree below `node` into `group`, each created element put first. Nodes are walked
// without recursion; a node whose accumulated transform is not finite is refused with its
// children, faces whose indices lie outside their mesh and meshes whose material index does not
// exist are skipped (each traced).
void ConvertModelScene(const cMatrix3D &parent, const aiScene *scene, const aiNode *node, cAtomList &group);
// The material of a mesh, from the default grey (colours and factors clamped to 0..1 before they
// become bytes; a shininess above 1 is taken on the OBJ writer's 0..80 scale).
void ModelMaterial(const aiMaterial *material, cColor3D &colour);

// The export command: the save dialog over the formats, then the writer chosen. False when
// cancelled or failed (each failure with its message).
bool ExportWithDialog(HWND parent, cAtom *element);
// Through the library: the element is written as OBJ into a private folder of its own (mode
// 0700), read back and written in the format of exporter `formatIndex`; the target is replaced
// only once the exporter has written everything (its result is checked), and the private folder
// is removed on every path.
bool ExportModelFile(cAtom *element, int formatIndex, const std::string &target);

// The extension rules of the export: the file-name part's last extension replaced by `extension`
// (".obj"), or it appended when the name has none.
std::string ReplaceExtension(const std::string &path, const std::string &extension);
