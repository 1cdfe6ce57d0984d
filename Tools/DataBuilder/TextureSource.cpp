/*
 * Fills an existing texture from a PNG file in two stages. The file is decoded into a temporary
 * texture, then the target is set up again at the PNG's size, in its own format, and the pixels
 * are copied across. The target's format is checked before any decoding, and the target is not
 * touched until the decoded image is at hand.
 */
#include "Tools/DataBuilder/TextureSource.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"

#include <string>

const char* const kTextureSourceKey = "source";
const char* const kTextureSourceScaleKey = "sourceScale";

bool FillTextureFromPNG(Texture2D& texture, const std::string& path, std::string& error)
{
    std::string bytes;
    const FileReadResult read = ReadRegularFile(path, bytes);
    if (!read)
    {
        error = read.Describe(path);
        return false;
    }
    const int format = texture.GetTextureFormat();
    // Probed with a 1 x 1 image, since the PNG's size is not known yet. The float format is
    // uncompressed, so it has to be ruled out by name.
    if (IsCompressedTextureFormat(format) || !IsValidImageSize(1, 1, format) || format == kTexFormatARGBFloat)
    {
        error = "m_TextureFormat " + std::to_string(format) + " cannot be built from a PNG; use an uncompressed 8-bit format";
        return false;
    }

    Texture2D* decoded = static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic()));
    if (decoded == nullptr)
    {
        error = "the class registry could not produce a Texture2D";
        return false;
    }
    bool ok = DecodePNGIntoTexture(*decoded, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<int>(bytes.size()));
    ImageReference source;
    if (!ok || !decoded->GetWriteImageReference(&source, 0, 0))
        error = path + " is not a PNG that can be read";
    else
    {
        const int width = source.GetWidth();
        const int height = source.GetHeight();
        const unsigned flags = texture.HasMipMap() ? Texture2D::kMipmapMask : 0;
        ImageReference target;
        // The order matters: the image reference is taken after InitTexture has set up the pixels
        // it points to.
        ok = texture.InitTexture(width, height, format, flags, 1) && texture.GetWriteImageReference(&target, 0, 0);
        if (!ok)
            error = "a texture of " + std::to_string(width) + " x " + std::to_string(height) + " cannot be made";
        else
        {
            BlitImage(target, source, kImageBlitCopy);
            // The chain is built after the copy because the smaller levels are computed from the
            // first one.
            if (texture.HasMipMap())
                CreateMipMaps(texture.GetRawImageData(), width, height, 1, GetTextureBytesPerPixel(format), format);
        }
    }
    // The earlier returns come before the temporary exists, so this one call covers every later
    // path. It must follow the copy, which reads the temporary's pixels through source.
    DeleteObjectLowLevel(decoded);
    return ok;
}
