#include "Runtime/Graphics/Texture2D.h"

void Texture2D::ProcessPendingUploads()
{
}
