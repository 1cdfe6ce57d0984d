/*
 * Redraws the renderers that lie in both the projector's and the camera's frustum with the
 * projector's own material. AddToManager registers the projector at a render queue, and Render
 * then runs for the current camera. Render computes the three projector matrices and both sets of
 * planes once, stores them in a VisitContext and starts a scene visit. The visit culls by the
 * projector's planes and calls RenderRenderer for each node it lets through, which culls by the
 * camera's planes, loads the matrices and draws.
 */
#include "Runtime/Camera/Projector.h"

#include "Runtime/BaseClasses/Scene.h"
#include "Runtime/BaseClasses/SceneNode.h"
#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"


IMPLEMENT_OBJECT_CLASS(Projector)

namespace
{
// A material left at the opaque queue is drawn right after the opaque objects.
const int kProjectorDefaultQueue = 2501;

// Gives -1 when the lookup writes no index; RenderRenderer leaves out a matrix with a negative
// slot.
int ProjectorMatrixSlot(const char* name)
{
    int index = -1;
    IsBuiltinMatrixName(name, &index);
    return index;
}

// R: copies z into x, so a matrix's x output carries its z.
Matrix4x4f ProjectorZToX()
{
    Matrix4x4f r;
    r.SetIdentity();
    // Elements are stored by column, so index 8 is row 0, column 2. The point (3, 4, 5) becomes
    // (5, 4, 5).
    r[0] = 0.0f;
    r[8] = 1.0f;
    return r;
}

// Returns a times b, so b acts on a point first; the chains below read from right to left.
Matrix4x4f ProjectorProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    return out;
}
} // namespace

// State that Render fills once and the scene visit hands to RenderRenderer through a void pointer.
// The far entry of cameraPlanes is the exception to read-only use: it is rewritten for each node
// from cameraFarDistance.
struct Projector::VisitContext
{
    Projector* projector;
    Quarn::Material* material;
    Shader* shader;
    int subShader;
    int passCount;
    float cameraFarDistance;
    float layerFarOffsets[32];
    Plane cameraPlanes[6];
    Matrix4x4f image, distance, clip;
    UInt32 ignoreLayers;
    int imageSlot, distanceSlot, clipSlot;
};

void Projector::SetDefaults()
{
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers.m_Bits = 0;
    m_Material = nullptr;
}

void Projector::SetMaterial(Quarn::Material* material)
{
    m_Material = material;
}

Quarn::Material* Projector::GetMaterial() const
{
    return m_Material.Resolve();
}

int Projector::GetRegistrationQueue() const
{
    Quarn::Material* material = GetMaterial();
    const int queue = material != nullptr ? material->GetRenderQueue() : kProjectorDefaultQueue;
    return queue == 2000 ? kProjectorDefaultQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Removing first keeps a repeated call from registering the projector twice, and moves it to
    // the queue its material has now.
    manager->RemoveRenderable(this);
    manager->AddRenderable(this, GetRegistrationQueue());
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(this);
}

void Projector::GetProjectionMatrix(Matrix4x4f& out) const
{
    if (m_Orthographic)
    {
        // The size is half the height: size 10 with aspect 1.5 spans -15 to 15 across and -10 to
        // 10 up.
        const float size = m_OrthographicSize;
        out.SetOrtho(-size * m_AspectRatio, size * m_AspectRatio, -size, size, m_NearClipPlane, m_FarClipPlane);
    }
    else
        out.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
}

void Projector::CalculateProjectorMatrices(Matrix4x4f& image, Matrix4x4f& distance, Matrix4x4f& clip, Matrix4x4f* frustum) const
{
    Matrix4x4f projection;
    GetProjectionMatrix(projection);
    Matrix4x4f flip;
    // The projector faces along its local +z, while the projection matrices look down -z, so z is
    // negated between view and projection.
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const Transform* transform = QueryComponent<Transform>();
    Matrix4x4f view;
    if (transform != nullptr)
        view = transform->GetWorldToLocalMatrixNoScale();
    else
        view.SetIdentity();

    Matrix4x4f toImageCentre, halfScale;
    toImageCentre.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    halfScale.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    // Halving x and y before the projection and adding half of w after it maps the frustum to
    // texture coordinates 0 to 1 once divided by w. At the right edge clip x equals w; halved and
    // shifted it is 0.5w + 0.5w = w, which divides to 1. At the left edge it is -0.5w + 0.5w = 0.
    // Halving this early works because the projection is symmetric and does not mix x with y.
    image = ProjectorProduct(ProjectorProduct(ProjectorProduct(ProjectorProduct(toImageCentre, projection), flip), halfScale), view);
    if (frustum != nullptr)
        *frustum = ProjectorProduct(ProjectorProduct(projection, flip), view);

    const Matrix4x4f zToX = ProjectorZToX();
    Matrix4x4f overFar;
    const float invFar = 1.0f / m_FarClipPlane;
    overFar.SetScale(Vector3f(invFar, invFar, invFar));
    // View depth is divided by the far distance and then moved into x: with the far plane at 100,
    // a point 25 units ahead gives 0.25.
    distance = ProjectorProduct(ProjectorProduct(zToX, overFar), view);

    Matrix4x4f overRange, fromNear;
    const float invRange = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    overRange.SetScale(Vector3f(invRange, invRange, invRange));
    fromNear.SetTranslate(Vector3f(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane));
    // Computes (z - near) / (far - near) in x, so the two planes must differ. With near 10 and far
    // 110, a depth of 60 gives 50 / 100 = 0.5. The subtraction has to come before the scale, hence
    // its place to the right of it.
    clip = ProjectorProduct(ProjectorProduct(ProjectorProduct(zToX, overRange), fromNear), view);
}

void Projector::Render()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    Quarn::Material* material = GetMaterial();
    Quarn::Scene* scene = GetScene();
    if (camera == nullptr || material == nullptr || gGfxDevice == nullptr || scene == nullptr)
        return;
    const Quarn::GameObject* gameObject = GetGameObjectPtr();
    const int layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The projector's own layer must be in the camera's culling mask; without a game object it
    // counts as layer 0.
    if ((camera->GetCullingMask() & (1u << layer)) == 0)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr || shader->GetParsedShader().GetSubShaderCount() == 0)
        return;

    VisitContext context;
    context.projector = this;
    context.material = material;
    context.shader = shader;
    context.subShader = 0;
    // Only the first subshader is used, with all its passes.
    context.passCount = shader->GetParsedShader().GetSubShader(0).GetPassCount();
    context.ignoreLayers = m_IgnoreLayers.m_Bits;
    Matrix4x4f projectorClip;
    CalculateProjectorMatrices(context.image, context.distance, context.clip, &projectorClip);
    // The slots are looked up on the first call and kept, since they depend on nothing but the
    // names.
    static const int imageSlot = ProjectorMatrixSlot("_Projector");
    static const int distanceSlot = ProjectorMatrixSlot("_ProjectorDistance");
    static const int clipSlot = ProjectorMatrixSlot("_ProjectorClip");
    context.imageSlot = imageSlot;
    context.distanceSlot = distanceSlot;
    context.clipSlot = clipSlot;

    Plane planes[6];
    ExtractFrustumPlanes(projectorClip, planes);
    ExtractFrustumPlanes(camera->GetWorldToClipMatrix(), context.cameraPlanes);
    // The far distance is set aside because RenderRenderer overwrites plane 5 for each node.
    context.cameraFarDistance = context.cameraPlanes[5].m_Distance;
    camera->GetLayerFarOffsets(context.layerFarOffsets);
    float farDistances[32];
    // All 32 layers get the projector's own far distance; the camera's per-layer distances are
    // applied later, in RenderRenderer.
    for (float& distance : farDistances)
        distance = planes[5].m_Distance;

    const ScopedDeviceMatrices saved(false);
    const TimeManager* time = GetTimeManagerPtr();
    // The frame the camera's cull stamps its records with.
    int frame = time != nullptr ? time->GetPlayerLoopFrameCount() : 0;
    // The mask is inverted because the member lists layers to leave out: ignoring layer 3 alone
    // passes 0xFFFFFFF7. The context and the frame number are locals passed by address, so they
    // are valid only while this call runs.
    scene->VisitRenderers(Vector3f(0.0f, 0.0f, 0.0f), &Projector::RenderRenderer, &context, planes, ~m_IgnoreLayers.m_Bits, farDistances,
                          &camera->GetIntermediateRenderers(), false, &frame);
}

// Called by the scene visit for one node that passed the projector's culling. It draws the node's
// renderer once per projector pass and material slot, unless the camera cannot see it.
void Projector::RenderRenderer(void* userData, SceneNode& node, const Plane*, void* argument, bool intermediate)
{
    VisitContext& context = *static_cast<VisitContext*>(userData);
    const int layer = node.GetLayerNumber();
    // Built from the saved distance each time, so one node's layer offset does not carry over to
    // the next.
    context.cameraPlanes[5].m_Distance = context.cameraFarDistance + context.layerFarOffsets[layer & 31];
    if (!IntersectAABBFrustum(node.m_WorldAABB, context.cameraPlanes))
        return;
    // An intermediate node brings its own cull record; for the others one is acquired with the low
    // 16 bits of the frame number, so frame 65537 is passed as 1.
    RendererCullInfo* info = intermediate ? node.m_CullInfo : Culler::AcquireCullInfo(node, static_cast<UInt16>(*static_cast<int*>(argument)));
    // A became-visible handler may have taken the renderer away.
    BaseRenderer* renderer = info != nullptr ? node.m_Renderer : nullptr;
    if (info == nullptr || renderer == nullptr)
        return;

    Matrix4x4f world;
    renderer->GetCachedWorldMatrix(world);
    BuiltinShaderParams& params = gGfxDevice->GetBuiltinParams();
    // Stores the projector matrix times the renderer's world matrix, which lets a shader go
    // straight from object space to the projected result.
    const auto setSlot = [&params, &world](int slot, const Matrix4x4f& m) {
        if (slot >= 0)
            MultiplyMatrices4x4(&m, &world, reinterpret_cast<Matrix4x4f*>(params.GetMatrix(slot)));
    };
    setSlot(context.imageSlot, context.image);
    setSlot(context.distanceSlot, context.distance);
    setSlot(context.clipSlot, context.clip);
    ApplyObjectTransform(world, info->m_TransformType);

    const int slotCount = renderer->GetMaterialCount();
    for (int pass = 0; pass < context.passCount; ++pass)
    {
        // The pass is set once and shared by all the material slots drawn below; a pass that
        // yields no channels is skipped.
        const ChannelBindings* channels = context.material->SetPassWithShader(pass, context.shader, context.subShader);
        if (channels == nullptr)
            continue;
        for (int slot = 0; slot < slotCount; ++slot)
        {
            const Quarn::Material* slotMaterial = renderer->GetMaterial(slot).Resolve();
            const Shader* slotShader = slotMaterial != nullptr ? slotMaterial->GetShader() : nullptr;
            // Only a slot whose shader asks to ignore projectors is left out. A slot without a
            // material or shader is still drawn, since the projector's material does the shading.
            if (slotShader != nullptr && slotShader->GetParsedShader().GetIgnoreProjector())
                continue;
            renderer->Render(renderer->GetSubsetIndex(slot), *channels);
        }
    }
}
