// The process-wide generator with the Windows C library's sequence.
#include "WinRand.h"

namespace mdlt {

namespace {
// The Windows C library keeps one state per thread; every caller here is the user-interface thread.
thread_local cWinRandom generator{1};
} // namespace

void WinSrand(uint32_t seed) { generator.Seed(seed); }

int WinRand() { return generator.Next(); }

uint32_t WinRandState() { return generator.State(); }

} // namespace mdlt
