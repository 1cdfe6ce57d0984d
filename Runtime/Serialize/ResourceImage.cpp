/*
 * Opens a companion file in one of two ways: a streamed image records just path and length, any
 * other is read whole into shared memory.
 */
#include "Runtime/Serialize/ResourceImage.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

const char* const kResourceImageNames[kNbResourceImages] = { "gpuResourceImage", "resourceImage", "streamingResourceImage" };

ResourceImage::ResourceImage(const std::string& path, bool keepPathOnly)
{
    if (keepPathOnly)
    {
        m_Path = path;
        m_Streamed = std::make_shared<StreamedFile>();
        m_Streamed->path = path;
        m_Streamed->length = GetFileLength(path);
        return;
    }
    m_Size = GetFileLength(path);
    // At least one byte is allocated, so an empty file that reads successfully still has non-null
    // data, unlike a failed load.
    m_Data.reset(new UInt8[m_Size > 0 ? m_Size : 1]);
    if (!ReadFileBytes(path, m_Data.get(), m_Size))
    {
        LogDebugMessage("Resource image couldn't be loaded completely", 0, "Runtime/Serialize/CacheWrap", __LINE__, kError);
        // Bytes that did not all arrive are never handed out.
        m_Data.reset();
        m_Size = 0;
    }
}
