// Internal calls of the managed Mesh, MeshFilter and SkinnedMeshRenderer
// classes.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Filters/Deformation/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshFilter.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

// ---- Mesh ----

void Mesh_Internal_Create(MonoObject* mono)
{
    // The managed object already exists and gets a new native mesh. Defaults are set and the two
    // are bound before Awake, so Awake runs on a mesh that is filled in and has its script object.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic()));
    mesh->SetDefaults();
    BindScriptObject(mono, mesh);
    mesh->Awake(kAwakeCreatedAtRunTime);
}

void Mesh_INTERNAL_CALL_Clear(MonoObject* self)
{
    // Without a native mesh behind self nothing is cleared. The other Mesh calls make the same
    // test before they touch the mesh.
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
        mesh->Clear();
}

void Mesh_INTERNAL_CALL_RecalculateBounds(MonoObject* self)
{
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
        mesh->RecalculateBounds();
}

MonoArray* Mesh_get_vertices(MonoObject* self)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    // The reference is to the mesh's own vector, but the managed array made from it has its own
    // elements. A script that edits the array must assign it back through Mesh_set_vertices to
    // change the mesh.
    const std::vector<Vector3f>& vertices = mesh->GetVertices();
    return NewScriptArrayFromData(vertices.data(), static_cast<int>(vertices.size()), GetMonoManager().GetCommonClasses().vector3);
}

void Mesh_set_vertices(MonoObject* self, MonoArray* value)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return;
    // Null is refused for vertices, so the mesh keeps those it has. The check follows the one on
    // the mesh, so it is reached only with a live mesh.
    if (value == nullptr)
    {
        RaiseNullExceptionEmpty();
        return;
    }
    int count = 0;
    // count is an output: ScriptArrayData sets it to go with the returned pointer, and the two are
    // passed on together.
    const Vector3f* vertices = ScriptArrayData<Vector3f>(value, count);
    mesh->SetVertices(vertices, static_cast<size_t>(count));
}

MonoArray* Mesh_get_normals(MonoObject* self)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    // Has the length of the mesh's normals, which is not compared with the vertex count here.
    const std::vector<Vector3f>& normals = mesh->GetNormals();
    return NewScriptArrayFromData(normals.data(), static_cast<int>(normals.size()), GetMonoManager().GetCommonClasses().vector3);
}

MonoArray* Mesh_get_uv(MonoObject* self)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    const std::vector<Vector2f>& uv = mesh->GetUv();
    return NewScriptArrayFromData(uv.data(), static_cast<int>(uv.size()), GetMonoManager().GetCommonClasses().vector2);
}

MonoArray* Mesh_get_colors(MonoObject* self)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    // The mesh hands out colors as bytes while scripts expect floats, so this getter needs a
    // converted copy where the others pass the mesh's data directly.
    const std::vector<ColorRGBA32>& packed = mesh->GetColors();
    std::vector<ColorRGBAf> colors(packed.size());
    // Maps 0 to 255 onto 0 to 1: a byte of 255 gives 1.0 and a byte of 51 gives 0.2. The divisor
    // is a float, so no integer division takes place.
    for (size_t i = 0; i < packed.size(); ++i)
        colors[i] = ColorRGBAf(packed[i].r / 255.0f, packed[i].g / 255.0f, packed[i].b / 255.0f, packed[i].a / 255.0f);
    return NewScriptArrayFromData(colors.data(), static_cast<int>(colors.size()), GetMonoManager().GetCommonClasses().color);
}

void Mesh_set_normals(MonoObject* self, MonoArray* value)
{
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
    {
        int count = 0;
        const Vector3f* normals = ScriptArrayData<Vector3f>(value, count);
        mesh->SetNormals(normals, static_cast<size_t>(count));
    }
}

void Mesh_set_uv(MonoObject* self, MonoArray* value)
{
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
    {
        int count = 0;
        const Vector2f* uv = ScriptArrayData<Vector2f>(value, count);
        mesh->SetUv(uv, static_cast<size_t>(count));
    }
}

void Mesh_set_colors(MonoObject* self, MonoArray* value)
{
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
    {
        int count = 0;
        // Floats go in, but Mesh_get_colors reads bytes back, so a script may get a slightly
        // different value from the one it set, in steps of 1/255.
        const ColorRGBAf* colors = ScriptArrayData<ColorRGBAf>(value, count);
        mesh->SetColors(colors, static_cast<size_t>(count));
    }
}

MonoArray* Mesh_get_triangles(MonoObject* self)
{
    Mesh* mesh = ScriptObjectToNative<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    // The indices are gathered into a local list, which only has to live until the managed array
    // is filled. They are unsigned here and land in an array of int, which has the same width.
    std::vector<UInt32> triangles;
    mesh->GetAllTriangles(triangles);
    return NewScriptArrayFromData(triangles.data(), static_cast<int>(triangles.size()), GetMonoManager().GetCommonClasses().int32);
}

void Mesh_set_triangles(MonoObject* self, MonoArray* value)
{
    if (Mesh* mesh = ScriptObjectToNative<Mesh>(self))
    {
        int count = 0;
        const SInt32* triangles = ScriptArrayData<SInt32>(value, count);
        // The whole list goes into submesh 0, so the mesh is first brought to a single submesh.
        // Without this step a mesh with several would keep its other index lists beside the new
        // one.
        mesh->SetSubMeshCount(1);
        mesh->SetIndicesInt(triangles, static_cast<size_t>(count), 0, false);
    }
}

// ---- MeshFilter ----

MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    MeshFilter* filter = ScriptObjectToNative<MeshFilter>(self);
    // Asks the filter for its instantiated mesh, while sharedMesh below returns the one the filter
    // refers to; the two getters are not interchangeable.
    return filter != nullptr ? ObjectToScriptObject(filter->GetInstantiatedMesh()) : nullptr;
}

void MeshFilter_set_mesh(MonoObject* self, MonoObject* value)
{
    // The value is converted to a mesh pointer here; the sharedMesh setter passes a PPtr reference
    // instead.
    if (MeshFilter* filter = ScriptObjectToNative<MeshFilter>(self))
        filter->SetSharedMeshObject(ScriptObjectToOptional<Mesh>(value));
}

MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    MeshFilter* filter = ScriptObjectToNative<MeshFilter>(self);
    // The filter keeps a reference, not a pointer, so it has to be resolved to an object before it
    // can be turned into a script object.
    return filter != nullptr ? ObjectToScriptObject(filter->GetSharedMesh().Resolve()) : nullptr;
}

void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    if (MeshFilter* filter = ScriptObjectToNative<MeshFilter>(self))
        filter->SetSharedMesh(ScriptObjectToPPtr<Mesh>(value));
}

// ---- SkinnedMeshRenderer ----

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    SkinnedMeshRenderer* renderer = ScriptObjectToNative<SkinnedMeshRenderer>(self);
    // Null here means that self has no native renderer; otherwise the renderer's current mesh is
    // converted.
    return renderer != nullptr ? ObjectToScriptObject(renderer->GetMesh()) : nullptr;
}
