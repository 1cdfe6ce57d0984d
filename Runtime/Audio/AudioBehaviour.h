#pragma once

// The common base of the components that take part in the audio mix: audio
// sources and the audio listener. Audio filters need one on their game object.

#include "Runtime/GameCode/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    DECLARE_OBJECT_CLASS(AudioBehaviour, Behaviour, 180)
public:
    AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

protected:
    ~AudioBehaviour() override = default;
};
