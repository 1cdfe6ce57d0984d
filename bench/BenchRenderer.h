#pragma once

// A renderer whose bounds are what the benchmark stores, for measuring the
// culling walk without any drawing. It defines the class: one source of a
// benchmark includes it.

#include "Runtime/BaseClasses/ObjectDefines.h"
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
