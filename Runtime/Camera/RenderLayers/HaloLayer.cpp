/*
 * Holds only the object-class definition of a layer that draws nothing.
 */
#include "Runtime/Camera/RenderLayers/HaloLayer.h"

IMPLEMENT_OBJECT_CLASS(HaloLayer)
