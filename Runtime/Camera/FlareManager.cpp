#include "Runtime/Camera/FlareManager.h"

IMPLEMENT_OBJECT_CLASS(Flare)

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        if (!m_Flares[i].used)
        {
            m_Flares[i].used = true;
            return static_cast<int>(i);
        }
    }
    m_Flares.emplace_back();
    return static_cast<int>(m_Flares.size()) - 1;
}

void FlareManager::UpdateFlare(int index, Flare* flare, const Vector3f& position, bool directional, float brightness, const ColorRGBAf& color,
                               UInt32 layers, UInt32 ignoreLayers)
{
    if (index < 0 || index >= static_cast<int>(m_Flares.size()))
        return;
    FlareEntry& entry = m_Flares[static_cast<size_t>(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.layers = layers;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::DeleteFlare(int index)
{
    if (index >= 0 && index < static_cast<int>(m_Flares.size()))
        m_Flares[static_cast<size_t>(index)].used = false;
}

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}
