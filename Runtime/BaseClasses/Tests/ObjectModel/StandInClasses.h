#pragma once

// Classes of other subsystems, under their real names and class IDs, with just
// enough behaviour for the object-model tests. They live in a namespace so that
// they never collide with the real classes in the runtime library.

#include "Runtime/BaseClasses/GameManager.h"

namespace StandIn
{
#define QUARN_STAND_IN_MANAGER(Name, Base, ID)                                              \
    class Name : public ::Base                                                              \
    {                                                                                       \
        DECLARE_OBJECT_CLASS(Name, ::Base, ID)                                              \
    public:                                                                                 \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {} \
                                                                                            \
    protected:                                                                              \
        ~Name() override = default;                                                         \
    };

QUARN_STAND_IN_MANAGER(PlayerSettings, GlobalGameManager, 129)
QUARN_STAND_IN_MANAGER(InputManager, GlobalGameManager, 13)
QUARN_STAND_IN_MANAGER(TagManager, GlobalGameManager, 78)
QUARN_STAND_IN_MANAGER(AudioManager, GlobalGameManager, 11)
QUARN_STAND_IN_MANAGER(ScriptMapper, GlobalGameManager, 94)
QUARN_STAND_IN_MANAGER(MonoManager, GlobalGameManager, 116)
QUARN_STAND_IN_MANAGER(RenderManager, GlobalGameManager, 30)
QUARN_STAND_IN_MANAGER(TimeManager, GlobalGameManager, 5)
QUARN_STAND_IN_MANAGER(AnimationManager, GlobalGameManager, 71)
QUARN_STAND_IN_MANAGER(DelayedCallManager, GlobalGameManager, 98)
QUARN_STAND_IN_MANAGER(PhysicsManager, GlobalGameManager, 55)
QUARN_STAND_IN_MANAGER(BuildSettings, GlobalGameManager, 141)
QUARN_STAND_IN_MANAGER(NotificationManager, GlobalGameManager, 52)
QUARN_STAND_IN_MANAGER(QualitySettings, GlobalGameManager, 47)
QUARN_STAND_IN_MANAGER(ResourceManager, GlobalGameManager, 147)
QUARN_STAND_IN_MANAGER(NetworkManager, GlobalGameManager, 149)
QUARN_STAND_IN_MANAGER(MasterServerInterface, GlobalGameManager, 155)
QUARN_STAND_IN_MANAGER(Scene, LevelGameManager, 29)
QUARN_STAND_IN_MANAGER(RenderSettings, LevelGameManager, 104)
QUARN_STAND_IN_MANAGER(HaloManager, LevelGameManager, 127)
QUARN_STAND_IN_MANAGER(LightmapSettings, LevelGameManager, 157)
} // namespace StandIn

// The start-up list entries of the classes above.
void RegisterStandInClasses();
