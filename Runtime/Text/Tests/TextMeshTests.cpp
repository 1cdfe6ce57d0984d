// The text mesh component: when it rebuilds, its scale, its renderer and its stored form.

#include "Runtime/Text/TextMesh.h"

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/GUI/TextLayout.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
void RegisterClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Transform>();
    RegisterObjectClass<Renderer>();
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<MeshRenderer>();
    RegisterObjectClass<Font>();
    RegisterObjectClass<TextMesh>(&TextMesh::InitializeClass);
}

template<class T>
T* Add(Quarn::GameObject& gameObject)
{
    std::string error;
    T* component = static_cast<T*>(AddComponentUnchecked(gameObject, T::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(component, nullptr) << error;
    return component;
}

class TextMeshTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static bool done = false;
        SetUpTestClassesOnce(done, &RegisterClasses, kSetUpMessages | kSetUpManagerTable);
        // Glyphs 20 font units wide, one line of 30.
        m_Font = NewTestFont(20.0f, 30.0f);
    }
    void TearDown() override
    {
        DeleteAllGameObjectsAndComponents();
        DeleteAllObjectsKeepingFiles();
    }

    TextMesh* NewText(const char* text, bool withRenderer = true)
    {
        Quarn::GameObject* gameObject = NewRunTimeGameObject("Score");
        if (withRenderer)
            m_Renderer = Add<MeshRenderer>(*gameObject);
        TextMesh* mesh = Add<TextMesh>(*gameObject);
        mesh->SetFont(m_Font);
        mesh->SetText(text);
        return mesh;
    }

    Font* m_Font = nullptr;
    MeshRenderer* m_Renderer = nullptr;
};
} // namespace

TEST_F(TextMeshTest, OnlyAChangeRebuildsTheMesh)
{
    TextMesh* text = NewText("120");
    Mesh* mesh = text->GetMesh();
    ASSERT_EQ(12u, mesh->GetVertexCount());
    mesh->Clear();
    text->SetText("120");
    EXPECT_EQ(0u, mesh->GetVertexCount()) << "the same text costs a comparison only";
    text->SetAlignment(0);
    EXPECT_EQ(0u, mesh->GetVertexCount());
    text->SetText("1200");
    EXPECT_EQ(16u, mesh->GetVertexCount());
    EXPECT_EQ(mesh, text->GetMesh()) << "cleared and refilled, never replaced";
    text->SetText("1\n200");
    text->SetAlignment(2);
    EXPECT_EQ(4.0f, mesh->GetVertices()[0].x) << "right-aligned within the widest line";
}

// Ten font units make one unit of a list font's mesh; a grid cell makes one.
TEST_F(TextMeshTest, ListFontsShrinkTenfoldGridFontsDoNot)
{
    TextMesh* text = NewText("A");
    const Mesh& mesh = *text->GetMesh();
    EXPECT_EQ(2.0f, mesh.GetVertices()[1].x - mesh.GetVertices()[0].x);
    EXPECT_EQ(Vector3f(1, -1.5f, 0), mesh.GetBounds().GetCenter());

    m_Font->m_GridFont = true;
    text->RebuildMesh();
    EXPECT_EQ(1.0f, mesh.GetVertices()[1].x - mesh.GetVertices()[0].x);
    EXPECT_EQ(-1.0f, mesh.GetVertices()[2].y);
}

TEST_F(TextMeshTest, ATabMovesToTheNextStopOfFourSpaces)
{
    // A space is 2 units wide, so the stops are 8 units apart.
    const struct
    {
        const char* text;
        float lastGlyphX;
    } cases[] = { { "12", 2.0f }, { "1\t2", 8.0f }, { "12\t3", 8.0f }, { "1\t\t2", 16.0f } };
    for (const auto& c : cases)
    {
        TextMesh* text = NewText(c.text);
        const Mesh& mesh = *text->GetMesh();
        ASSERT_GE(mesh.GetVertexCount(), 8u) << c.text;
        EXPECT_EQ(c.lastGlyphX, mesh.GetVertices()[mesh.GetVertexCount() - 4].x - mesh.GetVertices()[0].x) << c.text;
    }
}

TEST_F(TextMeshTest, AnEmptyTextSitsAtTheAnchorPoint)
{
    TextMesh* text = NewText("");
    text->m_OffsetZ = 4.0f;
    text->m_Anchor = 8;
    text->RebuildMesh();
    const Mesh& mesh = *text->GetMesh();
    EXPECT_EQ(0u, mesh.GetVertexCount());
    EXPECT_EQ(0, mesh.GetIndexCount());
    EXPECT_EQ(AABB(Vector3f(0, 0, 4), Vector3f(0, 0, 0)), mesh.GetBounds());
}

// The layout hands the mesh the vertex range and bounds its glyphs use
// instead of having the indices walked: both must agree, whatever the white
// space, lines, anchor and plane.
TEST_F(TextMeshTest, TheDrawnRangeAndBoundsAreThoseAWalkOfTheIndicesFinds)
{
    const struct
    {
        const char* name;
        const char* text;
        SInt16 anchor;
        SInt16 alignment;
        float offsetZ;
    } cases[] = {
        { "a score", "120450", 0, 0, 0.0f },
        { "white space before the first glyph and after the last", "  12 ", 0, 0, 0.0f },
        { "centred lines around the middle, an empty one between", "1\n\n223", 4, 1, -2.0f },
        { "right-aligned below the anchor, behind the plane", "4\t5\n6", 8, 2, 3.5f },
        { "white space only", "   ", 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextMesh* text = NewText(c.text);
        text->m_Anchor = c.anchor;
        text->m_OffsetZ = c.offsetZ;
        text->SetAlignment(c.alignment);
        text->RebuildMesh();
        Mesh& laidOut = *text->GetMesh();

        std::vector<TextVertex> interleaved;
        for (size_t i = 0; i < laidOut.GetVertexCount(); ++i)
            interleaved.push_back(TextVertex { laidOut.GetVertices()[i], laidOut.GetUv()[i] });
        // White space alone lays out no glyph: both arrays stay empty, with
        // no storage to point into or copy from.
        std::vector<UInt16> indices(laidOut.GetIndexBuffer().size() / sizeof(UInt16));
        if (!indices.empty())
            std::memcpy(indices.data(), laidOut.GetIndexBuffer().data(), laidOut.GetIndexBuffer().size());
        const TextVertex* first = interleaved.empty() ? nullptr : interleaved.data();
        Mesh* walked = NewObject<Mesh>();
        walked->SetDefaults();
        walked->Awake(kAwakeCreatedAtRunTime);
        ASSERT_TRUE(walked->SetGeometry(first ? &first->position : nullptr, first ? &first->uv : nullptr, sizeof(TextVertex), interleaved.size(),
                                        indices.data(), indices.size(), laidOut.GetBounds()));

        const SubMesh& expected = walked->GetSubMesh(0);
        const SubMesh& actual = laidOut.GetSubMesh(0);
        EXPECT_EQ(expected.indexCount, actual.indexCount);
        EXPECT_EQ(expected.firstVertex, actual.firstVertex);
        EXPECT_EQ(expected.vertexCount, actual.vertexCount);
        EXPECT_EQ(expected.localAABB, actual.localAABB);
        DeleteObjectLowLevel(walked);
    }
}

TEST_F(TextMeshTest, ARendererAddedLaterShowsTheText)
{
    TextMesh* text = NewText("12", false);
    MeshRenderer* renderer = Add<MeshRenderer>(text->GetGameObject());
    EXPECT_EQ(text->GetMesh(), renderer->GetSharedMesh().Resolve());

    // A font awakened outside loading rebuilds every text mesh.
    text->GetMesh()->Clear();
    m_Font->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(8u, text->GetMesh()->GetVertexCount());

    // The mesh goes with the component, and the fonts forget the component:
    // the next font awakened tells a text mesh that is still there only.
    const int meshID = text->GetMesh()->GetInstanceID();
    TextMesh* other = NewText("3");
    DeleteGameObjectAndComponents(text->GetGameObject());
    EXPECT_EQ(nullptr, Object::IDToPointer(meshID));
    other->GetMesh()->Clear();
    m_Font->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(4u, other->GetMesh()->GetVertexCount());
}

// The font and the mesh are kept between rebuilds: another font named, a
// font destroyed (and a new one made, perhaps where it was) or the mesh
// destroyed by someone else must each be noticed at the next rebuild.
TEST_F(TextMeshTest, AFontOrMeshReplacedOrDestroyedIsNeverUsedAgain)
{
    TextMesh* text = NewText("12");
    auto glyphWidth = [&] {
        const Mesh& mesh = *text->GetMesh();
        return mesh.GetVertexCount() < 2 ? 0.0f : mesh.GetVertices()[1].x - mesh.GetVertices()[0].x;
    };
    ASSERT_EQ(2.0f, glyphWidth());

    Font* narrow = NewTestFont(10.0f, 30.0f);
    text->SetFont(narrow);
    text->SetText("13");
    EXPECT_EQ(1.0f, glyphWidth()) << "another font named";

    DeleteObjectLowLevel(narrow);
    Font* wide = NewTestFont(40.0f, 30.0f);
    text->SetText("14");
    EXPECT_EQ(0u, text->GetMesh()->GetVertexCount()) << "the named font is gone and no default font exists here";
    text->SetFont(wide);
    text->SetText("15");
    EXPECT_EQ(4.0f, glyphWidth());

    Mesh* first = text->GetMesh();
    DeleteObjectLowLevel(first);
    text->SetText("16");
    Mesh* second = text->GetMesh();
    EXPECT_EQ(second, Object::IDToPointer(second->GetInstanceID())) << "a live mesh, made anew";
    EXPECT_EQ(8u, second->GetVertexCount());
    EXPECT_EQ(second, m_Renderer->GetSharedMesh().Resolve());
    DeleteObjectLowLevel(wide);
}

TEST_F(TextMeshTest, TheStoredFormRoundTrips)
{
    TextMesh* text = NewText("Score: 1 200");
    int version = 0;
    const std::vector<std::string> expected = {
        "m_GameObject:PPtr<GameObject>", "m_Text:string", "m_OffsetZ:float", "m_CharacterSize:float", "m_LineSpacing:float",
        "m_Anchor:SInt16", "m_Alignment:SInt16", "m_TabSize:float", "m_FontSize:int", "m_FontStyle:int", "m_Font:PPtr<Font>",
    };
    EXPECT_EQ(expected, StoredFieldNames(*text, &version));
    EXPECT_EQ(3, version);
    EXPECT_TRUE(StoredBytesRoundTrip(*text));
    EXPECT_EQ(1.0f, text->m_CharacterSize);
    EXPECT_EQ(4.0f, text->m_TabSize);
}
