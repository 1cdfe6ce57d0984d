#pragma once

// The managed AnimationEvent as the event dispatch makes it: an object that
// refers to a native event, owning it or not. Main thread.

#include <mono/metadata/object.h>

struct AnimationEvent;

// A new managed AnimationEvent referring to event; null when the engine
// assembly has no such class.
MonoObject* NewManagedAnimationEvent(AnimationEvent* event, bool ownsEvent);
// The native event a managed AnimationEvent refers to (null for none).
AnimationEvent* GetManagedAnimationEventPointer(MonoObject* managedEvent);
// Makes the managed event refer to nothing, so that it outlives the event harmlessly.
void DetachManagedAnimationEvent(MonoObject* managedEvent);
