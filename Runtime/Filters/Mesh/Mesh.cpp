#include "Runtime/Filters/Mesh/Mesh.h"

IMPLEMENT_OBJECT_CLASS(Mesh)
