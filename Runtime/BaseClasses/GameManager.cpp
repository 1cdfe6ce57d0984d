/*
 * Keeps one process-wide table of manager pointers and class IDs, plus the flag for whether the
 * world is playing. Names, IDs and pointers share the slot index. Other code reaches both through
 * the accessors.
 */
#include "Runtime/BaseClasses/GameManager.h"

namespace
{
// Constant-initialized, so both are valid before any dynamic initializer runs.
constinit ManagerTable gManagerTable = {};
constinit bool gWorldIsPlaying = true;

// The registered names of the slots' managers, by index.
const char* const kManagerClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "RenderManager", "TimeManager", "AnimationManager", "DelayedCallManager", "PhysicsManager",
    "BuildSettings", "NotificationManager", "QualitySettings", "ResourceManager", "NetworkManager",
    "MasterServerInterface", "Scene", "RenderSettings", "HaloManager", "LightmapSettings",
};
} // namespace

ManagerTable& GetManagerTable()
{
    return gManagerTable;
}

bool IsWorldPlaying()
{
    return gWorldIsPlaying;
}

void SetIsWorldPlaying(bool playing)
{
    gWorldIsPlaying = playing;
}

// Call after the classes are registered: a name the registry lacks leaves -1.
void InitManagerTableClassIDs(ManagerTable& table)
{
    for (int i = 0; i < kManagerCount; ++i)
        table.classIDs[i] = -1;
    for (int i = 0; i < kManagerCount; ++i)
        table.classIDs[i] = Object::StringToClassID(kManagerClassNames[i]);
}

GameManager::~GameManager()
{
    // Without this the table would keep a dangling pointer; an object in no slot changes nothing.
    for (GameManager*& slot : gManagerTable.managers)
    {
        if (slot == this)
            slot = nullptr;
    }
}

IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager)
IMPLEMENT_ABSTRACT_OBJECT_CLASS(LevelGameManager)
