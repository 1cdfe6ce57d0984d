#pragma once

// One particle and the record that the particle components of a game object
// share through its emitter. The emitter owns both; the animator, the world
// collider and the renderer work on them in place. Main thread.

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <vector>

struct Particle
{
    // In world space when the emitter simulates in world space, else in the
    // emitter's frame (its Transform's rotation and position, no scale).
    Vector3f position;
    Vector3f velocity;       // units per second, in the space of position
    float size;              // world units: the edge of the billboard
    float rotation;          // radians
    float angularVelocity;   // radians per second
    float energy;            // seconds of life left; dead at 0 or less
    float startEnergy;       // the life given at birth
    ColorRGBA32 color;
};

// The particles of one emitter. Emptying keeps the capacity; the order is not
// kept when particles are removed.
typedef std::vector<Particle> ParticleArray;

// The type-tree meta flag of the settings that the particle components show first.
const int kParticleSettingMetaFlags = 0x800;

// The system never holds more particles than this.
const size_t kMaxParticleCount = 16250;

// The particle renderer's class ID: the renderer reads the emitter's
// particles, and the emitter's step finds it by this to queue it.
const int kParticleRendererClassID = 26;

struct EmitterInfo
{
    // The particle positions, in the particles' space; empty until the
    // first particle.
    MinMaxAABB bounds;
    float maxEmitterParticleSize = 0.0f;  // "maxSize", refreshed every step
    // "maxSize", refreshed every step, then raised by the animator.
    float maxParticleSize = 0.0f;
    float maxEnergy = 0.0f;               // "maxEnergy" within [0, 1e20]
    bool useWorldSpace = false;
    // Set by every step that emits, cleared when the emitter's game object
    // is deactivated.
    bool hasEmitted = false;
    bool isEmitting = false;              // "m_Emit" of the latest step
};

// Tests: with plainOnly the animator blends every particle's colour itself
// rather than through the table it makes for large systems, and the renderer
// writes unturned billboards through its general form, so both forms can be
// checked on one machine. Main thread.
void SetParticlePlainLoopsOnly(bool plainOnly);
bool ParticlePlainLoopsOnly();

// Moves the last particle into index and drops the last: O(1), order lost.
inline void RemoveParticleAt(ParticleArray& particles, size_t index)
{
    particles[index] = particles.back();
    particles.pop_back();
}
