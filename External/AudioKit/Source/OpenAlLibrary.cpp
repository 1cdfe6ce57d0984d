// OpenAL, loaded when the kit first asks it for a device rather than when a
// process starts. It and the sound libraries it links (ALSA, sndio and theirs)
// are five libraries whose mapping and relocations a start would otherwise
// pay for, while a machine without any sound device (OpenAlOutput::
// DeviceMayExist) never asks OpenAL anything, and a player's first frame
// plays no sound through it either way. Without the library every call gives
// OpenAL's own failure answer (no device opens, no extension is present), so
// the kit falls back to its silent output as it does on a machine without a
// device.
#include <AL/al.h>
#include <AL/alc.h>

#include "External/AudioKit/Source/LazyLibrary.h"

namespace
{
AudioKit::LazyLibrary gOpenAl { "Audio output", "libopenal.so.1", "no sound device opens" };
} // namespace

extern "C" {

ALCdevice* ALC_APIENTRY alcOpenDevice(const ALCchar* devicename)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcOpenDevice);
    return function ? function(devicename) : nullptr;
}

ALCboolean ALC_APIENTRY alcCloseDevice(ALCdevice* device)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcCloseDevice);
    return function ? function(device) : ALC_FALSE;
}

ALCcontext* ALC_APIENTRY alcCreateContext(ALCdevice* device, const ALCint* attrlist)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcCreateContext);
    return function ? function(device, attrlist) : nullptr;
}

void ALC_APIENTRY alcDestroyContext(ALCcontext* context)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcDestroyContext);
    if (function)
        function(context);
}

ALCboolean ALC_APIENTRY alcMakeContextCurrent(ALCcontext* context)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcMakeContextCurrent);
    return function ? function(context) : ALC_FALSE;
}

ALCboolean ALC_APIENTRY alcIsExtensionPresent(ALCdevice* device, const ALCchar* extname)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcIsExtensionPresent);
    return function ? function(device, extname) : ALC_FALSE;
}

void* ALC_APIENTRY alcGetProcAddress(ALCdevice* device, const ALCchar* funcname)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcGetProcAddress);
    return function ? function(device, funcname) : nullptr;
}

const ALCchar* ALC_APIENTRY alcGetString(ALCdevice* device, ALCenum param)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcGetString);
    return function ? function(device, param) : nullptr;
}

void ALC_APIENTRY alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alcGetIntegerv);
    if (function)
        function(device, param, size, values);
}

ALenum AL_APIENTRY alGetError(void)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alGetError);
    return function ? function() : AL_INVALID_OPERATION;
}

ALboolean AL_APIENTRY alIsExtensionPresent(const ALchar* extname)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alIsExtensionPresent);
    return function ? function(extname) : AL_FALSE;
}

void AL_APIENTRY alGenSources(ALsizei n, ALuint* sources)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alGenSources);
    if (function)
        function(n, sources);
}

void AL_APIENTRY alDeleteSources(ALsizei n, const ALuint* sources)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alDeleteSources);
    if (function)
        function(n, sources);
}

void AL_APIENTRY alGenBuffers(ALsizei n, ALuint* buffers)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alGenBuffers);
    if (function)
        function(n, buffers);
}

void AL_APIENTRY alDeleteBuffers(ALsizei n, const ALuint* buffers)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alDeleteBuffers);
    if (function)
        function(n, buffers);
}

void AL_APIENTRY alBufferData(ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei freq)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alBufferData);
    if (function)
        function(buffer, format, data, size, freq);
}

void AL_APIENTRY alSourcei(ALuint source, ALenum param, ALint value)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alSourcei);
    if (function)
        function(source, param, value);
}

void AL_APIENTRY alGetSourcei(ALuint source, ALenum param, ALint* value)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alGetSourcei);
    if (function)
        function(source, param, value);
}

void AL_APIENTRY alSourcePlay(ALuint source)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alSourcePlay);
    if (function)
        function(source);
}

void AL_APIENTRY alSourceStop(ALuint source)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alSourceStop);
    if (function)
        function(source);
}

void AL_APIENTRY alSourceQueueBuffers(ALuint source, ALsizei nb, const ALuint* buffers)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alSourceQueueBuffers);
    if (function)
        function(source, nb, buffers);
}

void AL_APIENTRY alSourceUnqueueBuffers(ALuint source, ALsizei nb, ALuint* buffers)
{
    QUARN_LAZY_FUNCTION(gOpenAl, alSourceUnqueueBuffers);
    if (function)
        function(source, nb, buffers);
}

} // extern "C"
