#pragma once

// The shader asset: a text asset whose text is Matscript source, and the
// parsed form of that source. Files store only the text; a shader parses it
// when it is awoken after loading, when it is given new text, or when another
// shader finds it by name first (a fallback, a use pass). A source that does
// not parse, or leaves no subshader the device can run, binds the one shared
// built-in default shader, which draws magenta; so every shader always has a
// usable parsed form.
//
// Also here: the shader language's process-wide globals (global property
// table, default texture slots, maximum level of detail) and the built-in
// shaders of the default resources. Main thread; a shader may be constructed
// on the loading thread, and is parsed on the main thread.

#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class ChannelBindings;
namespace Matscript
{
class IntShader;
class Pass;
class PropertyTable;
}

class Shader : public TextAsset
{
    DECLARE_OBJECT_CLASS(Shader, TextAsset, 48)
public:
    // Bound to the default parsed shader (parsed here on first need); post-
    // parsed unless made on the loading thread.
    Shader(BaseAllocator* allocator, ObjectCreationMode mode);

    // Parses the source read since the last parse, then post-parses.
    void Awake(int mode) override;
    // The shader's own name from its source ("Transparent/Diffuse"), not the
    // object name; empty until a parse read one.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    // Stores text, parses and post-parses; whether the shader is supported.
    bool SetScript(const std::string& text) override;
    const std::string& GetScriptName() const override { return m_ShaderName; }

    // Replaces the parsed form with the parse of text, reporting the parse's
    // messages under the shader's name.
    void Parse(const char* text, size_t length);
    // The parsed shader's post-parse, then the shadow caster and collector
    // passes.
    void PostParse();
    // False while the shader is bound to the default parsed shader.
    bool IsSupported() const { return m_OwnsParsedShader; }
    // Applies pass of subShader with table; the channels the draw must
    // supply, null for a grab pass and for indices the shader lacks.
    const ChannelBindings* SetPass(int subShader, int pass, const Matscript::PropertyTable* table);
    // A copy of the property defaults; the caller owns it.
    Matscript::PropertyTable* MakeDefaultPropertyTable() const;
    // The first subshader whose tag tagNameID has the value tagValueID; -1.
    int FindSubShaderWithTag(int tagNameID, int tagValueID) const;

    Matscript::IntShader& GetParsedShader() const { return *m_Shader; }
    Matscript::Pass* GetShadowCasterPass() const { return m_ShadowCasterPass; }
    Matscript::Pass* GetShadowCollectorPass() const { return m_ShadowCollectorPass; }
    // Whether source was read (loaded, cloned) and has not been parsed since.
    bool NeedsParse() const { return m_NeedsParse; }
    // Counts the changes to any shader's parsed form (a parse, a post-parse,
    // a binding to the default, a shader's end): while the count stays,
    // every shader has the subshaders, passes and queue it had.
    static std::uint64_t GetParsedFormChanges();

    // The default shader object (hide flags 13, no name, never parsed
    // itself), made on first call.
    static Shader* GetDefault();
    // The shared default parsed shader; made on first need.
    static Matscript::IntShader* GetDefaultParsedShader();
    // Engine shutdown: destroys the default shader object and the default
    // parsed shader, then the language's globals.
    static void CleanupDefaultShader();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    ~Shader() override;

private:
    void BindDefault();
    // The shaders the reference walk reports: those the fallback and
    // dependencies resolved to, and the fallback by its name.
    std::vector<PPtr<Shader>> GetUsedShaders() const;
    PPtr<Shader> FindFallback() const;

    Matscript::IntShader* m_Shader;
    Matscript::Pass* m_ShadowCasterPass = nullptr;
    Matscript::Pass* m_ShadowCollectorPass = nullptr;
    std::string m_ShaderName;
    bool m_OwnsParsedShader = false;
    bool m_NeedsParse = false;
};

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsReading())
        m_NeedsParse = true;
    if (transfer.IsRemapPPtrTransfer())
    {
        // Reported, never written back: the parsed form is not stored.
        std::vector<PPtr<Shader>> used = GetUsedShaders();
        transfer.Transfer(used, "usedScriptsPPtrHack", kHideInEditorMask);
        PPtr<Shader> fallback = FindFallback();
        if (!fallback.IsNull())
            transfer.Transfer(fallback, "m_Fallback", kHideInEditorMask);
    }
}

// Where parses report their messages, which a program above the runtime may
// take: the data-building tool installs its table around the parses it runs,
// to report each message with the shader's source file, and removes it
// after. Main thread.
class ShaderMessageList;
struct ShaderMessageHooks
{
    // Every message of one parse. Without the table: the engine's log, each
    // message under the shader's name with its line.
    void (*report)(const Shader& shader, const ShaderMessageList& messages);
};
// The table must outlive its installation; null removes it.
void SetShaderMessageHooks(const ShaderMessageHooks* hooks);

// Once per engine start (later calls do nothing until the globals are
// released): the global maximum level of detail, the global property table
// and the six default texture slots.
void InitializeGlobalShaderProperties();
// Releases the globals: the global table, the tags and the keywords (the
// interned property names stay for the process). Nothing of the shader
// language is used after it until the globals are made again.
void CleanupShaderLanguageGlobals();

// The level of detail a parsed shader without its own maximum uses;
// 2147483647 once the globals are initialised.
int GetGlobalMaximumShaderLOD();

// A built-in shader of the default resources by its resource file name
// ("Internal-BlitCopy.shader"); null when the resources have none.
Shader* GetBuiltinShader(const char* name);
