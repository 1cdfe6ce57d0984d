// Surface materials: friction and restitution of shapes, one table per scene.
#pragma once

#include "External/PhysicsKit/NxFoundation.h"

class NxScene;

// How the values of the two touching materials combine. When the two materials ask
// for different modes, the one with the larger value here wins.
enum NxCombineMode
{
    NX_CM_AVERAGE = 0,
    NX_CM_MIN = 1,
    NX_CM_MULTIPLY = 2,
    NX_CM_MAX = 3,
};

enum NxMaterialFlag
{
    NX_MF_ANISOTROPIC = 1,        // dynamicFrictionV / staticFrictionV along dirOfAnisotropy
    NX_MF_DISABLE_FRICTION = 0x10,
};

class NxMaterialDesc
{
public:
    NxReal dynamicFriction;      // >= 0, while sliding
    NxReal staticFriction;       // >= 0, at rest
    NxReal restitution;          // 0..1
    NxReal dynamicFrictionV;     // >= 0, along dirOfAnisotropy when anisotropic
    NxReal staticFrictionV;
    NxVec3 dirOfAnisotropy;      // unit length when NX_MF_ANISOTROPIC is set
    NxU32 flags;                 // NxMaterialFlag
    NxCombineMode frictionCombineMode;
    NxCombineMode restitutionCombineMode;

    NxMaterialDesc() { setToDefault(); }
    // Friction 0.5 (both), restitution 0, no flags, both combine modes average.
    void setToDefault();
    bool isValid() const;
};

// A material of a scene. Index 0 is the scene's default material: it always exists,
// cannot be released, and shapes whose material index names no material use it.
class NxMaterial
{
public:
    virtual NxMaterialIndex getMaterialIndex() = 0;
    virtual void loadFromDesc(const NxMaterialDesc& desc) = 0;
    virtual void saveToDesc(NxMaterialDesc& desc) const = 0;
    virtual NxScene& getScene() const = 0;
    virtual void setDynamicFriction(NxReal value) = 0;
    virtual NxReal getDynamicFriction() const = 0;
    virtual void setStaticFriction(NxReal value) = 0;
    virtual NxReal getStaticFriction() const = 0;
    virtual void setRestitution(NxReal value) = 0;
    virtual NxReal getRestitution() const = 0;
    virtual void setDynamicFrictionV(NxReal value) = 0;
    virtual NxReal getDynamicFrictionV() const = 0;
    virtual void setStaticFrictionV(NxReal value) = 0;
    virtual NxReal getStaticFrictionV() const = 0;
    virtual void setDirOfAnisotropy(const NxVec3& direction) = 0;
    virtual NxVec3 getDirOfAnisotropy() const = 0;
    virtual void setFlags(NxU32 flags) = 0;
    virtual NxU32 getFlags() const = 0;
    virtual void setFrictionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getFrictionCombineMode() const = 0;
    virtual void setRestitutionCombineMode(NxCombineMode mode) = 0;
    virtual NxCombineMode getRestitutionCombineMode() const = 0;
protected:
    virtual ~NxMaterial() {}
};
