// The SVG texts of the studio's pictures, compiled in from shell/icons (see icons/Icons.cmake).
#pragma once

#include <span>

struct cIconText {
  const char *name;
  const char *svg;
};

std::span<const cIconText> StudioIconTexts();
