// A private home for everything a benchmark's studio start writes (settings, database, project
// type), and the offscreen platform when no display is there.
#pragma once

#include <stdlib.h>

#include <string>

// Makes the folder and points HOME and the XDG folders into it; false when it cannot be made.
inline bool UsePrivateBenchHome(std::string &home)
{
  char folder[] = "/tmp/modelith-bench-XXXXXX";
  if (!mkdtemp(folder))
    return false;
  home = folder;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return true;
}
