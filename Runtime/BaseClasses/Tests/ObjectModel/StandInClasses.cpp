#include "Runtime/BaseClasses/Tests/ObjectModel/StandInClasses.h"

namespace StandIn
{
IMPLEMENT_OBJECT_CLASS(PlayerSettings)
IMPLEMENT_OBJECT_CLASS(InputManager)
IMPLEMENT_OBJECT_CLASS(TagManager)
IMPLEMENT_OBJECT_CLASS(AudioManager)
IMPLEMENT_OBJECT_CLASS(ScriptMapper)
IMPLEMENT_OBJECT_CLASS(MonoManager)
IMPLEMENT_OBJECT_CLASS(RenderManager)
IMPLEMENT_OBJECT_CLASS(TimeManager)
IMPLEMENT_OBJECT_CLASS(AnimationManager)
IMPLEMENT_OBJECT_CLASS(DelayedCallManager)
IMPLEMENT_OBJECT_CLASS(PhysicsManager)
IMPLEMENT_OBJECT_CLASS(BuildSettings)
IMPLEMENT_OBJECT_CLASS(NotificationManager)
IMPLEMENT_OBJECT_CLASS(QualitySettings)
IMPLEMENT_OBJECT_CLASS(ResourceManager)
IMPLEMENT_OBJECT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_CLASS(Scene)
IMPLEMENT_OBJECT_CLASS(RenderSettings)
IMPLEMENT_OBJECT_CLASS(HaloManager)
IMPLEMENT_OBJECT_CLASS(LightmapSettings)
} // namespace StandIn

void RegisterStandInClasses()
{
    using namespace StandIn;
    RegisterObjectClass<PlayerSettings>();
    RegisterObjectClass<InputManager>();
    RegisterObjectClass<TagManager>();
    RegisterObjectClass<AudioManager>();
    RegisterObjectClass<ScriptMapper>();
    RegisterObjectClass<MonoManager>();
    RegisterObjectClass<RenderManager>();
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<AnimationManager>();
    RegisterObjectClass<DelayedCallManager>();
    RegisterObjectClass<PhysicsManager>();
    RegisterObjectClass<BuildSettings>();
    RegisterObjectClass<NotificationManager>();
    RegisterObjectClass<QualitySettings>();
    RegisterObjectClass<ResourceManager>();
    RegisterObjectClass<NetworkManager>();
    RegisterObjectClass<MasterServerInterface>();
    RegisterObjectClass<Scene>();
    RegisterObjectClass<RenderSettings>();
    RegisterObjectClass<HaloManager>();
    RegisterObjectClass<LightmapSettings>();
}
