// The global-illumination tracer against POV-Ray 3.7 on a Cornell-like box at 160 x 120: diffuse
// walls, a point light with hard shadows, a block, a mirror and a glass slab; direct light only on
// both sides (method 0 without ambient, POV-Ray without radiosity or antialiasing). The peer's
// camera is shifted by half a pixel, since our rays pass through the pixel corners (shifted the
// other way the edges part and the check fails). The glass is black with a transmission of 0.8:
// its own shading is then nothing on both sides, each of its faces passes 0.8 of the light (camera
// and shadow rays alike), and the peer's index 1.05 bends the rays into the slab as ours does.
// Ours bends them once more the same way on the way out (the relative index stays 1/1.05) where
// the peer bends them back: the slab faces the camera and hangs before the plain back wall, so
// that what is seen through it moves by about a pixel only.
#include "EmbreeRT.h"

#include "ChildProcess.h"
#include "DrawModes.h"
#include "ProgramSettings.h"
#include "cAtomBox.h"
#include "cAtomList.h"
#include "cAtomSpot3D.h"
#include "cDIBDC.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr int W = 160, H = 120;

struct cBox {
  float x0, y0, z0, x1, y1, z1;
  uint8_t r, g, b;
  bool mirror;
  uint8_t transmit = 0;
};

TEST(PovrayPeer, CornellBoxWithAMirrorAndGlassMatchesWithinTheBounds)
{
  RegisterOglDrawModes();
  const cProgramSettings saved = ProgramSettings();
  ProgramSettings().units = 2;
  const cBox boxes[] = {
      {-10, -10, 0, 1010, 0, 1000, 200, 200, 200, false},     // floor
      {-10, 1000, 0, 1010, 1010, 1000, 200, 200, 200, false}, // ceiling
      {-10, -10, -10, 1010, 1010, 0, 200, 200, 200, false},   // back wall
      {-10, -10, 0, 0, 1010, 1000, 200, 30, 30, false},       // red wall
      {1000, -10, 0, 1010, 1010, 1000, 30, 200, 30, false},   // green wall
      {550, 0, 300, 800, 450, 550, 180, 180, 120, false},     // block
      {150, 0, 150, 400, 600, 170, 0, 0, 0, true},            // mirror
      {420, 520, 600, 600, 720, 680, 0, 0, 0, false, 204},    // glass slab
  };
  const float light[3] = {500, 900, 500}, lightGrey = 0.9f;
  cAtomList main, aux;
  for (const cBox &b : boxes) {
    const cVector3D v[2] = {{b.x0, b.y0, b.z0}, {b.x1 - b.x0, b.y1 - b.y0, b.z1 - b.z0}};
    cAtomBox *box = cAtomBox::Create(2, v, 0);
    box->material.r = b.r;
    box->material.g = b.g;
    box->material.b = b.b;
    box->material.SetSpecular(0);
    box->material.SetShininess(0);
    if (b.mirror)
      box->material.SetParamByte(cColor3D::kReflect, 255);
    box->material.SetParamByte(cColor3D::kTransmit, b.transmit);
    main.Append(box);
  }
  auto *lamp = new cAtomSpot3D;
  lamp->points = {{light[0], light[1], light[2]}};
  lamp->colour[0] = lamp->colour[1] = lamp->colour[2] = lightGrey;
  lamp->flags = 0;
  main.Append(lamp);

  // Camera at (500, 500, 2600) looking down -z, half extent 0.4 x 0.3 at distance 1.
  const double eye[3] = {500, 500, 2600};
  double mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -eye[0], -eye[1], -eye[2], 1};
  double pr[16] = {};
  pr[0] = 1 / 0.4;
  pr[5] = 1 / 0.3;
  pr[10] = -(10000.0 + 1) / (10000.0 - 1);
  pr[11] = -1;
  pr[14] = -2 * 10000.0 / (10000.0 - 1);
  cVIEW_PARAM3D camera;
  cHdrImage image(W, H);
  const int size[2] = {W, H};
  RenderBusy = false;
  cEmbreeRT rt;
  ASSERT_TRUE(rt.SetupWithMatrices(nullptr, &main, &aux, camera, size, &image, 0, 1.0f, 0.0f, mv, pr));
  EmbreeRenderThread(&rt);
  cDIBDC ours;
  ASSERT_TRUE(image.ToDIB(ours, false));

  // The peer's scene, its image plane spanning the same frustum.
  const auto dir = std::filesystem::temp_directory_path() / ("povpeer-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream pov(dir / "box.pov");
  pov << "#version 3.7;\nglobal_settings { assumed_gamma 1.0 max_trace_level 64 }\nbackground { rgb 1 }\n";
  // Pixel centres of the peer onto our corners: the image plane moves by half a pixel.
  const double hx = 0.5 * 0.8 / W, hy = 0.5 * 0.6 / H;
  pov << "camera { perspective location <" << eye[0] << "," << eye[1] << "," << eye[2] << "> direction <" << -hx
      << "," << -hy << ",-1> right <0.8,0,0> up <0,0.6,0> }\n";
  pov << "light_source { <" << light[0] << "," << light[1] << "," << light[2] << "> color rgb " << lightGrey << " }\n";
  for (const cBox &b : boxes) {
    pov << "box { <" << b.x0 << "," << b.y0 << "," << b.z0 << ">, <" << b.x1 << "," << b.y1 << "," << b.z1
        << "> pigment { rgb <" << b.r / 255.0 << "," << b.g / 255.0 << "," << b.b / 255.0 << ">";
    if (b.transmit)
      pov << " transmit " << b.transmit / 255.0;
    pov << " } finish { ambient 0 " << (b.mirror ? "diffuse 0 reflection 1" : "diffuse 1") << " }";
    if (b.transmit)
      pov << " interior { ior 1.05 }";
    pov << " }\n";
  }
  pov.close();
  mdlt::ChildProcessOptions options;
  options.arguments = {"/usr/bin/povray", "+I" + (dir / "box.pov").string(), "+O" + (dir / "box.png").string(),
                       "+W" + std::to_string(W), "+H" + std::to_string(H), "-D", "+FN8", "File_Gamma=1.0",
                       "Display_Gamma=1.0", "-A", "-J", "+Q9", "-GA"};
  options.output = mdlt::ChildStream::Pipe;
  options.error = mdlt::ChildStream::Pipe;
  mdlt::cChildProcess child;
  std::string why, out, err;
  ASSERT_TRUE(child.Start(options, &why)) << why;
  ASSERT_TRUE(child.Communicate("", &out, &err, 60000));
  ASSERT_EQ(child.ExitCode(), 0) << err;
  QImage peer((dir / "box.png").c_str());
  ASSERT_EQ(peer.width(), W) << err;

  double sum = 0;
  int off = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t *row = ours.Pixels() + y * ours.Stride();
    for (int x = 0; x < W; ++x) {
      const QRgb p = peer.pixel(x, H - 1 - y); // our row 0 is the bottom
      const int d[3] = {std::abs(row[3 * x + 2] - qRed(p)), std::abs(row[3 * x + 1] - qGreen(p)),
                        std::abs(row[3 * x] - qBlue(p))};
      sum += (d[0] + d[1] + d[2]) / 3.0;
      off += std::max(d[0], std::max(d[1], d[2])) > 25.5;
    }
  }
  const double mad = sum / (W * H) / 255.0;
  const double offShare = double(off) / (W * H);
  std::printf("peer: mean difference %.4f, %.2f %% of pixels off by more than 10 %%\n", mad, 100 * offShare);
  EXPECT_LE(mad, 0.02) << "mean absolute difference";
  EXPECT_LE(offShare, 0.01) << "share of pixels off by more than 10 %";
  std::filesystem::remove_all(dir);
  ProgramSettings() = saved;
  while (cAtom *e = main.First()) {
    main.Unlink(e);
    delete e;
  }
}

} // namespace
