#pragma once

// The class registry for the mesh tests, a component that records the
// messages a mesh sends its users, and small mesh builders.

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Particles/MeshParticleEmitter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Class IDs 190 to 194 belong to these tests.
class MeshUserProbe : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(MeshUserProbe, Quarn::Component, 190)
public:
    MeshUserProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode), m_MeshNode(this) {}

    static void InitializeClass()
    {
        REGISTER_MESSAGE_VOID(MeshUserProbe, kDidModifyMesh, DidModifyMesh);
        REGISTER_MESSAGE_VOID(MeshUserProbe, kDidModifyMeshBounds, DidModifyMeshBounds);
        REGISTER_MESSAGE_VOID(MeshUserProbe, kDidModifyMeshDelete, DidModifyMeshDelete);
    }

    void Use(Mesh& mesh) { mesh.AddUser(m_MeshNode); }
    std::vector<std::string> TakeMessages()
    {
        std::vector<std::string> taken;
        taken.swap(m_Messages);
        return taken;
    }

    ListNode<Object> m_MeshNode;
    // Leaves the user list from its handler on the next modification.
    bool m_LeaveOnModify = false;

protected:
    ~MeshUserProbe() override = default;

private:
    void DidModifyMesh()
    {
        m_Messages.push_back("OnDidModifyMesh");
        if (m_LeaveOnModify)
            m_MeshNode.RemoveFromList();
    }
    void DidModifyMeshBounds() { m_Messages.push_back("OnDidModifyMeshBounds"); }
    void DidModifyMeshDelete() { m_Messages.push_back("OnDidModifyMeshDelete"); }

    std::vector<std::string> m_Messages;
};

inline void RegisterMeshTestClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Transform>();
    RegisterObjectClass<Renderer>();
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<MeshFilter>(&MeshFilter::InitializeClass);
    RegisterObjectClass<MeshRenderer>();
    RegisterObjectClass<MeshParticleEmitter>();
    RegisterObjectClass<BuildSettings>();
    RegisterObjectClass<MeshUserProbe>(&MeshUserProbe::InitializeClass);
}

inline void EnsureMeshTestClasses()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterMeshTestClasses, kSetUpMessages | kSetUpManagerTable);
}

// Deletes a test's objects when the test ends.
class MeshTestObjects
{
public:
    MeshTestObjects() { EnsureMeshTestClasses(); }
    ~MeshTestObjects()
    {
        DeleteAllGameObjectsAndComponents();
        DeleteAllObjectsKeepingFiles();
    }
    MeshTestObjects(const MeshTestObjects&) = delete;
    MeshTestObjects& operator=(const MeshTestObjects&) = delete;
};

// Adds a component of class T to gameObject.
template<class T>
T* Add(Quarn::GameObject& gameObject)
{
    std::string error;
    T* component = static_cast<T*>(AddComponentUnchecked(gameObject, T::GetClassIDStatic(), nullptr, error));
    EXPECT_NE(component, nullptr) << error;
    return component;
}

inline Mesh* NewMesh(const char* name = "Mesh")
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetDefaults();
    mesh->SetName(name);
    mesh->Awake(kAwakeCreatedAtRunTime);
    return mesh;
}

// A row of count vertices along x (vertex i at (i, i % 3, -i)).
inline std::vector<Vector3f> RowOfVertices(size_t count)
{
    std::vector<Vector3f> vertices;
    for (size_t i = 0; i < count; ++i)
        vertices.emplace_back(static_cast<float>(i), static_cast<float>(i % 3), -static_cast<float>(i));
    return vertices;
}

inline Mesh* NewMeshWithVertices(size_t count, const char* name = "Mesh")
{
    Mesh* mesh = NewMesh(name);
    const std::vector<Vector3f> vertices = RowOfVertices(count);
    mesh->SetVertices(vertices.data(), vertices.size());
    return mesh;
}

// The index buffer as UInt16 values (a 16-bit mesh).
inline std::vector<UInt16> Indices16(const Mesh& mesh)
{
    const std::vector<UInt8>& bytes = mesh.GetIndexBuffer();
    std::vector<UInt16> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), indices.size() * 2);
    return indices;
}
