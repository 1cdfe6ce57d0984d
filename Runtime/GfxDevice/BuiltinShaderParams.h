#pragma once

// The built-in shader parameters that the device holds for every shader: the
// values the engine computes per frame or per object (lights, camera, time,
// fog, shadows, lightmaps), by index, and the texture slots of the built-in
// textures. Property ids of built-in names index this block (their low bits
// are the index); the name tables below turn an index back into its name.
//
// Main thread only.

#include "Runtime/Shaders/PropertyTable.h"

enum
{
    kBuiltinVectorCount = 74,
    kBuiltinMatrixNameCount = 16,  // 12..15 are other names of 2..5
    kBuiltinMatrixCount = 12,      // the values stored
    kBuiltinTextureCount = 13,
    kBuiltinProgramMatrixNameCount = 15,
};

// Indices of the vectors and textures the engine itself writes.
enum
{
    kBuiltinVecLight0Position = 4,     // .. 7 for lights 1..3
    kBuiltinVecTexelSizeFirst = 59,    // + built-in texture index
};

enum BuiltinTexture
{
    kBuiltinTexWhite = 0,
    kBuiltinTexBlack,
    kBuiltinTexRed,
    kBuiltinTexGray,
    kBuiltinTexGrey,
    kBuiltinTexGrayscaleRamp,
    kBuiltinTexGreyscaleRamp,
    kBuiltinTexBump,
    kBuiltinTexLightmap,
    kBuiltinTexQuarnLightmap,
    kBuiltinTexQuarnLightmapInd,
    kBuiltinTexFlareTexture,
    kBuiltinTexHaloFalloff,
};

class BuiltinShaderParams
{
public:
    BuiltinShaderParams() { Reset(); }
    BuiltinShaderParams(const BuiltinShaderParams&) = delete;
    BuiltinShaderParams& operator=(const BuiltinShaderParams&) = delete;

    // Back to the state of a new device: empty texture slots, every value
    // zero except the four light positions, which start as (1, 0, 0, 0).
    void Reset();

    // Four floats; index below kBuiltinVectorCount.
    float* GetVector(int index) { return m_Vectors[index]; }
    const float* GetVector(int index) const { return m_Vectors[index]; }
    // Sixteen floats, column-major; index below kBuiltinMatrixCount.
    float* GetMatrix(int index) { return m_Matrices[index]; }
    const float* GetMatrix(int index) const { return m_Matrices[index]; }
    // Index below kBuiltinTextureCount.
    Matscript::TexEnv& GetTexEnv(int index) { return m_TexEnvs[index]; }
    // All vectors, by index (what property lookups read).
    const float (*GetVectors() const)[4] { return m_Vectors; }
    // The texel-size vector of built-in texture index.
    float* GetTexelSizeVector(int index) { return m_Vectors[kBuiltinVecTexelSizeFirst + index]; }

private:
    float m_Vectors[kBuiltinVectorCount][4];
    float m_Matrices[kBuiltinMatrixCount][16];
    Matscript::TexEnv m_TexEnvs[kBuiltinTextureCount];
};

// Entry index of each name table; the index must lie within the table
// (callers decode it from a built-in property id).
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);
// Searches one table in index order; on a hit writes the index through index
// (when not null) and returns true. The matrix search answers the storage
// slot: "quarn_World2Shadow" .. "quarn_World2Shadow3" are slots 2..5.
bool IsBuiltinVectorName(const char* name, int* index);
bool IsBuiltinMatrixName(const char* name, int* index);
bool IsBuiltinTextureName(const char* name, int* index);
// The built-in matrices of GPU programs ("glstate_matrix_mvp", ...).
const char* GetBuiltinProgramMatrixName(int index);
