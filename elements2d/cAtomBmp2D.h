// Raster pictures on 2D pages: the bitmap (JPEG bytes shown in the unit square of its matrix,
// with an optional border and a transparent key colour) and the frame that shows a rendering of
// a named 3D page through its own camera.
#pragma once

#include "AtomTypes.h"
#include "cAtom2D.h"
#include "cColorMaterial.h"
#include "cJPEG.h"
#include "cMatrix2D.h"
#include "cVIEW_PARAM3D.h"
#include "cVertex.h"

#include <cstdint>
#include <string>

class cAtomList;

class cAtom2DView3D;

class cAtomBmp2D : public cAtom2D {
public:
  static constexpr int32_t kBorder = 0x1;
  static constexpr int32_t kKeyColour = 0x2; // pixels close to the bottom-left one are not drawn

  // Empty picture; frame colour and width from the current 2D style's line; identity; border on.
  cAtomBmp2D();
  ~cAtomBmp2D() override;

  void Dump() override;
  int32_t TypeId() const override { return ATOM_BMP2D; }
  // Flags: 4 (second pass) draws the border only.
  void Draw(uint32_t flags) override;
  // Flag 4: nothing; else the JPEG bytes in the unit square, then the border when it is on.
  void DrawToDC(cDC *device, uint32_t flags) override;
  // The four corners.
  void EnumPoints() override;
  void Transform2D(const cMatrix2D &matrix) override;
  void ExtentPoints2D(const cMatrix2D *outer, cExtentBox2D &box) override;
  bool Save(cVirtualArc &arc) override;
  // Flags only from headers of version 52 on (older ones keep the border); a negative or too
  // large picture byte count fails the load before anything is allocated.
  bool Load(cVirtualArc &arc) override;
  bool MovePoints(const cConstruct *, const cVector3D &) override { return false; }
  cAtom *Clone() const override;
  bool CanModify(int32_t, intptr_t) override { return true; }
  void ReleaseGL() override;
  // The bitmap's option form, or the frame's render dialog; 1 when something changed.
  int32_t Edit(void *parentWindow, void *pointer) override;
  // "flags"; other names go to the common commands.
  int LuaProperty(lua_State *state, const char *name) override;

  // The line of the element is its border.
  cColorMaterial *GetLineColor() override { return &frameColor; }
  uint8_t GetLineWidth() override { return frameWidth; }
  void SetLineColor(const cColorMaterial *color) override;
  void SetLineWidth(uint8_t width) override { frameWidth = width; }

  // Corners (0, 0), (1, 0), (1, 1), (0, 1) of the unit square under the matrix.
  void Corners(cPoint2D out[4]) const;

  cJPEG image;
  cColorMaterial frameColor;
  uint8_t frameWidth = 0; // tenths
  cMatrix2D matrix;
  int32_t flags = kBorder;
  uint32_t texture = 0; // 0: none uploaded yet

protected:
  // Header, the bitmap's fields and the own fields of a copy of the same kind.
  void CopyBitmap(const cAtomBmp2D &source);
  bool SaveBitmap(cVirtualArc &arc);
  bool LoadBitmap(cVirtualArc &arc);
};

// A frame on a 2D page showing a rendering of the 3D page `pageName` through `camera`.
class cAtom2DView3D : public cAtomBmp2D {
public:
  static constexpr size_t kPageNameMax = 64;

  cAtom2DView3D();

  void Dump() override;
  int32_t TypeId() const override { return ATOM_2DVIEW3D; }
  void EnumPoints() override { PickThrough(false); }
  bool Save(cVirtualArc &arc) override;
  bool Load(cVirtualArc &arc) override;
  cAtom *Clone() const override;

  // Scales the frame so that the page shows at true scale: one world unit of the camera spans
  // what it spans in the picture's own pixels; rotation and shear are dropped, the corner kept.
  // Nothing without a picture whose header reads. Needs a current OpenGL context.
  void SetTrueScale();
  // Reports pick points of the frame: its corners when the page is missing or not a 3D page, or
  // when the pick falls outside the picture; nothing without a readable picture.
  void PickThrough(bool boxMode);
  // The eight corners of the box of each top-level element of the list, as pick points of it.
  static void EnumSceneBoxes(cAtomList &list);

  cVIEW_PARAM3D camera;
  std::string pageName; // at most 64 characters
  int32_t renderType = 4;
  int32_t renderQuality = 0;
};

// The dialogs of pictures: the bitmap's option form, and the frame's render dialog that renders
// its 3D page into the picture. The bitmap's form answers true when it changed the element; the
// render dialog answers 0 (nothing changed), 1 (the frame changed) or 2 (changed, and the caller
// is to give the frame its true scale), knowing whether the frame is new.
class cPicture2DDialogs {
public:
  virtual ~cPicture2DDialogs() = default;
  virtual bool EditBitmap(void *parentWindow, cAtomBmp2D &bitmap) = 0;
  virtual int32_t RenderFrame(void *parentWindow, cAtom2DView3D &frame, bool newElement) = 0;
};
// Installs the dialogs and answers the ones they replace; without them editing changes nothing.
cPicture2DDialogs *SetPicture2DDialogs(cPicture2DDialogs *dialogs);

// A bitmap of an image file placed by `count` points: with exactly two, the picture fills their
// rectangle on average (one scale, the mean of both axes, when above 0.001); otherwise its
// lower-left corner is the first point (the origin without points) at 1 / (5 × Current2DScale)
// world units a pixel. Named after the file (base name and extension, when they fit). Null when
// the file gives no picture or it cannot be encoded; `error` then says why (nothing is shown).
cAtomBmp2D *NewBmp2DFromImageFile(int32_t count, const cVertex2D *points, const std::string &path,
                                  std::string *error = nullptr);

// How a picture becomes a texture. What the current OpenGL driver offers:
struct cPictureTextureCaps {
  bool generateMipmap = false; // OpenGL 1.4 or GL_SGIS_generate_mipmap
  bool compression = false;    // OpenGL 2.0 or GL_ARB_texture_compression
};
cPictureTextureCaps CurrentPictureTextureCaps();
// The upload chosen: GLU's mipmap builder with 3 or 4 components, or level 0 in `internalFormat`
// with mipmaps generated by the driver.
struct cPictureUpload {
  bool gluMipmaps = false;
  uint32_t internalFormat = 0;
};
// GLU's builder when the driver cannot generate mipmaps or pages are drawn into a bitmap context;
// otherwise compressed formats when the driver offers compression and `keepQuality` (the
// "TEX_QUALITY_2D" setting) is off, else 8 bits a channel.
cPictureUpload ChoosePictureUpload(const cPictureTextureCaps &caps, bool alpha, bool keepQuality, bool intoBitmap);
// Uploads w x h blue-green-red(-alpha) rows, 4-byte aligned, into the bound 2D texture with
// mipmaps and linear filters; false when the driver refuses them.
bool UploadPictureTexture(const uint8_t *pixels, int w, int h, bool alpha, const cPictureUpload &upload);

// A frame over the rectangle of two points (transformed by `m` for the size when given): null when
// it has no width or no height.
cAtom2DView3D *NewAtom2DView3D(const cVertex2D points[2], const cMatrix2D *m = nullptr);
