#pragma once

// The game object most component tests start from: a Transform placed in
// the world, then the components under test, each added as the engine adds
// them (a refusal fails the test with the engine's reason).

#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

inline Quarn::GameObject& MakePlacedGameObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                                               Transform* parent = nullptr)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    Transform& transform = *gameObject->QueryComponent<Transform>();
    if (parent != nullptr)
        transform.SetParent(parent, false);
    transform.SetLocalPosition(position);
    for (const char* component : components)
    {
        std::string error;
        EXPECT_NE(AddComponentByName(*gameObject, component, error), nullptr) << component << ": " << error;
    }
    return *gameObject;
}
