#include "GLESVBO.h"

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"

namespace
{
VertexArrayState s_ArrayState;

int TextureUnitCount()
{
    return gGpuCapabilities.maxTextureUnits < 8 ? gGpuCapabilities.maxTextureUnits : 8;
}
}

VertexArrayState& GetVertexArrayState()
{
    return s_ArrayState;
}

void InvalidateVertexArrayState()
{
    s_ArrayState = VertexArrayState();
}

void BindArrayBuffer(unsigned buffer)
{
    if (s_ArrayState.arrayBuffer == static_cast<int>(buffer))
        return;
    gGL.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    s_ArrayState.arrayBuffer = static_cast<int>(buffer);
}

void BindVertexArray(unsigned array)
{
    if (!gGpuCapabilities.hasVertexArrayObjects || s_ArrayState.vertexArray == static_cast<int>(array))
        return;
    gGL.glBindVertexArrayOES(array);
    s_ArrayState.vertexArray = static_cast<int>(array);
}

void SetClientActiveTexture(int unit)
{
    if (s_ArrayState.clientUnit == unit)
        return;
    gGL.glClientActiveTexture(GL_TEXTURE0 + unit);
    s_ArrayState.clientUnit = unit;
}

static GLenum ClientArrayOfTarget(int target)
{
    switch (target)
    {
    case kTargetVertex: return GL_VERTEX_ARRAY;
    case kTargetColor: return GL_COLOR_ARRAY;
    case kTargetNormal: return GL_NORMAL_ARRAY;
    default: return GL_TEXTURE_COORD_ARRAY;
    }
}

void SetClientArray(int target, bool enabled)
{
    const uint32_t bit = 1u << target;
    if ((s_ArrayState.known & bit) && ((s_ArrayState.mask & bit) != 0) == enabled)
        return;
    if (target >= kTargetTexCoord0)
        SetClientActiveTexture(target - kTargetTexCoord0);
    if (enabled)
        gGL.glEnableClientState(ClientArrayOfTarget(target));
    else
        gGL.glDisableClientState(ClientArrayOfTarget(target));
    s_ArrayState.known |= bit;
    s_ArrayState.mask = enabled ? s_ArrayState.mask | bit : s_ArrayState.mask & ~bit;
}

void ResetVertexArrays()
{
    BindVertexArray(0);
    const int lastTarget = kTargetTexCoord0 + TextureUnitCount() - 1;
    for (int target = kTargetVertex; target <= lastTarget; ++target)
    {
        if (target != kTargetNormal + 1)
            SetClientArray(target, false);
    }
}
