// One simulation step of a scene of 1,000 static boxes and 200 dynamic bodies plus
// 10 ray casts (and the step alone), through the kit and the same scene written directly on Bullet. Both
// start from a fresh scene and run the same 600 steps (10 s of falling, landing and
// settling), with the same solver, sleep, damping and friction settings, so the
// difference is the kit's own cost. And a step of welded groups, through the kit,
// which solves each group's locked rows at once, and on Bullet's iterations alone:
// twenty chains of 5 links, and one of 100 with the same welds and masses, whose
// one group of 600 rows should cost the kit about what the twenty groups of 30
// do; a hub with 20 and 40 boxes welded to it, and the hub of 20 once still; a
// 15 x 15 sheet. Twenty 5-link chains also run on the kit's earlier dense
// solve, the cost small groups had. Many groups in one scene (24 still hubs,
// 20 sheets) beside the same groups each in a scene of its own: a group costs
// what it costs alone however many share its scene. And jointed groups
// swinging at the engine's step, the largest gap they open beside Bullet's.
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

// A kit scene with gravity, stepped by exactly the time given, of the SDK
// given, or of a new one.
NxScene* kitScene(NxPhysicsSDK*& sdk)
{
    if (!sdk)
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
// a weld has opened after its 600 steps (gap_mm, in millimetres). The still
// hub is the hub of 20 once it has come to rest, held by the world and
// awake: the steps a level's jointed scenery takes while nothing moves it.
//
// Swinging groups, at the engine's defaults (a step of 0.02 s, 6
// iterations), 300 steps from where they are built, each reporting the
// largest gap a joint opened in any step: a slack bridge of 100 hinged links
// held at both ends, built as a V and swinging into its sag; a rope ladder of
// 60 rungs (two ropes of links on ball joints, a rung on ball joints between
// each pair) held at the top and let go at 45 degrees; and a chain of 10
// hinged 1 kg links let go level, its last link 10, 30 or 100 kg.
constexpr float kLinkSpacing = 0.6f;
constexpr float kHalfBox = 0.25f;
constexpr int kStillHubWarmUp = 120;
constexpr float kEngineStep = 0.02f;
constexpr int kEngineIterations = 6;
constexpr int kSwingSteps = 300;
constexpr int kManySheetSteps = 60;

struct JointedGroup
{
    struct Body
    {
        NxVec3 position;
        float mass;
        NxVec3 half = NxVec3(kHalfBox, kHalfBox, kHalfBox);
        float turn = 0;    // about z, in radians
    };
    enum Kind
    {
        kWeld,
        kHinge,    // about the axis
        kBall,
    };
    struct Tie
    {
        Kind kind;
        int body, other;    // other -1: the world
        NxVec3 anchor;      // where, in the world, at the start
        NxVec3 axis;
    };
    std::vector<Body> bodies;
    std::vector<Tie> ties;

    int add(const Body& body)
    {
        bodies.push_back(body);
        return int(bodies.size()) - 1;
    }
    void weld(int body, int other, const NxVec3& anchor) { ties.push_back({kWeld, body, other, anchor, NxVec3(1, 0, 0)}); }
    void tie(Kind kind, int body, int other, const NxVec3& anchor, const NxVec3& axis = NxVec3(0, 0, 1))
    {
        ties.push_back({kind, body, other, anchor, axis});
    }
};

// Each run of 5 links grows heavier, so that a long chain carries what five short ones do.
JointedGroup weldedChains(int chains, int links)
{
    JointedGroup group;
    for (int chain = 0; chain < chains; ++chain)
        for (int link = 0; link < links; ++link) {
            const NxVec3 at(float(link) * kLinkSpacing, 5.0f, float(chain) * 1.5f);
            const int body = group.add({at, float(1 + link % 5)});
            group.weld(body, link == 0 ? -1 : body - 1, at);
        }
    return group;
}

JointedGroup weldedHub(int boxes)
{
    JointedGroup group;
    group.add({NxVec3(0, 5, 0), 5});
    group.weld(0, -1, group.bodies[0].position);
    for (int i = 0; i < boxes; ++i) {
        const float angle = 6.2831853f * float(i) / float(boxes), arm = i % 2 ? 2.5f : 1.5f;
        const NxVec3 at(arm * std::cos(angle), 5 + 0.6f * float(i % 3 - 1), arm * std::sin(angle));
        group.weld(group.add({at, float(1 + i % 3)}), 0, at);
    }
    return group;
}

JointedGroup weldedSheet(int side)
{
    JointedGroup group;
    for (int k = 0; k < side; ++k)
        for (int i = 0; i < side; ++i) {
            const NxVec3 at(float(i) * kLinkSpacing, 5.0f, float(k) * kLinkSpacing);
            const int body = group.add({at, 1});
            if (i > 0)
                group.weld(body, body - 1, at - NxVec3(0.5f * kLinkSpacing, 0, 0));
            if (k > 0)
                group.weld(body, body - side, at - NxVec3(0, 0, 0.5f * kLinkSpacing));
            else
                group.weld(body, -1, at - NxVec3(0, 0, 0.5f * kLinkSpacing));
        }
    return group;
}

// Copies of a group side by side, 12 m apart: a level's scenery of many groups.
JointedGroup sideBySide(const JointedGroup& group, int count)
{
    JointedGroup many;
    for (int copy = 0; copy < count; ++copy) {
        const int first = int(many.bodies.size());
        const NxVec3 offset(12.0f * float(copy), 0, 0);
        for (JointedGroup::Body body : group.bodies) {
            body.position += offset;
            many.add(body);
        }
        for (const JointedGroup::Tie& tie : group.ties)
            many.tie(tie.kind, first + tie.body, tie.other < 0 ? -1 : first + tie.other, tie.anchor + offset, tie.axis);
    }
    return many;
}

// The group many of one scene, by the benchmarks' argument: the hub of 20,
// or the 15 x 15 sheet (too dense to solve by rows).
JointedGroup oneOfMany(int64_t which)
{
    return which == 0 ? weldedHub(20) : weldedSheet(15);
}

// 100 links of 0.2 m, 20 m in all, between ends 16 m apart: each half a
// straight line down to the middle.
JointedGroup slackBridge()
{
    constexpr int links = 100;
    constexpr float length = 0.2f, span = 16;
    JointedGroup group;
    const float half = 0.5f * links * length, depth = std::sqrt(half * half - 0.25f * span * span);
    const float slope = std::atan2(depth, 0.5f * span);
    const NxVec3 start(0, 20, 0), middle(0.5f * span, 20 - depth, 0);
    for (int i = 0; i < links; ++i) {
        const bool left = i < links / 2;
        const float turn = left ? -slope : slope;
        const NxVec3 along(std::cos(turn), std::sin(turn), 0);
        const NxVec3 joint = left ? start + along * (length * float(i)) : middle + along * (length * float(i - links / 2));
        const int body = group.add({joint + along * (0.5f * length), 1, NxVec3(0.45f * length, 0.02f, 0.1f), turn});
        group.tie(JointedGroup::kHinge, body, i == 0 ? -1 : body - 1, joint);
    }
    group.tie(JointedGroup::kHinge, links - 1, -1, NxVec3(span, 20, 0));
    return group;
}

JointedGroup ropeLadder()
{
    constexpr int rungs = 60;
    constexpr float pitch = 0.3f, width = 0.5f, turn = -0.785398f;
    const NxVec3 along(std::cos(turn), std::sin(turn), 0), top(0, 20, 0), across(0, 0, width);
    JointedGroup group;
    for (int rope = 0; rope < 2; ++rope)
        for (int i = 0; i < rungs; ++i) {
            const NxVec3 at = top + along * (pitch * (float(i) + 0.5f)) + across * float(rope);
            const int body = group.add({at, 0.2f, NxVec3(0.45f * pitch, 0.02f, 0.02f), turn});
            group.tie(JointedGroup::kBall, body, i == 0 ? -1 : body - 1, at - along * (0.5f * pitch));
        }
    for (int i = 0; i < rungs; ++i) {
        const NxVec3 at = top + along * (pitch * (float(i) + 0.5f)) + across * 0.5f;
        const int body = group.add({at, 0.5f, NxVec3(0.02f, 0.02f, 0.4f * width), turn});
        group.tie(JointedGroup::kBall, body, i, at - across * 0.5f);
        group.tie(JointedGroup::kBall, body, rungs + i, at + across * 0.5f);
    }
    return group;
}

JointedGroup heavyEndedChain(float endMass)
{
    constexpr int links = 10;
    JointedGroup group;
    for (int i = 0; i < links; ++i) {
        const NxVec3 joint(float(i), 20, 0);
        const int body = group.add({joint + NxVec3(0.5f, 0, 0), i == links - 1 ? endMass : 1, NxVec3(0.4f, 0.4f, 0.4f)});
        group.tie(JointedGroup::kHinge, body, i == 0 ? -1 : body - 1, joint);
    }
    return group;
}

// The swinging groups, by the benchmarks' argument.
JointedGroup swingingGroup(int64_t which)
{
    switch (which) {
    case 0: return slackBridge();
    case 1: return ropeLadder();
    case 2: return heavyEndedChain(10);
    case 3: return heavyEndedChain(30);
    default: return heavyEndedChain(100);
    }
}

btQuaternion turnOf(const JointedGroup::Body& body)
{
    return btQuaternion(btVector3(0, 0, 1), body.turn);
}

// The largest distance between where the two sides of a tie put its anchor.
template <class Pose>
double largestGap(const JointedGroup& group, Pose pose)
{
    double largest = 0;
    for (const JointedGroup::Tie& tie : group.ties) {
        const btVector3 anchor(tie.anchor.x, tie.anchor.y, tie.anchor.z);
        btVector3 ends[2];
        for (int s = 0; s < 2; ++s) {
            const int body = s == 0 ? tie.body : tie.other;
            if (body < 0) {
                ends[s] = anchor;
                continue;
            }
            const JointedGroup::Body& was = group.bodies[size_t(body)];
            const btTransform start(turnOf(was), btVector3(was.position.x, was.position.y, was.position.z));
            ends[s] = pose(body) * (start.inverse() * anchor);
        }
        largest = std::max(largest, double((ends[0] - ends[1]).length()));
    }
    return largest;
}

// How a run steps and what it reports.
struct Run
{
    float step = kStep;
    int iterations = kSolverIterations;
    int warmUp = 0;            // steps before the timed ones
    bool everyStep = false;    // the largest gap of any step, not the last's
};

// A tie's frame in the world: x along the axis, y a normal to it.
btMatrix3x3 tieFrame(const JointedGroup::Tie& tie)
{
    const btVector3 axis = btVector3(tie.axis.x, tie.axis.y, tie.axis.z).normalized();
    btVector3 normal = std::fabs(axis.x()) < 0.9f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
    normal = (normal - axis * normal.dot(axis)).normalized();
    const btVector3 third = axis.cross(normal);
    return btMatrix3x3(axis.x(), normal.x(), third.x(), axis.y(), normal.y(), third.y(), axis.z(), normal.z(), third.z());
}

template <class Step, class Pose>
void runGroup(benchmark::State& state, const JointedGroup& group, const Run& run, Step step, Pose pose)
{
    for (int i = 0; i < run.warmUp; ++i)
        step();
    double largest = 0;
    for (auto _ : state) {
        step();
        if (run.everyStep) {
            state.PauseTiming();
            largest = std::max(largest, largestGap(group, pose));
            state.ResumeTiming();
        }
    }
    state.counters["gap_mm"] = 1000 * std::max(largest, largestGap(group, pose));
}

// The group's bodies and joints made in a kit scene; its actors, by body.
std::vector<NxActor*> addGroup(NxScene* scene, const JointedGroup& group, const Run& run)
{
    std::vector<NxActor*> actors;
    for (const JointedGroup::Body& at : group.bodies) {
        NxBoxShapeDesc box;
        box.dimensions = at.half;
        NxBodyDesc body;
        body.mass = at.mass;
        body.solverIterationCount = run.iterations;
        body.sleepLinearVelocity = body.sleepAngularVelocity = 0;    // every step solves every group
        NxActorDesc desc;
        desc.body = &body;
        desc.shapes.push_back(&box);
        const btQuaternion turn = turnOf(at);
        desc.globalPose = NxMat34(NxMat33(NxQuat(turn.x(), turn.y(), turn.z(), turn.w())), at.position);
        actors.push_back(scene->createActor(desc));
    }
    for (const JointedGroup::Tie& at : group.ties) {
        NxRevoluteJointDesc hinge;
        NxD6JointDesc d6;
        d6.xMotion = d6.yMotion = d6.zMotion = NX_D6JOINT_MOTION_LOCKED;
        if (at.kind == JointedGroup::kWeld)
            d6.twistMotion = d6.swing1Motion = d6.swing2Motion = NX_D6JOINT_MOTION_LOCKED;
        NxJointDesc& desc = at.kind == JointedGroup::kHinge ? static_cast<NxJointDesc&>(hinge) : d6;
        const btMatrix3x3 frame = tieFrame(at);
        const int sides[2] = {at.body, at.other};
        for (int s = 0; s < 2; ++s) {
            NxActor* actor = sides[s] < 0 ? nullptr : actors[size_t(sides[s])];
            const NxMat34 where = actor ? actor->getGlobalPose() : NxMat34(NxMat33(NxQuat()), NxVec3(0, 0, 0));
            desc.actor[s] = actor;
            desc.localAnchor[s] = where.multiplyByInverseRT(at.anchor);
            desc.localAxis[s] = where.M.multiplyByTranspose(NxVec3(frame[0][0], frame[1][0], frame[2][0]));
            desc.localNormal[s] = where.M.multiplyByTranspose(NxVec3(frame[0][1], frame[1][1], frame[2][1]));
        }
        scene->createJoint(desc);
    }
    return actors;
}

btTransform kitPose(const NxActor& actor)
{
    const NxMat34 pose = actor.getGlobalPose();
    NxQuat rotation;
    pose.M.toQuat(rotation);
    return btTransform(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), btVector3(pose.t.x, pose.t.y, pose.t.z));
}

void kitStepGroup(benchmark::State& state, const JointedGroup& group, const Run& run,
                  kit::ConstraintSolver::Method method = kit::ConstraintSolver::Method::Bodies)
{
    NxPhysicsSDK* sdk = nullptr;
    NxScene* scene = kitScene(sdk);
    static_cast<kit::SceneImpl*>(scene)->constraintSolver().setMethod(method);
    const std::vector<NxActor*> actors = addGroup(scene, group, run);
    runGroup(
        state, group, run,
        [&] {
            scene->simulate(run.step);
            scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
        },
        [&actors](int body) { return kitPose(*actors[size_t(body)]); });
    sdk->release();
}

// The group, count times, each in a kit scene of its own: what each costs
// with the kit's solve to itself. Reports the first scene's largest gap.
void kitStepGroupApart(benchmark::State& state, const JointedGroup& group, int count, const Run& run)
{
    NxPhysicsSDK* sdk = nullptr;
    std::vector<NxScene*> scenes(static_cast<size_t>(count), nullptr);
    std::vector<NxActor*> actors;
    for (NxScene*& scene : scenes) {
        scene = kitScene(sdk);
        const std::vector<NxActor*> made = addGroup(scene, group, run);
        if (actors.empty())
            actors = made;
    }
    runGroup(
        state, group, run,
        [&] {
            for (NxScene* scene : scenes) {
                scene->simulate(run.step);
                scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
            }
        },
        [&actors](int body) { return kitPose(*actors[size_t(body)]); });
    sdk->release();
}

// The same group on Bullet with the constraints the kit makes of its joints.
void bulletStepGroup(benchmark::State& state, const JointedGroup& group, const Run& run)
{
    auto bullet = std::make_unique<BulletWorld>();
    btDiscreteDynamicsWorld* world = &bullet->world;
    world->getSolverInfo().m_numIterations = run.iterations;
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> ties;
    for (const JointedGroup::Body& at : group.bodies) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(at.half.x, at.half.y, at.half.z)));
        btVector3 inertia;
        shapes.back()->calculateLocalInertia(at.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo construction(at.mass, nullptr, shapes.back().get(), inertia);
        construction.m_startWorldTransform = btTransform(turnOf(at), btVector3(at.position.x, at.position.y, at.position.z));
        bodies.push_back(std::make_unique<btRigidBody>(construction));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        bodies.back()->setDamping(0, 1 - std::pow(1 / (1 + 0.05f * run.step), 1 / run.step));    // the kit's default
        world->addRigidBody(bodies.back().get());
    }
    for (const JointedGroup::Tie& at : group.ties) {
        btRigidBody& own = *bodies[size_t(at.body)];
        btRigidBody& other = at.other < 0 ? btTypedConstraint::getFixedBody() : *bodies[size_t(at.other)];
        btMatrix3x3 basis = tieFrame(at);
        if (at.kind == JointedGroup::kHinge) {
            // The kit's hinge turns about its frame's z: (normal, third, axis).
            const btVector3 axis = basis.getColumn(0), normal = basis.getColumn(1), third = basis.getColumn(2);
            basis = btMatrix3x3(normal.x(), third.x(), axis.x(), normal.y(), third.y(), axis.y(), normal.z(), third.z(), axis.z());
        }
        const btTransform inWorld(basis, btVector3(at.anchor.x, at.anchor.y, at.anchor.z));
        const btTransform ownFrame = own.getWorldTransform().inverse() * inWorld;
        const btTransform otherFrame = at.other < 0 ? inWorld : other.getWorldTransform().inverse() * inWorld;
        if (at.kind == JointedGroup::kHinge) {
            ties.push_back(std::make_unique<btHingeConstraint>(other, own, otherFrame, ownFrame));
        } else {
            auto d6 = std::make_unique<btGeneric6DofSpring2Constraint>(other, own, otherFrame, ownFrame);
            for (int axis = 0; axis < 6; ++axis)
                if (axis < 3 || at.kind == JointedGroup::kWeld)
                    d6->setLimit(axis, 0, 0);
                else
                    d6->setLimit(axis, 1, -1);
            ties.push_back(std::move(d6));
        }
        world->addConstraint(ties.back().get(), true);
    }
    runGroup(
        state, group, run, [&] { world->stepSimulation(run.step, 0, run.step); },
        [&bodies](int body) { return bodies[size_t(body)]->getWorldTransform(); });
    for (auto& tie : ties)
        world->removeConstraint(tie.get());
    for (auto& body : bodies)
        world->removeRigidBody(body.get());
}

void BM_KitStepWeldedChains(benchmark::State& state)
{
    kitStepGroup(state, weldedChains(int(state.range(0)), int(state.range(1))), Run());
}

// The same with the solve the kit had before its sparse ones: each group of up
// to 120 rows by a dense factor, larger ones left to the iterations.
void BM_KitDenseSolveStepWeldedChains(benchmark::State& state)
{
    kitStepGroup(state, weldedChains(int(state.range(0)), int(state.range(1))), Run(), kit::ConstraintSolver::Method::DenseRows);
}

void BM_BulletStepWeldedChains(benchmark::State& state)
{
    bulletStepGroup(state, weldedChains(int(state.range(0)), int(state.range(1))), Run());
}

void BM_KitStepWeldedHub(benchmark::State& state)
{
    kitStepGroup(state, weldedHub(int(state.range(0))), Run());
}

void BM_BulletStepWeldedHub(benchmark::State& state)
{
    bulletStepGroup(state, weldedHub(int(state.range(0))), Run());
}

void BM_KitStepStillHub(benchmark::State& state)
{
    Run run;
    run.warmUp = kStillHubWarmUp;
    kitStepGroup(state, weldedHub(int(state.range(0))), run);
}

void BM_BulletStepStillHub(benchmark::State& state)
{
    Run run;
    run.warmUp = kStillHubWarmUp;
    bulletStepGroup(state, weldedHub(int(state.range(0))), run);
}

// Many still groups in one scene (the arguments: which group, how many), and
// each in a scene of its own, after the still hub's warm-up.
Run stillMany()
{
    Run run;
    run.warmUp = kStillHubWarmUp;
    return run;
}

void BM_KitStepManyGroups(benchmark::State& state)
{
    kitStepGroup(state, sideBySide(oneOfMany(state.range(0)), int(state.range(1))), stillMany());
}

void BM_KitStepManyGroupsApart(benchmark::State& state)
{
    kitStepGroupApart(state, oneOfMany(state.range(0)), int(state.range(1)), stillMany());
}

void BM_BulletStepManyGroups(benchmark::State& state)
{
    bulletStepGroup(state, sideBySide(oneOfMany(state.range(0)), int(state.range(1))), stillMany());
}

void BM_KitStepWeldedSheet(benchmark::State& state)
{
    kitStepGroup(state, weldedSheet(int(state.range(0))), Run());
}

void BM_BulletStepWeldedSheet(benchmark::State& state)
{
    bulletStepGroup(state, weldedSheet(int(state.range(0))), Run());
}

Run swinging()
{
    Run run;
    run.step = kEngineStep;
    run.iterations = kEngineIterations;
    run.everyStep = true;
    return run;
}

void BM_KitStepSwinging(benchmark::State& state)
{
    kitStepGroup(state, swingingGroup(state.range(0)), swinging());
}

void BM_BulletStepSwinging(benchmark::State& state)
{
    bulletStepGroup(state, swingingGroup(state.range(0)), swinging());
}

}  // namespace

BENCHMARK(BM_KitStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitDenseSolveStepWeldedChains)->Args({20, 5})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedChains)->Args({20, 5})->Args({1, 100})->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepWeldedHub)->Arg(20)->Arg(40)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedHub)->Arg(20)->Arg(40)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepStillHub)->Arg(20)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepStillHub)->Arg(20)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
// Many groups: 24 still hubs of 20; 20 sheets of 15 x 15, at 30 ms a step
// over fewer steps.
BENCHMARK(BM_KitStepManyGroups)->Args({0, 24})->Iterations(kSwingSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepManyGroupsApart)->Args({0, 24})->Iterations(kSwingSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepManyGroups)->Args({0, 24})->Iterations(kSwingSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepManyGroups)->Args({1, 20})->Iterations(kManySheetSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepManyGroupsApart)->Args({1, 20})->Iterations(kManySheetSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitStepWeldedSheet)->Arg(15)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWeldedSheet)->Arg(15)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
// The argument picks the group: 0 the bridge, 1 the ladder, 2 to 4 the chain ending in 10, 30 and 100 kg.
BENCHMARK(BM_KitStepSwinging)->DenseRange(0, 4)->Iterations(kSwingSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepSwinging)->DenseRange(0, 4)->Iterations(kSwingSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The argument is the number of ray casts per step: 10, and 0 for the step alone.
BENCHMARK(BM_KitStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletStepWithRaycasts)->Arg(10)->Arg(0)->Iterations(kSteps)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
