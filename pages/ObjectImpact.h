// Where a ray from a construction point first meets the selected elements of a list: the
// triangles they draw in the capture mode, each tested against the ray.
#pragma once

class cAtomList;

// The nearest hit of the ray `from` + t `direction` (unit) on the selected elements of `list`;
// true with `cursor` moved there, false (cursor unchanged) without a hit.
bool ImpactOnSelected(cAtomList &list, const float from[3], const float direction[3], float cursor[3]);
