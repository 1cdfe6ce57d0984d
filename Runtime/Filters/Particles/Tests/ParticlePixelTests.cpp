// Frames of billboard, sorted and stretched particle systems drawn by the
// particle renderer through the device, against a hand-written OpenGL ES 1.1
// drawing of the same quads, worked out here from the particles, on the same
// Mesa context. The camera sits at (0, 0, -4) looking along +z, so a world
// point p is (p.x, p.y, -p.z - 4) in view space; the size limit is set out of
// reach (its arithmetic has tests of its own).

#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Filters/Particles/Tests/ViewPixelTest.h"

#include <algorithm>
#include <cmath>

namespace
{
// Corners must arrive going round the quad from the one that gets texture coordinate (0, 1): top
// left, top right, bottom right, bottom left for an unturned billboard. The colour is repeated on
// all four, so it is flat across the quad.
void AddQuad(std::vector<PixelVertex>& out, const Particle& p, const Vector3f (&c)[4])
{
    const float uv[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
    for (int i = 0; i < 4; ++i)
        out.push_back({ c[i].x, c[i].y, c[i].z, p.color.r, p.color.g, p.color.b, p.color.a, uv[i][0], uv[i][1] });
}

// The quads of the Part's corner rules, by hand.
std::vector<PixelVertex> HandQuads(const std::vector<Particle>& particles, int mode)
{
    // Quads come out in the order of the input and nothing is sorted here, so a caller that
    // expects a sorted picture must sort the particles first. Any mode but the two billboards is
    // taken as stretched.
    std::vector<PixelVertex> out;
    for (const Particle& p : particles)
    {
        const float h = p.size * 0.5f;
        const Vector3f q = ViewOf(p.position);
        Vector3f c[4];
        if (mode == kParticleBillboard || mode == kParticleSortedBillboard)
        {
            // Positive rotation turns clockwise. At 0, cs = h and sn = 0, which puts corner 0 at
            // (-h, +h), the top left; at a quarter turn cs = 0 and sn = h, which takes it to (+h,
            // +h), the top right.
            const float cs = h * std::cos(p.rotation), sn = h * std::sin(p.rotation);
            c[0] = Vector3f(q.x - cs + sn, q.y + sn + cs, q.z);
            c[1] = Vector3f(q.x + cs + sn, q.y - sn + cs, q.z);
            c[2] = Vector3f(q.x + cs - sn, q.y - sn - cs, q.z);
            c[3] = Vector3f(q.x - cs - sn, q.y + sn - cs, q.z);
        }
        else
        {
            const Vector3f& v = p.velocity;
            // Seconds of motion that the quad spans. Multiplied by the velocity it gives a length
            // of 2 x size whatever the speed: size 0.4 is drawn 0.8 long. The velocity must not be
            // zero. The factor 2 has to match the renderer's length scale, which MakeSystem leaves
            // at its default.
            const float length = 2.0f * p.size / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            const float sign = mode == kParticleTrailingStretched ? -1.0f : 1.0f;
            // The end is found in world space and then taken to view space, because ViewOf flips
            // z; adding the world velocity to q directly would stretch the quad the wrong way in
            // depth.
            const Vector3f end = ViewOf(Vector3f(p.position.x + sign * v.x * length, p.position.y + sign * v.y * length, p.position.z + sign * v.z * length));
            float ox, oy;
            if (mode == kParticleTrailingStretched)
            {
                // Sideways to the eye ray and the tail, in the x-y plane.
                const float dx = q.x - end.x, dy = q.y - end.y, dz = q.z - end.z;
                // The x and y of the cross product of q, the ray from the eye, and d, which points
                // from tail to head. Both vanish when the tail lies along that ray, so test
                // particles must avoid it.
                const float sx = q.y * dz - q.z * dy, sy = q.z * dx - q.x * dz;
                const float scale = 1.0f / std::sqrt(sx * sx + sy * sy);
                ox = sx * scale * h;
                oy = sy * scale * h;
            }
            else
            {
                // Forward quads are widened at right angles to the motion as seen in view x-y,
                // with no regard to the eye ray. Motion straight along the view axis would divide
                // by zero here.
                const float dx = end.x - q.x, dy = end.y - q.y;
                const float scale = h / std::sqrt(dx * dx + dy * dy);
                ox = -dy * scale;
                oy = dx * scale;
            }
            // Corners 0 and 3 sit at the particle and 1 and 2 at the far end, so the texture's u
            // runs along the stretch and v across it.
            c[0] = Vector3f(q.x + ox, q.y + oy, q.z);
            c[1] = Vector3f(end.x + ox, end.y + oy, end.z);
            c[2] = Vector3f(end.x - ox, end.y - oy, end.z);
            c[3] = Vector3f(q.x - ox, q.y - oy, q.z);
        }
        AddQuad(out, p, c);
    }
    return out;
}

class ParticlePixelTest : public ViewPixelTest
{
protected:
    // Writes the particles straight into the emitter's array, with no emission step, so the engine
    // starts from the same values as HandQuads. The returned reference is good only while the
    // system's object lives.
    ParticleEmitter& MakeSystem(int mode, const std::vector<Particle>& particles)
    {
        Quarn::GameObject& system = MakeObject("System", Vector3f::zero, { "EllipsoidParticleEmitter", "ParticleRenderer" });
        ParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
        emitter.GetParticles().assign(particles.begin(), particles.end());
        ParticleRenderer& renderer = Get<ParticleRenderer>(system);
        renderer.m_StretchParticles = mode;
        renderer.m_MaxParticleSize = 100.0f;
        return emitter;
    }

    // This name hides the base class's DrawEngine, so the call has to be qualified to reach the
    // one that takes a renderer.
    std::vector<uint8_t> DrawEngine(ParticleEmitter& emitter) { return ViewPixelTest::DrawEngine(Get<ParticleRenderer>(emitter.GetGameObject())); }

    static size_t Covered(const std::vector<uint8_t>& picture)
    {
        size_t count = 0;
        // Four bytes to a pixel, with alpha in the fourth; a pixel counts as covered when its
        // alpha is not zero.
        for (size_t i = 3; i < picture.size(); i += 4)
            count += picture[i] != 0 ? 1 : 0;
        return count;
    }
};

// All opaque, so where squares overlap the last one drawn hides the others completely.
const ColorRGBA32 kRed(255, 0, 0, 255), kGreen(0, 255, 0, 255), kBlue(0, 0, 255, 255), kYellow(255, 255, 0, 255), kWhite(255, 255, 255, 255);
} // namespace

TEST_F(ParticlePixelTest, Billboards)
{
    const std::vector<Particle> particles = {
        MakeTestParticle(Vector3f(-1.0f, 1.0f, 0.0f), 1.0f, Vector3f::zero, 0.0f, kRed),
        MakeTestParticle(Vector3f(1.0f, 1.0f, 2.0f), 1.5f, Vector3f::zero, 0.5f, kGreen),
        MakeTestParticle(Vector3f(0.0f, -0.75f, -1.0f), 0.8f, Vector3f::zero, -1.2f, kBlue),
        MakeTestParticle(Vector3f(0.25f, 0.25f, 0.0f), 0.6f, Vector3f::zero, 0.0f, kYellow),
    };
    ParticleEmitter& emitter = MakeSystem(kParticleBillboard, particles);
    const std::vector<uint8_t> expected = DrawHand(HandQuads(particles, kParticleBillboard), false);
    // Two blank pictures would also match, so the expected one must first be shown to hold
    // something.
    EXPECT_GT(Covered(expected), 20u);
    EXPECT_TRUE(SamePicture(expected, DrawEngine(emitter)));
}

TEST_F(ParticlePixelTest, SortedBillboardsDrawBackToFront)
{
    // Overlapping opaque squares given nearest first: only the back-to-front
    // order shows the nearest on top.
    std::vector<Particle> particles = {
        MakeTestParticle(Vector3f(0.0f, 0.0f, -1.0f), 1.0f, Vector3f::zero, 0.0f, kRed),
        MakeTestParticle(Vector3f(0.3f, 0.2f, 1.0f), 1.4f, Vector3f::zero, 0.0f, kGreen),
        MakeTestParticle(Vector3f(-0.3f, -0.1f, 0.0f), 1.2f, Vector3f::zero, 0.0f, kBlue),
        MakeTestParticle(Vector3f(0.1f, -0.3f, 3.0f), 2.0f, Vector3f::zero, 0.0f, kWhite),
    };
    ParticleEmitter& emitter = MakeSystem(kParticleSortedBillboard, particles);
    // MakeSystem already has its copy in the original order. The view depths there are -3, -5, -4
    // and -7, and ascending order puts the farthest first: white, green, blue, red.
    std::stable_sort(particles.begin(), particles.end(), [](const Particle& a, const Particle& b) { return ViewOf(a.position).z < ViewOf(b.position).z; });
    const std::vector<uint8_t> expected = DrawHand(HandQuads(particles, kParticleSortedBillboard), false);
    // Has to run before the array is examined below, as drawing is what leaves the sorted order
    // there.
    EXPECT_TRUE(SamePicture(expected, DrawEngine(emitter)));
    // The order stays in the emitter's array.
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ(emitter.GetParticles()[i].position, particles[i].position) << i;
    // Drawn unsorted, the picture differs: the test can see the order.
    const std::vector<Particle> nearestFirst(particles.rbegin(), particles.rend());
    EXPECT_FALSE(SamePicture(expected, DrawHand(HandQuads(nearestFirst, kParticleSortedBillboard), false)));
}

TEST_F(ParticlePixelTest, StretchedAlongTheirMotion)
{
    // Each velocity has a part in the x-y plane, which the divisions in HandQuads need. The blue
    // one falls straight down, and the green one also moves in depth.
    const std::vector<Particle> particles = {
        MakeTestParticle(Vector3f(-1.0f, 0.5f, 0.0f), 0.4f, Vector3f(1.0f, 0.5f, 0.0f), 0.0f, kRed),
        MakeTestParticle(Vector3f(0.5f, -1.0f, 1.0f), 0.5f, Vector3f(-0.5f, 2.0f, 1.0f), 0.0f, kGreen),
        MakeTestParticle(Vector3f(1.0f, 1.0f, -0.5f), 0.3f, Vector3f(0.0f, -3.0f, 0.0f), 0.0f, kBlue),
    };
    for (int mode : { kParticleForwardStretched, kParticleTrailingStretched })
    {
        SCOPED_TRACE(mode);
        ParticleEmitter& emitter = MakeSystem(mode, particles);
        const std::vector<uint8_t> expected = DrawHand(HandQuads(particles, mode), false);
        EXPECT_GT(Covered(expected), 10u);
        EXPECT_TRUE(SamePicture(expected, DrawEngine(emitter)));
        // Each mode gets a fresh system. The emitter goes with its object, so the reference must
        // not be used past this point.
        DestroyObjectImmediately(&emitter.GetGameObject());
    }
}
