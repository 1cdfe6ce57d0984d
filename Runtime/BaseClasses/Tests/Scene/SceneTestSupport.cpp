/*
 * Builds and tears down the objects that scene and bounds tests work on. Classes must be
 * registered before any of the New helpers runs. The helpers hand back raw pointers that tests
 * need not delete, because DestroyAllSceneTestObjects finds what is still alive by class.
 */
#include "Runtime/BaseClasses/Tests/Scene/SceneTestSupport.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/OcclusionArea.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

IMPLEMENT_OBJECT_CLASS(SceneTestRenderer)

void EnsureSceneClassesInitialized()
{
    // Static, so the flag outlives each test and fixtures can call this before every one.
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<NamedObject>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<Quarn::Scene>();
        RegisterObjectClass<Renderer>();
        RegisterObjectClass<SceneTestRenderer>();
        RegisterObjectClass<Mesh>();
        RegisterObjectClass<MeshFilter>();
        // Not in the engine's start-up list; registered here to be made and stored.
        RegisterObjectClass<OcclusionArea>();
    }, kSetUpMessages | kSetUpManagerTable);
}

Quarn::GameObject* NewGameObject(const char* name, int layer)
{
    Quarn::GameObject* gameObject = NewObject<Quarn::GameObject>();
    // Defaults come before the name and layer so that they cannot overwrite them, and the object
    // is awakened before it is activated.
    gameObject->SetDefaults();
    gameObject->SetName(name);
    gameObject->SetLayer(layer);
    gameObject->Awake(kAwakeCreatedAtRunTime);
    gameObject->Activate();
    return gameObject;
}

Transform* AddTransform(Quarn::GameObject& gameObject)
{
    Transform* transform = NewObject<Transform>();
    transform->SetDefaults();
    gameObject.AddComponentInternal(transform);
    return transform;
}

SceneTestRenderer* NewRenderer(const char* name, const AABB& world, int layer)
{
    Quarn::GameObject* gameObject = NewGameObject(name, layer);
    SceneTestRenderer* renderer = NewObject<SceneTestRenderer>();
    // Only the world box is set: m_WorldFromTransform stays false, so GetWorldAABB returns this
    // value and the object needs no Transform.
    renderer->m_World = world;
    gameObject->AddComponentInternal(renderer);
    return renderer;
}

void DestroyAllSceneTestObjects()
{
    // Hierarchies go root first, so that no transform outlives its father.
    std::vector<Object*> transforms;
    Object::FindAllDerivedObjects(Transform::GetClassIDStatic(), &transforms);
    // Instance IDs are kept instead of pointers, because destroying one hierarchy may take other
    // objects with it; each ID is looked up again just before use.
    std::vector<int> roots;
    for (Object* object : transforms)
    {
        Transform* transform = static_cast<Transform*>(object);
        // Transforms without a game object are passed over here and fall to the component sweep
        // below.
        if (transform->GetParent() == nullptr && transform->GetGameObjectPtr() != nullptr)
            roots.push_back(transform->GetGameObjectPtr()->GetInstanceID());
    }
    for (int id : roots)
    {
        if (Object* root = Object::IDToPointer(id))
            DestroyGameObjectHierarchy(*static_cast<Quarn::GameObject*>(root));
    }
    // Searched afresh after the hierarchies are gone, which leaves objects without a Transform,
    // such as those from NewRenderer.
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* gameObject : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(gameObject));
    // Collects components that no game object took along, and meshes, which need their own search
    // because they are not components. Both searches add to the same list.
    std::vector<Object*> leftovers;
    Object::FindAllDerivedObjects(Quarn::Component::GetClassIDStatic(), &leftovers);
    Object::FindAllDerivedObjects(Mesh::GetClassIDStatic(), &leftovers);
    for (Object* object : leftovers)
        DeleteObjectLowLevel(object);
    // Managers go last, once the scene objects are gone; empty slots in the table are skipped.
    for (GameManager*& manager : GetManagerTable().managers)
    {
        if (manager != nullptr)
            DeleteObjectLowLevel(manager);
    }
}
