#include "Runtime/Graphics/RenderTexture.h"

void RenderTexture::ReleaseAllRenderTextures()
{
}

RenderTexture* RenderTexture::GetActive()
{
    return nullptr;
}
