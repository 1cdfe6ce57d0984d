#pragma once

// The asset that holds one animation: rotation, position and scale curves for
// transforms named by path, float curves for any other property, the events
// to fire, a default wrap mode and a sample rate. The clip does no sampling:
// it owns its curves, keeps its time range, stores itself (its rotation
// curves optionally compressed) and tells the animation states that play it
// when it was (re)loaded or is about to go.
//
// Clips may be read on the loading thread; Awake, the destructor and
// everything that touches the user list run on the main thread.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/LinkedList.h"

#include <string>
#include <utility>
#include <vector>

class AnimationState;
class MonoScript;
struct CompressedAnimationCurve;

class AnimationClip : public NamedObject
{
    DECLARE_OBJECT_CLASS(AnimationClip, NamedObject, 74)
public:
    // A rotation curve of the transform at path ("" for the animated object).
    struct QuaternionCurve
    {
        DECLARE_SERIALIZE_NO_PPTR(QuaternionCurve)
        std::string path;
        AnimationCurveQuat curve;
        // The sampling's cache of the curve's binding; 0 until it computes it. Not stored.
        UInt32 hash = 0;
    };

    // A position or scale curve of the transform at path.
    struct Vector3Curve
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector3Curve)
        std::string path;
        AnimationCurveVec3 curve;
        UInt32 hash = 0;
    };

    // The property `attribute` of the object of class classID at path (of the
    // behaviour of script, for a script's property).
    struct FloatCurve
    {
        DECLARE_SERIALIZE(FloatCurve)
        std::string path;
        std::string attribute;
        int classID = 0;
        PPtr<MonoScript> script;
        AnimationCurve curve;
        UInt32 hash = 0;
    };

    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<AnimationEvent> Events;
    // The states that play the clip; each carries its own node.
    typedef List<AnimationState> AnimationStateList;

    AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode);

    // Forgets the range and tells the states that play the clip
    // (AnimationState::OnClipChanged).
    void Awake(int mode) override;

    // The first and last time of every curve and event, computed on first
    // use after Awake: (0, 1) for a clip without any.
    std::pair<float, float> GetRange();

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    // A WrapMode; 0: the playing component's own applies.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int wrapMode) { m_WrapMode = wrapMode; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    // In ascending time order.
    Events& GetEvents() { return m_Events; }
    AnimationStateList& GetAnimationStateList() { return m_AnimationStates; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    // Tells the states first that the clip goes.
    ~AnimationClip() override;

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    // Expands the compressed curves read from a file into the rotation
    // curves, leaving out (with an error) records whose counts disagree.
    void ExpandCompressedCurves(const std::vector<CompressedAnimationCurve>& compressed);
    // The rotation curves in their stored form, with the negative-time message
    // once per write.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed);

    AnimationStateList m_AnimationStates;
    float m_SampleRate;
    bool m_Compressed;
    int m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    std::pair<float, float> m_CachedRange;
};

template<class TransferFunction>
void AnimationClip::QuaternionCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(path);
}

template<class TransferFunction>
void AnimationClip::Vector3Curve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(path);
}

template<class TransferFunction>
void AnimationClip::FloatCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(curve);
    TRANSFER(attribute);
    TRANSFER(path);
    TRANSFER(classID);
    TRANSFER(script);
}
