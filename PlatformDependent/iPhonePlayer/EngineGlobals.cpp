#include "PlatformDependent/iPhonePlayer/EngineGlobals.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Export/BaseClassBindings.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Rand.h"

#include <cstdlib>

namespace
{
bool gEngineGlobalsInitialized = false;

// The screen manager was made last, so it goes first.
void DestroyEntryPointGlobals()
{
    DestroyScreenManager();
    DestroyGUIClipState();
}
} // namespace

void InitializeEngineGlobals()
{
    if (gEngineGlobalsInitialized)
        return;
    gEngineGlobalsInitialized = true;

    // The object model: the script generator (seeded from the clock) and the
    // instance-ID map, both made on first use.
    GetScriptingRand();
    Object::IDToPointer(0);

    // The renderer's property names take the first ids, in this order; the
    // keyword lookups build the keyword map with its built-in keywords only.
    FastPropertyName("_CameraDepthTexture");
    FastPropertyName("_CameraDepthNormalsTexture");
    FastPropertyName("_Reflection");
    GetShaderKeywordIndex("SOFTPARTICLES_ON");
    // The lens flares' texture is a built-in slot with a fixed id, so it
    // takes no counter value. Their material, like the halos', is made when
    // they are first drawn, not here.
    FastPropertyName("_FlareTexture");
    FastPropertyName("_MainTex");
    FastPropertyName("_GrabTexture");
    GetShaderKeywordIndex("LIGHTMAP_OFF");
    GetShaderKeywordIndex("LIGHTMAP_ON");
    FastPropertyName("_Wind");

    // The player's entry points: the GUI clip state, then the screen manager.
    CreateGUIClipState();
    CreateScreenManager();
    std::atexit(&DestroyEntryPointGlobals);
}

bool AreEngineGlobalsInitialized()
{
    return gEngineGlobalsInitialized;
}
