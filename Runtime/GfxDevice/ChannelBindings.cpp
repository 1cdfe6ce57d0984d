/*
 * Records which vertex channel feeds each shader target, with bit masks of targets and sources and
 * a flag for bindings that all go to their natural targets. Each change goes through the target's
 * entry in m_Sources, which holds kVertexChannelNone while unbound.
 */
#include "Runtime/GfxDevice/ChannelBindings.h"

namespace
{
// Indexed by source channel.
const int kNaturalTargets[kVertexChannelCount] = {
    kVertexTargetPosition, kVertexTargetNormal, kVertexTargetColor,
    kVertexTargetTexCoord0, kVertexTargetTexCoord1, kVertexTargetTangent,
};
}

ChannelBindings::ChannelBindings()
    : m_TargetMask(0)
    , m_SourceMask(0)
    , m_Direct(true)
{
    for (int& source : m_Sources)
        source = kVertexChannelNone;
}

void ChannelBindings::Bind(int source, int target)
{
    if (target < 0 || target >= kVertexTargetCount || source < 0 || source >= kVertexChannelCount)
        return;
    m_Sources[target] = source;
    m_TargetMask |= 1u << target;
    m_SourceMask |= 1u << source;
    if (m_Direct)
        m_Direct = IsNaturalChannelTarget(source, target);
}

void ChannelBindings::SetTarget(int source, int target)
{
    if (target < 0 || target >= kVertexTargetCount)
        return;
    m_Sources[target] = source;
    m_TargetMask |= 1u << target;
    // The cast turns a negative source such as -1 into 255, which sets no bit; shifting by 32 or
    // more would be undefined.
    if (static_cast<unsigned char>(source) < 32)
        m_SourceMask |= 1u << static_cast<unsigned char>(source);
}

void ChannelBindings::Unbind(int target)
{
    if (target < 0 || target >= kVertexTargetCount)
        return;
    m_TargetMask &= ~(1u << target);
    m_Sources[target] = kVertexChannelNone;
    // The removed binding may have been the only unnatural one.
    RecalculateDirect();
}

// Bindings of other win; targets it leaves unbound keep theirs.
void ChannelBindings::MergeFrom(const ChannelBindings& other)
{
    for (int target = 0; target < kVertexTargetCount; ++target)
    {
        if (other.m_Sources[target] != kVertexChannelNone)
            Bind(other.m_Sources[target], target);
    }
}

void ChannelBindings::RecalculateDirect()
{
    // No bindings at all count as direct.
    m_Direct = true;
    for (int target = 0; target < kVertexTargetCount && m_Direct; ++target)
    {
        if (m_Sources[target] != kVertexChannelNone)
            m_Direct = IsNaturalChannelTarget(m_Sources[target], target);
    }
}

bool IsNaturalChannelTarget(int source, int target)
{
    return source >= 0 && source < kVertexChannelCount && kNaturalTargets[source] == target;
}
