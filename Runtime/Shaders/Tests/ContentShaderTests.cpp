// Every shader source of the content (the game's and the engine's default
// resources) builds on the device with every other one findable by name,
// without a single message, and keeps its passes.

#include "External/matscript/Library/ShaderMessageList.h"
#include "Runtime/GfxDevice/Tests/DeviceTestSupport.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace
{
std::vector<std::string> ContentShaderPaths()
{
    std::vector<std::string> paths;
    const std::filesystem::path content = std::string(QUARN_SOURCE_DIR) + "/Content";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content))
    {
        if (entry.is_regular_file() && entry.path().extension() == ".shader")
            paths.push_back(std::filesystem::relative(entry.path(), QUARN_SOURCE_DIR).generic_string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ContentShaderTest : public DeviceTest
{
protected:
    static void SetUpTestSuite() { SetUpShaderTestClasses(); }
    void TearDown() override
    {
        DeleteAllObjectsKeepingFiles();
        DeviceTest::TearDown();
    }
};
}

TEST_F(ContentShaderTest, EveryShaderBuildsWithoutMessages)
{
    InitializeGlobalShaderProperties();
    ScopedScriptMapper mapper;
    const std::vector<std::string> paths = ContentShaderPaths();
    ASSERT_GE(paths.size(), 10u) << "the default resources' shaders and the game's";
    // Listed by the names their parses read; a fallback not listed yet is
    // reported while they are made, and found by the checks below.
    std::vector<Shader*> shaders;
    ::testing::internal::CaptureStdout();
    for (const std::string& path : paths)
    {
        shaders.push_back(NewShader(ReadSourceTreeFile(path)));
        mapper.Add(shaders.back());
    }
    ::testing::internal::GetCapturedStdout();
    for (size_t i = 0; i < paths.size(); ++i)
    {
        SCOPED_TRACE(paths[i]);
        const std::string source = ReadSourceTreeFile(paths[i]);
        ShaderMessageList messages;
        std::unique_ptr<Matscript::ParserShader> parsed;
        std::unique_ptr<Matscript::IntShader> shader(
            Matscript::ParseShader(source.data(), static_cast<int>(source.size()), parsed, messages));
        ASSERT_NE(shader, nullptr);
        for (const ShaderMessage& message : messages.GetMessages())
            ADD_FAILURE() << message.line << ": " << message.text;
        EXPECT_TRUE(shaders[i]->IsSupported());
        EXPECT_GE(shaders[i]->GetParsedShader().GetSubShader(0).GetPassCount(), 1);
        EXPECT_NE(shaders[i]->GetParsedShader().GetPathSubShaderIndex(Matscript::kPathVertexLit), -1)
            << "every camera renders the vertex-lit path";
    }
}
