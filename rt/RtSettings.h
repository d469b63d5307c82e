// The photon renderer's settings file RT.INI: keys read with their default written back, the
// current section and its stack, and the render settings read at every scene.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CIni;

class cRtIni {
public:
  // `path`: "<program folder>/RT.INI" (IniLocation puts the user's copy where it belongs).
  explicit cRtIni(std::string path);
  ~cRtIni();

  // Read from the current section, without writing back.
  std::string Get(const char *key, const std::string &def = {});
  // Read; when missing or empty, write the default and answer it.
  std::string GetOrWrite(const char *key, const std::string &def);
  int GetOrWriteInt(const char *key, int def);
  float GetOrWriteFloat(const char *key, float def);
  void WriteString(const char *key, const std::string &text);
  void WriteInt(const char *key, int value);

  void SetSection(const std::string &name);
  const std::string &Section() const { return section; }
  void PushSection(const std::string &name);
  void PopSection();
  const std::string &Path() const { return path; }

  // Numbers from the start of a text, 0 when it starts with none (locale-independent).
  static int ParseInt(const std::string &text);
  static float ParseFloat(const std::string &text);
  static std::string FormatFloat(float value); // "%g"

private:
  std::string path;
  std::string section = "renderer";
  std::vector<std::string> stack;
  std::unique_ptr<CIni> ini;
};

// The [renderer] keys of a render.
struct cRenderSettings {
  int traceMode = 0;
  float ambient = 0.5f, ambientAo = 0.5f, maxContribution = 1.1f;
  int maxDurationMinutes = 180;
  float kLight = 50000.f;
  int toneMapper = 2;
  float varianceMin = 2.5f;
  int maxFrame = 5000, passAo = 8;
  int renderer = 1; // 0 path tracer, else scivis
  float aoDistance = 100.f;
  int rouletteDepth = 5;
  int vpCx = 712, vpCy = 400, vpUse = 1;
  bool forcedSize = true;
  int disableSleepMode = 1;
};

// Reads [renderer] in the order of the file's table, writing defaults back (except aoDistance and
// rouletteDepth); `units` chooses aoDistance's default.
cRenderSettings LoadRenderSettings(cRtIni &ini, int units);
