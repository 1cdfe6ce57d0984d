#pragma once

// The hand-written side of the pixel tests that draw into the window: OpenGL
// ES 1.1's defaults for everything a reference picture uses, with the window
// framebuffer bound, so that the reference depends on nothing the engine's
// device left behind. Plain GL; of the engine only the window's framebuffer
// name.

#include "Platform/GLContext/GLES.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"

inline void ResetWindowGL()
{
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    for (GLenum cap : { GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_FOG, GL_LIGHTING, GL_COLOR_MATERIAL, GL_NORMALIZE, GL_RESCALE_NORMAL,
                        GL_POLYGON_OFFSET_FILL, GL_SCISSOR_TEST, GL_DITHER })
        glDisable(cap);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glColorMask(1, 1, 1, 1);
    glDepthMask(1);
    for (int unit = 1; unit < 8; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glClientActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glColor4f(1, 1, 1, 1);
}
