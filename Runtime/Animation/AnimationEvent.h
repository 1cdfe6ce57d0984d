#pragma once

// An animation event: the script method a clip calls when a playing state
// passes its time, with the argument for each kind of parameter the method
// may take. Events belong to their clip, in ascending time order.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>

class AnimationState;
namespace Quarn
{
class Component;
}

struct AnimationEvent
{
    DECLARE_SERIALIZE(AnimationEvent)

    // Seconds from the clip's start.
    float time = 0.0f;
    std::string functionName;
    // For a method taking a string.
    std::string data;
    // For a method taking an engine object.
    PPtr<Object> objectReferenceParameter;
    // For a method taking a float.
    float floatParameter = 0.0f;
    // For a method taking an int or an enum.
    int intParameter = 0;
    // Kept with the event; the dispatch does not read it.
    int messageOptions = 0;

    // The state firing the event, only while a method that takes the event
    // itself runs; null otherwise. Not stored.
    AnimationState* stateSender = nullptr;
};

template<class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    TRANSFER(time);
    TRANSFER(functionName);
    TRANSFER(data);
    TRANSFER(objectReferenceParameter);
    TRANSFER(floatParameter);
    TRANSFER(intParameter);
    TRANSFER(messageOptions);
}

// Calls the event's method on every script behaviour of the animation
// component's game object, in component order, with the argument its
// parameter asks for. False when the game object is inactive (nothing was
// called), true otherwise. A handler's exception is logged and the others
// still run; a handler that returns an enumerator runs on as a coroutine of
// its behaviour. Main thread.
bool FireAnimationEvent(AnimationEvent& event, AnimationState* state, Quarn::Component& animation);
