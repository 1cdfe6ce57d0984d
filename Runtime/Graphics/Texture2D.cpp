/*
 * Keeps a texture's pixels in one memory block, image after image with the mip chain inside each,
 * and turns them into device textures. InitTexture, or CheckImageLayout and then
 * AllocateImageData, prepares the buffer. Awake, Apply and the queue that ThreadAwake fills and
 * ProcessPendingUploads empties lead to UploadTexture. A power-of-two texture fills one device
 * texture; another size fills a scaled and a padded one, and GetTextureID then answers the padded
 * one. Uploading an unreadable texture frees its memory copy, after which pixel access fails and a
 * reload reads the file again.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CameraView.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

namespace
{
// The largest width or height accepted, by InitTexture and by CheckImageLayout.
const int kMaxTextureDimension = 10000;
// Above this many bytes a batch of queued uploads keeps the queue locked.
const int kUploadBatchLockLimit = 512 * 1024;

// Guards gPendingUploads, which ThreadAwake appends to while ProcessPendingUploads may be taking
// the batch.
Mutex gPendingUploadsMutex;
// Plain pointers the queue does not own: a texture has to stay alive until ProcessPendingUploads
// has passed it.
std::vector<Texture2D*> gPendingUploads;

void DeleteDeviceTexture(int textureID)
{
    if (gGfxDevice != nullptr && textureID != 0)
        gGfxDevice->DeleteTexture(textureID);
}

// The level of a width x height source whose power-of-two size still covers
// a destination of destinationWidth x destinationHeight.
int GetSourceMipLevel(int width, int height, int destinationWidth, int destinationHeight)
{
    // Compares power-of-two exponents. A 100x60 source counts as 128x64, exponents 7 and 6; for a
    // 32x32 destination, exponent 5, the differences are 2 and 1. The smaller one wins, so level 1
    // is read and neither side falls short. A destination larger than the source gives a negative
    // difference, which becomes level 0.
    auto log2 = [](int v) { return HighestBit(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(v, 1)))); };
    return std::max(std::min(log2(width) - log2(destinationWidth), log2(height) - log2(destinationHeight)), 0);
}

// The format must contain exactly one %d, for value; longer text is cut at the buffer's end.
void ReportWithNumber(const char* format, int value, const Object* object)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, value);
    ErrorStringObject(text, object);
}
}

// The second device name is taken here like the main one in the base class. It is 0 when there is
// no device yet, and UploadTexture then asks again.
Texture2D::Texture2D(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_UnscaledTexID(CreateTextureIDIfDevice())
{
}

Texture2D::~Texture2D()
{
    DestroyTexture();
}

void Texture2D::SetDefaults()
{
    m_TextureSettings.Reset();
    m_LightmapFormat = 0;
}

int Texture2D::GetTextureID() const
{
    // Once the padded copy is uploaded, it is the one to bind. The scaled copy stays reachable
    // through GetMainTextureID.
    return m_UnscaledTextureUploaded ? m_UnscaledTexID : GetMainTextureID();
}

// Levels of the chain in memory, counted from the real size. CountGLMipmaps counts from the
// power-of-two size, so the two can differ and must not be swapped when indexing m_Data.
int Texture2D::CountDataMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

int Texture2D::CountGLMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
}

std::uint8_t* Texture2D::GetImagePointer(int image, int mipLevel) const
{
    // Skips whole images first, then the levels above mipLevel. The product is taken in ptrdiff_t
    // so that it can't overflow an int. Nothing is checked here: callers validate image and level.
    return m_Data + static_cast<std::ptrdiff_t>(image) * m_CompleteImageSize + CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, mipLevel);
}

// Must run after a change of width or height, since uploads rely on these values. A 100x60 texture
// gets a device size of 128x64, a texel size of 1/128 by 1/64, and is not a power of two.
void Texture2D::UpdateSizeDerivedValues()
{
    m_GLWidth = static_cast<int>(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(m_Width, 0))));
    m_GLHeight = static_cast<int>(NextPowerOfTwo(static_cast<std::uint32_t>(std::max(m_Height, 0))));
    m_PowerOfTwo = IsPowerOfTwo(static_cast<std::uint32_t>(m_Width)) && IsPowerOfTwo(static_cast<std::uint32_t>(m_Height));
    SetTexelSize(1.0f / static_cast<float>(std::max(m_GLWidth, 1)), 1.0f / static_cast<float>(std::max(m_GLHeight, 1)));
}

// Validates fields that were set from outside, before AllocateImageData trusts them. The old data
// and device textures go first, so they are lost even when the answer is false.
bool Texture2D::CheckImageLayout()
{
    DestroyTexture();
    if (m_Width < 0 || m_Width > kMaxTextureDimension || m_Height < 0 || m_Height > kMaxTextureDimension
        || !IsValidTextureFormat(m_TextureFormat) || m_ImageCount < 0)
        return false;
    // The stored image size must match the one computed from size, format and mip flag: a 4x4
    // RGBA32 texture with mips needs 64 + 16 + 4 = 84. The 64-bit total, including one extra
    // pixel, must still fit an int.
    const std::int64_t expected = m_MipMap ? CalculateImageMipMapSize(m_Width, m_Height, m_TextureFormat) : CalculateImageSize(m_Width, m_Height, m_TextureFormat);
    const std::int64_t total = expected * m_ImageCount + GetTextureBytesPerPixel(m_TextureFormat);
    if (expected != m_CompleteImageSize || total > std::numeric_limits<int>::max())
        return false;
    UpdateSizeDerivedValues();
    return true;
}

bool Texture2D::AllocateImageData()
{
    const std::int64_t bytes = static_cast<std::int64_t>(m_CompleteImageSize) * m_ImageCount;
    // Nothing to allocate counts as success and leaves m_Data null, so a true result does not
    // promise a buffer.
    if (bytes == 0)
        return true;
    // One pixel more than the images need, the same total that CheckImageLayout has limited. For
    // block formats the extra is 0 bytes.
    m_Data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes + GetTextureBytesPerPixel(m_TextureFormat))));
    return m_Data != nullptr;
}

void Texture2D::FreeImageData()
{
    // The pixels are either a mapping or a malloc block, and each must be released its own way:
    // free on mapped memory would corrupt the heap. Clearing the pointer makes a second call
    // harmless.
    if (m_DataMapping.IsMapped())
        m_DataMapping.Unmap();
    else
        std::free(m_Data);
    m_Data = nullptr;
}

bool Texture2D::InitTexture(int width, int height, int format, unsigned flags, int imageCount)
{
    // The casts turn negative sizes into huge unsigned ones, so one comparison rejects both ends.
    if (static_cast<unsigned>(width) > kMaxTextureDimension || static_cast<unsigned>(height) > kMaxTextureDimension)
    {
        ErrorStringObject("Texture has out of range widht / height", this);
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", this);
        return false;
    }
    if (!(flags & kNoDestroy))
        DestroyTexture();
    else
    {
        // The old buffer is kept only by the caller's say-so; it is replaced here.
        FreeImageData();
    }
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipMap = (flags & kMipmapMask) != 0;
    m_ImageCount = std::max(imageCount, 0);
    // Computed in 64 bits so that an oversized texture is noticed before the size is narrowed to
    // an int.
    const std::int64_t size = m_MipMap ? CalculateImageMipMapSize(width, height, format) : CalculateImageSize(width, height, format);
    const std::int64_t total = size * m_ImageCount + GetTextureBytesPerPixel(format);
    if (size > std::numeric_limits<int>::max() || total > std::numeric_limits<int>::max())
    {
        // The old pixels are already gone, so size and image count are zeroed to match; an image
        // index then fails the range checks.
        m_CompleteImageSize = 0;
        m_ImageCount = 0;
        return false;
    }
    m_CompleteImageSize = static_cast<int>(size);
    // Asks for at least one byte: a null m_Data means that there are no pixels, and an empty
    // texture should not look like that. The memory is not cleared.
    m_Data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(total, 1))));
    UpdateSizeDerivedValues();
    return true;
}

// Releases the pixels and both device textures. The names stay in their fields while the uploaded
// flags are cleared, so a later upload uses the same names again and is treated as a first one.
void Texture2D::DestroyTexture()
{
    FreeImageData();
    if (m_TextureUploaded)
    {
        DeleteDeviceTexture(GetMainTextureID());
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        DeleteDeviceTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

void Texture2D::Awake(int mode)
{
    Super::Awake(mode);
    // A texture without pixels yet is normal in these two modes; going on would make UploadTexture
    // report an error.
    if ((mode == kAwakeDefault || mode == kAwakeCreatedAtRunTime) && m_Data == nullptr)
        return;
    // The texture was already uploaded from the pending queue. An unreadable one has lost its
    // pixels in that upload, so a second attempt would fail with an error.
    if ((mode & kAwakeThreadAwakeDone) && m_TextureUploaded)
        return;
    UploadTexture(false);
}

// Leaves the upload to ProcessPendingUploads, because the calling thread is not the one that uses
// the device.
void Texture2D::ThreadAwake()
{
    {
        Mutex::AutoLock lock(gPendingUploadsMutex);
        gPendingUploads.push_back(this);
    }
    // Sleeps after the inner scope has released the lock, so the uploading thread can take the
    // queue meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Texture2D::ProcessPendingUploads()
{
    gPendingUploadsMutex.Lock();
    std::vector<Texture2D*> batch;
    // Swapping empties the shared queue in one step; textures queued from now on belong to the
    // next batch.
    batch.swap(gPendingUploads);
    long long bytes = 0;
    for (Texture2D* texture : batch)
        bytes += texture->m_CompleteImageSize;
    // Holding the lock through a large batch makes ThreadAwake wait in its push, so loading can't
    // run ahead of the uploads. A small batch is uploaded with the queue open.
    const bool holdLock = bytes > kUploadBatchLockLimit;
    if (!holdLock)
        gPendingUploadsMutex.Unlock();
    for (Texture2D* texture : batch)
    {
        // A queued texture may have no pixels, or may have lost them in an earlier upload; it is
        // skipped without an error.
        if (texture->m_Data != nullptr)
            texture->UploadTexture(false);
    }
    if (holdLock)
        gPendingUploadsMutex.Unlock();
}

// Sends one prepared set of pixels to one device texture. The level count comes from the device
// size, so data must hold a chain of that length; the sampling settings follow because they belong
// to the individual device texture.
void Texture2D::UploadImages(const std::uint8_t* data, int width, int height, int format, int textureID, bool firstUpload)
{
    gGfxDevice->UploadTexture2D(textureID, GetDimension(), data, width, height, format, CountGLMipmaps(), firstUpload,
                                GetMasterTextureLimit(), m_LightmapFormat);
    m_TextureSettings.Apply(textureID, GetDimension(), m_MipMap);
}

// Fills the device textures from memory. With force they are treated as new, even when the flags
// say they were uploaded.
void Texture2D::UploadTexture(bool force)
{
    if (m_Data == nullptr)
    {
        ErrorStringObject("No Texture memory available to upload", this);
        return;
    }
    if (gGfxDevice == nullptr)
        return;
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    // A texture constructed before the device existed still has name 0 and gets its names here.
    const int mainID = EnsureMainTextureID();
    if (m_UnscaledTexID == 0)
        m_UnscaledTexID = CreateTextureIDIfDevice();

    if (m_PowerOfTwo)
    {
        SetTexelSize(1.0f / static_cast<float>(std::max(m_Width, 1)), 1.0f / static_cast<float>(std::max(m_Height, 1)));
        // The memory layout already matches what the device takes, so the pixels go up without a
        // copy.
        UploadImages(m_Data, m_Width, m_Height, m_TextureFormat, mainID, force || !m_TextureUploaded);
        m_TextureUploaded = true;
    }
    else
    {
        // A power-of-two device texture from a texture of any size: a scaled
        // copy for the main texture and a padded one for the second.
        const int scaledFormat = IsCompressedTextureFormat(m_TextureFormat) ? static_cast<int>(kTexFormatRGBA32) : m_TextureFormat;
        const int levels = CountGLMipmaps();
        // Bytes of one image at the device size. A 6x5 DXT1 texture without mips becomes 8x8: 256
        // bytes for the scaled RGBA32 copy, and 32 bytes, four blocks, for the padded one, which
        // stays compressed.
        const std::int64_t scaledSize = m_MipMap ? CalculateImageMipMapSize(m_GLWidth, m_GLHeight, scaledFormat) : CalculateImageSize(m_GLWidth, m_GLHeight, scaledFormat);
        const std::int64_t paddedSize = m_MipMap ? CalculateImageMipMapSize(m_GLWidth, m_GLHeight, m_TextureFormat) : CalculateImageSize(m_GLWidth, m_GLHeight, m_TextureFormat);
        std::vector<std::uint8_t> scaled(static_cast<std::size_t>(scaledSize * m_ImageCount) + 16);
        // The vector starts out zeroed, and the compressed branch below relies on that for the
        // blocks the source doesn't cover.
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(paddedSize * m_ImageCount) + 16);
        for (int image = 0; image < m_ImageCount; ++image)
        {
            for (int level = 0; level < levels; ++level)
            {
                const int w = std::max(m_GLWidth >> level, 1);
                const int h = std::max(m_GLHeight >> level, 1);
                std::uint8_t* scaledLevel = scaled.data() + image * scaledSize + CalculateMipMapOffset(m_GLWidth, m_GLHeight, scaledFormat, level);
                ImageReference scaledReference(w, h, GetTextureRowBytes(w, scaledFormat), scaledFormat, scaledLevel);
                // Picks the source level by the size of the destination: for a 100x60 texture,
                // device level 1 is 64x32 and is stretched from the 50x30 level.
                ExtractImageInternal(scaledReference, true, image);
                std::uint8_t* paddedLevel = padded.data() + image * paddedSize + CalculateMipMapOffset(m_GLWidth, m_GLHeight, m_TextureFormat, level);
                if (IsCompressedTextureFormat(m_TextureFormat))
                {
                    // The source level that best fits, as whole block rows; the rest zero.
                    const int sourceLevel = std::min(GetSourceMipLevel(m_Width, m_Height, w, h), CountDataMipmaps() - 1);
                    CopyCompressedImageBlocks(m_TextureFormat, GetImagePointer(image, sourceLevel), std::max(m_Width >> sourceLevel, 1),
                                              std::max(m_Height >> sourceLevel, 1), paddedLevel, w, h, true);
                }
                else
                {
                    ImageReference paddedReference(w, h, GetTextureRowBytes(w, m_TextureFormat), m_TextureFormat, paddedLevel);
                    ExtractImageInternal(paddedReference, false, image);
                }
            }
        }
        UploadImages(scaled.data(), m_GLWidth, m_GLHeight, scaledFormat, mainID, force || !m_TextureUploaded);
        m_TextureUploaded = true;
        // Read before the flag changes, or the first padded upload would pass for a repeated one.
        const bool firstPadded = force || !m_UnscaledTextureUploaded;
        // Set before the upload because GetTextureID answers the second name only with this flag
        // on; otherwise the padded pixels would overwrite the scaled texture.
        m_UnscaledTextureUploaded = true;
        UploadImages(padded.data(), m_GLWidth, m_GLHeight, m_TextureFormat, GetTextureID(), firstPadded);
    }

    if (!m_IsReadable)
    {
        // From here on the device holds the only copy. Pixel access reports an error, and
        // ReloadToGfxDevice has to read the file.
        FreeImageData();
        m_CompleteImageSize = 0;
    }
}

bool Texture2D::ExtractImage(ImageReference& destination, int imageIndex) const
{
    return ExtractImageInternal(destination, true, imageIndex);
}

// Finds the source level that fits the destination, decodes it if it is compressed, then stretches
// it over the destination or copies it unscaled and pads the rest.
bool Texture2D::ExtractImageInternal(ImageReference& destination, bool scale, int imageIndex) const
{
    if (m_Data == nullptr || imageIndex < 0 || imageIndex >= m_ImageCount)
    {
        ErrorStringObject("Texture is not accessible.", this);
        return false;
    }
    // The last level in memory is the limit: a 256x256 texture without mips asked for 64x64 would
    // choose level 2 but has to use level 0.
    const int level = std::min(GetSourceMipLevel(m_Width, m_Height, destination.GetWidth(), destination.GetHeight()), CountDataMipmaps() - 1);
    const int w = std::max(m_Width >> level, 1);
    const int h = std::max(m_Height >> level, 1);
    std::uint8_t* levelData = GetImagePointer(imageIndex, level);

    // Declared outside the branch because source may point into its pixels, which must last until
    // the blit below.
    Image decoded;
    ImageReference source(w, h, GetTextureRowBytes(w, m_TextureFormat), m_TextureFormat, levelData);
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // The decoder writes whole 4x4 blocks, so a 6x5 level is decoded into 8x8 and then clipped
        // back to 6x5.
        const int decodedWidth = (w + 3) / 4 * 4;
        const int decodedHeight = (h + 3) / 4 * 4;
        Image blocks(decodedWidth, decodedHeight, kTexFormatRGBA32);
        if (!blocks.HasData())
            return false;
        DecompressNativeTextureFormat(m_TextureFormat, w, h, levelData, decodedWidth, decodedHeight, blocks.GetImageData());
        decoded.ReformatImage(blocks.ClipImage(0, 0, w, h), w, h, kTexFormatRGBA32, kImageBlitCopy);
        source = decoded;
    }
    if (scale)
        BlitImage(destination, source, kImageBlitBilinearScale);
    else
    {
        BlitImage(destination, source, kImageBlitCopy);
        // Passes the size the copy really filled, which is smaller than the destination when the
        // level is.
        PadImage(destination, std::min(w, destination.GetWidth()), std::min(h, destination.GetHeight()));
    }
    return true;
}

// Gives direct access to one level in memory; writes through it reach the device with the next
// upload. Block formats are refused because their pixels have no addresses of their own. The
// reference is good until the buffer is freed or replaced.
bool Texture2D::GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel)
{
    if (m_Data == nullptr || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 || imageIndex >= m_ImageCount
        || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const int w = std::max(m_Width >> mipLevel, 1);
    const int h = std::max(m_Height >> mipLevel, 1);
    *image = ImageReference(w, h, GetTextureRowBytes(w, m_TextureFormat), m_TextureFormat, GetImagePointer(imageIndex, mipLevel));
    return image->HasData();
}

void Texture2D::RebuildMipMaps()
{
    if (m_Data == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", this);
        return;
    }
    // Each image has its own chain, rebuilt from its level 0, so direct changes to lower levels
    // are overwritten.
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMaps(GetImagePointer(image, 0), m_Width, m_Height, 1, GetTextureBytesPerPixel(m_TextureFormat), m_TextureFormat);
}

// Brings edited pixels to the device. The mip levels are rebuilt first, or the upload would send
// old ones; an unreadable texture loses its pixels afterwards.
void Texture2D::Apply()
{
    RebuildMipMaps();
    UploadTexture(false);
}

void Texture2D::UpdateImageData()
{
    UploadTexture(false);
}

// Replaces the base version because there may be two device textures, and either can be the one
// sampled. The padded one is included once it is uploaded.
void Texture2D::ApplySettings()
{
    m_TextureSettings.Apply(GetMainTextureID(), GetDimension(), m_MipMap);
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, GetDimension(), m_MipMap);
    NotifyMipBiasChanged();
}

void Texture2D::ReloadToGfxDevice()
{
    if (m_SkipsDeviceReload)
        return;
    // A readable texture keeps its pixels in memory, which may have been changed since loading, so
    // the file is not read for it even when there are none.
    if (m_Data != nullptr || m_IsReadable)
    {
        if (m_TextureUploaded)
        {
            DeleteDeviceTexture(GetMainTextureID());
            m_TextureUploaded = false;
        }
        if (m_UnscaledTextureUploaded)
        {
            DeleteDeviceTexture(m_UnscaledTexID);
            m_UnscaledTextureUploaded = false;
        }
        // Without pixels the device textures are just dropped and nothing is uploaded.
        if (m_Data != nullptr)
            UploadTexture(true);
        return;
    }
    // The memory copy is gone: read the texture again from its file, which
    // uploads it, keeping the settings changed since.
    const TextureSettings settings = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(this);
    // The read replaced the settings with those in the file; the saved ones are put back and sent
    // to the device again.
    m_TextureSettings = settings;
    ApplySettings();
}

// The common gate of the pixel functions. A readable texture without pixels was not filled; an
// unreadable one has usually given them up in UploadTexture, hence the two messages.
bool Texture2D::CheckHasPixelData() const
{
    if (m_Data != nullptr)
        return true;
    char text[512];
    if (m_IsReadable)
        std::snprintf(text, sizeof(text), "Texture '%s' has no data", GetName());
    else
        std::snprintf(text, sizeof(text), "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.", GetName());
    ErrorStringObject(text, this);
    return false;
}

// Changes level 0 in memory; Apply rebuilds the lower levels and uploads. The wrap mode is handed
// on for coordinates outside the image.
void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& colour)
{
    if (!CheckHasPixelData())
        return;
    if (image < 0 || image >= m_ImageCount)
    {
        ReportWithNumber("SetPixel called on an undefined image (valid values are 0 - %d", m_ImageCount - 1, this);
        return;
    }
    ImageReference reference;
    if (GetWriteImageReference(&reference, image, 0))
        SetImagePixel(reference, x, y, m_TextureSettings.m_WrapMode, colour);
    else if (IsCompressedTextureFormat(m_TextureFormat))
        ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8", this);
    else
        ErrorStringObject("Unable to retrieve image reference", this);
}

// Samples level 0 in memory, not the device texture. Without pixels or with a bad image index the
// answer is opaque white, after an error message.
ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (!CheckHasPixelData())
        return white;
    if (image < 0 || image >= m_ImageCount)
    {
        ReportWithNumber("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_ImageCount - 1, this);
        return white;
    }
    return GetImagePixelBilinear(GetImagePointer(image, 0), m_Width, m_Height, m_TextureFormat, m_TextureSettings.m_WrapMode, u, v);
}

bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colours, int image)
{
    // An empty block succeeds before the pixel check, so it reports no error even on an unreadable
    // texture.
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckHasPixelData())
        return false;
    if (mipLevel < 0 || mipLevel >= CountDataMipmaps())
    {
        ErrorStringObject("Invalid mip level", this);
        return false;
    }
    if (image < 0 || image >= m_ImageCount)
        return false;
    return GetImagePixels(GetImagePointer(image, mipLevel), std::max(m_Width >> mipLevel, 1), std::max(m_Height >> mipLevel, 1), m_TextureFormat,
                          x, y, blockWidth, blockHeight, colours);
}

// Writes a block into one level in memory and leaves the other levels and the device alone. An
// image index out of range is ignored without a message, unlike a bad mip level.
void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours, int mipLevel, int image)
{
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckHasPixelData())
        return;
    if (mipLevel < 0 || mipLevel >= CountDataMipmaps())
    {
        ErrorStringObject("Invalid mip level", this);
        return;
    }
    if (image < 0 || image >= m_ImageCount)
        return;
    SetImagePixels(GetImagePointer(image, mipLevel), std::max(m_Width >> mipLevel, 1), std::max(m_Height >> mipLevel, 1), m_TextureFormat,
                   x, y, blockWidth, blockHeight, colourCount, colours);
}

// Copies a rectangle of the current framebuffer into level 0 in memory; the device texture stays
// as it was until an upload.
void Texture2D::ReadPixels(int image, int x, int y, int width, int height, int destinationX, int destinationY, bool flip, bool rebuildMipMaps)
{
    if (image < 0 || image >= m_ImageCount)
    {
        char text[256];
        std::snprintf(text, sizeof(text), "ReadPixels called on undefined image %d (valid values are 0 - %d", image, m_ImageCount - 1);
        ErrorStringObject(text, this);
        return;
    }
    if (m_TextureFormat != kTexFormatARGB32 && m_TextureFormat != kTexFormatRGB24)
    {
        ErrorStringObject("Unsupported image format - the texture needs to be ARGB32 or RGB24", this);
        return;
    }
    ImageReference reference;
    if (!GetWriteImageReference(&reference, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", this);
        return;
    }
    if (gGfxDevice == nullptr)
        return;
    // Screen coordinates count from the window's corner, which need not be
    // the framebuffer's.
    if (RenderTexture::GetActive() == nullptr)
    {
        // With a render texture active the coordinates already count from its own corner, so the
        // window offset is added for the screen alone.
        const CameraViewHooks* view = GetCameraViewHooks();
        Rectf window;
        if (view != nullptr && view->getWindowRect(window))
        {
            x += static_cast<int>(window.x);
            y += static_cast<int>(window.y);
        }
    }

    // Clip against the framebuffer's origin and against the texture; a
    // negative destination shifts the source as well.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    if (destinationX < 0)
    {
        // The columns left of the texture are dropped from the source as well: destinationX -5
        // with x 0 and width 20 becomes destinationX 0, x 5 and width 15.
        width += destinationX;
        x -= destinationX;
        destinationX = 0;
    }
    if (destinationY < 0)
    {
        height += destinationY;
        y -= destinationY;
        destinationY = 0;
    }
    // The far edges follow once the origin is final: in a 64-wide texture, destinationX 60 leaves
    // 4 of 20 columns.
    if (destinationX + width > m_Width)
        width = m_Width - destinationX;
    if (destinationY + height > m_Height)
        height = m_Height - destinationY;
    // Clipping may leave nothing, or a negative size, which must not reach the device.
    if (width <= 0 || height <= 0)
        return;

    gGfxDevice->ReadPixelsIntoImage(reference, x, y, width, height, destinationX, destinationY);
    // Turns over just the rectangle that was read; pixels around it keep their place.
    if (flip)
        FlipImageY(reference.ClipImage(destinationX, destinationY, width, height));
    // Last, so that the lower levels are made from the flipped pixels.
    if (rebuildMipMaps && m_MipMap)
        RebuildMipMaps();
}

IMPLEMENT_OBJECT_CLASS(Texture2D)
