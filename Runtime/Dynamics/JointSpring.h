#pragma once

// A spring as wheels and hinges store it: force = spring x (targetPosition -
// position) - damper x velocity. A wheel hands all three to the kit's
// suspension as they are (the target a fraction 0..1 of the travel).

#include "Runtime/Serialize/SerializeTraits.h"

struct JointSpring
{
    DECLARE_SERIALIZE_NO_PPTR(JointSpring)

    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;

    bool operator==(const JointSpring&) const = default;
};

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}
