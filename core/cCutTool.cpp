// The cutting tool over the 3D construction points.
#include "cCutTool.h"

#include "cConstruct.h"

cCutTool::cCutTool(const cConstruct3D &construct, int32_t operation)
    : cCutTool(construct.Count() > 0 ? construct.Point(0) : nullptr, construct.Count(), operation)
{
}
