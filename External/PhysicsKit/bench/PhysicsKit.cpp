// One simulation step of a scene of 1,000 static boxes and 200 dynamic bodies plus
// 10 ray casts (and the step alone), through the kit and the same scene written directly on Bullet. Both
// start from a fresh scene and run the same 600 steps (10 s of falling, landing and
// settling), with the same solver, sleep, damping and friction settings, so the
// difference is the kit's own cost. And a step of welded chains (each link locked to
// the one before on all six axes, the first to the world), through the kit, which
// solves each chain's locked rows at once, and on Bullet's iterations alone: twenty
// chains of 5 links, and one of 100 with the same welds and masses, whose one
// group of 600 rows should cost the kit about what the twenty groups of 30 do.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <cmath>
#include <memory>
#include <vector>

#include "External/PhysicsKit/NxPhysics.h"

namespace
{

constexpr int kStaticColumns = 40, kStaticRows = 25;    // 1,000 floor tiles of 1 x 1 m
constexpr int kDynamicColumns = 10, kDynamicRows = 20;  // 200 bodies
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kSolverIterations = 4;

NxVec3 tilePosition(int i)
{
    return NxVec3(float(i % kStaticColumns) - kStaticColumns / 2.0f, -0.5f, float(i / kStaticColumns) - kStaticRows / 2.0f);
}

NxVec3 bodyPosition(int i)
{
    int column = i % kDynamicColumns, row = (i / kDynamicColumns) % kDynamicRows;
    return NxVec3(column * 1.9f - 9.0f, 1.0f + (i % 5) * 1.2f, row * 1.1f - 11.0f);
}

NxVec3 rayOrigin(int i)
{
    return NxVec3(float(i) * 3.1f - 15.0f, 20.0f, float(i % 3) * 4.0f - 4.0f);
}

// A kit scene with gravity, stepped by exactly the time given.
NxScene* kitScene(NxPhysicsSDK*& sdk)
{
    sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    NxSceneDesc sceneDesc;
    sceneDesc.gravity.set(0, -9.81f, 0);
    sceneDesc.timeStepMethod = NX_TIMESTEP_VARIABLE;
    return sdk->createScene(sceneDesc);
}

// The library's world with the kit's gravity and iterations, without the kit.
struct BulletWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    BulletWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = kSolverIterations;
    }
};

void BM_KitStepWithRaycasts(benchmark::State& state)
{
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = kitScene(sdk);

    NxBoxShapeDesc tile;
    tile.dimensions.set(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < kStaticColumns * kStaticRows; ++i) {
        NxActorDesc desc;
        desc.shapes.push_back(&tile);
        desc.globalPose.t = tilePosition(i);
        scene->createActor(desc);
    }
    NxBoxShapeDesc crate;
    crate.dimensions.set(0.4f, 0.4f, 0.4f);
    NxSphereShapeDesc ball;
    ball.radius = 0.4f;
    for (int i = 0; i < kDynamicColumns * kDynamicRows; ++i) {
        NxBodyDesc body;
        body.mass = 1;
        body.solverIterationCount = kSolverIterations;
        NxActorDesc desc;
        desc.body = &body;
        desc.shapes.push_back(i % 2 ? static_cast<NxShapeDesc*>(&ball) : &crate);
        desc.globalPose.t = bodyPosition(i);
        scene->createActor(desc);
    }

    int hits = 0;
    for (auto _ : state) {
        scene->simulate(kStep);
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        for (int r = 0; r < state.range(0); ++r) {
            NxRaycastHit hit;
            hits += scene->raycastClosestShape(NxRay(rayOrigin(r), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit) != nullptr;
        }
    }
    benchmark::DoNotOptimize(hits);
    sdk->release();
}

void BM_BulletStepWithRaycasts(benchmark::State& state)
{
    auto bullet = std::make_unique<BulletWorld>();
    btDiscreteDynamicsWorld* world = &bullet->world;
    world->setForceUpdateAllAabbs(false);
    gDeactivationTime = NX_SLEEP_INTERVAL;    // bodies sleep after the kit's interval
    btContactSolverInfo& info = world->getSolverInfo();
    info.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
    info.m_splitImpulsePenetrationThreshold = 0;

    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, const NxVec3& at, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo construction(mass, nullptr, shape, inertia);
        construction.m_startWorldTransform.setIdentity();
        construction.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
        bodies.push_back(std::make_unique<btRigidBody>(construction));
        // The kit's defaults: sleep below 0.15 m/s and 0.14 rad/s, angular damping 0.05,
        // friction 0.5 between two default materials (Bullet multiplies the two bodies').
        bodies.back()->setSleepingThresholds(0.15f, 0.14f);
        bodies.back()->setFriction(std::sqrt(0.5f));
        bodies.back()->setDamping(0, 1 - std::pow(1 / (1 + 0.05f * kStep), 1 / kStep));
        world->addRigidBody(bodies.back().get());
    };
    for (int i = 0; i < kStaticColumns * kStaticRows; ++i) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
        add(shapes.back().get(), tilePosition(i), 0);
    }
    for (int i = 0; i < kDynamicColumns * kDynamicRows; ++i) {
        if (i % 2)
            shapes.push_back(std::make_unique<btSphereShape>(0.4f));
        else
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.4f, 0.4f, 0.4f)));
        add(shapes.back().get(), bodyPosition(i), 1);
    }

    int hits = 0;
    for (auto _ : state) {
        world->stepSimulation(kStep, 0, kStep);
        for (int r = 0; r < state.range(0); ++r) {
            NxVec3 o = rayOrigin(r);
            btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 1000, o.z);
            btCollisionWorld::ClosestRayResultCallback result(from, to);
            world->rayTest(from, to, result);
            hits += result.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    for (auto& body : bodies)
        world->removeRigidBody(body.get());
}

// The arguments: chains, links per chain (20 x 5 or 1 x 100: 100 welds, 600 locked rows).
constexpr float kLinkSpacing = 0.6f;

// Each run of 5 links grows heavier, so that a long chain carries what five short ones do.
float linkMass(int link)
{
    return float(1 + link % 5);
}

NxVec3 linkPosition(int chain, int link)
{
    return NxVec3(float(link) * kLinkSpacing, 5.0f, float(chain) * 1.5f);
}

void BM_KitStepWeldedChains(benchmark::State& state)
{
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = kitScene(sdk);
    NxBoxShapeDesc box;
    box.dimensions.set(0.25f, 0.25f, 0.25f);
    for (int chain = 0; chain < state.range(0); ++chain) {
        NxActor* before = nullptr;
        for (int link = 0; link < state.range(1); ++link) {
            NxBodyDesc body;
            body.mass = linkMass(link);
            body.solverIterationCount = kSolverIterations;
            body.sleepLinearVelocity = body.sleepAngularVelocity = 0;    // every step solves every chain
            NxActorDesc desc;
            desc.body = &body;
            desc.shapes.push_back(&box);
            desc.globalPose.t = linkPosition(chain, link);
            NxActor* actor = scene->createActor(desc);
            NxD6JointDesc weld;
            weld.xMotion = weld.yMotion = weld.zMotion = NX_D6JOINT_MOTION_LOCKED;
            weld.twistMotion = weld.swing1Motion = weld.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
            weld.actor[0] = actor;
            weld.actor[1] = before;
            weld.localAxis[0] = weld.localAxis[1] = NxVec3(1, 0, 0);
            weld.localNormal[0] = weld.localNormal[1] = NxVec3(0, 1, 0);
            weld.localAnchor[1] = before ? NxVec3(kLinkSpacing, 0, 0) : linkPosition(chain, 0);
            scene->createJoint(weld);
            before = actor;
        }
    }
    for (auto _ : state) {
        scene->simulate(kStep);
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    sdk->release();
}

void BM_BulletStepWeldedChains(benchmark::State& state)
{
    auto bullet = std::make_unique<BulletWorld>();
    btDiscreteDynamicsWorld* world = &bullet->world;
    btBoxShape box(btVector3(0.25f, 0.25f, 0.25f));
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> welds;
    for (int chain = 0; chain < state.range(0); ++chain) {
        btRigidBody* before = nullptr;
        for (int link = 0; link < state.range(1); ++link) {
            const float mass = linkMass(link);
            btVector3 inertia;
            box.calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo construction(mass, nullptr, &box, inertia);
            const NxVec3 at = linkPosition(chain, link);
            construction.m_startWorldTransform.setIdentity();
            construction.m_startWorldTransform.setOrigin(btVector3(at.x, at.y, at.z));
            bodies.push_back(std::make_unique<btRigidBody>(construction));
            btRigidBody* body = bodies.back().get();
            body->setActivationState(DISABLE_DEACTIVATION);
            world->addRigidBody(body);
            btTransform own = btTransform::getIdentity(), other = btTransform::getIdentity();
            other.setOrigin(before ? btVector3(kLinkSpacing, 0, 0) : btVector3(at.x, at.y, at.z));
            auto* weld = before ? new btGeneric6DofSpring2Constraint(*before, *body, other, own)
                                : new btGeneric6DofSpring2Constraint(btTypedConstraint::getFixedBody(), *body, other, own);
            for (int axis = 0; axis < 6; ++axis)
                weld->setLimit(axis, 0, 0);
            welds.emplace_back(weld);
            world->addConstraint(weld, true);
            before = body;
        }
    }
    for (auto _ : state)
        world->stepSimulation(kStep, 0, kStep);
    for (auto& weld : welds)
        world->removeConstraint(weld.get());
    for (auto& body : bodies)
        world->removeRigidBody(body.get());
}

}  // namespace

BENCHMARK(BM_KitStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The argument is the number of ray casts per step: 10, and 0 for the step alone.
BENCHMARK(BM_KitStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
