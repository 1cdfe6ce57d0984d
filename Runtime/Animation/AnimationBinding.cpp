/*
 * Turns animation curve identifiers into places in live objects and writes sampled values there. A
 * CurveIDSet gives each distinct target one index; BindCurves resolves each entry to an object,
 * binds its attribute to an address, script field offset or material slot, and packs the kind of
 * write into a 32-bit word. WriteBoundFloat later decodes that word to store a float, bool or
 * material value. SampleAnimation takes the same resolve and bind steps one curve at a time and
 * keeps no bindings. Class layouts are shared through one process-wide cache, and temporary marks
 * on transforms carry the result of a binding run to the final collection of affected transforms.
 */
#include "Runtime/Animation/AnimationBinding.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <cstdint>
#include <cstring>

namespace
{
// The mark a bound transform carries while a binding runs.
const int kBoundTransformMark = 1;
// Below this a blended bool reads as false.
const float kBoolThreshold = 0.001f;

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Resets the whole hierarchy below and including transform, so marks left by an earlier binding
// cannot show up in CollectMarked.
void ClearMarks(Transform& transform)
{
    transform.SetTemporaryMark(0);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            ClearMarks(*child);
    }
}

// Top-most marked transforms, depth first.
void CollectMarked(Transform& transform, std::vector<Transform*>& out)
{
    if (transform.GetTemporaryMark() == kBoundTransformMark)
    {
        // The walk stops here: marked descendants are already covered by this ancestor, so no
        // listed transform lies below another listed one.
        out.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectMarked(*child, out);
    }
}

// "[index]." prefix, property name, then the component that selects the
// binding type. False for attributes that name no animatable property.
bool ParseMaterialAttribute(const char* attribute, BoundCurve& bound, int& materialIndex)
{
    // The slot defaults to 0, so an attribute without an index prefix addresses the first
    // material. For example "[2]._Color.g" gives slot 2, name "_Color" and component 1, while
    // "_Color.g" gives the same in slot 0.
    materialIndex = 0;
    const char* p = attribute;
    if (*p == '[')
    {
        ++p;
        int index = 0;
        while (*p >= '0' && *p <= '9')
        {
            index = index * 10 + (*p - '0');
            // Checked after every digit, so the next multiplication starts from at most 65535 and
            // index cannot overflow however many digits follow.
            if (index > 0xFFFF)
                return false;
            ++p;
        }
        if (p[0] != ']' || p[1] != '.')
            return false;
        p += 2;
        materialIndex = index;
    }

    // The first dot after the prefix ends the property name. Without one the whole rest is the
    // name and the curve writes a plain float.
    const char* dot = std::strchr(p, '.');
    UInt32 type = kBindMaterialFloat;
    UInt32 component = 0;
    std::string name;
    if (dot == nullptr)
        name = p;
    else
    {
        name.assign(p, dot);
        const char selector = dot[1];
        // Scale and offset selectors are longer words whose axis is the final character of the
        // attribute, so both ends are examined. "_MainTex.offset.y" has selector 'o' and last 'y',
        // which gives component 3.
        const char last = attribute[std::strlen(attribute) - 1];
        switch (selector)
        {
        case 'r':
            // A lone "r" is the first colour channel; anything longer that starts with 'r' selects
            // the texture rotation.
            type = dot[2] == '\0' ? kBindMaterialColor : kBindMaterialTextureRotation;
            break;
        case 'x':
            type = kBindMaterialColor;
            break;
        case 'g':
        case 'y':
            type = kBindMaterialColor;
            component = 1;
            break;
        case 'b':
        case 'z':
            type = kBindMaterialColor;
            component = 2;
            break;
        case 'a':
        case 'w':
            type = kBindMaterialColor;
            component = 3;
            break;
        case 's':
            type = kBindMaterialScaleOffset;
            // Scale takes components 0 and 1 and offset takes 2 and 3, so one binding type covers
            // all four values. Any last character other than 'x' counts as the second axis.
            component = last != 'x' ? 1 : 0;
            break;
        case 'o':
            type = kBindMaterialScaleOffset;
            component = last != 'x' ? 3 : 2;
            break;
        default:
            return false;
        }
    }
    const FastPropertyName property(name.c_str());
    // The binding word has 20 bits for the name; built-in names do not fit.
    if (property.index < 0 || static_cast<UInt32>(property.index) > kBindPropertyMask)
        return false;
    // Type in the low four bits, name index above it, component at the top. Type 7 with name index
    // 5 and component 1 packs to 0x10000057. WriteMaterialValue unpacks the same layout. targetPtr
    // stays null here; the caller supplies the material slot.
    bound.targetType = type | (static_cast<UInt32>(property.index) << kBindPropertyShift) | (component << kBindComponentShift);
    return true;
}

// A float or bool field of target's stored fields at attribute.
bool BindGenericField(AnimationBindingCache& cache, int classID, Object& target, const char* attribute, BoundCurve& bound)
{
    // Declared at function scope because node points into this tree until the end of the function.
    TypeTree scriptTree;
    const TypeTree* tree;
    if (classID == kAnimatedScriptClassID)
    {
        // A script's fields depend on its class: described for this object only.
        GenerateObjectTypeTree(target, scriptTree);
        tree = &scriptTree;
    }
    else
        tree = &cache.GetTypeTree(target);

    // The attribute is looked up as a field path in the described layout; only float and bool
    // leaves are accepted below, so other field types fail to bind.
    const TypeTree* node = GetTypeTreeChild(*tree, attribute);
    if (node == nullptr)
        return false;

    UInt32 type;
    int size;
    if (node->m_Type == "float")
    {
        type = kBindFloat;
        // The size is used only for the bounds check on script fields.
        size = sizeof(float);
    }
    else if (node->m_Type == "bool" || (node->m_Type == "UInt8" && (node->m_MetaFlag & 0x100) != 0))
    {
        type = kBindFloatToBool;
        size = 1;
    }
    else
        return false;

    // A non-negative offset is relative to the target object itself, so the address can be fixed
    // now. It stays usable only as long as the target lives.
    if (node->m_ByteOffset >= 0)
    {
        bound.targetPtr = reinterpret_cast<char*>(&target) + node->m_ByteOffset;
        bound.targetType = type;
        return true;
    }
    // Without an offset, only a script field with a direct pointer can still be bound; its value
    // lies in the managed object rather than in the component.
    if (classID != kAnimatedScriptClassID || node->m_DirectPtr == nullptr)
        return false;
    MonoBehaviour* behaviour = AsMonoBehaviour(&target);
    MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
        return false;
    // The pointer is turned into an offset from the managed object, because that object is fetched
    // again at each write and its address must not be kept.
    const std::ptrdiff_t offset = static_cast<char*>(node->m_DirectPtr) - reinterpret_cast<char*>(instance);
    const std::ptrdiff_t instanceSize = mono_class_instance_size(mono_object_get_class(instance));
    // The field must lie past the object header and wholly inside this instance; a pointer into
    // some other memory would give a meaningless offset. In a 24-byte instance a float at offset
    // 20 fits (20 + 4 = 24), while one at 21 is rejected.
    if (offset < static_cast<std::ptrdiff_t>(sizeof(MonoObject)) || offset + size > instanceSize)
        return false;
    // targetPtr now holds a byte count, not an address. The kBindScriptField bit records this and
    // must be tested before the pointer is used.
    bound.targetPtr = reinterpret_cast<void*>(offset);
    bound.targetType = type | kBindScriptField;
    return true;
}

// Where a float or bool binding writes; null when the script lost its object.
void* ResolveValueLocation(const BoundCurve& bound)
{
    // The flag has this meaning for float and bool types only. In a material word the same bit
    // belongs to the name index (index 16 sets it), so callers must check the type first.
    if ((bound.targetType & kBindScriptField) == 0)
        return bound.targetPtr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(bound.targetObject);
    MonoObject* instance = behaviour->GetInstance();
    return instance != nullptr ? reinterpret_cast<char*>(instance) + reinterpret_cast<std::uintptr_t>(bound.targetPtr) : nullptr;
}

// A material value goes to the renderer's own copy of the slot's material,
// made on the first write; a slot no longer below the renderer's material
// count drops it.
bool WriteMaterialValue(Renderer& renderer, int materialIndex, UInt32 bindType, float value)
{
    // Checked at each write because the renderer's material count may have changed since the curve
    // was bound.
    if (materialIndex < 0 || materialIndex >= renderer.GetMaterialCount())
        return false;
    Quarn::Material* material = renderer.GetMaterialInstance(materialIndex, true);
    if (material == nullptr)
        return false;
    FastPropertyName property;
    // The word keeps only the index of the name, which is enough to address the property without
    // looking the string up again.
    property.index = static_cast<int>((bindType >> kBindPropertyShift) & kBindPropertyMask);
    // bindType is unsigned, so the shift brings in zeros and leaves just the four component bits.
    const int component = static_cast<int>(bindType >> kBindComponentShift);
    switch (bindType & kBindTypeMask)
    {
    case kBindMaterialFloat:
        material->SetFloat(property, value);
        return true;
    case kBindMaterialColor:
        material->SetColorIndexed(property, component, value);
        return true;
    case kBindMaterialTextureRotation:
        material->SetTextureRotation(property, value);
        return true;
    case kBindMaterialScaleOffset:
        material->SetTextureScaleOffsetIndexed(property, component, value);
        return true;
    default:
        return false;
    }
}
} // namespace

// ---- Hashes and identifiers ----

UInt32 HashAnimationString(const char* string)
{
    // Each step shifts in one character and folds the top four bits back into bits 4 to 7, so the
    // result stays below 0x10000000. "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
    UInt32 h = 0;
    for (const signed char* p = reinterpret_cast<const signed char*>(string); *p != 0; ++p)
    {
        // Going through int sign-extends bytes above 0x7F, so the result does not depend on
        // whether plain char is signed.
        h = (h << 4) + static_cast<UInt32>(static_cast<int>(*p));
        const UInt32 g = h & 0xF0000000u;
        h ^= g | (g >> 24);
    }
    return h;
}

UInt32 CalculateAnimationBindingHash(const char* path, const char* attribute, int classID)
{
    // Results 0 and 1 both become 2. This can add a collision but does no harm, since CurveID
    // comparison also checks the strings.
    const UInt32 hash = HashAnimationString(path) ^ HashAnimationString(attribute) ^ static_cast<UInt32>(classID);
    return hash < 2 ? 2 : hash;
}

// The hash comes first as a cheap rejection. Strings are compared by content because equal targets
// in different clips have separate copies, and index is left out because it is a result of
// insertion, not part of the identity.
bool CurveID::operator==(const CurveID& other) const
{
    return hash == other.hash && classID == other.classID && script == other.script && std::strcmp(path, other.path) == 0 &&
           std::strcmp(attribute, other.attribute) == 0;
}

int CurveIDSet::Insert(const CurveID& id)
{
    // Different identifiers may share a hash, so every entry with this hash is compared in full.
    auto range = m_ByHash.equal_range(id.hash);
    for (auto it = range.first; it != range.second; ++it)
    {
        if (m_Entries[it->second] == id)
            return m_Entries[it->second].index;
    }
    CurveID entry = id;
    entry.index = static_cast<int>(m_Entries.size());
    // The map stores the position in m_Entries, not the index. The two are equal at first but part
    // once Compact renumbers, and positions stay right because entries are not erased.
    m_ByHash.emplace(id.hash, static_cast<int>(m_Entries.size()));
    m_Entries.push_back(entry);
    return entry.index;
}

int CurveIDSet::Find(const CurveID& id) const
{
    auto range = m_ByHash.equal_range(id.hash);
    for (auto it = range.first; it != range.second; ++it)
    {
        // An entry that failed to bind is still found, but its index is -1, which callers see as
        // not in the set.
        if (m_Entries[it->second] == id)
            return m_Entries[it->second].index;
    }
    return -1;
}

// Failed entries stay in the vector with index -1 and only the live ones are renumbered: 0, -1, 2
// becomes 0, -1, 1. BindCurves moves its bound curves down by the same rule, so the two must be
// changed together.
void CurveIDSet::Compact()
{
    int next = 0;
    for (CurveID& entry : m_Entries)
    {
        if (entry.index >= 0)
            entry.index = next++;
    }
}

// ---- The binding cache ----

AnimationBindingCache::~AnimationBindingCache()
{
    for (auto& entry : m_TypeTrees)
        delete entry.second;
}

const TypeTree& AnimationBindingCache::GetTypeTree(Object& object)
{
    // A reference to the map's slot: it is null for a class seen for the first time and is filled
    // in place below. The cache owns the tree.
    TypeTree*& tree = m_TypeTrees[object.GetClassIDVirtual()];
    if (tree == nullptr)
    {
        tree = new TypeTree();
        GenerateObjectTypeTree(object, *tree);
    }
    return *tree;
}

AnimationBindingCache& GetAnimationBindingCache()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static AnimationBindingCache* const s_Cache = new AnimationBindingCache();
    return *s_Cache;
}

// ---- Binding ----

Object* ResolveCurveTarget(Transform& root, const CurveID& id)
{
    // An empty path means the root itself and skips the search.
    Transform* transform = id.path[0] == '\0' ? &root : root.FindRelative(id.path);
    if (transform == nullptr)
        return nullptr;
    // Answered before the game object is needed, since the transform is already at hand.
    if (id.classID == kTransformClassID)
        return transform;
    Quarn::GameObject* gameObject = transform->GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    // Material curves name the material class but are owned by the renderer, so the renderer is
    // returned. This is what lets callers cast the target of a material binding to Renderer.
    if (id.classID == kAnimatedMaterialClassID)
        return gameObject->QueryComponentByClassID(kAnimatedRendererClassID);
    return gameObject->QueryScriptComponent(id.classID, id.script);
}

bool BindCurve(AnimationBindingCache& cache, int classID, Object& target, const char* attribute, BoundCurve& bound, int& materialIndex)
{
    // Starts from a clean record, so stateMask is 0 and nothing from an earlier binding remains.
    // On failure targetObject may still be set, so only the return value tells whether bound is
    // usable.
    bound = BoundCurve();
    bound.targetObject = &target;
    materialIndex = 0;
    if (classID == kTransformClassID)
    {
        Transform& transform = static_cast<Transform&>(target);
        // Only the exact names bind the whole vector or quaternion. Other transform attributes
        // fall through to the generic field lookup, where a float or bool can still bind.
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
        {
            bound.targetType = kBindTransformPosition;
            bound.targetPtr = &transform.GetLocalPositionStorage();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalScale") == 0)
        {
            bound.targetType = kBindTransformScale;
            bound.targetPtr = &transform.GetLocalScaleStorage();
            return true;
        }
        if (std::strcmp(attribute, "m_LocalRotation") == 0)
        {
            bound.targetType = kBindTransformRotation;
            bound.targetPtr = &transform.GetLocalRotationStorage();
            return true;
        }
    }
    if (classID == kAnimatedMaterialClassID)
        return ParseMaterialAttribute(attribute, bound, materialIndex);
    return BindGenericField(cache, classID, target, attribute, bound);
}

void BindCurves(CurveIDSet& set, Transform& root, BoundCurves& boundCurves, BoundMaterials& boundMaterials,
                std::vector<Transform*>& affectedTransforms, int& transformChangedMask)
{
    // Expects a set whose entries still have their insertion indices, each equal to its position;
    // the writes to boundCurves and the compaction below rely on it.
    std::vector<CurveID>& entries = set.GetEntries();
    boundCurves.assign(entries.size(), BoundCurve());
    boundMaterials.clear();
    affectedTransforms.clear();
    transformChangedMask = 0;
    // Must come before the loop, which sets marks again on the transforms it binds.
    ClearMarks(root);

    AnimationBindingCache& cache = GetAnimationBindingCache();
    bool anyFailed = false;
    for (CurveID& id : entries)
    {
        Object* target = ResolveCurveTarget(root, id);
        BoundCurve bound;
        int materialIndex = 0;
        if (target == nullptr || !BindCurve(cache, id.classID, *target, id.attribute, bound, materialIndex))
        {
            // Makes Find return -1 for this target and tells the compaction to leave out its slot.
            id.index = -1;
            anyFailed = true;
            continue;
        }
        if (id.classID == kTransformClassID)
        {
            target->SetTemporaryMark(kBoundTransformMark);
            // A prefix test, so a bound single field such as "m_LocalRotation.x" counts as a
            // rotation change as well.
            if (StartsWith(id.attribute, "m_LocalRotation"))
                transformChangedMask |= kRotationChanged;
            else if (StartsWith(id.attribute, "m_LocalPosition"))
                transformChangedMask |= kPositionChanged;
            else if (StartsWith(id.attribute, "m_LocalScale"))
                transformChangedMask |= kScaleChanged;
        }
        const UInt32 type = bound.targetType & kBindTypeMask;
        // Relies on the material types having the highest numbers in AnimationBindType.
        if (type >= kBindMaterialFloat)
        {
            Renderer* renderer = static_cast<Renderer*>(target);
            std::size_t slot = 0;
            // Curves that write the same material of the same renderer share one entry. Three
            // colour channels of one material, for instance, give three bound curves but a single
            // BoundMaterial.
            while (slot < boundMaterials.size() && (boundMaterials[slot].materialIndex != materialIndex || boundMaterials[slot].renderer != renderer))
                ++slot;
            if (slot == boundMaterials.size())
                boundMaterials.push_back(BoundMaterial{ materialIndex, renderer });
            // For material types targetPtr is an index into boundMaterials and must not be
            // dereferenced.
            bound.targetPtr = reinterpret_cast<void*>(slot);
        }
        boundCurves[id.index] = bound;
    }

    if (anyFailed)
    {
        // Entries are in index order: each live one moves down to its new index.
        int next = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            if (entries[i].index < 0)
                continue;
            // next never exceeds i, so no bound curve is overwritten before it has been moved.
            boundCurves[next] = boundCurves[i];
            ++next;
        }
        boundCurves.resize(next);
        set.Compact();
    }

    CollectMarked(root, affectedTransforms);
}

bool WriteBoundFloat(const BoundCurve& bound, const BoundMaterials& materials, float value)
{
    const UInt32 type = bound.targetType & kBindTypeMask;
    switch (type)
    {
    case kBindFloat:
        // The location is resolved at each write; a script that has no managed object at that
        // moment makes the write return false.
        if (void* location = ResolveValueLocation(bound))
        {
            std::memcpy(location, &value, sizeof(float));
            return true;
        }
        return false;
    case kBindFloatToBool:
        // Values within the threshold on either side of zero store 0 and others store 1: 0.0005
        // gives 0, -0.5 gives 1.
        if (void* location = ResolveValueLocation(bound))
        {
            *static_cast<UInt8*>(location) = value > kBoolThreshold || value < -kBoolThreshold ? 1 : 0;
            return true;
        }
        return false;
    case kBindMaterialFloat:
    case kBindMaterialColor:
    case kBindMaterialTextureRotation:
    case kBindMaterialScaleOffset:
    {
        const std::size_t slot = reinterpret_cast<std::size_t>(bound.targetPtr);
        // A slot only has meaning together with the materials list it was bound with; an index
        // past that list writes nothing.
        if (slot >= materials.size() || materials[slot].renderer == nullptr)
            return false;
        return WriteMaterialValue(*materials[slot].renderer, materials[slot].materialIndex, bound.targetType, value);
    }
    default:
        return false;
    }
}

// ---- Posing without a component ----

void SampleAnimation(Quarn::GameObject& gameObject, AnimationClip& clip, float time)
{
    Transform* root = gameObject.QueryComponent<Transform>();
    if (root == nullptr)
        return;
    const std::pair<float, float> range = clip.GetRange();
    // Wrapped once against the range of the whole clip, so all curves are sampled at the same
    // moment.
    const float wrapped = WrapTime(time, range.first, range.second, clip.GetWrapMode());

    // Awake hooks may run scripts that destroy the clip or the hierarchy: the
    // curves are listed first and every object is looked up again by ID.
    struct Entry
    {
        void* curve;
        CurveID id;
    };
    std::vector<Entry> entries;
    ForEachClipCurve(clip, [&](void* curve, const CurveID& id, int keyCount) {
        // Curves with fewer than two keys are skipped and leave their target as it is.
        if (keyCount >= 2)
            entries.push_back(Entry{ curve, id });
    });

    const int rootID = root->GetInstanceID();
    const int clipID = clip.GetInstanceID();
    AnimationBindingCache& cache = GetAnimationBindingCache();
    for (const Entry& entry : entries)
    {
        // The ID lookup gives null once the root is gone. The clip must also still be the same
        // object, because the entries point at its curves and strings.
        root = dynamic_cast<Transform*>(Object::IDToPointer(rootID));
        if (root == nullptr || Object::IDToPointer(clipID) != &clip)
            return;
        Object* target = ResolveCurveTarget(*root, entry.id);
        BoundCurve bound;
        int materialIndex = 0;
        // A curve without a target does not stop the pose; the remaining curves are still applied.
        if (target == nullptr || !BindCurve(cache, entry.id.classID, *target, entry.id.attribute, bound, materialIndex))
            continue;
        switch (bound.targetType & kBindTypeMask)
        {
        case kBindTransformRotation:
        {
            // Interpolated quaternions are generally not of unit length, so the value is
            // normalized before it is stored.
            const Quaternionf value = static_cast<AnimationCurveQuat*>(entry.curve)->EvaluateClamped(wrapped);
            *static_cast<Quaternionf*>(bound.targetPtr) = NormalizeSafe(value);
            break;
        }
        case kBindTransformPosition:
            *static_cast<Vector3f*>(bound.targetPtr) = static_cast<AnimationCurveVec3*>(entry.curve)->EvaluateClamped(wrapped);
            break;
        case kBindTransformScale:
            *static_cast<Vector3f*>(bound.targetPtr) = static_cast<AnimationCurveVec3*>(entry.curve)->EvaluateClamped(wrapped);
            // The scale was written straight into storage, so what the transform derives from it
            // has to be updated here.
            static_cast<Transform*>(target)->RecalculateScaleKind();
            break;
        case kBindFloat:
        case kBindFloatToBool:
            // Float and bool writes never look at the materials list, so an empty one will do.
            WriteBoundFloat(bound, BoundMaterials(), static_cast<AnimationCurve*>(entry.curve)->EvaluateClamped(wrapped));
            break;
        default:
        {
            // A list of one entry stands in for the bound materials of a full binding; the null
            // targetPtr below then reads as slot 0.
            const BoundMaterials materials{ BoundMaterial{ materialIndex, static_cast<Renderer*>(target) } };
            bound.targetPtr = nullptr;
            WriteBoundFloat(bound, materials, static_cast<AnimationCurve*>(entry.curve)->EvaluateClamped(wrapped));
            // Leaves out the Awake call below: the value went to a material, not to a field of the
            // renderer.
            continue;
        }
        }
        // Lets the target react to the changed field. This may run scripts, which is why the loop
        // looks up root and clip again on each pass.
        target->Awake(kAwakeDefault);
    }
}
