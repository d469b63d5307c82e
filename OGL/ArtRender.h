// The artistic picture of a 3D view: grey outlines and creases where the surface normal or the
// depth jumps, drawn with one GLSL program over N jittered passes and optionally tinted with the
// elements' flat colours.
#pragma once

#include "RenderPasses.h"

#include <cstdint>
#include <optional>
#include <string>

// Where a module's text resources are found (the program text of the renderer is resource
// "SILHOUETTE" of type "TEXTE"). ProgramResources() is the program's own module.
class cTextResources {
public:
  virtual ~cTextResources() = default;
  virtual std::optional<std::string> Find(const std::string &name, const std::string &type) const;
};
const cTextResources &ProgramResources();

// One GLSL program for one picture; the destructor makes program 0 current and deletes it.
class cShader {
public:
  virtual ~cShader();
  // Splits `text` at the first "!FRAGMENT" (its first character becomes the terminator; the
  // fragment part starts 9 characters further; a part below 16 characters counts as absent),
  // compiles and links. 1 when the program linked and is now current, else 0.
  int32_t Build(char *text);

  uint32_t program = 0;
  uint32_t vertexShader = 0;
  uint32_t fragmentShader = 0;
};

// Traces the information log of a shader or program object.
void PrintShaderInfoLog(uint32_t object);

// The smallest power of two not below n (1 for n <= 1).
int32_t PowerOfTwoAtLeast(int32_t n);

// The two pixel loops of the capture, over a W x H area of rows `stride` apart:
// - depth: window depth d (0..1) of each pixel becomes its eye-space z (d >= 1: -1), through the
//   inverse of the projection `clipInverse` (normalised device coordinates to eye space);
// - marks: the alpha byte (offset 3 of each 4-byte pixel of `bgra`) of every pixel off the border
//   becomes (z - mean of its eight neighbours) x 255: 200 above 255, 0 below 0, else truncated.
// Each row writes only its own pixels, so the result does not depend on the number of threads.
void EyeDepths(float *depth, int32_t width, int32_t height, int32_t stride, const cMatrix3D &clipInverse);
void DepthMarks(const float *depth, uint8_t *bgra, int32_t width, int32_t height, int32_t stride);

// Reads colour and depth of the W x H viewport area, marks the depth edges, uploads the result
// into `texture` (W2 x H2, the powers of two; texels outside the picture are zero) and answers it.
uint32_t CaptureEdgeTexture(int32_t width, int32_t height, uint32_t texture);
// The culled drawing with draw flag 0.
void DrawCulledScene(const cVIEW_PARAM3D &camera, cIteratorListAux &walk);
// One normal pass of the scene, its capture and the silhouette pass over the viewport.
void RenderArtPass(cShader &shader, uint32_t texture, int32_t width, int32_t height, cAtomList *mainList,
                   cAtomList *auxList, cVIEW_PARAM3D &camera, bool oddPass);
// The artistic picture in the current context. Answers the number of passes drawn (0 when the
// extensions, the resource or the program are missing: nothing is drawn then).
int32_t RenderArtView(const cTextResources &module, cAtomList *mainList, cAtomList *auxList, cVIEW_PARAM3D &camera,
                      RenderWindow window);
