// Internal calls of the managed Random and Time classes.

#include "Runtime/Export/Generated/BaseClass.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/InternalCallRegistry.h"
#include "Runtime/Utilities/Rand.h"

#include <ctime>
#include <iterator>

namespace
{
// Each run draws a different sequence.
Rand gScriptingRand(static_cast<uint32_t>(std::time(nullptr)));

// Draws from the one generator that GetScriptingRand also hands out, so each call moves the
// sequence on for every other user of it.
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

// Each row ties a managed method name to its function. The cast drops the function's type, so the
// compiler cannot notice when a parameter or return type stops matching the managed declaration:
// change both together.
const InternalCall kBaseClassInternalCalls[] = {
    { "QuarnEngine.Random::Range", reinterpret_cast<const void*>(&Random_Range) },
    { "QuarnEngine.Random::RandomRangeInt", reinterpret_cast<const void*>(&Random_RandomRangeInt) },
    { "QuarnEngine.Random::GetRandomUnitCircle", reinterpret_cast<const void*>(&Random_GetRandomUnitCircle) },
    { "QuarnEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&Time_get_deltaTime) },
};
}

Rand& GetScriptingRand()
{
    return gScriptingRand;
}

// The row count is taken from the array itself, so a new row needs no other change here.
InternalCallTable GetBaseClassInternalCalls()
{
    return InternalCallTable(kBaseClassInternalCalls, std::size(kBaseClassInternalCalls));
}
