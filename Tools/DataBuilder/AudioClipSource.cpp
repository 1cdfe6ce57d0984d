#include "Tools/DataBuilder/AudioClipSource.h"

#include "External/AudioKit/AudioKit.h"
#include "Platform/Base/WholeFile.h"
#include "Runtime/Audio/AudioClip.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// A kit that mixes nowhere, only to open the sound once.
class SilentKit
{
public:
    SilentKit()
    {
        if (FMOD_System_Create(&m_System) != FMOD_OK)
        {
            m_System = nullptr;
            return;
        }
        m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        if (m_System->init(1, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
        {
            m_System->release();
            m_System = nullptr;
        }
    }
    ~SilentKit()
    {
        if (m_System != nullptr)
            m_System->release();
    }
    SilentKit(const SilentKit&) = delete;
    SilentKit& operator=(const SilentKit&) = delete;

    FMOD::System* Get() const { return m_System; }

private:
    FMOD::System* m_System = nullptr;
};
std::uint32_t Little32(const std::vector<UInt8>& bytes, size_t at)
{
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8) | (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 3]) << 24);
}

// A WAV file's chunk sizes against its length: the decoder trusts a data
// chunk's declared size, so a header claiming more than the file holds would
// play (and size the clip) by the claim. Empty when the sizes agree or the
// file is no WAV.
std::string CheckWavChunkSizes(const std::vector<UInt8>& bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return std::string();
    const std::uint64_t riffSize = Little32(bytes, 4);
    if (riffSize + 8 > bytes.size())
        return "its RIFF header says " + std::to_string(riffSize + 8) + " bytes, but the file has " + std::to_string(bytes.size());
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::uint64_t size = Little32(bytes, at + 4);
        const std::uint64_t available = bytes.size() - (at + 8);
        const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
        if (size > available)
            return "its \"" + id + "\" chunk says " + std::to_string(size) + " bytes, but only " + std::to_string(available) + " follow";
        if (id == "data")
            return std::string();
        at += 8 + static_cast<size_t>(size) + static_cast<size_t>(size & 1);
    }
    return "it has no \"data\" chunk";
}
} // namespace

bool FillAudioClipFromFile(AudioClip& clip, const std::string& path, std::string& error)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text);
    if (!read)
    {
        error = read.Describe(path);
        return false;
    }
    // The clip keeps its bytes in a vector of its own.
    std::vector<UInt8> bytes(text.begin(), text.end());
    std::string().swap(text);
    if (bytes.empty())
    {
        error = path + " is empty";
        return false;
    }

    const std::string disagreement = CheckWavChunkSizes(bytes);
    if (!disagreement.empty())
    {
        error = path + ": the WAV header disagrees with the data: " + disagreement;
        return false;
    }

    SilentKit kit;
    if (kit.Get() == nullptr)
    {
        error = "the audio kit could not start to read " + path;
        return false;
    }
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned int>(bytes.size());
    FMOD::Sound* sound = nullptr;
    // Opened as a stream: only the header is read.
    const FMOD_RESULT result =
        kit.Get()->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY | FMOD_CREATESTREAM | FMOD_2D, &info, &sound);
    if (result != FMOD_OK || sound == nullptr)
    {
        error = path + " is no sound the audio kit can play (" + FMOD_ErrorString(result) + ")";
        return false;
    }
    FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    sound->getFormat(&type, &format, nullptr, nullptr);
    sound->release();
    clip.SetType(type);
    clip.SetFormat(format);
    clip.SetAudioData(std::move(bytes));
    return true;
}
