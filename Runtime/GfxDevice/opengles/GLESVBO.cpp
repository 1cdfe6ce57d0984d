#include "GLESVBO.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

void ResetVertexArrays()
{
    if (gGpuCapabilities.hasVertexArrayObjects)
        gGL.glBindVertexArrayOES(0);
    gGL.glDisableClientState(GL_VERTEX_ARRAY);
    gGL.glDisableClientState(GL_COLOR_ARRAY);
    gGL.glDisableClientState(GL_NORMAL_ARRAY);
    for (int unit = 0; unit < gGpuCapabilities.maxTextureUnits; ++unit)
    {
        gGL.glClientActiveTexture(GL_TEXTURE0 + unit);
        gGL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    // Texture coordinate pointers are set unit by unit from 0 up; start there.
    if (gGpuCapabilities.maxTextureUnits > 1)
        gGL.glClientActiveTexture(GL_TEXTURE0);
}
