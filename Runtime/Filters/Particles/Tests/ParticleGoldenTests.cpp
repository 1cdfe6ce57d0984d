// Particle states after N frames against an independent float32 model of the
// generators, the emission, the two shapes and the animator
// (particle_reference.py, which also writes the scenarios). Every value must
// be equal: any change of the order of the draws, of an operation or of the
// removal order shows.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/Math/Quaternion.h"

#include <bit>
#include <sstream>
#include <vector>

namespace ParticleGoldenTests
{

namespace
{
// Replays tabulated scenarios and compares the particles with stored bit patterns at chosen
// frames. For each scenario the test resets the generators, has Build turn the table row into a
// system, then moves the emitter and steps it with the row's positions and frame lengths. The
// structs describe the rows and come before the included tables, which are made of them. Floats
// are kept as bits so that no decimal conversion changes them. The half-turn test checks a
// condition that the comparison depends on.
struct GoldenFrame
{
    UInt32 deltaTimeBits;
    Vector3f position;
};

// The state expected after the given frame, counted from 1. The checkpoints of a scenario must be
// in ascending order of frame, one to a frame, because the test walks them with a single pointer
// that never goes back.
struct GoldenCheckpoint
{
    int frame;
    int count;
    UInt32 remainderBits;
    const UInt32* particles; // 12 words a particle: 11 floats, then the colour
};

struct GoldenMesh
{
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<UInt16> indices;
    bool strip;
};

struct GoldenScenario
{
    const char* name;
    bool mesh, worldSpace, oneShot, rndRotation;
    // minSize, maxSize, minEnergy, maxEnergy, minEmission, maxEmission,
    // emitterVelocityScale, angularVelocity, rndAngularVelocity,
    // minEmitterRange, minNormalVelocity, maxNormalVelocity.
    float values[12];
    Vector3f worldVelocity, localVelocity, tangentVelocity, rndVelocity, ellipsoid;
    int meshMode; // 0 vertices at random, 1 in turn, 2 triangles
    // Read only when mesh is true, so an ellipsoid scenario needs none.
    const GoldenMesh* meshData;
    bool halfTurn;
    Vector3f scale;
    // When false, no animator is added, and the rotation axes, forces, damping, growth and colours
    // below are not read.
    bool animator;
    Vector3f worldRotationAxis, localRotationAxis, rndForce, force;
    float damping, sizeGrow;
    ColorRGBA32 colors[5];
    // Needs at least one entry, because Build takes the starting position from the first.
    const GoldenFrame* frames;
    int frameCount;
    const GoldenCheckpoint* checkpoints;
    int checkpointCount;
};

#include "Runtime/Filters/Particles/Tests/ParticleGolden.inc"

float FromBits(UInt32 bits)
{
    return std::bit_cast<float>(bits);
}

std::string Describe(const Particle& p)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two different floats apart, so a mismatch in
    // the last bit is visible in the message.
    out.precision(9);
    out << "position (" << p.position.x << ", " << p.position.y << ", " << p.position.z << ") velocity (" << p.velocity.x << ", "
        << p.velocity.y << ", " << p.velocity.z << ") size " << p.size << " rotation " << p.rotation << " spin " << p.angularVelocity
        << " energy " << p.energy << " start " << p.startEnergy << " colour " << int(p.color.r) << " " << int(p.color.g) << " "
        << int(p.color.b) << " " << int(p.color.a);
    return out.str();
}

class ParticleGoldenTest : public ParticleTest
{
protected:
    Mesh* MakeMesh(const GoldenMesh& data)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
        mesh->SetDefaults();
        mesh->Awake(kAwakeCreatedAtRunTime);
        mesh->SetVertices(data.vertices.data(), data.vertices.size());
        mesh->SetNormals(data.normals.data(), data.normals.size());
        mesh->SetSubMeshCount(1);
        EXPECT_TRUE(mesh->SetIndicesUInt16(data.indices.data(), data.indices.size(), 0, data.strip));
        return mesh;
    }

    ParticleEmitter& Build(const GoldenScenario& s)
    {
        Quarn::GameObject& system = MakeObject("System", s.frames[0].position, {});
        Transform& transform = Get<Transform>(system);
        if (s.halfTurn)
            transform.SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
        transform.SetLocalScale(s.scale);
        std::string error;
        ParticleEmitter* emitter = static_cast<ParticleEmitter*>(
            AddComponent(system, s.mesh ? MeshParticleEmitter::GetClassIDStatic() : EllipsoidParticleEmitter::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(emitter, nullptr) << error;
        emitter->m_MinSize = s.values[0];
        emitter->m_MaxSize = s.values[1];
        emitter->m_MinEnergy = s.values[2];
        emitter->m_MaxEnergy = s.values[3];
        emitter->m_MinEmission = s.values[4];
        emitter->m_MaxEmission = s.values[5];
        emitter->m_EmitterVelocityScale = s.values[6];
        emitter->m_AngularVelocity = s.values[7];
        emitter->m_RndAngularVelocity = s.values[8];
        emitter->m_WorldVelocity = s.worldVelocity;
        emitter->m_LocalVelocity = s.localVelocity;
        emitter->m_TangentVelocity = s.tangentVelocity;
        emitter->m_RndVelocity = s.rndVelocity;
        emitter->m_UseWorldSpace = s.worldSpace;
        emitter->m_OneShot = s.oneShot;
        emitter->m_RndRotation = s.rndRotation;
        if (s.mesh)
        {
            MeshParticleEmitter& shape = static_cast<MeshParticleEmitter&>(*emitter);
            shape.SetMesh(MakeMesh(*s.meshData));
            shape.m_Systematic = s.meshMode == 1;
            shape.m_InterpolateTriangles = s.meshMode == 2;
            shape.m_MinNormalVelocity = s.values[10];
            shape.m_MaxNormalVelocity = s.values[11];
        }
        else
        {
            EllipsoidParticleEmitter& shape = static_cast<EllipsoidParticleEmitter&>(*emitter);
            shape.m_Ellipsoid = s.ellipsoid;
            shape.m_MinEmitterRange = s.values[9];
        }
        if (s.animator)
        {
            ParticleAnimator* animator = static_cast<ParticleAnimator*>(AddComponentByName(system, "ParticleAnimator", error));
            EXPECT_NE(animator, nullptr) << error;
            animator->m_WorldRotationAxis = s.worldRotationAxis;
            animator->m_LocalRotationAxis = s.localRotationAxis;
            animator->m_RndForce = s.rndForce;
            animator->m_Force = s.force;
            animator->m_Damping = s.damping;
            animator->m_SizeGrow = s.sizeGrow;
            for (int i = 0; i < 5; ++i)
                animator->m_ColorAnimation[i] = s.colors[i];
        }
        return *emitter;
    }
};
} // namespace

TEST_F(ParticleGoldenTest, HalfTurnIsExactInEveryPathTheModelTakes)
{
    // The model turns by the matrix diag(-1, 1, -1); the engine's quaternion
    // paths must give the same values for the tables to be comparable.
    Quarn::GameObject& object = MakeObject("Turned", Vector3f(3.0f, 1.0f, 0.5f), {});
    Transform& transform = Get<Transform>(object);
    transform.SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    const Vector3f v(0.25f, -1.5f, 3.0f);
    EXPECT_EQ(transform.TransformDirection(v), Vector3f(-0.25f, -1.5f, -3.0f));
    EXPECT_EQ(transform.InverseTransformDirection(v), Vector3f(-0.25f, -1.5f, -3.0f));
}

TEST_F(ParticleGoldenTest, StatesAfterNFramesEqualTheModel)
{
    for (const GoldenScenario& s : kGoldenScenarios)
    {
        SCOPED_TRACE(s.name);
        ResetParticleSystemRandomGenerators();
        ParticleEmitter& emitter = Build(s);
        Transform& transform = Get<Transform>(emitter.GetGameObject());
        const GoldenCheckpoint* checkpoint = s.checkpoints;
        for (int frame = 1; frame <= s.frameCount; ++frame)
        {
            const GoldenFrame& f = s.frames[frame - 1];
            transform.SetLocalPosition(f.position);
            Frame(FromBits(f.deltaTimeBits));
            if (checkpoint == s.checkpoints + s.checkpointCount || checkpoint->frame != frame)
                continue;
            SCOPED_TRACE("frame " + std::to_string(frame));
            const ParticleArray& particles = emitter.GetParticles();
            EXPECT_EQ(emitter.GetEmissionRemainder(), FromBits(checkpoint->remainderBits));
            ASSERT_EQ(particles.size(), static_cast<size_t>(checkpoint->count));
            for (int i = 0; i < checkpoint->count; ++i)
            {
                const UInt32* w = checkpoint->particles + 12 * i;
                Particle expected;
                expected.position = Vector3f(FromBits(w[0]), FromBits(w[1]), FromBits(w[2]));
                expected.velocity = Vector3f(FromBits(w[3]), FromBits(w[4]), FromBits(w[5]));
                expected.size = FromBits(w[6]);
                expected.rotation = FromBits(w[7]);
                expected.angularVelocity = FromBits(w[8]);
                expected.energy = FromBits(w[9]);
                expected.startEnergy = FromBits(w[10]);
                expected.color = ColorRGBA32(UInt8(w[11]), UInt8(w[11] >> 8), UInt8(w[11] >> 16), UInt8(w[11] >> 24));
                const Particle& actual = particles[static_cast<size_t>(i)];
                const bool same = actual.position == expected.position && actual.velocity == expected.velocity && actual.size == expected.size &&
                                  actual.rotation == expected.rotation && actual.angularVelocity == expected.angularVelocity &&
                                  actual.energy == expected.energy && actual.startEnergy == expected.startEnergy && actual.color == expected.color;
                EXPECT_TRUE(same) << "particle " << i << "\n  actual   " << Describe(actual) << "\n  expected " << Describe(expected);
            }
            ++checkpoint;
        }
        EXPECT_EQ(checkpoint, s.checkpoints + s.checkpointCount) << "every checkpoint was reached";
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}
} // namespace ParticleGoldenTests
