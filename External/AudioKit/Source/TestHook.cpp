/*
 * Holds one hook for the whole program in an atomic pointer, swapped by AudioKitSetTestHook and
 * asked by RunTestHook, which answers FMOD_OK while none is set.
 */
#include "External/AudioKit/AudioKitTestHook.h"
#include "External/AudioKit/Source/TestHook.h"

#include <atomic>

namespace AudioKit
{

namespace
{
std::atomic<AudioKitTestHook> g_TestHook{nullptr};
} // namespace

FMOD_RESULT RunTestHook(const char* call, const void* context)
{
    // Loaded once, so the null check and the call see the same pointer even if another thread
    // changes the hook between them.
    const AudioKitTestHook hook = g_TestHook.load(std::memory_order_acquire);
    return hook ? hook(call, context) : FMOD_OK;
}

} // namespace AudioKit

void AudioKitSetTestHook(AudioKitTestHook hook)
{
    AudioKit::g_TestHook.store(hook, std::memory_order_release);
}
