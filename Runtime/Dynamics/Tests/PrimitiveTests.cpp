// Primitive game objects with every collider kind registered: the built-in
// mesh, a collider fitted to it and the default material.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Export/GameObjectBindings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

#include <string>
#include <vector>

namespace
{
using PrimitiveTest = PhysicsTest;

// Lists class names in component index order, so comparing the result checks the order in which a
// primitive gets its components as well as which ones it has.
std::vector<std::string> ComponentNamesOf(Quarn::GameObject& gameObject)
{
    std::vector<std::string> names;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        names.push_back(Object::ClassIDToString(gameObject.GetComponentClassIDAtIndex(i)));
    return names;
}
} // namespace

TEST_F(PrimitiveTest, EachTypeBuildsItsMeshColliderAndMaterial)
{
    BuiltinResourcesFromData resources;
    struct Case
    {
        int type;
        const char* name;
        const char* collider;
        const char* mesh;
    };
    // The number is what CreatePrimitive takes. A cylinder gets a CapsuleCollider, so the capsule
    // branch below runs for two different meshes.
    const Case cases[] = {
        { 0, "Sphere", "SphereCollider", "New-Sphere.fbx" },
        { 1, "Capsule", "CapsuleCollider", "New-Capsule.fbx" },
        { 2, "Cylinder", "CapsuleCollider", "New-Cylinder.fbx" },
        { 3, "Cube", "BoxCollider", "Cube.fbx" },
        { 4, "Plane", "MeshCollider", "New-Plane.fbx" },
    };
    Quarn::Material* material = GetBuiltinMaterial("Default-Diffuse.mat");
    ASSERT_NE(material, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject* primitive = CreatePrimitive(c.type);
        ASSERT_NE(primitive, nullptr);
        EXPECT_STREQ(primitive->GetName(), c.name);
        EXPECT_TRUE(primitive->IsActive());
        // The whole vector is compared, so an extra, missing or reordered component fails here.
        EXPECT_EQ(ComponentNamesOf(*primitive), (std::vector<std::string>{ "Transform", "MeshFilter", c.collider, "MeshRenderer" }));
        Mesh* mesh = GetBuiltinMesh(c.mesh);
        ASSERT_NE(mesh, nullptr);
        // Equal instance IDs mean the filter shares the built-in mesh itself rather than a copy of
        // it.
        EXPECT_EQ(Get<MeshFilter>(*primitive).GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());
        Renderer& renderer = Get<Renderer>(*primitive);
        // Asserted because the next line reads material 0, which needs to exist.
        ASSERT_EQ(renderer.GetMaterialCount(), 1);
        EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), material->GetInstanceID());

        // The collider was fitted to the mesh, and its shape made.
        Collider& collider = Get<Collider>(*primitive);
        EXPECT_NE(collider.GetShape(), nullptr);
        const AABB& bounds = mesh->GetBounds();
        // The casts pick the checks by the collider's real class; its name was already compared
        // with the table above.
        if (BoxCollider* box = dynamic_cast<BoxCollider*>(&collider))
        {
            // The bounds hold half sizes and the box a full size, hence the doubling: an extent of
            // 0.5 gives a size of 1.
            EXPECT_EQ(box->GetSize(), bounds.m_Extent * 2.0f);
            EXPECT_EQ(box->GetCenter(), bounds.m_Center);
        }
        else if (SphereCollider* sphere = dynamic_cast<SphereCollider*>(&collider))
            EXPECT_NEAR(sphere->GetRadius(), 0.5f, 1e-5f);
        else if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&collider))
        {
            EXPECT_NEAR(capsule->GetRadius(), 0.5f, 1e-5f);
            EXPECT_NEAR(capsule->GetHeight(), 2.0f, 1e-5f);
        }
        else if (MeshCollider* plane = dynamic_cast<MeshCollider*>(&collider))
        {
            EXPECT_EQ(plane->GetSharedMesh().GetInstanceID(), mesh->GetInstanceID());
        }
        // Destroyed in each round, so no primitive of the table is left when the objects are
        // counted below.
        DestroyObjectImmediately(primitive);
    }

    // Outside the table nothing is made.
    std::vector<Object*> before;
    // A null result alone would not show an object that was made and then left behind, so the game
    // objects are counted before and after.
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &before);
    // The table ends at 4, so 5 and -1 are the nearest values outside it on either side.
    EXPECT_EQ(CreatePrimitive(5), nullptr);
    EXPECT_EQ(CreatePrimitive(-1), nullptr);
    std::vector<Object*> after;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &after);
    EXPECT_EQ(after.size(), before.size());
}
