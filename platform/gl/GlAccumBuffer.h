// The accumulation buffer of a context, emulated: the driver here gives none, yet multi-pass
// pictures sum jittered passes with glAccum. Also the names of a context's auxiliary buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace mdlt {

// The operations of glAccum, with OpenGL's numbers.
enum class AccumOp : unsigned {
  Accum = 0x0100,  // acc += colour x value
  Load = 0x0101,   // acc = colour x value
  Return = 0x0102, // colour = acc x value (clamped by the colour buffer, through the colour mask)
  Mult = 0x0103,   // acc x= value
  Add = 0x0104,    // acc += value
};

// One accumulation buffer of width x height RGBA values, for the context that was current when it
// was made. Colour is read from the current read buffer and returned into the current draw
// buffer; with the scissor test on, only the scissor box takes part (as with glAccum). Every
// operation needs its context current and leaves the context's state as it found it.
//
// Two stores: a floating-point framebuffer object (RGBA 32-bit floats, summed by the GPU), or, for
// a request of a generic format ("FORCE_GENERIC_ACC"), floats in memory summed by the processor.
// Both give the same values within float rounding.
class cGlAccumBuffer {
public:
  ~cGlAccumBuffer();
  cGlAccumBuffer(const cGlAccumBuffer &) = delete;
  cGlAccumBuffer &operator=(const cGlAccumBuffer &) = delete;

  // Null when the context cannot hold one (no float framebuffer objects, no shaders).
  static std::unique_ptr<cGlAccumBuffer> Create(int width, int height, bool generic);

  // glAccum(op, value): false when the operation is unknown or the store cannot be used.
  bool Accum(AccumOp op, float value);
  bool Accum(unsigned op, float value) { return Accum(AccumOp(op), value); }
  // Clears to (r, g, b, a) (glClear of the accumulation buffer, scissor box included).
  bool Clear(float r, float g, float b, float a);
  // The values of the store, bottom row first, 4 floats a pixel (tests, diagnostics).
  std::vector<float> Values();

  int Width() const { return width; }
  int Height() const { return height; }
  bool Generic() const { return generic; }
  int Bits() const { return 4 * 32; }
  // Lets go of the OpenGL objects without freeing them (their context is gone or not current).
  void Abandon() { accumTexture = accumFbo = colorTexture = colorFbo = program = 0; }

private:
  cGlAccumBuffer() = default;
  struct Region {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Region ActiveRegion() const;
  bool GpuOp(AccumOp op, float value, const float clear[4]);
  bool CpuOp(AccumOp op, float value, const float clear[4]);

  int width = 0, height = 0;
  bool generic = false;
  unsigned accumTexture = 0, accumFbo = 0;   // the float store (GPU)
  unsigned colorTexture = 0, colorFbo = 0;   // a copy of the colour buffer being read
  unsigned program = 0;                      // texture x scale + bias
  std::vector<float> values;                 // the store (generic)
};

// The accumulation buffer of the current context, made on first use (the store costs 16 bytes a
// pixel, so contexts that never accumulate never pay for it); null when the context asked for none
// or nothing is current.
cGlAccumBuffer *CurrentAccumBuffer(bool make = true); // make: false only looks
// Back ends: the context (its handle as the back end's binding gives it) has an accumulation
// buffer of width x height, generic or not. Made when first used.
void EnableAccumBuffer(void *context, int width, int height, bool generic);
// Back ends, when a context goes: frees its buffer. Its objects are freed when that context is
// current, otherwise left to the context's own end.
void ReleaseAccumBuffer(void *context);

// glAccum for the current context through its emulated buffer; false (nothing done) without one.
bool GlAccum(unsigned op, float value);

// The buffer name for glDrawBuffer / glReadBuffer of auxiliary buffer `index` of the current
// framebuffer: GL_AUX0 + index on a window that has them, the colour attachment 1 + index of a
// framebuffer object that has it; 0 when there is no such buffer.
unsigned GlAuxBuffer(int index);

} // namespace mdlt
