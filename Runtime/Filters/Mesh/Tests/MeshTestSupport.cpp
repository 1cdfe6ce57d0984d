/*
 * Holds the one-time class definition that MeshUserProbe's declaration macro calls for.
 */
#include "Runtime/Filters/Mesh/Tests/MeshTestSupport.h"

IMPLEMENT_OBJECT_CLASS(MeshUserProbe)
