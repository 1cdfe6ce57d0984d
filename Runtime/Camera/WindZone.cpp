#include "Runtime/Camera/WindZone.h"

IMPLEMENT_OBJECT_CLASS(Tree)
IMPLEMENT_OBJECT_CLASS(WindZone)

List<WindZone>& GetWindZones()
{
    static List<WindZone> zones;
    return zones;
}

WindZone::~WindZone()
{
    m_Node.RemoveFromList();
}

void WindZone::AddToManager()
{
    m_Node.RemoveFromList();
    GetWindZones().push_back(m_Node);
}

void WindZone::RemoveFromManager()
{
    m_Node.RemoveFromList();
}
