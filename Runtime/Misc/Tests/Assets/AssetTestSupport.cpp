/*
 * Gives the asset tests their surroundings: class registration, small serializable test classes,
 * scene objects and a scratch data folder with its persistent manager. Registration has to come
 * before objects are made, so fixtures call it in their set-up and ScratchData does so in its
 * constructor. The test components write each awake to one process-wide log before passing it on
 * to their base class, and a test empties that log to see what happened since the last time.
 * Because live objects are global too, deleting them all is the way back to an empty world.
 */
#include "Runtime/Misc/Tests/Assets/AssetTestSupport.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/File.h"

#include <cstdlib>

IMPLEMENT_OBJECT_CLASS(AssetStandIn::Material)
IMPLEMENT_OBJECT_CLASS(AssetStandIn::Shader)
IMPLEMENT_OBJECT_CLASS(AssetStandIn::Font)

std::vector<std::string>& AwakeLog()
{
    // Created on first use and shared by the whole process, so entries survive from one test to
    // the next until someone takes them.
    static std::vector<std::string> s_Log;
    return s_Log;
}

std::vector<std::string> TakeAwakeLog()
{
    std::vector<std::string> taken;
    // Swapping with an empty vector hands over the entries and clears the log in one step; the
    // next call returns only later awakes.
    taken.swap(AwakeLog());
    return taken;
}

namespace AssetTest
{
namespace
{
// Names the game object only when it is in memory: logging loads nothing.
void LogAwake(Quarn::Component& component, int mode)
{
    Object* owner = Object::IDToPointer(component.GetGameObjectReference().GetInstanceID());
    const std::string name = owner != nullptr ? owner->GetName() : "(no game object)";
    // A rigid body on "Child" awoken with mode 4 gives "Child.Rigidbody Awake 4"; tests compare
    // this text literally.
    AwakeLog().push_back(name + "." + component.GetClassName() + " Awake " + std::to_string(mode));
}
} // namespace

template<class TransferFunction>
void TestTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Link);
}

template<class TransferFunction>
void TestMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Texture);
}

template<class TransferFunction>
void TestRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Material);
    // These three differ from m_Material only in their flag, which is what cloning acts on. The
    // order of the calls is also the order of the fields in the type tree.
    transfer.Transfer(m_ClearIfOutside, "m_ClearIfOutside", kClearMissingMask);
    transfer.Transfer(m_MayDrop, "m_MayDrop", kMayDropMask);
    transfer.Transfer(m_DontRemap, "m_DontRemap", kDontRemapMask);
    TRANSFER(m_Value);
}

void TestRenderer::Awake(int mode)
{
    // Logged before the base class runs, so entries stand in the order in which the awakes begin.
    LogAwake(*this, mode);
    Super::Awake(mode);
}

void Rigidbody::Awake(int mode)
{
    LogAwake(*this, mode);
    Super::Awake(mode);
}

template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Field);
    TRANSFER(m_Value);
}

void MonoBehaviour::Awake(int mode)
{
    LogAwake(*this, mode);
    Super::Awake(mode);
}
} // namespace AssetTest

IMPLEMENT_OBJECT_CLASS(AssetTest::TestTexture)
IMPLEMENT_OBJECT_CLASS(AssetTest::TestMaterial)
IMPLEMENT_OBJECT_CLASS(AssetTest::TestRenderer)
IMPLEMENT_OBJECT_CLASS(AssetTest::Rigidbody)
IMPLEMENT_OBJECT_CLASS(AssetTest::MonoBehaviour)

void EnsureAssetTestsInitialized()
{
    // Static, so that every fixture may call this and the work still happens once.
    static bool initialized = false;
    SetUpTestClassesOnce(initialized, [] {
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Transform>();
        RegisterObjectClass<TimeManager>();
        RegisterObjectClass<DelayedCallManager>();
        RegisterObjectClass<BuildSettings>();
        RegisterObjectClass<ResourceManager>();
        RegisterObjectClass<AssetBundle>();
        RegisterObjectClass<AssetStandIn::Material>();
        RegisterObjectClass<AssetStandIn::Shader>();
        RegisterObjectClass<AssetStandIn::Font>();
        RegisterObjectClass<AssetTest::TestTexture>();
        RegisterObjectClass<AssetTest::TestMaterial>();
        RegisterObjectClass<AssetTest::TestRenderer>();
        RegisterObjectClass<AssetTest::Rigidbody>();
        RegisterObjectClass<AssetTest::MonoBehaviour>();
    }, kSetUpMessages | kSetUpManagerTable);
}

std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    GenerateObjectTypeTree(object, tree);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    return names;
}

ScratchData::ScratchData()
{
    // m_Scratch is already constructed here, as members are initialized before the body runs; the
    // folder therefore exists when its path is read.
    EnsureAssetTestsInitialized();
    m_Folder = m_Scratch.Path();
    SetBasePath(m_Folder);
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

ScratchData::~ScratchData()
{
    // Objects go while their manager still exists. The scratch folder is a member, so it is
    // destroyed after this body and outlives both.
    DeleteAllObjects();
    m_Manager.reset();
}

void ScratchData::Restart()
{
    DeleteAllObjects();
    // The explicit reset matters: assignment alone would construct the new manager first, and for
    // a moment two would exist over the same folder.
    m_Manager.reset();
    m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
}

void ScratchData::DeleteAllObjects()
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(Quarn::GameObject::GetClassIDStatic(), &gameObjects);
    for (Object* object : gameObjects)
        DeleteGameObjectAndComponents(*static_cast<Quarn::GameObject*>(object));
    // Gathered only now, because the first pass also deleted components; a list made before it
    // would hold dangling pointers.
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(Object::GetClassIDStatic(), &objects);
    ObjectCreationLock lock;
    for (Object* object : objects)
        DeleteObjectInternal(object);
}

Quarn::GameObject* NewSceneObject(const char* name, Quarn::GameObject* parent)
{
    Quarn::GameObject* gameObject = NewObject<Quarn::GameObject>();
    gameObject->InitializeAfterCreation(name);
    Transform* transform = NewObject<Transform>();
    transform->SetDefaults();
    gameObject->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(TransformOf(*parent), false);
    return gameObject;
}
