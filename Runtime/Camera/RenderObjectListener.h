#pragma once

// What the render manager calls, after each camera has rendered its scene,
// on what joined its "OnRenderObject" list: the script behaviours whose
// script has that method. The listener keeps its own list node, joins with
// RenderManager::GetOnRenderObjectList().push_back and leaves by unlinking
// the node (also when it is destroyed). Main thread.

class RenderObjectListener
{
public:
    // Calls may add or remove listeners, this one too.
    virtual void CallRenderObject() = 0;

protected:
    ~RenderObjectListener() = default;
};
