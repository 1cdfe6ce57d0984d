/*
 * Carries a material's fields into the physics kit and keeps the kit's copy current. Awake builds
 * one descriptor, loads it into the live kit material or creates one from it, then adds the
 * anisotropy and, for the manager's default material, copies the result to material 0. The kit
 * pointer and its index change together, through SetKitMaterial.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include "External/PhysicsKit/NxPhysics.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsMath.h"

#include <algorithm>

namespace
{
// Shorter directions of anisotropy count as none.
const float kMinAnisotropyLength = 0.1f;
} // namespace

PhysicMaterial::PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , frictionCombine(0)
    , bounceCombine(0)
    , dynamicFriction(0.4f)
    , staticFriction(0.4f)
    , bounciness(0.0f)
    , dynamicFriction2(0.0f)
    , staticFriction2(0.0f)
    , m_MaterialIndex(-1)
    , m_KitMaterial(nullptr)
{
}

PhysicMaterial::~PhysicMaterial()
{
    // Asks the kit material for its scene. Code that releases it elsewhere nulls the pointer
    // through SetKitMaterial, so nothing is released twice.
    if (m_KitMaterial != nullptr)
        m_KitMaterial->getScene().releaseMaterial(*m_KitMaterial);
}

IMPLEMENT_OBJECT_CLASS(PhysicMaterial)

void PhysicMaterial::SetDefaults()
{
    Super::SetDefaults();
    frictionDirection2 = Vector3f::zero;
    frictionCombine = 0;
    bounceCombine = 0;
    dynamicFriction = 0.4f;
    staticFriction = 0.4f;
    bounciness = 0.0f;
    dynamicFriction2 = 0.0f;
    staticFriction2 = 0.0f;
}

// Starts from the kit's defaults, so flags and direction are reset; UpdateAnisotropy has to follow
// each load.
void PhysicMaterial::FillDesc(NxMaterialDesc& desc) const
{
    desc.setToDefault();
    desc.dynamicFriction = dynamicFriction;
    desc.staticFriction = staticFriction;
    // Only the descriptor is clamped: a stored 1.5 reaches the kit as 1 while the field keeps 1.5.
    desc.restitution = std::clamp(bounciness, 0.0f, 1.0f);
    desc.frictionCombineMode = static_cast<NxCombineMode>(frictionCombine);
    desc.restitutionCombineMode = static_cast<NxCombineMode>(bounceCombine);
    desc.dynamicFrictionV = dynamicFriction2;
    desc.staticFrictionV = staticFriction2;
}

void PhysicMaterial::Awake(int mode)
{
    Super::Awake(mode);
    NxMaterialDesc desc;
    FillDesc(desc);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->loadFromDesc(desc);
    else if (NxScene* scene = GetMainPhysicsScene())
        SetKitMaterial(scene->createMaterial(desc));
    if (m_KitMaterial == nullptr)
        return;

    // Before the copy below, which reads its values back from the kit material, anisotropy
    // included.
    UpdateAnisotropy();
    PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetCachedDefaultMaterial() == this)
        CopyToDefaultMaterial();
}

void PhysicMaterial::SetKitMaterial(NxMaterial* material)
{
    m_KitMaterial = material;
    m_MaterialIndex = material != nullptr ? material->getMaterialIndex() : -1;
}

void PhysicMaterial::UpdateAnisotropy()
{
    if (m_KitMaterial == nullptr)
        return;
    const float length = Magnitude(frictionDirection2);
    const NxU32 flags = m_KitMaterial->getFlags();
    if (length < kMinAnisotropyLength)
    {
        m_KitMaterial->setDirOfAnisotropy(NxVec3(0.0f, 0.0f, 0.0f));
        m_KitMaterial->setFlags(flags & ~static_cast<NxU32>(NX_MF_ANISOTROPIC));
    }
    else
    {
        // The kit gets a unit vector: (0, 0, 2) goes over as (0, 0, 1).
        m_KitMaterial->setDirOfAnisotropy(ToNx(frictionDirection2 / length));
        m_KitMaterial->setFlags(flags | NX_MF_ANISOTROPIC);
    }
}

void PhysicMaterial::CopyToDefaultMaterial()
{
    NxScene* scene = GetMainPhysicsScene();
    if (m_KitMaterial == nullptr || scene == nullptr)
        return;
    NxMaterialDesc desc;
    m_KitMaterial->saveToDesc(desc);
    if (NxMaterial* defaultMaterial = scene->getMaterialFromIndex(0))
        defaultMaterial->loadFromDesc(desc);
}
