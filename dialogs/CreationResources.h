// The creation dialogs' templates and texts, added to the resource catalogue on first use.
#pragma once

void EnsureCreationResources();
