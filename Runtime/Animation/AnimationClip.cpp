/*
 * Keeps a clip's curves and events, works out the time range they cover, and converts rotation
 * curves between their usable and compressed forms during serialization. Awake discards what was
 * derived from the old content, namely the cached range and the binding hashes, and then notifies
 * the animation states that use the clip. GetRange computes the range again on demand. Transfer
 * reads the compression flag before the rotation curves, because that flag decides which of the
 * two stored lists holds them.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Filters/Mesh/CompressedAnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <limits>

namespace
{
// The pair (infinity, -infinity) marks a range that has not been computed. It is also the neutral
// start for min and max, so the first real time replaces both ends.
const float kInfinity = std::numeric_limits<float>::infinity();
// The meta flags of the stored compression flag.
const int kCompressedFlags = 0x10;
// Rotation keys earlier than this cannot be stored compressed.
const float kNegativeTimeTolerance = -0.00001f;

// Widens start and end in place, so calls for several curve lists add up. Curves without keys have
// no range and are passed over.
template<class Curves>
void WidenRange(const Curves& curves, float& start, float& end)
{
    for (const auto& record : curves)
    {
        if (record.curve.GetKeyCount() == 0)
            continue;
        const std::pair<float, float> range = record.curve.GetRange();
        start = std::min(start, range.first);
        end = std::max(end, range.second);
    }
}
} // namespace

// The cached range starts as (0, 0), which GetRange takes for a finished result; the range is
// computed from the curves only after Awake has reset it.
AnimationClip::AnimationClip(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode)
    , m_SampleRate(60.0f)
    , m_Compressed(false)
    , m_WrapMode(0)
    , m_CachedRange(0.0f, 0.0f)
{
}

AnimationClip::~AnimationClip()
{
    // The states let go of the clip and of their nodes in its list.
    AnimationState::OnClipChanged(nullptr, m_AnimationStates);
}

void AnimationClip::Awake(int mode)
{
    Super::Awake(mode);
    // Back to the "not computed" mark, so the next GetRange looks at the new curves.
    m_CachedRange = std::make_pair(kInfinity, -kInfinity);
    // A reload may have given the records other paths and attributes.
    for (QuaternionCurve& record : m_RotationCurves)
        record.hash = 0;
    for (Vector3Curve& record : m_PositionCurves)
        record.hash = 0;
    for (Vector3Curve& record : m_ScaleCurves)
        record.hash = 0;
    for (FloatCurve& record : m_FloatCurves)
        record.hash = 0;
    // Comes last, so that states reacting to the change already find the range and hashes reset.
    AnimationState::OnClipChanged(this, m_AnimationStates);
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Either end differing from its mark means that a range is cached.
    if (m_CachedRange.first != kInfinity || m_CachedRange.second != -kInfinity)
        return m_CachedRange;
    float start = kInfinity;
    float end = -kInfinity;
    WidenRange(m_RotationCurves, start, end);
    WidenRange(m_PositionCurves, start, end);
    WidenRange(m_ScaleCurves, start, end);
    WidenRange(m_FloatCurves, start, end);
    if (!m_Events.empty())
    {
        // Takes the first and last event as the earliest and latest, which requires the events to
        // be in time order. Curves covering 0.5 to 2 with events at 0 and 3 give the range (0, 3).
        start = std::min(start, m_Events.front().time);
        end = std::max(end, m_Events.back().time);
    }
    // Nothing contributed a time, so an empty clip gets a length of one second instead of an
    // infinite range.
    if (start == kInfinity && end == -kInfinity)
    {
        start = 0.0f;
        end = 1.0f;
    }
    m_CachedRange = std::make_pair(start, end);
    return m_CachedRange;
}

// Replaces all rotation curves with the decompressed ones. A curve that cannot be decompressed is
// reported and skipped, so the result may be shorter than the input and positions in the two lists
// need not match.
void AnimationClip::ExpandCompressedCurves(const std::vector<CompressedAnimationCurve>& compressed)
{
    m_RotationCurves.clear();
    m_RotationCurves.reserve(compressed.size());
    std::vector<KeyframeTpl<Quaternionf>> keys;
    for (const CompressedAnimationCurve& stored : compressed)
    {
        QuaternionCurve record;
        int preInfinity = 0;
        int postInfinity = 0;
        if (!DecompressRotationCurve(stored, keys, preInfinity, postInfinity, record.path))
        {
            ErrorStringObject(Format("Animation Clip %s has a compressed rotation curve for '%s' whose key counts disagree; the curve is left out.",
                                     GetName(), stored.m_Path.c_str()),
                              this);
            continue;
        }
        // keys is a buffer reused for each curve; its content is handed to the record before the
        // next pass fills it again.
        record.curve.Assign(keys.data(), static_cast<int>(keys.size()));
        record.curve.SetPreInfinityInternal(preInfinity);
        record.curve.SetPostInfinityInternal(postInfinity);
        m_RotationCurves.push_back(std::move(record));
    }
}

// Fills compressed with one entry per rotation curve, in the same order, and leaves
// m_RotationCurves untouched.
void AnimationClip::CompressRotationCurves(std::vector<CompressedAnimationCurve>& compressed)
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        const QuaternionCurve& record = m_RotationCurves[i];
        const AnimationCurveQuat& curve = record.curve;
        // Only the first key is tested, which is enough when keys are in time order. The message
        // appears once per call, however many curves start too early, and the curve is still
        // compressed.
        if (!reported && curve.GetKeyCount() != 0 && curve.GetKey(0).time < kNegativeTimeTolerance)
        {
            LogDebugMessageString(Format("Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!", GetName()),
                                  0, __FILE__, __LINE__, kLog, GetInstanceID());
            reported = true;
        }
        CompressRotationCurve(compressed[i], curve.GetKeys().data(), curve.GetKeys().size(), curve.GetPreInfinityInternal(),
                              curve.GetPostInfinityInternal(), record.path);
    }
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    // Only one of the two lists is ever stored with content; the other is
    // written empty and ignored when read.
    QuaternionCurves unusedRotationCurves;
    std::vector<CompressedAnimationCurve> compressed;
    // Transfers that neither read nor write content, such as those that only describe the layout,
    // use the real member whatever the flag says.
    const bool moving = transfer.IsReading() || transfer.IsWriting();
    // The compressed list is built only for the write; otherwise it stays empty.
    if (transfer.IsWriting() && m_Compressed)
        CompressRotationCurves(compressed);
    QuaternionCurves& rotationCurves = moving && m_Compressed ? unusedRotationCurves : m_RotationCurves;
    transfer.Transfer(rotationCurves, "m_RotationCurves", kHideInEditorMask);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    if (transfer.IsReading() && m_Compressed)
        ExpandCompressedCurves(compressed);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Must precede the rotation curves: when reading, TransferRotationCurves relies on the value
    // just loaded here.
    transfer.Transfer(m_Compressed, "m_Compressed", kCompressedFlags);
    // The flag is a single bool, so the stream is padded before the larger data that follows.
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    TRANSFER(m_SampleRate);
    TRANSFER(m_WrapMode);
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
}

IMPLEMENT_OBJECT_CLASS(AnimationClip)
