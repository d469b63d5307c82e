// The plan view's sections: the walls' hatched cuts and the marks of their openings, painted in
// colour over the depth of the hidden-line picture.
#pragma once

class cAtom;

// Draws, with colour writes on and depth writes off, the sections of every walls element of the
// list that starts at `first` (groups entered) where the depth pass left them visible (depth
// function LEQUAL, the depth pass's polygon offset still in force). Leaves the drawing mode at 6
// with lighting and polygon stipple off; the caller selects its next mode and depth state.
void DrawPlanSections(cAtom *first);
