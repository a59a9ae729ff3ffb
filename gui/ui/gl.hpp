#pragma once
// The OpenGL header of the platform, for the entry points the program calls
// directly: clearing, viewport, textures, framebuffers, reading pixels.
#if defined(__APPLE__)
#include <OpenGL/gl3.h>
#else
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif
