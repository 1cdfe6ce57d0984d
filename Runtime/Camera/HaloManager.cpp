#include "Runtime/Camera/HaloManager.h"

IMPLEMENT_OBJECT_CLASS(HaloManager)

int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, UInt32 layers)
{
    for (HaloEntry& entry : m_Halos)
    {
        if (entry.handle != handle)
            continue;
        entry.position = position;
        entry.color = color;
        entry.size = size;
        entry.layers = layers;
        return;
    }
}

void HaloManager::DeleteHalo(int handle)
{
    for (auto it = m_Halos.begin(); it != m_Halos.end(); ++it)
    {
        if (it->handle == handle)
        {
            m_Halos.erase(it);
            return;
        }
    }
}

HaloManager* GetHaloManagerPtr()
{
    return static_cast<HaloManager*>(GetManagerFromTableOrNull(kHaloManager));
}
