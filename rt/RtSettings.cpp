/*
 * Reads and writes settings as text through CIni, in whichever section is current, so a caller
 * chooses the section first. A missing key and an empty value count as the same thing. Numbers
 * pass through the text functions here, which ignore the locale. LoadRenderSettings builds on
 * these to fill one cRenderSettings and leaves [renderer] current.
 */
#include "RtSettings.h"

#include "CIni.h"

#include <charconv>
#include <cstdlib>

// `this->path` and not `path`: the parameter has been moved from by the time `ini` is made, and
// the member is declared before it.
cRtIni::cRtIni(std::string path) : path(std::move(path)), ini(std::make_unique<CIni>(this->path.c_str())) {}
// Defined here because unique_ptr needs the complete CIni to delete it.
cRtIni::~cRtIni() = default;

std::string cRtIni::Get(const char *key, const std::string &def)
{
  ini->SetSection(section.c_str());
  std::string v = ini->GetProfileString(key, "");
  return v.empty() ? def : v;
}

std::string cRtIni::GetOrWrite(const char *key, const std::string &def)
{
  ini->SetSection(section.c_str());
  std::string v = ini->GetProfileString(key, "");
  if (!v.empty())
    return v;
  ini->WritePrivateProfileString(key, def.c_str()); // a file that cannot be written: the default all the same
  return def;
}

int cRtIni::GetOrWriteInt(const char *key, int def) { return ParseInt(GetOrWrite(key, std::to_string(def))); }

float cRtIni::GetOrWriteFloat(const char *key, float def) { return ParseFloat(GetOrWrite(key, FormatFloat(def))); }

void cRtIni::WriteString(const char *key, const std::string &text)
{
  ini->SetSection(section.c_str());
  ini->WritePrivateProfileString(key, text.c_str());
}

void cRtIni::WriteInt(const char *key, int value) { WriteString(key, std::to_string(value)); }

void cRtIni::SetSection(const std::string &name) { section = name; }
void cRtIni::PushSection(const std::string &name)
{
  stack.push_back(section);
  section = name;
}
void cRtIni::PopSection()
{
  // A pop without a matching push leaves the current section as it is.
  if (!stack.empty()) {
    section = stack.back();
    stack.pop_back();
  }
}

int cRtIni::ParseInt(const std::string &text)
{
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos)
    return 0;
  // from_chars accepts a minus but no plus, so a plus is stepped over.
  if (text[i] == '+')
    ++i;
  // Parsed in 64 bits so that a value too large for int is clamped: "3000000000" gives 2147483647.
  // One too large even for 64 bits is an error and gives 0.
  long long v = 0;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
  if (r.ec != std::errc())
    return 0;
  if (v > 2147483647LL)
    return 2147483647;
  if (v < -2147483647LL - 1)
    return -2147483647 - 1;
  return static_cast<int>(v);
}

float cRtIni::ParseFloat(const std::string &text)
{
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos)
    return 0.f;
  if (text[i] == '+')
    ++i;
  float v = 0.f;
  auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
  return r.ec == std::errc() ? v : 0.f;
}

std::string cRtIni::FormatFloat(float value)
{
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

cRenderSettings LoadRenderSettings(cRtIni &ini, int units)
{
  cRenderSettings s;
  ini.SetSection("renderer");
  s.traceMode = ini.GetOrWriteInt("trace_mode", 0);
  s.ambient = ini.GetOrWriteFloat("ambient", 0.5f);
  s.ambientAo = ini.GetOrWriteFloat("ambient_ao", 0.5f);
  s.maxContribution = ini.GetOrWriteFloat("maxContribution", 1.1f);
  s.maxDurationMinutes = ini.GetOrWriteInt("maxDuration(Minutes)", 180);
  // Outside 1 to 719 the default is used, so 720 becomes 180; the file keeps its own value.
  if (s.maxDurationMinutes < 1 || s.maxDurationMinutes > 719)
    s.maxDurationMinutes = 180;
  s.kLight = ini.GetOrWriteFloat("kLight", 50000.f);
  s.toneMapper = ini.GetOrWriteInt("nToneMapper", 2);
  s.varianceMin = ini.GetOrWriteFloat("variance_min", 2.5f);
  s.maxFrame = ini.GetOrWriteInt("max_frame", 5000);
  s.passAo = ini.GetOrWriteInt("pass_ao", 8);
  s.renderer = ini.GetOrWriteInt("renderer", 1);
  const std::string ao = ini.Get("aoDistance");
  // Not written back, so the default goes on following the units: 100 for 1, 1000 for 2.
  s.aoDistance = ao.empty() ? (units < 2 ? 100.f : 1000.f) : cRtIni::ParseFloat(ao);
  const std::string rd = ini.Get("rouletteDepth");
  s.rouletteDepth = rd.empty() ? 5 : cRtIni::ParseInt(rd);
  s.vpCx = ini.GetOrWriteInt("vp_cx", 712);
  s.vpCy = ini.GetOrWriteInt("vp_cy", 400);
  s.vpUse = ini.GetOrWriteInt("vp_use", 1);
  s.forcedSize = s.vpUse != 0 && s.vpCx >= 33 && s.vpCx <= 8191 && s.vpCy >= 33 && s.vpCy <= 8191;
  s.disableSleepMode = ini.GetOrWriteInt("disableSleepMode", 1);
  return s;
}
