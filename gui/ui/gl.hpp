#pragma once
// The OpenGL header of the platform (only the GL 1.x entry points the
// program calls directly: clearing, viewport, textures, reading pixels).
#if defined(__APPLE__)
#include <OpenGL/gl3.h>
#else
#include <GL/gl.h>
#endif
