/*
 * Forwards touch, orientation and clean-up calls to one installed table of function pointers, held
 * by pointer and not copied, and answers with neutral values while none is installed.
 */
#include "Runtime/Input/PlatformInput.h"

namespace
{
const PlatformInputHooks* gHooks = nullptr;
}

void SetPlatformInputHooks(const PlatformInputHooks* hooks)
{
    gHooks = hooks;
}

int GetPlatformTouchCount()
{
    return gHooks != nullptr ? gHooks->getActiveTouchCount() : 0;
}

bool GetPlatformTouch(int index, Touch& touch)
{
    return gHooks != nullptr && gHooks->getTouchByIndex(index, touch);
}

int GetPlatformDeviceOrientation()
{
    return gHooks != nullptr ? gHooks->getDeviceOrientation() : 0;
}

void ShutdownPlatformInput()
{
    if (gHooks != nullptr)
        gHooks->shutdown();
}
