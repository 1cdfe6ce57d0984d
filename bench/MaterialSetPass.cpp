// Materials applying their pass on the headless OpenGL ES 1.1 device:
// two materials of one shader alternating (another texture and another
// constant colour each time) through Quarn::Material::SetPassWithShader,
// beside exactly the GL calls that alternation needs issued by hand, in the
// same run; both reach Mesa. And the construction of each shader of the
// content (parse, build, fallbacks found by name) beside its parse alone.

#include "External/matscript/Library/MatscriptParser.h"
#include "External/matscript/Library/ShaderMessageList.h"
#include "Platform/Base/WholeFile.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GfxDevice/opengles/GLESFunctions.h"
#include "Runtime/GfxDevice/opengles/GLESRecorder.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "bench/BenchDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char kAlternatingSource[] = "Shader \"Bench/Tinted\" {"
                                  " Properties { _Color (\"Tint\", Color) = (1, 1, 1, 1) _MainTex (\"Texture\", 2D) = \"white\" {} }"
                                  " SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha"
                                  " SetTexture [_MainTex] { constantColor [_Color] combine texture * constant } } } }";

void RegisterShaderClasses()
{
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
    RegisterObjectClass<ScriptMapper>();
}

// Called by every run. The static flag outlives the call and goes to the class setup, while the
// global shader properties are initialized again each time.
void SetUpClasses()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterShaderClasses, kSetUpManagerTable);
    InitializeGlobalShaderProperties();
}

// No pixel is filled in here: the benchmarks bind the texture but draw nothing, so only its
// identity matters.
Texture2D* MakeTexture()
{
    Texture2D* texture = NewObject<Texture2D>();
    texture->SetDefaults();
    texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
    texture->UpdateImageData();
    return texture;
}

// Two materials of one shader, each with its own texture and tint.
struct Alternation
{
    Shader* shader;
    Quarn::Material* materials[2];
    Texture2D* textures[2];
    // The rows differ, so each switch of material also needs a new constant colour. Both the
    // materials and the hand-written calls read this one array, which keeps their recorded values
    // equal.
    const float tints[2][4] = { { 1.0f, 0.5f, 0.25f, 1.0f }, { 0.25f, 0.5f, 1.0f, 0.5f } };

    Alternation()
    {
        shader = NewObject<Shader>();
        // The script comes before the materials, which are created from this shader and then given
        // values for the two properties it declares.
        shader->SetScript(kAlternatingSource);
        for (int i = 0; i < 2; ++i)
        {
            textures[i] = MakeTexture();
            materials[i] = Quarn::Material::CreateMaterial(shader, 0);
            materials[i]->SetTexture(FastPropertyName("_MainTex"), textures[i]);
            materials[i]->SetColor(FastPropertyName("_Color"), ColorRGBAf(tints[i][0], tints[i][1], tints[i][2], tints[i][3]));
        }
    }
    // The materials and textures go first, the shader both materials were made from last.
    ~Alternation()
    {
        for (int i = 0; i < 2; ++i)
        {
            DeleteObjectLowLevel(materials[i]);
            DeleteObjectLowLevel(textures[i]);
        }
        DeleteObjectLowLevel(shader);
    }

    // One call is two switches, to material 0 and then to material 1, so the time per iteration
    // covers a pair.
    void ThroughMaterials()
    {
        materials[0]->SetPassWithShader(0, shader, 0);
        materials[1]->SetPassWithShader(0, shader, 0);
    }

    // What the device sends for the alternation once everything else is set.
    void ByHand()
    {
        // Same order as ThroughMaterials, with the texture before the colour: the recorded lists
        // are compared call by call, so swapping these lines would make the run stop with an
        // error.
        for (int i = 0; i < 2; ++i)
        {
            gGL.glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures[i]->GetTextureID()));
            gGL.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tints[i]);
        }
    }
};

// Records only while work runs. The texts are fetched before the recorder is destroyed on return,
// so no recorder of this function is alive in the timed loop.
std::vector<std::string> Calls(const std::function<void()>& work)
{
    GLESRecorder recorder;
    work();
    return recorder.GetTexts();
}

void RunAlternation(benchmark::State& state, bool throughMaterials)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    SetUpClasses();
    CreateBuiltinTextures();
    {
        // The inner scope destroys the alternation, which deletes its own objects, before the
        // sweep of all objects below.
        Alternation alternation;
        // Unrecorded rounds first, so that one-time state such as the blend mode is already set.
        // They end on material 1, so the recorded round starts with a real switch to material 0.
        alternation.ThroughMaterials();
        alternation.ThroughMaterials();
        const std::vector<std::string> device = Calls([&] { alternation.ThroughMaterials(); });
        // This round also ends on material 1, so GL is left with the texture and colour the device
        // itself set last, and either timed loop starts from that state.
        const std::vector<std::string> byHand = Calls([&] { alternation.ByHand(); });
        // Guards the baseline: a missing, extra or reordered call on either side would mean
        // comparing different work.
        if (device != byHand)
        {
            std::string text;
            for (const std::string& call : device)
                text += call + " ";
            state.SkipWithError(("the hand-written calls are not the device's: " + text).c_str());
            return;
        }
        for (auto _ : state)
        {
            if (throughMaterials)
                alternation.ThroughMaterials();
            else
                alternation.ByHand();
        }
    }
    DeleteAllObjectsKeepingFiles();
    CleanupBuiltinTextures();
}

std::vector<std::filesystem::path> ContentShaders()
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUARN_CONTENT_DIR))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".shader")
            paths.push_back(entry.path());
    }
    // Directory iteration has no specified order. Sorting makes index i name the same file at
    // registration and in RunShader.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The read's result is not checked, and one string comes back per path, so the sources stay in
// step with the list of paths.
std::string ReadFile(const std::filesystem::path& path)
{
    std::string text;
    ReadRegularFile(path.string(), text);
    return text;
}

// The content's shaders listed by name, so fallbacks and use passes resolve
// as they do in the player.
struct ContentShaderSet
{
    ScriptMapper* mapper;
    // In the order of ContentShaders, which is what the benchmark index counts on.
    std::vector<std::string> sources;

    ContentShaderSet()
    {
        mapper = NewObject<ScriptMapper>();
        // Installed before the first script is set, so that fallbacks looked up by name have this
        // mapper to search.
        GetManagerTable().managers[kScriptMapperManager] = mapper;
        // A fallback not listed yet is reported on the console; kept off the report.
        std::fflush(stdout);
        // The redirection works on descriptor 1, below stdio's buffer. Text already buffered was
        // flushed above, or it would end up in /dev/null, and saved keeps the real output for
        // restoring.
        const int saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        for (const std::filesystem::path& path : ContentShaders())
        {
            sources.push_back(ReadFile(path));
            Shader* shader = NewObject<Shader>();
            // The script is set before GetName is called, because the name is part of the source.
            // The mapper then lists the shader under it.
            shader->SetScript(sources.back());
            mapper->GetShaders().Add(shader, shader->GetName());
        }
        // Messages from the loop may still be buffered. They have to be flushed while descriptor 1
        // is /dev/null, or they would appear in the report after the restore.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(null);
        ::close(saved);
        // Once more now that every name is listed.
        for (const auto& [shader, name] : mapper->GetShaders().GetObjectToName())
            shader->SetScript(shader->GetScript());
    }
    // The mapper and the shaders are held as plain pointers, and this sweep deletes them, so the
    // set has to live until the timed loop is over.
    ~ContentShaderSet() { DeleteAllObjectsKeepingFiles(); }
};

void RunShader(benchmark::State& state, size_t index, bool build)
{
    BenchDevice bench;
    if (!bench.Get())
    {
        state.SkipWithError("no OpenGL ES 1.1 context");
        return;
    }
    SetUpClasses();
    ContentShaderSet set;
    // A reference into the set, whose sources no longer change once it is constructed. The set is
    // built for the parse-alone runs too, so both kinds start from the same state.
    const std::string& source = set.sources[index];
    for (auto _ : state)
    {
        // A new list per iteration keeps messages from piling up over the run.
        ShaderMessageList messages;
        if (build)
        {
            std::unique_ptr<Matscript::ParserShader> parsed;
            // Declared after parsed, so the built shader is destroyed before the parse result.
            // Both are freed inside the iteration, and their destruction is part of the time.
            std::unique_ptr<Matscript::IntShader> shader(Matscript::ParseShader(source.data(), static_cast<int>(source.size()), parsed, messages));
            benchmark::DoNotOptimize(shader.get());
        }
        else
        {
            auto parsed = Matscript::ParseShaderSource(source.data(), static_cast<int>(source.size()), GfxDevice::kRendererOpenGLES,
                Matscript::GetRuntimeParserNames(), messages);
            benchmark::DoNotOptimize(parsed.get());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}

// One pair of benchmarks per shader of the content, parse alone first.
const bool kShadersRegistered = [] {
    // Runs before main, because the constant needs its initial value; the value itself only gives
    // the registration a place to happen.
    const std::vector<std::filesystem::path> paths = ContentShaders();
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string name = std::filesystem::relative(paths[i], QUARN_CONTENT_DIR).generic_string();
        // The index is captured by value, since the loop variable is gone by the time the
        // benchmark runs.
        benchmark::RegisterBenchmark(("BM_ShaderParseAloneBaseline/" + name).c_str(), [i](benchmark::State& state) { RunShader(state, i, false); });
        benchmark::RegisterBenchmark(("BM_ShaderConstruction/" + name).c_str(), [i](benchmark::State& state) { RunShader(state, i, true); });
    }
    return true;
}();
}

static void BM_MaterialSetPassAlternating(benchmark::State& state)
{
    RunAlternation(state, true);
}
BENCHMARK(BM_MaterialSetPassAlternating);

// The baseline: the same GL calls, issued directly.
static void BM_MaterialSetPassBaselineDirectCalls(benchmark::State& state)
{
    RunAlternation(state, false);
}
BENCHMARK(BM_MaterialSetPassBaselineDirectCalls);
