#include "Runtime/BaseClasses/TimeManager.h"

TimeManager& GetTimeManager()
{
    static TimeManager manager;
    return manager;
}
