#include "Runtime/Misc/ClassRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NotificationManager.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/BaseClasses/TextAsset.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderLayer.h"
#include "Runtime/Camera/RenderLayers/FlareLayer.h"
#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Particles/EllipsoidParticleEmitter.h"
#include "Runtime/Filters/Particles/ParticleAnimator.h"
#include "Runtime/Filters/Particles/ParticleRenderer.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player/PlayerSettings.h"
#include "Runtime/Misc/Player/QualitySettings.h"
#include "Runtime/Misc/Player/ScreenManagerIPhone.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Utilities/StartupSteps.h"

void RegisterAllClasses()
{
    Object::SetMaxClassID(200);
    // Bases (Object, NamedObject, the manager family) enter the registry
    // through their first derived class.
    RegisterObjectClass<EditorExtension>();
    RegisterObjectClass<TextAsset>();
    RegisterObjectClass<Quarn::GameObject>();
    RegisterObjectClass<Quarn::Component>();
    RegisterObjectClass<Transform>();
    RegisterObjectClass<Behaviour>(&Behaviour::InitializeClass, &Behaviour::CleanupClass);
    RegisterObjectClass<NotificationManager>();
    RegisterObjectClass<TagManager>();
    RegisterObjectClass<TimeManager>();
    RegisterObjectClass<DelayedCallManager>();
    RegisterObjectClass<Quarn::Scene>();
    RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
    RegisterObjectClass<Mesh>();
    RegisterObjectClass<MeshFilter>(&MeshFilter::InitializeClass);
    RegisterObjectClass<MeshRenderer>(&MeshRenderer::InitializeClass);
    RegisterObjectClass<SkinnedMeshRenderer>(&SkinnedMeshRenderer::InitializeClass);
    RegisterObjectClass<RenderManager>();
    RegisterObjectClass<Camera>(&Camera::InitializeClass);
    RegisterObjectClass<RenderLayer>();
    RegisterObjectClass<GUILayer>();
    RegisterObjectClass<FlareLayer>();
    RegisterObjectClass<GUIElement>();
    RegisterObjectClass<GUIText>();
    RegisterObjectClass<GUITexture>(nullptr, &GUITexture::CleanupClass);
    // Mesh particle emitters and world particle colliders are built but not
    // registered: no data can hold one.
    RegisterObjectClass<ParticleEmitter>();
    RegisterObjectClass<EllipsoidParticleEmitter>();
    RegisterObjectClass<ParticleAnimator>();
    RegisterObjectClass<ParticleRenderer>();
    // Line renderers are built but not registered: no data can hold one.
    RegisterObjectClass<TrailRenderer>(&TrailRenderer::InitializeClass);
    RegisterObjectClass<BuildSettings>();
    RegisterObjectClass<PlayerSettings>();
    RegisterObjectClass<QualitySettings>();
    RegisterObjectClass<InputManager>();
    RegisterObjectClass<AssetBundle>();
    RegisterObjectClass<ResourceManager>();
    RegisterObjectClass<LightmapSettings>();
    // The render settings make the built-in textures once graphics exist.
    RegisterObjectClass<RenderSettings>(&RenderSettings::InitializeClass, &RenderSettings::CleanupClass);
    RegisterObjectClass<HaloManager>();
    // Skyboxes and flares are built but not registered: no data can hold one.
    RegisterObjectClass<Light>(&Light::InitializeClass);
    RegisterObjectClass<PreloadData>();
    RegisterObjectClass<MonoScript>();
    RegisterObjectClass<MonoBehaviour>(&MonoBehaviour::InitializeClass, &MonoBehaviour::CleanupClass);
    RegisterObjectClass<MonoManager>();
    // Physic materials are built but not registered: no data can hold one.
    RegisterObjectClass<PhysicsManager>(&InitializePhysics, &CleanupPhysics);
    RegisterObjectClass<Rigidbody>(&Rigidbody::InitializeClass);
    RegisterObjectClass<Collider>(&Collider::InitializeClass);
    RegisterObjectClass<BoxCollider>();
    // Sphere, capsule, mesh, raycast and wheel colliders are built but not
    // registered: no data can hold one and primitives other than the cube
    // get no collider.
    RegisterObjectClass<CharacterController>();
    RegisterObjectClass<ConstantForce>();
    // Of the joint kinds only the hinge is registered.
    RegisterObjectClass<Joint>();
    RegisterObjectClass<HingeJoint>();
    RegisterObjectClass<AnimationClip>();
    RegisterObjectClass<Animation>();
    RegisterObjectClass<AnimationManager>();
    RegisterObjectClass<AudioManager>();
    RegisterObjectClass<AudioClip>();
    RegisterObjectClass<AudioSource>(&AudioSource::InitializeClass);
    RegisterObjectClass<AudioListener>(&AudioListener::InitializeClass);
    RegisterObjectClass<Texture2D>();
    RegisterObjectClass<Cubemap>();
    RegisterObjectClass<RenderTexture>();
    RegisterObjectClass<Shader>();
    RegisterObjectClass<Quarn::Material>();
    RegisterObjectClass<ScriptMapper>();
    RegisterObjectClass<Font>();
    RegisterObjectClass<TextMesh>(&TextMesh::InitializeClass);
    RegisterObjectClass<NetworkManager>();
    RegisterObjectClass<MasterServerInterface>();
    RegisterObjectClass<NetworkView>();
}

// ---- Engine initialisation and clean-up ----

bool InitializeEngine()
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    Quarn::GameObject::InitializeMessageIdentifiers();
    InitManagerTableClassIDs(GetManagerTable());
    TagManager::RegisterDefaultTagsAndLayers();
    RenderBufferManager::Initialize();
    InitializeGUIManager();
    // The player's start-up globals made it before main; a program without
    // them (a tool, a test) gets it here.
    CreateScreenManager();
    return true;
}

namespace
{
// Once per engine start: CleanupEngine undoes its parts (the classes' clean-up,
// the default shader) and then every start-up step's mark.
bool gEngineGraphicsInitialized = false;
} // namespace

bool InitializeEngineGraphics()
{
    if (!BeginStartupStep(gEngineGraphicsInitialized))
        return true;
    InitializeGlobalShaderProperties();
    Object::CallPostInitializeClasses();
    Quarn::GameObject::InitializeMessageHandlers();
    InitializeBuiltinResourceManager();
    Shader::GetDefault();
    return true;
}

void CleanupEngine()
{
    TextMeshGenerator2::Clear();
    DestroyAllObjects();
    CleanupMessageIdentifiers();
    Object::CleanupAllClasses();
    Shader::CleanupDefaultShader();
    RenderBufferManager::Cleanup();
    CleanupGUIManager();
    DestroyScreenManager();
    // What is left standing (the graphics start-up's mark, a test's class
    // set-up) goes with this start.
    UndoStartupSteps();
}
