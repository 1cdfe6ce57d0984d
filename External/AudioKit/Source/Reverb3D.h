#pragma once
// A reverb placed in the world; the mixer morphs the active ones into its one
// shared room reverb from where the listener is.

#include "External/AudioKit/AudioKit.h"

namespace AudioKit
{

class SystemImpl;

class ReverbImpl : public FMOD::Reverb
{
public:
    explicit ReverbImpl(SystemImpl* system) : m_System(system) {}

    SystemImpl* m_System;
    // Until placed it sits at the origin and is heard nowhere (no distance).
    FMOD_VECTOR m_Position{0, 0, 0};
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    FMOD_REVERB_PROPERTIES m_Properties = FMOD_PRESET_OFF;
    bool m_Active = true;
};

} // namespace AudioKit
