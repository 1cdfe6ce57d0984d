/*
 * Gives the class registry its entry for ID 18, derived from Object.
 */
#include "Runtime/BaseClasses/EditorExtension.h"

IMPLEMENT_OBJECT_CLASS(EditorExtension)
