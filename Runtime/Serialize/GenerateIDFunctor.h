#pragma once

// The visitor that the remap family hands every persistent pointer to: it may
// collect the instance ID or answer another one to store in its place.

class GenerateIDFunctor
{
public:
    // Called once per reference with its instance ID and the meta flags in
    // force (TransferMetaFlags); returns the ID to store when the transfer
    // applies results.
    virtual int ProcessInstanceID(int instanceID, int metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};
