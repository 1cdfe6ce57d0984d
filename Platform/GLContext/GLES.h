#pragma once

// OpenGL ES 1.1 with the extension functions declared, as the phone's GL
// library offers them. Mesa's libGLESv1_CM exports only the core functions;
// this library defines the extension functions below by name, each forwarding
// to the driver's (found through eglGetProcAddress on first use), so engine
// code calls them as it would on the phone:
//   GL_OES_framebuffer_object, GL_OES_EGL_image, GL_OES_vertex_array_object,
//   GL_OES_mapbuffer, GL_EXT_discard_framebuffer,
//   GL_APPLE_framebuffer_multisample.
// Whether the driver has an extension is told by the extension string; a
// function of an extension the driver lacks does nothing and returns 0.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GLES/gl.h>
#include <GLES/glext.h>
