// Occlusion-query visibility of elements, one bit per layer.
#include "QueryVisibility.h"

#include "TraceOutput.h"
#include "cAtom.h"
#include "cAtomList.h"
#include "cGlTrapCall.h"

#include <epoxy/gl.h>

namespace {

GLuint queryObject = 0; // the last query object made; valid in the context where glIsQuery knows it

bool QueriesAvailable() { return epoxy_gl_version() >= 15 || epoxy_has_gl_extension("GL_ARB_occlusion_query"); }

// The query object of the current context, made when this context does not know the kept one.
// A generated name becomes a query object only at its first begin, so the new one is begun and
// ended once at once: glIsQuery then knows it. Answers 0 without occlusion queries.
GLuint QueryObject()
{
  if (queryObject && glIsQuery(queryObject))
    return queryObject;
  if (!QueriesAvailable())
    return 0;
  glGenQueries(1, &queryObject);
  glBeginQuery(GL_SAMPLES_PASSED, queryObject);
  glEndQuery(GL_SAMPLES_PASSED);
  return queryObject;
}

} // namespace

void DrawQueryVisibilityGl(cAtom *element, int32_t arg, int32_t layer, bool query)
{
  if (!element)
    return;
  const uint32_t drawFlags = static_cast<uint32_t>(arg);
  const GLuint id = QueryObject();
  if (!id) {
    element->Draw(drawFlags);
    return;
  }
  // A negative layer would shift by a negative count: refused like the ones above 31.
  if (layer >= kVisibilityLayers || layer < 0) {
    TracePrintf("DrawQueryVisibility - layer overflow (%d)\n", layer);
    element->Draw(drawFlags);
    return;
  }
  if (element->IsList()) {
    for (cAtom *child = static_cast<cAtomList *>(element)->First(); child; child = child->next)
      CurrentTrap->DrawQueryVisibility(child, arg, layer, query);
    return;
  }
  const uint32_t bit = 1u << layer;
  if (query) {
    {
      // Ended on every path: a query left active when the element's drawing throws is still
      // counted into by the driver's threads after the context deleted it (a write into freed
      // memory), and every later query of the context is refused.
      glBeginQuery(GL_SAMPLES_PASSED, id);
      struct cQueryEnd {
        ~cQueryEnd() { glEndQuery(GL_SAMPLES_PASSED); }
      } end;
      element->Draw(drawFlags);
    }
    GLuint samples = 0;
    glGetQueryObjectuiv(id, GL_QUERY_RESULT, &samples);
    if (samples)
      element->visibilityMask |= bit;
    else
      element->visibilityMask &= ~bit;
  } else if (element->visibilityMask & bit) {
    element->Draw(drawFlags);
  }
}
