#pragma once

// Particle emitters: the abstract component that every emitter kind derives
// from, and the step that advances every emitter. What exists so far is the
// class itself and that step, which level loading runs after a level
// replaced the scene. Main thread.

#include "Runtime/BaseClasses/GameObject.h"

class ParticleEmitter : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(ParticleEmitter, Quarn::Component, 88)
public:
    ParticleEmitter(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // Advances every emitter of the global emitter list by the frame's delta
    // time. No emitter exists yet.
    static void UpdateAll();

protected:
    ~ParticleEmitter() override = default;
};
