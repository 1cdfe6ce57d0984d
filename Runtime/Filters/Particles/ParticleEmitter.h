#pragma once

// Particle emitters. What exists so far: the step that advances every
// emitter, which level loading runs after a level replaced the scene.
// Main thread.

class ParticleEmitter
{
public:
    // Advances every emitter of the global emitter list by the frame's delta
    // time. No emitter exists yet.
    static void UpdateAll();
};
