#include "Runtime/Text/TextMesh.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextLayout.h"

#include <algorithm>
#include <vector>

void TextMesh::InitializeClass()
{
    REGISTER_MESSAGE(TextMesh, kDidAddComponent, HandleDidAddComponent, Quarn::Component*);
}

TextMesh::~TextMesh()
{
    DeleteObjectLowLevel(m_Mesh);
}

void TextMesh::SetDefaults()
{
    Super::SetDefaults();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_TabSize = 4.0f;
}

void TextMesh::Awake(int mode)
{
    Super::Awake(mode);
    Font::AddTextListener(m_FontWatch);
    if (IsActive())
    {
        AttachMeshToRenderer();
        RebuildMesh();
    }
}

void TextMesh::SetText(const std::string& text)
{
    if (text == m_Text)
        return;
    m_Text = text;
    RebuildMesh();
}

void TextMesh::SetAlignment(SInt16 alignment)
{
    if (alignment == m_Alignment)
        return;
    m_Alignment = alignment;
    RebuildMesh();
}

Font* TextMesh::GetFont() const
{
    const int fontID = m_Font.GetInstanceID();
    if (m_ResolvedFont != nullptr && m_ResolvedFontID == fontID && m_ResolvedFontDestroyedCount == Font::GetDestroyedCount())
        return m_ResolvedFont;
    Font* font = m_Font.Resolve();
    m_ResolvedFont = font;
    m_ResolvedFontID = fontID;
    m_ResolvedFontDestroyedCount = Font::GetDestroyedCount();
    return font != nullptr ? font : GetDefaultFont();
}

void TextMesh::SetFont(Font* font)
{
    m_Font = PPtr<Font>(font);
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh != nullptr)
        return m_Mesh;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetDefaults();
    mesh->Awake(kAwakeCreatedAtRunTime);
    mesh->SetHideFlags(kHideFlagsHideAndDontSave);
    m_Mesh = mesh;
    mesh->AddListener(m_MeshWatch);
    return mesh;
}

void TextMesh::AttachMeshToRenderer()
{
    Quarn::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>())
        renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()));
}

void TextMesh::HandleDidAddComponent(Quarn::Component*)
{
    AttachMeshToRenderer();
}

void TextMesh::RebuildMesh()
{
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    TextLayout layout;
    // The units of a score or a label go on the stack too.
    UInt16 stackText[64];
    layout.GetText().assign_external(stackText, sizeof stackText / sizeof stackText[0]);
    layout.GetText().resize(0);
    layout.SetFont(GetFont());
    layout.SetText(m_Text);
    layout.offsetZ = m_OffsetZ;
    layout.alignment = m_Alignment;
    layout.anchor = m_Anchor;
    layout.lineSpacing = m_LineSpacing;
    layout.characterSize = m_CharacterSize;
    layout.fontSize = m_FontSize;
    layout.fontStyle = m_FontStyle;
    Font* font = layout.GetFont();
    // Ten font pixels make one unit of the mesh; a grid cell makes one.
    if (font != nullptr && !font->IsGridFont())
        layout.characterSize *= 0.1f;
    // Only tabs read the tab width, and a score or a label rarely has one.
    // Looked for among the few units just converted (a tab is one byte and
    // one unit alike) rather than by a library search of the bytes, whose
    // set-up cost more than the search of a score.
    const GrowableArray<UInt16>& converted = layout.GetText();
    const bool hasTab = std::find(converted.begin(), converted.end(), UInt16('\t')) != converted.end();
    layout.tabSize = font != nullptr && hasTab ? m_TabSize * font->GetTabBaseWidth() * layout.characterSize : 0.0f;

    if (Quarn::GameObject* gameObject = GetGameObjectPtr())
    {
        MeshRenderer* renderer = gameObject->QueryComponent<MeshRenderer>();
        if (renderer != nullptr && renderer->GetSharedMesh().GetInstanceID() != mesh->GetInstanceID())
            renderer->SetSharedMesh(PPtr<Mesh>(mesh));
    }

    GenerateMesh(layout, *mesh);
}

void TextMesh::GenerateMesh(const TextLayout& layout, Mesh& mesh)
{
    // A score or a label fits on the stack; longer texts take the heap.
    const size_t units = static_cast<size_t>(layout.GetLaidOutLength());
    constexpr size_t kStackUnits = 32;
    // Left unconstructed: the layout writes every vertex it counts, and
    // zeroing the whole buffer cost more than laying out a short score.
    union StackVertices
    {
        StackVertices() {}
        TextVertex items[4 * kStackUnits];
    } stackVertices;
    UInt16 stackIndices[6 * kStackUnits];
    std::vector<TextVertex> heapVertices;
    std::vector<UInt16> heapIndices;
    TextVertex* vertices = stackVertices.items;
    UInt16* indices = stackIndices;
    if (units > kStackUnits)
    {
        heapVertices.resize(4 * units);
        heapIndices.resize(6 * units);
        vertices = heapVertices.data();
        indices = heapIndices.data();
    }
    int vertexCount = 0;
    int indexCount = 0;
    AABB box;
    TextLayout::ReferencedVertices referenced;
    layout.Generate(vertices, indices, vertexCount, indexCount, box, referenced);
    mesh.SetGeometry(&vertices[0].position, &vertices[0].uv, sizeof(TextVertex), static_cast<size_t>(vertexCount), indices,
                     static_cast<size_t>(indexCount), box, referenced.lowest, referenced.highest, referenced.bounds);
}

IMPLEMENT_OBJECT_CLASS(TextMesh)
