// The renderers' wiring into the studio (photographic render, panorama, result viewer, OpenGL report).
#pragma once

void InstallStudioRender();
