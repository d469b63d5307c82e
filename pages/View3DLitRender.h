// The 3D view's lit render (command 40169, "&Eclairé"): the busy flag up, the render the studio
// installs drawn into the view, then the end of every render command.
#pragma once

#include <functional>

class cView3D;

// Renders into the view (its GL context current, its camera applied); true when every frame was
// rendered.
using View3DLitRender = std::function<bool(cView3D &view)>;
View3DLitRender SetView3DLitRender(View3DLitRender render); // answers the one it replaces
const View3DLitRender &InstalledView3DLitRender();

// Command 40169 on the view: false when nothing is installed (the command then stays a seam).
bool RunLitRender3D(cView3D &view);
