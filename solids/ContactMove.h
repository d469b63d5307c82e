// The contact move: how far the selected elements of a page can travel along a direction before
// they touch another element. The elements' own triangles (the capture mode) are taken in a frame
// whose +x is the move direction; each pair of a moving and an obstacle triangle is measured in
// the plane across the move on integer coordinates.
#pragma once

#include "Vectors.h"
#include "cGlTrapCall.h"
#include "cMatrix3D.h"

#include <cstdint>
#include <functional>
#include <vector>

class cAtomList;

// One triangle in the move frame: its vertices, its plane (unit normal n, n.p + d = 0) and box.
struct cContactTriangle {
  float p[3][3];
  float n[3] = {0, 0, 0};
  float d = 0;
  float lo[3], hi[3];
};

// A triangle for the test, or nothing when it takes no part (degenerate, parallel to the move
// within 5e-4, or with a coordinate that is not finite or beyond the integer range at scale `s`).
bool MakeContactTriangle(const float a[3], const float b[3], const float c[3], double scale, cContactTriangle &out);

// The smaller of `best` and the pair's least positive gap along +x, measured at the corners of the
// overlap of their projections (z, y) scaled by `scale` and truncated to integers.
float TriangleContactGap(const cContactTriangle &moving, const cContactTriangle &obstacle, float best, double scale);

// Milliseconds of a steady clock; tests give their own.
using cContactClock = std::function<int64_t()>;

struct cContactSearch {
  float best = 1e32f;      // the least gap found (1e32 none)
  bool aborted = false;    // the time limit stopped the search
};
// The least gap between the moving and the obstacle triangles, stopping after `limitMs` (checked
// after every moving triangle at an interval that doubles while checks come sooner than 200 ms).
cContactSearch SearchContact(const std::vector<cContactTriangle> &moving, std::vector<cContactTriangle> obstacles,
                             double scale, const cContactClock &clock, int64_t limitMs = 4000);

class cCollide1 {
public:
  // `list`: the page's main list; `move`: the given move vector.
  cCollide1(cAtomList &list, const cVector3D &move);
  virtual ~cCollide1();
  cCollide1(const cCollide1 &) = delete;
  cCollide1 &operator=(const cCollide1 &) = delete;

  // Computes the contact distance and rewrites `move`: true with `move` of that length, false
  // with `move` zero (nothing ahead, or the capture lost triangles: the user is told).
  bool Run();

  cVector3D move;
  cContactClock clock;     // the steady clock unless a test sets one
  bool aborted = false;    // the search hit the time limit (the user was told)
  bool incomplete = false; // the capture dropped triangles: nothing moved (the user was told)

private:
  void EndCapture();

  cAtomList &list;
  cMatrix3D frame;
  cDrawModeState saved;
  bool capturing = false;
};

// The contact move of the 3D view: true with `result` the vector to apply.
bool ContactMoveSelection(cAtomList &list, const cVector3D &move, cVector3D &result);
