#pragma once
// Where mixed blocks go: the OpenAL device (one streaming source), a WAV file,
// or nowhere. Real-time outputs are driven by the system's output thread,
// which asks how many frames the output wants and hands them over block by
// block; the non-real-time ones take one block per System::update.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AudioKit
{

class Output
{
public:
    virtual ~Output() = default;

    virtual bool RealTime() const = 0;
    // Output thread only, around its loop.
    virtual void ThreadBegin() {}
    virtual void ThreadEnd() {}
    // Frames the output can take now (output thread; real-time outputs).
    virtual int FramesWanted() = 0;
    // One block of interleaved float frames.
    virtual void Submit(const float* frames, int count) = 0;
    // The device went away (any thread).
    virtual bool Lost() { return false; }
};

// Discards what it is given; in real time it wants frames at the mixer rate.
class NullOutput : public Output
{
public:
    NullOutput(bool realTime, int sampleRate) : m_RealTime(realTime), m_SampleRate(sampleRate) {}
    bool RealTime() const override { return m_RealTime; }
    void ThreadBegin() override;
    int FramesWanted() override;
    void Submit(const float*, int count) override { m_Taken += static_cast<uint64_t>(count); }

private:
    bool m_RealTime;
    int m_SampleRate;
    std::chrono::steady_clock::time_point m_Start;
    uint64_t m_Taken = 0;
};

// 32-bit float WAV; the header's sizes are written when the file is closed
// and state the frames that reached the file. A write that fails (a full
// disk) ends the file there: the header then states that shorter length, and
// nothing written after a gap can shift the rest of the render in time.
class WavOutput : public Output
{
public:
    WavOutput(bool realTime, int sampleRate, int channels) : m_Pacing(realTime, sampleRate), m_RealTime(realTime), m_SampleRate(sampleRate), m_Channels(channels) {}
    ~WavOutput() override;
    bool Open(const char* path);
    bool RealTime() const override { return m_RealTime; }
    void ThreadBegin() override { m_Pacing.ThreadBegin(); }
    int FramesWanted() override { return m_Pacing.FramesWanted(); }
    void Submit(const float* frames, int count) override;

private:
    bool WriteAt(const void* bytes, size_t count, uint64_t offset, size_t& written);
    bool WriteHeader(uint32_t dataBytes);

    NullOutput m_Pacing;
    bool m_RealTime;
    int m_SampleRate;
    int m_Channels;
    std::string m_Path;
    int m_File = -1;
    bool m_Failed = false;
    uint64_t m_DataBytes = 0;  // that reached the file
};

// The device path. Opening happens on the caller's thread; every AL call after
// it on the output thread, which makes the context its own.
class OpenAlOutput : public Output
{
public:
    OpenAlOutput(int sampleRate, int channels, int blockFrames, int bufferCount);
    ~OpenAlOutput() override;
    // name empty: the default device.
    bool Open(const std::string& name);
    bool RealTime() const override { return true; }
    void ThreadBegin() override;
    void ThreadEnd() override;
    int FramesWanted() override;
    void Submit(const float* frames, int count) override;
    bool Lost() override;

    // Whether this machine has anything OpenAL could play on: ALSA devices,
    // a sound server's socket, or OpenAL told by its own settings where to
    // play. Without any, OpenAL is not asked at all: probing for devices that
    // are not there has its backends print their complaints to the console.
    static bool DeviceMayExist();
    // The devices OpenAL lists; empty when it lists none.
    static std::vector<std::string> ListDevices();
    // Whether the default device can be opened at all.
    static bool DefaultDeviceOpens();

private:
    int m_SampleRate;
    int m_Channels;
    int m_BlockFrames;
    int m_BufferCount;
    void* m_Device = nullptr;   // ALCdevice
    void* m_Context = nullptr;  // ALCcontext
    bool m_ThreadContext = false;
    bool m_Float = false;
    unsigned m_Source = 0;
    std::vector<unsigned> m_Buffers;
    std::vector<unsigned> m_Free;
    std::vector<short> m_Convert;
    bool m_Ready = false;
    std::atomic<bool> m_SetupFailed{false};
};

} // namespace AudioKit
