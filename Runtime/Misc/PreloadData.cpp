#include "Runtime/Misc/PreloadData.h"

IMPLEMENT_OBJECT_CLASS(PreloadData)
