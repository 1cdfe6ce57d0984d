/*
 * Holds one process-wide table pointer, unsynchronised and handed out uncopied; until set, it is
 * null.
 */
#include "Runtime/Graphics/CameraView.h"

namespace
{
const CameraViewHooks* gCameraViewHooks = nullptr;
}

void SetCameraViewHooks(const CameraViewHooks* hooks)
{
    gCameraViewHooks = hooks;
}

const CameraViewHooks* GetCameraViewHooks()
{
    return gCameraViewHooks;
}
