/*
 * Hands fixes and errors to the delegate; a fix is stored even without one, as the next one's
 * predecessor.
 */
#include "Location.h"

void LocationManager::DeliverFix(const Location& location)
{
    const Location previous = m_Last;
    m_Last = location;
    if (m_Delegate != nullptr)
        m_Delegate->DidUpdateToLocation(*this, location, previous);
}

void LocationManager::DeliverError(int error)
{
    if (m_Delegate != nullptr)
        m_Delegate->DidFailWithError(*this, error);
}
