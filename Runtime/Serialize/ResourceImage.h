#pragma once

// A companion data file of a serialized file, named by the file's path, a dot
// and one of the kResourceImageNames. A class may store one large array in it
// and reference it by offset and size instead of storing the elements.
//
// Lives as long as its serialized file; read-only after construction, so any
// thread may read it. Its bytes may live longer: an array that borrows them
// in place shares them (GetDataOwner).

#include "Runtime/Serialize/SerializeTypes.h"

#include <atomic>
#include <memory>
#include <string>

enum ResourceImageGroup
{
    kGPUResourceImage = 0,
    kResourceImage = 1,
    kStreamingResourceImage = 2,
    kNbResourceImages = 3,
};

extern const char* const kResourceImageNames[kNbResourceImages];

// The file of a streamed image, shared by what streams from it (an audio
// clip keeps it while it plays from the file, beyond the serialized file's
// life), so that a fault found in the file is named with it, once. Any thread.
struct StreamedFile
{
    std::string path;
    SInt64 length = 0; // as measured when its serialized file was opened
    std::atomic<bool> faultNamed { false };

    // True for the first caller only, the one to name the file's fault.
    bool TakeFaultToName() { return !faultNamed.exchange(true); }
};

class ResourceImage
{
public:
    // With keepPathOnly only the path is kept (a streamed image, read by its
    // user). Otherwise the whole file is loaded; a file that cannot be read
    // whole is reported and the image holds nothing.
    ResourceImage(const std::string& path, bool keepPathOnly);

    // Null for a streamed image or one that failed to load.
    const UInt8* GetData() const { return m_Data.get(); }
    UInt8* GetData() { return m_Data.get(); }
    int GetSize() const { return m_Size; }
    // Shares the bytes, so that what points into them stays valid after the
    // image (and its file) is gone. Null when GetData is.
    std::shared_ptr<const void> GetDataOwner() const { return m_Data; }
    // Set only for a streamed image.
    const std::string& GetPath() const { return m_Path; }
    const std::shared_ptr<StreamedFile>& GetStreamedFile() const { return m_Streamed; }

    // Whether [offset, offset + size) lies inside the loaded data.
    bool ContainsRange(SInt64 offset, SInt64 size) const
    {
        return m_Data != nullptr && offset >= 0 && size >= 0 && offset + size <= m_Size;
    }

private:
    std::shared_ptr<UInt8[]> m_Data;
    int m_Size = 0;
    std::string m_Path;
    std::shared_ptr<StreamedFile> m_Streamed;
};
