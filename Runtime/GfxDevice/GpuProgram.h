#pragma once

// GPU program sources as the device sees them. Shader assets may carry
// programs for several renderers, told apart by the prefix of their text; the
// fixed-function OpenGL ES 1.x device runs none of them, so shader passes
// always fall back to their fixed-function state here. What remains is to
// classify a source, report the unusable ones once into the shader's
// messages, and record the parameters a program declares. Main thread.

#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderMessageList;

// A program object shared by every pass with the same source text; reference
// counted. This device never makes one.
class GpuProgram
{
public:
    // Drops one reference; at zero the program leaves the cache and is deleted.
    static void Release(GpuProgram* program);

private:
    friend GpuProgram* CreateGpuProgram(const std::string& source, ShaderMessageList& messages);
    GpuProgram() = default;
    const std::string* m_Source = nullptr; // its cache key
    int m_References = 1;
};

// Always false: this device runs no GPU programs.
bool IsGpuProgramSupported();
// False when source starts with the prefix of a known program kind ("!!ARBvp1.0",
// "!!GLES", "vs_2_0", ...), true otherwise.
bool IsGpuProgramStringUnrecognized(const std::string& source);
// The shared program of source, or null; on this device always null. A new
// source is classified once: "!!error" prints a console note, an empty or
// unrecognised source adds an error (line -1) to messages.
GpuProgram* CreateGpuProgram(const std::string& source, ShaderMessageList& messages);

// One built-in matrix slot of a program; index -1 = the program has no such
// parameter.
struct BuiltinMatrixParam
{
    int16_t index = -1;
    uint8_t rows = 0;
    uint8_t columns = 0;
};
constexpr int kBuiltinProgramMatrixCount = 15;

// Stores index, rows and columns in the slot of name when name is one of the
// built-in matrices of GPU programs ("glstate_matrix_mvp", ...).
bool SetBuiltinMatrixParam(BuiltinMatrixParam (&slots)[kBuiltinProgramMatrixCount], const char* name, int index, uint8_t rows, uint8_t columns);

// The parameters one program declares.
class GpuProgramParameters
{
public:
    struct VectorParam
    {
        int index;
        FastPropertyName name;
        int components;
    };
    struct MatrixParam
    {
        int index;
        FastPropertyName name;
        int rows, columns;
    };
    struct TextureParam
    {
        int unit;
        FastPropertyName name;
        int dimension; // TextureDimension
    };
    // A vector that holds a texture's scale and offset ("_MainTex_ST").
    struct ScaleOffsetBinding
    {
        int vectorIndex;
        FastPropertyName texture;
    };

    void AddVectorParam(const char* name, int index, int components);
    // Built-in matrices go to their slot instead of the list.
    void AddMatrixParam(int index, const char* name, int rows, int columns);
    void AddTextureParam(int unit, const char* name, int dimension);

    const std::vector<VectorParam>& GetVectorParams() const { return m_Vectors; }
    const std::vector<MatrixParam>& GetMatrixParams() const { return m_Matrices; }
    const std::vector<TextureParam>& GetTextureParams() const { return m_Textures; }
    const std::vector<ScaleOffsetBinding>& GetScaleOffsets() const { return m_ScaleOffsets; }
    const BuiltinMatrixParam& GetBuiltinMatrix(int slot) const { return m_BuiltinMatrices[slot]; }
    // Bytes the parameter values take.
    int GetValuesSize() const { return m_ValuesSize; }

private:
    std::vector<VectorParam> m_Vectors;
    std::vector<MatrixParam> m_Matrices;
    std::vector<TextureParam> m_Textures;
    std::vector<ScaleOffsetBinding> m_ScaleOffsets;
    BuiltinMatrixParam m_BuiltinMatrices[kBuiltinProgramMatrixCount];
    int m_ValuesSize = 0;
};
