#pragma once

// Copies of engine objects. Cloning a game object, or any of its components,
// copies the whole hierarchy below that game object (its components and,
// through its Transform, every descendant with their components); cloning any
// other object (a material, a mesh) copies it alone. Each source is written
// with the binary transfer and read back into a fresh object of its class;
// then every reference inside the copies that names a source of the same
// clone is redirected to that source's copy. References to other objects
// (shared assets, other scene objects) stay, except those whose field says to
// drop them; the root's father is one of those, so the copy of a hierarchy is
// always a root with the local pose its source had.
//
// The copies are named with "(Clone)" appended, optionally placed, and
// awoken together (Object::Awake with kAwakeCreatedAtRunTime) in awake-queue
// order: assets, rigid bodies, game objects and components, script
// behaviours last. Until then they are in the instance-ID map but not in the
// active lists, and their behaviours are not with their managers.
//
// Main thread only. Scratch storage comes from the per-frame arena, so a
// clone map is valid until the end of the frame.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/TemporaryArena.h"

#include <utility>

class Object;
class Transform;

// (source instance ID, copy instance ID), one pair per copied object, sorted
// by source ID once the clone is made.
typedef TemporaryVector<std::pair<SInt32, SInt32>> CloneMap;

// The copies of source and of everything cloned with it, not named and not
// awoken; the copy of source, or null for a null source (map left empty).
Object* CloneObjectImpl(Object* source, CloneMap& cloneMap);

// CloneObjectImpl, the copy named "<name>(Clone)", then everything awoken.
Object* CloneObject(Object* source);

// CloneObjectImpl and the name; when the copy is a game object, or a component
// of one, with a Transform, that Transform is moved to the world position and
// rotation. Nothing is awoken: the caller runs AwakeClonedObjects.
Object* InstantiateObjectNoAwake(Object* source, const Vector3f& position, const Quaternionf& rotation, CloneMap& cloneMap);
// InstantiateObjectNoAwake, then AwakeClonedObjects.
Object* InstantiateObject(Object* source, const Vector3f& position, const Quaternionf& rotation);

// Clears every copy's hide flags and awakens the copies in awake-queue order
// (each bucket in map order).
void AwakeClonedObjects(const CloneMap& cloneMap);

// Appends transform's game object, its components in list order, then the same
// for each child in order, depth first. Loads what is not in memory.
void CollectHierarchyForClone(Transform& transform, TemporaryVector<Object*>& objects);

// Destroys object (as DestroyObjectImmediately) delay seconds from now, at the
// delayed-call manager's passes after a fixed step or after the updates; a
// delay of 0 is due at the next pass, a negative one at once. Nothing happens
// when the object is gone by then. Needs the delayed-call manager.
void DestroyObjectDelayed(Object* object, float delay);
