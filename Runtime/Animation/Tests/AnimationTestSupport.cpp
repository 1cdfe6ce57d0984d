/*
 * Gives each animation test fresh managers and a clock that moves only when the test says so.
 * SetUp registers the classes once per process, then installs new managers whose time comes from
 * gRealClock. Tests move that clock in two ways: Frame adds to it and runs the whole player loop,
 * while SetClock aims the time manager at an absolute time and leaves the updates to the test.
 * TearDown destroys the objects, so nothing passes from one test to the next.
 */
#include "Runtime/Animation/Tests/AnimationTestSupport.h"

#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Misc/ClassRegistration.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/PlayerLoop.h"
#include "Runtime/Misc/RuntimeHooks.h"
#include "Runtime/Misc/Tests/HierarchyTestUtility.h"

namespace
{
double gRealClock = 0.0;

double VirtualRealClock()
{
    return gRealClock;
}

} // namespace

IMPLEMENT_OBJECT_CLASS(AnimatedFieldsProbe)

void AnimatedFieldsProbe::RegisterMessages()
{
    REGISTER_MESSAGE(AnimatedFieldsProbe, kTransformChanged, TransformChanged, int);
}

void AnimationTest::SetUp()
{
    // Static because class registration must happen once for the process, while everything below
    // it is renewed for each test.
    static bool s_Done = false;
    SetUpTestClassesOnce(s_Done, [] {
        InstallRuntimeHooks();
        RegisterAllClasses();
        RegisterObjectClass<AnimatedFieldsProbe>(&AnimatedFieldsProbe::RegisterMessages);
    }, kSetUpMessages | kSetUpManagerTable | kSetUpDefaultTagsAndLayers);
    ResetPlayerLoopForTests();
    gRealClock = 0.0;
    // The offset belongs to the previous test's time manager, so SetClock has to measure it again.
    m_ClockStarted = false;
    m_Time = &InstallTestManager<TimeManager>(kTimeManager);
    // Set before ResetTime, so that the reset already reads the virtual clock and not the
    // machine's.
    m_Time->SetRealClock(&VirtualRealClock);
    m_Time->SetFixedDeltaTime(kTestFixedDeltaTime);
    // Tests jump whole seconds in one update; a small limit would cut such steps short.
    m_Time->SetMaximumTimestep(1000.0f);
    m_Time->ResetTime();
    InstallTestManager<NotificationManager>(kNotificationManager);
    InstallTestManager<DelayedCallManager>(kDelayedCallManager);
    m_Manager = &InstallTestManager<AnimationManager>(kAnimationManager);
}

void AnimationTest::TearDown()
{
    // Game objects go first with their components; the second call takes what stands outside a
    // hierarchy, such as clips.
    DestroyAllGameObjectHierarchies();
    DeleteAllObjectsKeepingFiles();
}

Quarn::GameObject& AnimationTest::MakeObject(const char* name, Transform* parent, std::initializer_list<const char*> components)
{
    Quarn::GameObject* gameObject = CreateGameObjectWithComponents(name, { "Transform" });
    if (parent != nullptr)
        gameObject->QueryComponent<Transform>()->SetParent(parent, false);
    for (const char* component : components)
    {
        std::string error;
        EXPECT_NE(AddComponentByName(*gameObject, component, error), nullptr) << component << ": " << error;
    }
    return *gameObject;
}

Animation& AnimationTest::AddAnimation(Quarn::GameObject& gameObject, std::initializer_list<AnimationClip*> clips, AnimationClip* defaultClip)
{
    return AddAnimationComponent(gameObject, clips, defaultClip);
}

void AnimationTest::Frame(double seconds)
{
    gRealClock += seconds;
    PlayerLoop(true, false);
}

double AnimationTest::SetClock(double t)
{
    if (!m_ClockStarted)
    {
        // The first frame keeps 0 and the second steps a default delta;
        // from then on the frame clock follows the real one.
        m_Time->Update();
        m_Time->Update();
        m_ClockOffset = m_Time->GetCurTime() - gRealClock;
        m_ClockStarted = true;
    }
    // If the two updates left the frame clock at 0.02 with the real one at 0, a t of 0.9 sets the
    // real clock to 0.88.
    gRealClock = t - m_ClockOffset;
    m_Time->Update();
    return m_Time->GetCurTime();
}

void AnimationTest::UpdateAt(Animation& animation, double t)
{
    animation.UpdateAnimation(SetClock(t));
}

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}
