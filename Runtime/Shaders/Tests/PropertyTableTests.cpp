// Property tables and texture slots against a real device's built-in block:
// the lookup order, texel sizes, dimension errors word for word, the stand-in
// textures of empty slots, the texture matrix against a numpy float32
// reference, table copies and the language's globals.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TextureStage.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"
#include "cmake/ShellWord.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace PropertyTableTests
{

using Matscript::PropertyTable;
using Matscript::TexEnv;

namespace
{
// The cube map test makes its object through Object::Produce with a class id, which works only for
// a registered class. The 2D textures of the other tests are objects too.
void RegisterTextureClasses()
{
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Cubemap>();
}

// Texel callback for CreateBuiltinTexture2D. It ignores its four int arguments and fills the texel
// evenly, because these tests check sizes, ids and user counts, not colours.
void Grey(std::uint8_t* texel, int, int, int, int)
{
    texel[0] = texel[1] = texel[2] = texel[3] = 100;
}

// Gives each test a started window with its device and a global property table. m_Global is
// borrowed from the shader globals and must not be deleted here. The window is a member, so it
// outlives TearDown, and the textures are released while it still exists.
class PropertyTableTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Static so that the flag outlives the call: the suite can be set up again in the same
        // process, for example with --gtest_repeat, while the classes need registering once.
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterTextureClasses, kSetUpRegistryOnly);
    }
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so no test runs without a device. TearDown
        // still runs after it.
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
        InitializeGlobalShaderProperties();
        m_Global = Matscript::GetGlobalProperties();
        ASSERT_NE(m_Global, nullptr);
    }
    void TearDown() override
    {
        DeleteAllObjectsKeepingFiles();
        CleanupBuiltinTextures();
    }

    // Hands out the live block of the current device by reference, so what a test writes here is
    // what the property lookups read.
    BuiltinShaderParams& Block() { return gGfxDevice->GetBuiltinParams(); }

    HeadlessGfxWindow m_Window;
    PropertyTable* m_Global = nullptr;
};

// Copies four floats out of a raw pointer, so that gtest compares and prints values instead of
// addresses. The pointer must have four readable floats behind it.
std::vector<float> Four(const float* v)
{
    return { v[0], v[1], v[2], v[3] };
}
}

TEST_F(PropertyTableTest, LookupsGoToTheBlockThenTheTableThenTheGlobalTable)
{
    const FastPropertyName color("_Color"), shine("_Shininess"), time("_Time"), toCamera("_WorldToCamera"), unknown("_Unknown");
    // The low bits of a built-in id are the index into the block: _Time is 0x4000002A, and 0x2A is
    // vector 42. In the same way _WorldToCamera is matrix 0 and quarn_World2Shadow1 matrix 3.
    float* timeValue = Block().GetVector(42);
    timeValue[0] = 3.0f;
    timeValue[1] = 4.0f;
    Block().GetMatrix(0)[12] = 9.0f;

    PropertyTable table;
    // A vector found nowhere still gives a readable pointer to four zeros, so callers can read the
    // result without a null check. A null table is accepted as well and goes straight on to the
    // global one.
    EXPECT_EQ(Four(PropertyTable::GetVector(&table, color)), (std::vector<float> { 0, 0, 0, 0 })) << "nothing anywhere";
    m_Global->SetVector(color, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Four(PropertyTable::GetVector(&table, color)), (std::vector<float> { 1, 2, 3, 4 })) << "the global value";
    table.SetVector(color, Vector4f(5, 6, 7, 8));
    EXPECT_EQ(Four(PropertyTable::GetVector(&table, color)), (std::vector<float> { 5, 6, 7, 8 }));
    EXPECT_EQ(Four(PropertyTable::GetVector(nullptr, color)), (std::vector<float> { 1, 2, 3, 4 }));

    m_Global->SetFloat(shine, 0.5f);
    EXPECT_EQ(PropertyTable::GetFloat(&table, shine), 0.5f);
    table.SetFloat(shine, 0.25f);
    EXPECT_EQ(PropertyTable::GetFloat(&table, shine), 0.25f);
    EXPECT_EQ(PropertyTable::GetFloat(&table, unknown), 0.0f);
    EXPECT_EQ(PropertyTable::GetFloat(&table, FastPropertyName()), 0.0f);

    // Built-in ids read the device's block, whatever the tables hold.
    table.SetVector(time, Vector4f(-1, -1, -1, -1));
    // The addresses are compared, not the values: the lookup returns the block's own storage, so a
    // later write to the block shows through a pointer obtained earlier.
    EXPECT_EQ(PropertyTable::GetVector(&table, time), timeValue);
    EXPECT_EQ(PropertyTable::GetFloat(&table, time), 3.0f) << "a float reads the x of the built-in vector";
    Matrix4x4f own;
    own[12] = -5.0f;
    table.SetMatrix(toCamera, own);
    EXPECT_EQ(PropertyTable::GetMatrix(&table, toCamera).GetPtr(), Block().GetMatrix(0));
    EXPECT_EQ(PropertyTable::GetMatrix(&table, FastPropertyName("quarn_World2Shadow1")).GetPtr(), Block().GetMatrix(3));
    // A missing matrix yields a reference to the shared identity constant itself, not a copy of
    // it.
    EXPECT_EQ(&PropertyTable::GetMatrix(&table, unknown), &Matrix4x4f::identity);
    EXPECT_TRUE(table.HasProperty(toCamera));
    EXPECT_FALSE(table.HasProperty(unknown));
}

// Vectors are found by id through an index that grows: every vector set
// (by value, by component or as a texel size) stays found past the growths,
// in copies too, and an id that is absent falls through to the global table.
TEST_F(PropertyTableTest, EveryVectorStaysFoundAsTheTableGrowsAndInItsCopies)
{
    PropertyTable table;
    std::vector<FastPropertyName> names;
    for (int i = 0; i < 300; ++i)
        names.emplace_back(("_Grow" + std::to_string(i)).c_str());
    for (int i = 0; i < 300; ++i)
    {
        // Both branches leave the vector (0, 0, i, 0), one by filling a single component of a new
        // zero vector and one by setting it whole, so the same check on component 2 fits either
        // way of adding.
        if (i % 3 == 0)
            table.SetVectorComponent(names[i], 2, float(i));
        else
            table.SetVector(names[i], Vector4f(0, 0, float(i), 0));
        // The earliest and the newest must still be found after each growth.
        ASSERT_EQ(PropertyTable::GetVector(&table, names[0])[2], 0.0f);
        ASSERT_EQ(PropertyTable::GetVector(&table, names[i])[2], float(i)) << i;
    }
    table.SetVector(names[7], Vector4f(0, 0, -7, 0)); // a second set changes the value in place
    // The copy is taken between two changes. Name 7 became -7 before it, so both tables show -7;
    // name 8 becomes -8 after it, so the original shows -8 and the copy keeps 8.
    const PropertyTable copy(table);
    table.SetVector(names[8], Vector4f(0, 0, -8, 0));
    for (int i = 0; i < 300; ++i)
    {
        const float expected = i == 7 ? -7.0f : float(i);
        EXPECT_EQ(PropertyTable::GetVector(&copy, names[i])[2], expected) << i;
        EXPECT_EQ(PropertyTable::GetVector(&table, names[i])[2], i == 8 ? -8.0f : expected) << i;
    }
    const FastPropertyName absent("_GrowAbsent");
    m_Global->SetVector(absent, Vector4f(9, 9, 9, 9));
    EXPECT_EQ(PropertyTable::GetVector(&table, absent)[0], 9.0f);
    EXPECT_EQ(PropertyTable::GetVector(&copy, FastPropertyName("_GrowNowhere"))[0], 0.0f);
}

TEST_F(PropertyTableTest, ValuesEvaluateLiteralsOrProperties)
{
    PropertyTable table;
    const FastPropertyName cutoff("_Cutoff"), tint("_Tint");
    table.SetFloat(cutoff, 0.3f);
    table.SetVectorComponent(tint, 2, 7.0f);
    EXPECT_EQ(table.GetVectors().at(tint), Vector4f(0, 0, 7, 0)) << "a missing vector starts as zeros";

    Matscript::FloatValue literal(0.75f);
    EXPECT_EQ(literal.Evaluate(&table), 0.75f);
    // From here on the value refers to a property: Evaluate reads 0.3 from the table, and the
    // literal 0.75 no longer counts.
    literal.SetProperty(cutoff);
    EXPECT_EQ(literal.Evaluate(&table), 0.3f);

    Matscript::VectorValue mixed(Vector4f(1, 2, 3, 4));
    // Each component is a value of its own, so one can follow a float property while its
    // neighbours stay literal: (1, 2, 3, 4) becomes (1, 0.3, 3, 4).
    mixed.components[1].SetProperty(cutoff);
    EXPECT_EQ(mixed.Evaluate(&table), Vector4f(1, 0.3f, 3, 4));
    EXPECT_EQ(Matscript::VectorValue(tint).Evaluate(&table), Vector4f(0, 0, 7, 0));
}

// A texture's size is published as a vector named after the property with _TexelSize added: one
// over width, one over height, width, height. The entry keeps a pointer to that vector, so setting
// a texture can write through it without another search by name.
TEST_F(PropertyTableTest, TexelSizesAreBoundOnceAndWrittenInPlace)
{
    Texture2D* texture = CreateBuiltinTexture2D(256, 128, kTexFormatRGBA32, &Grey);
    PropertyTable table;
    const FastPropertyName mainTex("_MainTex"), texel("_MainTex_TexelSize");
    TexEnv* env = table.SetTexture(mainTex, texture);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetTextureID(), texture->GetTextureID());
    EXPECT_EQ(env->GetDimension(), kTexDim2D);
    EXPECT_TRUE(env->IsLinkedToTexture());
    EXPECT_EQ(table.GetVectors().at(texel), Vector4f(1.0f / 256, 1.0f / 128, 256, 128));
    // The link points into the table's own vector storage. Code that moves or copies those vectors
    // has to renew it, or it would point at stale memory.
    EXPECT_EQ(table.GetTextures().at(mainTex).texelSize, &table.GetVectors().at(texel).x);

    // The built-in texel-size vector of a built-in texture name.
    table.SetTexture(FastPropertyName("_FlareTexture"), texture);
    // For a built-in texture name the size goes to the device's block, here vector 70, instead of
    // a vector in the table.
    EXPECT_EQ(table.GetTextures().at(FastPropertyName("_FlareTexture")).texelSize, Block().GetVector(59 + 11));
    EXPECT_EQ(Four(Block().GetVector(59 + 11)), (std::vector<float> { 1.0f / 256, 1.0f / 128, 256, 128 }));

    // A texel-size vector that exists already keeps its value until a texture is set.
    PropertyTable other;
    other.SetVector(FastPropertyName("_Bump_TexelSize"), Vector4f(9, 9, 9, 9));
    PropertyTable::TextureEntry& entry = other.GetOrAddTexEnv(FastPropertyName("_Bump"));
    other.UpdateTexelSize(FastPropertyName("_Bump"), entry);
    EXPECT_EQ(other.GetVectors().at(FastPropertyName("_Bump_TexelSize")), Vector4f(9, 9, 9, 9));
    // With neither a vector nor a texture to take values from, the link creates the vector as (1,
    // 1, 0, 0).
    other.UpdateTexelSize(FastPropertyName("_Fresh"), other.GetOrAddTexEnv(FastPropertyName("_Fresh")));
    EXPECT_EQ(other.GetVectors().at(FastPropertyName("_Fresh_TexelSize")), Vector4f(1, 1, 0, 0));

    // Clearing unlinks the slot from the texture and forgets the texel-size link.
    table.SetTexture(mainTex, nullptr);
    // The slot object outlives the clearing, so env from the first SetTexture is still valid; only
    // its link, texture id and texel-size pointer are reset.
    EXPECT_FALSE(env->IsLinkedToTexture());
    EXPECT_EQ(env->GetTextureID(), 0);
    EXPECT_EQ(table.GetTextures().at(mainTex).texelSize, nullptr);
}

TEST_F(PropertyTableTest, DimensionMismatchesAreAssignedAndReportedWordForWord)
{
    Cubemap* cube = static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic()));
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0));
    PropertyTable table;
    const FastPropertyName mainTex("_MainTex");
    // The slot is made 2D beforehand, so that the cube map is a mismatch when it arrives.
    table.GetOrAddTexEnv(mainTex).texEnv->SetDimensions(kTexDim2D, kTexDim2D);
    {
        LogCapture log;
        TexEnv* env = table.SetTexture(mainTex, cube);
        EXPECT_EQ(env->GetDimension(), kTexDimCube) << "the cube map stays assigned";
        EXPECT_EQ(log.Take(), (std::vector<std::string> { "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match" }));
        table.SetTextureFull(mainTex, cube, 1, 1, 0, 0, 0, 0, 0);
        // Take emptied the log, so this one message is a new one: the error is reported on each
        // mismatched assignment, even when the slot already holds that same cube map.
        EXPECT_EQ(log.Count("Dimensions must match"), 1);
    }
    {
        // A slot outside a table has no property name to quote, so its message leaves the name
        // out.
        TexEnv slot(nullptr, "white", kTexDim3D, 0);
        LogCapture log;
        slot.SetTexture(cube);
        EXPECT_EQ(log.Take(), (std::vector<std::string> { "Error assigning cubemap texture to 3D texture property: Dimensions must match" }));
        TexEnv any;
        any.SetTexture(cube);
        EXPECT_EQ(log.Total(), 0) << "a slot declared any takes every dimension";
    }
}

TEST_F(PropertyTableTest, EmptySlotsBindTheirStandInTexture)
{
    CreateBuiltinTextures();
    // Texture slot 0 of the block is "white", the name the slot below falls back to. The id must
    // not be 0, or the later comparisons could pass with nothing bound.
    const int white = Block().GetTexEnv(0).GetBoundTextureID();
    ASSERT_NE(white, 0);

    PropertyTable table;
    const FastPropertyName mainTex("_MainTex");
    PropertyTable::TextureEntry& entry = table.GetOrAddTexEnv(mainTex);
    // The entry holds its slot by plain pointer. The old slot is deleted before the new one takes
    // its place, and the table then owns the new one.
    delete entry.texEnv;
    entry.texEnv = new TexEnv("", "white", kTexDim2D, 0);
    // A wanted 2D texture: the slot holds none, so its default name's built-in slot.
    EXPECT_EQ(PropertyTable::FindTexEnvForDimension(&table, mainTex, kTexDim2D), &Block().GetTexEnv(0));

    // A stage takes any dimension: the slot itself, bound to its stand-in once cleared.
    table.SetTexture(mainTex, nullptr);
    EXPECT_EQ(entry.texEnv->GetBoundTextureID(), white);
    Matscript::TextureStage stage;
    stage.textureProperty = mainTex;
    TexEnv& bound = Matscript::TextureStage::GetTexEnv(stage, &table);
    EXPECT_EQ(&bound, entry.texEnv);
    Matscript::TextureStageSetup setup;
    bound.PrepareForDevice(mainTex, &table, setup);
    EXPECT_EQ(setup.textureID, white);
    EXPECT_EQ(setup.property, mainTex);

    // A default slot takes the device's default texture of its dimension, once.
    TexEnv& any = Matscript::GetDefaultTexEnv(kTexDimAny);
    // The default slots are shared, so this changes state beyond the call: the slot's dimension
    // goes from any to 2D and stays so for later users.
    any.PrepareForDevice(mainTex, nullptr, setup);
    EXPECT_EQ(setup.textureID, GetDefaultTextureID(kTexDim2D));
    EXPECT_EQ(setup.GetDimension(), kTexDim2D);
    EXPECT_EQ(any.GetDimension(), kTexDim2D) << "kept in the slot";

    // Nothing fits a wanted cube map: the cube default slot.
    EXPECT_EQ(PropertyTable::FindTexEnvForDimension(&table, mainTex, kTexDimCube), &Matscript::GetDefaultTexEnv(kTexDimCube));
    // The outputs start at 0 so that -1 proves they are written even when the property has no
    // texture.
    int dimension = 0, texGen = 0;
    PropertyTable::GetTextureDimensionAndTexGen(&table, FastPropertyName("_Missing"), dimension, texGen);
    EXPECT_EQ(dimension, -1);
    EXPECT_EQ(texGen, -1);
}

// Each case goes as one text line to a Python script, which must print the 16 matrix elements for
// each case in the same order. The numbers are then read back in step with the cases, 80 in all.
TEST_F(PropertyTableTest, TextureMatricesMatchANumpyFloat32Reference)
{
    struct Case
    {
        float sx, sy, ox, oy, cx, cy, r;
    };
    const Case cases[] = {
        { 1, 1, 0, 0, 0.5f, 0.5f, 90 },
        { 2, 1, 0, 0, 0.5f, 0.5f, 0 },
        { 2, 3, 0.25f, -0.5f, 0.5f, 0.5f, 30 },
        { 0.5f, 4, 1, 1, 0, 0, -45 },
        { 1, 1, 0.1f, 0.2f, 0.3f, 0.7f, 200 },
    };
    std::string input;
    for (const Case& c : cases)
    {
        char line[200];
        // Nine significant digits are enough to bring a 32-bit float back unchanged: 0.1f is
        // written as 0.100000001. With fewer, the reference could start from slightly different
        // inputs.
        std::snprintf(line, sizeof(line), "%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", c.sx, c.sy, c.ox, c.oy, c.cx, c.cy, c.r);
        input += line;
    }
    const std::string inputPath = TestScratchFolder().Write("texenv-cases.txt", input);
    // A pipe opened for reading carries output only, so the input comes from a file. The "<" is
    // added outside the quoted words because the shell has to see it as a redirection.
    const std::string command = ShellWords({ "/usr/bin/python3", QUARN_SOURCE_DIR "/Runtime/Shaders/Tests/texenv_reference.py" }) + " < " + ShellWord(inputPath);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe))
        output += buffer;
    // Read to the end before closing: pclose waits for the script and returns its exit status,
    // which is not 0 if Python, numpy or the script failed.
    ASSERT_EQ(pclose(pipe), 0) << "python3 with numpy is needed (Tools/install-deps.sh)";
    std::remove(inputPath.c_str());

    std::istringstream lines(output);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.r);
        TexEnv env;
        env.SetScale(c.sx, c.sy);
        env.SetOffset(c.ox, c.oy);
        env.SetRotationCenter(c.cx, c.cy);
        env.SetRotation(c.r);
        const float* m = env.GetMatrixValue().matrix.GetPtr();
        for (int i = 0; i < 16; ++i)
        {
            float expected = 0.0f;
            // Output that is too short or not a number ends the test here instead of being
            // compared as 0.
            ASSERT_TRUE(lines >> expected);
            EXPECT_NEAR(m[i], expected, 1e-6f) << "element " << i;
        }
    }

    // Rotation by 90 about the centre maps (1, 0.5) to (0.5, 0) and keeps the centre.
    TexEnv quarter;
    quarter.SetRotationCenter(0.5f, 0.5f);
    quarter.SetRotation(90);
    const Matrix4x4f& m = quarter.GetMatrixValue().matrix;
    // Elements run down the columns, so a point's x is m[0]*x + m[4]*y + m[12]. For this rotation
    // that is 0*1 + 1*0.5 + 0 = 0.5, and y is -1*1 + 0*0.5 + 1 = 0, within rounding.
    EXPECT_NEAR(m[0] * 1 + m[4] * 0.5f + m[12], 0.5f, 1e-6f);
    EXPECT_NEAR(m[1] * 1 + m[5] * 0.5f + m[13], 0.0f, 1e-6f);
    EXPECT_NEAR(m[0] * 0.5f + m[4] * 0.5f + m[12], 0.5f, 1e-6f);
    EXPECT_NEAR(m[1] * 0.5f + m[5] * 0.5f + m[13], 0.5f, 1e-6f);
}

TEST_F(PropertyTableTest, SettersKeepTheIdentityFlagForNearIdentityValues)
{
    TexEnv env;
    // Values this close to the identity are snapped to it, not just tolerated: 1.0000005 is stored
    // as exactly 1, which the exact comparisons below rely on.
    env.SetScale(1.0000005f, 0.9999995f);
    EXPECT_EQ(env.GetScaleX(), 1.0f);
    EXPECT_EQ(env.GetScaleY(), 1.0f);
    EXPECT_TRUE(env.IsIdentity());
    env.SetOffset(5e-7f, -5e-7f);
    EXPECT_EQ(env.GetOffsetX(), 0.0f);
    EXPECT_TRUE(env.IsIdentity());
    env.SetRotation(5e-7f);
    EXPECT_TRUE(env.IsIdentity());
    // A centre matters only together with a rotation or a scale, so setting it alone leaves the
    // transform an identity.
    env.SetRotationCenter(0.5f, 0.5f);
    EXPECT_TRUE(env.IsIdentity());

    // The scale-offset shortcut ignores the centre; SetScale does not.
    TexEnv shortcut;
    shortcut.SetRotationCenter(0.5f, 0.5f);
    shortcut.SetScaleOffsetComponent(0, 2.0f);
    EXPECT_FALSE(shortcut.IsIdentity());
    EXPECT_EQ(shortcut.GetMatrixValue().matrix[0], 2.0f);
    EXPECT_EQ(shortcut.GetMatrixValue().matrix[12], 0.0f);
    TexEnv full;
    full.SetRotationCenter(0.5f, 0.5f);
    full.SetScale(2.0f, 1.0f);
    // Scaling about the centre moves the origin: 0.5 - 2 * 0.5 = -0.5. The shortcut above leaves
    // this element at 0 for the same scale and centre.
    EXPECT_EQ(full.GetMatrixValue().matrix[12], -0.5f);

    // Texel scale folds into the prepared matrix and scale-offset vector.
    CreateBuiltinTextures();
    TexEnv scaled;
    // Sets a bare texture id with a texel scale of 0.5 by 0.25, without a texture object. The
    // scale is multiplied in on preparing: 2 * 0.5 = 1 and 2 * 0.25 = 0.5, and the matrix offset
    // becomes 0.1 * 0.5 = 0.05. The scaleOffset vector takes the scaled factors but keeps the
    // offsets 0.1 and 0.2 as set.
    scaled.SetGLTexture(5, 0.5f, 0.25f);
    scaled.SetScale(2.0f, 2.0f);
    scaled.SetOffset(0.1f, 0.2f);
    Matscript::TextureStageSetup setup;
    scaled.PrepareForDevice(FastPropertyName("_MainTex"), nullptr, setup);
    EXPECT_EQ(setup.textureID, 5);
    EXPECT_FALSE(setup.IsIdentity());
    EXPECT_EQ(setup.matrix[0], 1.0f);
    EXPECT_EQ(setup.matrix[5], 0.5f);
    EXPECT_FLOAT_EQ(setup.matrix[12], 0.05f);
    EXPECT_EQ(setup.scaleOffset, Vector4f(1.0f, 0.5f, 0.1f, 0.2f));
}

// Each slot linked to a texture counts as one user of it. Copying a table makes new slots with
// links of their own, and destroying a table undoes its links, so the count follows the number of
// tables alive: 1, 2, 1, 0.
TEST_F(PropertyTableTest, CopiesShareTextureUsersAndTexelSizes)
{
    Texture2D* texture = CreateBuiltinTexture2D(64, 32, kTexFormatRGBA32, &Grey);
    const FastPropertyName mainTex("_MainTex");
    auto* table = new PropertyTable();
    table->SetTexture(mainTex, texture);
    table->SetFloat(FastPropertyName("_Glossiness"), 0.5f);
    EXPECT_EQ(texture->GetUserCount(), 1);
    {
        PropertyTable copy(*table);
        EXPECT_EQ(texture->GetUserCount(), 2);
        EXPECT_NE(copy.GetTexEnv(mainTex), table->GetTexEnv(mainTex));
        EXPECT_EQ(copy.GetTexEnv(mainTex)->GetTextureID(), texture->GetTextureID());
        // The copied link must lead to the copy's own vector. If it still pointed into the source,
        // it would dangle once the source was deleted.
        EXPECT_EQ(copy.GetTextures().at(mainTex).texelSize, &copy.GetVectors().at(FastPropertyName("_MainTex_TexelSize")).x);
        EXPECT_EQ(copy.GetFloats().at(FastPropertyName("_Glossiness")), 0.5f);
        texture->GetSettings().m_MipBias = -1.0f;
        // The notice reaches the slots linked to the texture, so the copy sees the new bias only
        // because copying linked its slot as well.
        texture->NotifyMipBiasChanged();
        EXPECT_EQ(copy.GetTexEnv(mainTex)->GetMipBias(), -1.0f);
    }
    EXPECT_EQ(texture->GetUserCount(), 1);
    delete table;
    EXPECT_EQ(texture->GetUserCount(), 0);
}

// A grab pass leaves its global slot projecting eye-linear through its own
// matrix; the next texture put into that slot is mapped plainly again.
TEST_F(PropertyTableTest, AGlobalTextureTakesItsSlotWithTheIdentityTransform)
{
    const FastPropertyName name("_Shared");
    Texture2D* first = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Grey);
    TexEnv* slot = SetGlobalShaderTexture(first, name);
    ASSERT_NE(slot, nullptr);
    // Matrix, texture coordinate generation, scale and rotation are all changed first, so the
    // checks after the second texture show that each of them is reset.
    Matrix4x4f projection;
    projection.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    slot->SetMatrix(projection);
    slot->SetTexGenMode(kTexGenEyeLinear);
    slot->SetScale(2, 3);
    slot->SetRotation(30);

    Texture2D* second = CreateBuiltinTexture2D(8, 8, kTexFormatRGBA32, &Grey);
    // The slot is found again by name and reused, so pointers to it stay valid when another
    // texture takes its place.
    ASSERT_EQ(SetGlobalShaderTexture(second, name), slot);
    EXPECT_EQ(slot->GetTexGen(), kTexGenNone);
    EXPECT_TRUE(slot->IsIdentity());
    EXPECT_EQ(slot->GetScaleX(), 1.0f);
    EXPECT_EQ(slot->GetRotation(), 0.0f);
    Matscript::TextureStageSetup setup;
    slot->PrepareForDevice(name, m_Global, setup);
    EXPECT_EQ(setup.GetTexGen(), kTexGenNone);
    EXPECT_TRUE(setup.IsIdentity());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(setup.matrix.GetPtr()[i], Matrix4x4f::identity.GetPtr()[i]) << i;
}

TEST_F(PropertyTableTest, GlobalsAreMadeOnceAndReleasedWithTheNames)
{
    PropertyTable* global = Matscript::GetGlobalProperties();
    // SetUp has called this already; a second call must keep the existing table, since others hold
    // pointers to it.
    InitializeGlobalShaderProperties();
    EXPECT_EQ(Matscript::GetGlobalProperties(), global) << "one global table";
    // The largest 32-bit signed int, so no int level of detail lies above the limit.
    EXPECT_EQ(GetGlobalMaximumShaderLOD(), 2147483647);
    for (int d = 0; d <= kTexDimAny; ++d)
    {
        // The declared dimension is what the slot was made for and does not change on binding,
        // unlike the current dimension checked below.
        EXPECT_EQ(Matscript::GetDefaultTexEnv(d).GetDeclaredDimension(), d);
        if (d != kTexDimNone && d != kTexDimAny) // those two become 2D once bound
        {
            EXPECT_EQ(Matscript::GetDefaultTexEnv(d).GetDimension(), d);
        }
    }
    Texture2D* texture = CreateBuiltinTexture2D(4, 4, kTexFormatRGBA32, &Grey);
    TexEnv* grab = SetGlobalShaderTexture(texture, FastPropertyName("_GrabTexture"));
    EXPECT_EQ(grab, global->GetTexEnv(FastPropertyName("_GrabTexture")));

    // This destroys the global table, so global, grab and m_Global dangle from here on and must
    // not be used. The next SetUp makes the globals again.
    CleanupShaderLanguageGlobals();
    EXPECT_EQ(Matscript::GetGlobalProperties(), nullptr);
    // Without a global table the call returns null and links nothing; it does not make a new
    // table. The user count below is therefore 0, with the grab slot's link gone too.
    EXPECT_EQ(SetGlobalShaderTexture(texture, FastPropertyName("_GrabTexture")), nullptr);
    EXPECT_EQ(texture->GetUserCount(), 0);
}
} // namespace PropertyTableTests
