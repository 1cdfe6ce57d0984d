/*
 * Brings up the object model once per test process and clears away what a test leaves behind. The
 * log of the set-up is kept, because complaints about bad registrations appear only then and a
 * later test could not provoke them again.
 */
#include "Runtime/BaseClasses/Tests/ObjectModel/ObjectModelTestSupport.h"

#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "Runtime/Utilities/StartupSteps.h"

namespace
{
std::vector<std::string> gInitializationLog;
} // namespace

void EnsureObjectModelInitialized()
{
    static bool initialized = false;
    if (!BeginStartupStep(initialized))
        return;

    // Starts before the registration, so that messages logged by the class initializers are caught
    // too.
    LogCapture capture;
    SetUpTestClasses([] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<TextAsset>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<NotificationManager>();
        RegisterObjectClass<TagManager>();
        RegisterStandInClasses();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    gInitializationLog = capture.Take();
}

const std::vector<std::string>& InitializationLog()
{
    return gInitializationLog;
}

void DestroyAllObjectModelObjects()
{
    DeleteAllGameObjectsAndComponents();
    // Deleting a manager empties its slot, so the loop need not write null itself.
    for (GameManager*& manager : GetManagerTable().managers)
    {
        if (manager != nullptr)
            DeleteObjectLowLevel(manager);
    }
    TakeEvents();
}
