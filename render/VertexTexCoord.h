// The texture coordinates of a captured vertex under a material's texture mapping.
#pragma once

class cColor3D;

struct TexCoord2 {
  float u = 0.f, v = 0.f;
};

// Scale 1 / (texture scale setting × the material's texture factor, 1 when nearly 0), aspect of
// the texture's table entry (1 with noAspect or without an entry), rotation by minus the
// material's texture rotation when it is at least 1 degree, v turned downwards, then the random
// position or horizontal shift offset of the material.
TexCoord2 ComputeVertexTexCoord(const cColor3D &material, float u, float v, bool noAspect);
