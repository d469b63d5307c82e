// The camera path of a 3D page as its record holds it: the duration and the keyframes in path
// order. The page reads and writes the record; the camera-path recorder takes the list over.
#pragma once

#include "cVIEW_PARAM3D.h"

#include <cstdint>
#include <string>
#include <vector>

class cVirtualArc;

class cCameraPath {
public:
  static constexpr int32_t kRecordVersion = 501; // written; 500 (no duration) and 501 are read
  static constexpr int32_t kOldestRecordVersion = 500;

  // Version 501, the duration, then for each keyframe int32 1 and its camera record, and int32 0.
  bool Save(cVirtualArc &arc) const;
  // Deletes the keyframes first. False for another version, a missing version or duration, or a
  // camera record that cannot be read (the keyframes read before it stay). A marker that cannot be
  // read ends the path like the end marker does: the keyframes read so far are kept, a trace line
  // naming `owner` says so, and the record counts as read.
  bool Load(cVirtualArc &arc, const std::string &owner);

  int32_t duration = 0; // whole seconds
  std::vector<cVIEW_PARAM3D> keyframes;
};
