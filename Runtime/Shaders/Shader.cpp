/*
 * Turns shader source into a parsed form and keeps each Shader pointing at one: its own after a
 * good parse, else the shared default. Parse swaps the form and PostParse then finishes it and
 * caches the shadow passes, so the two run in that order. Name lookups made by a running parse
 * arrive at FindParsedShaderByName, which may parse another shader in the middle; the list of
 * running parses breaks cycles, and the current shader name is saved around the detour. The shared
 * globals are set up and torn down near the end.
 */
#include "Runtime/Shaders/Shader.h"

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupSteps.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>

namespace
{
const char kShaderSource[] = "Runtime/Shaders/Shader";

// Draws magenta wherever a shader cannot: the one shared fallback.
const char kDefaultShaderSource[] =
    "Shader \"Default\" {\tSubShader { Tags { \"ForceSupported\" = \"True\" } Pass{ Cull Off SetTexture[_Dummy] { constantColor (1,0,1,1) combine constant }}}\t \n}";

Matscript::IntShader* gDefaultParsedShader = nullptr;
Shader* gDefaultShader = nullptr;
bool gGlobalShaderPropertiesInitialized = false;
int gGlobalMaximumShaderLOD = 0;
// The shaders whose parse is running, innermost last: a use pass or fallback
// chain that comes back to one of them finds nothing.
std::vector<const Shader*> gShadersBeingParsed;
const ShaderMessageHooks* gMessageHooks = nullptr;
// Shader::GetParsedFormChanges. Atomic: a shader whose load failed ends
// on the loading thread.
std::atomic<std::uint64_t> gParsedFormChanges { 0 };

void NoteParsedFormChange()
{
    // Relaxed order suits a plain change counter: it publishes no other data, so a new count does
    // not prove that the new form is visible to the reading thread.
    gParsedFormChanges.fetch_add(1, std::memory_order_relaxed);
}

void ReportMessages(const Shader& shader, const ShaderMessageList& messages, const std::string& shaderName, int instanceID)
{
    // Installed hooks receive the whole list, empty or not, and replace the logging below.
    if (gMessageHooks != nullptr)
    {
        gMessageHooks->report(shader, messages);
        return;
    }
    for (const ShaderMessage& message : messages.GetMessages())
    {
        std::string text = std::string(message.warning ? "Shader warning in '" : "Shader error in '") + shaderName + "': " + message.text;
        if (message.line > 0)
            text += " at line " + std::to_string(message.line);
        LogDebugMessageString(text, 0, kShaderSource, __LINE__, message.warning ? kScriptingWarning : kError, instanceID);
    }
}

Matscript::Pass* FindPassWithLightMode(const Matscript::IntShader& shader, const char* lightMode)
{
    const int tag = ShaderTagNameToID("LIGHTMODE");
    for (const Matscript::SubShader* subShader : shader.GetSubShaders())
    {
        for (int i = 0; i < subShader->GetPassVectorSize(); ++i)
        {
            Matscript::Pass& pass = subShader->GetPass(i);
            // A value of -1 means the pass lacks the tag and must not be turned into a name.
            // Otherwise the first match wins, in subshader order and then pass order.
            const int value = pass.GetTag(tag);
            if (value != -1 && StrICmp(ShaderTagIDToName(value).c_str(), lightMode) == 0)
                return &pass;
        }
    }
    return nullptr;
}
}

std::uint64_t Shader::GetParsedFormChanges()
{
    return gParsedFormChanges.load(std::memory_order_relaxed);
}

Matscript::IntShader* Shader::GetDefaultParsedShader()
{
    if (gDefaultParsedShader == nullptr)
    {
        InitializeGlobalShaderProperties();
        ShaderMessageList messages;
        std::unique_ptr<Matscript::ParserShader> parsed;
        // This can run in the constructor of a shader loaded while another is being parsed.
        // Parsing changes the current shader name, so the outer one is put back afterwards.
        const std::string savedName = Matscript::GetCurrentShaderName();
        gDefaultParsedShader = Matscript::ParseShader(kDefaultShaderSource, static_cast<int>(sizeof(kDefaultShaderSource) - 1), parsed, messages);
        Matscript::SetCurrentShaderName(savedName);
        if (!messages.IsEmpty())
            LogDebugMessage("Default Shader has errors! Something is wrong.", 0, kShaderSource, __LINE__, kError);
        // Never null, so that every shader has a parsed form to point at.
        if (gDefaultParsedShader == nullptr)
            gDefaultParsedShader = new Matscript::IntShader();
    }
    return gDefaultParsedShader;
}

Shader::Shader(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Shader(GetDefaultParsedShader())
{
    // On the loading thread PostParse is left out; Awake runs it on the parsed source when a parse
    // is due.
    if (mode != kCreateObjectOnLoadingThread)
        PostParse();
}

Shader::~Shader()
{
    NoteParsedFormChange();
    // The shared default form is not owned and must outlive this object, as other shaders point at
    // it too.
    if (m_OwnsParsedShader)
        delete m_Shader;
    if (!IsPersistent())
    {
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            mapper->RemoveShader(*this);
    }
    if (gDefaultShader == this)
        gDefaultShader = nullptr;
}

void Shader::BindDefault()
{
    // Also counted when the default was bound already, so a changed count means that a form may
    // have changed, not that it did.
    NoteParsedFormChange();
    if (m_OwnsParsedShader)
        delete m_Shader;
    m_Shader = GetDefaultParsedShader();
    m_OwnsParsedShader = false;
}

void Shader::Awake(int mode)
{
    Super::Awake(mode);
    // The parse may have happened already, when another shader asked for this one by name before
    // its awake.
    if (!m_NeedsParse)
        return;
    Parse(GetScript().data(), GetScript().size());
    PostParse();
}

bool Shader::SetScript(const std::string& text)
{
    AssignScript(text);
    // These point into the parsed form that Parse is about to delete.
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    Parse(GetScript().data(), GetScript().size());
    PostParse();
    return IsSupported();
}

void Shader::Parse(const char* text, size_t length)
{
    // Nothing may reach the parse being replaced, not even through a name.
    BindDefault();
    m_ShadowCasterPass = nullptr;
    m_ShadowCollectorPass = nullptr;
    // Cleared before parsing, so a source that fails is not parsed again by Awake or by a later
    // lookup.
    m_NeedsParse = false;
    gShadersBeingParsed.push_back(this);
    ShaderMessageList messages;
    std::unique_ptr<Matscript::ParserShader> parsed;
    // ParseShader takes an int length, so a longer text is cut at INT_MAX characters instead of
    // wrapping to a negative number.
    const int clamped = static_cast<int>(std::min<size_t>(length, INT_MAX));
    Matscript::IntShader* result = Matscript::ParseShader(text, clamped, parsed, messages);
    parsed.reset();
    gShadersBeingParsed.pop_back();
    // Read before anything else can parse, because the current name is one shared value that the
    // next parse overwrites.
    m_ShaderName = Matscript::GetCurrentShaderName();
    ReportMessages(*this, messages, m_ShaderName, GetInstanceID());

    // Both early returns leave the default bound by BindDefault, so a failed shader draws magenta
    // and m_Shader stays valid.
    if (result == nullptr)
    {
        ConsolePrintf("Unsupported: %s\n", m_ShaderName.c_str());
        return;
    }
    if (result->GetSubShaders().empty())
    {
        char message[255];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", m_ShaderName.c_str());
        LogDebugMessage(message, 0, kShaderSource, __LINE__, kError, GetInstanceID());
        delete result;
        return;
    }
    // BindDefault counted the step to the default; this counts the step from there to the new
    // form.
    NoteParsedFormChange();
    m_Shader = result;
    m_OwnsParsedShader = true;
}

void Shader::PostParse()
{
    // Callers must bind the final form first: the two cached passes belong to m_Shader and dangle
    // once it is replaced. The default form has no LIGHTMODE tag, so both become null for it.
    NoteParsedFormChange();
    m_Shader->PostParse();
    m_ShadowCasterPass = FindPassWithLightMode(*m_Shader, "SHADOWCASTER");
    m_ShadowCollectorPass = FindPassWithLightMode(*m_Shader, "SHADOWCOLLECTOR");
}

const ChannelBindings* Shader::SetPass(int subShader, int pass, const Matscript::PropertyTable* table)
{
    // Out-of-range numbers give null and apply nothing, so the device keeps its state. With 2
    // subshaders, 0 and 1 pass and 2 is refused.
    if (subShader < 0 || subShader >= m_Shader->GetSubShaderCount())
        return nullptr;
    const Matscript::SubShader& chosen = m_Shader->GetSubShader(subShader);
    if (pass < 0 || pass >= chosen.GetPassVectorSize())
        return nullptr;
    return chosen.GetPass(pass).ApplyPass(table);
}

Matscript::PropertyTable* Shader::MakeDefaultPropertyTable() const
{
    return m_Shader->MakeDefaultPropertyTable();
}

int Shader::FindSubShaderWithTag(int tagNameID, int tagValueID) const
{
    for (int i = 0; i < m_Shader->GetSubShaderCount(); ++i)
    {
        if (m_Shader->GetSubShader(i).GetTag(tagNameID) == tagValueID)
            return i;
    }
    return -1;
}

std::vector<PPtr<Shader>> Shader::GetUsedShaders() const
{
    std::vector<PPtr<Shader>> used;
    // Only the IDs are wrapped; nothing is resolved in this loop.
    for (int instanceID : m_Shader->GetUsedShaders())
        used.push_back(PPtr<Shader>::FromInstanceID(instanceID));
    return used;
}

PPtr<Shader> Shader::FindFallback() const
{
    const std::string& name = m_Shader->GetFallbackName();
    // An empty fallback name skips the mapper, and a missing mapper counts as not found; both give
    // a null reference.
    ScriptMapper* mapper = name.empty() ? nullptr : GetScriptMapperPtr();
    return PPtr<Shader>(mapper != nullptr ? mapper->FindShader(name) : nullptr);
}

Shader* Shader::GetDefault()
{
    if (gDefaultShader != nullptr)
        return gDefaultShader;
    // Made by hand without Awake, so the defaults, the form and PostParse are done here in the
    // order Awake's path would need. The global is set last, once the object is complete.
    Shader* shader = static_cast<Shader*>(Object::AllocateAndAssignInstanceID(ProduceObject<Shader>(&GetDefaultAllocator(), kCreateObjectDefault)));
    shader->SetDefaults();
    shader->BindDefault();
    shader->PostParse();
    shader->SetHideFlags(kHideFlagsHideAndDontSave);
    gDefaultShader = shader;
    return shader;
}

void Shader::CleanupDefaultShader()
{
    // The shader goes before the form it points at, and the language globals go last. No shader
    // still bound to the default form may be used after this.
    if (gDefaultShader != nullptr)
        DeleteObjectLowLevel(gDefaultShader);
    gDefaultShader = nullptr;
    delete gDefaultParsedShader;
    gDefaultParsedShader = nullptr;
    CleanupShaderLanguageGlobals();
}

IMPLEMENT_OBJECT_CLASS(Shader)

namespace Matscript
{
IntShader* FindParsedShaderByName(const std::string& name, int* instanceID)
{
    if (instanceID != nullptr)
        *instanceID = 0;
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
        return nullptr;
    // Saved before the lookup, not just before the parse: resolving a listed shader may load it.
    // Without the restore, the outer Parse would store the inner shader's name as its own.
    const std::string savedName = GetCurrentShaderName();
    Shader* shader = mapper->FindShader(name);
    IntShader* result = nullptr;
    // If A uses a pass of B and B falls back to A, the list holds A and B when A is asked for
    // again. The answer is null with ID 0, which ends the recursion.
    if (shader != nullptr && std::find(gShadersBeingParsed.begin(), gShadersBeingParsed.end(), shader) == gShadersBeingParsed.end())
    {
        // Found before its own awake (objects of one file wake in turn): its
        // source is parsed now rather than its placeholder taken.
        if (shader->NeedsParse())
        {
            shader->Parse(shader->GetScript().data(), shader->GetScript().size());
            shader->PostParse();
        }
        // After a failed parse this is the shared default form, not null.
        result = &shader->GetParsedShader();
        if (instanceID != nullptr)
            *instanceID = shader->GetInstanceID();
    }
    SetCurrentShaderName(savedName);
    return result;
}
} // namespace Matscript

void InitializeGlobalShaderProperties()
{
    if (!BeginStartupStep(gGlobalShaderPropertiesInitialized, &CleanupShaderLanguageGlobals))
        return;
    // INT_MAX sets no upper limit on shader LOD. Before this step the value is 0.
    gGlobalMaximumShaderLOD = INT_MAX;
    Matscript::SetGlobalProperties(new Matscript::PropertyTable());
    // Unbound, as a new process has them: a slot keeps the default texture
    // it was first drawn with, and an earlier start in the same process
    // bound it to its own device's.
    for (int dimension = kTexDimNone; dimension <= kTexDimAny; ++dimension)
    {
        Matscript::GetDefaultTexEnv(dimension).AssignTexture(0, dimension, nullptr);
        // AssignTexture sets the current dimension only; this sets the declared one as well, which
        // PrepareForDevice uses to choose a default texture.
        Matscript::GetDefaultTexEnv(dimension).SetDimensions(dimension, dimension);
    }
}

void CleanupShaderLanguageGlobals()
{
    // Called directly or as the step's undoing: either way the step is no
    // longer standing, and the next start makes the globals again.
    UndoStartupStep(gGlobalShaderPropertiesInitialized);
    // The pointer is cleared right after the delete, since lookups accept a null global table but
    // not a dangling one. A second call deletes null, which does nothing.
    delete Matscript::GetGlobalProperties();
    Matscript::SetGlobalProperties(nullptr);
    // The interned property names stay: the engine's code holds their ids in
    // statics made once per process ("_MainTex" of the GUI textures), which a
    // registry made anew would number otherwise.
    CleanupShaderTags();
    CleanupShaderKeywords();
}

void SetShaderMessageHooks(const ShaderMessageHooks* hooks)
{
    // Only the pointer is kept, so the hooks must live as long as they are installed. Null brings
    // back the logging.
    gMessageHooks = hooks;
}

int GetGlobalMaximumShaderLOD()
{
    return gGlobalMaximumShaderLOD;
}

Shader* GetBuiltinShader(const char* name)
{
    return name != nullptr ? GetBuiltinResource<Shader>(name) : nullptr;
}
