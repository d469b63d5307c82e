/*
 * Writes and reads a camera path through a cVirtualArc as a version, a duration and a chain of
 * keyframes, each announced by a marker; Load takes what Save writes and also the older layout.
 */
#include "cCameraPath.h"

#include "TraceOutput.h"
#include "cVirtualArc.h"

bool cCameraPath::Save(cVirtualArc &arc) const
{
  if (!arc.WriteValue(kRecordVersion) || !arc.WriteValue(duration))
    return false;
  for (const cVIEW_PARAM3D &keyframe : keyframes) {
    cVIEW_PARAM3D copy = keyframe; // the record writer is not const
    if (!arc.WriteValue<int32_t>(1) || !copy.Save(arc))
      return false;
  }
  return arc.WriteValue<int32_t>(0);
}

bool cCameraPath::Load(cVirtualArc &arc, const std::string &owner)
{
  keyframes.clear();
  int32_t version = 0;
  if (!arc.ReadValue(version) || version < kOldestRecordVersion || version > kRecordVersion)
    return false;
  duration = 0;
  // A version 500 record goes straight from its version to the first marker, so the duration stays
  // at 0.
  if (version >= 501 && !arc.ReadValue(duration))
    return false;
  for (;;) {
    int32_t marker = 0;
    if (!arc.ReadValue(marker)) {
      TracePrintf("Camera path of page \"%s\" ends after %zu keyframes without its end marker\n", owner.c_str(),
                  keyframes.size());
      return true;
    }
    if (marker != 1)
      return true;
    cVIEW_PARAM3D keyframe;
    if (!keyframe.Load(arc))
      return false;
    keyframes.push_back(keyframe);
  }
}
