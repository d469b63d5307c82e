// The material of every 3D element: colour, texture and the lighting, reflection, transparency and effect parameters.
#pragma once

#include "cColor2D.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class cVirtualArc;

// The value truncated toward zero as the processor's conversion gives it: NaN and values beyond
// the int32 range give INT32_MIN (a low byte of 0) instead of undefined behaviour.
int32_t TruncateToInt32(double value);

// Parameter bytes hold 0..1 values × 255; getters answer byte × 0.003921569.

class cColor3D : public cColor2D {
public:
  // Flag bits.
  static constexpr uint8_t kFlagMetal = 0x01;
  static constexpr uint8_t kFlagTexRandomPos = 0x02;
  static constexpr uint8_t kFlagTexSymmetric = 0x04;   // mirrored texture
  static constexpr uint8_t kFlagTexRotation256 = 0x08; // bit 8 of the texture rotation
  static constexpr uint8_t kFlagTexHShift = 0x10;

  // Indices into the parameter bytes.
  enum Param {
    kSpecular = 0,
    kShininess = 1,
    kReflect = 2,
    kTransmit = 3,
    kEffect1Factor = 4,
    kEffect1 = 5,
    kFlags = 6,
    kTexRotation = 7, // low 8 bits of the rotation in degrees
    kEffect2Factor = 8,
    // 9..11: three further bytes, stored and copied by Assign, read by nothing else
    kParamCount = 12
  };

  cColor3D() = default;
  cColor3D(const cColor3D &other) : cColor2D() { Assign(other); }
  cColor3D &operator=(const cColor3D &other)
  {
    if (this != &other)
      Assign(other);
    return *this;
  }

  float GetSpecular() const override { return ParamFloat(kSpecular); }
  float GetShininess() const override { return ParamFloat(kShininess); }
  float GetReflect() const override { return ParamFloat(kReflect); }
  float GetTransmit() const override { return ParamFloat(kTransmit); }
  bool IsTransparent() const override { return params[kTransmit] > 1; }
  bool IsReflective() const override { return params[kReflect] > 1; }
  int GetTexRotation() const override;
  int GetEffect1() const override { return params[kEffect1]; }
  float GetEffect1Factor() const override { return ParamFloat(kEffect1Factor); }
  float GetEffect2Factor() const override { return ParamFloat(kEffect2Factor); }
  bool IsMetal() const override { return params[kFlags] & kFlagMetal; }
  // (0.5, 0) with the horizontal shift; else (low byte of the seed / 255, high byte / 127).
  void GetTexScale(float &u, float &v) const override;
  bool IsTexRandomPos() const override { return params[kFlags] & kFlagTexRandomPos; }
  bool IsTexHShift() const override { return params[kFlags] & kFlagTexHShift; }
  uint16_t GetTexScaleWord() const override { return seed; }
  void SetTexScaleWord(uint16_t word) override { seed = word; }
  bool IsTexSymmetric() const override { return params[kFlags] & kFlagTexSymmetric; }
  void SetReflect(float value) override { SetParam(kReflect, value); }
  void SetTransmit(float value) override { SetParam(kTransmit, value); }
  void SetTexRotation(int degrees) override;
  void SetSpecular(float value) override { SetParam(kSpecular, value); }
  void SetShininess(float value) override { SetParam(kShininess, value); }
  void SetEffect1(int number) override { params[kEffect1] = static_cast<uint8_t>(number); }
  void SetEffect1Factor(float value) override { SetParam(kEffect1Factor, value); }
  void SetEffect2Factor(float value) override { SetParam(kEffect2Factor, value); }
  void SetMetal(bool on) override { SetFlag(kFlagMetal, on); }
  void SetTexRandomPos(bool on) override; // switching it on draws a new seed
  void SetTexHShift(bool on) override { SetFlag(kFlagTexHShift, on); }
  void SetTexSymmetric(bool on) override { SetFlag(kFlagTexSymmetric, on); }

  // Hands the material to the current drawing mode (through the material host; nothing without one).
  void Apply() override;
  // The same with the flag, then the two texture-generation planes.
  void ApplyTextured(const cPlane3D &sPlane, const cPlane3D &tPlane, int flag) override;
  // The trace lines of cColor2D, then "Specu=…, Shini=…, Reflect=…, Transmit=…, kEffect1=…,
  // nEffect=…, kEffect2=…" with the raw parameter bytes.
  void Dump() const override;

  // The one-line text form of scripts and INI values: 16 upper-case hexadecimal fields joined by
  // '|': colour (red + green × 256 + blue × 65536), reflection, transmission, specular,
  // shininess, the constant F2, effect-1 number, effect-1 factor, texture id, texture factor,
  // metal, mirrored texture, rotation in degrees, random position, effect-2 factor, horizontal
  // shift; 0..1 values as int(value × 255) in 8 bits.
  std::string ToString() const;
  // Reads that form from the first 254 characters: empty fields are skipped, text that is not
  // hexadecimal reads 0, and once a field is missing the later ones take their defaults (colour
  // 0xC0C0C0 for a text with no field, specular and shininess 200, everything else 0; a rotation of
  // 360 or more reads 0). Alpha keeps its value. Always true.
  bool FromString(std::string_view text);

  // Record of 25 bytes (tag 106); false at the first failed write.
  bool Save(cVirtualArc &arc) const override;
  // Reads records of tags up to 106 and converts the older ones; false at the first failed read.
  bool Load(cVirtualArc &arc) override;

  // Copies colour and parameters through the source's operations (null does nothing); the three
  // further bytes are not copied. Works for any target class through its own setters.
  static void CopyFrom(cColorMaterial &target, const cColorMaterial *source);
  void CopyFrom(const cColorMaterial *source) { CopyFrom(*this, source); }
  // Exact copy.
  void Assign(const cColor3D &source);
  // Sets the material from the packed binary material record of scripts (null does nothing).
  void FromPackedMaterial(const uint8_t *packed);
  // Total order used to sort and share materials: −1, 0 or 1.
  int Compare(const cColor3D &other) const;

  uint8_t Param(int index) const { return params[index]; }
  void SetParamByte(int index, uint8_t value) { params[index] = value; }

private:
  float ParamFloat(int index) const { return params[index] * 0.003921569f; }
  void SetParam(int index, float value);
  void SetFlag(uint8_t bit, bool on);

  uint8_t params[kParamCount] = {66, 66, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint16_t seed = 0; // random texture position
};

std::string ToString(const cColor3D &c);
void PrintTo(const cColor3D &c, std::ostream *os);
