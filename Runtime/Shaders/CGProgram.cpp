/*
 * Defines the class's type information and factory, declared in its header.
 */
#include "Runtime/Shaders/CGProgram.h"

IMPLEMENT_OBJECT_CLASS(CGProgram)
