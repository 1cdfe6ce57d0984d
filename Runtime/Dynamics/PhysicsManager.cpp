/*
 * Starts and stops the physics kit, holds the physics settings and moves poses and events between
 * kit and engine. InitializePhysics makes the SDK, then the scenes; a PhysicsManager hangs its
 * report adapters on the main scene. Each FixedStep saves old poses and velocities, simulates,
 * writes the results to the Transforms and delivers what the adapters recorded. AfterFixedSteps
 * smooths the bodies on the interpolation list between steps, and BeforeFixedStep puts them back
 * to the simulated pose. RebuildScene swaps in an empty main scene and carries materials and
 * settings over. Without an SDK or a main scene, FixedStep and the ray queries do nothing.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsMath.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace
{
const char* const kPhysicsSourceFile = "Runtime/Dynamics/PhysicsManager";
const int kSettingMetaFlags = 0x800;
const int kLayerCount = 32;
const UInt32 kAllLayers = 0xFFFFFFFFu;
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
const SInt32 kDefaultSolverIterations = 6;
const SInt32 kMaxSolverIterations = 100;
const float kManagerDefaultSkinWidth = 0.01f;
const float kDefaultMaterialFriction = 0.6f;
// The first data version whose content expects continuous collision detection.
const char* const kContinuousCollisionVersion = "2.7a1";

// The kit's memory: the C heap. Stateless, so the kit may call it at any time.
class PhysicsKitAllocator : public NxUserAllocator
{
public:
    // Each form ends at the same heap, so a block from one can go back through free() or realloc()
    // whichever made it. The debug names and the memory type are dropped.
    void* mallocDEBUG(size_t size, const char*, int) override { return std::malloc(size); }
    void* mallocDEBUG(size_t size, const char*, int, const char*, NxMemoryType) override { return std::malloc(size); }
    void* malloc(size_t size) override { return std::malloc(size); }
    void* malloc(size_t size, NxMemoryType) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
    void check() override {}
};

// The kit's messages, into the engine's log. Warnings are dropped.
class ErrorStream : public NxUserOutputStream
{
public:
    // A code other than the plain warning is logged as an error. Null strings become empty ones
    // before they reach the log.
    void reportError(NxErrorCode code, const char* message, const char* file, int line) override
    {
        if (code == NXE_DB_WARNING)
            return;
        LogDebugMessage(message != nullptr ? message : "", 0, file != nullptr ? file : "", line, kError);
    }
    // Continuing lets the process run on after a failed kit assert, with the log entry as its only
    // trace.
    NxAssertResponse reportAssertViolation(const char* message, const char* file, int line) override
    {
        LogDebugMessage(message != nullptr ? message : "", 0, file != nullptr ? file : "", line, kAssert);
        return NX_AR_CONTINUE;
    }
    void print(const char* message) override
    {
        LogDebugMessage(message != nullptr ? message : "", 0, kPhysicsSourceFile, __LINE__, kLog);
    }
};

// The kit gets the addresses of both in InitializePhysics and keeps using them, so they have to
// outlive the SDK.
PhysicsKitAllocator gAllocator;
ErrorStream gErrorStream;

// Fixes the kit call's last argument to null, which gives a function of the type that gCreateSDK
// holds and SetPhysicsSDKCreateFunction can swap.
NxPhysicsSDK* CreateKitSDK(NxU32 version, NxUserAllocator* allocator, NxUserOutputStream* output, const NxPhysicsSDKDesc& desc)
{
    return NxCreatePhysicsSDK(version, allocator, output, desc, nullptr);
}
PhysicsSDKCreateFunction gCreateSDK = &CreateKitSDK;

// The contact-report groups' events: none, start and end of touch, and every
// touching step as well (Rigidbody and Collider pick the group).
const NxU32 kGroupContactFlags[] = { 0, NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH,
                                     NX_NOTIFY_ON_START_TOUCH | NX_NOTIFY_ON_END_TOUCH | NX_NOTIFY_ON_TOUCH };

// Takes the report adapters off the main scene and deletes them. With a
// manager's records, only when they record into those; whether they were taken.
bool RemoveSceneReports(const TriggerRecords* onlyFor)
{
    NxScene* scene = GetMainPhysicsScene();
    if (scene == nullptr)
        return false;
    // The trigger adapter stands for all three, since InstallReports sets them together for one
    // manager; the records it refers to tell whose they are.
    TriggerMessage* trigger = dynamic_cast<TriggerMessage*>(scene->getUserTriggerReport());
    if (onlyFor != nullptr && (trigger == nullptr || &trigger->GetRecords() != onlyFor))
        return false;
    NxUserTriggerReport* triggerReport = scene->getUserTriggerReport();
    NxUserContactReport* contactReport = scene->getUserContactReport();
    NxUserNotify* notify = scene->getUserNotify();
    // Off the scene before the deletes, so the scene is not left with a pointer to a deleted
    // adapter. The casts below give null for a report of another type, which is then taken off but
    // not deleted.
    scene->setUserTriggerReport(nullptr);
    scene->setUserContactReport(nullptr);
    scene->setUserNotify(nullptr);
    delete dynamic_cast<TriggerMessage*>(triggerReport);
    delete dynamic_cast<ContactMessage*>(contactReport);
    delete dynamic_cast<BrokenJointMessage*>(notify);
    return true;
}

struct SavedMaterial
{
    // An ID rather than a pointer, so RebuildScene can notice that the material has gone in the
    // meantime.
    int instanceID;
    NxMaterialDesc desc;
};

// Every live material's kit values, its kit material released from the main scene.
std::vector<SavedMaterial> ReleaseMaterials()
{
    std::vector<SavedMaterial> saved;
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(PhysicMaterial::GetClassIDStatic(), &materials);
    for (Object* object : materials)
    {
        PhysicMaterial& material = static_cast<PhysicMaterial&>(*object);
        NxMaterial* kitMaterial = material.GetKitMaterial();
        if (kitMaterial == nullptr)
            continue;
        SavedMaterial entry{ material.GetInstanceID(), NxMaterialDesc() };
        // Saved before the release, because the values are read from the kit material itself. The
        // null set afterwards also puts the index back to -1 and keeps the material's destructor
        // from releasing a second time.
        kitMaterial->saveToDesc(entry.desc);
        saved.push_back(entry);
        kitMaterial->getScene().releaseMaterial(*kitMaterial);
        material.SetKitMaterial(nullptr);
    }
    return saved;
}

// A kit-wide float: written as the SDK holds it, handed to the SDK as soon
// as it is read (not when the read failed: a refused settings object leaves
// the kit as it was).
template<class TransferFunction>
void TransferKitSetting(TransferFunction& transfer, PhysicsManager& manager, const char* name,
                        float (PhysicsManager::*get)() const, void (PhysicsManager::*set)(float))
{
    // Starts as the SDK's current value, which is what a write stores. A transfer type without
    // DidReadFail() does not reach the setter at all; that choice is made at compile time.
    float value = (manager.*get)();
    transfer.Transfer(value, name);
    if constexpr (requires { transfer.DidReadFail(); })
    {
        if (!transfer.DidReadFail())
            (manager.*set)(value);
    }
}

Quaternionf ActorRotation(const NxActor& actor)
{
    return FromNx(actor.getGlobalOrientationQuat());
}
} // namespace

// ---- The kit ----

NxUserAllocator& GetPhysicsKitAllocator()
{
    return gAllocator;
}

PhysicsManager* GetPhysicsManager()
{
    return static_cast<PhysicsManager*>(GetManagerFromTableOrNull(kPhysicsManager));
}

// Takes effect at the next InitializePhysics that finds no SDK; a running SDK is left alone. Null
// brings back CreateKitSDK.
void SetPhysicsSDKCreateFunction(PhysicsSDKCreateFunction create)
{
    gCreateSDK = create != nullptr ? create : &CreateKitSDK;
}

// Returns at once when an SDK exists, so a repeated call changes nothing. When creation fails, all
// three kit pointers stay null, which the rest of the code reads as having no physics. A failed
// cooking start is only logged, and the scenes are made all the same.
void InitializePhysics()
{
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    if (kit.sdk != nullptr)
        return;
    NxPhysicsSDKDesc desc;
    desc.memoryPageSize = 65536;
    desc.memoryPageCount = 256;
    desc.maxConvexMeshes = 2048;
    desc.cookingThreadMask = 0;
    desc.flags = 0x80000000u;
    desc.pairCacheSize = 128;
    desc.threadMask = 0xFFFFFFFFu;
    kit.sdk = gCreateSDK(NX_PHYSICS_SDK_VERSION, &gAllocator, &gErrorStream, desc);
    if (kit.sdk == nullptr)
    {
        LogDebugMessage("Couldn't load physics", 0, __FILE__, __LINE__, kSeriousError);
        return;
    }
    if (!NxInitCooking(nullptr, &gErrorStream))
        LogDebugMessage("Couldn't load physics ", 0, __FILE__, __LINE__, kSeriousError);
    kit.sdk->setParameter(NX_PARAM_98, 0.0f);
    CreatePhysicsScenes();
    CreateControllerManager();
}

void CreatePhysicsScenes()
{
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    if (kit.sdk == nullptr)
        return;
    NxSceneDesc desc;
    desc.setToDefault();
    // With this flag cleared, the scene does not run its step on a separate simulation thread.
    desc.flags &= ~static_cast<NxU32>(NX_SF_SIMULATE_SEPARATE_THREAD);
    // RebuildScene replaces the main scene alone, so an inactive scene that already exists is kept
    // and only the main one is made anew.
    if (kit.inactiveScene == nullptr)
        kit.inactiveScene = kit.sdk->createScene(desc);
    kit.mainScene = kit.sdk->createScene(desc);
    NxScene* scene = kit.mainScene;
    if (scene == nullptr)
        return;
    scene->setGravity(ToNx(kDefaultGravity));
    // Variable timing makes each simulate() call one step of the time passed in, so the engine's
    // fixed delta decides the step length.
    scene->setTiming(1.0f, 8, NX_TIMESTEP_VARIABLE);
    // A pair reports what either group asks for: 0 with 0 reports nothing, 0 with 1 the start and
    // end of touch, 1 with 2 the touching steps as well. The loops set each pair in both orders.
    for (NxActorGroup a = 0; a < 3; ++a)
        for (NxActorGroup b = 0; b < 3; ++b)
            scene->setActorGroupPairFlags(a, b, kGroupContactFlags[a] | kGroupContactFlags[b]);

    // A new scene already holds its own material 0, so this plain one takes index 1 and the next
    // takes 2. Swapping the calls, or adding one before them, would shift the indexes.
    NxMaterialDesc material;
    material.setToDefault();
    scene->createMaterial(material);
    // Index 2: no friction, for wheels.
    material.flags |= NX_MF_DISABLE_FRICTION;
    scene->createMaterial(material);
}

// What belongs to a scene goes before the scene, and the scenes go before the SDK. The kit
// materials are released although their PhysicMaterial objects may live on: each is left with a
// null pointer, so its destructor will not reach into a released scene. The saved values are
// dropped here. The struct is reset last, which makes the accessors return null and lets
// InitializePhysics start again.
void CleanupPhysics()
{
    PhysicsKitObjects& kit = GetPhysicsKitObjects();
    if (kit.sdk == nullptr)
        return;
    ReleaseControllerManager();
    ReleaseMaterials();
    RemoveSceneReports(nullptr);
    if (kit.mainScene != nullptr)
        kit.sdk->releaseScene(*kit.mainScene);
    if (kit.inactiveScene != nullptr)
        kit.sdk->releaseScene(*kit.inactiveScene);
    kit.sdk->release();
    kit = PhysicsKitObjects();
}

void StopPhysicsWorkerThread()
{
}

// Bit 0 wins over bit 1: masks 1 and 3 give group 2, mask 2 gives group 1, and a mask with neither
// bit gives 0. The result is an index into kGroupContactFlags.
NxU16 ContactReportGroup(UInt32 supportedMessages)
{
    if ((supportedMessages & 1u) != 0)
        return 2;
    return (supportedMessages & 2u) != 0 ? 1 : 0;
}

// Uses the stored mask when there is one, and asks the game object to work it out only while it
// still holds the not-computed mark.
UInt32 GetSupportedMessagesOf(Quarn::GameObject& gameObject)
{
    const UInt32 stored = gameObject.GetStoredSupportedMessages();
    return stored != kSupportedMessagesNotComputed ? stored : gameObject.GetSupportedMessages();
}

// ---- PhysicsManager ----

PhysicsManager::PhysicsManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_Gravity(kDefaultGravity)
    , m_RaycastsHitTriggers(true)
    , m_TransformMessagesEnabled(true)
    , m_CachedDefaultMaterial(nullptr)
    , m_SolverIterationCount(kDefaultSolverIterations)
    , m_LayerCollisionMatrix(kLayerCount, kAllLayers)
    , m_WritingBack(nullptr)
{
    // Without an SDK the manager keeps just its field values. The list of collider classes stays
    // empty too, so SetColliderTransformMessages then has nothing to switch.
    if (GetPhysicsSDK() == nullptr)
        return;
    GetPhysicsSDK()->setParameter(NX_SKIN_WIDTH, kManagerDefaultSkinWidth);
    ApplyDefaultMaterial();
    InstallReports();
    // The list is taken once, here; a collider class registered later would not be switched with
    // the others.
    Object::FindAllDerivedClasses(Collider::GetClassIDStatic(), &m_ColliderClassIDs, true);
}

// The adapters write into this object's record vectors by reference, so they must be off the scene
// before the vectors go. If the scene's adapters serve another manager, they stay where they are
// and nothing else is done.
PhysicsManager::~PhysicsManager()
{
    // A manager that goes while another runs (a second one that a level
    // carried) hands the scene's reports back to the running one.
    if (!RemoveSceneReports(&m_TriggerRecords))
        return;
    PhysicsManager* running = GetPhysicsManager();
    if (running != nullptr && running != this)
        running->InstallReports();
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity", kSettingMetaFlags);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", kSettingMetaFlags);
    // These five live in the SDK rather than in members, so all managers share them: reading the
    // data of a second manager changes them for the running one too.
    TransferKitSetting(transfer, *this, "m_BounceThreshold", &PhysicsManager::GetBounceThreshold, &PhysicsManager::SetBounceThreshold);
    TransferKitSetting(transfer, *this, "m_SleepVelocity", &PhysicsManager::GetSleepVelocity, &PhysicsManager::SetSleepVelocity);
    TransferKitSetting(transfer, *this, "m_SleepAngularVelocity", &PhysicsManager::GetSleepAngularVelocity, &PhysicsManager::SetSleepAngularVelocity);
    TransferKitSetting(transfer, *this, "m_MaxAngularVelocity", &PhysicsManager::GetMaxAngularVelocity, &PhysicsManager::SetMaxAngularVelocity);
    TransferKitSetting(transfer, *this, "m_MinPenetrationForPenalty", &PhysicsManager::GetMinPenetrationForPenalty, &PhysicsManager::SetMinPenetrationForPenalty);
    // Goes through a local so that a value just read passes the setter's clamp. Without an SDK the
    // setter ignores it and the old count stays.
    SInt32 solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    if (transfer.IsReading())
        SetSolverIterationCount(solverIterations);
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
    // Every layer needs its row: missing rows collide with everything, as
    // a new matrix does.
    if (transfer.IsReading() && m_LayerCollisionMatrix.size() < static_cast<size_t>(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

IMPLEMENT_OBJECT_CLASS(PhysicsManager)

void PhysicsManager::SetDefaults()
{
    Super::SetDefaults();
    if (GetPhysicsSDK() == nullptr)
        return;
    // Of the settings the SDK holds, only the skin width is put back here; the bounce, sleep and
    // angular velocity values stay as they are.
    m_Gravity = kDefaultGravity;
    m_LayerCollisionMatrix.assign(kLayerCount, kAllLayers);
    m_SolverIterationCount = kDefaultSolverIterations;
    GetPhysicsSDK()->setParameter(NX_SKIN_WIDTH, kManagerDefaultSkinWidth);
}

void PhysicsManager::Awake(int mode)
{
    Super::Awake(mode);
    if (GetPhysicsSDK() == nullptr || GetMainPhysicsScene() == nullptr)
        return;
    // Gravity, layer pairs and material 0 belong to the scene, not to this object, so this must
    // run again for each new main scene. The default material is applied here only once a manager
    // stands in the manager table.
    GetMainPhysicsScene()->setGravity(ToNx(m_Gravity));
    ApplyLayerCollisionMatrix();
    if (GetPhysicsManager() != nullptr)
        ApplyDefaultMaterial();
}

// ---- Settings ----

void PhysicsManager::SetSolverIterationCount(SInt32 count)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // Kept within 1 to 100: 0 becomes 1 and 250 becomes 100. The count is only stored here, not
    // handed to the SDK.
    m_SolverIterationCount = std::clamp(count, 1, kMaxSolverIterations);
}

void PhysicsManager::SetBounceThreshold(float speed)
{
    // The kit holds this threshold as a negative speed, so the sign is turned both ways: 2 is
    // stored as -2, and the getter gives 2 back.
    if (GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->setParameter(NX_BOUNCE_THRESHOLD, -speed);
}

float PhysicsManager::GetBounceThreshold() const
{
    return GetPhysicsSDK() != nullptr ? -GetPhysicsSDK()->getParameter(NX_BOUNCE_THRESHOLD) : 0.0f;
}

void PhysicsManager::SetSleepVelocity(float speed)
{
    // The kit holds the square: 0.5 is stored as 0.25, and the getter's root gives 0.5 back. The
    // sign is lost on the way, so -0.5 also reads back as 0.5.
    if (GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->setParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED, speed * speed);
}

float PhysicsManager::GetSleepVelocity() const
{
    return GetPhysicsSDK() != nullptr ? std::sqrt(GetPhysicsSDK()->getParameter(NX_DEFAULT_SLEEP_LIN_VEL_SQUARED)) : 0.0f;
}

void PhysicsManager::SetSleepAngularVelocity(float speed)
{
    // Squared as in SetSleepVelocity: 0.2 is held as 0.04.
    if (GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->setParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED, speed * speed);
}

float PhysicsManager::GetSleepAngularVelocity() const
{
    return GetPhysicsSDK() != nullptr ? std::sqrt(GetPhysicsSDK()->getParameter(NX_DEFAULT_SLEEP_ANG_VEL_SQUARED)) : 0.0f;
}

void PhysicsManager::SetMaxAngularVelocity(float speed)
{
    if (GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->setParameter(NX_MAX_ANGULAR_VELOCITY, speed);
}

float PhysicsManager::GetMaxAngularVelocity() const
{
    return GetPhysicsSDK() != nullptr ? GetPhysicsSDK()->getParameter(NX_MAX_ANGULAR_VELOCITY) : 0.0f;
}

void PhysicsManager::SetMinPenetrationForPenalty(float depth)
{
    // The same kit parameter that the constructor and SetDefaults set to 0.01; a value read from
    // data afterwards replaces it.
    if (GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->setParameter(NX_SKIN_WIDTH, depth);
}

float PhysicsManager::GetMinPenetrationForPenalty() const
{
    return GetPhysicsSDK() != nullptr ? GetPhysicsSDK()->getParameter(NX_SKIN_WIDTH) : 1.0f;
}

void PhysicsManager::IgnoreLayerCollision(SInt32 layerA, SInt32 layerB, bool ignore)
{
    if (GetMainPhysicsScene() == nullptr)
        return;
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        ErrorString(Format("layer numbers must be between 0 and %d", kLayerCount));
        return;
    }
    // The scene is told at once; the matrix below records the choice so that
    // ApplyLayerCollisionMatrix can repeat it in a rebuilt scene.
    GetMainPhysicsScene()->setGroupCollisionFlag(static_cast<NxCollisionGroup>(layerA), static_cast<NxCollisionGroup>(layerB), !ignore);
    // Both rows change, which keeps the matrix symmetric. For layers 3 and 5, row 3 changes bit 5
    // (0x20) and row 5 changes bit 3 (0x08). For a layer paired with itself, both statements touch
    // the same bit.
    const UInt32 bitB = 1u << layerB;
    const UInt32 bitA = 1u << layerA;
    if (ignore)
    {
        m_LayerCollisionMatrix[layerA] &= ~bitB;
        m_LayerCollisionMatrix[layerB] &= ~bitA;
    }
    else
    {
        m_LayerCollisionMatrix[layerA] |= bitB;
        m_LayerCollisionMatrix[layerB] |= bitA;
    }
}

void PhysicsManager::ApplyLayerCollisionMatrix()
{
    if (GetMainPhysicsScene() == nullptr)
        return;
    // Starting j at i visits each pair once, 528 pairs for 32 layers. The row of the lower layer
    // decides: for 3 and 5 that is bit 5 of row 3, and bit 3 of row 5 is not read. All 32 rows
    // must exist, which the resize in Transfer sees to for short data.
    for (int i = 0; i < kLayerCount; ++i)
        for (int j = i; j < kLayerCount; ++j)
            GetMainPhysicsScene()->setGroupCollisionFlag(static_cast<NxCollisionGroup>(i), static_cast<NxCollisionGroup>(j),
                                                 (m_LayerCollisionMatrix[i] & (1u << j)) != 0);
}

void PhysicsManager::ApplyDefaultMaterial()
{
    if (GetMainPhysicsScene() == nullptr)
        return;
    // Cached so that PhysicMaterial::Awake can tell whether its new values must go into material 0
    // as well. When nothing resolves, material 0 gets the kit's defaults with both frictions at
    // 0.6, which also clears what an earlier default material left there.
    m_CachedDefaultMaterial = m_DefaultMaterial.Resolve();
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->CopyToDefaultMaterial();
        return;
    }
    NxMaterialDesc desc;
    desc.setToDefault();
    desc.dynamicFriction = kDefaultMaterialFriction;
    desc.staticFriction = kDefaultMaterialFriction;
    if (NxMaterial* defaultMaterial = GetMainPhysicsScene()->getMaterialFromIndex(0))
        defaultMaterial->loadFromDesc(desc);
}

void PhysicsManager::InstallReports()
{
    // Whatever adapters the scene has are deleted first, even another manager's. The new ones hold
    // references to this manager's vectors and so must not outlive it; the destructor takes them
    // off.
    RemoveReports();
    if (GetMainPhysicsScene() == nullptr)
        return;
    GetMainPhysicsScene()->setUserTriggerReport(new TriggerMessage(m_TriggerRecords));
    GetMainPhysicsScene()->setUserContactReport(new ContactMessage(m_ContactRecords, m_ContactPoints));
    GetMainPhysicsScene()->setUserNotify(new BrokenJointMessage(m_JointBreakRecords));
}

void PhysicsManager::RemoveReports()
{
    RemoveSceneReports(nullptr);
}

void PhysicsManager::RebuildScene()
{
    NxScene* scene = GetMainPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // Objects that survived the level load keep their actors in this scene.
    if (scene->getNbActors() != 0 || scene->getNbStaticShapes() != 0 || scene->getNbJoints() != 0)
        return;

    // The values are saved while the kit materials still exist, and materials and adapters both
    // leave the scene before it is released.
    const std::vector<SavedMaterial> materials = ReleaseMaterials();
    RemoveReports();
    GetPhysicsSDK()->releaseScene(*scene);
    GetPhysicsKitObjects().mainScene = nullptr;
    CreatePhysicsScenes();
    InstallReports();
    for (const SavedMaterial& saved : materials)
    {
        // The kit material made here may have another index than the old one, and SetKitMaterial
        // stores the new one. Awake then finds a kit material, loads the fields into it and sets
        // its anisotropy again.
        PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::IDToPointer(saved.instanceID));
        if (material == nullptr)
            continue;
        material->SetKitMaterial(GetMainPhysicsScene() != nullptr ? GetMainPhysicsScene()->createMaterial(saved.desc) : nullptr);
        material->Awake(kAwakeDefault);
    }
    // The registered manager need not be this one; its settings are the ones the new scene gets.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->Awake(kAwakeDefault);

    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    // Continuous detection is switched on for data of this version or later. No branch switches it
    // off, so once set it stays on for the SDK.
    if (buildSettings != nullptr && buildSettings->GetIntVersion() >= VersionStringToNumber(kContinuousCollisionVersion))
    {
        GetPhysicsSDK()->setParameter(NX_CONTINUOUS_CD, 1.0f);
        GetPhysicsSDK()->setParameter(NX_CCD_EPSILON, 0.01f);
    }
}

void PhysicsManager::AfterSceneObjectsDestroyed()
{
    RebuildScene();
}

// ---- Ray queries ----

namespace
{
// Gives the kit a finite length: infinity becomes the largest float, and other values pass
// unchanged.
float KitRayDistance(float maxDistance)
{
    return maxDistance == std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}

NxRay ToNxRay(const Ray& ray)
{
    // The direction is passed on as it is, so it must already have unit length, as the kit's ray
    // casts expect.
    return NxRay(ToNx(ray.origin), ToNx(ray.direction));
}
} // namespace

void ConvertRaycastHit(const NxRaycastHit& kitHit, RaycastHit& hit)
{
    // The userData of a shape is taken to be its Collider without a check, so a shape that a ray
    // can hit must carry a Collider or null there.
    hit.collider = kitHit.shape != nullptr ? static_cast<Collider*>(kitHit.shape->userData) : nullptr;
    hit.point = FromNx(kitHit.worldImpact);
    hit.normal = FromNx(kitHit.worldNormal);
    hit.faceID = static_cast<SInt32>(kitHit.faceID);
    hit.distance = kitHit.distance;
    hit.u = kitHit.u;
    hit.v = kitHit.v;
}

bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, SInt32 layerMask)
{
    if (GetMainPhysicsScene() == nullptr)
        return false;
    NxRaycastHit kitHit;
    // Bit n of the mask admits collision group n, the layer number; -1 becomes 0xFFFFFFFF and
    // admits every layer. On a miss, hit keeps what the caller had in it.
    if (GetMainPhysicsScene()->raycastClosestShape(ToNxRay(ray), NX_ALL_SHAPES, kitHit, static_cast<NxU32>(layerMask), KitRayDistance(maxDistance),
                                            0xFFFFFFFFu, nullptr, nullptr) == nullptr)
        return false;
    ConvertRaycastHit(kitHit, hit);
    return true;
}

bool PhysicsManager::RaycastAny(const Ray& ray, float maxDistance, int layerMask)
{
    if (GetMainPhysicsScene() == nullptr)
        return false;
    // Answers only whether something is in the way, so the kit can stop at the first shape it
    // finds instead of looking for the nearest.
    return GetMainPhysicsScene()->raycastAnyShape(ToNxRay(ray), NX_ALL_SHAPES, static_cast<NxU32>(layerMask), KitRayDistance(maxDistance), nullptr, nullptr);
}

// ---- Bodies ----

void PhysicsManager::SetColliderTransformMessages(bool enabled)
{
    // Switches the message for whole classes, not single objects: while it is off, colliders of
    // these classes miss transform changes whoever causes them. Each switch-off therefore needs
    // its switch-on before scripts run again.
    MessageHandler& handler = GetMessageHandler();
    for (int classID : m_ColliderClassIDs)
        handler.SetClassHandlesMessage(classID, kTransformChanged.messageID, enabled);
    m_TransformMessagesEnabled = enabled;
}

void PhysicsManager::AddToDepthOrder(SInt32 depth, ListNode<Rigidbody>& node)
{
    // The last list takes the overflow: a body deeper than kDepthListCount - 2 is reported and put
    // into list kDepthListCount - 1, where bodies stand in the order they were added, whatever
    // their depth. Negative depths go to list 0.
    if (depth > kDepthListCount - 2)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    m_DepthLists[std::max(depth, 0)].push_back(node);
}

void PhysicsManager::AddToInterpolationList(RigidbodyInterpolationNode& node)
{
    m_InterpolationList.push_back(node.link);
}

// ---- The player loop's hooks ----

void PhysicsManager::BeforeFixedStep()
{
    for (ListNode<RigidbodyInterpolationNode>& link : m_InterpolationList)
    {
        Rigidbody& body = *link->body;
        NxActor* actor = body.GetActor();
        Transform* transform = body.QueryComponent<Transform>();
        if (actor == nullptr || actor->isSleeping() || transform == nullptr)
            continue;
        // Takes back the smoothed pose that AfterFixedSteps showed, so the fixed step begins from
        // the simulated one. No notification goes out, since the actor is already there and must
        // not be moved by it.
        transform->SetPositionAndRotationWithoutNotification(FromNx(actor->getGlobalPosition()), ActorRotation(*actor));
    }
}

void PhysicsManager::FixedStep()
{
    TimeManager* time = GetTimeManagerPtr();
    if (GetPhysicsSDK() == nullptr || GetMainPhysicsScene() == nullptr || time == nullptr)
        return;

    for (ListNode<RigidbodyInterpolationNode>& link : m_InterpolationList)
    {
        // Ends a skip set since the last step. The pose saved below, before simulate(), is where
        // AfterFixedSteps starts its blend; an extrapolated body needs none.
        link->skip = false;
        NxActor* actor = link->body->GetActor();
        if (link->body->GetInterpolation() == kInterpolate && actor != nullptr)
        {
            link->previousPosition = FromNx(actor->getGlobalPosition());
            link->previousRotation = ActorRotation(*actor);
        }
    }

    for (List<Rigidbody>& list : m_DepthLists)
    {
        for (ListNode<Rigidbody>& node : list)
        {
            NxActor* actor = node->GetActor();
            // Has to be read before simulate(), because resolving contacts changes the velocity.
            node->m_VelocityBeforeStep = actor != nullptr ? FromNx(actor->getLinearVelocity()) : Vector3f::zero;
        }
    }

    if (GetInactivePhysicsScene() != nullptr)
        GetInactivePhysicsScene()->flushCaches();
    // The three calls belong together: simulate() starts the step, flushStream() gets it going,
    // and fetchResults() with true waits until it is done, so the poses read below are final.
    GetMainPhysicsScene()->simulate(time->GetFixedDeltaTime());
    GetMainPhysicsScene()->flushStream();
    GetMainPhysicsScene()->fetchResults(NX_RIGID_BODY_FINISHED, true);

    // Parents first: a child body's own pose is written after its parent
    // carried it along.
    SetColliderTransformMessages(false);
    for (List<Rigidbody>& list : m_DepthLists)
    {
        for (List<Rigidbody>::iterator it = list.begin(); it != list.end();)
        {
            // The iterator moves on before the body is used, so the walk survives if setting the
            // pose takes this body off its list. Sleeping bodies have not moved and need no write.
            Rigidbody& body = **it++;
            NxActor* actor = body.GetActor();
            if (actor == nullptr || actor->isSleeping() || body.IsTransformDriven())
                continue;
            if (Transform* transform = body.QueryComponent<Transform>())
            {
                // Names the body for the length of the call, so that code reached from the
                // Transform's notification can tell this write from a move made elsewhere. The
                // switch above covers collider classes only, not bodies.
                m_WritingBack = &body;
                transform->SetPositionAndRotation(FromNx(actor->getGlobalPosition()), ActorRotation(*actor));
                m_WritingBack = nullptr;
            }
        }
    }
    SetColliderTransformMessages(true);

    // Last, when all poses are written and the colliders hear transform changes again: scripts see
    // the finished step, and moves they make reach the colliders.
    DeliverReports();
}

void PhysicsManager::DeliverReports()
{
    // Scripts run from here on; destroying what the records still point at
    // must wait for the end of the frame.
    SetDisallowDestroyImmediate(true);

    // Indexes, not iterators: nothing a handler does adds records (the kit
    // reports only from inside a step), but the walk must not depend on it.
    for (size_t i = 0; i < m_TriggerRecords.size(); ++i)
    {
        // A copy, so it stays valid for both messages even if the vector changed during the first.
        const TriggerRecord record = m_TriggerRecords[i];
        const MessageIdentifier& message = record.status == NX_TRIGGER_STATUS_ENTER  ? kTriggerEnter
                                           : record.status == NX_TRIGGER_STATUS_LEAVE ? kTriggerExit
                                                                                      : kTriggerStay;
        if (record.triggerCollider != nullptr)
            record.triggerCollider->SendMessage(message, record.otherCollider, Collider::GetClassIDStatic());
        if (record.otherCollider == nullptr)
            continue;
        // The body stands in for its collider when there is one, so a body made of several
        // colliders gets the message itself, with the trigger as the argument.
        Rigidbody* body = record.otherCollider->GetRigidbody();
        Quarn::Component* receiver = body != nullptr ? static_cast<Quarn::Component*>(body) : record.otherCollider;
        receiver->SendMessage(message, record.triggerCollider, Collider::GetClassIDStatic());
    }
    m_TriggerRecords.clear();

    static const MessageIdentifier* const kCollisionMessages[] = { &kCollisionEnter, &kCollisionExit, &kCollisionStay };
    static const UInt32 kCollisionEvents[] = { NX_NOTIFY_ON_START_TOUCH, NX_NOTIFY_ON_END_TOUCH, NX_NOTIFY_ON_TOUCH };
    for (size_t i = 0; i < m_ContactRecords.size(); ++i)
    {
        // One record can carry several events. They go out in the order enter, exit, stay, each to
        // side A and then to side B: a record with the start and touch bits and two live sides
        // makes four messages.
        for (int kind = 0; kind < 3; ++kind)
        {
            if ((m_ContactRecords[i].events & kCollisionEvents[kind]) == 0)
                continue;
            for (SInt32 side = 0; side < 2; ++side)
            {
                ContactRecord& record = m_ContactRecords[i];
                Rigidbody* body = side == 0 ? record.rigidbodyA : record.rigidbodyB;
                Collider* collider = side == 0 ? record.colliderA : record.colliderB;
                Quarn::Component* receiver = body != nullptr ? static_cast<Quarn::Component*>(body) : collider;
                // A side the kit released during its reports has no receiver.
                if (receiver == nullptr)
                    continue;
                // Both sides get the same record, so the side is set anew before each message to
                // tell the receiver which half is its own.
                record.receiverSide = side;
                receiver->SendMessage(*kCollisionMessages[kind], &record, kMessageDataCollision);
            }
        }
    }
    m_ContactRecords.clear();
    m_ContactPoints.clear();

    for (size_t i = 0; i < m_JointBreakRecords.size(); ++i)
    {
        const JointBreakRecord record = m_JointBreakRecords[i];
        // Looked up by ID, because the joint may have gone since the kit reported it. An inactive
        // joint sends no message below but is still destroyed.
        Object* object = ResolveInstanceID(record.jointInstanceID);
        if (object == nullptr || !object->IsDerivedFrom(Quarn::Component::GetClassIDStatic()))
            continue;
        Quarn::Component* joint = static_cast<Quarn::Component*>(object);
        if (joint->IsActive())
            joint->GetGameObject().SendMessage(kJointBreak, record.breakingForce, kMessageDataFloat);
        // The handlers may have destroyed the joint or its game object.
        joint = static_cast<Quarn::Component*>(Object::IDToPointer(record.jointInstanceID));
        if (joint == nullptr || joint->GetGameObjectPtr() == nullptr)
            continue;
        // The ban on immediate destruction is lifted for this one call and set again before the
        // handlers of the next joint run.
        SetDisallowDestroyImmediate(false);
        DestroyObjectImmediately(joint, true);
        SetDisallowDestroyImmediate(true);
    }
    m_JointBreakRecords.clear();
    SetDisallowDestroyImmediate(false);
}

void PhysicsManager::AfterFixedSteps()
{
    TimeManager* time = GetTimeManagerPtr();
    // With no body to smooth, the two walks over the collider classes are saved.
    if (time == nullptr || m_InterpolationList.empty())
        return;
    SetColliderTransformMessages(false);
    // Seconds since the simulated state, in single precision like the poses.
    const float elapsed = static_cast<float>(time->GetCurTime()) - static_cast<float>(time->GetFixedTime());
    const float fixedDelta = time->GetFixedDeltaTime();
    for (List<RigidbodyInterpolationNode>::iterator it = m_InterpolationList.begin(); it != m_InterpolationList.end();)
    {
        RigidbodyInterpolationNode& node = **it++;
        Rigidbody& body = *node.body;
        NxActor* actor = body.GetActor();
        Transform* transform = body.QueryComponent<Transform>();
        if (node.skip || actor == nullptr || actor->isSleeping() || transform == nullptr)
            continue;
        const Vector3f position = FromNx(actor->getGlobalPosition());
        const Quaternionf rotation = ActorRotation(*actor);
        if (body.GetInterpolation() == kInterpolate)
        {
            // With a fixed delta of 0.02 and 0.005 elapsed, t is 0.25, a quarter of the way from
            // the pose before the last step to the one after it. The picture so trails the
            // simulation by up to one step. A delta of zero shows the newest pose.
            const float t = fixedDelta > 0.0f ? std::clamp(elapsed / fixedDelta, 0.0f, 1.0f) : 1.0f;
            transform->SetPositionAndRotation(Lerp(node.previousPosition, position, t), Slerp(node.previousRotation, rotation, t));
        }
        else
        {
            // Carries the newest pose forward at the current velocity: 3 units per second over
            // 0.01 seconds adds 0.03. The turn is the angular speed times the elapsed time about
            // the world axis of the spin, so it multiplies from the left. At 1e-5 or below the
            // division is skipped, as it would give no usable axis.
            const Vector3f angular = FromNx(actor->getAngularVelocity());
            const float speed = Magnitude(angular);
            Quaternionf turn;
            if (speed > 1e-5f)
                turn = AxisAngleToQuaternion(angular / speed, speed * elapsed);
            transform->SetPositionAndRotation(position + FromNx(actor->getLinearVelocity()) * elapsed,
                                              Normalize(QuaternionMultiply(turn, rotation)));
        }
    }
    SetColliderTransformMessages(true);
}

void PhysicsManager::PausedFixedStep()
{
    if (GetPhysicsSDK() == nullptr || GetMainPhysicsScene() == nullptr)
        return;
    // A step of no time advances no body. No poses are written back and nothing is delivered here,
    // so whatever the adapters record stays in the vectors until the next FixedStep.
    GetMainPhysicsScene()->simulate(0.0f);
    GetMainPhysicsScene()->flushStream();
    GetMainPhysicsScene()->fetchResults(NX_RIGID_BODY_FINISHED, true);
}

void PhysicsManager::AfterUpdate()
{
    CharacterController::UpdateAllControllers();
}
