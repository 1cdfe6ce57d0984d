#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Threads/Thread.h"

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
