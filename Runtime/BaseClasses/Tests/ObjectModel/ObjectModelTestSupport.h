#pragma once

// The engine's own object-model classes, registered once per test process the
// way the engine's start-up does, with stand-ins (real names and class IDs) for
// the classes of other subsystems that these tests need.
//
// This folder is its own test executable: the tests one level up register
// stand-ins under the IDs of EditorExtension, Component and friends, which
// cannot share a class registry with the real classes.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"

#include <string>
#include <vector>

// Registers the classes, numbers the messages, fills the manager table's class
// IDs, the default tags and layers, runs the post-initialize callbacks and
// builds the message handler. Once per process; later calls do nothing.
void EnsureObjectModelInitialized();

// What was logged while EnsureObjectModelInitialized ran.
const std::vector<std::string>& InitializationLog();

// Deletes every live game object and component and every manager in the
// table, and empties the event log: what a test leaves behind must not show in
// the next one (the active lists and the table are process-wide).
void DestroyAllObjectModelObjects();

// Produces a component of T labelled for the event log and attaches it.
template<class T>
T* AddStandIn(Quarn::GameObject& gameObject, const char* label)
{
    T* component = NewObject<T>();
    component->m_Label = label;
    gameObject.AddComponentInternal(component);
    return component;
}

