#pragma once

// How a surface rubs and bounces. Each material owns one kit material in the
// main scene, whose index colliders give their shapes; the physics manager
// may name one as the default, whose values then go into the main scene's
// material 0 as well.
//
// The class is built but not in the class registry, so no data can hold one
// and every collider uses material 0; code that registers it can make them.
//
// Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

class NxMaterial;
class NxMaterialDesc;

class PhysicMaterial : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject, 134)
public:
    PhysicMaterial(BaseAllocator* allocator, ObjectCreationMode mode);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Builds the kit material, or loads the fields into the existing one
    // (its index stays); with no main scene, nothing.
    void Awake(int mode) override;
    void SetDefaults() override;

    // The direction of anisotropy, and whether there is one (a direction
    // shorter than 0.1 means none).
    void UpdateAnisotropy();
    // This material's values into the main scene's material 0.
    void CopyToDefaultMaterial();

    // -1 without a kit material.
    SInt32 GetMaterialIndex() const { return m_MaterialIndex; }
    NxMaterial* GetKitMaterial() const { return m_KitMaterial; }
    // For the scene rebuild, which moves the kit material into a new scene.
    void SetKitMaterial(NxMaterial* material);

    // The fields (the Awake that follows pushes them to the kit). Frictions
    // and the combine modes (0 average, 1 minimum, 2 multiply, 3 maximum) as
    // the kit counts them; bounciness is clamped to 0..1 for the kit.
    Vector3f frictionDirection2;
    SInt32 frictionCombine;
    SInt32 bounceCombine;
    float dynamicFriction;
    float staticFriction;
    float bounciness;
    float dynamicFriction2;
    float staticFriction2;

protected:
    // Releases the kit material.
    ~PhysicMaterial() override;

private:
    void FillDesc(NxMaterialDesc& desc) const;

    SInt32 m_MaterialIndex;
    NxMaterial* m_KitMaterial;
};

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(staticFriction, "staticFriction", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
    transfer.Transfer(frictionDirection2, "frictionDirection2");
    transfer.Transfer(dynamicFriction2, "dynamicFriction2");
    transfer.Transfer(staticFriction2, "staticFriction2");
}
