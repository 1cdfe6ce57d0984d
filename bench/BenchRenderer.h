#pragma once

// A renderer whose bounds are what the benchmark stores, for measuring the
// culling walk without any drawing, and the scene it is culled in. It defines
// the class: one source of a benchmark includes it.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/Tests/ObjectTestUtility.h"
#include "Runtime/Camera/Renderer.h"

class BenchRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(BenchRenderer, Renderer, 199)
public:
    BenchRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Super(kRendererLine, allocator, mode) {}
    void Render(int, const ChannelBindings&) override {}
    void GetLocalAABB(AABB& result) override { result = m_World; }
    void GetWorldAABB(AABB& result) override { result = m_World; }
    AABB m_World;
};

IMPLEMENT_OBJECT_CLASS(BenchRenderer)

// Registers the classes of a culling benchmark and makes the scene manager;
// once per benchmark process.
inline Quarn::Scene* MakeBenchScene()
{
    SetUpTestClasses([] {
        RegisterObjectClass<EditorExtension>();
        RegisterObjectClass<Quarn::GameObject>();
        RegisterObjectClass<Quarn::Component>();
        RegisterObjectClass<Quarn::Scene>();
        RegisterObjectClass<Renderer>(&Renderer::InitializeClass);
        RegisterObjectClass<BenchRenderer>();
    }, kSetUpMessages | kSetUpManagerTable);
    Quarn::Scene* scene = static_cast<Quarn::Scene*>(Object::Produce(Quarn::Scene::GetClassIDStatic()));
    GetManagerTable().managers[kSceneManager] = scene;
    return scene;
}
