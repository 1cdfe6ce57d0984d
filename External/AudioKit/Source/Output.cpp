/*
 * Turns mixed blocks of interleaved float frames into output in three ways: counted against a
 * clock and dropped, written to a float WAV file, or queued on an OpenAL source. FramesWanted
 * tells how many frames an output can take now and Submit hands them over. The OpenAL output needs
 * a fixed order of calls: Open, then ThreadBegin on the thread that will submit, then FramesWanted
 * and Submit, then ThreadEnd on that same thread before destruction. The WAV file's sizes are
 * known only at the end, so its destructor rewrites the header.
 */
#include "External/AudioKit/Source/Output.h"

#include "External/AudioKit/Source/KitSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace AudioKit
{

// ---------------------------------------------------------------------------
// NullOutput

void NullOutput::ThreadBegin()
{
    m_Start = std::chrono::steady_clock::now();
    m_Taken = 0;
}

// Frames due since ThreadBegin minus those already taken. At 48000 Hz, 0.5 s after the start 24000
// are due; with 23552 taken the answer is 448.
int NullOutput::FramesWanted()
{
    // Without real-time pacing there is no limit here, so the caller decides how much to mix.
    if (!m_RealTime)
        return INT_MAX;
    const auto elapsed = std::chrono::steady_clock::now() - m_Start;
    const uint64_t due = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()) * static_cast<uint64_t>(m_SampleRate) / 1000000u;
    // Both counts are unsigned, so this test must come before the subtraction, which would
    // otherwise wrap to a huge number. The skipped part of a stall is booked as taken: after 3 s
    // at 48000 Hz with nothing taken, m_Taken becomes 96000 and 48000 frames are asked for.
    if (due <= m_Taken)
        return 0;
    // After a stall (a debugger, a suspended process) catch up at most one
    // second rather than mixing the whole gap at once.
    if (due - m_Taken > static_cast<uint64_t>(m_SampleRate))
        m_Taken = due - static_cast<uint64_t>(m_SampleRate);
    return static_cast<int>(due - m_Taken);
}

// ---------------------------------------------------------------------------
// WavOutput

namespace
{

// Writes byte by byte, low byte first, as RIFF fields require whatever the host's byte order.
void Put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// 12 bytes of RIFF and WAVE tags, 26 for the fmt chunk, 12 for fact and 8 for the data chunk's
// head. Samples start at this offset, so it must match the layout in WriteHeader.
constexpr int kWavHeaderBytes = 58;

} // namespace

bool WavOutput::Open(const char* path)
{
    if (!path || !*path)
        return false;
    m_File = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_File < 0)
        return false;
    m_Path = path;
    // A file that cannot even take its header is no output at all.
    if (!WriteHeader(0))
    {
        ::close(m_File);
        // Tells the destructor that there is no file left to finish.
        m_File = -1;
        return false;
    }
    return true;
}

// Positioned writes let the header be rewritten without disturbing where samples go. On failure,
// written still holds the bytes that got through, which Submit relies on.
bool WavOutput::WriteAt(const void* bytes, size_t count, uint64_t offset, size_t& written)
{
    written = 0;
    const char* from = static_cast<const char*>(bytes);
    while (written < count)
    {
        const ssize_t n = ::pwrite(m_File, from + written, count - written, static_cast<off_t>(offset + written));
        // A signal may interrupt the call before anything is written; that is retried, not
        // reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Needs a nonzero channel count, since it divides by the frame size. One second of stereo at 48000
// Hz is 384000 data bytes: the RIFF size becomes 384050 and the fact chunk states 48000 frames.
bool WavOutput::WriteHeader(uint32_t dataBytes)
{
    const uint32_t frameBytes = static_cast<uint32_t>(m_Channels) * 4u;
    unsigned char h[kWavHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, kWavHeaderBytes - 8 + dataBytes);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Put32(h + 16, 18);
    Put16(h + 20, 3);  // IEEE float
    Put16(h + 22, static_cast<uint16_t>(m_Channels));
    Put32(h + 24, static_cast<uint32_t>(m_SampleRate));
    Put32(h + 28, static_cast<uint32_t>(m_SampleRate) * frameBytes);
    Put16(h + 32, static_cast<uint16_t>(frameBytes));
    Put16(h + 34, 32);
    Put16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    Put32(h + 42, 4);
    Put32(h + 46, dataBytes / frameBytes);
    std::memcpy(h + 50, "data", 4);
    Put32(h + 54, dataBytes);
    size_t written = 0;
    return WriteAt(h, sizeof h, 0, written);
}

void WavOutput::Submit(const float* frames, int count)
{
    // Comes before the file checks so that pacing goes on after the file has failed.
    m_Pacing.Submit(frames, count);
    if (m_File < 0 || m_Failed)
        return;
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_Channels) * 4u;
    // Little-endian floats, as the machines we build for store them.
    size_t written = 0;
    if (!WriteAt(frames, bytes, kWavHeaderBytes + m_DataBytes, written))
    {
        // Saved at once, because later calls may overwrite errno.
        const int error = errno;
        m_Failed = true;
        const double seconds = static_cast<double>((m_DataBytes + written) / (static_cast<uint64_t>(m_Channels) * 4u)) / m_SampleRate;
        KitWarning("cannot write '%s' (%s): the file ends %.3f s into the render", m_Path.c_str(), std::strerror(error), seconds);
    }
    // Counts a partial write too, so the destructor can see and cut off a broken frame.
    m_DataBytes += written;
}

WavOutput::~WavOutput()
{
    if (m_File < 0)
        return;
    // A write cut short in the middle of a frame leaves part of it behind.
    const uint64_t frameBytes = static_cast<uint64_t>(m_Channels) * 4u;
    // With stereo frames of 8 bytes, 20 data bytes give 16 whole ones, and the file is cut to 74
    // bytes including the header.
    const uint64_t whole = m_DataBytes - m_DataBytes % frameBytes;
    if (whole != m_DataBytes && ::ftruncate(m_File, static_cast<off_t>(kWavHeaderBytes + whole)) != 0)
        KitWarning("cannot trim '%s' (%s)", m_Path.c_str(), std::strerror(errno));
    // A RIFF size field holds 32 bits: a longer render keeps its samples but
    // states the largest size that fits.
    if (!WriteHeader(static_cast<uint32_t>(std::min<uint64_t>(whole, 0xFFFFFFFFu - kWavHeaderBytes))))
        KitWarning("cannot write the header of '%s' (%s)", m_Path.c_str(), std::strerror(errno));
    ::close(m_File);
}

// ---------------------------------------------------------------------------
// OpenAlOutput

namespace
{

typedef ALCboolean(ALC_APIENTRY* SetThreadContextFn)(ALCcontext* context);

// Null when the device lacks the extension; callers then use the process-wide current context
// instead.
SetThreadContextFn ThreadContextFunction(ALCdevice* device)
{
    if (!alcIsExtensionPresent(device, "ALC_EXT_thread_local_context"))
        return nullptr;
    return reinterpret_cast<SetThreadContextFn>(alcGetProcAddress(device, "alcSetThreadContext"));
}

} // namespace

OpenAlOutput::OpenAlOutput(int sampleRate, int channels, int blockFrames, int bufferCount)
    : m_SampleRate(sampleRate), m_Channels(channels), m_BlockFrames(blockFrames), m_BufferCount(bufferCount)
{
}

// The context goes first because OpenAL refuses to close a device that still has one.
OpenAlOutput::~OpenAlOutput()
{
    if (m_Context)
        alcDestroyContext(static_cast<ALCcontext*>(m_Context));
    if (m_Device)
        alcCloseDevice(static_cast<ALCdevice*>(m_Device));
}

// A cheap look for signs of a sound system, made before any OpenAL call. True only means that
// opening is worth trying. An environment variable counts even when set to nothing.
bool OpenAlOutput::DeviceMayExist()
{
    if (std::getenv("ALSOFT_DRIVERS") || std::getenv("ALSOFT_CONF") || std::getenv("PULSE_SERVER"))
        return true;
    std::error_code error;
    if (std::filesystem::is_directory("/dev/snd", error))
        return true;
    std::vector<std::filesystem::path> sockets = {"/run/pulse/native", "/run/user/" + std::to_string(::getuid()) + "/pulse/native"};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
    {
        sockets.push_back(std::filesystem::path(runtime) / "pulse" / "native");
        sockets.push_back(std::filesystem::path(runtime) / "pipewire-0");
    }
    for (const std::filesystem::path& socket : sockets)
    {
        if (std::filesystem::exists(socket, error))
            return true;
    }
    return false;
}

std::vector<std::string> OpenAlOutput::ListDevices()
{
    std::vector<std::string> names;
    if (!DeviceMayExist())
        return names;
    const ALCenum which = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER;
    const char* list = alcGetString(nullptr, which);
    // The list is a run of null-terminated names closed by an empty one, so each step skips a name
    // and its terminator.
    while (list && *list)
    {
        names.emplace_back(list);
        list += std::strlen(list) + 1;
    }
    return names;
}

bool OpenAlOutput::DefaultDeviceOpens()
{
    if (!DeviceMayExist())
        return false;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return false;
    alcCloseDevice(device);
    return true;
}

bool OpenAlOutput::Open(const std::string& name)
{
    if (!DeviceMayExist())
        return false;
    ALCdevice* device = alcOpenDevice(name.empty() ? nullptr : name.c_str());
    if (!device)
        return false;
    const ALCint attributes[] = {ALC_FREQUENCY, m_SampleRate, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context)
    {
        alcCloseDevice(device);
        return false;
    }
    // Stored only once both exist, so a failed Open leaves the destructor nothing to release.
    m_Device = device;
    m_Context = context;
    m_ThreadContext = ThreadContextFunction(device) != nullptr;
    return true;
}

void OpenAlOutput::ThreadBegin()
{
    ALCdevice* device = static_cast<ALCdevice*>(m_Device);
    ALCcontext* context = static_cast<ALCcontext*>(m_Context);
    if (SetThreadContextFn setThreadContext = ThreadContextFunction(device))
        setThreadContext(context);
    else
        alcMakeContextCurrent(context);

    // Clears any earlier error, so the check below judges only this setup.
    alGetError();
    alGenSources(1, &m_Source);
    m_Buffers.resize(static_cast<size_t>(m_BufferCount));
    alGenBuffers(m_BufferCount, m_Buffers.data());
    m_Free = m_Buffers;
    m_Free.reserve(m_Buffers.size());
    m_Float = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
    // Holds one block, so Submit must not be given more than m_BlockFrames frames when it converts
    // to 16 bits.
    m_Convert.assign(static_cast<size_t>(m_BlockFrames) * static_cast<size_t>(m_Channels), 0);
    m_Ready = alGetError() == AL_NO_ERROR;
    m_SetupFailed = !m_Ready;
}

void OpenAlOutput::ThreadEnd()
{
    if (m_Source)
    {
        alSourceStop(m_Source);
        // Detaches the queued buffers; OpenAL will not delete a buffer still attached to a source.
        // The context is released last because these calls need it current.
        alSourcei(m_Source, AL_BUFFER, 0);
        alDeleteSources(1, &m_Source);
        m_Source = 0;
    }
    if (!m_Buffers.empty())
        alDeleteBuffers(static_cast<ALsizei>(m_Buffers.size()), m_Buffers.data());
    m_Buffers.clear();
    m_Free.clear();
    m_Ready = false;
    ALCdevice* device = static_cast<ALCdevice*>(m_Device);
    if (SetThreadContextFn setThreadContext = ThreadContextFunction(device))
        setThreadContext(nullptr);
    else
        alcMakeContextCurrent(nullptr);
}

// Takes back the buffers that have finished playing and asks for one block per free buffer: three
// free buffers of 1024 frames give 3072. Right after ThreadBegin all are free, so the whole queue
// gets filled.
int OpenAlOutput::FramesWanted()
{
    if (!m_Ready)
        return 0;
    ALint processed = 0;
    alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_Source, 1, &buffer);
        m_Free.push_back(buffer);  // capacity reserved for every buffer
    }
    return static_cast<int>(m_Free.size()) * m_BlockFrames;
}

// Uses up one free buffer per call whatever the count, and drops the frames when none is free.
void OpenAlOutput::Submit(const float* frames, int count)
{
    if (!m_Ready || m_Free.empty())
        return;
    const ALuint buffer = m_Free.back();
    m_Free.pop_back();
    const size_t samples = static_cast<size_t>(count) * static_cast<size_t>(m_Channels);
    if (m_Float)
    {
        const ALenum format = m_Channels == 2 ? AL_FORMAT_STEREO_FLOAT32 : AL_FORMAT_MONO_FLOAT32;
        alBufferData(buffer, format, frames, static_cast<ALsizei>(samples * sizeof(float)), m_SampleRate);
    }
    else
    {
        // Clamping keeps loud samples from overflowing a short: 1.5 becomes 32767 and -1.5 becomes
        // -32767.
        for (size_t i = 0; i < samples; ++i)
            m_Convert[i] = static_cast<short>(std::lrint(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f));
        const ALenum format = m_Channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        alBufferData(buffer, format, m_Convert.data(), static_cast<ALsizei>(samples * sizeof(short)), m_SampleRate);
    }
    alSourceQueueBuffers(m_Source, 1, &buffer);
    ALint state = 0;
    // Checked first because playing a source that is already playing would restart it from the
    // beginning of its queue.
    alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(m_Source);  // the first block, or after running dry
}

// A failed ThreadBegin counts as lost. Without the disconnect extension an unplugged device cannot
// be noticed here, so the answer is then false.
bool OpenAlOutput::Lost()
{
    ALCdevice* device = static_cast<ALCdevice*>(m_Device);
    if (!device || m_SetupFailed)
        return true;
    if (!alcIsExtensionPresent(device, "ALC_EXT_disconnect"))
        return false;
    ALCint connected = 1;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected == 0;
}

} // namespace AudioKit
