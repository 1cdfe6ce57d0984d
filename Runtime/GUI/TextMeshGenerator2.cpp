#include "Runtime/Filters/Misc/TextMeshGenerator2.h"

void TextMeshGenerator2::Clear()
{
}

void TextMeshGenerator2::PurgeUnused()
{
}
