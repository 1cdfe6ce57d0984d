// Internal calls of the managed Camera, Light, Renderer, TrailRenderer,
// ParticleEmitter and Gizmos classes.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/TrailRenderer.h"
#include "Runtime/Filters/Mesh/GameObjectBounds.h"
#include "Runtime/Filters/Particles/ParticleEmitter.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"

#include <mono/metadata/appdomain.h>

// ---- Camera ----

float Camera_get_fieldOfView(MonoObject* self)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr ? camera->GetFov() : 0.0f;
}

float Camera_get_nearClipPlane(MonoObject* self)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr ? camera->GetNear() : 0.0f;
}

float Camera_get_farClipPlane(MonoObject* self)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr ? camera->GetFar() : 0.0f;
}

ScriptingBool Camera_get_orthographic(MonoObject* self)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr && camera->GetOrthographic();
}

void Camera_set_orthographic(MonoObject* self, ScriptingBool value)
{
    if (Camera* camera = ScriptObjectToNative<Camera>(self))
        camera->SetOrthographic(value != 0);
}

void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f& value)
{
    if (Camera* camera = ScriptObjectToNative<Camera>(self))
        camera->SetProjectionMatrix(value);
}

// The position is mapped by the native camera, and ScreenToWorldPoint is the call for the way
// back. Without a camera both return a default-constructed vector, which a caller cannot tell from
// a real result.
Vector3f Camera_INTERNAL_CALL_WorldToScreenPoint(MonoObject* self, const Vector3f& position)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr ? camera->WorldToScreenPoint(position) : Vector3f();
}

Vector3f Camera_INTERNAL_CALL_ScreenToWorldPoint(MonoObject* self, const Vector3f& position)
{
    Camera* camera = ScriptObjectToNative<Camera>(self);
    return camera != nullptr ? camera->ScreenToWorldPoint(position) : Vector3f();
}

// Searches on each call and stores nothing, so the answer follows cameras as they come and go.
MonoObject* Camera_get_main()
{
    return ObjectToScriptObject(FindMainCamera());
}

// ---- Renderer ----

ScriptingBool Renderer_get_enabled(MonoObject* self)
{
    Renderer* renderer = ScriptObjectToNative<Renderer>(self);
    return renderer != nullptr && renderer->GetEnabled();
}

void Renderer_set_enabled(MonoObject* self, ScriptingBool value)
{
    if (Renderer* renderer = ScriptObjectToNative<Renderer>(self))
        renderer->SetEnabled(value != 0);
}

// Goes through GetMaterialInstance, while the shared getter resolves the reference stored in slot
// 0. The two can therefore return different materials, and changes made through this one are meant
// for this renderer alone.
MonoObject* Renderer_get_material(MonoObject* self)
{
    Renderer* renderer = ScriptObjectToNative<Renderer>(self);
    return renderer != nullptr ? ObjectToScriptObject(renderer->GetMaterialInstance(0, false)) : nullptr;
}

// Both setters store the reference as it comes, never a copy.
void Renderer_set_material(MonoObject* self, MonoObject* value)
{
    if (Renderer* renderer = ScriptObjectToNative<Renderer>(self))
    {
        // Makes sure slot 0 exists before it is written. The count is only ever raised: 0 becomes
        // 1, while 3 stays 3 and the other slots keep their materials.
        renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), 1));
        renderer->SetMaterial(ScriptObjectToPPtr<Quarn::Material>(value), 0);
    }
}

// Returns null for a renderer with no slots, because reading slot 0 would then be out of range.
MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    Renderer* renderer = ScriptObjectToNative<Renderer>(self);
    if (renderer == nullptr || renderer->GetMaterialCount() == 0)
        return nullptr;
    return ObjectToScriptObject(renderer->GetMaterial(0).Resolve());
}

// Shares the setter above, so assigning through either property has the same effect; only the
// getters differ.
void Renderer_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    Renderer_set_material(self, value);
}

// Builds a new array on each call, one element per slot, so writing to the returned array does not
// change the renderer. A renderer with no slots gives an empty array, and null is returned only
// when there is no renderer.
MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer* renderer = ScriptObjectToNative<Renderer>(self);
    if (renderer == nullptr)
        return nullptr;
    // Read once and used for both the array size and the loop, so the two cannot disagree.
    const int count = renderer->GetMaterialCount();
    MonoArray* array = mono_array_new(mono_domain_get(), GetMonoManager().ClassIDToScriptClass(Quarn::Material::GetClassIDStatic()), count);
    // Slot i fills element i, using the same instance call as the single material getter, so
    // element 0 matches what that property returns.
    for (int i = 0; i < count; ++i)
        mono_array_setref(array, i, ObjectToScriptObject(renderer->GetMaterialInstance(i, false)));
    return array;
}

// The box is worked out for the whole game object, not for this renderer's own geometry, and it is
// recalculated on every read. A renderer without a game object gives a default-constructed box.
AABB Renderer_get_bounds(MonoObject* self)
{
    Renderer* renderer = ScriptObjectToNative<Renderer>(self);
    Quarn::GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? CalculateWorldAABB(*gameObject) : AABB();
}

// ---- TrailRenderer ----

void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf& value)
{
    if (Light* light = ScriptObjectToNative<Light>(self))
        value = light->GetColor();
}

void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf& value)
{
    if (Light* light = ScriptObjectToNative<Light>(self))
        light->SetColor(value);
}

float TrailRenderer_get_startWidth(MonoObject* self)
{
    TrailRenderer* trail = ScriptObjectToNative<TrailRenderer>(self);
    return trail != nullptr ? trail->GetStartWidth() : 0.0f;
}

// The width is passed on as given, with no range check here; any limit has to come from the native
// trail.
void TrailRenderer_set_startWidth(MonoObject* self, float value)
{
    if (TrailRenderer* trail = ScriptObjectToNative<TrailRenderer>(self))
        trail->SetStartWidth(value);
}

float TrailRenderer_get_endWidth(MonoObject* self)
{
    TrailRenderer* trail = ScriptObjectToNative<TrailRenderer>(self);
    return trail != nullptr ? trail->GetEndWidth() : 0.0f;
}

void TrailRenderer_set_endWidth(MonoObject* self, float value)
{
    if (TrailRenderer* trail = ScriptObjectToNative<TrailRenderer>(self))
        trail->SetEndWidth(value);
}

// ---- ParticleEmitter ----

float ParticleEmitter_get_minEmission(MonoObject* self)
{
    ParticleEmitter* emitter = ScriptObjectToNative<ParticleEmitter>(self);
    return emitter != nullptr ? emitter->m_MinEmission : 0.0f;
}

float ParticleEmitter_get_maxEmission(MonoObject* self)
{
    ParticleEmitter* emitter = ScriptObjectToNative<ParticleEmitter>(self);
    return emitter != nullptr ? emitter->m_MaxEmission : 0.0f;
}

// Emits count particles at once. The sign must be checked before the conversion: -1 as a 32-bit
// unsigned value would be 4294967295.
void ParticleEmitter_Emit2(MonoObject* self, int count)
{
    ParticleEmitter* emitter = ScriptObjectToNative<ParticleEmitter>(self);
    // Negative emission settings give a negative count, which as an unsigned
    // count would fill the emitter to its limit.
    if (emitter == nullptr || count <= 0)
        return;
    // A burst starts where the emitter stands now, not spread along the path
    // it moved since its last step.
    emitter->ResetEmitterPosition();
    // The count is above 0 here, so the cast keeps its value. The position reset above must come
    // first, since emitting reads the position it sets.
    emitter->EmitParticles(static_cast<unsigned>(count), 0.0f);
}

// ---- Gizmos: the player has no scene view to draw them in ----

void Gizmos_INTERNAL_CALL_DrawLine(const Vector3f&, const Vector3f&)
{
}

void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f&, const Vector3f&)
{
}

void Gizmos_INTERNAL_set_color(const ColorRGBAf&)
{
}

void Gizmos_INTERNAL_set_matrix(const Matrix4x4f&)
{
}
