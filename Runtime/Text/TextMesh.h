#pragma once

// The component that shows a text in the scene: it lays its text out into a
// mesh of its own and hands that mesh to the mesh renderer on its game object,
// which draws it with its material (normally the font's). The mesh is made on
// first use, cleared and refilled on every rebuild, never saved, and destroyed
// with the component. Main thread.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>

class TextLayout;

class TextMesh : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(TextMesh, Quarn::Component, 102)
public:
    TextMesh(BaseAllocator* allocator, ObjectCreationMode mode)
        : Super(allocator, mode)
    {
        m_MeshWatch.owner = this;
        m_FontWatch.owner = this;
    }

    // Registers the "OnDidAddComponent" handler. At class initialisation.
    static void InitializeClass();

    void SetDefaults() override;
    // The component's awake: from now on a font awakened outside loading
    // rebuilds the mesh (FontTextListener, Font.h); when active, the mesh
    // goes to the renderer and is rebuilt.
    void Awake(int mode) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const std::string& GetText() const { return m_Text; }
    // UTF-8; rebuilds only when the text changes.
    void SetText(const std::string& text);
    SInt16 GetAlignment() const { return m_Alignment; }
    // Rebuilds only when the alignment changes.
    void SetAlignment(SInt16 alignment);

    // The font, or the built-in default font; null only when neither exists.
    Font* GetFont() const;
    void SetFont(Font* font);
    // The component's own mesh, made on the first call; null only when no
    // mesh can be made.
    Mesh* GetMesh();
    // Hands the own mesh to the game object's mesh renderer when the object is active.
    void AttachMeshToRenderer();
    // Lays the text out into the own mesh.
    void RebuildMesh();
    // The layout's glyphs into mesh: its arrays, bounds and drawn range. A
    // score or a label is generated on the stack, a longer text on the heap.
    static void GenerateMesh(const TextLayout& layout, Mesh& mesh);

    // ---- stored fields ----
    std::string m_Text;
    float m_OffsetZ = 0.0f;
    float m_CharacterSize = 0.0f;
    float m_LineSpacing = 0.0f;
    SInt16 m_Anchor = 0;
    SInt16 m_Alignment = 0;
    float m_TabSize = 0.0f;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    PPtr<Font> m_Font;

protected:
    ~TextMesh() override;

private:
    void HandleDidAddComponent(Quarn::Component* component);

    // Forgets the own mesh when anything destroys it, so that the pointer
    // kept to it is never used after it has gone (the next rebuild makes a
    // new one).
    struct MeshWatch : MeshListener
    {
        TextMesh* owner = nullptr;
        void OnMeshDestroyed() override { owner->m_Mesh = nullptr; }
        void OnMeshBoundsChanged() override {}
    };
    struct FontWatch : FontTextListener
    {
        TextMesh* owner = nullptr;
        void OnFontChanged() override { owner->RebuildMesh(); }
    };

    // A score changes every few frames: the mesh and the font are kept
    // between rebuilds instead of looked up by instance ID each time.
    Mesh* m_Mesh = nullptr;
    MeshWatch m_MeshWatch;
    FontWatch m_FontWatch;
    // The font m_Font named when it was resolved, while its ID is still the
    // one stored and no font has been destroyed since (Font::GetDestroyedCount).
    // Null when m_Font named no live font: the built-in default is looked up
    // on every call, as it may be loaded later.
    mutable Font* m_ResolvedFont = nullptr;
    mutable int m_ResolvedFontID = 0;
    mutable UInt64 m_ResolvedFontDestroyedCount = 0;
};

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    TRANSFER(m_Text);
    TRANSFER(m_OffsetZ);
    TRANSFER(m_CharacterSize);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_Anchor);
    TRANSFER(m_Alignment);
    TRANSFER(m_TabSize);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_Font);
}
