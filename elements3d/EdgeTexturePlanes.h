// Texture generation planes laid along one edge of a planar polygon, shared by the polygon and
// the prism.
#pragma once

#include "Vectors.h"

struct cVertex3D;

// S measures along the edge a -> b (unit direction, 0 at a; an edge shorter than 2^-23 gives its
// raw vector and w = 0), T along N × S, 0 at a. Each plane is x, y, z, w.
void EdgeTexturePlanes(const cVertex3D &a, const cVertex3D &b, const cVector3D &N, float S[4], float T[4]);
