#pragma once

// Classes of other subsystems, under their real names and class IDs, with just
// enough behaviour for the object-model tests. They live in a namespace so that
// they never collide with the real classes in the runtime library. The
// component stand-ins write what they are told into one event log.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"

#include <set>

#include <string>
#include <vector>

// Everything the stand-ins were told, in order ("Box Awake 8").
std::vector<std::string>& EventLog();
// The log's entries since the last call, and a fresh start.
std::vector<std::string> TakeEvents();

// Gives a stand-in component a label for the event log and a mask to report.
struct Recorder
{
    std::string m_Label;
    UInt32 m_Mask = 0;
    void Record(const std::string& event) const { EventLog().push_back(m_Label + " " + event); }
};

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
QUARN_STAND_IN_MANAGER(AudioManager, GlobalGameManager, 11)
QUARN_STAND_IN_MANAGER(ScriptMapper, GlobalGameManager, 94)
QUARN_STAND_IN_MANAGER(MonoManager, GlobalGameManager, 116)
QUARN_STAND_IN_MANAGER(RenderManager, GlobalGameManager, 30)
QUARN_STAND_IN_MANAGER(TimeManager, GlobalGameManager, 5)
QUARN_STAND_IN_MANAGER(AnimationManager, GlobalGameManager, 71)
QUARN_STAND_IN_MANAGER(DelayedCallManager, GlobalGameManager, 98)
QUARN_STAND_IN_MANAGER(PhysicsManager, GlobalGameManager, 55)
QUARN_STAND_IN_MANAGER(BuildSettings, GlobalGameManager, 141)
QUARN_STAND_IN_MANAGER(QualitySettings, GlobalGameManager, 47)
QUARN_STAND_IN_MANAGER(ResourceManager, GlobalGameManager, 147)
QUARN_STAND_IN_MANAGER(NetworkManager, GlobalGameManager, 149)
QUARN_STAND_IN_MANAGER(MasterServerInterface, GlobalGameManager, 155)
QUARN_STAND_IN_MANAGER(Scene, LevelGameManager, 29)
QUARN_STAND_IN_MANAGER(RenderSettings, LevelGameManager, 104)
QUARN_STAND_IN_MANAGER(HaloManager, LevelGameManager, 127)
QUARN_STAND_IN_MANAGER(LightmapSettings, LevelGameManager, 157)

// The recording overrides of a component stand-in.
#define QUARN_RECORDING_COMPONENT(Name)                                                                                 \
public:                                                                                                                 \
    Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) { m_Label = #Name; }               \
    void Awake(int mode) override { Record("Awake " + std::to_string(mode)); }                                          \
    void Deactivate(DeactivateMode mode) override { Record("Deactivate " + std::to_string(static_cast<int>(mode))); }   \
    void WillDestroyComponent() override { Record("WillDestroy"); }                                                     \
    UInt32 GetSupportedMessages() override { return m_Mask; }                                                           \
    void SetSupportedMessages(UInt32 mask) override { Record("Supported " + std::to_string(mask)); }                     \
                                                                                                                        \
protected:                                                                                                              \
    ~Name() override { Record("Delete"); }                                                                              \
                                                                                                                        \
public:

// A transform with a father and ordered children; it installs the hierarchy hooks.
class Transform : public Quarn::Component, public Recorder
{
    DECLARE_OBJECT_CLASS(Transform, Quarn::Component, 4)
    QUARN_RECORDING_COMPONENT(Transform)
    void SetParent(Transform* father);
    Transform* m_Father = nullptr;
    std::vector<Transform*> m_Children;
    static void InitializeClass();
};

// Handles "OnTransformChanged"; its derived BoxCollider inherits the handler.
class Collider : public Quarn::Component, public Recorder
{
    DECLARE_OBJECT_CLASS(Collider, Quarn::Component, 56)
    QUARN_RECORDING_COMPONENT(Collider)
    void TransformChanged(int mask) { Record("TransformChanged " + std::to_string(mask)); }
    static void InitializeClass();
};

class BoxCollider : public Collider
{
    DECLARE_OBJECT_CLASS(BoxCollider, Collider, 65)
public:
    BoxCollider(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) { m_Label = "BoxCollider"; }

protected:
    ~BoxCollider() override = default;
};

// Registers "OnTriggerEnter" with a wrong parameter kind (so never gets it),
// "OnDidAddComponent" and "OnLevelWasLoaded". A hook runs on the level message.
class Rigidbody : public Quarn::Component, public Recorder
{
    DECLARE_OBJECT_CLASS(Rigidbody, Quarn::Component, 54)
    QUARN_RECORDING_COMPONENT(Rigidbody)
    void TriggerEnter(Quarn::Component* other) { (void)other; Record("TriggerEnter"); }
    void DidAddComponent(Quarn::Component* added) { Record("DidAddComponent " + added->GetClassName()); }
    void LevelWasLoaded(int level);
    void (*m_OnLevelLoaded)(Rigidbody& self) = nullptr;
    static void InitializeClass();
};

// A renderer base with a second base in front of its Object part, handling
// "OnTransformChanged"; MeshRenderer registers its own handler for it too.
struct SceneNodeOwner
{
    virtual ~SceneNodeOwner() = default;
    int m_Node[4] = {};
};

class Renderer : public SceneNodeOwner, public Quarn::Component, public Recorder
{
    DECLARE_OBJECT_CLASS(Renderer, Quarn::Component, 25)
    QUARN_RECORDING_COMPONENT(Renderer)
    void TransformChanged(int mask) { Record("Renderer.TransformChanged " + std::to_string(mask)); }
    static void InitializeClass();
};

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer, 23)
public:
    MeshRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) { m_Label = "MeshRenderer"; }
    // Records, then removes the component at m_RemoveOnTransformChange when set.
    void TransformChanged(int mask);
    void LayersChanged() { Record("LayersChanged"); }
    int m_RemoveOnTransformChange = -1;
    static void InitializeClass();

protected:
    ~MeshRenderer() override = default;
};
// A script behaviour: one general handler for every message sent to scripts;
// its "script" defines the methods named in m_Methods.
class MonoBehaviour : public Behaviour, public Recorder
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Behaviour, 114)
    QUARN_RECORDING_COMPONENT(MonoBehaviour)
    void AddToManager() override {}
    void RemoveFromManager() override {}
    bool IsScriptBehaviour() const override { return true; }
    std::set<std::string> m_Methods;
    static void InitializeClass();
};
} // namespace StandIn

// The start-up list entries of the classes above.
void RegisterStandInClasses();
