#include "Runtime/Graphics/RenderTexture.h"

void RenderTexture::ReleaseAllRenderTextures()
{
}
