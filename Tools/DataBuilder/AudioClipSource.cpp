#include "Tools/DataBuilder/AudioClipSource.h"

#include "External/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"

#include <fstream>
#include <iterator>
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
} // namespace

bool FillAudioClipFromFile(AudioClip& clip, const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read " + path;
        return false;
    }
    std::vector<UInt8> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        error = path + " is empty";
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
