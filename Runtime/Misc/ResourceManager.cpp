/*
 * Finds assets by name in two separate tables. ResourceManager answers path queries from its
 * stored multimap. BuiltinResourceManager builds its table from the fixed rows below:
 * InitializeResources registers each row, which fetches an instance ID from the persistent
 * manager, then sorts by name and class so that GetResource can search by halves and resolve the
 * ID to an object. Lookups are right only while the table is sorted, so a late registration needs
 * another sort. GetBuiltinResourceLocalID reads the fixed rows directly and needs none of this
 * set-up.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(ResourceManager)

ResourceManager::Range ResourceManager::GetPathRange(const std::string& path) const
{
    // Only the query is lower-cased, so "Textures/Wood" looks for the key "textures/wood". With no
    // match both iterators are equal, which callers see as an empty range.
    return m_Container.equal_range(ToLower(path));
}

ResourceManager* GetResourceManager()
{
    // A null from the table passes through the cast unchanged, so callers have to test the result.
    return static_cast<ResourceManager*>(GetManagerFromTableOrNull(kResourceManager));
}

// ---- Built-in resources ----

namespace
{
// The path the built-in resources are known by; the same file as
// kResourcesLibraryPath, since path lookups ignore case.
const char* const kBuiltinResourcePath = "Library/quarn default resources";

// A name alone does not identify a row: "Arial.ttf" appears as Material, Font and Texture2D with
// three local IDs. Name and class together do.
struct BuiltinRow
{
    int localID;
    const char* name;
    // Kept as text and turned into a class ID only at registration, so the rows do not depend on
    // classes being registered first.
    const char* className;
};

// In registration order, which is the order of their instance IDs.
const BuiltinRow kBuiltinRows[] = {
    { 6, "Normal-VertexLit.shader", "Shader" },
    { 1, "Normal-DiffuseFast.shader", "Shader" },
    { 7, "Normal-Diffuse.shader", "Shader" },
    { 2, "Normal-Bumped.shader", "Shader" },
    { 3, "Normal-Glossy.shader", "Shader" },
    { 4, "Normal-BumpSpec.shader", "Shader" },
    { 5, "Normal-DiffuseDetail.shader", "Shader" },
    { 14, "Illumin-VertexLit.shader", "Shader" },
    { 10, "Illumin-Diffuse.shader", "Shader" },
    { 11, "Illumin-Bumped.shader", "Shader" },
    { 12, "Illumin-Glossy.shader", "Shader" },
    { 13, "Illumin-BumpSpec.shader", "Shader" },
    { 24, "Reflect-VertexLit.shader", "Shader" },
    { 25, "Reflect-BumpNolight.shader", "Shader" },
    { 20, "Reflect-Diffuse.shader", "Shader" },
    { 21, "Reflect-Bumped.shader", "Shader" },
    { 26, "Reflect-BumpVertexLit.shader", "Shader" },
    { 22, "Reflect-Glossy.shader", "Shader" },
    { 23, "Reflect-BumpSpec.shader", "Shader" },
    { 34, "Alpha-VertexLit.shader", "Shader" },
    { 30, "Alpha-Diffuse.shader", "Shader" },
    { 31, "Alpha-Bumped.shader", "Shader" },
    { 32, "Alpha-Glossy.shader", "Shader" },
    { 33, "Alpha-BumpSpec.shader", "Shader" },
    { 50, "AlphaTest-VertexLit.shader", "Shader" },
    { 51, "AlphaTest-Diffuse.shader", "Shader" },
    { 52, "AlphaTest-Bumped.shader", "Shader" },
    { 53, "AlphaTest-Glossy.shader", "Shader" },
    { 54, "AlphaTest-BumpSpec.shader", "Shader" },
    { 8, "Normal-Parallax.shader", "Shader" },
    { 9, "Normal-ParallaxSpec.shader", "Shader" },
    { 15, "Illumin-Parallax.shader", "Shader" },
    { 16, "Illumin-ParallaxSpec.shader", "Shader" },
    { 27, "Reflect-Parallax.shader", "Shader" },
    { 28, "Reflect-ParallaxSpec.shader", "Shader" },
    { 35, "Alpha-Parallax.shader", "Shader" },
    { 36, "Alpha-ParallaxSpec.shader", "Shader" },
    { 60, "Shadow-ScreenBlur.shader", "Shader" },
    { 61, "Camera-DepthTexture.shader", "Shader" },
    { 62, "Camera-DepthNormalTexture.shader", "Shader" },
    { 63, "Internal-PrePassLighting.shader", "Shader" },
    { 64, "Internal-PrePassCollectShadows.shader", "Shader" },
    { 65, "Internal-CombineDepthNormals.shader", "Shader" },
    { 66, "Internal-BlitCopy.shader", "Shader" },
    { 100, "Decal.shader", "Shader" },
    { 101, "Flare.shader", "Shader" },
    { 102, "Internal-Flare.shader", "Shader" },
    { 103, "skybox cubed.shader", "Shader" },
    { 104, "skybox.shader", "Shader" },
    { 105, "Internal-Halo.shader", "Shader" },
    { 200, "Particle Add.shader", "Shader" },
    { 201, "Particle AddMultiply.shader", "Shader" },
    { 202, "Particle AddSmooth.shader", "Shader" },
    { 203, "Particle Alpha Blend.shader", "Shader" },
    { 205, "Particle Multiply.shader", "Shader" },
    { 206, "Particle MultiplyDouble.shader", "Shader" },
    { 207, "Particle Premultiply Blend.shader", "Shader" },
    { 208, "Particle VertexLit Blended.shader", "Shader" },
    { 10001, "Soft.psd", "Texture2D" },
    { 9000, "Internal-GUITextureClip.shader", "Shader" },
    { 9001, "Internal-GUITextureClipText.shader", "Shader" },
    { 9002, "Internal-GUITexture.shader", "Shader" },
    { 9003, "Internal-GUITextureBlit.shader", "Shader" },
    { 10100, "Arial.ttf", "Material" },
    { 10101, "Font.shader", "Shader" },
    { 10102, "Arial.ttf", "Font" },
    { 10103, "Arial.ttf", "Texture2D" },
    { 10202, "Cube.fbx", "Mesh" },
    { 10206, "New-Cylinder.fbx", "Mesh" },
    { 10207, "New-Sphere.fbx", "Mesh" },
    { 10208, "New-Capsule.fbx", "Mesh" },
    { 10209, "New-Plane.fbx", "Mesh" },
    { 10200, "Sphere.fbx", "Mesh" },
    { 10203, "Cylinder.fbx", "Mesh" },
    { 10204, "Plane.fbx", "Mesh" },
    { 10205, "Capsule.fbx", "Mesh" },
    { 10300, "Default-Particle.psd", "Texture2D" },
    { 10301, "Default-Particle.mat", "Material" },
    { 10302, "Default-Diffuse.mat", "Material" },
    { 10401, "EscToExit_back.png", "Texture2D" },
    { 10402, "EscToExit_text.png", "Texture2D" },
    { 11000, "GameSkin/GameSkin.guiskin", "MonoBehaviour" },
    { 11001, "GameSkin/box.png", "Texture2D" },
    { 11002, "GameSkin/button active.png", "Texture2D" },
    { 11003, "GameSkin/button hover.png", "Texture2D" },
    { 11004, "GameSkin/button on hover.png", "Texture2D" },
    { 11005, "GameSkin/button on.png", "Texture2D" },
    { 11006, "GameSkin/button.png", "Texture2D" },
    { 11007, "GameSkin/horizontal scrollbar thumb.png", "Texture2D" },
    { 11008, "GameSkin/horizontal scrollbar.png", "Texture2D" },
    { 11009, "GameSkin/horizontalslider.png", "Texture2D" },
    { 11010, "GameSkin/slider thumb active.png", "Texture2D" },
    { 11011, "GameSkin/slider thumb.png", "Texture2D" },
    { 11012, "GameSkin/slidert humb hover.png", "Texture2D" },
    { 11013, "GameSkin/toggle active.png", "Texture2D" },
    { 11014, "GameSkin/toggle hover.png", "Texture2D" },
    { 11015, "GameSkin/toggle on hover.png", "Texture2D" },
    { 11016, "GameSkin/toggle on.png", "Texture2D" },
    { 11017, "GameSkin/toggle on active.png", "Texture2D" },
    { 11018, "GameSkin/toggle.png", "Texture2D" },
    { 11019, "GameSkin/vertical scrollbar thumb.png", "Texture2D" },
    { 11020, "GameSkin/vertical scrollbar.png", "Texture2D" },
    { 11021, "GameSkin/verticalslider.png", "Texture2D" },
    { 11022, "GameSkin/window on.png", "Texture2D" },
    { 11023, "GameSkin/window.png", "Texture2D" },
    { 11024, "GameSkin/textfield.png", "Texture2D" },
    { 11025, "GameSkin/textfield on.png", "Texture2D" },
    { 11026, "GameSkin/textfield hover.png", "Texture2D" },
    { 12000, "Terrain", "MonoScript" },
    { 12001, "GUISkin", "MonoScript" },
    { 13003, "GraphBehaviour", "MonoScript" },
    { 13004, "TriggerDummy", "MonoScript" },
};

// The one ordering shared by SortResources and GetResource; if the two differed, the search would
// miss entries. Bytes decide, so "Normal-Diffuse.shader" comes before "Normal-DiffuseFast.shader"
// because '.' is less than 'F'. The class ID counts only when the names are equal.
bool ResourceLess(const BuiltinResourceManager::Resource& a, const char* name, int classID)
{
    const int order = std::strcmp(a.name.c_str(), name);
    return order < 0 || (order == 0 && a.classID < classID);
}

// Usable before InitializeResources runs: lookups give null while m_Initialized is false.
BuiltinResourceManager gBuiltinResourceManager;
} // namespace

void BuiltinResourceManager::InitializeResources()
{
    // Set before the loop, because RegisterResource derives every instance ID from this path
    // together with the local ID.
    m_ResourcePath = kBuiltinResourcePath;
    m_Initialized = true;
    // Again with another persistent manager (an engine started anew in the
    // same process), the table takes that manager's instance IDs.
    m_Resources.clear();
    // Room for all rows at once, so the registrations below do not reallocate the table. Entries
    // added by hand before this call are gone after the clear and must be registered again.
    m_Resources.reserve(std::size(kBuiltinRows));
    for (const BuiltinRow& row : kBuiltinRows)
        RegisterResource(row.localID, row.name, row.className);
    // Sorting comes last: the IDs were handed out in row order, and moving the entries afterwards
    // does not change them.
    SortResources();
}

void BuiltinResourceManager::RegisterResource(int localID, const char* name, const char* className)
{
    // Lets an entry be registered before InitializeResources has set the path.
    if (m_ResourcePath.empty())
        m_ResourcePath = kBuiltinResourcePath;
    PersistentManager* manager = GetPersistentManagerPtr();
    Resource resource;
    resource.name = name;
    // An unregistered class name gives -1 and the entry is still added, so a search for the real
    // class ID does not find it.
    resource.classID = Object::StringToClassID(className);
    resource.localID = localID;
    // Without a persistent manager there is no file to load it from: the
    // entry is known but never loads.
    resource.instanceID = manager != nullptr ? manager->InstanceIDFromPathAndLocalID(m_ResourcePath, localID) : 0;
    // Appended at the end, which breaks the sorted order until SortResources runs.
    m_Resources.push_back(std::move(resource));
}

void BuiltinResourceManager::RegisterShader(int localID, const char* name, const char* displayName)
{
    (void)displayName;
    // Follows the same path as other entries, so a shader added late needs SortResources too.
    RegisterResource(localID, name, "Shader");
}

void BuiltinResourceManager::SortResources()
{
    // Stable, so entries with equal name and class keep their registration order. The search then
    // lands on the first one registered, and a later duplicate does not replace it.
    std::stable_sort(m_Resources.begin(), m_Resources.end(),
                     [](const Resource& a, const Resource& b) { return ResourceLess(a, b.name.c_str(), b.classID); });
}

Object* BuiltinResourceManager::GetResource(int classID, const std::string& name)
{
    if (!m_Initialized)
        return nullptr;
    // Gives the first entry not less than the wanted name and class, which may be a different
    // entry or the end.
    auto found = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
                                  [classID](const Resource& entry, const std::string& key) { return ResourceLess(entry, key.c_str(), classID); });
    // Both parts must match exactly. Asking for "Cube.fbx" as a Texture2D lands on the Mesh entry
    // or on the next name, and either way gives null. Asking for a base class of the stored one
    // finds nothing either.
    if (found == m_Resources.end() || found->classID != classID || found->name != name)
        return nullptr;

    Object* object = ResolveInstanceID(found->instanceID);
    // GetBuiltinResource casts the result to its type without a check of its own, so an object of
    // an unrelated class must not get through here.
    if (object != nullptr && object->IsDerivedFrom(classID))
        return object;
    ErrorString("The resource " + name + " could not be loaded from the resource file!");
    return nullptr;
}

int GetBuiltinResourceLocalID(const std::string& name, const std::string& className)
{
    // A plain scan that compares the class as text, so it works without a persistent manager or
    // registered classes. "Arial.ttf" with "Font" gives 10102, with "Texture2D" 10103. Entries
    // added through RegisterResource are not seen here.
    for (const BuiltinRow& row : kBuiltinRows)
    {
        if (name == row.name && className == row.className)
            return row.localID;
    }
    // No row uses local ID 0, so it cannot be mistaken for a match.
    return 0;
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    return gBuiltinResourceManager;
}

void InitializeBuiltinResourceManager()
{
    // The persistent manager should exist by now; otherwise every entry gets instance ID 0, and a
    // repeated call is needed to give the table real ones.
    gBuiltinResourceManager.InitializeResources();
}
