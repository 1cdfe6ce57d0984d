#pragma once

// Two-dimensional textures with their pixels in memory: textures loaded from
// asset files, made by scripts or by the engine (built-in textures), or filled
// from PNG and JPEG data. A texture holds one or more images of one size and
// format (several for cube maps and volume textures), each optionally with its
// full mip chain, uploads them (non-power-of-two sizes as a scaled copy and a
// padded copy of power-of-two size), lets scripts read and write pixels, and
// drops its memory copy after upload when it is not readable.
//
// Main thread, except ThreadAwake (the loading thread queues uploads).

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdlib>

class ImageReference;

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture, 28)
public:
    // Flags of InitTexture.
    enum
    {
        kMipmapMask = 1,   // the images carry full mip chains
        kNoDestroy = 4,    // keep the previous data and device textures
    };

    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode);

    // ---- Texture ----
    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference& destination, int imageIndex = 0) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    // The padded copy once it is uploaded, else the main texture.
    int GetTextureID() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void ApplySettings() override;
    bool HasMipMap() const override { return m_MipMap; }
    void ReloadToGfxDevice() override;

    // ---- Object ----
    void Awake(int mode) override;
    void ThreadAwake() override;
    void SetDefaults() override;

    // ---- Texture2D ----
    virtual void UploadTexture(bool force);
    virtual int GetTextureFormat() const { return m_TextureFormat; }
    // Sizes 0..10000, a valid format; allocates imageCount uninitialised
    // images. False (reported) for a bad size or format, and (silently) when
    // the images would not fit 32-bit sizes.
    virtual bool InitTexture(int width, int height, int format, unsigned flags = 0, int imageCount = 1);
    // Rebuilds the mip chains from level 0, then uploads.
    virtual void Apply();
    // Uploads after pixels changed.
    virtual void UpdateImageData();

    // A reference to one level of one image; false without data or for a
    // compressed format.
    bool GetWriteImageReference(ImageReference* image, int imageIndex, int mipLevel);
    // Image imageIndex into destination: bilinear scaling with scale, else a
    // copy padded from the source level's size.
    bool ExtractImageInternal(ImageReference& destination, bool scale, int imageIndex) const;
    void RebuildMipMaps();

    // Script pixel access on image `image` of the memory copy. Nothing
    // reaches the device until Apply.
    void SetPixel(int image, int x, int y, const ColorRGBAf& colour);
    ColorRGBAf GetPixelBilinear(int image, float u, float v);
    bool GetPixels(int x, int y, int blockWidth, int blockHeight, int mipLevel, ColorRGBAf* colours, int image = 0);
    void SetPixels(int x, int y, int blockWidth, int blockHeight, int colourCount, const ColorRGBAf* colours, int mipLevel = 0, int image = 0);
    // Reads a rectangle of the active render target (the screen: offset by
    // the window's origin) into level 0 at (destinationX, destinationY).
    void ReadPixels(int image, int x, int y, int width, int height, int destinationX, int destinationY, bool flip, bool rebuildMipMaps);

    // Main thread: uploads every texture the loading thread queued. A batch
    // above 512 KiB keeps the queue locked while it uploads.
    static void ProcessPendingUploads();

    int CountDataMipmaps() const;
    int CountGLMipmaps() const;
    std::uint8_t* GetRawImageData() { return m_Data; }
    const std::uint8_t* GetRawImageData() const { return m_Data; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Whether scripts may read the pixels back (stored only; a downloaded
    // texture may be refused it).
    bool IsReadAllowed() const { return m_ReadAllowed; }
    void SetReadAllowed(bool allowed) { m_ReadAllowed = allowed; }
    // A texture whose pixels scripts gave up (made with them and no file to
    // read them again from) is left out when the device reloads its textures.
    void SetSkipsDeviceReload(bool skips) { m_SkipsDeviceReload = skips; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsPaddedUploaded() const { return m_UnscaledTextureUploaded; }
    int GetPaddedTextureID() const { return m_UnscaledTexID; }
    int GetMainTextureIDForTests() const { return GetMainTextureID(); }
    bool IsPowerOfTwoSize() const { return m_PowerOfTwo; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~Texture2D() override;
    // Frees the image data and deletes both device textures.
    void DestroyTexture();
    bool CheckHasPixelData() const;
    // After a size change: GL size, texel size, power-of-two flag.
    void UpdateSizeDerivedValues();
    // Level mipLevel of image `image` in the memory copy.
    std::uint8_t* GetImagePointer(int image, int mipLevel) const;

    // The images: memory of the texture's own, or a private mapping of the
    // file they were read from (m_DataMapping).
    std::uint8_t* m_Data = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat = kTexFormatARGB32;
    int m_CompleteImageSize = 0;
    int m_UnscaledTexID = 0;
    int m_ImageCount = 0;
    int m_TextureDimension = kTexDimNone;
    int m_LightmapFormat = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    bool m_MipMap = false;
    bool m_PowerOfTwo = true;
    bool m_TextureUploaded = false;
    bool m_UnscaledTextureUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_SkipsDeviceReload = false;

    // Frees or unmaps the images.
    void FreeImageData();

private:
    void UploadImages(const std::uint8_t* data, int width, int height, int format, int textureID, bool firstUpload);
    // Validates what a file said of the size, format and count, for images
    // to come; false leaves the texture without data.
    bool CheckImageLayout();
    // Allocates the images of a checked layout (none for an empty one);
    // false when memory cannot be had.
    bool AllocateImageData();

    // Images of at least this many bytes are mapped, where their file allows
    // it, rather than read: copying them into fresh memory costs a cleared
    // page and a copy per 4 KiB, more than the few calls that map them.
    static constexpr int kMappedImageBytes = 256 * 1024;
    MappedFileRange m_DataMapping;
};

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_CompleteImageSize);
    TRANSFER(m_TextureFormat);
    TRANSFER(m_MipMap);
    TRANSFER(m_IsReadable);
    TRANSFER(m_ReadAllowed);
    transfer.Align();
    TRANSFER(m_ImageCount);
    TRANSFER(m_TextureDimension);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_LightmapFormat);

    SInt32 byteCount = m_Data != nullptr ? m_CompleteImageSize * m_ImageCount : 0;
    transfer.TransferTypeless(byteCount, "image data");
    if (transfer.IsReading())
    {
        // The stored count must be exactly what the stored size and format need.
        const bool layout = CheckImageLayout();
        if constexpr (requires { transfer.MapTypelessData(byteCount, 0, m_DataMapping); })
        {
            // Kept for as long as the texture keeps its images, the pixels
            // stay in the file's pages: the upload reads them from there.
            if (layout && byteCount >= kMappedImageBytes && byteCount == m_CompleteImageSize * m_ImageCount
                && transfer.MapTypelessData(byteCount, GetTextureBytesPerPixel(m_TextureFormat), m_DataMapping))
            {
                m_Data = m_DataMapping.GetData();
                return;
            }
        }
        // The stored count is bounded by the bytes the object holds; the
        // declared size is not, so it is compared before anything is allocated.
        if (!layout || byteCount != m_CompleteImageSize * m_ImageCount || !AllocateImageData())
        {
            if (m_Data != nullptr || byteCount != 0)
                ErrorStringObject("Texture data does not match its size and format", this);
            FreeImageData();
            m_Width = m_Height = m_CompleteImageSize = m_ImageCount = 0;
            UpdateSizeDerivedValues();
            transfer.TransferTypelessData(byteCount, nullptr);
            return;
        }
    }
    transfer.TransferTypelessData(byteCount, m_Data);
}
