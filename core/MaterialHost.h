// What the materials need of the drawing layer: handing a material to the current drawing mode and naming texture files.
#pragma once

#include <cstdint>
#include <string>

class cColor3D;
struct cPlane3D;

// The drawing modes and the texture table live in the drawing layer above this folder; it
// installs the real host at start-up, tests install a double.
class cMaterialHost {
public:
  virtual ~cMaterialHost() = default;
  // The current drawing mode's SetMaterial with the flag.
  virtual void SetMaterial(const cColor3D &material, bool flag) = 0;
  // The current drawing mode's texture-generation planes (float[4] each).
  virtual void SetTexGenPlanes(const float sPlane[4], const float tPlane[4]) = 0;
  // The image file of a texture id as the texture table resolves it; empty when unknown.
  virtual std::string TextureFileName(int32_t textureId) = 0;
};

// The installed host (null until one is installed); answers the one it replaces.
cMaterialHost *SetMaterialHost(cMaterialHost *host);
cMaterialHost *MaterialHost();
