#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"

#include <cstdlib>

IMPLEMENT_OBJECT_CLASS(AssetStandIn::Material)
IMPLEMENT_OBJECT_CLASS(AssetStandIn::Shader)
IMPLEMENT_OBJECT_CLASS(AssetStandIn::Font)

void EnsureAssetTestsInitialized()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    SetMainThreadID(CurrentThreadID());
    Object::SetMaxClassID(200);
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Transform>();
    RegisterObjectClass<BuildSettings>();
    RegisterObjectClass<ResourceManager>();
    RegisterObjectClass<AssetBundle>();
    RegisterObjectClass<AssetStandIn::Material>();
    RegisterObjectClass<AssetStandIn::Shader>();
    RegisterObjectClass<AssetStandIn::Font>();
    Object::InitializeAllClasses();
    Quarn::GameObject::InitializeMessageIdentifiers();
    InitManagerTableClassIDs(GetManagerTable());
    Object::CallPostInitializeClasses();
    Quarn::GameObject::InitializeMessageHandlers();
}

std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    GenerateObjectTypeTree(object, tree);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    return names;
}

ScratchData::ScratchData()
{
    EnsureAssetTestsInitialized();
    char pattern[] = "/tmp/quarn-assets-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_Folder = made != nullptr ? made : "";
    SetBasePath(m_Folder);
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

ScratchData::~ScratchData()
{
    DeleteAllObjects();
    m_Manager.reset();
    if (!m_Folder.empty())
        DeletePathRecursive(m_Folder);
}

void ScratchData::Restart()
{
    DeleteAllObjects();
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

void ScratchData::DeleteAllObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(object));
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &objects);
    ObjectCreationLock lock;
    for (Object* object : objects)
        DeleteObjectInternal(object);
}
