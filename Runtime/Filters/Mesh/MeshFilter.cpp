#include "Runtime/Filters/Mesh/MeshFilter.h"

IMPLEMENT_OBJECT_CLASS(MeshFilter)
