/*
 * Runs the audio system: it creates and registers systems, owns their sounds, groups, DSPs and
 * reverbs, opens an output and drives the mixer into it. With a real-time output one thread mixes
 * blocks and another refills streams; otherwise each Update fills, mixes and submits one block
 * itself. The public FMOD::System methods at the end check their arguments and forward to
 * SystemImpl, mostly under the DSP lock. That lock guards the mixer and the settings, is taken
 * before the streams mutex, and must not be held while the output thread is joined.
 */
#include "External/AudioKit/Source/KitSystem.h"

#include "External/AudioKit/Source/Effects.h"
#include "External/AudioKit/Source/Reverb3D.h"
#include "External/AudioKit/Source/SoundImpl.h"
#include "External/AudioKit/Source/TestHook.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace AudioKit
{

namespace
{

// The slot number is the system's id, which channel handles carry. Writers take g_RegistryMutex;
// the slots are atomic so that FromId can read them without it.
std::atomic<SystemImpl*> g_Systems[kMaxSystems];
std::mutex g_RegistryMutex;
std::atomic<unsigned> g_DebugLevel{0};

constexpr std::chrono::seconds kDeviceCheckInterval{1};
constexpr std::chrono::milliseconds kStreamerInterval{5};

// Removes the pointer but does not delete the object. The order of the others is kept, and an item
// that is not in the list changes nothing.
template <class T>
void Erase(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class T>
void DeleteAll(std::vector<T*>& list)
{
    for (T* item : list)
        delete item;
    list.clear();
}

const char* OutputDriverName(FMOD_OUTPUTTYPE output)
{
    switch (output)
    {
    case FMOD_OUTPUTTYPE_WAVWRITER:
    case FMOD_OUTPUTTYPE_WAVWRITER_NRT: return "WAV file";
    default: return "No sound";
    }
}

} // namespace

// Prints nothing until FMOD_Debug_SetLevel has stored a level other than 0. The arguments follow
// printf rules and must match the format.
void KitWarning(const char* format, ...)
{
    if (g_DebugLevel.load() == 0)
        return;
    std::va_list args;
    va_start(args, format);
    std::fputs("Audio kit: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Handles and the registry

FMOD::Channel* EncodeChannel(unsigned systemId, unsigned index, uint32_t generation)
{
    // Layout from the top: bit 48 is a marker, bits 44 to 47 the system id, 12 to 43 the
    // generation, 0 to 11 the slot index. System 1, generation 3, index 5 gives 0x1100000003005.
    // Nothing is masked here, so an id above 15 or an index above 4095 would spill into the
    // neighbouring field.
    static_assert(sizeof(uintptr_t) == 8, "channel handles pack 49 bits into a pointer");
    const uintptr_t value = (uintptr_t{1} << 48) | (uintptr_t{systemId} << 44) | (uintptr_t{generation} << 12) | uintptr_t{index};
    return reinterpret_cast<FMOD::Channel*>(value);
}

// The inverse of EncodeChannel. It checks only the marker; whether the slot exists and the
// generation is still current is for the caller to test. On false the three results are left
// unwritten.
bool DecodeChannel(const FMOD::Channel* handle, unsigned& systemId, unsigned& index, uint32_t& generation)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    // Exactly 1 is required, so a null handle (0) and any value with bits above 48 are turned
    // down.
    if ((value >> 48) != 1)
        return false;
    systemId = static_cast<unsigned>((value >> 44) & 0xF);
    // The cast keeps the low 32 bits after the shift, which drops the system id and the marker
    // that sit above the generation.
    generation = static_cast<uint32_t>(value >> 12);
    index = static_cast<unsigned>(value & 0xFFF);
    return true;
}

// Takes no lock. The acquire load pairs with the release store in Register, so a caller that sees
// the pointer also sees the constructed object.
SystemImpl* SystemImpl::FromId(unsigned id)
{
    return id < kMaxSystems ? g_Systems[id].load(std::memory_order_acquire) : nullptr;
}

// Takes the lowest free id; ids come back into use after Unregister. The mutex covers both the
// search and the store, or two threads creating systems could pick the same slot. False means that
// every slot is taken, and system is then left as it was.
bool SystemImpl::Register(SystemImpl*& system)
{
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    for (unsigned id = 0; id < kMaxSystems; ++id)
    {
        if (!g_Systems[id].load())
        {
            system = new SystemImpl(id);
            g_Systems[id].store(system, std::memory_order_release);
            return true;
        }
    }
    return false;
}

// Only frees the slot; deleting the object is left to the caller.
void SystemImpl::Unregister()
{
    std::lock_guard<std::mutex> lock(g_RegistryMutex);
    g_Systems[m_Id].store(nullptr, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Owned objects

// The sound list changes only with the DSP lock and the streams mutex both
// held: the streamer walks it with the streams mutex alone.
void SystemImpl::AdoptSound(SoundImpl* sound)
{
    // DSP lock first, streams mutex second, as in DestroySound, PlaySound and Update. Taking them
    // the other way round anywhere could deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_DspLock);
    std::lock_guard<std::mutex> streams(m_StreamsMutex);
    m_Sounds.push_back(sound);
}

void SystemImpl::DestroySound(SoundImpl* sound)
{
    {
        // The channels stop and the sound leaves the list while the locks are held. After that
        // neither the mixer nor the streamer can reach it, and the delete can run without holding
        // up either.
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        m_Mixer.StopChannelsOf(sound);
        std::lock_guard<std::mutex> streams(m_StreamsMutex);
        Erase(m_Sounds, sound);
    }
    delete sound;
}

void SystemImpl::AdoptGroup(GroupImpl* group)
{
    std::lock_guard<std::recursive_mutex> lock(m_DspLock);
    m_Mixer.AddGroup(group);
    m_OwnedGroups.push_back(group);
}

// The group's DSPs outlive it: they belong to m_Dsps, so they are only unhooked here and can be
// attached elsewhere later. A request to destroy the master group is ignored, as that one belongs
// to the mixer.
void SystemImpl::DestroyGroup(GroupImpl* group)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        if (group == m_Mixer.Master())
            return;
        m_Mixer.RemoveGroup(group);
        for (DSPImpl* dsp : group->m_Dsps)
            dsp->m_Group = nullptr;
        group->m_Dsps.clear();
        Erase(m_OwnedGroups, group);
    }
    delete group;
}

void SystemImpl::DestroyDsp(DSPImpl* dsp)
{
    {
        // Detaching under the lock means that no mix is in the middle of this effect when it is
        // deleted below.
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        dsp->Detach();
        Erase(m_Dsps, dsp);
    }
    delete dsp;
}

void SystemImpl::DestroyReverb(ReverbImpl* reverb)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        m_Mixer.RemoveReverb(reverb);
        Erase(m_ReverbObjects, reverb);
    }
    delete reverb;
}

// ---------------------------------------------------------------------------
// Drivers and outputs

FMOD_RESULT SystemImpl::CountDrivers(int& count)
{
    std::lock_guard<std::recursive_mutex> lock(m_DspLock);
    if (!DeviceOutput())
    {
        // Outputs without a device present themselves as a single driver with index 0;
        // SelectDriver and getDriverInfo accept only that index for them.
        count = 1;
        return FMOD_OK;
    }
    // Renews the list that driver indices refer to, so an index from an earlier count may now mean
    // another device.
    m_DriverNames = OpenAlOutput::ListDevices();
    // A device that is listed but cannot be opened is no driver. While our own
    // output holds the device, a second open could fail for that reason alone.
    const bool holding = m_Initialized && m_Output && m_Output->RealTime() && !m_Output->Lost() &&
                         dynamic_cast<OpenAlOutput*>(m_Output.get()) != nullptr;
    // The holding test includes the cast because the NullOutput that replaces a lost device is
    // real time too, yet holds no device. When the trial open fails, the list is emptied and the
    // count becomes 0.
    if (!m_DriverNames.empty() && !holding && !OpenAlOutput::DefaultDeviceOpens())
    {
        KitWarning("the output device is listed but cannot be opened");
        m_DriverNames.clear();
    }
    count = static_cast<int>(m_DriverNames.size());
    return FMOD_OK;
}

// Needs an initialized mixer, whose rate, channel count and block size shape the output, and the
// DSP lock held by the caller. Answers null when the device does not open; the caller decides what
// to do then.
std::unique_ptr<Output> SystemImpl::OpenDevice(int driver)
{
    if (m_DriverNames.empty())
        m_DriverNames = OpenAlOutput::ListDevices();
    std::string name;
    // The name stays empty, meaning the default device, until SelectDriver has been called. An
    // index beyond the list also falls back to it, since the list may have shrunk after the choice
    // was made.
    if (m_DriverChosen && driver >= 0 && driver < static_cast<int>(m_DriverNames.size()))
        name = m_DriverNames[static_cast<size_t>(driver)];
    auto output = std::make_unique<OpenAlOutput>(m_Mixer.SampleRate(), m_Mixer.OutputChannels(), m_Mixer.BlockFrames(), m_BufferCount);
    if (!output->Open(name))
    {
        KitWarning("cannot open the output device '%s'", name.empty() ? "(default)" : name.c_str());
        return nullptr;
    }
    return output;
}

// Before init the choice is only stored, and Init passes it to OpenDevice. On a running system the
// output is exchanged at once, with the output thread stopped around the exchange.
FMOD_RESULT SystemImpl::SelectDriver(int driver)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        if (DeviceOutput())
        {
            if (m_DriverNames.empty())
                m_DriverNames = OpenAlOutput::ListDevices();
            if (driver < 0 || driver >= static_cast<int>(m_DriverNames.size()))
                return FMOD_ERR_INVALID_PARAM;
        }
        else if (driver != 0)
        {
            return FMOD_ERR_INVALID_PARAM;
        }
        m_Driver = driver;
        m_DriverChosen = true;
        if (!m_Initialized || !DeviceOutput())
            return FMOD_OK;
    }
    // Done with the lock released: the output thread takes the DSP lock for each block, so joining
    // it while holding the lock would wait forever. For the same reason the caller must not hold
    // the lock through lockDSP.
    StopOutputThread();
    FMOD_RESULT result = FMOD_OK;
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        // Closes the old device before the new one opens. The assignment below alone would open
        // first and close afterwards, with both alive for a moment.
        m_Output.reset();
        m_Output = OpenDevice(driver);
        if (!m_Output)
        {
            // Keep mixing in real time without sound, so clocks run and sounds end.
            m_Output = std::make_unique<NullOutput>(true, m_Mixer.SampleRate());
            // The error reports the failed open, but the system stays initialized and running on
            // the silent output, and a later call may pick another driver.
            result = FMOD_ERR_OUTPUT_INIT;
        }
    }
    StartOutputThread();
    return result;
}

// ---------------------------------------------------------------------------
// Life cycle

FMOD_RESULT SystemImpl::Init(int maxChannels, void* extraDriverData)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        if (m_Initialized)
            return FMOD_ERR_INITIALIZED;
        if (maxChannels < 1 || maxChannels > kMaxChannels)
            return FMOD_ERR_INVALID_PARAM;
        // Each speaker mode other than mono is mixed as stereo. getSoftwareFormat repeats this
        // rule for a system that is not yet running; keep the two in step.
        const int outputChannels = m_SpeakerMode == FMOD_SPEAKERMODE_MONO ? 1 : 2;
        const int block = static_cast<int>(m_BufferLength);
        if (!m_Mixer.Init(this, m_Id, m_SampleRate, outputChannels, block, maxChannels))
            return FMOD_ERR_INVALID_PARAM;

        std::unique_ptr<Output> output;
        switch (m_OutputType)
        {
        case FMOD_OUTPUTTYPE_NOSOUND:
        case FMOD_OUTPUTTYPE_NOSOUND_NRT:
            // The first argument says whether the output runs in real time. NOSOUND does and gets
            // threads; NOSOUND_NRT advances only when Update is called.
            output = std::make_unique<NullOutput>(m_OutputType == FMOD_OUTPUTTYPE_NOSOUND, m_SampleRate);
            break;
        case FMOD_OUTPUTTYPE_WAVWRITER:
        case FMOD_OUTPUTTYPE_WAVWRITER_NRT:
        {
            // For the WAV writers the extra driver data is the path of the file. A missing path is
            // the caller's error, while a file that cannot be opened ends as FMOD_ERR_OUTPUT_INIT
            // below.
            const char* path = static_cast<const char*>(extraDriverData);
            if (!path || !*path)
            {
                m_Mixer.Shutdown();
                return FMOD_ERR_INVALID_PARAM;
            }
            auto wav = std::make_unique<WavOutput>(m_OutputType == FMOD_OUTPUTTYPE_WAVWRITER, m_SampleRate, outputChannels);
            if (wav->Open(path))
                output = std::move(wav);
            else
                KitWarning("cannot write '%s'", path);
            break;
        }
        default:
            output = OpenDevice(m_Driver);
            break;
        }
        if (!output)
        {
            m_Mixer.Shutdown();
            return FMOD_ERR_OUTPUT_INIT;
        }
        // One float per frame and channel: a block of 1024 stereo frames needs 2048. The output
        // thread mixes into m_OutBuffer and Update into m_UpdateBuffer.
        const size_t blockSamples = static_cast<size_t>(block) * static_cast<size_t>(outputChannels);
        m_OutBuffer.assign(blockSamples, 0.0f);
        m_UpdateBuffer.assign(blockSamples, 0.0f);
        m_Output = std::move(output);
        m_Initialized = true;
        m_NextDeviceCheck = std::chrono::steady_clock::now() + kDeviceCheckInterval;
    }
    // Only a real-time output gets a streamer; for the others Update fills the streams itself. The
    // stop flag can be reset without its mutex because no streamer exists yet.
    if (m_Output->RealTime())
    {
        m_StreamStop = false;
        m_StreamThread = std::thread(&SystemImpl::StreamThreadMain, this);
    }
    StartOutputThread();
    return FMOD_OK;
}

// Stops the threads first, then the mixer, then deletes the objects, since each step uses what the
// next one removes. A system that is not running answers FMOD_OK, so release can call this in any
// state.
FMOD_RESULT SystemImpl::Close()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        if (!m_Initialized)
            return FMOD_OK;
    }
    StopOutputThread();
    if (m_StreamThread.joinable())
    {
        {
            // Setting the flag under the mutex keeps the streamer from testing it, missing the
            // notify and sleeping out its interval.
            std::lock_guard<std::mutex> wake(m_StreamWakeMutex);
            m_StreamStop = true;
        }
        m_StreamWake.notify_all();
        m_StreamThread.join();
    }
    std::lock_guard<std::recursive_mutex> lock(m_DspLock);
    // The mixer lets go before the objects it works on are deleted. The streamer has been joined,
    // so m_Sounds can be emptied without the streams mutex.
    m_Mixer.Shutdown();
    // Handles the host still holds to sounds, DSPs, reverbs and created groups are dead from here
    // on.
    DeleteAll(m_Sounds);
    DeleteAll(m_Dsps);
    DeleteAll(m_ReverbObjects);
    DeleteAll(m_OwnedGroups);
    m_Output.reset();
    m_Initialized = false;
    return FMOD_OK;
}

// Does nothing without a real-time output or when the thread already runs, so callers need not
// check either.
void SystemImpl::StartOutputThread()
{
    if (!m_Output || !m_Output->RealTime() || m_OutputThread.joinable())
        return;
    // Must come before the thread starts: a flag left over from the last stop would end its loop
    // at once.
    m_OutputStop = false;
    m_OutputThread = std::thread(&SystemImpl::OutputThreadMain, this);
}

void SystemImpl::StopOutputThread()
{
    if (!m_OutputThread.joinable())
        return;
    m_OutputStop = true;
    m_OutputThread.join();
}

void SystemImpl::OutputThreadMain()
{
    // Fetched once for the thread's whole life. Whoever replaces m_Output has to stop this thread
    // first, or it would go on using a deleted output.
    Output* output = m_Output.get();
    output->ThreadBegin();
    const int block = m_Mixer.BlockFrames();
    // A quarter of a block's duration, but at least 1 ms. 1024 frames at 48000 Hz last 21333 µs,
    // so the pause is 5333 µs; 64 frames would give 333 µs and are raised to 1000.
    const auto pause = std::chrono::microseconds(std::max<int64_t>(1000, int64_t{block} * 1000000 / m_Mixer.SampleRate() / 4));
    while (!m_OutputStop.load())
    {
        int wanted = output->FramesWanted();
        // Only whole blocks are mixed. With 2500 frames wanted and blocks of 1024, two are sent
        // and the remaining 452 wait for a later round. Testing the stop flag here too lets a stop
        // take effect between blocks.
        while (wanted >= block && !m_OutputStop.load())
        {
            {
                // Held for one block at a time so that API calls get their turn in between. Submit
                // runs outside the lock, so a slow output does not block them.
                std::lock_guard<std::recursive_mutex> lock(m_DspLock);
                m_Mixer.Mix(m_OutBuffer.data());
            }
            output->Submit(m_OutBuffer.data(), block);
            wanted -= block;
        }
        std::this_thread::sleep_for(pause);
    }
    output->ThreadEnd();
}

void SystemImpl::StreamThreadMain()
{
    std::unique_lock<std::mutex> wake(m_StreamWakeMutex);
    while (!m_StreamStop)
    {
        // Runs at least every 5 ms, or sooner when poked. The predicate makes a spurious wake-up
        // go back to waiting for the rest of the interval.
        m_StreamWake.wait_for(wake, kStreamerInterval, [this] { return m_StreamStop || m_StreamPoke; });
        if (m_StreamStop)
            break;
        // Cleared before pumping: a poke that arrives while the streams are being filled then
        // starts another round right away instead of being lost.
        m_StreamPoke = false;
        // Filling may take long, and with the mutex held WakeStreamer and Close would have to wait
        // for it.
        wake.unlock();
        PumpStreams();
        wake.lock();
    }
}

// The flag carries the request even when the streamer is busy and not waiting, in which case the
// notify alone would go unheard.
void SystemImpl::WakeStreamer()
{
    {
        std::lock_guard<std::mutex> wake(m_StreamWakeMutex);
        m_StreamPoke = true;
    }
    m_StreamWake.notify_one();
}

// Takes only the streams mutex, so the streamer can fill buffers while the output thread mixes.
// Update calls it with the DSP lock already held, which fits the lock order.
void SystemImpl::PumpStreams()
{
    std::lock_guard<std::mutex> streams(m_StreamsMutex);
    for (SoundImpl* sound : m_Sounds)
        if (sound->IsStream())
            sound->m_Stream->Fill();
}

// Polls at most once per second, however often Update runs, and answers true when the list differs
// from the last one known, in names or in order. The new list replaces the old one, so a change is
// told once and driver indices follow it.
bool SystemImpl::CheckDevice()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_NextDeviceCheck)
        return false;
    m_NextDeviceCheck = now + kDeviceCheckInterval;
    std::vector<std::string> names = OpenAlOutput::ListDevices();
    const bool changed = names != m_DriverNames;
    if (changed)
        m_DriverNames = std::move(names);
    return changed;
}

// Meant to be called regularly by the host. The work happens under the DSP lock; swapping a lost
// device and calling the host back come after it is released.
FMOD_RESULT SystemImpl::Update()
{
    bool tell = false;
    bool lost = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_DspLock);
        if (!m_Initialized)
            return FMOD_ERR_UNINITIALIZED;
        // Before the mix, so that a block mixed in this call already uses the current positions
        // and reverb.
        m_Mixer.Update3DAll();
        m_Mixer.UpdateReverbMorph();
        // Without real time no threads run, so each call advances the sound by exactly one block:
        // 1024 frames at 48000 Hz are about 21.3 ms of audio, whatever time has really passed.
        if (!m_Output->RealTime())
        {
            PumpStreams();
            m_Mixer.Mix(m_UpdateBuffer.data());
            m_Output->Submit(m_UpdateBuffer.data(), m_Mixer.BlockFrames());
        }
        if (DeviceOutput())
        {
            // Also after a loss, while mixing without sound: the list tells
            // when a device is back.
            const OpenAlOutput* device = dynamic_cast<OpenAlOutput*>(m_Output.get());
            // Null once a NullOutput has taken the device's place, so a loss is handled and
            // reported a single time.
            lost = device && m_Output->Lost();
            // CheckDevice stands first on purpose: with the operands swapped, a loss would skip it
            // and leave the driver list out of date when the host is told.
            tell = CheckDevice() || lost;
        }
    }
    if (lost)
    {
        KitWarning("the output device was lost; mixing goes on without sound");
        // Joined with the lock released, as in SelectDriver. The real-time NullOutput then keeps
        // the clock and the channels going until the host selects a driver.
        StopOutputThread();
        {
            std::lock_guard<std::recursive_mutex> lock(m_DspLock);
            m_Output = std::make_unique<NullOutput>(true, m_Mixer.SampleRate());
        }
        StartOutputThread();
    }
    // Called without the DSP lock and after the swap, so the host may answer with setDriver, which
    // has to join the output thread.
    if (tell && m_Callback)
        m_Callback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    return FMOD_OK;
}

// Picks a slot, starts the channel in it and, for a stream, rewinds the data. The DSP lock is held
// throughout, so the output thread cannot mix the channel before it is complete.
FMOD_RESULT SystemImpl::PlaySound(FMOD_CHANNELINDEX channelId, SoundImpl* sound, bool paused, FMOD::Channel** channel)
{
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(m_DspLock);
    if (!m_Initialized)
        return FMOD_ERR_UNINITIALIZED;
    int requested = -1;
    if (channelId == FMOD_CHANNEL_REUSE)
    {
        unsigned systemId, index;
        uint32_t generation;
        // A handle that is missing, malformed, from another system or beyond the slot count is no
        // error: requested stays -1 and the call acts like FMOD_CHANNEL_FREE.
        if (channel && *channel && DecodeChannel(*channel, systemId, index, generation) && systemId == m_Id &&
            index < static_cast<unsigned>(m_Mixer.SlotCount()))
        {
            requested = static_cast<int>(index);
            // The slot is freed only if the handle's generation is still current. With an outdated
            // handle the same index is requested, but whatever plays there now is left to
            // AllocateSlot.
            if (m_Mixer.Slot(index, generation))
                m_Mixer.FreeSlot(requested);  // the handle's own channel starts over
        }
    }
    else if (channelId >= 0)
    {
        if (channelId >= m_Mixer.SlotCount())
            return FMOD_ERR_INVALID_PARAM;
        requested = channelId;
        // A channel asked for by number is taken over whatever it is playing.
        m_Mixer.FreeSlot(requested);
    }
    else if (channelId != FMOD_CHANNEL_FREE)
    {
        return FMOD_ERR_INVALID_PARAM;
    }

    const int index = m_Mixer.AllocateSlot(requested, sound->m_DefaultPriority.load());
    if (index < 0)
        return FMOD_ERR_CHANNEL_ALLOC;
    m_Mixer.StartChannel(index, sound, paused);
    if (sound->IsStream())
    {
        // Keeps the streamer out while the stream is rewound. The loop flag is read from the slot,
        // so StartChannel has to come first.
        std::lock_guard<std::mutex> streams(m_StreamsMutex);
        const bool loop = (m_Mixer.SlotAt(index).mode & FMOD_LOOP_NORMAL) != 0;
        if (!sound->m_Stream->Restart(0, loop))
        {
            // Undoes StartChannel, or a channel would keep playing from a stream that could not be
            // rewound. The caller's handle variable is not written in this case.
            m_Mixer.FreeSlot(index);
            return FMOD_ERR_FILE_COULDNOTSEEK;
        }
    }
    if (channel)
        *channel = m_Mixer.HandleOf(index);
    return FMOD_OK;
}

} // namespace AudioKit

// ---------------------------------------------------------------------------
// Entry points and FMOD::System

using AudioKit::SystemImpl;

// One level for the whole process, shared by its systems. KitWarning only tells zero from nonzero.
FMOD_RESULT FMOD_Debug_SetLevel(FMOD_DEBUGLEVEL level)
{
    AudioKit::g_DebugLevel.store(level);
    return FMOD_OK;
}

// The new system is registered but not initialized: settings such as output, format and buffer
// size are made next, then init. On failure *system is not written.
FMOD_RESULT FMOD_System_Create(FMOD::System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    AUDIOKIT_TEST_HOOK("FMOD_System_Create", nullptr);
    SystemImpl* created = nullptr;
    if (!SystemImpl::Register(created))
        return FMOD_ERR_MEMORY;
    *system = created;
    return FMOD_OK;
}

namespace FMOD
{

namespace
{

using Lock = std::lock_guard<std::recursive_mutex>;

// Runs work(SystemImpl&) under the system's DSP lock and answers what it answers.
template <class F>
FMOD_RESULT WithSystem(System* system, F&& work)
{
    // The lock is recursive, so this also works for a host that holds it through lockDSP, and for
    // work that locks again.
    SystemImpl* self = SystemImpl::Of(system);
    Lock lock(self->DspLock());
    return work(*self);
}

// A setting init reads: refused once the system runs, then checked.
template <class F>
FMOD_RESULT SetBeforeInit(System* system, bool valid, F&& apply)
{
    return WithSystem(system, [&](SystemImpl& self) {
        // Tested before valid, so a running system answers FMOD_ERR_INITIALIZED even to a bad
        // value.
        if (self.Initialized())
            return FMOD_ERR_INITIALIZED;
        if (!valid)
            return FMOD_ERR_INVALID_PARAM;
        apply(self);
        return FMOD_OK;
    });
}

// A value the caller must ask for: a null out is refused.
template <class T, class F>
FMOD_RESULT GetRequired(System* system, T* out, F&& read)
{
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(system, [&](SystemImpl& self) {
        *out = read(self);
        return FMOD_OK;
    });
}

// An object of the running system, made by make(SystemImpl&, T*&); *out stays
// null when it fails.
template <class T, class F>
FMOD_RESULT CreateObject(System* system, T** out, F&& make)
{
    // The out pointer is cleared before anything else can fail, so the caller never mistakes an
    // old handle for a new object.
    if (!out)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    return WithSystem(system, [&](SystemImpl& self) {
        if (!self.Initialized())
            return FMOD_ERR_UNINITIALIZED;
        return make(self, *out);
    });
}

// Optional values: a null pointer leaves the value (or the caller's variable) as it is.
template <class T>
void Put(T* out, const std::type_identity_t<T>& value)
{
    // type_identity_t keeps the value out of type deduction: T comes from the pointer alone and
    // the value converts to it, so a plain constant such as 8000 fits any numeric target.
    if (out)
        *out = value;
}

template <class T>
void Take(T& value, const T* in)
{
    if (in)
        value = *in;
}

} // namespace

// Close ends the threads while the object is whole, and Unregister empties the slot before the
// delete, so FromId does not hand out a pointer to a deleted system. The handle is dead
// afterwards.
FMOD_RESULT System::release()
{
    SystemImpl* self = SystemImpl::Of(this);
    self->Close();
    self->Unregister();
    delete self;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    const bool valid = output >= FMOD_OUTPUTTYPE_AUTODETECT && output <= FMOD_OUTPUTTYPE_WAVWRITER_NRT;
    const int type = output;
    AUDIOKIT_TEST_HOOK("System::setOutput", &type);
    return SetBeforeInit(this, valid, [output](SystemImpl& self) {
        self.m_OutputType = output;
        // The names were listed for the former output type; an empty list makes the next
        // OpenDevice or SelectDriver ask again.
        self.m_DriverNames.clear();
    });
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    return GetRequired(this, output, [](const SystemImpl& self) { return self.m_OutputType; });
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (!numdrivers)
        return FMOD_ERR_INVALID_PARAM;
    // Stays -1, meaning not forced, unless the hook writes through the pointer. Any value from 0
    // up is then returned in place of the real count.
    int forced = -1;
    AUDIOKIT_TEST_HOOK("System::getNumDrivers", &forced);
    if (forced >= 0)
    {
        *numdrivers = forced;
        return FMOD_OK;
    }
    return SystemImpl::Of(this)->CountDrivers(*numdrivers);
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen)
{
    return WithSystem(this, [&](SystemImpl& self) {
        std::string text;
        if (self.DeviceOutput())
        {
            // Looks only at the list from the last enumeration and does not refresh it, so
            // getNumDrivers should come first; with an empty list each id is refused.
            if (id < 0 || id >= static_cast<int>(self.m_DriverNames.size()))
                return FMOD_ERR_INVALID_PARAM;
            text = self.m_DriverNames[static_cast<size_t>(id)];
        }
        else
        {
            if (id != 0)
                return FMOD_ERR_INVALID_PARAM;
            text = AudioKit::OutputDriverName(self.m_OutputType);
        }
        if (name && namelen > 0)
        {
            // Leaves room for the terminator: a 20-byte name with namelen 8 is cut to 7 bytes plus
            // the zero. A null name or a namelen of 0 copies nothing and still succeeds.
            const size_t n = std::min(text.size(), static_cast<size_t>(namelen - 1));
            std::memcpy(name, text.data(), n);
            name[n] = '\0';
        }
        return FMOD_OK;
    });
}

FMOD_RESULT System::getDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    AUDIOKIT_TEST_HOOK("System::getDriverCaps", &id);
    return WithSystem(this, [&](SystemImpl& self) {
        const int count = self.DeviceOutput() ? static_cast<int>(self.m_DriverNames.size()) : 1;
        if (id < 0 || id >= count)
            return FMOD_ERR_INVALID_PARAM;
        // The mixer resamples nothing on the way out: whatever rate it runs at,
        // OpenAL takes it; our outputs are stereo.
        Put(caps, FMOD_CAPS_NONE);
        // The same limits that setSoftwareFormat enforces; change them together.
        Put(minfrequency, 8000);
        Put(maxfrequency, 192000);
        Put(controlpanelspeakermode, FMOD_SPEAKERMODE_STEREO);
        return FMOD_OK;
    });
}

FMOD_RESULT System::setDriver(int driver)
{
    AUDIOKIT_TEST_HOOK("System::setDriver", &driver);
    // Goes around WithSystem, because SelectDriver must be free to release the lock before it
    // joins the output thread.
    return SystemImpl::Of(this)->SelectDriver(driver);
}

FMOD_RESULT System::getDriver(int* driver)
{
    return GetRequired(this, driver, [](const SystemImpl& self) { return self.m_Driver; });
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels)
{
    // The range covers the rate the mixer will run at. The channel count is stored as given, but
    // Init derives the real one from the speaker mode.
    const bool valid = samplerate >= 8000 && samplerate <= 192000 && numoutputchannels >= 0;
    AUDIOKIT_TEST_HOOK("System::setSoftwareFormat", &samplerate);
    return SetBeforeInit(this, valid, [&](SystemImpl& self) {
        self.m_SampleRate = samplerate;
        self.m_SoftwareFormat = format;
        self.m_OutputChannelSetting = numoutputchannels;
    });
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels)
{
    return WithSystem(this, [&](SystemImpl& self) {
        Put(samplerate, self.m_SampleRate);
        Put(format, self.m_SoftwareFormat);
        Put(numoutputchannels, self.Initialized() ? self.GetMixer().OutputChannels() : (self.m_SpeakerMode == FMOD_SPEAKERMODE_MONO ? 1 : 2));
        return FMOD_OK;
    });
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    // Limits the block to 16 through 16384 frames and the count to 2 through 16. The block length
    // applies to every output type, the count only to a device output.
    const bool valid = bufferlength >= 16 && bufferlength <= 16384 && numbuffers >= 2 && numbuffers <= 16;
    const unsigned int sizes[2] = { bufferlength, static_cast<unsigned int>(numbuffers) };
    AUDIOKIT_TEST_HOOK("System::setDSPBufferSize", sizes);
    return SetBeforeInit(this, valid, [&](SystemImpl& self) {
        self.m_BufferLength = bufferlength;
        self.m_BufferCount = numbuffers;
    });
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    return WithSystem(this, [&](SystemImpl& self) {
        Put(bufferlength, self.m_BufferLength);
        Put(numbuffers, self.m_BufferCount);
        return FMOD_OK;
    });
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM &&
                                filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES && filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES))
        return FMOD_ERR_INVALID_PARAM;
    const unsigned int sizes[2] = { filebuffersize, filebuffersizetype };
    AUDIOKIT_TEST_HOOK("System::setStreamBufferSize", sizes);
    // Size and unit are stored as a pair without conversion, and unlike the DSP buffer they may
    // change while the system runs.
    return WithSystem(this, [&](SystemImpl& self) {
        self.m_StreamFileBuffer = filebuffersize;
        self.m_StreamFileBufferUnit = filebuffersizetype;
        return FMOD_OK;
    });
}

FMOD_RESULT System::getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype)
{
    return WithSystem(this, [&](SystemImpl& self) {
        Put(filebuffersize, self.m_StreamFileBuffer);
        Put(filebuffersizetype, self.m_StreamFileBufferUnit);
        return FMOD_OK;
    });
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    const bool valid = speakermode >= FMOD_SPEAKERMODE_RAW && speakermode <= FMOD_SPEAKERMODE_PROLOGIC;
    const int mode = speakermode;
    AUDIOKIT_TEST_HOOK("System::setSpeakerMode", &mode);
    return SetBeforeInit(this, valid, [speakermode](SystemImpl& self) { self.m_SpeakerMode = speakermode; });
}

FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    return GetRequired(this, speakermode, [](const SystemImpl& self) { return self.m_SpeakerMode; });
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    AUDIOKIT_TEST_HOOK("System::setCallback", nullptr);
    // The callback may be changed at any time, and null switches it off, since Update tests it
    // before the call.
    return WithSystem(this, [callback](SystemImpl& self) {
        self.m_Callback = callback;
        return FMOD_OK;
    });
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    AUDIOKIT_TEST_HOOK("System::set3DRolloffCallback", nullptr);
    return WithSystem(this, [callback](SystemImpl& self) {
        self.GetMixer().m_RolloffCallback = callback;
        return FMOD_OK;
    });
}

// The flags parameter has no name because it is ignored.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS, void* extradriverdata)
{
    AUDIOKIT_TEST_HOOK("System::init", extradriverdata);
    return SystemImpl::Of(this)->Init(maxchannels, extradriverdata);
}

FMOD_RESULT System::close()
{
    return SystemImpl::Of(this)->Close();
}

FMOD_RESULT System::update()
{
    return SystemImpl::Of(this)->Update();
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    // Written as negated comparisons so that NaN is refused too: every comparison with NaN is
    // false. The distance factor must also be above zero.
    if (!(dopplerscale >= 0.0f) || !(distancefactor > 0.0f) || !(rolloffscale >= 0.0f))
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(this, [&](SystemImpl& self) {
        AudioKit::Mixer& mixer = self.GetMixer();
        // Doppler and rolloff scales above 10 are lowered to 10 without an error: 25 is stored as
        // 10, and get3DSettings returns 10.
        mixer.m_DopplerScale = std::min(dopplerscale, 10.0f);
        mixer.m_DistanceFactor = distancefactor;
        mixer.m_RolloffScale = std::min(rolloffscale, 10.0f);
        return FMOD_OK;
    });
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    return WithSystem(this, [&](SystemImpl& self) {
        const AudioKit::Mixer& mixer = self.GetMixer();
        Put(dopplerscale, mixer.m_DopplerScale);
        Put(distancefactor, mixer.m_DistanceFactor);
        Put(rolloffscale, mixer.m_RolloffScale);
        return FMOD_OK;
    });
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    // There is one listener, number 0. Each vector is optional, so a host can move the listener
    // without repeating its orientation.
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(this, [&](SystemImpl& self) {
        AudioKit::Listener& l = self.GetMixer().m_Listener;
        Take(l.pos, pos);
        Take(l.vel, vel);
        Take(l.forward, forward);
        Take(l.up, up);
        return FMOD_OK;
    });
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(this, [&](SystemImpl& self) {
        const AudioKit::Listener& l = self.GetMixer().m_Listener;
        Put(pos, l.pos);
        Put(vel, l.vel);
        Put(forward, l.forward);
        Put(up, l.up);
        return FMOD_OK;
    });
}

FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    if (!sound)
        return FMOD_ERR_INVALID_PARAM;
    AudioKit::SoundImpl* created = nullptr;
    // Called without CreateObject, so this layer does not hold the DSP lock while the sound is
    // made. On failure the caller gets null.
    const FMOD_RESULT result = AudioKit::CreateSound(*SystemImpl::Of(this), name_or_data, mode, exinfo, created);
    *sound = result == FMOD_OK ? created : nullptr;
    return result;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    return CreateObject(this, dsp, [type](SystemImpl& self, DSP*& out) {
        // The effect's buffers are sized for the mixer's rate and channel count, which is why the
        // system has to be running first.
        std::unique_ptr<AudioKit::Effect> effect = AudioKit::CreateEffect(type, self.GetMixer().SampleRate(), self.GetMixer().OutputChannels());
        if (!effect)
            return FMOD_ERR_UNSUPPORTED;
        auto* created = new AudioKit::DSPImpl(&self, type, std::move(effect));
        // From here the system owns the object, until DestroyDsp or Close deletes it. It belongs
        // to no group yet.
        self.m_Dsps.push_back(created);
        out = created;
        return FMOD_OK;
    });
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (channelgroup)
        *channelgroup = nullptr;
    AUDIOKIT_TEST_HOOK("System::createChannelGroup", name);
    return CreateObject(this, channelgroup, [name](SystemImpl& self, ChannelGroup*& out) {
        auto* group = new AudioKit::GroupImpl(&self, name);
        // Locks the DSP lock a second time on this thread, which works only because the mutex is
        // recursive.
        self.AdoptGroup(group);
        out = group;
        return FMOD_OK;
    });
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    AUDIOKIT_TEST_HOOK("System::createReverb", nullptr);
    return CreateObject(this, reverb, [](SystemImpl& self, Reverb*& out) {
        auto* created = new AudioKit::ReverbImpl(&self);
        // Entered in two places, the mixer's list for processing and m_ReverbObjects for
        // ownership; DestroyReverb has to take it out of both.
        self.GetMixer().AddReverb(created);
        self.m_ReverbObjects.push_back(created);
        out = created;
        return FMOD_OK;
    });
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    // The cast does not check the type, so the sound must be one made by createSound. Null stays
    // null and is refused by PlaySound.
    return SystemImpl::Of(this)->PlaySound(channelid, static_cast<AudioKit::SoundImpl*>(sound), paused, channel);
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    AUDIOKIT_TEST_HOOK("System::getMasterChannelGroup", nullptr);
    return WithSystem(this, [channelgroup](SystemImpl& self) {
        if (!self.Initialized())
            return FMOD_ERR_UNINITIALIZED;
        *channelgroup = self.GetMixer().Master();
        return FMOD_OK;
    });
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    // Answers 0 rather than an error when the system is not running.
    return GetRequired(this, channels, [](SystemImpl& self) { return self.Initialized() ? self.GetMixer().PlayingCount() : 0; });
}

// Holds up mixing until unlockDSP, so several changes land in the same block. Calls nest, and each
// needs its own unlock on the same thread. Do not call close, setDriver or update in between: they
// may join the output thread, which could be waiting for this very lock.
FMOD_RESULT System::lockDSP()
{
    SystemImpl::Of(this)->DspLock().lock();
    return FMOD_OK;
}

FMOD_RESULT System::unlockDSP()
{
    SystemImpl::Of(this)->DspLock().unlock();
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    if (!hi || !lo)
        return FMOD_ERR_INVALID_PARAM;
    return WithSystem(this, [&](SystemImpl& self) {
        // Read once under the lock so that both halves belong to the same moment. A clock of
        // 4294967301 comes back as hi 1 and lo 5.
        const uint64_t clock = self.GetMixer().Clock();
        *hi = static_cast<unsigned int>(clock >> 32);
        *lo = static_cast<unsigned int>(clock);
        return FMOD_OK;
    });
}

FMOD_RESULT System::setDSPClock(unsigned int hi, unsigned int lo)
{
    return WithSystem(this, [&](SystemImpl& self) {
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined. hi 1 and lo
        // 5 give 4294967301.
        self.GetMixer().SetClock((uint64_t{hi} << 32) | lo);
        return FMOD_OK;
    });
}

} // namespace FMOD
