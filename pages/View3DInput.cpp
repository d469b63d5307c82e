// The 3D view's input helpers that need no view (see View3DInput.h).
#include "View3DInput.h"

#include "FeetInches.h"
#include "MaterialPresets.h"
#include "TexFile.h"
#include "Paths.h"
#include "ProgramFolder.h"
#include "Utf8Text.h"
#include "WinMessages.h"
#include "cColor3D.h"
#include "cRegistry.h"
#include "cView3D.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <utility>

using namespace mdlt::win;

// The step is cleared even for a key that returns false, so the caller never reads an old value.
bool MoveCursorByKey(int key, double s, bool swapYZ, double d[3])
{
  d[0] = d[1] = d[2] = 0;
  switch (key) {
  case VK_LEFT: d[0] = -s; return true;
  case VK_RIGHT: d[0] = s; return true;
  // The swap changes sign as well as axis: with a step of 10, Up gives (0, 10, 0), or (0, 0, -10)
  // when swapped.
  case VK_UP: (swapYZ ? d[2] : d[1]) = swapYZ ? -s : s; return true;
  case VK_DOWN: (swapYZ ? d[2] : d[1]) = swapYZ ? s : -s; return true;
  case VK_PRIOR: (swapYZ ? d[1] : d[2]) = swapYZ ? s : -s; return true;
  case VK_NEXT: (swapYZ ? d[1] : d[2]) = swapYZ ? -s : s; return true;
  default: return false;
  }
}

namespace {
// p x M as a row vector with M's translation row.
void TransformRow(const cMatrix3D &M, double p[3], bool withTranslation)
{
  // Collected apart, because each result needs all three old coordinates.
  double out[3];
  for (int j = 0; j < 3; ++j)
    out[j] = p[0] * M.m[j] + p[1] * M.m[4 + j] + p[2] * M.m[8 + j] + (withTranslation ? M.m[12 + j] : 0);
  p[0] = out[0];
  p[1] = out[1];
  p[2] = out[2];
}
} // namespace

// The origin is subtracted before the turn, the reverse order of View3DFrameToWorld. With origin
// (10,0,0) and an identity inverse, (12,0,0) becomes (2,0,0).
void View3DWorldToFrame(const cView3DFrame &frame, double p[3])
{
  if (!frame.active)
    return;
  for (int i = 0; i < 3; ++i)
    p[i] -= frame.origin[i];
  TransformRow(frame.inverse, p, true);
}

void View3DFrameToWorld(const cView3DFrame &frame, double p[3])
{
  if (!frame.active)
    return;
  TransformRow(frame.rotation, p, true);
  for (int i = 0; i < 3; ++i)
    p[i] += frame.origin[i];
}

// A difference of two points has no position, so neither origin nor translation may enter.
void View3DOffsetToFrame(const cView3DFrame &frame, double d[3])
{
  if (frame.active)
    TransformRow(frame.inverse, d, false);
}

// =============================================================================================
// Status texts
// =============================================================================================

namespace {
// The format must take exactly one double; a text longer than 63 characters is cut.
std::string Format(const char *format, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Tested axis by axis, not by distance.
bool Coincide(const double a[3], const cVertex3D &b)
{
  return std::fabs(a[0] - b.x) < kView3DTiny && std::fabs(a[1] - b.y) < kView3DTiny &&
         std::fabs(a[2] - b.z) < kView3DTiny;
}
} // namespace

// The coordinates are measured from a chosen reference point and turned into the frame; the
// distance uses world coordinates, since it is the same in either.
std::array<std::string, 8> View3DStatusTexts(const cView3DStatusInputs &in)
{
  std::array<std::string, 8> out;
  const size_t n = in.points.size();
  double origin[3] = {0, 0, 0};
  if (in.frame.active)
    for (int i = 0; i < 3; ++i)
      origin[i] = in.frame.origin[i];
  // The reference point of the coordinates.
  const bool relative = in.relative && n > 0;
  double from[3] = {origin[0], origin[1], origin[2]};
  const auto take = [&](const cVertex3D &v) {
    from[0] = v.x;
    from[1] = v.y;
    from[2] = v.z;
  };
  // When the cursor stands on the last point, the offset would read zero, so the point before it
  // is used, or the origin if there is none. Points (0,0,0) and (3,0,0) with the cursor on the
  // second show X as 3.00.
  if (relative) {
    take(in.points[n - 1]);
    if (Coincide(in.cursor, in.points[n - 1])) {
      if (n > 1)
        take(in.points[n - 2]);
      else
        for (int i = 0; i < 3; ++i)
          from[i] = origin[i];
    }
  }
  double d[3] = {in.cursor[0] - from[0], in.cursor[1] - from[1], in.cursor[2] - from[2]};
  // The reference point is already subtracted, so only the turn is applied.
  View3DOffsetToFrame(in.frame, d);
  const char mark = relative ? '*' : ' ';
  const char *letters[3] = {"X:", "Y:", "Z:"};
  for (int i = 0; i < 3; ++i) {
    const std::string lead = i == 0 ? std::string(1, mark) : std::string(" ");
    if (in.feetInches) {
      out[i] = lead + letters[i] + FormatFeetInches(d[i]);
    } else {
      char text[64];
      std::snprintf(text, sizeof text, "%s%s %6.2f", lead.c_str(), letters[i], d[i]);
      out[i] = text;
    }
  }
  // The distance to the last point, or the one before when the cursor stands on it.
  const auto length = [&](const double a[3]) {
    return std::sqrt((in.cursor[0] - a[0]) * (in.cursor[0] - a[0]) + (in.cursor[1] - a[1]) * (in.cursor[1] - a[1]) +
                     (in.cursor[2] - a[2]) * (in.cursor[2] - a[2]));
  };
  const auto at = [&](size_t i) {
    return std::array<double, 3>{in.points[i].x, in.points[i].y, in.points[i].z};
  };
  double distance = length(origin);
  if (n > 0) {
    // The temporary array lives until the end of the full expression, so the pointer stays valid
    // during the call.
    distance = length(at(n - 1).data());
    if (distance < kView3DTiny)
      distance = n > 1 ? length(at(n - 2).data()) : length(origin);
  }
  out[3] = in.feetInches ? " d: " + FormatFeetInches(distance) : Format(" d: %6.2f", distance);
  out[4] = "P: " + std::to_string(n);
  // With nothing selected, both texts stay empty strings.
  if (in.selected == 1) {
    out[5] = " T: " + mdlt::Utf8FirstCharacters(in.typeName, 31);
    out[6] = " N: " + mdlt::Utf8FirstCharacters(in.name, 31); // never a character cut in two
  } else if (in.selected > 1) {
    out[5] = " T:  multi-sel";
    out[6] = " N:  . . . .";
  }
  out[7] = in.environment ? "*ENV*" : "";
  return out;
}

namespace {
View3DStatusSink statusSink;
}

View3DStatusSink SetView3DStatusSink(View3DStatusSink sink) { return std::exchange(statusSink, std::move(sink)); }

// Without a sink the text is dropped, so views can run before a status bar is installed.
void WriteView3DStatus(int controlId, const std::string &text)
{
  if (statusSink)
    statusSink(controlId, text);
}

// =============================================================================================
// Polar move
// =============================================================================================

void PolarDisplacement3D(int axis, double a, double L, const cVertex3D *points, int count, double d[3])
{
  // The move in plane coordinates, before any turn by the last segment.
  double u = L * std::cos(a), v = L * std::sin(a);
  if (count >= 2) {
    const cVertex3D &p1 = points[count - 1], &p0 = points[count - 2];
    const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y, dz = double(p1.z) - p0.z;
    double p = dx, q = dy; // Z
    if (axis == 0) {
      p = -dz;
      q = dy;
    } else if (axis == 1) {
      p = dx;
      q = -dz;
    }
    // A segment straight along the axis has no direction in the plane; the angle then counts from
    // the plane's own first axis.
    if (p != 0 || q != 0) {
      const double theta = p == 0 ? (q > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(q, p);
      const double c = std::cos(theta), s = std::sin(theta);
      // Turns the move by the segment's angle. Axis 2, points (0,0,0) and (0,3,0), angle 0 and
      // length 5: theta is a quarter turn, u becomes 0 and v 5, so the step is (0, 5, 0).
      const double nu = u * c - v * s, nv = u * s + v * c;
      u = nu;
      v = nv;
    }
  }
  d[0] = d[1] = d[2] = 0;
  switch (axis) {
  case 0: d[1] = u; d[2] = -v; break;
  case 1: d[0] = u; d[2] = -v; break;
  // Any axis other than 0 or 1 is handled as Z, here and in the segment's direction above.
  default: d[0] = u; d[1] = v; break;
  }
}

// =============================================================================================
// Shared settings and the default material
// =============================================================================================

void TuneMaterialPresets()
{
  struct cTune {
    const char *name;
    int specular, shininess, reflect, transmit; // bytes; -1 leaves the value
    bool metal;
  };
  static constexpr cTune kTunes[] = {
      {"glass", 204, 204, 51, 204, false},
      {"mirror", 204, 204, 204, -1, false},
      {"metal", 204, 204, 76, -1, true},
      {"brass", 204, 204, 76, -1, true},
  };
  for (const cTune &t : kTunes) {
    cColor3D *m = EditableMaterialPreset(t.name);
    // A preset that cannot be found is skipped and the others are still tuned.
    if (!m)
      continue;
    m->SetParamByte(cColor3D::kSpecular, uint8_t(t.specular));
    m->SetParamByte(cColor3D::kShininess, uint8_t(t.shininess));
    m->SetParamByte(cColor3D::kReflect, uint8_t(t.reflect));
    // The test for -1 is made for this column; the other three are written as they stand and need
    // values from 0 to 255.
    if (t.transmit >= 0)
      m->SetParamByte(cColor3D::kTransmit, uint8_t(t.transmit));
    if (t.metal)
      m->SetMetal(true);
  }
}

int32_t cView3DSettingsLife::Instances = 0;
// This default holds until a finite size is read from the registry.
double cView3DSettingsLife::DimensionSize = 6.0;
int32_t cView3DSettingsLife::DimensionFlags = 0;
bool cView3DSettingsLife::FilterRead = false;
bool cView3DSettingsLife::MaterialRead = false;

// The registry is read whenever the count rises from 0, so closing all views and opening one reads
// it again; the filter and the material are guarded by flags that outlast the views.
cView3DSettingsLife::cView3DSettingsLife()
{
  if (Instances == 0) {
    int32_t information = 0;
    // Read into a local, so a missing entry leaves the current setting.
    if (RegReadBinary("SHOW_INFORMATION", &information, 4))
      cView3D::ShowInformation = information;
    double size = 0;
    // An infinite or NaN size is refused here and would otherwise be written back later.
    if (RegReadBinary("DIM3D_SIZE", &size, 8) && std::isfinite(size))
      DimensionSize = size;
    int32_t flags = 0;
    if (RegReadBinary("DIM3D_FLAGS", &flags, 4))
      DimensionFlags = flags;
    if (!FilterRead) {
      uint8_t filter = 0;
      if (RegReadBinary("3D_SHOWFILTER", &filter, 1))
        cView3D::ShowFilter = filter != 0;
      FilterRead = true;
    }
    if (!MaterialRead) {
      // Set before loading, so a failed load is not tried again in this run.
      MaterialRead = true;
      LoadDefaultMaterial3D(mdlt::UserConfigDir().string(), ProgramFolder());
      TuneMaterialPresets();
    }
  }
  ++Instances;
}

cView3DSettingsLife::~cView3DSettingsLife()
{
  // Going from two views to one writes nothing; going from one to none saves all four settings.
  if (--Instances != 0)
    return;
  const int32_t information = cView3D::ShowInformation, flags = DimensionFlags;
  const double size = DimensionSize;
  // One byte, the size the constructor reads back.
  const uint8_t filter = cView3D::ShowFilter ? 1 : 0;
  RegWriteBinary("SHOW_INFORMATION", &information, 4);
  RegWriteBinary("DIM3D_SIZE", &size, 8);
  RegWriteBinary("DIM3D_FLAGS", &flags, 4);
  RegWriteBinary("3D_SHOWFILTER", &filter, 1);
}

// Created at the first call and shared from then on: a change through the reference reaches every
// later user.
cColor3D &DefaultMaterial3D()
{
  static cColor3D material;
  return material;
}

bool LoadDefaultMaterial3D(const std::string &userFolder, const std::string &programFolder)
{
  // The user's folder comes first. A file there that cannot be read does not end the search; the
  // program folder is tried next.
  for (const std::string &folder : {userFolder, programFolder}) {
    if (folder.empty())
      continue;
    const std::filesystem::path path = std::filesystem::path(folder) / "defclr3d.tex";
    std::error_code error;
    // The error_code overload reports a bad path as false instead of throwing.
    if (!std::filesystem::is_regular_file(path, error))
      continue;
    // Reading goes into a copy, so a file that fails halfway leaves the shared material whole.
    cColor3D read = DefaultMaterial3D();
    if (ReadTexFile(read, path.string(), false)) {
      DefaultMaterial3D() = read;
      return true;
    }
  }
  return false;
}

// =============================================================================================
// Services
// =============================================================================================

namespace {
cView3DServices *services = nullptr;
} // namespace

// Only the pointer changes hands; the caller gets the previous one back and can restore it.
cView3DServices *SetView3DServices(cView3DServices *installed) { return std::exchange(services, installed); }
cView3DServices *View3DServices() { return services; }
