#pragma once

// Clearing away the game objects of a test that built real transform
// hierarchies: header-only beside ObjectTestUtility.h, for the test programs
// that link the real Transform (the object-model tests have stand-ins).

#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <vector>

// Destroys every game object hierarchy from its root as a script would (its
// components told first, children before parents), then deletes whatever is
// left with DeleteAllGameObjectsAndComponents.
inline void DestroyAllGameObjectHierarchies()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<int> roots;
    for (Object* object : gameObjects)
    {
        Transform* transform = static_cast<Quarn::GameObject*>(object)->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(object->GetInstanceID());
    }
    for (int id : roots)
    {
        if (Object* root = Object::IDToPointer(id))
            DestroyObjectImmediately(root);
    }
    DeleteAllGameObjectsAndComponents();
}
