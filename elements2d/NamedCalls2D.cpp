// The installed runner of named 2D script calls.
#include "NamedCalls2D.h"

namespace {
Element2DCallRunner installed = nullptr;
}

Element2DCallRunner SetElement2DCallRunner(Element2DCallRunner runner)
{
  Element2DCallRunner old = installed;
  installed = runner;
  return old;
}

Element2DCallRunner Element2DCallRunnerHook() { return installed; }
