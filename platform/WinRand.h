// rand/srand with the sequence of the Windows C library: stored values and formulas rely on it.
#pragma once

#include <cstdint>

namespace mdlt {

inline constexpr int WIN_RAND_MAX = 32767;

// Seeds the process-wide generator (the Windows C library starts from seed 1).
void WinSrand(uint32_t seed);
// Next value in [0, WIN_RAND_MAX]: x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF.
int WinRand();
// The generator's state: WinSrand of it puts the sequence back where it was (for work that
// must leave the sequence as it found it).
uint32_t WinRandState();

// The same generator as a value, for code that wants its own sequence.
class cWinRandom {
public:
  explicit cWinRandom(uint32_t seed = 1) : state(seed) {}
  void Seed(uint32_t seed) { state = seed; }
  uint32_t State() const { return state; }
  int Next()
  {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }

private:
  uint32_t state; // wraps modulo 2^32, as the original does
};

} // namespace mdlt
