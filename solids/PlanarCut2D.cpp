// Booleans of two flagged 2D vertex lists.
#include "PlanarCut2D.h"

#include "PolygonPaths.h"

#include <algorithm>

// Cuts flagged 2D lists by splitting them into contours, feeding those to one cPathBoolean and
// flattening its result into flagged records. Subject contours go in before the clip, and the
// first one added sets the orientation of the outer result contours. The 3D variant reduces its
// clip to x, y and flags, then takes the same path.
int CutPolygons2D(const cVertex2D *subject, int subjectCount, const cVertex2D *clip, int clipCount,
                  std::vector<cVertex2D> &out, int op)
{
  out.clear();
  cPathBoolean boolean;
  // A subject exists when a contour break was met or the last contour survived the clean-up.
  std::vector<cPath2D> contours = SplitContours2D(subject, subject ? subjectCount : 0);
  // Two or more contours count as a subject even if the clean-up drops them all; a union then
  // still yields the clip.
  bool haveSubject = contours.size() > 1;
  for (size_t c = 0; c < contours.size(); ++c) {
    if (!CleanPath2D(contours[c]))
      continue;
    if (!boolean.AddSubject(contours[c]))
      return -1;
    if (c + 1 == contours.size())
      haveSubject = true;
  }
  if (!haveSubject)
    return -1;
  for (const cPath2D &contour : SplitContours2D(clip, clip ? clipCount : 0))
    if (contour.size() >= 3 && !boolean.AddClip(contour))
      return -1;

  std::vector<cPath2D> result;
  if (!boolean.Execute(op, result))
    return -1;
  std::vector<cVertex2D> records;
  for (cPath2D &contour : result) {
    if (!CleanPath2D(contour))
      continue;
    for (size_t i = 0; i < contour.size(); ++i) {
      cVertex2D v;
      v.x = float(contour[i].x);
      v.y = float(contour[i].y);
      // Tests the stored records, not the contour index: when the first contour is cleaned away,
      // the next survivor stays unflagged.
      v.flags = i == 0 && !records.empty() ? kVertexContourStart : 0;
      records.push_back(v);
    }
  }
  const int count = int(records.size());
  if (count > 2)
    out = std::move(records);
  return count;
}

int CutPolygons2DClip3D(const cVertex2D *subject, int subjectCount, const cVertex3D *clip, int clipCount,
                        std::vector<cVertex2D> &out)
{
  // Clamped before the cast, since a negative count would turn into a huge size.
  std::vector<cVertex2D> flat(clip ? size_t(std::max(clipCount, 0)) : 0);
  for (size_t i = 0; i < flat.size(); ++i)
    flat[i] = {clip[i].x, clip[i].y, clip[i].flags, 0};
  return CutPolygons2D(subject, subjectCount, flat.data(), int(flat.size()), out, kCutDifference);
}
