#pragma once

// The texture classes the graphics tests make, registered once per test
// program whichever suite asks first.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"

inline void SetUpGraphicsTestClasses()
{
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        RegisterObjectClass<Texture2D>();
        RegisterObjectClass<RenderTexture>();
    }, kSetUpRegistryOnly);
}
