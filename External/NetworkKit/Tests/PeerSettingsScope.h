#pragma once

#include "External/NetworkKit/NetworkKit.h"

namespace NetKit
{
// A test's shorter connection time-out, so a lost peer is noticed within
// the test, or a host's share of its own; the settings before come back
// when the scope ends, also when an assertion ends the test early, so the
// tests after it meet the kit's own.
class PeerSettingsScope
{
public:
    explicit PeerSettingsScope(unsigned connectionTimeoutMs)
        : PeerSettingsScope(connectionTimeoutMs, GetPeerSettings().maximumConnectionsPerHost)
    {
    }
    PeerSettingsScope(unsigned connectionTimeoutMs, unsigned maximumConnectionsPerHost)
        : m_Saved(GetPeerSettings())
    {
        PeerSettings changed = m_Saved;
        changed.connectionTimeoutMs = connectionTimeoutMs;
        changed.maximumConnectionsPerHost = maximumConnectionsPerHost;
        SetPeerSettings(changed);
    }
    ~PeerSettingsScope() { SetPeerSettings(m_Saved); }
    PeerSettingsScope(const PeerSettingsScope&) = delete;
    PeerSettingsScope& operator=(const PeerSettingsScope&) = delete;

private:
    PeerSettings m_Saved;
};
} // namespace NetKit
