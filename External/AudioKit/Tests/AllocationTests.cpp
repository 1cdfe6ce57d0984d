// A steady mix allocates nothing: the whole mixing path (samples in 2D and 3D,
// nested groups, every effect, the placed reverb, the rolloff callback) runs
// under a counting operator new. Sanitizer builds bring their own operator new
// (which libraries then mix with ours), so there the test does not run.

#include "External/AudioKit/Tests/KitTestSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{

// Raised only around the measured updates, so what the setup and the assertions allocate is not
// counted. Both variables are atomic because operator new can be called from any thread.
std::atomic<bool> g_Counting{false};
std::atomic<long> g_Allocations{0};

// Shared by both operator new forms. Unused in sanitizer builds, where those are compiled out,
// hence maybe_unused.
[[maybe_unused]] void* Allocate(std::size_t size)
{
    if (g_Counting.load(std::memory_order_relaxed))
        g_Allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, so an empty request asks for one byte; null then means only that
    // memory ran out.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The same gain at any distance: the test needs the callback to be called, not a realistic curve.
float HalfGain(FMOD::Channel*, float) { return 0.5f; }

} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARN_COUNT_ALLOCATIONS 0
#else
#define QUARN_COUNT_ALLOCATIONS 1
// These replace the global operators for the whole test program, not just this file. The memory
// comes from malloc, so the matching deletes must use free.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The deletes stay calls: inlined, the compiler would see free() take what
// a new-expression returned and warn at every test's construction.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

TEST(Allocation, ASteadyMixAllocatesNothing)
{
    if (!QUARN_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "the sanitizer's operator new is in charge";
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
    // With the non-real-time output the mixing is driven by update(), so the counted loop below
    // decides exactly how much is mixed. Output and buffer size must be set before init.
    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT), FMOD_OK);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    ASSERT_EQ(system->set3DRolloffCallback(HalfGain), FMOD_OK);

    FMOD::ChannelGroup *wet = nullptr, *dry = nullptr;
    ASSERT_EQ(system->createChannelGroup("wet", &wet), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup("dry", &dry), FMOD_OK);
    // dry feeds into wet, so channels in dry pass through both groups and through wet's effects as
    // well.
    ASSERT_EQ(wet->addGroup(dry), FMOD_OK);
    for (FMOD_DSP_TYPE type : {FMOD_DSP_TYPE_LOWPASS, FMOD_DSP_TYPE_HIGHPASS, FMOD_DSP_TYPE_ECHO, FMOD_DSP_TYPE_DISTORTION,
                               FMOD_DSP_TYPE_CHORUS, FMOD_DSP_TYPE_SFXREVERB})
    {
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(system->createDSPByType(type, &dsp), FMOD_OK);
        ASSERT_EQ(wet->addDSP(dsp, nullptr), FMOD_OK);
    }
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(system->createReverb(&reverb), FMOD_OK);
    const FMOD_REVERB_PROPERTIES hall = FMOD_PRESET_CONCERTHALL;
    ASSERT_EQ(reverb->setProperties(&hall), FMOD_OK);
    const FMOD_VECTOR origin{0.0f, 0.0f, 0.0f};
    ASSERT_EQ(reverb->set3DAttributes(&origin, 5.0f, 50.0f), FMOD_OK);

    // 10000 frames are fewer than the 50 x 512 = 25600 mixed while counting, so the loops also
    // wrap inside the counted window.
    const std::vector<float> mono = KitTest::Sine(440.0, 0.3, 44100, 10000);
    const std::vector<float> stereo = KitTest::Sine(330.0, 0.3, 44100, 10000, 2);
    FMOD_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.defaultfrequency = 44100;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD::Sound* sounds[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<float>& pcm = i ? stereo : mono;
        info.numchannels = i + 1;
        // Length is in bytes: the mono sound's 10000 floats make 40000.
        info.length = static_cast<unsigned>(pcm.size() * sizeof(float));
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                      FMOD_OPENMEMORY | FMOD_OPENRAW | FMOD_LOOP_NORMAL | FMOD_3D | FMOD_3D_CUSTOMROLLOFF, &info, &sounds[i]),
                  FMOD_OK);
    }
    for (int i = 0; i < 8; ++i)
    {
        FMOD::Channel* channel = nullptr;
        // Started paused, so position, spread and group are in place before the first block is
        // mixed.
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sounds[i % 2], true, &channel), FMOD_OK);
        const FMOD_VECTOR pos{float(i) - 4.0f, 0.0f, 2.0f};
        const FMOD_VECTOR vel{1.0f, 0.0f, float(i)};
        ASSERT_EQ(channel->set3DAttributes(&pos, &vel), FMOD_OK);
        ASSERT_EQ(channel->set3DSpread(90.0f), FMOD_OK);
        ASSERT_EQ(channel->setChannelGroup(i % 3 == 0 ? dry : wet), FMOD_OK);
        // Channel 5 plays the stereo sound and goes to wet; switching it to 2D puts the 2D path
        // into the same mix as the 3D one.
        if (i == 5)
        {
            ASSERT_EQ(channel->setMode(FMOD_2D), FMOD_OK);
        }
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    }
    // One update outside the count, so that work done only on the first mix after the setup does
    // not show up as a steady cost.
    ASSERT_EQ(system->update(), FMOD_OK);

    g_Allocations = 0;
    g_Counting = true;
    // No assertion runs in this loop, and counting stops before the check, because a failure
    // message would itself allocate.
    for (int i = 0; i < 50; ++i)
        system->update();
    g_Counting = false;
    EXPECT_EQ(g_Allocations.load(), 0);
    system->release();
}
