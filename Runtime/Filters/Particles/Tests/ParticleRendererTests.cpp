// The particle renderer's vertex chunks for its six modes, the texture-sheet
// frames, the size limit, the back-to-front sort, the bounds and the scene
// membership.

#include "Runtime/Filters/Particles/Tests/ParticleTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Runs the vertex writer alone, with no renderer component or device. Each particle yields four
// vertices in input order, so the quad of particle n starts at 4n.
std::vector<ParticleVertex> Quads(const std::vector<Particle>& particles, const ParticleQuadSettings& settings)
{
    std::vector<ParticleVertex> out(particles.size() * 4);
    WriteParticleQuads(particles.data(), particles.size(), settings, out.data());
    return out;
}

// No size limit to speak of.
ParticleQuadSettings Unlimited(int mode)
{
    // Fields not set here keep their defaults, and the expected corners rely on them: a matrix
    // that leaves positions alone and a length scale of 2.
    ParticleQuadSettings s;
    s.mode = mode;
    s.sizeLimitBase = 1e9f;
    return s;
}

// Looks only at the first four vertices, so v must hold at least one quad, and the expected
// corners must follow the writer's order.
void ExpectCorners(const std::vector<ParticleVertex>& v, const Vector3f (&expected)[4], float tolerance, const char* name)
{
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v[i].position.x, expected[i].x, tolerance) << name << ", corner " << i;
        EXPECT_NEAR(v[i].position.y, expected[i].y, tolerance) << name << ", corner " << i;
        EXPECT_NEAR(v[i].position.z, expected[i].z, tolerance) << name << ", corner " << i;
    }
}
} // namespace

TEST(ParticleQuads, CornersOfEachMode)
{
    // As a float this is not exactly half of pi, so its cosine is a tiny number instead of zero.
    // The corner tolerance absorbs that.
    const float kHalfPi = 1.5707964f;
    ParticleQuadSettings horizontal = Unlimited(kParticleHorizontalBillboard);
    // axisU points to the quad's top edge and axisV to its right: corner 0 is centre - V + U, here
    // (-1, 0, -4) for size 2. Texture v therefore grows along axisU and texture u along axisV.
    horizontal.axisU = Vector3f(0, 0, 1);
    horizontal.axisV = Vector3f(1, 0, 0);
    ParticleQuadSettings vertical = Unlimited(kParticleVerticalBillboard);
    vertical.axisU = Vector3f(0, 1, 0);
    vertical.axisV = Vector3f(1, 0, 0);
    ParticleQuadSettings lengthened = Unlimited(kParticleForwardStretched);
    // Adds half a second of motion to the 2 x 1 / 2 = 1 second that the size gives: 1.5 seconds at
    // speed 2 reach x = 3.
    lengthened.velocityScale = 0.5f;
    ParticleQuadSettings cameraMoving = Unlimited(kParticleForwardStretched);
    cameraMoving.cameraVelocity = Vector3f(4, 0, 0);
    // Half the camera's velocity is taken off the particle's: 2 - 0.5 x 4 = 0. The writer must
    // cope with no relative speed at all. A forward quad then keeps its width and loses its
    // length, while a trailing one at rest shrinks to a point.
    cameraMoving.cameraVelocityScale = 0.5f;
    struct Case
    {
        const char* name;
        ParticleQuadSettings settings;
        Particle particle;
        // In the order the vertices are written, so a row also pins which corner gets which
        // texture coordinate.
        Vector3f corners[4];
    } cases[] = {
        { "billboard", Unlimited(kParticleBillboard), MakeTestParticle(Vector3f(1, 2, -5), 2),
          { { 0, 3, -5 }, { 2, 3, -5 }, { 2, 1, -5 }, { 0, 1, -5 } } },
        { "sorted billboard draws as a billboard", Unlimited(kParticleSortedBillboard), MakeTestParticle(Vector3f(1, 2, -5), 2),
          { { 0, 3, -5 }, { 2, 3, -5 }, { 2, 1, -5 }, { 0, 1, -5 } } },
        // A quarter turn clockwise: the top-left corner goes to the top right.
        { "billboard turned a quarter", Unlimited(kParticleBillboard), MakeTestParticle(Vector3f(1, 2, -5), 2, Vector3f::zero, kHalfPi),
          { { 2, 3, -5 }, { 2, 1, -5 }, { 0, 1, -5 }, { 0, 3, -5 } } },
        // Length: lengthScale 2 x size 1 / speed 2 = 1 second of motion.
        { "forward stretched", Unlimited(kParticleForwardStretched), MakeTestParticle(Vector3f(0, 0, -5), 1, Vector3f(2, 0, 0)),
          { { 0, 0.5f, -5 }, { 2, 0.5f, -5 }, { 2, -0.5f, -5 }, { 0, -0.5f, -5 } } },
        { "forward stretched, plus a share of the speed", lengthened, MakeTestParticle(Vector3f(0, 0, -5), 1, Vector3f(2, 0, 0)),
          { { 0, 0.5f, -5 }, { 3, 0.5f, -5 }, { 3, -0.5f, -5 }, { 0, -0.5f, -5 } } },
        { "forward stretched, rotation ignored", Unlimited(kParticleForwardStretched), MakeTestParticle(Vector3f(0, 0, -5), 1, Vector3f(2, 0, 0), 1.0f),
          { { 0, 0.5f, -5 }, { 2, 0.5f, -5 }, { 2, -0.5f, -5 }, { 0, -0.5f, -5 } } },
        // Moving with the camera: no length, the edges coincide.
        { "forward stretched with the camera", cameraMoving, MakeTestParticle(Vector3f(0, 0, -5), 1, Vector3f(2, 0, 0)),
          { { 0, 0.5f, -5 }, { 0, 0.5f, -5 }, { 0, -0.5f, -5 }, { 0, -0.5f, -5 } } },
        { "trailing stretched", Unlimited(kParticleTrailingStretched), MakeTestParticle(Vector3f(0, 0, -5), 1, Vector3f(2, 0, 0)),
          { { 0, -0.5f, -5 }, { -2, -0.5f, -5 }, { -2, 0.5f, -5 }, { 0, 0.5f, -5 } } },
        { "trailing stretched at rest", Unlimited(kParticleTrailingStretched), MakeTestParticle(Vector3f(0, 0, -5), 1),
          { { 0, 0, -5 }, { 0, 0, -5 }, { 0, 0, -5 }, { 0, 0, -5 } } },
        { "horizontal billboard", horizontal, MakeTestParticle(Vector3f(0, 0, -5), 2),
          { { -1, 0, -4 }, { 1, 0, -4 }, { 1, 0, -6 }, { -1, 0, -6 } } },
        // V turns towards U: a quarter turn swaps them.
        { "horizontal billboard turned a quarter", horizontal, MakeTestParticle(Vector3f(0, 0, -5), 2, Vector3f::zero, kHalfPi),
          { { -1, 0, -6 }, { -1, 0, -4 }, { 1, 0, -4 }, { 1, 0, -6 } } },
        { "vertical billboard", vertical, MakeTestParticle(Vector3f(0, 0, -5), 2),
          { { -1, 1, -5 }, { 1, 1, -5 }, { 1, -1, -5 }, { -1, -1, -5 } } },
    };
    for (const Case& c : cases)
    {
        const std::vector<ParticleVertex> v = Quads({ c.particle }, c.settings);
        ExpectCorners(v, c.corners, 1e-6f, c.name);
        for (const ParticleVertex& vertex : v)
        {
            // The normal is fixed for all modes: even the horizontal billboard, which lies flat,
            // gets (0, 0, 1) and not its own facing.
            EXPECT_EQ(vertex.normal, Vector3f(0, 0, 1)) << c.name;
            // The colour MakeTestParticle gives when none is passed. Its channels all differ, so
            // any mix-up between them would show.
            EXPECT_EQ(vertex.color, ColorRGBA32(10, 20, 30, 40)) << c.name;
        }
        // With no sheet frames set, every quad spans the whole texture. The coordinates stay with
        // their corner when the quad turns, which is what turns the image.
        EXPECT_EQ(v[0].uv, Vector2f(0, 1)) << c.name;
        EXPECT_EQ(v[1].uv, Vector2f(1, 1)) << c.name;
        EXPECT_EQ(v[2].uv, Vector2f(1, 0)) << c.name;
        EXPECT_EQ(v[3].uv, Vector2f(0, 0)) << c.name;
    }
}

TEST(ParticleQuads, CornersGoThroughTheMatrix)
{
    // A view that moves everything 10 back and half-turns it about y.
    ParticleQuadSettings s = Unlimited(kParticleBillboard);
    // Takes (x, y, z) to (-x, y, -z - 10), so the centre (1, 2, 3) lands at (-1, 2, -13). The
    // corners are added after that, in view space: corner 0 is at x = -1 - 1 = -2. Had they been
    // turned along with the centre, left and right would be swapped and corner 0 would be at x =
    // 0.
    s.matrix.SetTR(Vector3f(0, 0, -10), Quaternionf(0, 1, 0, 0));
    const std::vector<ParticleVertex> v = Quads({ MakeTestParticle(Vector3f(1, 2, 3), 2) }, s);
    const Vector3f expected[4] = { { -2, 3, -13 }, { 0, 3, -13 }, { 0, 1, -13 }, { -2, 1, -13 } };
    ExpectCorners(v, expected, 1e-6f, "billboard in view space");
}

TEST(ParticleQuads, SizeIsLimitedToAShareOfTheViewport)
{
    struct Case
    {
        const char* name;
        bool orthographic;
        // For a perspective camera the width is measured at the far plane and shrinks in
        // proportion towards the eye; for an orthographic one it is the width at every depth.
        float farPlaneWidth, farClip;
        // View-space z, so negative is in front of the camera.
        float depth;
        float size;
        float drawn;
    } cases[] = {
        // 2000 units across at 1000: 20 across at 10, a quarter of that is 5.
        { "perspective, 10 in front", false, 2000.0f, 1000.0f, -10.0f, 100.0f, 5.0f },
        { "perspective, 20 in front", false, 2000.0f, 1000.0f, -20.0f, 100.0f, 10.0f },
        { "perspective, smaller than the limit", false, 2000.0f, 1000.0f, -10.0f, 3.0f, 3.0f },
        { "orthographic, 20 across", true, 20.0f, 1000.0f, -10.0f, 100.0f, 5.0f },
        { "orthographic, any depth", true, 20.0f, 1000.0f, -500.0f, 100.0f, 5.0f },
    };
    for (const Case& c : cases)
    {
        ParticleQuadSettings s;
        // Fills in the two terms from which the writer works out each particle's limit. With a
        // share of 0.25 the perspective cases allow half the distance: 5 at 10 and 10 at 20. The
        // orthographic cases allow 20 x 0.25 = 5 everywhere.
        ComputeParticleSizeLimit(c.orthographic, c.farPlaneWidth, c.farClip, 0.25f, s.sizeLimitBase, s.sizeLimitSlope);
        const std::vector<ParticleVertex> v = Quads({ MakeTestParticle(Vector3f(0, 0, c.depth), c.size) }, s);
        // The length of the top edge, which equals the drawn size because the billboard is
        // unturned.
        EXPECT_FLOAT_EQ(v[1].position.x - v[0].position.x, c.drawn) << c.name;
    }
}

TEST_F(ParticleTest, SheetFramesOfFourByTwo)
{
    Quarn::GameObject& system = MakeObject("Sheet", Vector3f::zero, { "ParticleRenderer" });
    ParticleRenderer& renderer = Get<ParticleRenderer>(system);
    renderer.m_UVAnimation.xTile = 4;
    renderer.m_UVAnimation.yTile = 2;
    // The frames are not recomputed when the tile counts change, so each change in this test is
    // followed by a rebuild.
    renderer.BuildUVFrames();
    // A reference to the renderer's own list, so it follows the rebuilds below. It is empty for a
    // while and holds eight frames again by the time the cases read it.
    const std::vector<Rectf>& frames = renderer.GetUVFrames();
    ASSERT_EQ(frames.size(), 8u);
    // Frames run left to right from the top row down, while v grows upwards. Frame 0 therefore
    // starts at v = 0.5, and frame 5, second row and second column, at (0.25, 0).
    EXPECT_EQ(frames[0], Rectf(0.0f, 0.5f, 0.25f, 0.5f));
    EXPECT_EQ(frames[5], Rectf(0.25f, 0.0f, 0.25f, 0.5f));
    EXPECT_EQ(frames[7], Rectf(0.75f, 0.0f, 0.25f, 0.5f));

    renderer.m_UVAnimation.xTile = 1;
    renderer.m_UVAnimation.yTile = 1;
    renderer.BuildUVFrames();
    EXPECT_TRUE(renderer.GetUVFrames().empty()) << "a single tile needs no frames";
    // A tile count below one is raised to 1 in the setting itself, not just for the calculation.
    renderer.m_UVAnimation.xTile = -2;
    renderer.BuildUVFrames();
    EXPECT_EQ(renderer.m_UVAnimation.xTile, 1);

    // Eight frames played once: a particle steps through them as it ages.
    renderer.m_UVAnimation.xTile = 4;
    renderer.m_UVAnimation.yTile = 2;
    renderer.BuildUVFrames();
    ParticleQuadSettings s = Unlimited(kParticleBillboard);
    // Taken after the last rebuild: the settings hold a bare pointer into the renderer's list, and
    // another rebuild could move or empty it.
    s.frames = renderer.GetUVFrames().data();
    s.frameCount = 8;
    struct Case
    {
        const char* name;
        // Energy is the life left and counts down from startEnergy, so the frame number rises as
        // it falls. At half life t = 7.992 x 1 / 2 = 3.996, and 8 - 3 - 1 gives frame 4. A
        // particle fresh from birth can hold slightly more than startEnergy, which takes t past 8
        // and wraps to the last frame.
        float energy, startEnergy;
        int frame;
    } cases[] = {
        { "leaving its birth frame, a long life", 2.001f, 2.0f, 0 },
        // t = 7.992 x 0.501 / 0.5 = 8.008: (8 - 8 - 1) mod 8.
        { "leaving its birth frame, a short life", 0.501f, 0.5f, 7 },
        { "at half life", 1.0f, 2.0f, 4 },
        { "near death", 0.001f, 2.0f, 7 },
        { "no start energy", 1.0f, 0.0f, 7 },
    };
    for (const Case& c : cases)
    {
        Particle p = MakeTestParticle(Vector3f(0, 0, -5), 1);
        p.energy = c.energy;
        p.startEnergy = c.startEnergy;
        const std::vector<ParticleVertex> v = Quads({ p }, s);
        const Rectf& f = frames[static_cast<size_t>(c.frame)];
        // A frame's y is its lower edge, so the top corners add the height.
        EXPECT_EQ(v[0].uv, Vector2f(f.x, f.y + f.height)) << c.name;
        EXPECT_EQ(v[1].uv, Vector2f(f.x + f.width, f.y + f.height)) << c.name;
        EXPECT_EQ(v[2].uv, Vector2f(f.x + f.width, f.y)) << c.name;
        EXPECT_EQ(v[3].uv, Vector2f(f.x, f.y)) << c.name;
    }
}

TEST_F(ParticleTest, UnturnedBillboardsWriteTheBytesOfTheGeneralForm)
{
    // Turned and unturned particles mixed, sizes on both sides of the limit,
    // a NaN size, a signed zero, a sheet and swapped colour channels.
    std::vector<Particle> particles;
    // A fixed seed, so a failure can be repeated. No expectation rests on the values themselves:
    // both passes read the same list and only their results are compared.
    Rand values(11);
    // 37 is not a multiple of 4 or 8, so a loop that takes particles in such groups is left with
    // some over at the end.
    for (int i = 0; i < 37; ++i)
    {
        // Every fifth particle from index 2 is turned, so turned ones sit among unturned
        // neighbours. Red is i and blue 255 - i, which are never equal, so a swap of the two
        // always changes the bytes.
        Particle p = MakeTestParticle(Vector3f(RandomRangeFloat(values, -3.0f, 3.0f), i == 4 ? -0.0f : RandomRangeFloat(values, -3.0f, 3.0f),
                                               RandomRangeFloat(values, -40.0f, -1.0f)),
                                      RandomRangeFloat(values, 0.1f, 8.0f), Vector3f::zero, i % 5 == 2 ? RandomRangeFloat(values, -3.0f, 3.0f) : 0.0f,
                                      ColorRGBA32(UInt8(i), UInt8(7 * i), UInt8(255 - i), 128));
        p.energy = RandomRangeFloat(values, 0.0f, 1.0f);
        // Comparisons with NaN are false, so the order of operands in the size limit decides what
        // comes out. Both forms have to make the same choice.
        if (i == 9)
            p.size = std::numeric_limits<float>::quiet_NaN();
        particles.push_back(p);
    }
    Quarn::GameObject& system = MakeObject("Sheet", Vector3f::zero, { "ParticleRenderer" });
    ParticleRenderer& renderer = Get<ParticleRenderer>(system);
    renderer.m_UVAnimation.xTile = 3;
    renderer.m_UVAnimation.yTile = 2;
    renderer.BuildUVFrames();
    // Variant 0 is the bare case, 1 swaps red and blue, 2 adds the sheet, and 3 has sheet and swap
    // under an orthographic limit.
    for (int variant = 0; variant < 4; ++variant)
    {
        ParticleQuadSettings s;
        s.matrix.SetTR(Vector3f(0.5f, -1.0f, -3.0f), Quaternionf(0.1f, 0.7f, 0.1f, 0.7f));
        // The orthographic limit is 60 x 0.25 = 15, above the largest size of 8, so the cutting
        // down of sizes is exercised by the perspective variants.
        ComputeParticleSizeLimit(variant == 3, 60.0f, 100.0f, 0.25f, s.sizeLimitBase, s.sizeLimitSlope);
        s.swapRedBlue = variant % 2 == 1;
        if (variant >= 2)
        {
            s.frames = renderer.GetUVFrames().data();
            s.frameCount = static_cast<int>(renderer.GetUVFrames().size());
            // One and a half plays of six frames carry the frame number past the end of the sheet,
            // so the wrap is compared too.
            s.cycles = 1.5f;
        }
        SCOPED_TRACE("variant " + std::to_string(variant));
        const std::vector<ParticleVertex> wide = Quads(particles, s);
        // The switch stays on after the call, so it is turned off again straight after the plain
        // pass. Otherwise the next variant would compare the plain loops with themselves.
        SetParticlePlainLoopsOnly(true);
        const std::vector<ParticleVertex> plain = Quads(particles, s);
        SetParticlePlainLoopsOnly(false);
        // Bytes are compared instead of values because == would take -0 and +0 as equal and would
        // fail on two identical NaNs.
        for (size_t i = 0; i < plain.size(); ++i)
            EXPECT_EQ(std::memcmp(&wide[i], &plain[i], sizeof(ParticleVertex)), 0) << "vertex " << i;
    }
}

TEST(ParticleSort, BackToFrontByViewDepth)
{
    Matrix4x4f view;
    // With the half turn, a larger world z is farther away: z = 4 lies at depth -14 and z = -4 at
    // -6. Sorting by world z in ascending order would get every list of two or more wrong.
    view.SetTR(Vector3f(0, 0, -10), Quaternionf(0, 1, 0, 0)); // depth = -10 - z
    struct Case
    {
        const char* name;
        // No list repeats a value, so the order of particles at equal depth is left open here.
        std::vector<float> z;
    } cases[] = {
        { "reversed", { -4, -3, -2, -1, 0, 1, 2, 3, 4 } },
        { "nearly sorted", { 4, 3, 1, 2, 0, -1, -2, -4, -3 } },
        { "sorted", { 3, 2, 1 } },
        { "one", { 1 } },
        { "none", {} },
    };
    for (const Case& c : cases)
    {
        ParticleArray particles;
        for (float z : c.z)
            particles.push_back(MakeTestParticle(Vector3f(0, 0, z), 1));
        // Sorts in place. The view only supplies the key, so positions stay in their own space and
        // can be compared exactly below.
        SortParticlesBackToFront(particles, view);
        std::vector<float> sorted = c.z;
        std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return a > b; });
        ASSERT_EQ(particles.size(), sorted.size()) << c.name;
        for (size_t i = 0; i < sorted.size(); ++i)
            EXPECT_EQ(particles[i].position.z, sorted[i]) << c.name << ", " << i << ": farthest first";
    }
}

// ---- The component ----

namespace
{
class ParticleRendererTest : public ParticleTest
{
protected:
    // Sets up by hand the state that an emitter's step would leave behind, so bounds can be tested
    // without running a frame. The object stands at x = 10 to tell world-space particles, which
    // ignore it, from local ones.
    ParticleEmitter& MakeSystem(std::initializer_list<Particle> particles, bool worldSpace = true)
    {
        Quarn::GameObject& system = MakeObject("System", Vector3f(10, 0, 0), { "EllipsoidParticleEmitter", "ParticleRenderer" });
        ParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
        emitter.m_Emit = false;
        emitter.m_UseWorldSpace = worldSpace;
        emitter.GetParticles().assign(particles);
        EmitterInfo& info = emitter.GetInfo();
        // The flag is set in the info as well as on the emitter, since no step runs here to bring
        // the two together.
        info.useWorldSpace = worldSpace;
        // Empties the box first, so that it grows from the particles alone and does not take in
        // the origin.
        info.bounds.Init();
        for (const Particle& p : particles)
            info.bounds.Encapsulate(p.position);
        // Larger than the size 1 of the particles in these tests, which shows that the bounds use
        // this figure and not the particles' own sizes.
        info.maxParticleSize = 2.0f;
        return emitter;
    }
};
} // namespace

TEST_F(ParticleRendererTest, BoundsAreTheParticlesGrownByTheLargestSize)
{
    // Half the diagonal of a square of side 2, about 1.414: the farthest a corner can be from its
    // centre, however the billboard is turned.
    const float grow = 2.0f * 0.70710677f;
    ParticleEmitter& emitter = MakeSystem({ MakeTestParticle(Vector3f(1, 2, 3), 1), MakeTestParticle(Vector3f(3, 2, 7), 1, Vector3f(0, 0, -4)) });
    ParticleRenderer& renderer = Get<ParticleRenderer>(emitter.GetGameObject());
    AABB world;
    renderer.GetWorldAABB(world);
    // The positions span (1, 2, 3) to (3, 2, 7), which gives this centre and half-extents of (1,
    // 0, 2) before growing.
    EXPECT_EQ(world.GetCenter(), Vector3f(2, 2, 5));
    EXPECT_FLOAT_EQ(world.GetExtent().x, 1 + grow);
    EXPECT_FLOAT_EQ(world.GetExtent().y, grow);
    EXPECT_FLOAT_EQ(world.GetExtent().z, 2 + grow);
    AABB local;
    renderer.GetLocalAABB(local);
    EXPECT_EQ(local.GetCenter(), Vector3f(-8, 2, 5)) << "the world bounds taken to the emitter, which stands at x = 10";

    // Trailing: the tail of the moving one reaches back 2 x 1 / 4 seconds.
    renderer.m_StretchParticles = kParticleTrailingStretched;
    // The particle at z = 7 flies towards -z at speed 4, so its tail points to +z and ends at 7 +
    // 4 x 0.5 = 9. The box must reach there although no particle does.
    renderer.GetWorldAABB(world);
    EXPECT_FLOAT_EQ(world.CalculateMax().z, 9.0f + grow);

    // Local particles: carried by the emitter's pose.
    ParticleEmitter& local2 = MakeSystem({ MakeTestParticle(Vector3f(1, 0, 0), 1) }, false);
    // The half turn about y takes (1, 0, 0) to (-1, 0, 0), and the object's x = 10 brings it to 9.
    Get<Transform>(local2.GetGameObject()).SetLocalRotation(Quaternionf(0, 1, 0, 0));
    Get<ParticleRenderer>(local2.GetGameObject()).GetWorldAABB(world);
    EXPECT_EQ(world.GetCenter(), Vector3f(9, 0, 0));

    // No emitter: nothing.
    Quarn::GameObject& bare = MakeObject("Bare", Vector3f::zero, { "ParticleRenderer" });
    // world still holds the previous system's box, so this also shows that a renderer without an
    // emitter overwrites the result instead of leaving it.
    Get<ParticleRenderer>(bare).GetWorldAABB(world);
    EXPECT_EQ(world, AABB());
}

TEST_F(ParticleRendererTest, InTheSceneWhileTheEmitterHasParticles)
{
    Quarn::GameObject& system = MakeObject("System", Vector3f::zero, { "EllipsoidParticleEmitter", "ParticleAnimator", "ParticleRenderer" });
    ParticleEmitter& emitter = Get<EllipsoidParticleEmitter>(system);
    ParticleRenderer& renderer = Get<ParticleRenderer>(system);
    emitter.m_OneShot = true;
    // Equal minimum and maximum take the chance out of both the number of particles and their
    // life.
    emitter.m_MinEmission = emitter.m_MaxEmission = 3.0f;
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 0.05f;
    EXPECT_FALSE(renderer.GetVisible());
    // Visibility is asked directly, but scene membership changes only when the queue is applied,
    // so the test applies it before each look at IsInScene.
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_FALSE(renderer.IsInScene());

    Frame(1.0f / 64.0f);
    EXPECT_TRUE(renderer.IsQueuedForSceneUpdate()) << "every step queues it";
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_TRUE(renderer.GetVisible());
    EXPECT_TRUE(renderer.IsInScene());
    EXPECT_FALSE(renderer.IsQueuedForSceneUpdate());

    // Stops new particles from replacing the ones about to die. A life of 0.05 is used up within
    // four steps of 1/64 second, so eight are plenty.
    emitter.m_Emit = false;
    for (int i = 0; i < 8; ++i)
        Frame(1.0f / 64.0f);
    // The last check means something only once the emitter is empty, so the test ends here if it
    // is not.
    ASSERT_TRUE(emitter.GetParticles().empty());
    Renderer::ApplyAllQueuedSceneUpdates();
    EXPECT_FALSE(renderer.IsInScene());
}

TEST_F(ParticleRendererTest, StoredFormAndRanges)
{
    StoredForm form;
    ASSERT_TRUE(DescribeStoredForm("ParticleRenderer", [](Object& o) { static_cast<ParticleRenderer&>(o).m_StretchParticles = 3; }, form));
    EXPECT_EQ(form.version, 2);
    EXPECT_TRUE(form.roundTrips);
    // Only the renderer's own fields, which come last, are compared. Those stored ahead of them
    // are left out.
    const std::vector<std::string> tail(form.fields.end() - 6, form.fields.end());
    EXPECT_EQ(tail, (std::vector<std::string>{ "m_CameraVelocityScale:float", "m_StretchParticles:int", "m_LengthScale:float",
                                               "m_VelocityScale:float", "m_MaxParticleSize:float", "UV Animation:UVAnimation" }));

    Quarn::GameObject& object = MakeObject("Ranges", Vector3f::zero, { "ParticleRenderer" });
    ParticleRenderer& renderer = Get<ParticleRenderer>(object);
    renderer.m_MaxParticleSize = -1.0f;
    // The values are xTile, yTile and cycles. Tiles have a floor of 1 and cycles a floor of 0, so
    // 0 becomes 1 and -2 becomes 0.
    renderer.m_UVAnimation = { 0, 1, -2.0f };
    // Corrects the values in place, so what is read back afterwards is the clamped setting.
    renderer.CheckConsistency();
    EXPECT_EQ(renderer.m_MaxParticleSize, 0.0f);
    EXPECT_EQ(renderer.m_UVAnimation.xTile, 1);
    EXPECT_EQ(renderer.m_UVAnimation.cycles, 0.0f);
}
