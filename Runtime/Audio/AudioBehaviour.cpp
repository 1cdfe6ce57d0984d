/*
 * Registers AudioBehaviour with the object system as an abstract class.
 */
#include "Runtime/Audio/AudioBehaviour.h"

IMPLEMENT_ABSTRACT_OBJECT_CLASS(AudioBehaviour)
