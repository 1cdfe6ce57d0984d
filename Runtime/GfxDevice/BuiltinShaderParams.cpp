/*
 * Translates built-in shader parameter names to indices and back, and sets the stored values to
 * their initial state. An entry's position in its name table is its index, so order matters as
 * much as spelling; the compile-time checks compare only the counts. Lookups by name scan a table
 * and pass the hit through Found; matrix lookups also map the name to a storage slot, since
 * several names share one.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <cstring>
#include <iterator>
#include <new>

namespace
{
// From 59 on, the texel sizes follow the order of kTextureNames, because GetTexelSizeVector adds
// the texture index to 59: "bump" is texture 7 and its texel size is vector 66. The last two
// entries, 72 and 73, have no built-in texture.
const char* const kVectorNames[] = {
    "glstate_light0_diffuse", "glstate_light1_diffuse", "glstate_light2_diffuse", "glstate_light3_diffuse",
    "glstate_light0_position", "glstate_light1_position", "glstate_light2_position", "glstate_light3_position",
    "glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection", "glstate_light3_spotDirection",
    "glstate_light0_attenuation", "glstate_light1_attenuation", "glstate_light2_attenuation", "glstate_light3_attenuation",
    "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange",
    "quarn_Ambient", "quarn_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "quarn_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "quarn_Scale", "quarn_SHAr", "quarn_SHAg", "quarn_SHAb", "quarn_SHBr", "quarn_SHBg", "quarn_SHBb", "quarn_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime",
    "quarn_4LightPosX0", "quarn_4LightPosY0", "quarn_4LightPosZ0", "quarn_4LightAtten0",
    "quarn_LightColor0", "quarn_LightColor1", "quarn_LightColor2", "quarn_LightColor3",
    "quarn_LightmapST", "quarn_FogStart", "quarn_FogEnd", "quarn_FogDensity", "quarn_FogColor",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "quarn_Lightmap_TexelSize", "quarn_LightmapInd_TexelSize", "_FlareTexture_TexelSize", "_HaloFalloff_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize",
};
// The array takes its length from its entries, so a forgotten or extra name fails here.
static_assert(std::size(kVectorNames) == kBuiltinVectorCount);

const char* const kMatrixNames[] = {
    "_WorldToCamera", "_CameraToWorld", "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3",
    "quarn_LightmapMatrix", "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix",
    "_LightMatrix0", "quarn_World2Shadow", "quarn_World2Shadow1", "quarn_World2Shadow2", "quarn_World2Shadow3",
};
static_assert(std::size(kMatrixNames) == kBuiltinMatrixNameCount);
// The storage slot of each matrix name: the last four are other names of 2..5.
const int kMatrixSlots[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3, 4, 5 };
static_assert(std::size(kMatrixSlots) == kBuiltinMatrixNameCount);

// In the order of the BuiltinTexture enum; both have to change together.
const char* const kTextureNames[] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump",
    "lightmap", "quarn_Lightmap", "quarn_LightmapInd", "_FlareTexture", "_HaloFalloff",
};
static_assert(std::size(kTextureNames) == kBuiltinTextureCount);

const char* const kProgramMatrixNames[] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "glstate_matrix_projection",
    "_World2Object", "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7",
};
static_assert(std::size(kProgramMatrixNames) == kBuiltinProgramMatrixNameCount);

// Returns the first exact, case-sensitive match or -1. The name must not be null, as strcmp reads
// it.
template<size_t N>
int FindName(const char* const (&table)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
    {
        if (std::strcmp(table[i], name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// On a miss the caller's index is left untouched.
bool Found(int found, int* index)
{
    if (found < 0)
        return false;
    if (index != nullptr)
        *index = found;
    return true;
}
}

bool IsBuiltinVectorName(const char* name, int* index)
{
    return Found(FindName(kVectorNames, name), index);
}

bool IsBuiltinMatrixName(const char* name, int* index)
{
    const int found = FindName(kMatrixNames, name);
    // The miss is sorted out before the slot table is read, as -1 is no valid position in it.
    // "quarn_World2Shadow1" is name 13 and gives slot 3.
    return Found(found < 0 ? -1 : kMatrixSlots[found], index);
}

bool IsBuiltinTextureName(const char* name, int* index)
{
    return Found(FindName(kTextureNames, name), index);
}

// The constructor calls this too, after the texture slots have been built, so there is always an
// object to destroy in each slot.
void BuiltinShaderParams::Reset()
{
    for (Matscript::TexEnv& slot : m_TexEnvs)
    {
        // A slot cannot be copied (textures hold it by address): remake it in place.
        slot.~TexEnv();
        new (&slot) Matscript::TexEnv();
    }
    std::memset(m_Vectors, 0, sizeof(m_Vectors));
    std::memset(m_Matrices, 0, sizeof(m_Matrices));
    // Has to follow the memset, which would wipe these values.
    for (int light = 0; light < 4; ++light)
        m_Vectors[kBuiltinVecLight0Position + light][0] = 1.0f;
}

const char* GetBuiltinVectorName(int index)
{
    return kVectorNames[index];
}

// Takes a position among the 16 names. Given a storage slot it returns the slot's first name: slot
// 2 gives "_World2Shadow", not "quarn_World2Shadow".
const char* GetBuiltinMatrixName(int index)
{
    return kMatrixNames[index];
}

const char* GetBuiltinTextureName(int index)
{
    return kTextureNames[index];
}

const char* GetBuiltinProgramMatrixName(int index)
{
    return kProgramMatrixNames[index];
}
