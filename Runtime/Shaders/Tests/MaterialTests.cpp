// Materials: the saved sheet against the shader's defaults, the lazy table,
// the render queue word, setters, per-draw overrides, copies for renderers,
// the stored form through a serialized file and in-memory copies.

#include "PlatformDependent/iPhonePlayer/Tests/HeadlessGfxWindow.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Serialize/TransferFunctions/PPtrRemapTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Utilities/File.h"
#include "cmake/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using Quarn::Material;

namespace
{
// Covers what the tests need from one shader: a queue with an offset, a value of each saved kind,
// two passes, and two textures with different defaults, so that a mix-up of "white" and "black"
// shows.
const char kLitSource[] = R"(Shader "Test/Lit" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _Shininess ("Shininess", Range (0, 1)) = 0.5
        _MainTex ("Texture", 2D) = "white" {}
        _Detail ("Detail", 2D) = "black" {}
    }
    SubShader { Tags { "Queue" = "Geometry+5" } Pass { SetTexture [_MainTex] } Pass { } }
})";
// Shares no property with Test/Lit and has another queue, so switching between the two shows what
// a material keeps and what it takes from its shader.
const char kPlainSource[] = "Shader \"Test/Plain\" { Properties { _Amount (\"Amount\", Float) = 3 } SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { } } }";

// Each test gets its own window, device, built-in textures and two shaders. The tests make
// materials from these and compare the saved sheet (what is stored) with the property table (what
// a draw reads).
class MaterialTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { SetUpShaderTestClasses(); }
    void SetUp() override
    {
        ASSERT_TRUE(m_Window.HasHost()) << m_Window.GetError();
        ASSERT_TRUE(m_Window.Start());
        InitializeGlobalShaderProperties();
        // The defaults "white" and "black" in kLitSource name built-in textures, so these exist
        // before the shaders are made.
        CreateBuiltinTextures();
        m_Lit = NewShader(kLitSource);
        m_Plain = NewShader(kPlainSource);
        ASSERT_TRUE(m_Lit->IsSupported());
        ASSERT_TRUE(m_Plain->IsSupported());
    }
    void TearDown() override
    {
        // Objects go before the built-in textures their tables may refer to. The window is a
        // member, so the device outlives both steps.
        DeleteAllObjectsKeepingFiles();
        CleanupBuiltinTextures();
    }

    Texture2D* NewTexture(int width, int height)
    {
        Texture2D* texture = NewObject<Texture2D>();
        texture->SetDefaults();
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a function that
        // returns a texture cannot do.
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        // Uploads the image; the tests below compare the texture's ids and do not look at its
        // pixels.
        texture->UpdateImageData();
        return texture;
    }

    // The window is declared here and started in SetUp, so a machine without a host fails there
    // with the window's own error text.
    HeadlessGfxWindow m_Window;
    Shader* m_Lit = nullptr;
    Shader* m_Plain = nullptr;
};

const FastPropertyName Name(const char* name)
{
    return FastPropertyName(name);
}

// The children are reached by stepping an iterator, not by subscript. The index is not checked and
// has to be below the number of children.
const TypeTree& Child(const TypeTree& node, size_t index)
{
    return *std::next(node.m_Children.begin(), static_cast<std::ptrdiff_t>(index));
}

// Gives "name:type" for each direct child in stored order, so one comparison covers names, types
// and order.
std::vector<std::string> ChildNames(const TypeTree& node)
{
    std::vector<std::string> names;
    for (const TypeTree& child : node.m_Children)
        names.push_back(child.m_Name + ":" + child.m_Type);
    return names;
}
}

TEST_F(MaterialTest, ANewMaterialTakesItsShadersDefaultsAndQueue)
{
    Material* material = Material::CreateMaterial(m_Lit, 0);
    EXPECT_STREQ(material->GetName(), "Test/Lit");
    EXPECT_EQ(material->GetShader(), m_Lit);
    // "Geometry+5" is 2000 + 5.
    EXPECT_EQ(material->GetRenderQueue(), 2005);
    EXPECT_EQ(material->GetPassCount(), 2);
    const QuarnPropertySheet& sheet = material->GetSavedProperties();
    // The lookups use at(), which throws for a missing entry: the sheet has to hold the shader's
    // properties from the start, before any setter runs.
    EXPECT_EQ(sheet.m_Floats.at(Name("_Shininess")), 0.5f);
    EXPECT_EQ(sheet.m_Colors.at(Name("_Color")).value, ColorRGBAf(1, 1, 1, 1));
    ASSERT_EQ(sheet.m_TexEnvs.count(Name("_MainTex")), 1u);
    EXPECT_EQ(sheet.m_TexEnvs.at(Name("_MainTex")).m_Scale, Vector2f(1, 1));
    EXPECT_TRUE(sheet.m_TexEnvs.at(Name("_MainTex")).m_Texture.IsNull()) << "default textures stay unsaved";
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(1, 1, 1, 1));

    // No shader: the default shader, whose one pass draws.
    Material* fallback = Material::GetDefaultMaterial();
    // A second call returns the same object, so the default material is shared and not made per
    // caller.
    EXPECT_EQ(Material::GetDefaultMaterial(), fallback);
    EXPECT_EQ(fallback->GetHideFlags(), kHideFlagsHideAndDontSave);
    EXPECT_EQ(fallback->GetShader(), Shader::GetDefault());
    EXPECT_EQ(fallback->GetPassCount(), 1);

    // A copy takes the name, shader and saved values.
    material->SetFloat(Name("_Shininess"), 0.25f);
    Material* copy = Material::CreateMaterialCopy(*material, 4);
    EXPECT_STREQ(copy->GetName(), "Test/Lit");
    EXPECT_EQ(copy->GetHideFlags(), 4);
    EXPECT_EQ(copy->GetShader(), m_Lit);
    EXPECT_EQ(copy->GetSavedProperties().m_Floats.at(Name("_Shininess")), 0.25f);
    // Read through the table as well as the sheet: a copy that had the saved value but a table of
    // shader defaults would draw wrongly.
    EXPECT_EQ(Matscript::PropertyTable::GetFloat(&copy->GetProperties(), Name("_Shininess")), 0.25f);
}

// A saved value counts only where the shader declares the property.
TEST_F(MaterialTest, SavedValuesApplyOnlyWhereTheShaderDeclaresThem)
{
    Material* material = Material::CreateMaterial(m_Plain, 0);
    // Written straight into the sheet, past the setters, so the table does not change until
    // BuildProperties merges the two.
    material->GetSavedProperties().m_Colors[Name("_Color")] = SavedColor { ColorRGBAf(0.5f, 0.5f, 0.5f, 1) };
    material->GetSavedProperties().m_Floats[Name("_Amount")] = 7.0f;
    material->BuildProperties();
    EXPECT_FALSE(material->HasProperty(Name("_Color")));
    // A name the table lacks reads as zero in every channel, alpha included, and is no error.
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(0, 0, 0, 0));
    EXPECT_EQ(material->GetSavedProperties().m_Colors.count(Name("_Color")), 1u) << "kept in the sheet";
    EXPECT_EQ(Matscript::PropertyTable::GetFloat(&material->GetProperties(), Name("_Amount")), 7.0f);

    // A setter of a name neither has: the table only, until the next rebuild.
    material->SetFloat(Name("_Loose"), 2.0f);
    EXPECT_TRUE(material->HasProperty(Name("_Loose")));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(Name("_Loose")), 0u);
    // Setting the shader it already has still rebuilds the table from defaults and sheet, and
    // _Loose is in neither.
    material->SetShader(m_Plain);
    EXPECT_FALSE(material->HasProperty(Name("_Loose")));

    // Setters of saved names write both.
    material->SetFloat(Name("_Amount"), 9.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Amount")), 9.0f);
    // Test/Lit declares _Color, so the grey put in the sheet at the start of the test takes effect
    // now, in place of the shader's white.
    material->SetShader(m_Lit);
    // Index 1 is the green channel: 0.5, 0.5, 0.5 becomes 0.5, 0.25, 0.5.
    material->SetColorIndexed(Name("_Color"), 1, 0.25f);
    // Index 3 is the y of the offset, the last of scale x, scale y, offset x, offset y.
    material->SetTextureScaleOffsetIndexed(Name("_MainTex"), 3, 0.5f);
    material->SetTextureRotation(Name("_MainTex"), 90.0f);
    EXPECT_EQ(material->GetSavedProperties().m_Colors.at(Name("_Color")).value, ColorRGBAf(0.5f, 0.25f, 0.5f, 1)) << "the saved colour was kept";
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Offset, Vector2f(0, 0.5f));
    EXPECT_EQ(material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Rotation, 90.0f);
    EXPECT_EQ(material->GetColor(Name("_Color")), ColorRGBAf(0.5f, 0.25f, 0.5f, 1));
    // The indexed setters reach the table at once; no rebuild stands between them and this read.
    EXPECT_EQ(material->GetProperties().GetTexEnv(Name("_MainTex"))->GetOffsetY(), 0.5f);
    EXPECT_EQ(material->GetSavedProperties().m_Floats.at(Name("_Amount")), 9.0f) << "entries of the old shader stay";
}

TEST_F(MaterialTest, AChosenRenderQueueOutlivesShaderChanges)
{
    Material* follows = Material::CreateMaterial(m_Lit, 0);
    EXPECT_EQ(follows->GetRenderQueue(), 2005);
    follows->SetShader(m_Plain);
    EXPECT_EQ(follows->GetRenderQueue(), 4000);
    // A null shader is allowed: the material then works with the default shader and takes its
    // queue.
    follows->SetShader(nullptr);
    EXPECT_EQ(follows->GetRenderQueue(), 2000) << "the default shader's";

    Material* chosen = Material::CreateMaterial(m_Lit, 0);
    chosen->SetCustomRenderQueue(3000);
    // The word holds the queue and, in a separate bit, the fact that it was chosen. Without the
    // bit, a chosen 3000 could not be told from one taken from the shader.
    EXPECT_EQ(chosen->GetRenderQueueWord(), Material::kCustomRenderQueueBit | 3000u);
    chosen->SetShader(m_Plain);
    EXPECT_EQ(chosen->GetRenderQueue(), 3000);
    // Waking as if loaded must also leave a chosen queue alone and not fetch the shader's 4000
    // again.
    chosen->Awake(kAwakeLoadedFromFile);
    EXPECT_EQ(chosen->GetRenderQueue(), 3000);
}

TEST_F(MaterialTest, SavedTexturesBindWithTheirScaleUnlessTheDefaultStandsIn)
{
    Texture2D* texture = NewTexture(4, 4);
    Material* material = Material::CreateMaterial(m_Lit, 0);
    QuarnTexEnv& main = material->GetSavedProperties().m_TexEnvs.at(Name("_MainTex"));
    main.m_Texture = texture;
    main.m_Scale = Vector2f(2, 2);
    QuarnTexEnv& detail = material->GetSavedProperties().m_TexEnvs.at(Name("_Detail"));
    // This entry gets a scale but no texture, so the scale has nothing of its own to apply to.
    detail.m_Scale = Vector2f(2, 2);
    material->BuildProperties();

    const Matscript::TexEnv* bound = material->GetProperties().GetTexEnv(Name("_MainTex"));
    EXPECT_EQ(bound->GetTextureID(), texture->GetTextureID());
    EXPECT_EQ(bound->GetScaleX(), 2.0f);
    EXPECT_FALSE(bound->IsIdentity());
    EXPECT_EQ(material->GetTexture(Name("_MainTex")), texture);

    const Matscript::TexEnv* standIn = material->GetProperties().GetTexEnv(Name("_Detail"));
    // Two questions with two answers: the texture the material itself supplies, 0 for none, and
    // the one that GL will really get.
    EXPECT_EQ(standIn->GetTextureID(), 0);
    EXPECT_EQ(standIn->GetBoundTextureID(), GetBlackTextureID()) << "the black stand-in";
    // The saved scale of 2 is not used with the default texture, which keeps the entry an identity
    // and spares it a texture matrix.
    EXPECT_EQ(standIn->GetScaleX(), 1.0f);
    EXPECT_TRUE(standIn->IsIdentity());
    EXPECT_EQ(material->GetTexture(Name("_Detail")), nullptr);
    EXPECT_EQ(material->GetTexture(Name("_Unsaved")), nullptr);

    Texture2D* other = NewTexture(2, 2);
    // Replaces the default in both sheet and table, without a call to BuildProperties.
    material->SetTexture(Name("_Detail"), other);
    EXPECT_EQ(material->GetTexture(Name("_Detail")), other);
    EXPECT_EQ(material->GetProperties().GetTexEnv(Name("_Detail"))->GetTextureID(), other->GetTextureID());
}

TEST_F(MaterialTest, OverridesStopAtAnEntryOfAnotherKind)
{
    Material* material = Material::CreateMaterial(m_Plain, 0);
    PropertyOverrideList overrides;
    ASSERT_TRUE(overrides.AddFloat(Name("_Amount"), 11.0f));
    // The byte count so far, in 4-byte words, is the index at which the next entry begins.
    const int second = overrides.byteCount / 4;
    ASSERT_TRUE(overrides.AddVector(Name("_Bad"), Vector4f(1, 2, 3, 4)));
    // The second word of an entry is its kind. The entry is added as a proper vector and then
    // given a kind that the list does not know.
    overrides.words[second + 1] = 7;
    ASSERT_TRUE(overrides.AddVector(Name("_After"), Vector4f(1, 2, 3, 4)));
    material->ApplyPropertyOverrides(overrides);
    // Entries ahead of the bad one stay applied; reading ends there, so _After is dropped although
    // it is well formed itself.
    EXPECT_EQ(Matscript::PropertyTable::GetFloat(&material->GetProperties(), Name("_Amount")), 11.0f);
    EXPECT_FALSE(material->HasProperty(Name("_Bad")));
    EXPECT_FALSE(material->HasProperty(Name("_After")));

    // Every kind, up to what the buffer holds.
    PropertyOverrideList all;
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(1, 2, 3));
    // An entry takes two words and then its values: 18 for a matrix, 6 for a vector, 3 for a
    // float. The first three come to 18 + 6 + 18 = 42 and the float makes 45, which leaves three
    // words where another vector needs six.
    ASSERT_TRUE(all.AddMatrix(Name("_Matrix"), matrix));
    ASSERT_TRUE(all.AddVector(Name("_Vector"), Vector4f(5, 6, 7, 8)));
    ASSERT_TRUE(all.AddMatrix(Name("_Matrix2"), matrix));
    EXPECT_TRUE(all.AddFloat(Name("_Last"), 1.0f));
    EXPECT_FALSE(all.AddVector(Name("_TooMany"), Vector4f())) << "45 of 48 words are in use";
    material->ApplyPropertyOverrides(all);
    // The tolerance is so small that the sixteen values have to come back practically unchanged.
    EXPECT_TRUE(CompareApproximately(*material->GetProperties().FindMatrix(Name("_Matrix2")), matrix, 0.0f + 1e-30f));
    // Vectors and colours share one kind of value in the table: x, y, z, w read back as r, g, b,
    // a.
    EXPECT_EQ(material->GetColor(Name("_Vector")), ColorRGBAf(5, 6, 7, 8));
    EXPECT_TRUE(material->HasProperty(Name("_Last")));
}

TEST_F(MaterialTest, RenderersGetCopiesOfTheirOwn)
{
    Material* shared = Material::CreateMaterial(m_Lit, 0);
    shared->SetName("Ball");
    shared->SetCustomRenderQueue(3100);
    // Gives the shared material a value and a queue that differ from the shader's, so that the
    // copy can be seen to take them from the material.
    shared->SetFloat(Name("_Shininess"), 0.75f);
    // Any object stands for a renderer: only its instance ID counts.
    Texture2D* renderer = NewTexture(1, 1);
    Texture2D* otherRenderer = NewTexture(1, 1);

    EXPECT_EQ(Material::GetInstantiatedMaterial(shared, nullptr, false), shared) << "shared and no renderer asks";
    Material* own = Material::GetInstantiatedMaterial(shared, renderer, false);
    ASSERT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "Ball (Instance)");
    // The copy remembers its renderer by instance ID, which is how a later request tells its own
    // copy from somebody else's.
    EXPECT_EQ(own->GetOwner(), renderer->GetInstanceID());
    EXPECT_EQ(own->GetShader(), m_Lit);
    EXPECT_EQ(own->GetRenderQueueWord(), shared->GetRenderQueueWord());
    EXPECT_EQ(own->GetSavedProperties().m_Floats.at(Name("_Shininess")), 0.75f);
    EXPECT_TRUE(own->HasBuiltProperties()) << "the shared table is copied";
    // The table's contents are copied but not shared, so a value set on one renderer's copy does
    // not reach the others.
    EXPECT_NE(&own->GetProperties(), &shared->GetProperties());
    // The owner gets the same object back; a new copy at each request would pile up materials and
    // lose earlier changes.
    EXPECT_EQ(Material::GetInstantiatedMaterial(own, renderer, true), own);
    Material* another = Material::GetInstantiatedMaterial(own, otherRenderer, false);
    EXPECT_NE(another, own);
    // The suffix is added to whatever name the source has, so a copy of a copy carries it twice.
    EXPECT_STREQ(another->GetName(), "Ball (Instance) (Instance)");

    // No material: a copy of the built-in default one.
    BuiltinResourcesFromData resources;
    Material* builtin = GetBuiltinMaterial("Default-Diffuse.mat");
    ASSERT_NE(builtin, nullptr);
    Material* fromNothing = Material::GetInstantiatedMaterial(nullptr, renderer, false);
    EXPECT_STREQ(fromNothing->GetName(), "Default-Diffuse (Instance)");
    EXPECT_EQ(fromNothing->GetShaderPPtr(), builtin->GetShaderPPtr());
    EXPECT_STREQ(fromNothing->GetShader()->GetName(), "Diffuse");
}

TEST_F(MaterialTest, TheStoredFormNamesEveryPropertyByName)
{
    Texture2D* texture = NewTexture(2, 2);
    Material* material = Material::CreateMaterial(m_Lit, 0);
    material->SetName("Stored");
    material->SetTexture(Name("_MainTex"), texture);
    // Index 0 is the scale's x, so the saved scale becomes 3, 1 while y keeps its default.
    material->SetTextureScaleOffsetIndexed(Name("_MainTex"), 0, 3.0f);
    material->SetColor(Name("_Color"), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));

    TypeTree tree;
    GenerateObjectTypeTree(*material, tree);
    EXPECT_EQ(tree.m_Type, "Material");
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string> { "m_Name:string", "m_Shader:PPtr<Shader>", "m_SavedProperties:QuarnPropertySheet" }));
    const TypeTree& sheet = Child(tree, 2);
    EXPECT_EQ(ChildNames(sheet), (std::vector<std::string> { "m_TexEnvs:map", "m_Floats:map", "m_Colors:map" }));
    // The steps go from the sheet's first map to the array inside it, then to that array's second
    // child, which describes one element.
    const TypeTree& texEnvPair = Child(Child(Child(sheet, 0), 0), 1);
    EXPECT_EQ(ChildNames(texEnvPair), (std::vector<std::string> { "first:FastPropertyName", "second:QuarnTexEnv" }));
    // The rotation is not among the stored fields, so a rotation set at run time does not come
    // back from a file.
    EXPECT_EQ(ChildNames(Child(texEnvPair, 1)), (std::vector<std::string> { "m_Texture:PPtr<Texture>", "m_Scale:Vector2f", "m_Offset:Vector2f" }));
    const TypeTree& colorPair = Child(Child(Child(sheet, 2), 0), 1);
    EXPECT_EQ(ChildNames(Child(colorPair, 1)), (std::vector<std::string> { "r:float", "g:float", "b:float", "a:float" }));
    EXPECT_EQ(Child(colorPair, 1).m_Type, "ColorRGBA");

    // Write, read, write: the same bytes; read again, the values.
    std::vector<UInt8> bytes = WriteObjectBytes(*material);
    Material* read = NewObject<Material>();
    ASSERT_TRUE(ReadObjectBytes(*read, bytes));
    // Equal bytes show that nothing stored was lost or reordered on the way; the values are
    // checked separately below.
    EXPECT_EQ(WriteObjectBytes(*read), bytes);
    EXPECT_EQ(read->GetTexture(Name("_MainTex")), texture);
    EXPECT_EQ(read->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Scale, Vector2f(3, 1));
    EXPECT_EQ(read->GetColor(Name("_Color")), ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));

    // An in-memory copy, awoken as made at run time.
    Material* copy = NewObject<Material>();
    CopySerializedData(*material, *copy);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    // Copying moves the stored fields alone. The table is built by the first GetProperties call,
    // on the next line.
    EXPECT_FALSE(copy->HasBuiltProperties());
    EXPECT_EQ(copy->GetProperties().GetTexEnv(Name("_MainTex"))->GetScaleX(), 3.0f);

    // The walk rewrites the shader, and only reports the textures.
    struct Remap : GenerateIDFunctor
    {
        int ProcessInstanceID(int id, int) override
        {
            seen.push_back(id);
            // Null stays null; other ids move by 2, enough to tell a rewritten reference from an
            // untouched one.
            return id == 0 ? 0 : id - 2;
        }
        std::vector<int> seen;
    } remap;
    PPtrRemapTransfer walk(remap, true);
    read->TransferPPtrRemap(walk, 0);
    ASSERT_EQ(remap.seen.size(), 3u);
    EXPECT_EQ(remap.seen[0], m_Lit->GetInstanceID());
    // The two textures arrive in the map's key order, which the test does not depend on. Sorted,
    // the texture made at run time has a negative ID and comes before the 0 of the empty _Detail.
    std::sort(remap.seen.begin() + 1, remap.seen.end());
    EXPECT_EQ(remap.seen[1], texture->GetInstanceID()) << "_Detail and _MainTex";
    EXPECT_EQ(remap.seen[2], 0);
    // Compared by ID and not through GetShader, since the moved ID need not belong to a shader.
    EXPECT_EQ(read->GetShaderPPtr().GetInstanceID(), m_Lit->GetInstanceID() - 2);
    EXPECT_EQ(read->GetSavedProperties().m_TexEnvs.at(Name("_MainTex")).m_Texture.GetInstanceID(), texture->GetInstanceID());
}

// Through a serialized file and back, the way a level's materials load.
TEST_F(MaterialTest, SheetsComeBackFromASerializedFile)
{
    const ScratchFolder scratch;
    const std::string folder = scratch.Path();
    std::vector<UInt8> written;
    {
        PathNamePersistentManager manager(0, 2);
        manager.SetPathRemap("materials.assets", folder + "/materials.assets");
        Texture2D* texture = NewTexture(2, 2);
        Material* material = Material::CreateMaterial(m_Lit, 0);
        material->SetName("Filed");
        material->SetTexture(Name("_MainTex"), texture);
        material->SetFloat(Name("_Shininess"), 0.125f);
        material->SetColor(Name("_Color"), ColorRGBAf(0, 0.5f, 1, 1));
        // Differs from the name in the source on purpose: after loading, the name has to be
        // "Test/Lit" again, taken from the parse and not from the stored object name.
        m_Lit->SetName("Lit asset");
        // The shader and texture get their places in the file along with the material, so that its
        // references to them can be written as local ids 1 and 2.
        ASSERT_TRUE(manager.MakeObjectPersistent(m_Lit->GetInstanceID(), "materials.assets", 1));
        ASSERT_TRUE(manager.MakeObjectPersistent(texture->GetInstanceID(), "materials.assets", 2));
        ASSERT_TRUE(manager.MakeObjectPersistent(material->GetInstanceID(), "materials.assets", 3));
        ASSERT_TRUE(manager.WriteFile("materials.assets"));
        written = WriteObjectBytes(*material);
        // With the originals gone, the objects found below have to come from the file.
        DeleteAllObjectsKeepingFiles();
    }
    {
        // A player started anew over the file.
        PathNamePersistentManager manager(0, 2);
        manager.SetPathRemap("materials.assets", folder + "/materials.assets");
        // These ask for ids without loading anything. The material is the one object loaded
        // directly; its shader and texture follow through its references.
        const int shaderID = manager.InstanceIDFromPathAndLocalID("materials.assets", 1);
        const int textureID = manager.InstanceIDFromPathAndLocalID("materials.assets", 2);
        Material* loaded = dynamic_cast<Material*>(manager.LoadObject(manager.InstanceIDFromPathAndLocalID("materials.assets", 3)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->GetName(), "Filed");
        Shader* shader = loaded->GetShader();
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetInstanceID(), shaderID);
        EXPECT_TRUE(shader->IsSupported()) << "parsed as it was awoken";
        EXPECT_STREQ(shader->GetName(), "Test/Lit");
        ASSERT_NE(loaded->GetTexture(Name("_MainTex")), nullptr);
        EXPECT_EQ(loaded->GetTexture(Name("_MainTex"))->GetInstanceID(), textureID);
        // The first read of the table after loading builds it from the parsed shader's defaults
        // and the stored sheet.
        EXPECT_EQ(Matscript::PropertyTable::GetFloat(&loaded->GetProperties(), Name("_Shininess")), 0.125f);
        EXPECT_EQ(loaded->GetColor(Name("_Color")), ColorRGBAf(0, 0.5f, 1, 1));
        // The stored form has no queue, so 2005 shows that it was taken from the shader again
        // after the load.
        EXPECT_EQ(loaded->GetRenderQueue(), 2005);
        DeleteAllObjectsKeepingFiles();
    }
}
