// One simulation step of a scene of 1,000 static boxes and 200 dynamic bodies plus
// 10 ray casts (and the step alone), through the kit and the same scene written directly on Bullet. Both
// start from a fresh scene and run the same 600 steps (10 s of falling, landing and
// settling), with the same solver, sleep, damping and friction settings, so the
// difference is the kit's own cost. And a step of welded groups, through the kit,
// which solves each group's locked rows at once, and on Bullet's iterations alone:
// twenty chains of 5 links, and one of 100 with the same welds and masses, whose
// one group of 600 rows should cost the kit about what the twenty groups of 30
// do; a hub with 20 and 40 boxes welded to it; a 15 x 15 sheet. Twenty 5-link
// chains also run on the kit's earlier dense solve, the cost small groups had.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "External/PhysicsKit/NxPhysics.h"
#include "External/PhysicsKit/Source/KitScene.h"
#include "External/PhysicsKit/Source/KitSolver.h"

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

// Welded groups: each body locked to another on all six axes, or to the world.
// Chains (the arguments: chains, links per chain; 20 x 5 or 1 x 100: 100
// welds, 600 locked rows), a hub (a body welded to the world with boxes
// welded to it alone on arms around it: every row meets the hub's) and a
// sheet (boxes in a square, each welded to the ones beside it, held along one
// edge: a plate of loops). The same welds and masses on the kit and on
// Bullet's iterations alone; each run reports beside its time the largest gap
// a weld has opened after its 600 steps (gap_mm, in millimetres).
constexpr float kLinkSpacing = 0.6f;
constexpr float kHalfBox = 0.25f;

struct WeldedGroup
{
    struct Body
    {
        NxVec3 position;
        float mass;
    };
    struct Weld
    {
        int body, other;    // other -1: the world
        NxVec3 anchor;      // where, in the world, at the start
    };
    std::vector<Body> bodies;
    std::vector<Weld> welds;

    void weld(int body, int other, const NxVec3& anchor) { welds.push_back({body, other, anchor}); }
};

// Each run of 5 links grows heavier, so that a long chain carries what five short ones do.
WeldedGroup weldedChains(int chains, int links)
{
    WeldedGroup group;
    for (int chain = 0; chain < chains; ++chain)
        for (int link = 0; link < links; ++link) {
            const NxVec3 at(float(link) * kLinkSpacing, 5.0f, float(chain) * 1.5f);
            group.bodies.push_back({at, float(1 + link % 5)});
            const int body = int(group.bodies.size()) - 1;
            group.weld(body, link == 0 ? -1 : body - 1, at);
        }
    return group;
}

WeldedGroup weldedHub(int boxes)
{
    WeldedGroup group;
    group.bodies.push_back({NxVec3(0, 5, 0), 5});
    group.weld(0, -1, group.bodies[0].position);
    for (int i = 0; i < boxes; ++i) {
        const float angle = 6.2831853f * float(i) / float(boxes), arm = i % 2 ? 2.5f : 1.5f;
        const NxVec3 at(arm * std::cos(angle), 5 + 0.6f * float(i % 3 - 1), arm * std::sin(angle));
        group.bodies.push_back({at, float(1 + i % 3)});
        group.weld(int(group.bodies.size()) - 1, 0, at);
    }
    return group;
}

WeldedGroup weldedSheet(int side)
{
    WeldedGroup group;
    for (int k = 0; k < side; ++k)
        for (int i = 0; i < side; ++i) {
            const NxVec3 at(float(i) * kLinkSpacing, 5.0f, float(k) * kLinkSpacing);
            group.bodies.push_back({at, 1});
            const int body = int(group.bodies.size()) - 1;
            if (i > 0)
                group.weld(body, body - 1, at - NxVec3(0.5f * kLinkSpacing, 0, 0));
            if (k > 0)
                group.weld(body, body - side, at - NxVec3(0, 0, 0.5f * kLinkSpacing));
            else
                group.weld(body, -1, at - NxVec3(0, 0, 0.5f * kLinkSpacing));
        }
    return group;
}

// The largest distance between where the two sides of a weld put its anchor.
template <class Pose>
double largestGap(const WeldedGroup& group, Pose pose)
{
    double largest = 0;
    for (const WeldedGroup::Weld& weld : group.welds) {
        const btTransform start(btQuaternion::getIdentity(), btVector3(weld.anchor.x, weld.anchor.y, weld.anchor.z));
        btVector3 ends[2];
        for (int s = 0; s < 2; ++s) {
            const int body = s == 0 ? weld.body : weld.other;
            if (body < 0) {
                ends[s] = start.getOrigin();
                continue;
            }
            const NxVec3& was = group.bodies[size_t(body)].position;
            const btVector3 local = start.getOrigin() - btVector3(was.x, was.y, was.z);    // built unrotated
            ends[s] = pose(body) * local;
        }
        largest = std::max(largest, double((ends[0] - ends[1]).length()));
    }
    return largest;
}

void kitStepWelded(benchmark::State& state, const WeldedGroup& group, kit::ConstraintSolver::Method method)
{
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = kitScene(sdk);
    static_cast<kit::SceneImpl*>(scene)->constraintSolver().setMethod(method);
    NxBoxShapeDesc box;
    box.dimensions.set(kHalfBox, kHalfBox, kHalfBox);
    std::vector<NxActor*> actors;
    for (const WeldedGroup::Body& at : group.bodies) {
        NxBodyDesc body;
        body.mass = at.mass;
        body.solverIterationCount = kSolverIterations;
        body.sleepLinearVelocity = body.sleepAngularVelocity = 0;    // every step solves every group
        NxActorDesc desc;
        desc.body = &body;
        desc.shapes.push_back(&box);
        desc.globalPose.t = at.position;
        actors.push_back(scene->createActor(desc));
    }
    for (const WeldedGroup::Weld& at : group.welds) {
        NxD6JointDesc weld;
        weld.xMotion = weld.yMotion = weld.zMotion = NX_D6JOINT_MOTION_LOCKED;
        weld.twistMotion = weld.swing1Motion = weld.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
        const int sides[2] = {at.body, at.other};
        for (int s = 0; s < 2; ++s) {
            weld.actor[s] = sides[s] < 0 ? nullptr : actors[size_t(sides[s])];
            weld.localAxis[s] = NxVec3(1, 0, 0);
            weld.localNormal[s] = NxVec3(0, 1, 0);
            weld.localAnchor[s] = sides[s] < 0 ? at.anchor : at.anchor - group.bodies[size_t(sides[s])].position;
        }
        scene->createJoint(weld);
    }
    for (auto _ : state) {
        scene->simulate(kStep);
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }
    state.counters["gap_mm"] = 1000 * largestGap(group, [&actors](int body) {
        const NxMat34 pose = actors[size_t(body)]->getGlobalPose();
        NxQuat rotation;
        pose.M.toQuat(rotation);
        return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), btVector3(pose.t.x, pose.t.y, pose.t.z));
    });
    sdk->release();
}

void bulletStepWelded(benchmark::State& state, const WeldedGroup& group)
{
    auto bullet = std::make_unique<BulletWorld>();
    btDiscreteDynamicsWorld* world = &bullet->world;
    btBoxShape box(btVector3(kHalfBox, kHalfBox, kHalfBox));
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> welds;
    for (const WeldedGroup::Body& at : group.bodies) {
        btVector3 inertia;
        box.calculateLocalInertia(at.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo construction(at.mass, nullptr, &box, inertia);
        construction.m_startWorldTransform.setIdentity();
        construction.m_startWorldTransform.setOrigin(btVector3(at.position.x, at.position.y, at.position.z));
        bodies.push_back(std::make_unique<btRigidBody>(construction));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world->addRigidBody(bodies.back().get());
    }
    for (const WeldedGroup::Weld& at : group.welds) {
        btTransform own = btTransform::getIdentity(), other = btTransform::getIdentity();
        const NxVec3 ownAnchor = at.anchor - group.bodies[size_t(at.body)].position;
        own.setOrigin(btVector3(ownAnchor.x, ownAnchor.y, ownAnchor.z));
        const NxVec3 otherAnchor = at.other < 0 ? at.anchor : at.anchor - group.bodies[size_t(at.other)].position;
        other.setOrigin(btVector3(otherAnchor.x, otherAnchor.y, otherAnchor.z));
        btRigidBody& otherBody = at.other < 0 ? btTypedConstraint::getFixedBody() : *bodies[size_t(at.other)];
        auto* weld = new btGeneric6DofSpring2Constraint(otherBody, *bodies[size_t(at.body)], other, own);
        for (int axis = 0; axis < 6; ++axis)
            weld->setLimit(axis, 0, 0);
        welds.emplace_back(weld);
        world->addConstraint(weld, true);
    }
    for (auto _ : state)
        world->stepSimulation(kStep, 0, kStep);
    state.counters["gap_mm"] = 1000 * largestGap(group, [&bodies](int body) { return bodies[size_t(body)]->getWorldTransform(); });
    for (auto& weld : welds)
        world->removeConstraint(weld.get());
    for (auto& body : bodies)
        world->removeRigidBody(body.get());
}

void BM_KitStepWeldedChains(benchmark::State& state)
{
    kitStepWelded(state, weldedChains(int(state.range(0)), int(state.range(1))), kit::ConstraintSolver::Method::Bodies);
}

// The same with the solve the kit had before its sparse ones: each group of up
// to 120 rows by a dense factor, larger ones left to the iterations.
void BM_KitDenseSolveStepWeldedChains(benchmark::State& state)
{
    kitStepWelded(state, weldedChains(int(state.range(0)), int(state.range(1))), kit::ConstraintSolver::Method::DenseRows);
}

void BM_BulletStepWeldedChains(benchmark::State& state)
{
    bulletStepWelded(state, weldedChains(int(state.range(0)), int(state.range(1))));
}

void BM_KitStepWeldedHub(benchmark::State& state)
{
    kitStepWelded(state, weldedHub(int(state.range(0))), kit::ConstraintSolver::Method::Bodies);
}

void BM_BulletStepWeldedHub(benchmark::State& state)
{
    bulletStepWelded(state, weldedHub(int(state.range(0))));
}

void BM_KitStepWeldedSheet(benchmark::State& state)
{
    kitStepWelded(state, weldedSheet(int(state.range(0))), kit::ConstraintSolver::Method::Bodies);
}

void BM_BulletStepWeldedSheet(benchmark::State& state)
{
    bulletStepWelded(state, weldedSheet(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_KitStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitDenseSolveStepWeldedChains)->Args({20, 5})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepWeldedHub)->Arg(20)->Arg(40)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedHub)->Arg(20)->Arg(40)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepWeldedSheet)->Arg(15)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedSheet)->Arg(15)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The argument is the number of ray casts per step: 10, and 0 for the step alone.
BENCHMARK(BM_KitStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
