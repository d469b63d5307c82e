// What the 3D-scene element of 2D pages needs from folders above the drawing layer: the recorded
// picture of a scene, the 3D pages looked up by name, the off-screen renderer, the shared context
// at a size, the busy flag of the shell and the scene dialog. The program installs one object at
// start-up; tests install doubles.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class cAtom;
class cVirtualArc;
class cOglScene2D;

// A frozen picture of a 3D scene: welded float vertices and the cells of its primitives.
class cSceneMacro {
public:
  virtual ~cSceneMacro() = default;
  // Reads the stored macro stream; false on a wrong version or a failed read.
  virtual bool LoadCells(cVirtualArc &arc) = 0;
  // Reads `count` legacy primitive records and finalises; false on a bad record.
  virtual bool LoadPrimitives(cVirtualArc &arc, int32_t count) = 0;
  // Writes the macro stream; false at the first failed write.
  virtual bool SaveCells(cVirtualArc &arc) const = 0;
  // x, y, z floats of each vertex; null before the macro is finalised.
  virtual const float *Vertices() const = 0;
  virtual int32_t VertexCount() const = 0;
  // Replays the faces (colours of the records) and the edges (no colour change) with the vertex
  // array set to Vertices().
  virtual bool DrawSurface() = 0;
  virtual bool DrawArrays() = 0;
  // A new macro with the same vertices and cells.
  virtual std::unique_ptr<cSceneMacro> Copy() const = 0;
};

class cSceneServices {
public:
  virtual ~cSceneServices() = default;
  // A new empty macro, or null when the program cannot hold one.
  virtual std::unique_ptr<cSceneMacro> NewMacro() = 0;
  // Whether a 3D page of that tab name is open now (looked up at every use; never kept).
  virtual bool HasPage3D(const std::string &name) = 0;
  // The page's element walk: its main list, then the elements of the scenes its linked views show.
  virtual void ForEachSceneElement(const std::string &name, const std::function<void(cAtom &)> &visit) = 0;
  // The page's main list only.
  virtual void ForEachMainElement(const std::string &name, const std::function<void(cAtom &)> &visit) = 0;
  // The number labels of the page's numbered elements, drawn in the current matrices.
  virtual void DrawElementNumbers(const std::string &name) = 0;
  // Makes the shared hidden context current on a framebuffer of width x height (window and
  // viewport of that size); false when it cannot.
  virtual bool SharedGlMakeCurrent(int32_t width, int32_t height) = 0;
  // Renders the element's scene into the current context at width x height, faces coloured for
  // style 1 or hidden-line only for 0; false when nothing was rendered.
  virtual bool RenderViewInto(cOglScene2D &element, int32_t width, int32_t height, int32_t style) = 0;
  // Sets the shell's busy flag and answers its previous value.
  virtual bool ExchangeRenderBusy(bool busy) = 0;
  // The scene dialog of the renderers; its answer is the element's Edit answer.
  virtual int32_t EditScene(cOglScene2D &element, void *parentWindow) = 0;
};

// The installed services (not owned), or null before start-up installs them: the element then
// holds no macro, finds no page, renders nothing and edits nothing.
cSceneServices *SceneServices();
// Installs them and answers those they replace.
cSceneServices *SetSceneServices(cSceneServices *services);
