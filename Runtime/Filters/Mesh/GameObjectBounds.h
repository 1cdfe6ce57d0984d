#pragma once

// The bounds of a game object as its renderer or its mesh give them, for the
// defaults of colliders and joints and for the scripting API. Main thread:
// they read components and may load the mesh.

#include "Runtime/Math/AABB.h"

namespace Quarn
{
class GameObject;
}

// The bounds in the game object's own space: those of its first renderer when
// that renderer is visible and the game object active, else those of its mesh
// filter's mesh. False, with centre and extent zero, when neither gives any.
bool CalculateLocalAABB(Quarn::GameObject& gameObject, AABB* result);

// The bounds in world space: the visible renderer's world bounds, else the
// mesh's bounds carried by the transform's local-to-world matrix. False, with
// centre and extent zero, when neither gives any.
bool CalculateWorldAABB(Quarn::GameObject& gameObject, AABB* result);
// The same without the flag.
AABB CalculateWorldAABB(Quarn::GameObject& gameObject);
