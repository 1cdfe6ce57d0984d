#pragma once

// Which mesh channel feeds which input of a shader pass. One record per pass
// or GPU program; draws read it to set up their vertex arrays. Any thread may
// build one; a record is not shared while it is being changed.

#include <cstdint>

// The channels a mesh stores, by index.
enum VertexChannel
{
    kVertexChannelNone = -1,
    kVertexChannelVertex = 0,    // "VERTEX"
    kVertexChannelNormal = 1,    // "NORMAL"
    kVertexChannelColor = 2,     // "COLOR"
    kVertexChannelTexCoord0 = 3, // "TEXCOORD"
    kVertexChannelTexCoord1 = 4, // "TEXCOORD1"
    kVertexChannelTangent = 5,   // "TANGENT"
    kVertexChannelCount = 6,
};

// The inputs a pass can bind a channel to. This device draws position,
// colour, normal and the texture coordinates of units 0..7; the other
// targets are carried but not drawn.
enum VertexTarget
{
    kVertexTargetPosition = 1,
    kVertexTargetColor = 2,
    kVertexTargetNormal = 3,
    kVertexTargetTexCoord0 = 5, // units 0..7 are 5..12
    kVertexTargetTexCoord1 = 6,
    kVertexTargetTangent = 7,
    kVertexTargetCount = 29,
};

class ChannelBindings
{
public:
    // Nothing bound; direct.
    ChannelBindings();

    // target is fed by source from now on.
    void Bind(int source, int target);
    // As shader source states a binding: the direct flag is left as it is
    // (RecalculateDirect settles it), and a source outside 0..31, such as -1
    // for a name that is no channel, marks the target used without a source.
    void SetTarget(int source, int target);
    // The target is fed by nothing; the source mask keeps the channel.
    void Unbind(int target);
    // Binds, in target order, every target that other binds.
    void MergeFrom(const ChannelBindings& other);
    // Direct: every bound target is fed by the channel whose natural target it is.
    void RecalculateDirect();

    // The channel feeding target, or -1.
    int GetSource(int target) const { return m_Sources[target]; }
    std::uint32_t GetTargetMask() const { return m_TargetMask; }
    std::uint32_t GetSourceMask() const { return m_SourceMask; }
    bool IsDirect() const { return m_Direct; }

private:
    int m_Sources[kVertexTargetCount];
    std::uint32_t m_TargetMask;  // bit (1 << target)
    std::uint32_t m_SourceMask;  // bit (1 << VertexChannel)
    bool m_Direct;
};

// Whether target is the input that source feeds when nothing rebinds it.
bool IsNaturalChannelTarget(int source, int target);
