#pragma once

// How the curves of animation clips find what they animate. A curve names its
// target by the path of a transform below the animated game object, the class
// of a component there, an attribute (a transform's local value, a field path
// of the component's stored fields, or a material property of its renderer)
// and, for script components, the script. Each distinct target is bound once
// to a place in a live object that sampling then writes.
//
// Main thread only.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/MonoScript.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quarn
{
class GameObject;
}
class Renderer;
class Transform;
class TypeTree;

// The class IDs a curve names besides the animated component's own.
enum
{
    // A material property, set on the game object's renderer.
    kAnimatedMaterialClassID = 21,
    kAnimatedRendererClassID = 25,
    kAnimatedScriptClassID = 114,
};

// What a bound curve writes (the low four bits of a binding type).
enum AnimationBindType
{
    kUnbound = 0,
    kBindFloat = 1,
    kBindTransformRotation = 2,
    kBindTransformPosition = 3,
    kBindTransformScale = 4,
    kBindFloatToBool = 5,
    kBindMaterialFloat = 6,
    kBindMaterialColor = 7,
    kBindMaterialTextureRotation = 8,
    kBindMaterialScaleOffset = 9,
};

const UInt32 kBindTypeMask = 0xF;
// Material types carry the property's name (a FastPropertyName index) in
// bits 4 to 23 and the component in bits 28 to 31.
const int kBindPropertyShift = 4;
const UInt32 kBindPropertyMask = 0xFFFFF;
const int kBindComponentShift = 28;
// Float and bool types of a script's field: the value location is a byte
// offset in the script's managed object (which is found again at each write)
// rather than an address.
const UInt32 kBindScriptField = 0x100;

// ELF hash of the string's bytes, each taken as a signed char.
UInt32 HashAnimationString(const char* string);
// hash (path) ^ hash (attribute) ^ classID; never 0 or 1 (0 means "not yet
// computed" in a clip's curve records).
UInt32 CalculateAnimationBindingHash(const char* path, const char* attribute, int classID);

// One animated target among the curves of all states' clips. The strings
// point into the clips' curve records.
struct CurveID
{
    const char* path = "";
    int classID = 0;
    const char* attribute = "";
    // The script a script component must run (class 114 only).
    Object* script = nullptr;
    UInt32 hash = 0;
    // The bound curve's index; -1 once binding failed.
    int index = -1;

    bool operator==(const CurveID& other) const;
};

// The identifiers of one rebinding, numbered in the order they were added.
class CurveIDSet
{
public:
    // The index of the identifier equal to id, adding it with the next index
    // when it is new.
    int Insert(const CurveID& id);
    // The index of the identifier equal to id; -1 when it is not in the set or
    // was removed.
    int Find(const CurveID& id) const;
    std::vector<CurveID>& GetEntries() { return m_Entries; }
    // Drops the entries whose binding failed and numbers the rest again in
    // order.
    void Compact();

private:
    std::vector<CurveID> m_Entries;
    std::unordered_multimap<UInt32, int> m_ByHash;
};

struct BoundCurve
{
    // A field's address, a material entry's index (material types) or a
    // script field's offset (kBindScriptField).
    void* targetPtr = nullptr;
    UInt32 targetType = kUnbound;
    // Bit i: cached active state i animates the curve.
    UInt32 stateMask = 0;
    // The Transform, component or Renderer that owns the value.
    Object* targetObject = nullptr;
};

// A material slot of a renderer that material curves write.
struct BoundMaterial
{
    int materialIndex = 0;
    Renderer* renderer = nullptr;
};

typedef std::vector<BoundCurve> BoundCurves;
typedef std::vector<BoundMaterial> BoundMaterials;

// Type trees of the classes whose fields curves bind, one per class, made
// from the first object bound. Script components are described per object.
class AnimationBindingCache
{
public:
    AnimationBindingCache() = default;
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;
    ~AnimationBindingCache();

    const TypeTree& GetTypeTree(Object& object);

private:
    std::map<int, TypeTree*> m_TypeTrees;
};

// The process's cache, made on first use.
AnimationBindingCache& GetAnimationBindingCache();

// The object that owns the target: the Transform at path below root (root
// for ""), then its component of the id's class (the renderer for material
// curves; for scripts one that runs the id's script). Null when missing.
Object* ResolveCurveTarget(Transform& root, const CurveID& id);

// Binds attribute of target (of class classID) into bound. For material
// types materialIndex receives the slot the attribute selects. False when
// the attribute names nothing that can be animated.
bool BindCurve(AnimationBindingCache& cache, int classID, Object& target, const char* attribute, BoundCurve& bound, int& materialIndex);

// Binds every identifier of set below root. Identifiers that fail are
// removed and the rest numbered again; the affected transforms are the
// top-most bound transforms, and mask what they have animated (position 1,
// rotation 2, scale 8).
void BindCurves(CurveIDSet& set, Transform& root, BoundCurves& boundCurves, BoundMaterials& boundMaterials,
                std::vector<Transform*>& affectedTransforms, int& transformChangedMask);

// Writes value into a bound float, bool or material target (not transforms).
// False when nothing was written (a material slot beyond the renderer's, a
// script without its managed object).
bool WriteBoundFloat(const BoundCurve& bound, const BoundMaterials& materials, float value);

// Poses gameObject's hierarchy from clip at time (wrapped by the clip's wrap
// mode), without an Animation component.
void SampleAnimation(Quarn::GameObject& gameObject, AnimationClip& clip, float time);

// The identifier of each curve of clip, in the clip's order: rotations,
// positions, scales (class 4 and the local value's name), then floats; the
// binding hash is computed once and kept in the curve record. visit gets
// (the curve, its CurveID, its key count).
template<class Visitor>
void ForEachClipCurve(AnimationClip& clip, Visitor&& visit)
{
    auto transformCurves = [&](auto& records, const char* attribute) {
        for (auto& record : records)
        {
            if (record.hash == 0)
                record.hash = CalculateAnimationBindingHash(record.path.c_str(), attribute, 4);
            CurveID id;
            id.path = record.path.c_str();
            id.classID = 4;
            id.attribute = attribute;
            id.hash = record.hash;
            visit(static_cast<void*>(&record.curve), id, record.curve.GetKeyCount());
        }
    };
    transformCurves(clip.GetRotationCurves(), "m_LocalRotation");
    transformCurves(clip.GetPositionCurves(), "m_LocalPosition");
    transformCurves(clip.GetScaleCurves(), "m_LocalScale");
    for (AnimationClip::FloatCurve& record : clip.GetFloatCurves())
    {
        if (record.hash == 0)
            record.hash = CalculateAnimationBindingHash(record.path.c_str(), record.attribute.c_str(), record.classID);
        CurveID id;
        id.path = record.path.c_str();
        id.classID = record.classID;
        id.attribute = record.attribute.c_str();
        id.script = record.classID == kAnimatedScriptClassID ? static_cast<Object*>(record.script.Resolve()) : nullptr;
        id.hash = record.hash;
        visit(static_cast<void*>(&record.curve), id, record.curve.GetKeyCount());
    }
}
