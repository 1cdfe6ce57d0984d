#include "Runtime/Input/InputManager.h"

namespace
{
bool gQuitRequested = false;
}

bool IsQuitRequested()
{
    return gQuitRequested;
}

void SetQuitRequested(bool requested)
{
    gQuitRequested = requested;
}
