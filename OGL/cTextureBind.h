// One texture of the texture table: its file, its OpenGL texture in the context where it was loaded, and what loading learned.
#pragma once

#include "cColor3D.h"

#include <cstdint>
#include <string>

class cVirtualArc;

class cTextureBind {
public:
  cTextureBind(uint32_t id, std::string fileName);
  virtual ~cTextureBind() = default;
  cTextureBind(const cTextureBind &) = delete;
  cTextureBind &operator=(const cTextureBind &) = delete;

  // Binds the texture to GL_TEXTURE_2D and enables texturing. The first use in a context loads
  // the image (scaled, uploaded with mipmaps); later uses in that context, or in one that shares
  // its objects, only bind. A failed load is not retried in that context: texturing is then
  // disabled and false answered.
  bool Bind();
  // The texture record of documents: the file name, uint32 size and the image file's bytes (size
  // 0 when the file is missing, outside the texture folder, under 33 bytes or 10 MiB and more).
  // False when a write fails.
  bool Save(cVirtualArc &arc) const;

  uint32_t id;            // texture id (the hash of the file name)
  std::string fileName;   // relative to the texture folder; an image or a ".TEX" description
  void *glContext = nullptr; // context of the last bind or load
  uint32_t glName = 0;       // the texture object made by glGenTextures (0: none)
  bool loadTried = false;    // a load was attempted in glContext
  float aspect = 1.0f;       // natural width / natural height
  int32_t physicalWidth = 0; // 0.01 mm; nonzero exactly while the image is loaded
  uint32_t averageColor = 0xFFFFFF; // red in the low byte
  bool used = false;                // an element's material names it (set by RegisterColors)
  // Material read from the texture's description file by the page command that reapplies
  // descriptions: texture id 0 while not read, -1 when the texture has no readable description.
  cColor3D description;

private:
  bool Load();
};
