#pragma once

// The engine classes that scripts run with in the scripting tests and in the
// script dispatch benchmark (bench/ScriptUpdateDispatch.cpp): the object
// model, behaviours, the scripting bridge and the time and delayed-call
// managers. Header-only: the benchmark does not link the tests.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"

// Their RegisterObjectClass lines; main thread, before Object::InitializeAllClasses.
inline void RegisterScriptingEngineClasses()
{
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterObjectClass<Transform>();
    RegisterObjectClass<TextAsset>();
    RegisterObjectClass<MonoScript>();
    RegisterObjectClass<MonoBehaviour>(&MonoBehaviour::InitializeClass, &MonoBehaviour::CleanupClass);
    RegisterObjectClass<MonoManager>();
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<DelayedCallManager>();
}
