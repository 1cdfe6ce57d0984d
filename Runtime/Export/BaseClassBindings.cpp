// Internal calls of the managed Random, Time and Object classes.

#include "Runtime/Export/BaseClassBindings.h"

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/BaseClasses/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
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

// ---- Object ----

ScriptingBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    const Object* left = ScriptObjectToObject(lhs);
    const Object* right = ScriptObjectToObject(rhs);
    if (left == nullptr || right == nullptr)
        return left == right;
    return left->GetInstanceID() == right->GetInstanceID();
}

MonoString* Object_get_name(MonoObject* self)
{
    return CStringToScriptString(ScriptObjectToNative<Object>(self)->GetName());
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    Object* object = ScriptObjectToNative<Object>(self);
    object->SetName(ScriptStringToStdString(value).c_str());
}
