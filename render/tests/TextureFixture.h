// A small texture for the tracers' checks: a picture of 2 x 2 pixels written as a 24-bit BMP into
// a texture folder of its own and entered in the texture table under an id.
#pragma once

#include "TestEnvironment.h"
#include "cStockTexture.h"
#include "cTextureBind.h"

#include <array>
#include <cstdint>
#include <string>

struct cTestTexture {
  using Rgb = std::array<uint8_t, 3>;
  // Pixels as seen: top left, top right, bottom left, bottom right.
  cTestTexture(uint32_t id, Rgb topLeft, Rgb topRight, Rgb bottomLeft, Rgb bottomRight, const char *tag = "tex")
  {
    const auto dir = mdlt::testing::MakeTempDir(tag);
    std::string bmp;
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i)
        bmp += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
      bmp += char(v & 0xFF);
      bmp += char(v >> 8);
    };
    bmp += "BM";
    u32(54 + 16);
    u32(0);
    u32(54);
    u32(40);
    u32(2);
    u32(2); // bottom-up rows
    u16(1);
    u16(24);
    u32(0);
    u32(16);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (const Rgb *row : {&bottomLeft, &topLeft}) {
      const Rgb &left = *row, &right = row == &bottomLeft ? bottomRight : topRight;
      for (const Rgb &p : {left, right})
        for (int c = 2; c >= 0; --c)
          bmp += char(p[size_t(c)]);
      bmp += std::string(2, '\0'); // rows padded to 4 bytes
    }
    mdlt::testing::WriteFileBytes(dir / "checker.bmp", bmp);
    SetTextureFolder(dir.string());
    TextureTableAt(id) = std::make_unique<cTextureBind>(id, "checker.bmp");
    FindTextureBind(id)->aspect = 1.f;
  }
  ~cTestTexture() { ClearTextureTable(); }
};
