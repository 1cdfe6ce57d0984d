/*
 * Creates bundles flagged as not saved and registers their class.
 */
#include "Runtime/Misc/AssetBundle.h"

AssetBundle::AssetBundle(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
{
    SetHideFlags(kHideFlagsDontSave);
}

IMPLEMENT_OBJECT_CLASS(AssetBundle)
