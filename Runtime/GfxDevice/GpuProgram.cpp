#include "Runtime/GfxDevice/GpuProgram.h"

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <cstring>
#include <map>

namespace
{
const char* const kKnownPrefixes[] = {
    "!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL", "!!GLES", "!!ATIfs1.0",
    "vs_1_1", "vs_2_0", "vs_3_0", "ps_2_0", "ps_3_0", "vs_dx11", "ps_dx11", "vs_360", "ps_360", "sce_vp_rsx", "sce_fp_rsx",
};
const char* const kObsoletePrefix = "!!ATIfs1.0";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Known kinds are accepted silently, except the obsolete one, which says so.
bool HasKnownPrefix(const std::string& source)
{
    for (const char* prefix : kKnownPrefixes)
    {
        if (StartsWith(source, prefix))
        {
            if (std::strcmp(prefix, kObsoletePrefix) == 0)
                ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
            return true;
        }
    }
    return false;
}

// Source text to its program; entries live for one engine start (an engine
// started again in the same process parses its shaders again, and reports
// their programs' faults again).
std::map<std::string, GpuProgram*>& GetProgramCache()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static std::map<std::string, GpuProgram*>* const cache = new std::map<std::string, GpuProgram*>();
    return *cache;
}

bool gProgramCacheStarted = false;

// Forgets the sources that made no program (what was said of them); a made
// program stays until its last pass releases it.
void ForgetPrograms()
{
    std::erase_if(GetProgramCache(), [](const auto& entry) { return entry.second == nullptr; });
}
}

bool IsGpuProgramSupported()
{
    return false;
}

bool IsGpuProgramStringUnrecognized(const std::string& source)
{
    return !HasKnownPrefix(source);
}

GpuProgram* CreateGpuProgram(const std::string& source, ShaderMessageList& messages)
{
    BeginStartupStep(gProgramCacheStarted, &ForgetPrograms);
    auto [entry, inserted] = GetProgramCache().try_emplace(source, nullptr);
    if (inserted)
    {
        if (HasKnownPrefix(source))
        {
            // A kind this device does not run: no program, no message.
        }
        else if (source == "!!error")
            ConsolePrintf("Shader had programs with errors, disabling subshader\n");
        else if (source.empty())
            messages.AddError("Empty program string", -1);
        else
            messages.AddError("Unrecognized program string: " + source.substr(0, 10) + " ...", -1);
    }
    else if (entry->second != nullptr)
        ++entry->second->m_References;
    return entry->second;
}

void GpuProgram::Release(GpuProgram* program)
{
    if (program == nullptr || --program->m_References > 0)
        return;
    if (program->m_Source != nullptr)
        GetProgramCache().erase(*program->m_Source);
    delete program;
}

bool SetBuiltinMatrixParam(BuiltinMatrixParam (&slots)[kBuiltinProgramMatrixCount], const char* name, int index, uint8_t rows, uint8_t columns)
{
    for (int slot = 0; slot < kBuiltinProgramMatrixCount; ++slot)
    {
        if (std::strcmp(name, GetBuiltinProgramMatrixName(slot)) == 0)
        {
            slots[slot] = BuiltinMatrixParam { static_cast<int16_t>(index), rows, columns };
            return true;
        }
    }
    return false;
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int components)
{
    const size_t length = std::strlen(name);
    if (components == 4 && length > 3 && std::strcmp(name + length - 3, "_ST") == 0)
        m_ScaleOffsets.push_back(ScaleOffsetBinding { index, FastPropertyName(std::string(name, length - 3).c_str()) });
    m_Vectors.push_back(VectorParam { index, FastPropertyName(name), components });
    m_ValuesSize += 16;
}

void GpuProgramParameters::AddMatrixParam(int index, const char* name, int rows, int columns)
{
    if (SetBuiltinMatrixParam(m_BuiltinMatrices, name, index, static_cast<uint8_t>(rows), static_cast<uint8_t>(columns)))
        return;
    m_Matrices.push_back(MatrixParam { index, FastPropertyName(name), rows, columns });
    m_ValuesSize += 64;
}

void GpuProgramParameters::AddTextureParam(int unit, const char* name, int dimension)
{
    m_Textures.push_back(TextureParam { unit, FastPropertyName(name), dimension });
    m_ValuesSize += 96;
}
