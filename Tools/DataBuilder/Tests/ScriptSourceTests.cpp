// Script components as sources: their fields are the script's, filled
// through the assemblies of the data folder's Managed folder (here the
// scripting tests' scripts beside the engine assembly), with the mistakes an
// author makes named. That the values reach the player is shown by the
// scripted player's tests, whose scene gives script fields values.

#include "Tools/DataBuilder/Tests/DataBuilderTestSupport.h"

#include "Tools/DataBuilder/PrecompiledCode.h"
#include "cmake/ShellWord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include <sys/wait.h>

namespace
{
const char* const kScriptAssemblies = QUARN_TEST_ASSEMBLY_DIR "/ScriptingData/Managed";

std::string ScriptAsset(const std::string& name, const std::string& className)
{
    return R"({ "class": "MonoScript", "name": ")" + name + R"(", "m_Name": ")" + name + R"(", "m_ClassName": ")" + className +
           R"(", "m_Namespace": "ScriptingTests", "m_AssemblyName": "ScriptingTestScripts.dll" })";
}

class ScriptSourceTest : public DataBuilderTest
{
protected:
    // Every build that succeeds compiles its assemblies ahead of time, which
    // no test here is about: the suite's builds, the tool's run among them,
    // share a cache for that code, laid out as the tool's "--cache" lays it
    // out, so the same two assemblies are compiled once, not once a build.
    static void SetUpTestSuite() { s_SuiteCache = std::make_unique<ScratchFolder>(); }
    static void TearDownTestSuite() { s_SuiteCache.reset(); }

    void SetUp() override
    {
        DataBuilderTest::SetUp();
        SetPrecompiledCodeCacheFolder(*s_SuiteCache / "precompiled");
        for (const char* file : { "QuarnEngine.dll", "ScriptingTestScripts.dll" })
        {
            std::filesystem::create_directories(m_Data / "Managed");
            std::filesystem::copy_file(std::string(kScriptAssemblies) + "/" + file, m_Data / ("Managed/" + std::string(file)));
        }
        m_Content.Write("BuildSettings.json", R"({ "levels": ["Scenes/Main.json"] })");
        m_Content.Write("Settings/MonoManager.json",
                        R"({ "class": "MonoManager", "m_AssemblyNames": ["QuarnEngine.dll", "", "ScriptingTestScripts.dll"] })");
        m_Content.Write("Assets/Scripts.json", "{ \"objects\": [" + ScriptAsset("References", "References") + ", " + ScriptAsset("Target", "Target") +
                                                   ", " + ScriptAsset("Other", "OtherTarget") + ", " + ScriptAsset("Selection", "Selection") +
                                                   ", " + ScriptAsset("Missing", "NoSuchScript") + "] }");
    }

    // A scene of three game objects: "A" with a transform, "B" with a Target
    // script and "C" with an OtherTarget script, and "Holder" with a
    // References script whose fields are fields.
    bool BuildWithHolder(const std::string& fields, const std::string& script = "Assets/Scripts:References")
    {
        m_Content.Write("Scenes/Main.json", R"({ "gameObjects": [
            { "m_Name": "A", "components": [ { "class": "Transform" } ] },
            { "m_Name": "B", "components": [ { "class": "Transform" }, { "class": "MonoBehaviour", "m_Script": "Assets/Scripts:Target", "id": 2 } ] },
            { "m_Name": "C", "components": [ { "class": "Transform" }, { "class": "MonoBehaviour", "m_Script": "Assets/Scripts:Other" } ] },
            { "m_Name": "Holder", "components": [ { "class": "Transform" }, { "class": "MonoBehaviour", "m_Script": ")" +
                                                      script + "\"" + (fields.empty() ? "" : ", " + fields) + " } ] } ] }");
        return Build();
    }

    void TearDown() override
    {
        SetPrecompiledCodeCacheFolder(std::string());
        DataBuilderTest::TearDown();
    }

    static std::unique_ptr<ScratchFolder> s_SuiteCache;
};

std::unique_ptr<ScratchFolder> ScriptSourceTest::s_SuiteCache;
} // namespace

TEST_F(ScriptSourceTest, ScriptFieldsAreFilledByTheirManagedNames)
{
    EXPECT_TRUE(BuildWithHolder(R"("transformField": "A.Transform", "target": "B.MonoBehaviour", "anyScript": "C.MonoBehaviour",
                                   "transforms": ["A.Transform", null], "targets": ["B.MonoBehaviour"], "after": 9)"))
        << AllErrors();
    EXPECT_TRUE(m_Messages.errors.empty());
}

TEST_F(ScriptSourceTest, MistakesInScriptFieldsAreNamed)
{
    struct Case
    {
        const char* fields;
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        { R"("nope": 1)", "Assets/Scripts:References", "Scenes/Main.json: \"Holder.MonoBehaviour\" (MonoBehaviour): nope: is not a field of MonoBehaviour" },
        { R"("after": "nine")", "Assets/Scripts:References", "after: expected an integer (int), got the string \"nine\"" },
        { R"("target": "A.Transform")", "Assets/Scripts:References", "target: refers to \"A.Transform\" (a Transform), but the field holds a reference to a Target" },
        { R"("target": "C.MonoBehaviour")", "Assets/Scripts:References",
          "target: refers to \"C.MonoBehaviour\" (a script OtherTarget), but the field holds a reference to a Target" },
        { R"("behaviour": "A.Transform")", "Assets/Scripts:References", "behaviour: refers to \"A.Transform\" (a Transform), but the field holds a reference to a Behaviour" },
        { "", "Assets/Scripts:Missing",
          "m_Script: the script's class \"ScriptingTests.NoSuchScript\" cannot be made: no class of that name is in assembly \"ScriptingTestScripts.dll\"" },
        { "", "A.Transform", "m_Script: refers to \"A.Transform\" (a Transform), but the field holds a reference to a MonoScript" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(BuildWithHolder(c.fields, c.script));
        EXPECT_TRUE(HasError(c.message)) << AllErrors();
    }

    // Without the assemblies, the list that names them is named.
    std::filesystem::remove_all(m_Data / "Managed");
    EXPECT_FALSE(BuildWithHolder(""));
    EXPECT_TRUE(HasError("Settings/MonoManager.json: m_AssemblyNames: \"ScriptingTestScripts.dll\" could not be loaded from")) << AllErrors();
}

TEST_F(ScriptSourceTest, DefaultsListTheScriptsFieldsWithTheValuesANewOneHas)
{
    BuildWithHolder("");
    Json defaults;
    BuildMessages messages;
    ASSERT_TRUE(DescribeScriptDefaults("Assets/Scripts:Selection", m_Content.Path(), m_Data.Path(), defaults, messages))
        << (messages.errors.empty() ? std::string() : messages.errors.front());
    EXPECT_EQ(defaults["class"], "MonoBehaviour");
    EXPECT_EQ(defaults["m_Script"], "Assets/Scripts:Selection");
    EXPECT_FALSE(defaults.contains("m_GameObject"));
    EXPECT_EQ(defaults["baseValue"], 1);
    EXPECT_EQ(defaults["shown"], 3);
    EXPECT_EQ(defaults["marked"], 5);
    EXPECT_EQ(defaults["familyAndAssembly"], 9);
    EXPECT_FALSE(defaults.contains("hidden"));

    EXPECT_FALSE(DescribeScriptDefaults("Assets/Scripts:Nope", m_Content.Path(), m_Data.Path(), defaults, messages));
    ASSERT_FALSE(messages.errors.empty());
    EXPECT_NE(messages.errors.back().find("names no object in Assets/Scripts.json"), std::string::npos) << messages.errors.back();
}

// A data script (a ScriptableObject) stands alone in an asset group; a script
// component does not.
TEST_F(ScriptSourceTest, AssetGroupsHoldDataScriptsOnly)
{
    m_Content.Write("Assets/Data.json", "{ \"objects\": [" + ScriptAsset("Data", "DataScript") +
                                            R"(, { "class": "MonoBehaviour", "name": "Settings", "m_Script": "Assets/Data:Data" } ] })");
    EXPECT_TRUE(BuildWithHolder("")) << AllErrors();

    m_Content.Write("Assets/Data.json", "{ \"objects\": [" + ScriptAsset("Data", "Target") +
                                            R"(, { "class": "MonoBehaviour", "name": "Settings", "m_Script": "Assets/Data:Data" } ] })");
    EXPECT_FALSE(BuildWithHolder(""));
    EXPECT_TRUE(HasError("Assets/Data.json: \"Settings\" (MonoBehaviour): m_Script: \"ScriptingTests.Target\" is no ScriptableObject; script components belong in scenes"))
        << AllErrors();
}

// Starting the managed runtime rebuilds the instance of every script behaviour;
// the tool once started it before the behaviours had their scripts, and each
// one was reported missing its script in a build of sound content.
TEST_F(ScriptSourceTest, SoundScriptBehavioursBuildWithoutScriptWarnings)
{
    ASSERT_TRUE(BuildWithHolder(R"("target": "B.MonoBehaviour", "after": 9)")) << AllErrors();
    const std::string command =
        ShellWords({ std::string(QUARN_BUILD_DIR) + "/Tools/DataBuilder/quarn-databuild", "--cache", s_SuiteCache->Path(), m_Content.Path(), m_Data.Path() }) + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    for (const char* warning : { "The referenced script on this Behaviour is missing!", "is not yet initialized!" })
        EXPECT_EQ(output.find(warning), std::string::npos) << output;
}
