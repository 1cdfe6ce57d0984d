#include "GLESFunctions.h"

// A constant aggregate, so the table is filled before any code runs.
#define QUARN_GLES_LIBRARY_FUNCTION(Result, Name, Parameters, Arguments, Kind) &::Name,
#define QUARN_GLES_LIBRARY_TABLE { QUARN_GLES_FUNCTIONS(QUARN_GLES_LIBRARY_FUNCTION) }

GLESFunctions gGL = QUARN_GLES_LIBRARY_TABLE;

GLESFunctions GLESFunctions::Library()
{
    return GLESFunctions QUARN_GLES_LIBRARY_TABLE;
}
