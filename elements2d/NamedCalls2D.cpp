// The installed runner of named 2D script calls.
#include "NamedCalls2D.h"

namespace {
Named2DCallRunner installed = nullptr;
}

Named2DCallRunner SetNamed2DCallRunner(Named2DCallRunner runner)
{
  Named2DCallRunner old = installed;
  installed = runner;
  return old;
}

Named2DCallRunner Named2DCallRunnerHook()
{
  return installed;
}
