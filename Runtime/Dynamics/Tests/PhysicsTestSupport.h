#pragma once

// The engine classes as the start-up registers them (physic materials too,
// which the start-up leaves out), a time manager on a virtual clock with a
// fixed step of 0.02 s and a physics manager in their table slots, game
// objects built through the engine's component rules, and a log recorder.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

class TimeManager;

const float kTestFixedDeltaTime = 0.02f;
const float kGravity = 9.81f;

// Records every logged message while it lives.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    const std::vector<std::string>& Messages() const;
    // How many recorded messages contain text.
    int Count(const std::string& text) const;
};

class PhysicsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // Destroys every game object, then the managers; the main scene must be
    // empty again.
    void TearDown() override;

    // A new active game object with a Transform at position (under parent,
    // keeping the local values, when given), then the named components.
    Quarn::GameObject& MakeObject(const char* name, const Vector3f& position, std::initializer_list<const char*> components,
                                  Transform* parent = nullptr);
    template<class T>
    T& Get(Quarn::GameObject& gameObject)
    {
        T* component = gameObject.QueryComponent<T>();
        EXPECT_NE(component, nullptr) << gameObject.GetName();
        return *component;
    }
    // The fixed behaviours (constant forces), then one physics step, as the loop runs them.
    void Step(int count = 1);
    // One player-loop frame after the virtual clock moved on by seconds.
    void Frame(double seconds);

    TimeManager* m_Time = nullptr;
    PhysicsManager* m_Physics = nullptr;
};

// Installs a new physics manager in its slot (defaults, awoken).
PhysicsManager& InstallPhysicsManager();

// Free fall from rest after n fixed steps of dt, as a semi-implicit Euler
// integration takes it: the distance fallen.
inline float SemiImplicitDistance(float acceleration, float dt, int n)
{
    return acceleration * dt * dt * static_cast<float>(n * (n + 1)) * 0.5f;
}
