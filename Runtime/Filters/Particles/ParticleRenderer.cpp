/*
 * Turns the particles of the emitter on the same game object into view-space quads and draws them
 * through the device's dynamic vertex buffer. The emitter's step queues the renderer, and
 * ApplyQueuedSceneUpdate then sets its visibility and refreshes its bounds. Render gathers mode,
 * matrix, size limit and sheet frames into a ParticleQuadSettings for the current camera, sorts
 * the particles if the mode asks for it, and passes both to WriteParticleQuads, which picks a loop
 * compiled for the mode. The frame table is built by BuildUVFrames from Awake, so new tile counts
 * take effect only when that runs again. With SSE2, unturned billboards have a loop of their own
 * that must write the same bytes as the plain one.
 */
#include "Runtime/Filters/Particles/ParticleRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LineBuilder.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Half the diagonal of a unit square: a particle of size 1 turned by 45 degrees reaches this far
// from its centre.
const float kHalfDiagonal = 0.70710677f;
// Below this squared length a vector counts as having no direction, which keeps the divisions by
// its length away from zero.
const float kMinSquaredLength = 0.00001f;
const Vector3f kNormal(0.0f, 0.0f, 1.0f);

// The view depths of the sorted billboards; shared by every renderer, never
// shrunk, freed at exit.
std::vector<float>& SortScratch()
{
    static std::vector<float> scratch;
    return scratch;
}

// The order is fixed by the texture coordinates WriteQuad pairs with it: for an unturned billboard
// top left, top right, bottom right, bottom left.
struct Corners
{
    Vector3f a[4];
};

// The limit is linear in view depth, with base and slope from ComputeParticleSizeLimit. Visible
// points have negative z, so the negative perspective slope lets the limit grow with distance:
// with base 0 and slope -0.5, a particle of size 8 at z = -10 is held to 5 and gets a half size of
// 2.5.
inline float LimitedHalfSize(const ParticleQuadSettings& s, float z, float size)
{
    const float limit = s.sizeLimitBase + z * s.sizeLimitSlope;
    return (limit < size ? limit : size) * 0.5f;
}

// Only the centre goes through the matrix; the corners are offset along the view's own x and y,
// which is what makes the quad face the camera.
inline void BillboardCorners(const ParticleQuadSettings& s, const Particle& p, Corners& c)
{
    const Vector3f q = s.matrix.MultiplyPoint3(p.position);
    const float h = LimitedHalfSize(s, q.z, p.size);
    // An exact zero skips the sine and cosine. WriteUnturnedBillboards reproduces this branch, so
    // a change here has to be made there too.
    if (p.rotation == 0.0f)
    {
        c.a[0] = Vector3f(q.x - h, q.y + h, q.z);
        c.a[1] = Vector3f(q.x + h, q.y + h, q.z);
        c.a[2] = Vector3f(q.x + h, q.y - h, q.z);
        c.a[3] = Vector3f(q.x - h, q.y - h, q.z);
        return;
    }
    // Positive rotations turn the square clockwise on screen.
    const float cs = h * std::cos(p.rotation);
    // A quarter turn with h = 1 gives cs = 0 and sn = 1, and the first corner goes from (-1, +1)
    // to (+1, +1) around the centre: top left becomes top right.
    const float sn = h * std::sin(p.rotation);
    c.a[0] = Vector3f(q.x - cs + sn, q.y + sn + cs, q.z);
    c.a[1] = Vector3f(q.x + cs + sn, q.y - sn + cs, q.z);
    c.a[2] = Vector3f(q.x + cs - sn, q.y - sn - cs, q.z);
    c.a[3] = Vector3f(q.x - cs - sn, q.y + sn - cs, q.z);
}

// The square is spanned in the particles' own space by axisU and axisV, and each corner is
// transformed, so the quad keeps its plane however the camera turns. Both axes must be set by the
// caller for the modes that come here.
inline void FlatCorners(const ParticleQuadSettings& s, const Particle& p, Corners& c)
{
    Vector3f u = s.axisU, v = s.axisV;
    float z = s.matrix.MultiplyPoint3(p.position).z;
    if (p.rotation == 0.0f)
        z -= kHalfDiagonal * p.size;
    else
    {
        // The axes turn by the rotation, V towards U.
        const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
        // Held in a temporary because the next line still needs the old V, while this one needs
        // the old U.
        const Vector3f turnedV = v * cs + u * sn;
        u = u * cs - v * sn;
        v = turnedV;
    }
    const float h = LimitedHalfSize(s, z, p.size);
    const Vector3f hu = u * h, hv = v * h;
    c.a[0] = s.matrix.MultiplyPoint3(p.position - hv + hu);
    c.a[1] = s.matrix.MultiplyPoint3(p.position + hv + hu);
    c.a[2] = s.matrix.MultiplyPoint3(p.position + hv - hu);
    c.a[3] = s.matrix.MultiplyPoint3(p.position - hv - hu);
}

// Builds a streak from the particle's position to a second point along its velocity, behind it
// when trailing and ahead of it otherwise, then widens it sideways on screen.
inline void StretchedCorners(const ParticleQuadSettings& s, const Particle& p, bool trailing, Corners& c)
{
    const Vector3f d = p.velocity - s.cameraVelocity * s.cameraVelocityScale;
    const float speedSquared = SqrMagnitude(d);
    // The factor multiplies d, so the streak is velocityScale * speed + lengthScale * size long.
    // At speed 4, size 0.5, velocityScale 0.1 and lengthScale 2 it is 0.1 + 1 / 4 = 0.35, a streak
    // of 1.4. Without a usable speed it is 0: both ends coincide and the quad has no area.
    const float length = speedSquared > kMinSquaredLength ? s.velocityScale + s.lengthScale * p.size / std::sqrt(speedSquared) : 0.0f;
    const Vector3f head = s.matrix.MultiplyPoint3(p.position);
    const Vector3f end = s.matrix.MultiplyPoint3(trailing ? p.position - d * length : p.position + d * length);
    const float h = LimitedHalfSize(s, end.z, p.size);
    Vector2f o;
    if (trailing)
        o = ComputeStripOffset(head, head - end, h);
    else
    {
        // The streak as seen on screen; turning (dx, dy) by a quarter to (-dy, dx) gives the
        // sideways direction, scaled to h below.
        float dx = end.x - head.x, dy = end.y - head.y;
        float lengthSquared = dx * dx + dy * dy;
        // A streak that points along the view axis, or has no length, shows no direction on
        // screen. The x axis stands in, so the offset becomes (0, h) and nothing divides by zero.
        if (lengthSquared < kMinSquaredLength)
        {
            dx = 1.0f;
            dy = 0.0f;
            lengthSquared = 1.0f;
        }
        const float scale = h / std::sqrt(lengthSquared);
        o = Vector2f(-dy * scale, dx * scale);
    }
    // Corners 0 and 3 sit at the particle and 1 and 2 at the other end, so the texture's u runs
    // along the streak.
    c.a[0] = Vector3f(head.x + o.x, head.y + o.y, head.z);
    c.a[1] = Vector3f(end.x + o.x, end.y + o.y, end.z);
    c.a[2] = Vector3f(end.x - o.x, end.y - o.y, end.z);
    c.a[3] = Vector3f(head.x - o.x, head.y - o.y, head.z);
}

// The frame a particle shows: it steps through the sheet in order as it
// ages, "cycles" times over its life.
inline const Rectf& FrameOf(const ParticleQuadSettings& s, const Particle& p, unsigned wholeFrames, float frameScale)
{
    // Energy counts down, so this value falls with age and is turned round below. With 4 frames
    // and one cycle frameScale is 3.996: at full energy t is 3 and the index 4 - 3 - 1 = 0, at
    // half energy t is 1 and the index 2, and near death t is 0 and the index 3.
    const float age = frameScale * p.energy / p.startEnergy;
    // A zero start energy makes the ratio infinite: the conversion is held
    // to the unsigned range.
    const std::uint32_t t = age > 0.0f ? (age < 4294967040.0f ? static_cast<std::uint32_t>(age) : 0xFFFFFF00u) : 0u;
    // The subtraction may wrap below zero; being unsigned, it is still brought into the table by
    // the remainder. frameCount must not be 0 here, which the Sheet variants rely on their caller
    // for.
    const std::uint32_t index = (wholeFrames - t - 1u) % static_cast<std::uint32_t>(s.frameCount);
    return s.frames[index];
}
} // namespace

// maxParticleSize is a share of the view's width. An orthographic view is equally wide at every
// depth, so the limit is constant. In perspective the width is proportional to the distance: a far
// plane 200 wide at 100 with a share of 0.25 gives a slope of -0.5, so at z = -10, where the view
// is 20 wide, the limit is 5.
void ComputeParticleSizeLimit(bool orthographic, float farPlaneWorldWidth, float farClip, float maxParticleSize, float& base, float& slope)
{
    base = orthographic ? farPlaneWorldWidth * maxParticleSize : 0.0f;
    slope = orthographic ? 0.0f : -farPlaneWorldWidth * maxParticleSize / farClip;
}

namespace
{
// One particle's quad the way every mode can write it.
template<int Mode, bool Sheet>
inline void WriteQuad(const ParticleQuadSettings& s, const Particle& p, unsigned wholeFrames, float frameScale, ParticleVertex* out)
{
    Corners c;
    if constexpr (Mode == kParticleForwardStretched || Mode == kParticleTrailingStretched)
        StretchedCorners(s, p, Mode == kParticleTrailingStretched, c);
    else if constexpr (Mode == kParticleHorizontalBillboard)
        FlatCorners(s, p, c);
    else
        BillboardCorners(s, p, c);

    // Without a sheet the quad shows the whole texture.
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    if constexpr (Sheet)
    {
        const Rectf& frame = FrameOf(s, p, wholeFrames, frameScale);
        u0 = frame.x;
        v0 = frame.y;
        u1 = frame.x + frame.width;
        v1 = frame.y + frame.height;
    }
    const ColorRGBA32 color = s.swapRedBlue ? ColorRGBA32(p.color.b, p.color.g, p.color.r, p.color.a) : p.color;
    // v grows upwards in the texture, so the first two corners, the upper ones of a billboard,
    // take v1.
    out[0] = ParticleVertex{ c.a[0], kNormal, color, Vector2f(u0, v1) };
    out[1] = ParticleVertex{ c.a[1], kNormal, color, Vector2f(u1, v1) };
    out[2] = ParticleVertex{ c.a[2], kNormal, color, Vector2f(u1, v0) };
    out[3] = ParticleVertex{ c.a[3], kNormal, color, Vector2f(u0, v0) };
}

// One mode's quads; the mode and whether a sheet is played are constants of
// the loop.
template<int Mode, bool Sheet>
void WriteQuadsOfMode(const Particle* particles, size_t count, const ParticleQuadSettings& s, ParticleVertex* out)
{
    // The number of frames shown over a whole life, so 4 frames at 1.5 cycles play 6. Dividing by
    // 1.001 keeps a particle at full energy just under that number, so that FrameOf starts at the
    // first frame rather than wrapping to the last.
    const float sheetPlays = static_cast<float>(s.frameCount) * s.cycles;
    const unsigned wholeFrames = sheetPlays > 0.0f ? static_cast<unsigned>(sheetPlays) : 0u;
    const float frameScale = sheetPlays / 1.001f;
    for (size_t i = 0; i < count; ++i, out += 4)
        WriteQuad<Mode, Sheet>(s, particles[i], wholeFrames, frameScale, out);
}

#if defined(__SSE2__)
// Names the lanes in memory order, the first two taken from a and the last two from b; _MM_SHUFFLE
// itself wants the highest lane first.
#define QUARN_SHUFFLE(a, b, i0, i1, i2, i3) _mm_shuffle_ps((a), (b), _MM_SHUFFLE(i3, i2, i1, i0))

// The unturned billboards, the common case, with the corners and the
// vertices built in registers and written in nine 16-byte stores in place of
// the general form's thirty-odd narrower ones. Every value comes from the
// same operations in the same order as in BillboardCorners, so the bytes are
// those of the general form; turned particles take the general form.
template<bool Sheet>
void WriteUnturnedBillboards(const Particle* particles, size_t count, const ParticleQuadSettings& s, ParticleVertex* out)
{
    // These three values must be computed exactly as in WriteQuadsOfMode, or the two loops would
    // pick different frames.
    const float sheetPlays = static_cast<float>(s.frameCount) * s.cycles;
    const unsigned wholeFrames = sheetPlays > 0.0f ? static_cast<unsigned>(sheetPlays) : 0u;
    const float frameScale = sheetPlays / 1.001f;
    // The matrix is stored by columns, with the translation in the last one.
    const float* m = s.matrix.GetPtr();
    const __m128 column0 = _mm_loadu_ps(m);
    const __m128 column1 = _mm_loadu_ps(m + 4);
    const __m128 column2 = _mm_loadu_ps(m + 8);
    const __m128 column3 = _mm_loadu_ps(m + 12);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 lastOne = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
    const UInt64 kOneBits = 0x3F800000u; // 1.0f
    const float base = s.sizeLimitBase, slope = s.sizeLimitSlope;
    const bool swapRedBlue = s.swapRedBlue;
    for (size_t i = 0; i < count; ++i, out += 4)
    {
        const Particle& p = particles[i];
        if (p.rotation != 0.0f)
        {
            WriteQuad<kParticleBillboard, Sheet>(s, p, wholeFrames, frameScale, out);
            continue;
        }
        // MultiplyPoint3 in the lanes: ((m0 x + m4 y) + m8 z) + m12.
        const __m128 position = _mm_loadu_ps(&p.position.x);
        // The load above takes four floats, so the fourth lane holds whatever follows the position
        // in Particle. None of the shuffles picks it, but Particle must keep at least four bytes
        // after the position.
        __m128 q = _mm_add_ps(_mm_mul_ps(column0, _mm_shuffle_ps(position, position, 0x00)),
                              _mm_mul_ps(column1, _mm_shuffle_ps(position, position, 0x55)));
        q = _mm_add_ps(_mm_add_ps(q, _mm_mul_ps(column2, _mm_shuffle_ps(position, position, 0xAA))), column3);
        const float z = _mm_cvtss_f32(_mm_movehl_ps(q, q));
        // LimitedHalfSize written out; the comparison must keep the same form to give the same
        // result.
        const float limit = base + z * slope;
        const __m128 h = _mm_set1_ps((limit < p.size ? limit : p.size) * 0.5f);

        UInt32 color;
        // The colour is handled as one 32-bit word. The swap below keeps bytes 1 and 3 and
        // exchanges bytes 0 and 2: 0x80112233 becomes 0x80332211.
        std::memcpy(&color, &p.color, sizeof(color));
        if (swapRedBlue)
            color = (color & 0xFF00FF00u) | ((color >> 16) & 0xFFu) | ((color & 0xFFu) << 16);

        const __m128 plus = _mm_add_ps(q, h);
        const __m128 minus = _mm_sub_ps(q, h);
        const __m128 xy = _mm_unpacklo_ps(minus, plus); // x-h x+h y-h y+h
        // The stores treat the four vertices as 36 consecutive floats, nine each: position in 0 to
        // 2, normal in 3 to 5, colour in 6, texture coordinates in 7 and 8. The normal (0, 0, 1)
        // is built into the zeros and ones, so a change to ParticleVertex or kNormal means redoing
        // every store in both branches.
        float* f = &out[0].position.x;
        if constexpr (Sheet)
        {
            const __m128 frame = _mm_loadu_ps(&FrameOf(s, p, wholeFrames, frameScale).x);
            // The frame's width and height are moved down and added to its x and y, the same sums
            // WriteQuad makes.
            const __m128 uv = _mm_movelh_ps(frame, _mm_add_ps(frame, _mm_movehl_ps(frame, frame))); // u0 v0 u1 v1
            // The colour's bits ride in a float lane. Only moves and shuffles may touch them, as
            // arithmetic could change a pattern that happens to read as a NaN.
            const __m128 oneColor = _mm_unpacklo_ps(one, _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(color))));
            const __m128 k = _mm_movelh_ps(_mm_unpackhi_ps(q, zero), oneColor); // z 0 1 c
            _mm_storeu_ps(f + 0, QUARN_SHUFFLE(xy, k, 0, 3, 0, 1));
            // One shuffle takes two lanes from each of two registers, so stores that mix more
            // sources need an inner one first. Here the inner gives c c u0 u0 and the store 0 1 c
            // u0: the end of the first normal, the colour and u.
            _mm_storeu_ps(f + 4, QUARN_SHUFFLE(k, QUARN_SHUFFLE(k, uv, 3, 3, 0, 0), 1, 2, 0, 2));
            // Writes v1 x+h y+h z, the end of the first vertex and the position of the second.
            _mm_storeu_ps(f + 8, QUARN_SHUFFLE(QUARN_SHUFFLE(uv, xy, 3, 3, 1, 1), QUARN_SHUFFLE(xy, k, 3, 3, 0, 0), 0, 2, 0, 2));
            _mm_storeu_ps(f + 12, QUARN_SHUFFLE(k, k, 1, 1, 2, 3));
            _mm_storeu_ps(f + 16, QUARN_SHUFFLE(uv, xy, 2, 3, 1, 2));
            _mm_storeu_ps(f + 20, QUARN_SHUFFLE(k, k, 0, 1, 1, 2));
            _mm_storeu_ps(f + 24, QUARN_SHUFFLE(QUARN_SHUFFLE(k, uv, 3, 3, 2, 2), QUARN_SHUFFLE(uv, xy, 1, 1, 0, 0), 0, 2, 0, 2));
            _mm_storeu_ps(f + 28, QUARN_SHUFFLE(QUARN_SHUFFLE(xy, k, 2, 2, 0, 0), k, 0, 2, 1, 1));
            _mm_storeu_ps(f + 32, QUARN_SHUFFLE(k, uv, 2, 3, 0, 1));
        }
        else
        {
            // The whole texture: every lane that is not the corner, the
            // depth or the colour is 0 or 1. The two vectors that hold the
            // colour come whole from the integer unit, and the zeros come
            // from byte shifts and a 64-bit move, so that about half as many
            // shuffles feed the stores.
            const __m128 oneColor = _mm_castsi128_ps(_mm_set_epi64x(0, static_cast<long long>(static_cast<UInt64>(color) << 32 | kOneBits)));
            // Lanes c 1 0 0, the counterpart of oneColor's 1 c 0 0.
            const __m128 colorOne = _mm_castsi128_ps(_mm_set_epi64x(0, static_cast<long long>(kOneBits << 32 | color)));
            const __m128 zw = _mm_unpackhi_ps(q, zero);                       // z 0 w 0
            const __m128 yz = _mm_unpackhi_ps(xy, q);                         // y-h z y+h w
            const __m128 onePlus = QUARN_SHUFFLE(oneColor, xy, 0, 0, 1, 1);   // 1 1 x+h x+h
            const __m128i oneColorBits = _mm_castps_si128(oneColor);
            _mm_storeu_ps(f + 0, QUARN_SHUFFLE(xy, zw, 0, 3, 0, 1));
            // Shifting by four bytes moves each lane up by one and fills with zero: 0 1 c 0, where
            // the last zero is the first corner's u.
            _mm_storeu_ps(f + 4, _mm_castsi128_ps(_mm_slli_si128(oneColorBits, 4)));
            _mm_storeu_ps(f + 8, QUARN_SHUFFLE(onePlus, yz, 0, 2, 2, 1));
            _mm_storeu_ps(f + 12, _mm_castsi128_ps(_mm_slli_si128(oneColorBits, 8)));
            _mm_storeu_ps(f + 16, QUARN_SHUFFLE(onePlus, xy, 0, 1, 1, 2));
            _mm_storeu_ps(f + 20, QUARN_SHUFFLE(zw, lastOne, 0, 1, 2, 3));
            // The two operands have no non-zero lane in common, so the OR merges them: c 1 0 from
            // colorOne and x-h, shifted to the top lane.
            _mm_storeu_ps(f + 24, _mm_or_ps(colorOne, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(xy), 12))));
            // Keeps y-h and z and clears the upper half, which drops the unused w and supplies the
            // first two zeros of the last normal.
            _mm_storeu_ps(f + 28, _mm_castsi128_ps(_mm_move_epi64(_mm_castps_si128(yz))));
            _mm_storeu_ps(f + 32, oneColor);
        }
    }
}
#undef QUARN_SHUFFLE
#endif

template<int Mode>
void WriteQuadsOfMode(const Particle* particles, size_t count, const ParticleQuadSettings& s, ParticleVertex* out)
{
    // Decided once per call instead of per particle. It also guarantees the non-zero frame count
    // FrameOf divides by.
    const bool sheet = s.frameCount > 0 && s.frames != nullptr;
#if defined(__SSE2__)
    // ParticlePlainLoopsOnly sends billboards through the general loop instead; the output is
    // meant to be identical either way.
    if (Mode == kParticleBillboard && !ParticlePlainLoopsOnly())
    {
        if (sheet)
            WriteUnturnedBillboards<true>(particles, count, s, out);
        else
            WriteUnturnedBillboards<false>(particles, count, s, out);
        return;
    }
#endif
    if (sheet)
        WriteQuadsOfMode<Mode, true>(particles, count, s, out);
    else
        WriteQuadsOfMode<Mode, false>(particles, count, s, out);
}
} // namespace

// The mode is resolved here, outside the loops. The caller provides room for four vertices per
// particle in out.
void WriteParticleQuads(const Particle* particles, size_t count, const ParticleQuadSettings& s, ParticleVertex* out)
{
    // Sorted billboards draw as billboards, vertical ones as horizontal ones
    // (with their own axes); modes past the last draw as billboards.
    switch (s.mode)
    {
    case kParticleForwardStretched:
        WriteQuadsOfMode<kParticleForwardStretched>(particles, count, s, out);
        break;
    case kParticleTrailingStretched:
        WriteQuadsOfMode<kParticleTrailingStretched>(particles, count, s, out);
        break;
    case kParticleHorizontalBillboard:
    case kParticleVerticalBillboard:
        WriteQuadsOfMode<kParticleHorizontalBillboard>(particles, count, s, out);
        break;
    default:
        WriteQuadsOfMode<kParticleBillboard>(particles, count, s, out);
        break;
    }
}

// Reorders the emitter's own array in place, so the next frame starts from this order and a system
// that changed little needs few swaps. Distant points have the smaller view z, so ascending depth
// is back to front. Particles of equal depth keep their order.
void SortParticlesBackToFront(ParticleArray& particles, const Matrix4x4f& m)
{
    const size_t count = particles.size();
    // One buffer serves every renderer, so two sorts must not run at the same time. Entries past
    // count are leftovers and are not read.
    std::vector<float>& depth = SortScratch();
    if (depth.size() < count)
        depth.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& p = particles[i].position;
        // The matrix's translation is left out: it would add the same amount to every depth and
        // not change the order.
        depth[i] = m[2] * p.x + m[6] * p.y + m[10] * p.z;
    }
    size_t i = 0;
    while (i + 1 < count)
    {
        if (depth[i] > depth[i + 1])
        {
            std::swap(depth[i], depth[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            // After a swap the particle moved forward is compared with its new predecessor; at the
            // front there is none, so the walk goes on at 1. Depths -2, -5, -9 become -5, -2, -9,
            // then -5, -9, -2, then -9, -5, -2.
            i = i > 0 ? i - 1 : 1;
        }
        else
            ++i;
    }
}

// ---- The component ----

ParticleRenderer::ParticleRenderer(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(kRendererParticle, allocator, mode)
    , m_StretchParticles(kParticleBillboard)
    , m_LengthScale(2.0f)
    , m_VelocityScale(0.0f)
    , m_MaxParticleSize(0.25f)
    , m_CameraVelocityScale(0.0f)
{
    // Stays hidden until a queued scene update finds particles.
    SetVisible(false);
}

IMPLEMENT_OBJECT_CLASS(ParticleRenderer)

void ParticleRenderer::SetDefaults()
{
    Super::SetDefaults();
    // The same values as in the constructor; keep the two in step. The frame table is not touched
    // here.
    m_StretchParticles = kParticleBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_CameraVelocityScale = 0.0f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::Awake(int mode)
{
    Super::Awake(mode);
    BuildUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, too, ends up as 0; the same goes for the cycles
    // below.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::BuildUVFrames()
{
    UVAnimation& uv = m_UVAnimation;
    // Both counts divide below, so neither may be less than 1.
    uv.xTile = std::max(uv.xTile, 1);
    uv.yTile = std::max(uv.yTile, 1);
    // A sheet past a million frames is not a sheet; its product would not
    // fit either.
    const long long frameCount = std::min<long long>(static_cast<long long>(uv.xTile) * uv.yTile, 1 << 20);
    m_UVFrames.clear();
    // An empty table is how a single frame is expressed: Render then passes no frames and the
    // whole texture is shown.
    if (frameCount == 1)
        return;
    m_UVFrames.resize(static_cast<size_t>(frameCount));
    const float width = 1.0f / static_cast<float>(uv.xTile);
    const float height = 1.0f / static_cast<float>(uv.yTile);
    for (int i = 0; i < static_cast<int>(frameCount); ++i)
    {
        // Frames run left to right from the top row, and since v grows upwards the first row has
        // the highest y. In a 4 by 2 sheet frame 5 is row 1, column 1: x = 0.25 and y = 0.5 - 0.5
        // = 0.
        const int row = i / uv.xTile;
        const int column = i - row * uv.xTile;
        m_UVFrames[static_cast<size_t>(i)] = Rectf(static_cast<float>(column) * width, (1.0f - height) - static_cast<float>(row) * height, width, height);
    }
}

// Looked up at each call and not cached; null without a game object or an emitter, which callers
// must check.
ParticleEmitter* ParticleRenderer::GetEmitter() const
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(gameObject->QueryComponentByClassID(ParticleEmitter::GetClassIDStatic())) : nullptr;
}

// The box is in the space the particles are simulated in, which worldSpace reports; GetBounds
// converts it if needed. On false neither output is set.
bool ParticleRenderer::GetParticleBounds(MinMaxAABB& box, bool& worldSpace)
{
    ParticleEmitter* emitter = GetEmitter();
    if (emitter == nullptr)
        return false;
    const EmitterInfo& info = emitter->GetInfo();
    box = info.bounds;
    worldSpace = info.useWorldSpace;
    // The emitter's bounds do not include the tails, so the far end of each one is added.
    if (m_StretchParticles == kParticleTrailingStretched)
    {
        for (const Particle& p : emitter->GetParticles())
        {
            const float speedSquared = SqrMagnitude(p.velocity);
            if (speedSquared > kMinSquaredLength)
                box.Encapsulate(p.position - p.velocity * (m_VelocityScale + m_LengthScale * p.size / std::sqrt(speedSquared)));
        }
    }
    // Allows for the largest particle turned to any angle: size 2 adds 1.414 on every side.
    const Vector3f grow = Vector3f::one * (info.maxParticleSize * kHalfDiagonal);
    box.m_Min -= grow;
    box.m_Max += grow;
    return true;
}

void ParticleRenderer::GetWorldAABB(AABB& result)
{
    GetBounds(true, result);
}

void ParticleRenderer::GetLocalAABB(AABB& result)
{
    GetBounds(false, result);
}

void ParticleRenderer::GetBounds(bool inWorld, AABB& result)
{
    MinMaxAABB box;
    bool worldSpace = true;
    if (!GetParticleBounds(box, worldSpace))
    {
        result = AABB();
        return;
    }
    result = MinMaxAABBToAABB(box);
    const Transform* transform = QueryComponent<Transform>();
    // The box is already in the wanted space, or there is no pose to convert it with.
    if (transform == nullptr || worldSpace == inWorld)
        return;
    // Only rotation and position are applied, in keeping with the matrix without scale that Render
    // uses for local systems.
    result = inWorld ? TransformAABBByPose(result, transform->GetRotation(), transform->GetPosition())
                     : InverseTransformAABBByPose(result, transform->GetRotation(), transform->GetPosition());
}

void ParticleRenderer::ApplyQueuedSceneUpdate()
{
    if (ParticleEmitter* emitter = GetEmitter())
    {
        // Visibility follows the particle count, and an empty system leaves its scene bounds as
        // they were.
        const bool hasParticles = !emitter->GetParticles().empty();
        SetVisible(hasParticles);
        if (hasParticles)
            RefreshSceneBounds();
    }
    // The emitter queues the renderer again in every step.
    SetQueuedForSceneUpdate(false);
    Super::ApplyQueuedSceneUpdate();
}

void ParticleRenderer::Render(int subsetIndex, const ChannelBindings& channels)
{
    (void)subsetIndex;
    ParticleEmitter* emitter = GetEmitter();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (emitter == nullptr || emitter->GetParticles().empty() || camera == nullptr || gGfxDevice == nullptr)
        return;
    // Not const, because the sorted mode reorders this array.
    ParticleArray& particles = emitter->GetParticles();
    const bool worldSpace = emitter->GetInfo().useWorldSpace;
    GfxDevice& device = *gGfxDevice;
    const Transform* transform = QueryComponent<Transform>();

    ParticleQuadSettings s;
    s.mode = m_StretchParticles;
    s.lengthScale = m_LengthScale;
    s.velocityScale = m_VelocityScale;
    s.cameraVelocityScale = m_CameraVelocityScale;
    if (s.mode == kParticleHorizontalBillboard)
    {
        // The quad lies in the XZ plane of the simulation space.
        s.axisU = Vector3f(0.0f, 0.0f, 1.0f);
        s.axisV = Vector3f(1.0f, 0.0f, 0.0f);
    }
    else if (s.mode == kParticleVerticalBillboard)
    {
        // The quad stands upright and turns about the y axis to the camera: a forward of (0, 0, 1)
        // gives V = (1, 0, 0). Looking straight up or down makes the cross product zero, hence
        // NormalizeSafe.
        Vector3f forward(0.0f, 0.0f, 1.0f);
        if (const Transform* cameraTransform = camera->QueryComponent<Transform>())
            forward = cameraTransform->TransformDirection(forward);
        s.axisU = Vector3f(0.0f, 1.0f, 0.0f);
        s.axisV = NormalizeSafe(Cross(s.axisU, forward));
    }

    const Matrix4x4f view(device.GetViewMatrix());
    s.cameraVelocity = camera->GetVelocity();
    if (worldSpace || transform == nullptr)
        s.matrix = view;
    else
    {
        // Local particles go to the world and then to the view in one matrix. The camera's
        // velocity is turned into local space as well, since it is subtracted from velocities held
        // there.
        const Matrix4x4f toWorld = transform->GetLocalToWorldMatrixNoScale();
        MultiplyMatrices4x4(&view, &toWorld, &s.matrix);
        s.cameraVelocity = transform->InverseTransformDirection(s.cameraVelocity);
    }

    ComputeParticleSizeLimit(camera->GetOrthographic(), camera->GetFarPlaneWorldWidth(), camera->GetFar(), m_MaxParticleSize, s.sizeLimitBase,
                             s.sizeLimitSlope);

    // Must come after the matrix is final, as the depths are taken from it, and before the quads
    // are written in array order.
    if (s.mode == kParticleSortedBillboard)
        SortParticlesBackToFront(particles, s.matrix);

    // Borrowed from the member table for the length of this call.
    s.frames = m_UVFrames.empty() ? nullptr : m_UVFrames.data();
    s.frameCount = static_cast<int>(m_UVFrames.size());
    s.cycles = m_UVAnimation.cycles;

    const int count = static_cast<int>(particles.size());
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    UInt16* indices = nullptr;
    // Four vertices per particle and no indices, as the chunk is drawn as quads. If no chunk is to
    // be had, nothing is drawn in this call.
    if (!vbo.GetChunk(kParticleChannelMask, 4 * count, 0, DynamicVBO::kQuads, &vertices, &indices))
        return;
    // The cast holds only while ParticleVertex matches the layout of kParticleChannelMask.
    WriteParticleQuads(particles.data(), particles.size(), s, static_cast<ParticleVertex*>(vertices));
    vbo.ReleaseChunk(4 * count, 0);

    // The vertices are in view space already.
    const Matrix4x4f savedView(device.GetViewMatrix());
    // The identity keeps the view from being applied twice. The old matrix is held as a copy and
    // put back after the draw for whatever is rendered next.
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    // Counted in triangles, two for each quad.
    vbo.DrawChunk(channels, 2 * count);
    device.SetViewMatrix(savedView.GetPtr());
}
