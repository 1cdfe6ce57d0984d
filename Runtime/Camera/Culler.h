#pragma once

// The culler's per-renderer record and its life cycle, as far as the scene
// uses them: the culler attaches a record to a renderer's scene node when a
// camera first meets the renderer and releases it when the renderer leaves
// the scene or has gone unused. Main thread.

#include "Runtime/Serialize/SerializeTypes.h"

struct SceneNode;

// Bits of RendererCullInfo::m_Flags.
enum RendererCullInfoFlags
{
    // The renderer is leaving the scene: releasing the record tells it nothing.
    kCullInfoDead = 2,
    kCullInfoMatrixDirty = 4,
    kCullInfoBoundsDirty = 8,
};

struct RendererCullInfo
{
    UInt32 m_Flags = 0;
    // The frame in which a camera last used the record (wraps at 16 bits).
    UInt16 m_LastUsedFrame = 0;
};

class Culler
{
public:
    // A fresh record from the pool, attached to node and marked as used in
    // frame. The node must have none.
    static RendererCullInfo& AttachCullInfo(SceneNode& node, UInt16 frame);
    // Detaches the node's record, nulls the node's pointer and returns the
    // record to the pool; unless the record is marked dead the renderer is
    // first told that it became invisible. Nothing for a node without one.
    static void ReleaseCullInfo(SceneNode& node);
};
