#pragma once

// The common base of game objects, components and named assets.

#include "Runtime/BaseClasses/ObjectDefines.h"

class EditorExtension : public Object
{
    DECLARE_OBJECT_CLASS(EditorExtension, Object, 18)
public:
    EditorExtension(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    // False for every object of the player; a prefab could not be activated.
    virtual bool IsPrefab() const { return false; }

protected:
    ~EditorExtension() override = default;
};
