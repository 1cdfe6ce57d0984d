// Internal calls of the managed AudioSource and AudioClip classes.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

namespace
{
// Scripts count start delays in samples at this rate, whatever the mixer's.
const double kScriptDelayRate = 44100.0;
} // namespace

// A wrapper with no native clip behind it reads as length 0 instead of reaching GetLength through
// a null pointer. The source getters below answer a failed lookup the same way.
float AudioClip_get_length(MonoObject* self)
{
    AudioClip* clip = ScriptObjectToNative<AudioClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}

float AudioSource_get_volume(MonoObject* self)
{
    AudioSource* source = ScriptObjectToNative<AudioSource>(self);
    return source != nullptr ? source->GetVolume() : 0.0f;
}

void AudioSource_set_volume(MonoObject* self, float value)
{
    if (AudioSource* source = ScriptObjectToNative<AudioSource>(self))
        source->SetVolume(value);
}

float AudioSource_get_pitch(MonoObject* self)
{
    AudioSource* source = ScriptObjectToNative<AudioSource>(self);
    return source != nullptr ? source->GetPitch() : 0.0f;
}

void AudioSource_set_pitch(MonoObject* self, float value)
{
    if (AudioSource* source = ScriptObjectToNative<AudioSource>(self))
        source->SetPitch(value);
}

// The wrapper is asked for anew on each read; nothing is remembered here, so the answer follows
// whatever clip the native source holds.
MonoObject* AudioSource_get_clip(MonoObject* self)
{
    AudioSource* source = ScriptObjectToNative<AudioSource>(self);
    return source != nullptr ? ObjectToScriptObject(source->GetAudioClip()) : nullptr;
}

// The clip goes through the optional lookup, and its result reaches SetAudioClip even when it is
// null, so a script can assign null.
void AudioSource_set_clip(MonoObject* self, MonoObject* value)
{
    if (AudioSource* source = ScriptObjectToNative<AudioSource>(self))
        source->SetAudioClip(ScriptObjectToOptional<AudioClip>(value));
}

// Starts the source after a delay given in samples at 44100 per second, converted here to the
// mixer's own rate. With a mixer at 24000, a delay of 22050 becomes 22050 * (24000 / 44100) =
// 12000, still half a second. A delay of 0 skips the conversion.
void AudioSource_Play(MonoObject* self, std::uint64_t delay)
{
    AudioSource* source = ScriptObjectToNative<AudioSource>(self);
    if (source == nullptr)
        return;
    if (delay != 0)
    {
        // Preset to the script rate, so without an audio system the factor is 1 and the delay
        // passes through unchanged.
        int rate = static_cast<int>(kScriptDelayRate);
        if (FMOD::System* system = GetAudioSystem())
            system->getSoftwareFormat(&rate, nullptr, nullptr);
        // Worked out in double, because dividing 24000 by 44100 as integers would give 0. The cast
        // back drops the fraction: a delay of 1 at 24000 is about 0.54 and becomes 0.
        delay = static_cast<std::uint64_t>(static_cast<double>(delay) * (static_cast<double>(rate) / kScriptDelayRate));
    }
    source->Play(delay);
}

void AudioSource_INTERNAL_CALL_Stop(MonoObject* source)
{
    if (AudioSource* native = ScriptObjectToNative<AudioSource>(source))
        native->Stop();
}

ScriptingBool AudioSource_get_isPlaying(MonoObject* self)
{
    AudioSource* source = ScriptObjectToNative<AudioSource>(self);
    return source != nullptr && source->IsPlaying();
}

void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // A missing clip plays nothing, before the source is even looked at.
    AudioClip* nativeClip = ScriptObjectToOptional<AudioClip>(clip);
    if (nativeClip == nullptr)
        return;
    if (AudioSource* source = ScriptObjectToNative<AudioSource>(self))
        source->PlayOneShot(*nativeClip, volumeScale);
}

void AudioSource_set_playOnAwake(MonoObject* self, ScriptingBool value)
{
    if (AudioSource* source = ScriptObjectToNative<AudioSource>(self))
        source->SetPlayOnAwake(value != 0);
}
