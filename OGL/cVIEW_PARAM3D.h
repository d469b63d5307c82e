// The camera of a 3D view: its record, its projections and the current view matrices it leaves behind.
#pragma once

#include "cAtom.h"
#include "cMatrix3D.h"

#include <cstdint>

class cVirtualArc;

// Base of the view records of 3D and 2D views: applied to OpenGL before drawing, saved with
// their owner.
class cVIEW_PARAM : public cObject {
public:
  virtual bool Apply() = 0;
  virtual bool Save(cVirtualArc &arc) = 0;
  virtual bool Load(cVirtualArc &arc) = 0;
  virtual ~cVIEW_PARAM() = default;
};

// Projection kinds of a camera (stored in documents).
enum : int32_t {
  kViewPanoramic = -1,  // the panoramic renderers' own camera; applied as plain orthographic
  kViewPerspective = 0, // far plane at infinity
  kViewObliqueLeft = 1, // orthographic, x shear -0.2
  kViewObliqueRight = 2, // orthographic, x shear +0.2
  kViewFront = 3,
  kViewBack = 4,        // extra turn pi about Y
  kViewTop = 5,         // pi/2 about X
  kViewBottom = 6,      // -pi/2 about X
  kViewLeft = 7,        // pi/2 about Y
  kViewRight = 8,       // -pi/2 about Y
};

// The matrices of the camera applied last anywhere (user-interface thread), read by curve
// tessellation, renderers and the photon link.
struct cViewMatrices {
  cMatrix3D modelView;
  cMatrix3D clip;        // model-view × projection
  cMatrix3D clipInverse;
  float eye[3] = {0, 0, 0};
};
extern cViewMatrices CurrentViewMatrices;

class cVIEW_PARAM3D : public cVIEW_PARAM {
public:
  static constexpr uint8_t kRecordTag = 101;  // records with a tag <= 100 have no eye point
  static constexpr int kRecordSize = 190;

  cVIEW_PARAM3D();

  void CopyFrom(const cVIEW_PARAM3D &other) { *this = other; }
  // Fills out[6] = left, bottom, near, right, top, far. `aspect` is a (width, height) pair or null
  // for the current viewport's.
  void OrthoBox(float out[6], const float *aspect = nullptr) const;
  // Loads projection and model-view for the aspect pair (null: the viewport's); computes box, eye,
  // planes and CurrentViewMatrices. Needs a current OpenGL context. Always true.
  bool ApplyAspect(const float *aspect);
  bool Apply() override { return ApplyAspect(nullptr); }
  // `rotation` followed by the extra turn of the face views.
  void RotationMatrix(cMatrix3D &out) const;
  // This camera becomes the blend of two keyframes (u = 1 - t on `first`); the kind switches at 0.5.
  void Interpolate(float t, const cVIEW_PARAM3D &first, const cVIEW_PARAM3D &last);
  // The 190-byte camera record; false at the first failing write or read. A failed read, or a
  // record without eye point, leaves the eye at the target.
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;

  float panX = 0, panY = 0;         // view centre offset, in units of zoom
  float target[3] = {0.5f, 0.5f, 0.5f}; // the point the camera turns about
  float zNear = 0.1f;
  float zFar = 1000;                // orthographic kinds only
  float zoom = 0.5f;                // half-height of the view window at the near plane
  float distance = 10;              // eye to target
  cMatrix3D rotation;               // orientation of the scene in front of the camera
  int32_t kind = kViewObliqueLeft;
  float frameWidth = 0.3f, frameHeight = 0.3f; // panoramic picture frame
  // Computed at each apply. Before the first apply: the box of aspect 1, the eye at the target
  // and planes that accept every box.
  float box[6] = {-0.5f, -0.5f, 0.1f, 0.5f, 0.5f, 1000};
  float eye[3] = {0.5f, 0.5f, 0.5f};
  int32_t framePixels = 0;          // non-zero: frameWidth x frameHeight are pixels
  float planes[5][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}; // left, right, top, bottom, near
};

// Exchanges two cameras.
void SwapViewParam3D(cVIEW_PARAM3D &a, cVIEW_PARAM3D &b);
// False when the box (min x, y, z, max x, y, z) lies wholly outside one of the camera's five
// planes of its last apply.
bool BoxTouchesFrustum(const cVIEW_PARAM3D &camera, const float box[6]);
