#pragma once

// The engine classes the asset tests need, registered once per process the way
// the engine's start-up does, and small test classes under IDs of their own.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "cmake/ScratchFolder.h"

#include <memory>
#include <string>
#include <vector>

// Stand-ins, under the real names and class IDs, for asset classes of other
// subsystems that the tests look up by class; plain named assets.
namespace AssetStandIn
{
#define QUARN_ASSET_STAND_IN(Name, ID)                                                      \
    class Name : public NamedObject                                                         \
    {                                                                                       \
        DECLARE_OBJECT_CLASS(Name, NamedObject, ID)                                         \
    public:                                                                                 \
        Name(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {} \
                                                                                            \
    protected:                                                                              \
        ~Name() override = default;                                                         \
    };

QUARN_ASSET_STAND_IN(Material, 21)
QUARN_ASSET_STAND_IN(Shader, 48)
QUARN_ASSET_STAND_IN(Font, 128)
#undef QUARN_ASSET_STAND_IN
} // namespace AssetStandIn

// Registers the classes, numbers the messages, fills the manager table's class
// IDs and builds the message handlers. Once per process.
void EnsureAssetTestsInitialized();


// The names of the type tree's top-level fields, in transfer order.
std::vector<std::string> FieldNames(Object& object);

// Classes of the unloading and cloning tests. Every awake goes into one log
// ("Rigidbody Awake 4"); 54 and 114 stand in for the rigid body and the script
// behaviour, which the awake order puts first and last.
std::vector<std::string>& AwakeLog();
std::vector<std::string> TakeAwakeLog();

namespace AssetTest
{
// An asset whose references the unused-asset collection does not walk, as
// with every texture.
class TestTexture : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestTexture, NamedObject, 190)
public:
    TestTexture(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    bool SkipsReferenceWalk() const override { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Never followed by the collection.
    PPtr<Object> m_Link;

protected:
    ~TestTexture() override = default;
};

class TestMaterial : public NamedObject
{
    DECLARE_OBJECT_CLASS(TestMaterial, NamedObject, 191)
public:
    TestMaterial(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    PPtr<Object> m_Texture;

protected:
    ~TestMaterial() override = default;
};

// A component with one reference of each remapping kind and a value.
class TestRenderer : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(TestRenderer, Quarn::Component, 192)
public:
    TestRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void Awake(int mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<Object> m_Material;
    // A reference that a clone keeps only when it points inside the clone.
    PPtr<Object> m_ClearIfOutside;
    // Dropped by a clone.
    PPtr<Object> m_MayDrop;
    // Never redirected by a clone.
    PPtr<Object> m_DontRemap;
    int m_Value = 0;

protected:
    ~TestRenderer() override = default;
};

class Rigidbody : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(Rigidbody, Quarn::Component, 54)
public:
    Rigidbody(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void Awake(int mode) override;

protected:
    ~Rigidbody() override = default;
};

// A script behaviour with one serialized reference.
class MonoBehaviour : public Quarn::Component
{
    DECLARE_OBJECT_CLASS(MonoBehaviour, Quarn::Component, 114)
public:
    MonoBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void Awake(int mode) override;
    bool IsScriptBehaviour() const override { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    PPtr<Object> m_Field;
    int m_Value = 0;

protected:
    ~MonoBehaviour() override = default;
};
} // namespace AssetTest

// A run-time game object named name, active, with a Transform made a child of
// parent (keeping local values) when given, and awoken.
Quarn::GameObject* NewSceneObject(const char* name, Quarn::GameObject* parent = nullptr);
// Produces a component of T and attaches it.
template<class T>
T* AddTestComponent(Quarn::GameObject& gameObject)
{
    T* component = NewObject<T>();
    gameObject.AddComponentInternal(component);
    return component;
}

// A scratch data folder (the base path) with a persistent manager over it.
// Destroying it deletes every live object, then the manager and the folder.
class ScratchData
{
public:
    ScratchData();
    ~ScratchData();
    ScratchData(const ScratchData&) = delete;
    ScratchData& operator=(const ScratchData&) = delete;

    PersistentManager& Manager() { return *m_Manager; }
    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    // Deletes every live object, then starts a fresh manager over the same
    // folder: a player that has just started over the data written so far.
    void Restart();

    // Every game object with its components, then every other object; none
    // is destroyed in its file.
    static void DeleteAllObjects();

private:
    ScratchFolder m_Scratch { "assets" };
    std::string m_Folder;
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};

// A named asset of class T made at run time.
template<class T>
T* NewNamedAsset(const char* name)
{
    T* asset = NewObject<T>();
    asset->SetName(name);
    return asset;
}
