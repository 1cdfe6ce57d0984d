#pragma once

// What the shader and material tests share, and the graphics tests that draw
// with materials: the shader classes in the class registry, shaders made from
// source text, source files of the tree, and the built-in resources of the
// data folder that the build writes from Content/Builtin.

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Tests/ScopedRenderManager.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline void RegisterShaderTestClasses()
{
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Cubemap>();
    RegisterObjectClass<RenderTexture>();
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
    // The default resources hold the default font: a file reads only when it knows every class in it.
    RegisterObjectClass<Font>();
    // ... and the default GUI skin, a script object.
    RegisterObjectClass<TextAsset>();
    RegisterObjectClass<MonoScript>();
    RegisterObjectClass<MonoBehaviour>();
    // ... and the meshes of the primitive game objects.
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<ScriptMapper>();
    RegisterObjectClass<RenderManager>();
}

// The registry with the shader and texture classes and the manager table's
// class IDs, once per test program.
inline void SetUpShaderTestClasses()
{
    static bool done = false;
    SetUpTestClassesOnce(done, &RegisterShaderTestClasses, kSetUpManagerTable);
}

// A shader name map in its table slot while it lives.
class ScopedScriptMapper
{
public:
    ScopedScriptMapper() : m_Mapper(NewObject<ScriptMapper>())
    {
        m_ID = m_Mapper->GetInstanceID();
        GetManagerTable().managers[kScriptMapperManager] = m_Mapper;
    }
    ~ScopedScriptMapper()
    {
        if (Object* mapper = Object::IDToPointer(m_ID))
            DeleteObjectLowLevel(mapper);
    }
    ScopedScriptMapper(const ScopedScriptMapper&) = delete;
    ScopedScriptMapper& operator=(const ScopedScriptMapper&) = delete;

    ScriptMapper& operator*() const { return *m_Mapper; }
    ScriptMapper* operator->() const { return m_Mapper; }
    // Lists shader under its parsed name.
    void Add(Shader* shader) { m_Mapper->GetShaders().Add(shader, shader->GetName()); }

private:
    ScriptMapper* m_Mapper;
    int m_ID = 0;
};

// A run-time shader with defaults, given source (parsed at once). The caller
// deletes it (DeleteObjectLowLevel).
inline Shader* NewShader(const std::string& source)
{
    Shader* shader = NewObject<Shader>();
    shader->SetDefaults();
    shader->SetScript(source);
    return shader;
}

// The text of a file of the source tree ("Content/Builtin/Normal-Diffuse.shader");
// empty when it cannot be read.
inline std::string ReadSourceTreeFile(const std::string& path)
{
    std::ifstream file(std::string(QUARN_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The built-in resources of the built data folder, found the way the player
// finds them, under a persistent manager of its own when there is none.
// Going, it destroys every material and the resources it loaded.
class BuiltinResourcesFromData
{
public:
    BuiltinResourcesFromData()
    {
        if (GetPersistentManagerPtr() == nullptr)
            m_Manager = std::make_unique<PathNamePersistentManager>(0, 2);
        GetPersistentManager().SetPathRemap(kResourcesLibraryPath, QUARN_DATA_DIR "/quarn default resources");
        InitializeBuiltinResourceManager();
    }
    ~BuiltinResourcesFromData()
    {
        std::vector<Object*> materials;
        Object::FindAllDerivedObjects(Quarn::Material::GetClassIDStatic(), &materials);
        for (Object* material : materials)
            DeleteObjectLowLevel(material);
        for (const BuiltinResourceManager::Resource& resource : GetBuiltinResourceManager().GetResources())
        {
            if (Object* object = Object::IDToPointer(resource.instanceID))
                DeleteObjectLowLevel(object);
        }
        m_Manager.reset();
    }
    BuiltinResourcesFromData(const BuiltinResourcesFromData&) = delete;
    BuiltinResourcesFromData& operator=(const BuiltinResourcesFromData&) = delete;

private:
    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
