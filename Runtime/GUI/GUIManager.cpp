#include "Runtime/GUI/GUIManager.h"

namespace
{
GUIManager* gGUIManager = nullptr;
}

void CreateGUIManager()
{
    if (gGUIManager == nullptr)
        gGUIManager = new GUIManager();
}

void DestroyGUIManager()
{
    delete gGUIManager;
    gGUIManager = nullptr;
}

GUIManager* GetGUIManagerPtr()
{
    return gGUIManager;
}
