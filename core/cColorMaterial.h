// Plain colour of 2D lines and fills (cColorMaterial), the RGBA bytes under every colour, and the colour record.
#pragma once

#include <cstdint>
#include <string>

class cVirtualArc;
struct cPlane3D;

// Four bytes red, green, blue, alpha (in this order in memory and in records).
struct cRGBA {
  uint8_t r = 128, g = 128, b = 128, a = 255;

  // The bytes taken little-endian: red in the low byte, alpha in the high byte.
  uint32_t Packed() const { return r | (g << 8) | (b << 16) | (uint32_t(a) << 24); }
  // The COLORREF of drawing devices: 0x00BBGGRR, no alpha.
  uint32_t ColorRef() const { return r | (g << 8) | (b << 16); }
  friend bool operator==(const cRGBA &, const cRGBA &) = default;
};
static_assert(sizeof(cRGBA) == 4);

// Tag of the colour records written today.
inline constexpr uint8_t kColorRecordTag = 106;
// The last material record version whose textured materials carry their factor in the older unit.
inline constexpr uint8_t kLegacyTexFactorTag = 103;

// The tag the last colour-record reader read (0 before any read). Class loaders consult it.
extern uint8_t ColorRecordVersion;

// Colour record: tag 106 then the four bytes (5 bytes).
bool SaveColorRecord(const cRGBA &rgba, cVirtualArc &arc);
// Reads the tag into ColorRecordVersion (not checked), then the four bytes; false on a failed read.
bool LoadColorRecord(cRGBA &rgba, cVirtualArc &arc);

// A plain colour with the material operations shared by cColor2D and cColor3D. Values given as
// 0..1 floats are stored as int(value × 255) (truncated; values above 1 wrap in the byte).
// Setters that a class does not keep do nothing, so a colour copied into a plainer class keeps
// what that class can hold.
class cColorMaterial : public cRGBA {
public:
  cColorMaterial() = default;
  virtual ~cColorMaterial() = default;
  cColorMaterial(const cColorMaterial &) = default;
  cColorMaterial &operator=(const cColorMaterial &) = default;

  // (1 − specular) × (0.212 R + 0.715 G + 0.072 B) / 255
  virtual float Luminance() const;
  virtual float GetSpecular() const { return 0.2f; }
  virtual float GetShininess() const { return 0.2f; }
  virtual float GetShininessSquared() const;
  virtual float GetReflect() const { return 0; }
  virtual float GetTransmit() const { return 0; }
  virtual bool IsTransparent() const { return false; }
  virtual bool IsReflective() const { return false; }
  virtual int GetTexRotation() const { return 0; } // degrees 0..359
  virtual float GetConstantFactor() const { return 0.95f; }
  virtual int GetEffect1() const { return 0; }
  virtual float GetEffect1Factor() const { return 1.0f; }
  virtual float GetEffect2Factor() const { return 1.0f; }
  virtual int GetTextureId() const { return 0; }
  virtual float GetTexFactor() const { return 1.0f; }
  virtual bool IsMetal() const { return false; }
  virtual void GetTexScale(float &, float &) const {}
  virtual bool IsTexRandomPos() const { return false; }
  virtual bool IsTexHShift() const { return false; }
  virtual uint16_t GetTexScaleWord() const { return 0; }
  virtual void SetTexScaleWord(uint16_t) {}
  virtual bool IsTexSymmetric() const { return false; }
  virtual void SetRGBA(float red, float green, float blue, float alpha); // each 0..1
  virtual void SetReflect(float) {}
  virtual void SetTransmit(float) {}
  virtual void SetTexRotation(int) {}
  virtual void SetSpecular(float) {}
  virtual void SetShininess(float) {}
  virtual void SetConstantFactor(float) {}
  virtual void SetEffect1(int) {}
  virtual void SetEffect1Factor(float) {}
  virtual void SetEffect2Factor(float) {}
  virtual void SetTextureId(int) {}
  virtual void SetTexFactor(float) {}
  virtual void SetMetal(bool) {}
  virtual void SetTexRandomPos(bool) {}
  virtual void SetTexHShift(bool) {}
  virtual void SetTexSymmetric(bool) {}
  // Hand the material to the current drawing interface; nothing for plain colours (the material
  // of cColor3D overrides them where the drawing interface is built).
  virtual void ApplyTextured(const cPlane3D &, const cPlane3D &, int) {}
  virtual void Apply() {}
  virtual bool ReservedQuery() const { return false; }

  cRGBA &Rgba() { return *this; }
  const cRGBA &Rgba() const { return *this; }
};

std::string ToString(const cRGBA &c);
