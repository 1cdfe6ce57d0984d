#include "Runtime/Dynamics/PhysicsManager.h"

void StopPhysicsWorkerThread()
{
}
