/*
 * Owns at most one off-screen OpenGL context and replaces it on request. Create releases the old
 * one before it checks the new size, so a refusal leaves the object closed. Setting the viewport
 * needs a current context, so Create only marks it pending for the next successful MakeCurrent.
 */
#include "cPBuffer.h"

#include "TraceOutput.h"
#include "cGlContext.h"

#include <epoxy/gl.h>

cPBuffer::~cPBuffer()
{
  if (context) {
    const mdlt::GlBinding mine = context->Binding();
    // Another context that is current stays so.
    if (mdlt::GlBackend().Current().context == mine.context)
      context->DoneCurrent();
    context.reset();
  }
}

mdlt::cGlRenderContext *cPBuffer::Open(int w, int h)
{
  width = w;
  height = h;
  return Create(w, h);
}

mdlt::cGlRenderContext *cPBuffer::Create(int w, int h)
{
  if (context) {
    if (mdlt::GlBackend().Current().context == context->Binding().context)
      context->DoneCurrent();
    context.reset();
  }
  width = w;
  height = h;
  if (w < 1 || h < 1 || w > 16384 || h > 16384) {
    TracePrintf("pbuffer creation error:  size %d x %d refused\n", w, h);
    return nullptr;
  }
  std::string why;
  context = CreateBitmapGlContext(w, h, &why);
  if (!context) {
    TracePrintf("pbuffer creation error:  %s\n", why.c_str());
    return nullptr;
  }
  viewportPending = true;
  return context.get();
}

bool cPBuffer::MakeCurrent()
{
  if (!context || !context->MakeCurrent())
    return false;
  if (viewportPending) {
    glViewport(0, 0, width, height);
    viewportPending = false;
  }
  return true;
}
