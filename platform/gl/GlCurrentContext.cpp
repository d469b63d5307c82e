// The current context through the installed back end.
#include "GlCurrentContext.h"

#include "GlBackend.h"

namespace mdlt {

void *CurrentGlContext() { return GlBackend().Current().context; }

} // namespace mdlt
