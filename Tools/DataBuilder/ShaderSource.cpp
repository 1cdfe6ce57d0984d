/*
 * Checks shader sources in two passes. ReadShaderSource parses one text on its own and records its
 * name and the shaders it refers to. ParseShaders then wakes the Shader objects with those names
 * listed in a mapper, and gathers what the shader code reports through a message hook. It takes
 * the infos of the first pass index for index with the shaders. The hook, the collecting map and
 * the manager table slot are process-wide state, set for the span of one ParseShaders call.
 */
#include "Tools/DataBuilder/ShaderSource.h"

#include "External/matscript/Library/MatscriptParser.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "Platform/App/Screen.h"
#include "Platform/GLContext/GLHost.h"
#include "Platform/GLContext/HeadlessGLHost.h"
#include "PlatformDependent/iPhonePlayer/WindowSurface.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstruction.h"

#include <map>
#include <memory>

namespace
{
// A message as the build prints it.
std::string Located(const std::string& path, const ShaderMessage& message)
{
    std::string text = path;
    if (message.line > 0)
        text += ":" + std::to_string(message.line);
    return text + ": " + (message.warning ? "warning: " : "") + message.text;
}

// The messages of the parses in progress, by shader instance ID.
std::map<int, std::vector<ShaderMessage>>* gCollected = nullptr;

void CollectMessages(const Shader& shader, const ShaderMessageList& messages)
{
    if (gCollected == nullptr)
        return;
    std::vector<ShaderMessage>& into = (*gCollected)[shader.GetInstanceID()];
    // The list is replaced, not extended, so a shader that reports twice keeps its latest messages
    // and none is printed twice.
    into.assign(messages.GetMessages().begin(), messages.GetMessages().end());
}

const ShaderMessageHooks kCollectMessages = { &CollectMessages };
}

bool EnsureShaderCheckDevice(std::string& error)
{
    if (gGfxDevice != nullptr)
        return true;
    // Made once and kept for the process's life, as the player keeps its own.
    static HeadlessGLHost* host = nullptr;
    // The host outlives a failed InitializeGfxDevice below, so a later call retries the device
    // without making a second host.
    if (host == nullptr)
    {
        std::unique_ptr<HeadlessGLHost> made = HeadlessGLHost::Create(32, 32, &error);
        if (made == nullptr)
        {
            // The right-hand side is built first, so the reason Create left in error ends up
            // behind this prefix.
            error = "shaders are checked on an OpenGL ES 1.1 device, and none could be made: " + error;
            return false;
        }
        host = made.release();
        // 16 by 16 at scale 2 gives 32 by 32, the size the host was made with.
        Screen::SetMain(Size { 16.0f, 16.0f }, 2.0f);
        GLHost::SetDefault(host);
    }
    if (!InitializeGfxDevice())
    {
        error = "shaders are checked on an OpenGL ES 1.1 device, and none could be made";
        return false;
    }
    return true;
}

bool ReadShaderSource(const std::string& path, const std::string& text, ShaderSourceInfo& info, std::vector<std::string>& errors)
{
    info = ShaderSourceInfo();
    info.path = path;
    ShaderMessageList messages;
    // The parser keeps the current shader name as global state. It is saved here, read after the
    // parse as this source's name, and put back before the first return, so a caller's own name
    // survives a failed parse too.
    const std::string savedName = Matscript::GetCurrentShaderName();
    std::unique_ptr<Matscript::ParserShader> parsed =
        Matscript::ParseShaderSource(text.data(), static_cast<int>(text.size()), GfxDevice::kRendererOpenGLES,
            Matscript::GetRuntimeParserNames(), messages);
    info.name = Matscript::GetCurrentShaderName();
    Matscript::SetCurrentShaderName(savedName);
    for (const ShaderMessage& message : messages.GetMessages())
        errors.push_back(Located(path, message));
    if (parsed == nullptr)
        return false;
    if (!parsed->fallbackName.empty())
        info.references.emplace_back("Fallback", parsed->fallbackName);
    for (const auto& [dependency, shaderName] : parsed->dependencies)
        info.references.emplace_back("Dependency \"" + dependency + "\"", shaderName);
    for (const auto& subShader : parsed->subShaders)
    {
        for (const auto& pass : subShader->passes)
        {
            if (pass->kind != Matscript::ParserBasePass::kUsePass)
                continue;
            const std::string& usePass = static_cast<const Matscript::ParserUsePass&>(*pass).name;
            // Cuts the pass name off at the last slash, since shader names hold slashes
            // themselves: "Hidden/Glow/BASE" has it at index 11 and gives "Hidden/Glow". A name
            // with no slash, or with its only one in front, adds no reference.
            const size_t slash = usePass.rfind('/');
            if (slash != std::string::npos && slash > 0)
                info.references.emplace_back("UsePass \"" + usePass + "\"", usePass.substr(0, slash));
        }
    }
    return messages.IsEmpty();
}

bool ParseShaders(const std::vector<Shader*>& shaders, const std::vector<ShaderSourceInfo>& infos, ScriptMapper& mapper,
                  std::vector<std::string>& errors)
{
    // The result depends on the errors added from here on, so a list that already holds some does
    // not make this call fail.
    const size_t errorsBefore = errors.size();
    for (size_t i = 0; i < shaders.size(); ++i)
        mapper.GetShaders().Add(shaders[i], infos[i].name);

    // The map is the one the player finds in its table slot.
    ManagerTable& table = GetManagerTable();
    GameManager* previous = table.managers[kScriptMapperManager];
    table.managers[kScriptMapperManager] = &mapper;
    std::map<int, std::vector<ShaderMessage>> collected;
    gCollected = &collected;
    SetShaderMessageHooks(&kCollectMessages);
    for (Shader* shader : shaders)
    {
        // A shader parsed already as another's fallback or use pass is left.
        if (shader->NeedsParse())
            shader->Awake(kAwakeLoadedFromFile);
    }
    // The hook goes before the map it writes to, and both go before collected leaves scope, so
    // gCollected never points at a dead local.
    SetShaderMessageHooks(nullptr);
    gCollected = nullptr;

    for (size_t i = 0; i < shaders.size(); ++i)
    {
        // Messages come out in the order of shaders, whatever order the parses ran in. A shader
        // that reported nothing gets an empty list from operator[].
        for (const ShaderMessage& message : collected[shaders[i]->GetInstanceID()])
            errors.push_back(Located(infos[i].path, message));
        for (const auto& [what, name] : infos[i].references)
        {
            if (mapper.FindShader(name) == nullptr)
                errors.push_back(infos[i].path + ": " + what + " names the shader \"" + name + "\", which no shader of the build is");
        }
    }
    table.managers[kScriptMapperManager] = previous;
    return errors.size() == errorsBefore;
}
