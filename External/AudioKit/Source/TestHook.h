#pragma once
// The entry points' side of AudioKitTestHook.h.

#include "External/AudioKit/AudioKit.h"

namespace AudioKit
{

// The installed hook's answer for the call, FMOD_OK without a hook.
FMOD_RESULT RunTestHook(const char* call, const void* context);

} // namespace AudioKit

// Returns the hook's answer from the calling entry point when it is not FMOD_OK.
#define AUDIOKIT_TEST_HOOK(call, context)                                         \
    do                                                                            \
    {                                                                             \
        const FMOD_RESULT hookResult_ = AudioKit::RunTestHook((call), (context)); \
        if (hookResult_ != FMOD_OK)                                               \
            return hookResult_;                                                   \
    } while (0)
