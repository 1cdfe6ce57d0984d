// Internal calls of the managed Random and Time classes.

#include "Runtime/Export/BaseClassBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/Rand.h"

#include <ctime>

namespace
{
// Each run draws a different sequence.
Rand gScriptingRand(static_cast<uint32_t>(std::time(nullptr)));
}

float Random_Range(float min, float max)
{
    return RandomRangeFloat(gScriptingRand, min, max);
}

int Random_RandomRangeInt(int min, int max)
{
    return RandomRangeInt(gScriptingRand, min, max);
}

void Random_GetRandomUnitCircle(Vector2f& output)
{
    output = RandomInsideUnitCircle(gScriptingRand);
}

float Time_get_deltaTime()
{
    return GetTimeManager().GetDeltaTime();
}

Rand& GetScriptingRand()
{
    return gScriptingRand;
}
