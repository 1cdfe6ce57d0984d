// Joints between moving bodies, through components and the player loop's fixed
// steps, against closed forms: welds that carry the weight beyond them, a
// pendulum and a spring hung from a second body that is kinematic or itself
// free to move, and a hinge on a turned, scaled object whose anchor and axis
// are given in the object's own space.

#include "Runtime/Dynamics/Tests/PhysicsTestSupport.h"

#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const float kChainPi = 3.14159265f;

using JointChainTest = PhysicsTest;

// The game object's Rigidbody of mass, undamped, so that the closed forms hold.
Rigidbody& FreeBody(Quarn::GameObject& gameObject, float mass)
{
    Rigidbody* body = gameObject.QueryComponent<Rigidbody>();
    EXPECT_NE(body, nullptr) << gameObject.GetName();
    body->SetMass(mass);
    body->SetDrag(0.0f);
    body->SetAngularDrag(0.0f);
    return *body;
}
} // namespace

TEST_F(JointChainTest, WeldedBodiesCarryTheWeightBeyondThemWithoutSagging)
{
    // Bodies in a row along x; the first welded to the world, each further one
    // to the one before it (a fixed joint's anchor is its own body's origin).
    struct Case
    {
        const char* name;
        std::vector<float> masses;
        float spacing;
    };
    const Case cases[] = {
        { "a 3 kg body 1.5 m beside a 1 kg one", { 1, 3 }, 1.5f },
        { "a chain of three links", { 1, 1, 1 }, 1.0f },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Quarn::GameObject*> links;
        for (size_t i = 0; i < c.masses.size(); ++i)
        {
            Quarn::GameObject& link = MakeObject("Link", Vector3f(static_cast<float>(i) * c.spacing, 5, 0), { "BoxCollider", "FixedJoint" });
            Get<BoxCollider>(link).SetSize(Vector3f(0.4f, 0.4f, 0.4f));
            Get<Rigidbody>(link).SetMass(c.masses[i]);
            FixedJoint& weld = Get<FixedJoint>(link);
            if (i > 0)
                weld.SetConnectedBody(&Get<Rigidbody>(*links.back()));
            weld.CreateJoint();
            links.push_back(&link);
        }
        float worst = 0.0f;
        for (int step = 0; step < 150; ++step) // 3 s
        {
            Step();
            for (size_t i = 0; i < links.size(); ++i)
                worst = std::max(worst, Magnitude(Get<Transform>(*links[i]).GetPosition() - Vector3f(static_cast<float>(i) * c.spacing, 5, 0)));
        }
        EXPECT_LT(worst, 0.01f) << "the farthest any link strayed, metres";
        for (size_t i = links.size(); i-- > 0;)
            DestroyObjectImmediately(links[i]);
    }
}

TEST_F(JointChainTest, APendulumHungFromASecondBodySwingsWithItsClosedFormPeriod)
{
    // A 0.1 m cube of 1 kg, 2 m below a hinge on a holder, released at 5
    // degrees. Held by a kinematic holder it is a physical pendulum,
    // T = 2 pi sqrt(I / (m g l)) with I = m (l^2 + s^2 / 6). Hung from a 3 kg
    // cart that slides freely along x (a configurable joint, every other axis
    // locked), the cart swings back against it: w^2 = m g l / (I_c + m l^2 M / (M + m)).
    const float l = 2.0f, s = 0.1f, m = 1.0f, cartMass = 3.0f;
    const float start = 5.0f * kChainPi / 180.0f;
    const Vector3f pivot(0, 10, 0);
    const float inertia = m * s * s / 6.0f;
    struct Case
    {
        const char* name;
        bool cart;
        float period;
    };
    const Case cases[] = {
        { "a kinematic holder", false, 2.0f * kChainPi * std::sqrt((inertia + m * l * l) / (m * kGravity * l)) },
        { "a cart free to slide", true, 2.0f * kChainPi * std::sqrt((inertia + m * l * l * cartMass / (cartMass + m)) / (m * kGravity * l)) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& holder = MakeObject("Holder", pivot, { "BoxCollider", c.cart ? "ConfigurableJoint" : "Rigidbody" });
        Get<BoxCollider>(holder).SetSize(Vector3f(0.2f, 0.2f, 0.2f));
        Rigidbody& holderBody = FreeBody(holder, cartMass);
        if (c.cart)
        {
            ConfigurableJoint& slider = Get<ConfigurableJoint>(holder);
            slider.SetAxis(Vector3f(1, 0, 0));
            slider.SetAnchor(Vector3f::zero);
            slider.SetMotion(0, ConfigurableJoint::kFree);
            for (int i = 1; i < 6; ++i)
                slider.SetMotion(i, ConfigurableJoint::kLocked);
            slider.CreateJoint();
        }
        else
        {
            holderBody.SetIsKinematic(true);
        }
        Quarn::GameObject& bob = MakeObject("Bob", pivot + Vector3f(l * std::sin(start), -l * std::cos(start), 0), { "BoxCollider", "HingeJoint" });
        Get<BoxCollider>(bob).SetSize(Vector3f(s, s, s));
        FreeBody(bob, m);
        HingeJoint& hinge = Get<HingeJoint>(bob);
        hinge.SetConnectedBody(&holderBody);
        hinge.SetAxis(Vector3f(0, 0, 1));
        hinge.SetAnchor(pivot - Get<Transform>(bob).GetPosition());
        hinge.CreateJoint();

        float stretch = 0.0f;
        const float period = MeasuredPeriod(
            [&] {
                const Vector3f hook = Get<Transform>(holder).GetPosition();
                const Vector3f at = Get<Transform>(bob).GetPosition();
                stretch = std::max(stretch, std::fabs(Magnitude(at - hook) - l));
                return at.x - hook.x;
            },
            400);
        EXPECT_NEAR(period, c.period, c.period * 0.02f);
        EXPECT_LT(stretch, 0.01f) << "the hinge keeps the bob at its length";
        EXPECT_NEAR(Get<Transform>(holder).GetPosition().y, pivot.y, 0.01f) << "the holder keeps its height";
        DestroyObjectImmediately(&bob);
        DestroyObjectImmediately(&holder);
    }
}

TEST_F(JointChainTest, ASpringHungFromASecondBodyOscillatesWithItsClosedFormPeriod)
{
    // A spring joint of stiffness k without damping, its band closed to one
    // length L, so that it pulls back from either side. From a kinematic
    // holder a 2 kg weight hangs m g / k beyond L and swings about there with
    // T = 2 pi sqrt(m / k). Tied to a 3 kg body instead, both falling freely,
    // the two swing about L with the reduced mass: T = 2 pi sqrt(m M / ((m + M) k)).
    const float m = 2.0f, holderMass = 3.0f, k = 50.0f, length = 0.5f, pulled = 0.2f;
    const Vector3f hook(0, 10, 0);
    struct Case
    {
        const char* name;
        bool kinematic;
        float rest;    // the spring's length at rest
        float period;
    };
    const Case cases[] = {
        { "from a kinematic holder", true, length + m * kGravity / k, 2.0f * kChainPi * std::sqrt(m / k) },
        { "from a falling body", false, length, 2.0f * kChainPi * std::sqrt(m * holderMass / ((m + holderMass) * k)) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& holder = MakeObject("Holder", hook, { "Rigidbody" });
        Rigidbody& holderBody = FreeBody(holder, holderMass);
        holderBody.SetIsKinematic(c.kinematic);
        // Made where the holder is, so that both ends of the spring are the
        // bodies' origins; then moved down, stretched beyond its rest.
        Quarn::GameObject& weight = MakeObject("Weight", hook, { "SpringJoint" });
        FreeBody(weight, m);
        SpringJoint& spring = Get<SpringJoint>(weight);
        spring.SetConnectedBody(&holderBody);
        spring.SetAnchor(Vector3f::zero);
        spring.SetSpring(k);
        spring.SetDamper(0.0f);
        spring.SetMinDistance(length);
        spring.SetMaxDistance(length);
        spring.CreateJoint();
        Get<Transform>(weight).SetPosition(hook - Vector3f(0, c.rest + pulled, 0));

        float shortest = 100.0f, longest = 0.0f;
        const float period = MeasuredPeriod(
            [&] {
                const float apart = Magnitude(Get<Transform>(weight).GetPosition() - Get<Transform>(holder).GetPosition());
                shortest = std::min(shortest, apart);
                longest = std::max(longest, apart);
                return apart - c.rest;
            },
            300);
        EXPECT_NEAR(period, c.period, c.period * 0.02f);
        EXPECT_NEAR((shortest + longest) * 0.5f, c.rest, 0.01f) << "the middle of the swing";
        DestroyObjectImmediately(&weight);
        DestroyObjectImmediately(&holder);
    }
}

TEST_F(JointChainTest, AHingeOnATurnedScaledObjectTakesItsAnchorAndAxisInTheObjectsSpace)
{
    // A box pendulum 2 m below its pivot on a world-z hinge, the box turned
    // and scaled and its joint's anchor and axis given in its own space: the
    // anchor through the scale, the axis through the turn alone. Set swinging
    // from the bottom, it keeps its plane and its distance, with the period of
    // a physical pendulum whose inertia is the scaled box's about world z.
    const float m = 2.0f, d = 2.0f, side = 0.2f, spin = 0.3f;
    const Vector3f bottom(1, 5, -2);
    const Vector3f pivot = bottom + Vector3f(0, d, 0);
    struct Case
    {
        const char* name;
        Vector3f euler; // degrees
        Vector3f scale;
    };
    const Case cases[] = {
        { "turned", Vector3f(30, 60, 20), Vector3f(1, 1, 1) },
        { "turned and scaled by 2", Vector3f(-40, 15, 70), Vector3f(2, 2, 2) },
        { "turned and scaled unevenly", Vector3f(30, 60, 20), Vector3f(1, 3, 0.5f) },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Quarn::GameObject& bob = MakeObject("Bob", bottom, { "BoxCollider", "HingeJoint" });
        Transform& transform = Get<Transform>(bob);
        transform.SetRotation(EulerToQuaternion(c.euler * (kChainPi / 180.0f)));
        transform.SetLocalScale(c.scale);
        Get<BoxCollider>(bob).SetSize(Vector3f(side, side, side));
        Rigidbody& body = FreeBody(bob, m);
        HingeJoint& hinge = Get<HingeJoint>(bob);
        const Vector3f ownAxis = transform.InverseTransformDirection(Vector3f(0, 0, 1));
        hinge.SetAnchor(transform.InverseTransformPoint(pivot));
        hinge.SetAxis(ownAxis);
        hinge.CreateJoint();
        body.SetAngularVelocity(Vector3f(0, 0, spin));
        body.SetVelocity(Vector3f(spin * d, 0, 0));

        // The box's principal moments, in its own frame, taken about world z.
        const Vector3f size = Scale(Vector3f(side, side, side), c.scale);
        const Vector3f moments(m * (size.y * size.y + size.z * size.z) / 12.0f, m * (size.x * size.x + size.z * size.z) / 12.0f,
                               m * (size.x * size.x + size.y * size.y) / 12.0f);
        const float inertia = Dot(moments, Scale(ownAxis, ownAxis));
        const float expected = 2.0f * kChainPi * std::sqrt((inertia + m * d * d) / (m * kGravity * d));
        float drift = 0.0f, leave = 0.0f;
        const float period = MeasuredPeriod(
            [&] {
                const Vector3f at = transform.GetPosition();
                drift = std::max(drift, std::fabs(Magnitude(at - pivot) - d));
                leave = std::max(leave, std::fabs(at.z - pivot.z));
                return at.x - pivot.x;
            },
            400);
        EXPECT_NEAR(period, expected, expected * 0.02f);
        EXPECT_LT(drift, 0.01f) << "the pivot is where the scaled anchor put it";
        EXPECT_LT(leave, 0.01f) << "the swing stays across the world z axis";
        DestroyObjectImmediately(&bob);
    }
}
