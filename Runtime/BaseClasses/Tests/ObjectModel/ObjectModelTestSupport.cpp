#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Threads/Thread.h"

void EnsureObjectModelInitialized()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;

    SetMainThreadID(CurrentThreadID());
    Object::SetMaxClassID(200);
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<TextAsset>();
    RegisterStandInClasses();
    Object::InitializeAllClasses();
    InitManagerTableClassIDs(GetManagerTable());
    Object::CallPostInitializeClasses();
}
