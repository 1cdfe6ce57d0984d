#pragma once

// The engine as the animation tests need it: every class the start-up
// registers plus a component with animatable fields, a time manager on a
// virtual clock (fixed step 0.02 s), the notification, delayed-call and
// animation managers in their slots, and game objects built through the
// component rules.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Tests/AnimationTestBuilders.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform/Transform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

class TimeManager;

// A component whose stored fields curves can drive: a float, a byte that
// holds a boolean, a bool and an int (which no curve can bind). It counts its
// Awake calls and writes down the "OnTransformChanged" masks it hears.
class AnimatedFieldsProbe : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(AnimatedFieldsProbe, Quarn::Component, 197)
public:
    AnimatedFieldsProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Speed);
        transfer.Transfer(m_Lit, "m_Lit", 0x100);
        TRANSFER(m_Open);
        transfer.Align();
        TRANSFER(m_Count);
    }

    void Awake(int mode) override
    {
        Super::Awake(mode);
        ++m_AwakeCalls;
    }
    UInt32 GetSupportedMessages() override { return kSupportsTransformChanged; }
    static void RegisterMessages();

    float m_Speed = 0.0f;
    UInt8 m_Lit = 0;
    bool m_Open = false;
    int m_Count = 0;
    int m_AwakeCalls = 0;
    std::vector<int> m_TransformChanges;

protected:
    ~AnimatedFieldsProbe() override = default;

private:
    void TransformChanged(int mask) { m_TransformChanges.push_back(mask); }
};

const float kTestFixedDeltaTime = 0.02f;

class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new active game object with a Transform (below parent when given),
    // then the named components.
    Quarn::GameObject& MakeObject(const char* name, Transform* parent = nullptr, std::initializer_list<const char*> components = {});
    // An Animation on gameObject over clips, with defaultClip as its default
    // clip; nothing plays yet.
    Animation& AddAnimation(Quarn::GameObject& gameObject, std::initializer_list<AnimationClip*> clips, AnimationClip* defaultClip = nullptr);
    template<class T>
    T& Get(Quarn::GameObject& gameObject)
    {
        T* component = gameObject.QueryComponent<T>();
        EXPECT_NE(component, nullptr) << gameObject.GetName();
        return *component;
    }
    // One player-loop frame after the virtual clock moved on by seconds.
    void Frame(double seconds);
    // Moves the time manager's frame clock to t seconds (later than it is)
    // without running a frame, and answers the time it reads, which tests
    // hand to the updates they run themselves.
    double SetClock(double t);
    // SetClock (t), then animation's update at that time.
    void UpdateAt(Animation& animation, double t);

    TimeManager* m_Time = nullptr;
    AnimationManager* m_Manager = nullptr;

private:
    // The frame clock minus the virtual real clock, once the clock follows it.
    double m_ClockOffset = 0.0;
    bool m_ClockStarted = false;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what);
