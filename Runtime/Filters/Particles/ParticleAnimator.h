#pragma once

// The component that makes the particles of the emitter on its game object
// live: every frame it ages them and removes the dead, blends their colour
// through five keys over their life, damps, pushes, turns and moves them,
// rotates and grows them, and keeps the emitter's particle bounds and largest
// size up to date for the renderer. It can destroy its game object once the
// system has burnt out. It has no update of its own: the emitter's step calls
// it. Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Particles/Particle.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Utilities/Rand.h"

const unsigned kParticleAnimatorRandSeed = 2;

class ParticleAnimator : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(ParticleAnimator, Quarn::Component, 12)
public:
    enum AutodestructState
    {
        kAutodestructOff = 0,
        kAutodestructWaiting = 1,  // on; the system has not had particles yet
        kAutodestructArmed = 2,    // on; the system has had particles
    };

    ParticleAnimator(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // After the frame's emission: removes the game object once the system
    // burnt out, else simulates (unless "stopSimulation") and refreshes the
    // info's bounds and largest particle size.
    void Update(ParticleArray& particles, EmitterInfo& info, float deltaTime);
    // Whether an empty system should destroy its game object.
    bool ShouldAutodestruct(const EmitterInfo& info) const;
    // The per-particle pass.
    void Simulate(ParticleArray& particles, EmitterInfo& info, float deltaTime);

    int GetAutodestructState() const { return m_AutodestructState; }
    // "autodestruct" as reading it sets it: on keeps a waiting or armed state.
    void SetAutodestruct(bool on);

    Vector3f m_WorldRotationAxis; // its length is the turn rate, radians per second
    Vector3f m_LocalRotationAxis;
    Vector3f m_RndForce;          // per-axis extent of a random acceleration
    Vector3f m_Force;             // units per second squared
    float m_Damping;              // share of the velocity kept after a second
    float m_SizeGrow;             // relative size growth per second
    ColorRGBA32 m_ColorAnimation[5]; // from birth (0) to death (4)
    bool m_DoesAnimateColor;
    bool m_StopSimulation;

protected:
    ~ParticleAnimator() override = default;

private:
    int m_AutodestructState;
};

// The generator of the random forces (seed 2).
Rand& GetParticleAnimatorRand();

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    static const char* const kColorNames[5] = { "colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
                                                "colorAnimation[4]" };
    for (int i = 0; i < 5; ++i)
        transfer.Transfer(m_ColorAnimation[i], kColorNames[i], kParticleSettingMetaFlags);
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow", kParticleSettingMetaFlags);
    transfer.Transfer(m_RndForce, "rndForce", kParticleSettingMetaFlags);
    transfer.Transfer(m_Force, "force", kParticleSettingMetaFlags);
    transfer.Transfer(m_Damping, "damping", kParticleSettingMetaFlags);
    transfer.Transfer(m_StopSimulation, "stopSimulation", kHideInEditorMask);
    bool autodestruct = m_AutodestructState != kAutodestructOff;
    transfer.Transfer(autodestruct, "autodestruct");
    if (transfer.IsReading())
        SetAutodestruct(autodestruct);
}
