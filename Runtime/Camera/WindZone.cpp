#include "Runtime/Camera/WindZone.h"

IMPLEMENT_OBJECT_CLASS(Tree)
IMPLEMENT_OBJECT_CLASS(WindZone)

List<WindZone>& GetWindZones()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static List<WindZone>* const zones = new List<WindZone>();
    return *zones;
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
