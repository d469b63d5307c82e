// The circuit parallel to a run of construction points through a side point, with mitred corners,
// and the "Pointer" dialog that asks whether it is closed and whether its points are added to the
// old ones. The dialog is installed as the views' parallel-circuit dialog (cConstruct.h).
#pragma once

#include "Vectors.h"
#include "cConstruct.h"

#include <optional>
#include <vector>

// The offset copy of points[0 .. n-1] whose first side passes through `through`: one point per
// input point, every corner on its mitre; an open circuit has square ends (its first and last
// points on the perpendiculars at the first and last input points). Nothing for fewer than two
// points, an end segment without length, or a corner whose mitre cannot be met.
std::optional<std::vector<cVector3D>> ComputeParallelCircuit(bool closed, const cVector3D &through, int n,
                                                             const cVector3D *points);

// The dialog's choices for the run: bit 0 closed circuit, bit 1 add the points.
extern int ParallelCircuitChoices;

// The "Pointer" dialog (resource 226) over an owner window; the computation follows OK.
class cParallelCircuitPointerDialog : public cParallelCircuitDialog {
public:
  std::optional<cParallelCircuitResult> Run(void *window, const cVector3D &through, const cVertex3D *points,
                                            int count) override;
};

// Installs the dialog above as the views' parallel-circuit dialog (once; idempotent).
void InstallParallelCircuitDialog();
