// Loading a texture's image into OpenGL: picture, scaled DIB, average colour, upload with mipmaps.
#include "cTextureBind.h"
#include "MulDiv.h"

#include "GlCurrentContext.h"
#include "PictureFile.h"
#include "ProgramSettings.h"
#include "WinRand.h"
#include "cDIBDC.h"
#include "cStockTexture.h"

#include <epoxy/gl.h>

#include <GL/glu.h>

#include <cmath>

namespace {

// Bit of the technical switches that keeps textures uncompressed.
constexpr uint32_t kTechnoUncompressedTextures = 0x8;

// The mean colour of random samples, red in the low byte. A picture one pixel wide or high has
// no samples by the formula (n = 0): its first pixel stands for it.
uint32_t AverageColor(const cDIBDC &dib)
{
  const int w = dib.Width(), h = dib.Height();
  const int n = int(std::sqrt(double(w - 1) * double(h - 1)));
  if (n <= 0) {
    const uint8_t *p = dib.Row(0);
    return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
  }
  float sum[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const int row = MulDiv(mdlt::WinRand(), h - 1, 32767);
    const int column = MulDiv(mdlt::WinRand(), w - 1, 32767);
    const uint8_t *p = dib.Row(row) + 3 * column;
    sum[0] += p[2];
    sum[1] += p[1];
    sum[2] += p[0];
  }
  const float k = 1.0f / n;
  return (uint32_t(int(sum[0] * k)) & 0xFF) | (uint32_t(int(sum[1] * k)) & 0xFF) << 8 |
         (uint32_t(int(sum[2] * k)) & 0xFF) << 16;
}

// Uploads the DIB into the bound texture with mipmaps; false when GLU refuses.
bool Upload(const cDIBDC &dib)
{
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // DIB rows are padded to 4 bytes
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  const int version = epoxy_gl_version();
  bool ok = true;
  if (DrawingIntoBitmap) {
    ok = gluBuild2DMipmaps(GL_TEXTURE_2D, 3, dib.Width(), dib.Height(), GL_BGR, GL_UNSIGNED_BYTE, dib.Pixels()) == 0;
  } else {
    const bool compress = version >= 20 || epoxy_has_gl_extension("GL_ARB_texture_compression");
    if (version < 14 && !epoxy_has_gl_extension("GL_SGIS_generate_mipmap")) {
      ok = gluBuild2DMipmaps(GL_TEXTURE_2D, compress ? GL_COMPRESSED_RGB_ARB : 3, dib.Width(), dib.Height(), GL_BGR,
                             GL_UNSIGNED_BYTE, dib.Pixels()) == 0;
    } else {
      if (version < 30)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
      const bool keepQuality =
          TextureQuality3D || (ProgramSettings().technoMask & kTechnoUncompressedTextures) != 0;
      glTexImage2D(GL_TEXTURE_2D, 0, compress && !keepQuality ? GL_COMPRESSED_RGB_ARB : GL_RGB8, dib.Width(),
                   dib.Height(), 0, GL_BGR, GL_UNSIGNED_BYTE, dib.Pixels());
      if (version >= 30)
        glGenerateMipmap(GL_TEXTURE_2D);
    }
  }
  glPopClientAttrib();
  return ok;
}

} // namespace

cTextureBind::cTextureBind(uint32_t id, std::string fileName) : id(id), fileName(std::move(fileName)) {}

bool cTextureBind::Bind()
{
  void *context = mdlt::CurrentGlContext();
  if (loadTried && (context == glContext || (glName != 0 && glIsTexture(glName)))) {
    glContext = context;
    if (physicalWidth != 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, glName);
      return true;
    }
    glDisable(GL_TEXTURE_2D);
    return false;
  }
  glContext = context;
  loadTried = true;
  if (Load())
    return true;
  physicalWidth = 0;
  glDisable(GL_TEXTURE_2D);
  return false;
}

bool cTextureBind::Load()
{
  const std::optional<std::string> path = ResolveTextureFile(fileName, false);
  if (!path)
    return false;
  const std::unique_ptr<cPicture> picture = LoadPictureFile(*path, cDIBDC::Fit(false));
  if (!picture)
    return false;
  cDIBDC dib;
  if (!dib.LoadPicture(*picture, false))
    return false;
  // Texture ids are hashes, so they are never used as GL names: a generated name cannot collide.
  glName = 0;
  glGenTextures(1, &glName);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, glName);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  aspect = float(dib.naturalWidth) / float(dib.naturalHeight);
  physicalWidth = picture->widthHimetric != 0 ? picture->widthHimetric : 1;
  averageColor = AverageColor(dib);
  return Upload(dib);
}
