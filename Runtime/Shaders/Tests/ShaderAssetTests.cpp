// The shader asset on a real device: shaders that cannot run share the one
// magenta default parse, what a parse reports, shadow passes, the stored form
// and reference walk, the default shader object, and finding shaders by name
// (old names included).

#include "Runtime/GfxDevice/GpuCapabilities.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/MatscriptPass.h"
#include "Runtime/Shaders/Tests/ShaderPixelTestSupport.h"
#include "Runtime/Utilities/Tests/LogCapture.h"

#include <memory>

namespace
{
class ShaderAssetTest : public ShaderPixelTest
{
protected:
    void SetUp() override
    {
        ShaderPixelTest::SetUp();
        m_Mapper = std::make_unique<ScopedScriptMapper>();
    }
    void TearDown() override
    {
        m_Mapper.reset();
        ShaderPixelTest::TearDown();
    }

    // The centre pixel of a quad drawn with raw GL after the shader's first
    // pass was set through a material.
    std::vector<uint8_t> DrawnCentre(Shader* shader)
    {
        ResetDevice();
        const float black[4] = { 0, 0, 0, 0 };
        Device().Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
        Quarn::Material* material = Quarn::Material::CreateMaterial(shader, 0);
        material->SetPass(0);
        Device().BeforeDrawCall();
        DrawQuadsGL(FullQuad(30, 60, 90, 255), true);
        DeleteObjectLowLevel(material);
        std::vector<uint8_t> pixel(4);
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    }

    std::unique_ptr<ScopedScriptMapper> m_Mapper;
};

// Every reference the walk reports.
class Reported : public GenerateIDFunctor
{
public:
    int ProcessInstanceID(int instanceID, int) override
    {
        ids.push_back(instanceID);
        return 12345;
    }
    std::vector<int> ids;
};

// A shader of one empty pass named name, listed under it.
Shader* Listed(ScopedScriptMapper* mapper, const std::string& name)
{
    Shader* shader = NewShader("Shader \"" + name + "\" { SubShader { Pass { } } }");
    mapper->Add(shader);
    return shader;
}

}

// A syntax error, a pass that needs three texture units on a two-unit device
// and a pass made only of GPU programs: all three draw magenta with the one
// default parse.
TEST_F(ShaderAssetTest, ShadersThatCannotRunDrawMagentaWithOneSharedParse)
{
    // Two texture units, as a driver that says so makes them.
    GLESRecorder recorder;
    static GLESFunctions driver;
    driver = recorder.Next();
    recorder.Next().glGetIntegerv = [](GLenum name, GLint* value) {
        if (name == GL_MAX_TEXTURE_UNITS)
            *value = 2;
        else
            driver.glGetIntegerv(name, value);
    };
    gGpuCapabilities.DetectGLES();
    ASSERT_EQ(gGpuCapabilities.maxTextureUnits, 2);

    struct Case
    {
        const char* name;
        const char* source;
        const char* shaderName;
        const char* message;
    };
    const Case cases[] = {
        { "a syntax error", "Shader \"Broken\" {\n SubShader { Pass { Blend Sideways } } }", "Broken",
            "Shader error in 'Broken': Parse error: syntax error at line 2" },
        { "three stages on two units", "Shader \"Wide\" { SubShader { Pass { SetTexture [_A] SetTexture [_A] SetTexture [_A] } } }", "Wide",
            "Shader warning in 'Wide': No subshaders can run on this graphics card" },
        { "only programs", "Shader \"Programs\" { SubShader { Pass { Program \"vp\" { SubProgram { \"!!GLES\" } } } } }", "Programs",
            "Shader warning in 'Programs': No subshaders can run on this graphics card" },
    };
    std::vector<Shader*> shaders;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ::testing::internal::CaptureStdout();
        Shader* shader = NewShader(c.source);
        const std::string console = ::testing::internal::GetCapturedStdout();
        const std::string unsupported = std::string("Unsupported: ") + c.shaderName + "\n";
        EXPECT_EQ(console.substr(console.size() - std::min(console.size(), unsupported.size())), unsupported) << console;
        const std::vector<std::string> messages = log.Take();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].find(c.message), 0u) << messages[0];
        EXPECT_FALSE(shader->IsSupported());
        EXPECT_STREQ(shader->GetName(), c.shaderName) << "the name the parser read";
        EXPECT_EQ(&shader->GetParsedShader(), Shader::GetDefaultParsedShader());
        EXPECT_EQ(DrawnCentre(shader), (std::vector<uint8_t> { 255, 0, 255, 255 }));
        shaders.push_back(shader);
    }
    // Destroying one leaves the shared parse to the others.
    DeleteObjectLowLevel(shaders[0]);
    EXPECT_EQ(DrawnCentre(shaders[1]), (std::vector<uint8_t> { 255, 0, 255, 255 }));

    // New text that runs replaces the default binding.
    EXPECT_TRUE(shaders[1]->SetScript("Shader \"Narrow\" { SubShader { Pass { Lighting Off SetTexture [_A] { constantColor (0, 1, 0, 1) combine constant } } } }"));
    EXPECT_STREQ(shaders[1]->GetName(), "Narrow");
    EXPECT_NE(&shaders[1]->GetParsedShader(), Shader::GetDefaultParsedShader());
    EXPECT_EQ(DrawnCentre(shaders[1]), (std::vector<uint8_t> { 0, 255, 0, 255 }));

    // Text without a name leaves an empty one.
    LogCapture log;
    ::testing::internal::CaptureStdout();
    Shader* empty = NewShader("");
    ::testing::internal::GetCapturedStdout();
    EXPECT_STREQ(empty->GetName(), "");
    EXPECT_FALSE(empty->IsSupported());
}

TEST_F(ShaderAssetTest, TheDefaultShaderIsOneHiddenObject)
{
    Shader* first = Shader::GetDefault();
    EXPECT_EQ(Shader::GetDefault(), first);
    EXPECT_STREQ(first->GetName(), "");
    EXPECT_FALSE(first->IsSupported());
    EXPECT_EQ(first->GetHideFlags(), kHideFlagsHideAndDontSave);
    EXPECT_EQ(first->GetParsedShader().GetSubShaderCount(), 1);
    EXPECT_EQ(first->GetParsedShader().GetSubShader(0).GetTag(ShaderTagNameToID("ForceSupported")), ShaderTagNameToID("True"));
    // Passes it lacks give no channels and set nothing.
    EXPECT_NE(first->SetPass(0, 0, nullptr), nullptr);
    EXPECT_EQ(first->SetPass(1, 0, nullptr), nullptr);
    EXPECT_EQ(first->SetPass(0, 1, nullptr), nullptr);
    EXPECT_EQ(first->SetPass(-1, 0, nullptr), nullptr);
    DeleteObjectLowLevel(first);
    EXPECT_NE(Shader::GetDefault(), nullptr) << "made again after it was destroyed";
}

TEST_F(ShaderAssetTest, ShadowPassesAreFoundIgnoringCase)
{
    Shader* shader = NewShader("Shader \"S\" { SubShader { Pass { } Pass { Name \"CAST\" Tags { \"LightMode\" = \"ShadowCaster\" } } }"
                               " SubShader { Pass { Name \"COLLECT\" Tags { \"LightMode\" = \"SHADOWCOLLECTOR\" } } } }");
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_NE(shader->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCasterPass()->GetName(), "CAST");
    ASSERT_NE(shader->GetShadowCollectorPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCollectorPass()->GetName(), "COLLECT");
    EXPECT_EQ(shader->FindSubShaderWithTag(ShaderTagNameToID("Missing"), 0), -1);

    EXPECT_TRUE(shader->SetScript("Shader \"S\" { SubShader { Pass { } } }"));
    EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCollectorPass(), nullptr);
}

// Only the text is stored; a read shader parses when it is awoken, or earlier
// when another shader looks it up by name.
TEST_F(ShaderAssetTest, TheTextIsStoredAndParsedWhenItIsNeeded)
{
    Shader* source = NewShader("Shader \"Stored\" { SubShader { Pass { Name \"P\" } } }");
    source->SetName("Stored asset");
    source->SetPathName("Shaders/Stored.shader");
    EXPECT_EQ(StoredFieldNames(*source), (std::vector<std::string> { "m_Name:string", "m_Script:string", "m_PathName:string" }));
    std::vector<UInt8> bytes = WriteObjectBytes(*source);

    Shader* read = NewObject<Shader>();
    ASSERT_TRUE(ReadObjectBytes(*read, bytes));
    EXPECT_TRUE(read->NeedsParse());
    EXPECT_FALSE(read->IsSupported()) << "not parsed before its awake";
    EXPECT_EQ(WriteObjectBytes(*read), bytes);
    read->Awake(kAwakeLoadedFromFile);
    EXPECT_TRUE(read->IsSupported());
    EXPECT_STREQ(read->GetName(), "Stored");
    EXPECT_EQ(read->GetScriptName(), "Stored");

    // Read, not awoken, and found as another shader's fallback first.
    Shader* fallback = NewObject<Shader>();
    ASSERT_TRUE(ReadObjectBytes(*fallback, bytes));
    (**m_Mapper).GetShaders().Add(fallback, "Stored");
    Shader* user = NewShader("Shader \"User\" { SubShader { Pass { Program \"vp\" { SubProgram { \"!!GLES\" } } } } Fallback \"Stored\" }");
    EXPECT_FALSE(fallback->NeedsParse());
    ASSERT_TRUE(user->IsSupported()) << "its fallback's pass runs";
    EXPECT_EQ(user->GetParsedShader().GetSubShader(0).GetPass(0).GetName(), "P");

    // The walk reports the fallback and the used shaders and writes nothing back.
    Reported reported;
    PPtrRemapTransfer walk(reported, true);
    user->TransferPPtrRemap(walk, 0);
    EXPECT_EQ(reported.ids, (std::vector<int> { fallback->GetInstanceID(), fallback->GetInstanceID() }));
    EXPECT_EQ(user->GetParsedShader().GetUsedShaders(), std::vector<int> { fallback->GetInstanceID() });
}

TEST_F(ShaderAssetTest, ShadersAreFoundByNameAndByTheirOldNames)
{
    Shader* specular = Listed(m_Mapper.get(), "Transparent/Specular");
    Shader* diffuse = Listed(m_Mapper.get(), "Diffuse");
    Shader* twinA = Listed(m_Mapper.get(), "Twin");
    Shader* twinB = Listed(m_Mapper.get(), "Twin");
    ScriptMapper& mapper = **m_Mapper;
    struct Case
    {
        const char* name;
        Shader* found;
    };
    const Case cases[] = {
        { "Transparent/Specular", specular },
        { "Alpha/Glossy", specular },
        { "Diffuse", diffuse },
        { " Diffuse", diffuse },
        { "diffuse", nullptr },
        { "Lightmapped/Glossy", nullptr },
        { "Twin", twinA->GetInstanceID() > twinB->GetInstanceID() ? twinA : twinB },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapper.FindShader(c.name), c.found) << "'" << c.name << "'";

    // One of the engine's hidden shaders is taken only when nothing else is listed.
    Shader* hidden = Listed(m_Mapper.get(), "Twin");
    hidden->SetHideFlags(kHideFlagsHideAndDontSave);
    EXPECT_NE(mapper.FindShader("Twin"), hidden);
    Shader* alone = Listed(m_Mapper.get(), "Alone");
    alone->SetHideFlags(kHideFlagsHideAndDontSave);
    EXPECT_EQ(mapper.FindShader("Alone"), alone);

    // A destroyed shader leaves the map.
    const int id = specular->GetInstanceID();
    DeleteObjectLowLevel(specular);
    EXPECT_EQ(mapper.FindShader("Alpha/Glossy"), nullptr);
    EXPECT_EQ(mapper.GetShaders().GetObjectToName().count(PPtr<Shader>::FromInstanceID(id)), 0u);

    // Read back, the first name of a shader stays and the index is rebuilt.
    std::vector<UInt8> bytes = WriteObjectBytes(mapper);
    ScriptMapper* copy = NewObject<ScriptMapper>();
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_EQ(copy->GetShaders().GetNameIndex(), mapper.GetShaders().GetNameIndex());
    EXPECT_TRUE(copy->SkipsReferenceWalk());
    DeleteObjectLowLevel(copy);
}

// A program's text asset is made only by code: its factory and stored form
// work, but the class has no place in the registry a file's objects come
// from.
TEST_F(ShaderAssetTest, ProgramTextAssetsHaveAFactoryAndAStoredFormButNoRegistryEntry)
{
    EXPECT_EQ(Object::ClassIDToRTTI(CGProgram::GetClassIDStatic()), nullptr) << "no file can make one";
    EXPECT_EQ(Object::Produce(CGProgram::GetClassIDStatic()), nullptr);

    auto make = [] { return static_cast<CGProgram*>(Object::AllocateAndAssignInstanceID(ProduceObject<CGProgram>(&GetDefaultAllocator(), kCreateObjectDefault))); };
    CGProgram* program = make();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->GetClassIDVirtual(), 109);
    program->SetName("Skin");
    program->SetScript("!!ARBvp1.0\nEND\n");
    program->SetProgramText("vertex program");
    program->SetScriptName("SkinProgram");
    EXPECT_EQ(program->GetScriptName(), "SkinProgram");
    EXPECT_EQ(static_cast<TextAsset*>(program)->GetScriptName(), "SkinProgram") << "through the text asset's entry";

    // The text asset's fields are the whole stored form.
    std::vector<UInt8> bytes = WriteObjectBytes(*program);
    CGProgram* copy = make();
    ASSERT_TRUE(ReadObjectBytes(*copy, bytes));
    EXPECT_STREQ(copy->GetName(), "Skin");
    EXPECT_EQ(copy->GetScript(), "!!ARBvp1.0\nEND\n");
    EXPECT_EQ(copy->GetScriptName(), "");
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    TypeTree tree;
    GenerateObjectTypeTree(*program, tree);
    EXPECT_EQ(tree.m_Type, "CGProgram");
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_Name);
    EXPECT_EQ(fields, (std::vector<std::string> { "m_Name", "m_Script", "m_PathName" }));

    // Outside the registry, so no walk of live objects finds them.
    DeleteObjectLowLevel(program);
    DeleteObjectLowLevel(copy);
}
