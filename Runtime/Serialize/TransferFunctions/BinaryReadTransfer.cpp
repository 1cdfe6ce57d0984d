/*
 * Sets up the reader's options and reads typeless data, which is a byte count followed by raw
 * bytes. TransferTypeless must come first to read the count; MapTypelessData or
 * TransferTypelessData can then consume that many bytes, aligning the stream afterwards.
 */
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"

BinaryReadTransfer::BinaryReadTransfer(int options, ResourceImage* const* resourceImages)
    : m_Flags(options)
    , m_Swap((options & kSwapEndianess) != 0)
{
    if (resourceImages != nullptr)
        std::copy(resourceImages, resourceImages + kNbResourceImages, m_ResourceImages);
}

void BinaryReadTransfer::TransferTypeless(SInt32& byteCount, const char*, int)
{
    TransferBasicData(byteCount);
    // The class sizes its buffer by this count before the bytes arrive.
    if (!m_Cache.CheckAvailable(byteCount, 1))
        byteCount = 0;
}

bool BinaryReadTransfer::MapTypelessData(int byteCount, int extra, MappedFileRange& mapping)
{
    if (!m_Cache.MapDirect(byteCount, extra, mapping))
        return false;
    m_Cache.Align();
    return true;
}

void BinaryReadTransfer::TransferTypelessData(int byteCount, void* data, int)
{
    if (byteCount <= 0)
        return;
    // Without a destination the bytes are still passed over, so the next field is read from the
    // right position.
    if (data != nullptr)
        m_Cache.ReadDirect(data, byteCount);
    else
        m_Cache.Skip(byteCount);
    m_Cache.Align();
}
