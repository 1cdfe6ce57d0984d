#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerLoop.h"

namespace
{
double gRealClock = 0.0;

double VirtualRealClock()
{
    return gRealClock;
}

std::vector<std::string> gMessages;

void RecordMessage(const std::string& message, const std::string&, LogType)
{
    gMessages.push_back(message);
}

template<class T>
T& InstallManager(int slot)
{
    T* manager = NewObject<T>();
    GetManagerTable().managers[slot] = manager;
    manager->SetDefaults();
    manager->Awake(kAwakeCreatedAtRunTime);
    return *manager;
}

void EnsurePhysicsTestEngine()
{
    static bool done = false;
    SetUpTestClassesOnce(done, [] {
        RegisterAllClasses();
        RegisterObjectClass<PhysicMaterial>();
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
}
} // namespace

LogRecorder::LogRecorder()
{
    gMessages.clear();
    SetLogCallback(&RecordMessage, false);
}

LogRecorder::~LogRecorder()
{
    SetLogCallback(nullptr, false);
}

const std::vector<std::string>& LogRecorder::Messages() const
{
    return gMessages;
}

int LogRecorder::Count(const std::string& text) const
{
    int count = 0;
    for (const std::string& message : gMessages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

PhysicsManager& InstallPhysicsManager()
{
    return InstallManager<PhysicsManager>(kPhysicsManager);
}

void PhysicsTest::SetUp()
{
    EnsurePhysicsTestEngine();
    ResetPlayerLoopForTests();
    gRealClock = 0.0;
    m_Time = &InstallManager<TimeManager>(kTimeManager);
    m_Time->SetRealClock(&VirtualRealClock);
    m_Time->SetFixedDeltaTime(kTestFixedDeltaTime);
    m_Time->SetMaximumTimestep(1.0f);
    m_Time->ResetTime();
    m_Physics = &InstallPhysicsManager();
}

void PhysicsTest::TearDown()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    std::vector<int> roots;
    for (Object* object : gameObjects)
    {
        Transform* transform = static_cast<Quarn::GameObject*>(object)->QueryComponent<Transform>();
        if (transform == nullptr || transform->GetParent() == nullptr)
            roots.push_back(object->GetInstanceID());
    }
    for (int id : roots)
        DestroyObjectImmediately(Object::IDToPointer(id));
    DeleteAllGameObjectsAndComponents();
    if (NxScene* scene = GetMainPhysicsScene())
    {
        EXPECT_EQ(scene->getNbActors(), 0u) << "an actor outlived its body or collider";
    }
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        if (GameManager* manager = GetManagerTable().managers[slot])
            DeleteObjectLowLevel(manager);
    }
}

Quarn::GameObject& PhysicsTest::MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                                           Transform* parent)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    Transform& transform = *gameObject->QueryComponent<Transform>();
    if (parent != nullptr)
        transform.SetParent(parent, false);
    transform.SetLocalPosition(position);
    for (const char* component : components)
    {
        std::string error;
        EXPECT_NE(AddComponentByName(*gameObject, component, error), nullptr) << component << ": " << error;
    }
    return *gameObject;
}

void PhysicsTest::Step(int count)
{
    for (int i = 0; i < count; ++i)
    {
        GetFixedBehaviourManager().Update();
        m_Physics->FixedStep();
    }
}

void PhysicsTest::Frame(double seconds)
{
    gRealClock += seconds;
    PlayerLoop(true, false);
}
