// The process-wide program settings read by the element core.
#include "ProgramSettings.h"

cProgramSettings &ProgramSettings()
{
  static cProgramSettings settings;
  return settings;
}
