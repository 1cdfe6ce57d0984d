#pragma once

// Finding assets by name instead of by reference.
//
// ResourceManager: the global manager (table slot kResourceManager) that the
// game's data carries; its container maps resource paths to assets so that
// scripts can load an asset by path at run time.
//
// BuiltinResourceManager: the engine's own table of the assets in the default
// resources file (default shaders, primitive meshes, the default font and GUI
// skin, a few scripts), found by file name and class.
//
// Both hold references only; an asset loads through the persistent manager
// when a reference is followed. Main thread.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager, 147)
public:
    // Resource path -> asset. Keys are kept as stored (expected in lower
    // case); equal keys keep the order they were read in.
    typedef std::multimap<std::string, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    ResourceManager(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Listing an asset here does not keep it loaded: the unused-asset
    // collection does not follow these references.
    bool SkipsReferenceWalk() const override { return true; }

    // The entries whose key equals the lower-cased path (compared exactly, so
    // a stored key with capitals is never found), in container order. The
    // caller dereferences them and skips those that do not load.
    Range GetPathRange(const std::string& path) const;

    const Container& GetContainer() const { return m_Container; }
    Container& GetContainerInternal() { return m_Container; }

protected:
    ~ResourceManager() override = default;

private:
    Container m_Container;
};

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
}

// The manager in its table slot, or null while there is none.
ResourceManager* GetResourceManager();

// ---- Built-in resources ----

class BuiltinResourceManager
{
public:
    struct Resource
    {
        // The file name the asset had when the resources were made ("Arial.ttf");
        // case-sensitive.
        std::string name;
        // -1 when the class name was not registered.
        int classID;
        // The object's local ID in the default resources file.
        int localID;
        int instanceID;
    };

    BuiltinResourceManager() = default;

    // Registers the engine's built-in table (112 rows) in its fixed order,
    // which gives the assets persistent instance IDs in that order, then sorts
    // the table for lookups. After the first global managers were preloaded
    // and before the rest are loaded, with the persistent manager in place;
    // a later call starts the table over.
    void InitializeResources();
    bool IsInitialized() const { return m_Initialized; }

    // Adds an entry for object localID of the resources file, of the class
    // registered as className. Tables are sorted by InitializeResources; an
    // entry added later must be followed by SortResources.
    void RegisterResource(int localID, const char* name, const char* className);
    // The same for a shader; the display name is not kept.
    void RegisterShader(int localID, const char* name, const char* displayName);
    // By name (byte order), then class ID.
    void SortResources();

    // The asset named name of class classID, loaded from the resources file
    // when needed. Null without a message before InitializeResources and for
    // a (class, name) the table lacks (names compare exactly). A known entry
    // whose object cannot be loaded or is of another class logs "The resource
    // <name> could not be loaded from the resource file!" and gives null.
    Object* GetResource(int classID, const std::string& name);

    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const std::string& GetResourcePath() const { return m_ResourcePath; }

private:
    std::vector<Resource> m_Resources;
    std::string m_ResourcePath;
    bool m_Initialized = false;
};

// The local ID of the built-in table's row for the resource name of the
// class registered as className in the default resources file; 0 when the
// table has no such row. For the data-building tool, which writes the file.
int GetBuiltinResourceLocalID(const std::string& name, const std::string& className);

// The engine's one instance; lives until the process ends.
BuiltinResourceManager& GetBuiltinResourceManager();
// InitializeResources on the engine's instance: once, at graphics start-up.
void InitializeBuiltinResourceManager();

// The built-in asset of class T named name (Shader, Material, Mesh, Font,
// MonoBehaviour, MonoScript, ...), or null.
template<class T>
T* GetBuiltinResource(const std::string& name)
{
    return static_cast<T*>(GetBuiltinResourceManager().GetResource(T::GetClassIDStatic(), name));
}
