/*
 * Generates the engine's own small textures on the CPU and hands them to the device. Each creation
 * function makes a hidden object, sizes it, walks its texels in memory order while calling a fill
 * function, and then uploads the result. CreateBuiltinTextures runs these once per graphics start,
 * records the textures so they stay held, puts some into shader slots and caches the ids and
 * pointers that the getters return. Until it has run, and again after the clean-up, the ids are 0.
 * The halo and attenuation curves are separate functions, so other code can evaluate the same
 * values.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <cmath>
#include <cstring>

namespace
{
bool gCreated = false;
// Indexed by texture dimension. Entries for kinds the device lacks stay 0.
int gDefaultTextureIDs[6] = {};
int gBlackTextureID = 0;
PPtr<Texture2D> gWhiteTexture;
PPtr<Texture2D> gHaloFalloffTexture;
PPtr<Texture2D> gAttenuationTexture;
// The built-in textures live for the whole run; this module holds them (a
// plain array, so they stay held until the process is gone).
Object* gOwned[16] = {};
int gOwnedCount = 0;

// The object has no size yet when it comes back; the creation functions here call InitTexture
// next.
template<class T>
T* Hide(T* texture)
{
    texture->SetDefaults();
    texture->Awake(kAwakeCreatedAtRunTime);
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    return texture;
}

// Passes the texture through so that creation and recording fit in one expression. Start-up keeps
// at most 11 textures, which fits the 16 places; beyond that a texture would be returned but not
// recorded.
template<class T>
T* Keep(T* texture)
{
    if (gOwnedCount < static_cast<int>(sizeof(gOwned) / sizeof(gOwned[0])))
        gOwned[gOwnedCount++] = texture;
    return texture;
}

// The colour sits in the template arguments, so each colour is a plain function that fits
// BuiltinTexelFunction without carrying state. It writes four bytes and so needs a four-byte
// format.
template<std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A>
void Solid(std::uint8_t* texel, int, int, int, int)
{
    texel[0] = R;
    texel[1] = G;
    texel[2] = B;
    texel[3] = A;
}

void Ramp(std::uint8_t* texel, int x, int, int, int)
{
    // The column number is the grey value in all four channels, so a width of 256 gives every byte
    // value once; a wider texture would start again at 0.
    std::memset(texel, x, 4);
}

void HaloFalloff(std::uint8_t* texel, int x, int y, int width, int height)
{
    texel[0] = HaloFalloffTexel(x, y, width, height);
}

void Attenuation8(std::uint8_t* texel, int x, int, int width, int)
{
    // Adding 0.5 before the floor rounds to the nearest step. Halfway along, the curve is 1 /
    // 13.5, which gives 19 here and 4854 in the 16-bit version.
    texel[0] = static_cast<std::uint8_t>(std::floor(LightAttenuation(x, width) * 255.0f + 0.5f));
}

void Attenuation16(std::uint16_t* texel, int x, int, int width, int)
{
    texel[0] = static_cast<std::uint16_t>(std::floor(LightAttenuation(x, width) * 65535.0f + 0.5f));
}

void Grey3D(std::uint8_t* texel, int, int, int, int, int, int)
{
    std::memset(texel, 128, 4);
}

void GreyCube(std::uint8_t* texel, float, float, float)
{
    std::memset(texel, 128, 4);
}

// Assigns texture to built-in slot index, writing the slot's texel-size vector.
void AssignBuiltin(int index, Texture2D* texture)
{
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    params.GetTexEnv(index).SetTexture(texture, params.GetTexelSizeVector(index));
}

void SetClamped(Texture2D* texture)
{
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->ApplySettings();
}
}

// Falls with the squared distance from the centre texel and is 0 outside the circle. In a 64 x 64
// texture, (32, 32) gives 255, (48, 32) has r2 = 0.25 and gives 191, and the corner (0, 0) has r2
// = 2 and gives 0. Both sides must be at least 2, or the half size used as divisor is 0.
std::uint8_t HaloFalloffTexel(int x, int y, int width, int height)
{
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    const float dx = static_cast<float>(x - halfWidth) / static_cast<float>(halfWidth);
    const float dy = static_cast<float>(y - halfHeight) / static_cast<float>(halfHeight);
    const float r2 = dx * dx + dy * dy;
    if (r2 > 1.0f)
        return 0;
    return static_cast<std::uint8_t>(std::floor((1.0f - r2) * 255.0f + 0.5f));
}

namespace
{
// 0.8 squared, as single precision rounds it.
const float kFadeStart = 0.64000005f;
// The fade start minus 1. Being negative, it makes the fade factor run from 1 at the start down to
// 0 at x = 1.
const float kFadeLength = -0.35999995f;
} // namespace

// At x = 0.8 the base value is 1 / 21 and the fade factor about 0.556, giving about 0.026. The
// factor is 1 at the fade start, so the two branches meet without a jump. x must not be negative,
// since the divisor reaches 0 at -0.04.
float ComputeLightAttenuation(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return a;
    if (x <= 1.0f)
        return a * ((x - kFadeStart) / kFadeLength + 1.0f);
    return 0.0f;
}

// The last texel samples just short of the curve's end: 1023 / 1024 for a width of 1024.
float LightAttenuation(int x, int width)
{
    return ComputeLightAttenuation(static_cast<float>(x) / static_cast<float>(width));
}

Texture2D* AllocateHiddenTexture2D()
{
    return Hide(static_cast<Texture2D*>(Object::Produce(Texture2D::GetClassIDStatic())));
}

// The fill function must write no more than one texel of the given format, as the pointer moves on
// by that size. Without pixel memory the filling is skipped, but the upload call still follows.
Texture2D* CreateBuiltinTexture2D(int width, int height, int format, BuiltinTexelFunction function)
{
    Texture2D* texture = AllocateHiddenTexture2D();
    texture->InitTexture(width, height, format, 0, 1);
    texture->GetSettings().m_Aniso = 0;
    const int bpp = GetTextureBytesPerPixel(format);
    std::uint8_t* texel = texture->GetRawImageData();
    for (int y = 0; y < height && texel != nullptr; ++y)
        for (int x = 0; x < width; ++x, texel += bpp)
            function(texel, x, y, width, height);
    texture->UpdateImageData();
    return texture;
}

Texture2D* CreateBuiltinTexture2D16(int width, int height, int format, BuiltinTexelFunction16 function)
{
    Texture2D* texture = AllocateHiddenTexture2D();
    texture->InitTexture(width, height, format, 0, 1);
    texture->GetSettings().m_Aniso = 0;
    std::uint8_t* bytes = texture->GetRawImageData();
    for (int y = 0; y < height && bytes != nullptr; ++y)
        for (int x = 0; x < width; ++x, bytes += 2)
        {
            // The function writes to a local 16-bit value that is then copied, so the byte buffer
            // is never accessed through a 16-bit pointer. The format must have two bytes per
            // texel.
            std::uint16_t value = 0;
            function(&value, x, y, width, height);
            std::memcpy(bytes, &value, 2);
        }
    texture->UpdateImageData();
    return texture;
}

Texture3D* CreateBuiltinTexture3D(int width, int height, int depth, int format, BuiltinTexelFunction3D function)
{
    Texture3D* texture = Hide(static_cast<Texture3D*>(Object::AllocateAndAssignInstanceID(ProduceObject<Texture3D>(&GetDefaultAllocator(), kCreateObjectDefault))));
    texture->InitTexture(width, height, format, 0, depth);
    const int bpp = GetTextureBytesPerPixel(format);
    std::uint8_t* texel = texture->GetRawImageData();
    // Slices follow one another in memory, so one running pointer covers the volume with x fastest
    // and z slowest.
    for (int z = 0; z < depth && texel != nullptr; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, texel += bpp)
                function(texel, x, y, z, width, height, depth);
    texture->UpdateImageData();
    SetClamped(texture);
    return texture;
}

Cubemap* CreateBuiltinCubemap(int size, int format, BuiltinCubeFunction function)
{
    Cubemap* texture = Hide(static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic())));
    texture->InitTexture(size, size, format, 0, 6);
    const int bpp = GetTextureBytesPerPixel(format);
    std::uint8_t* texel = texture->GetRawImageData();
    for (int face = 0; face < 6 && texel != nullptr; ++face)
    {
        // Faces come in pairs per axis, positive first: face 3 has axis 1 and sign -1, so the
        // direction is (v, -1, u).
        const int axis = face / 2;
        const float sign = (face % 2) ? -1.0f : 1.0f;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x, texel += bpp)
            {
                // Samples the texel's lower edge: size 4 gives -1, -0.5, 0 and 0.5, and size 1
                // gives only -1. The direction is not scaled to unit length, so a function that
                // needs that must normalise it.
                const float u = 2.0f * static_cast<float>(x) / static_cast<float>(size) - 1.0f;
                const float v = 2.0f * static_cast<float>(y) / static_cast<float>(size) - 1.0f;
                float direction[3];
                direction[axis] = sign;
                direction[(axis + 1) % 3] = u;
                direction[(axis + 2) % 3] = v;
                function(texel, direction[0], direction[1], direction[2]);
            }
    }
    texture->UpdateImageData();
    SetClamped(texture);
    return texture;
}

void CreateBuiltinTextures()
{
    // The device is tested first, so a call made too early never reaches the startup step and does
    // not use up the one run.
    if (gGfxDevice == nullptr || !BeginStartupStep(gCreated, &CleanupBuiltinTextures))
        return;

    // Under the usual 2c - 1 unpacking, 127 becomes nearly 0 and 255 becomes 1, so the normal
    // points straight out of the surface.
    AssignBuiltin(kBuiltinTexBump, Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Solid<127, 127, 255, 127>)));

    Texture2D* white = Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Solid<255, 255, 255, 255>));
    AssignBuiltin(kBuiltinTexWhite, white);
    gWhiteTexture = white;

    Texture2D* black = Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Solid<0, 0, 0, 0>));
    // One texture serves four slots, and each assignment also fills that slot's own texel size.
    // Its alpha is 0 as well, unlike white's.
    for (int slot : { kBuiltinTexBlack, kBuiltinTexLightmap, kBuiltinTexQuarnLightmap, kBuiltinTexQuarnLightmapInd })
        AssignBuiltin(slot, black);
    gBlackTextureID = black->GetTextureID();

    AssignBuiltin(kBuiltinTexRed, Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Solid<255, 0, 0, 0>)));

    // Serves both spellings of the slot name. At 127 it is one step darker than the 128 of the
    // default texture made further down, so the two are not interchangeable.
    Texture2D* grey = Keep(CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Solid<127, 127, 127, 127>));
    AssignBuiltin(kBuiltinTexGray, grey);
    AssignBuiltin(kBuiltinTexGrey, grey);

    Texture2D* ramp = Keep(CreateBuiltinTexture2D(256, 2, kTexFormatRGBA32, &Ramp));
    // Without clamping, filtering at the ends would blend 0 with 255 from the opposite edge.
    SetClamped(ramp);
    AssignBuiltin(kBuiltinTexGrayscaleRamp, ramp);
    AssignBuiltin(kBuiltinTexGreyscaleRamp, ramp);

    Texture2D* halo = Keep(CreateBuiltinTexture2D(64, 64, kTexFormatAlpha8, &HaloFalloff));
    SetClamped(halo);
    gHaloFalloffTexture = halo;

    // Sixteen bits keep far more steps in the dim tail: at curve position 0.9 about 775 of 65535
    // remain, against 3 of 255 with eight bits. The format and the fill function must be chosen
    // together, as each function writes its own texel size.
    Texture2D* attenuation = Keep(gGpuCapabilities.textureFormatSupported[kTexFormatAlpha16]
        ? CreateBuiltinTexture2D16(1024, 1, kTexFormatAlpha16, &Attenuation16)
        : CreateBuiltinTexture2D(1024, 1, kTexFormatAlpha8, &Attenuation8));
    SetClamped(attenuation);
    gAttenuationTexture = attenuation;

    // Only the ids are cached for the default textures; the objects are reachable here through the
    // kept array alone.
    const int defaultID = Keep(CreateBuiltinTexture2D(16, 16, kTexFormatRGBA32, &Solid<128, 128, 128, 128>))->GetTextureID();
    gDefaultTextureIDs[kTexDim2D] = defaultID;
    gDefaultTextureIDs[kTexDimAny] = defaultID;
    if (gGpuCapabilities.has3DTextures)
        gDefaultTextureIDs[kTexDim3D] = Keep(CreateBuiltinTexture3D(1, 1, 1, kTexFormatRGBA32, &Grey3D))->GetTextureID();
    if (gGpuCapabilities.hasCubeMaps)
        gDefaultTextureIDs[kTexDimCube] = Keep(CreateBuiltinCubemap(1, kTexFormatRGBA32, &GreyCube))->GetTextureID();
}

void CleanupBuiltinTextures()
{
    // Clears the mark that blocks a second run of CreateBuiltinTextures.
    UndoStartupStep(gCreated);
    // Resetting the count is enough: the old pointers are not followed and the next run overwrites
    // them. No texture is destroyed here.
    gOwnedCount = 0;
    for (int& id : gDefaultTextureIDs)
        id = 0;
    gBlackTextureID = 0;
    gWhiteTexture = nullptr;
    gHaloFalloffTexture = nullptr;
    gAttenuationTexture = nullptr;
}

// An out-of-range dimension gives 0, the same answer as one that has no texture.
int GetDefaultTextureID(int dimension)
{
    return dimension >= 0 && dimension < 6 ? gDefaultTextureIDs[dimension] : 0;
}

int GetBlackTextureID()
{
    return gBlackTextureID;
}

// Null again after the clean-up, as with the two getters below, so callers should not hold the
// pointer across a graphics restart.
Texture2D* GetWhiteTexture()
{
    return gWhiteTexture;
}

Texture2D* GetHaloFalloffTexture()
{
    return gHaloFalloffTexture;
}

Texture2D* GetAttenuationTexture()
{
    return gAttenuationTexture;
}
