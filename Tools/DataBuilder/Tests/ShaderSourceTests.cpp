// Shaders, materials and the default resources from content sources: each
// shader source checked on the headless device with its file and line,
// materials authored by property name, the ScriptMapper of mainData and the
// default resources at the built-in table's local IDs, found by name through
// the files the tool wrote.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <gtest/gtest.h>

namespace
{
// One level, a game shader that falls back to a built-in one, two shaders of
// one name, a material of the game shader and the default resources.
const std::map<std::string, std::string> kShaderContent = {
    { "BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })" },
    { "Scenes/A.json", R"({ "gameObjects": [ { "m_Name": "Camera" } ] })" },
    { "Builtin/Normal-VertexLit.shader", R"(Shader "VertexLit" {
        Properties { _Color ("Tint", Color) = (1, 1, 1, 1) }
        SubShader { Pass { Name "LIT" Lighting On Material { Diffuse [_Color] } } }
    })" },
    { "Builtin/Resources.json", R"({ "objects": [
        { "class": "Material", "name": "Default-Diffuse.mat", "m_Name": "Default-Diffuse",
          "m_Shader": "Builtin/Normal-VertexLit.shader",
          "m_SavedProperties": { "m_Colors": { "_Color": [0.5, 0.5, 0.5, 1] } } }
    ] })" },
    { "Shaders/Glow.shader", R"(// The game's own.
Shader "Transparent/Specular" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _Strength ("Strength", Range (0, 2)) = 1
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader { UsePass "VertexLit/LIT" Pass { Blend One One SetTexture [_MainTex] } }
    Fallback "VertexLit"
})" },
    { "Shaders/Twins/First.shader", "Shader \"Twin\" { SubShader { Pass { } } }" },
    { "Shaders/Twins/Second.shader", "Shader \"Twin\" { SubShader { Pass { Cull Off } } }" },
    { "Assets/Materials.json", R"({ "objects": [
        { "class": "Material", "name": "Glow", "m_Name": "Glow", "m_Shader": "Shaders/Glow.shader",
          "m_SavedProperties": {
              "m_Floats": { "_Strength": 1.5 },
              "m_TexEnvs": { "_MainTex": { "m_Scale": [2, 2], "m_Offset": [0.5, 0] } }
          } }
    ] })" },
    { "Settings/ResourceManager.json", R"({ "class": "ResourceManager", "m_Container": { "glow": "Assets/Materials:Glow" } })" },
};

// Adds a build from a map of content paths to file texts to the shared fixture. Tests that call it
// use the fixture's own content and data folders, so a second build in one test lands on top of
// the first one's output.
class ShaderSourceTest : public DataBuilderTest
{
protected:
    // This overload hides the base's Build without arguments, so the call inside has to be
    // qualified. The files must be written first, as the build reads them from the content folder.
    bool Build(const std::map<std::string, std::string>& files)
    {
        WriteContent(files);
        return DataBuilderTest::Build();
    }
};

// Serves both as a cast and as a type test: the result is null for an object of another class and
// for a null pointer, so callers can pass a map lookup that found nothing.
Shader* AsShader(Object* object)
{
    return dynamic_cast<Shader*>(object);
}
}

// Builds once, then reads the written files back in an order that matters: mainData gives the name
// map, and the files loaded after it resolve shader names through that map. The deletions come
// last, since they change what the map finds.
TEST_F(ShaderSourceTest, ShadersMaterialsAndTheDefaultResourcesAreWritten)
{
    ASSERT_TRUE(Build(kShaderContent)) << AllErrors();
    // The only warning allowed is the one for the two shaders named "Twin". A shared name does not
    // fail the build, and the message points to the first of the two files.
    ASSERT_EQ(m_Messages.warnings.size(), 1u);
    EXPECT_NE(m_Messages.warnings[0].find("the shader name \"Twin\" is also the name of Shaders/Twins/First.shader"), std::string::npos)
        << m_Messages.warnings[0];

    DataFolderReader reader(m_Data.Path(), 1);
    // As the player starts: the global managers first, the name map in its slot.
    std::map<int, Object*> mainData = reader.LoadAll("mainData");
    // A manager's local ID in mainData is its index plus one. Should the ID be missing, operator[]
    // adds a null entry, the cast stays null and the assertion below stops the test.
    auto* mapper = dynamic_cast<ScriptMapper*>(mainData[kScriptMapperManager + 1]);
    ASSERT_NE(mapper, nullptr);
    ManagerTable& table = GetManagerTable();
    // Must be set before the files below are loaded: the game shader names "VertexLit" in its
    // UsePass and Fallback, and those names are looked up through this slot.
    table.managers[kScriptMapperManager] = mapper;

    // The default resources at the local IDs of the engine's table.
    std::map<int, Object*> resources = reader.LoadAll(kResourcesLibraryPath);
    // One shader and one material, just what Builtin/Resources.json and its neighbouring shader
    // source give; nothing of the game's content may be among them.
    ASSERT_EQ(resources.size(), 2u);
    Shader* vertexLit = AsShader(resources[6]);
    ASSERT_NE(vertexLit, nullptr);
    EXPECT_STREQ(vertexLit->GetName(), "VertexLit");
    EXPECT_TRUE(vertexLit->IsSupported());
    auto* defaultDiffuse = dynamic_cast<Quarn::Material*>(resources[10302]);
    ASSERT_NE(defaultDiffuse, nullptr);
    // Compares pointers, so the material's reference must resolve to the very object loaded from
    // this file, not to an equal copy.
    EXPECT_EQ(defaultDiffuse->GetShader(), vertexLit);
    // The material's saved 0.5 grey wins over the shader's default of 1 for the same property.
    EXPECT_EQ(defaultDiffuse->GetColor(FastPropertyName("_Color")), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));

    // The game's shaders in level 0's shared assets (the name map reaches
    // them), its material in the resources (only the resource paths reach it).
    Quarn::Material* glow = nullptr;
    int shaders = 0;
    for (const std::string& file : { std::string("sharedassets0.assets"), std::string(kResourcesFileName) })
    {
        for (const auto& [localID, object] : reader.LoadAll(file))
        {
            // The comparison adds 1 for a shader and 0 for anything else, summed over both files.
            shaders += AsShader(object) != nullptr;
            if (auto* material = dynamic_cast<Quarn::Material*>(object))
                glow = material;
        }
    }
    // Glow and the two twins. The built-in VertexLit is not counted, because it lies in the
    // default resources file, which this loop does not read.
    EXPECT_EQ(shaders, 3);
    ASSERT_NE(glow, nullptr);
    Shader* glowShader = glow->GetShader();
    ASSERT_NE(glowShader, nullptr);
    EXPECT_STREQ(glowShader->GetName(), "Transparent/Specular");
    EXPECT_EQ(glowShader->GetPathName(), "Shaders/Glow.shader");
    const QuarnPropertySheet& sheet = glow->GetSavedProperties();
    // The saved 1.5 replaces the shader's default of 1. Reading with at() throws for a missing
    // property, where operator[] would add an empty one and hide the loss.
    EXPECT_EQ(sheet.m_Floats.at(FastPropertyName("_Strength")), 1.5f);
    EXPECT_EQ(sheet.m_Colors.at(FastPropertyName("_Color")).value, ColorRGBAf(1, 1, 1, 1)) << "left out: the shader's default";
    EXPECT_EQ(sheet.m_TexEnvs.at(FastPropertyName("_MainTex")).m_Scale, Vector2f(2, 2));
    EXPECT_EQ(sheet.m_TexEnvs.at(FastPropertyName("_MainTex")).m_Offset, Vector2f(0.5f, 0));
    // Neither the material nor the shaders it draws on name a queue in the content, so this is the
    // value that results when none is given.
    EXPECT_EQ(glow->GetRenderQueue(), 2000);
    // Property maps read back as objects keyed by name, as they were written.
    Json fields;
    std::string error;
    ASSERT_TRUE(ObjectToJson(*glow, fields, error)) << error;
    // Compares the whole map, so a float that was not authored would fail here as well.
    EXPECT_EQ(fields["m_SavedProperties"]["m_Floats"], Json::parse(R"({"_Strength": 1.5})"));
    // The offset was authored as the array [0.5, 0] but is written back with named x and y
    // members.
    EXPECT_EQ(fields["m_SavedProperties"]["m_TexEnvs"]["_MainTex"]["m_Offset"], Json::parse(R"({"x": 0.5, "y": 0})"));

    // The ScriptMapper of mainData finds shaders by name, old names included.
    EXPECT_EQ(mapper->GetShaders().GetObjectToName().size(), 4u);
    EXPECT_EQ(mapper->FindShader("VertexLit"), vertexLit);
    EXPECT_EQ(mapper->FindShader(" VertexLit"), vertexLit) << "an old name";
    EXPECT_EQ(mapper->FindShader("Alpha/Glossy"), glowShader) << "an old name of the game's shader";
    // Lookup is case-sensitive: a lower-case l is enough to miss "VertexLit".
    EXPECT_EQ(mapper->FindShader("Vertexlit"), nullptr);
    Shader* twin = mapper->FindShader("Twin");
    ASSERT_NE(twin, nullptr);
    // The index holds an entry for each twin under the same name. Checking that no such entry has
    // a higher instance ID than the shader found proves that the lookup picked the highest.
    for (const auto& [name, shader] : mapper->GetShaders().GetNameIndex())
    {
        if (name == "Twin")
        {
            EXPECT_LE(shader.GetInstanceID(), twin->GetInstanceID()) << "the higher instance ID wins";
        }
    }
    // Loaded through the map, the use pass and fallback found the built-in shader.
    const Matscript::IntShader& parsed = glowShader->GetParsedShader();
    // Glow has one subshader of its own, and the fallback's single one is appended after it: 1 + 1
    // = 2.
    ASSERT_EQ(parsed.GetSubShaderCount(), 2);
    // The used pass comes first, in source order, and keeps its own name; Glow's unnamed blending
    // pass follows it.
    EXPECT_EQ(parsed.GetSubShader(0).GetPass(0).GetName(), "LIT");
    // The same ID appears twice, once for the UsePass and once for the Fallback: the list keeps
    // one entry per use and does not merge duplicates.
    EXPECT_EQ(parsed.GetUsedShaders(), (std::vector<int> { vertexLit->GetInstanceID(), vertexLit->GetInstanceID() }));

    // A destroyed shader is no longer found.
    DeleteObjectLowLevel(twin);
    Shader* other = mapper->FindShader("Twin");
    ASSERT_NE(other, nullptr);
    // The deleted twin serves only as an address to compare here; it must not be dereferenced any
    // more.
    EXPECT_NE(other, twin);
    DeleteObjectLowLevel(other);
    EXPECT_EQ(mapper->FindShader("Twin"), nullptr);
    // Empties the slot filled above, so that later code does not look up names through this test's
    // map.
    table.managers[kScriptMapperManager] = nullptr;
}

// Runs each mistake as a build of its own and expects three things: the build fails, the message
// names the source, and the data folder stays empty.
TEST_F(ShaderSourceTest, EveryShaderMessageFailsTheBuildWithItsFileAndLine)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> files;
        // Matched as a substring of all the errors joined, so a case may give just the telling
        // part of a message.
        const char* error;
    };
    const Case cases[] = {
        { "a syntax error", { { "Shaders/Bad.shader", "Shader \"Bad\" {\n\n SubShader { Pass { Blend Sideways } } }" } },
            "Shaders/Bad.shader:3: Parse error: syntax error" },
        { "a warning", { { "Shaders/Self.shader", "Shader \"Self\" { SubShader { Pass { } } Fallback \"Self\" }" } },
            "Shaders/Self.shader: warning: can't fallback to the same shader name 'Self'" },
        { "a pass the device cannot run",
            { { "Shaders/Programs.shader", "Shader \"Programs\" { SubShader { Pass { Program \"vp\" { SubProgram { \"!!GLES\" } } } } }" } },
            "Shaders/Programs.shader: warning: No subshaders can run on this graphics card" },
        { "a fallback no shader of the build is", { { "Shaders/Lost.shader", "Shader \"Lost\" { SubShader { Pass { } } Fallback \"Nowhere\" }" } },
            "Shaders/Lost.shader: Fallback names the shader \"Nowhere\", which no shader of the build is" },
        { "a use pass of a missing shader",
            { { "Shaders/Use.shader", "Shader \"Use\" { SubShader { UsePass \"Gone/BASE\" } SubShader { Pass { } } }" } },
            "Shaders/Use.shader: UsePass \"Gone/BASE\" names the shader \"Gone\", which no shader of the build is" },
        { "a saved value the shader does not declare",
            { { "Shaders/Plain.shader", "Shader \"Plain\" { Properties { _A (\"A\", Float) = 1 } SubShader { Pass { } } }" },
                { "Assets/M.json",
                    R"({ "objects": [ { "class": "Material", "name": "M", "m_Shader": "Shaders/Plain.shader", "m_SavedProperties": { "m_Colors": { "_A": [1, 1, 1, 1] } } } ] })" } },
            "Assets/M.json: \"M\" (Material): m_SavedProperties.m_Colors._A: the shader \"Plain\" declares no colour or vector of that name" },
        { "a material without a shader",
            { { "Assets/M.json", R"({ "objects": [ { "class": "Material", "name": "M" } ] })" } },
            "Assets/M.json: \"M\" (Material): m_Shader: names no shader" },
        { "a default resource the table does not have",
            { { "Builtin/Resources.json",
                  R"({ "objects": [ { "class": "Material", "name": "Mine.mat", "m_Shader": "Builtin/Normal-Diffuse.shader" } ] })" },
                { "Builtin/Normal-Diffuse.shader", "Shader \"Diffuse\" { SubShader { Pass { } } }" } },
            "\"Mine.mat\" (Material) is no resource of the engine's built-in table" },
        { "a default resource that refers to the game's content",
            { { "Shaders/Plain.shader", "Shader \"Plain\" { SubShader { Pass { } } }" },
                { "Builtin/Resources.json",
                    R"({ "objects": [ { "class": "Material", "name": "Default-Diffuse.mat", "m_Shader": "Shaders/Plain.shader" } ] })" } },
            "refers to \"Shaders/Plain.shader\" (Shader), which is not one of the default resources" },
        { "a shader entry in an asset group",
            { { "Assets/S.json", R"({ "objects": [ { "class": "Shader", "name": "S" } ] })" } },
            "a shader comes from its .shader source" },
        { "a ScriptMapper of the author's", { { "Settings/ScriptMapper.json", R"({ "class": "ScriptMapper" })" } },
            "the ScriptMapper is made by the tool" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new content folder for each case keeps one case's bad source from failing the next.
        ScratchFolder content;
        content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
        content.Write("Scenes/A.json", R"({ "gameObjects": [] })");
        for (const auto& [path, text] : c.files)
            content.Write(path, text);
        BuildMessages messages;
        EXPECT_FALSE(BuildDataFolder(content.Path(), m_Data.Path(), messages));
        // The leading :: selects the free function that takes messages; inside the test the plain
        // name would find the fixture's own version without arguments.
        const std::string all = ::AllErrors(messages);
        EXPECT_NE(all.find(c.error), std::string::npos) << all;
        // The cases share one data folder, so a file left by any of them would also show up in
        // those after it.
        EXPECT_TRUE(ReadFolder(m_Data.Path()).empty()) << "nothing written";
    }
}

// The same build twice gives the same bytes, default resources included.
TEST_F(ShaderSourceTest, TheSameSourcesGiveTheSameBytes)
{
    ASSERT_TRUE(Build(kShaderContent)) << AllErrors();
    // Holds the bytes themselves, by file name, so the snapshot outlasts the second build, which
    // writes into the same folder.
    const std::map<std::string, std::string> first = ReadFolder(m_Data.Path());
    // Without this the comparison below could pass with the default resources absent from both
    // builds.
    ASSERT_EQ(first.count("quarn default resources"), 1u);
    ASSERT_TRUE(Build(kShaderContent)) << AllErrors();
    // Compared inside EXPECT_TRUE, so a mismatch does not print the files' binary contents.
    EXPECT_TRUE(first == ReadFolder(m_Data.Path()));

    // Without default resources the file goes.
    ScratchFolder content;
    content.Write("BuildSettings.json", R"({ "levels": ["Scenes/A.json"] })");
    content.Write("Scenes/A.json", R"({ "gameObjects": [] })");
    BuildMessages messages;
    // Builds into the folder that still holds the earlier output, so the check below passes only
    // if the tool removes a file it no longer makes.
    ASSERT_TRUE(BuildDataFolder(content.Path(), m_Data.Path(), messages));
    EXPECT_EQ(ReadFolder(m_Data.Path()).count("quarn default resources"), 0u);
}
