/*
 * Keeps, per notification message, a multimap from target instance ID to the callbacks waiting for
 * it. The constructor numbers the messages and sizes the tables; AddObserver, RemoveObserver and
 * PostNotification then reach a table through GetRegistrations and do nothing when the message has
 * no valid number. A post works from a snapshot, so callbacks may change the registrations while
 * it runs.
 */
#include "Runtime/BaseClasses/NotificationManager.h"

#include <algorithm>
#include <cstring>

NotificationManager::NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : Super(allocator, mode), m_NextSerial(0)
{
    const std::vector<MessageIdentifier> notifications = MessageIdentifier::GetSortedMessages(true);
    m_Notifications.resize(notifications.size());
    for (std::size_t index = 0; index < notifications.size(); ++index)
    {
        // Several identifiers may share a name while the sorted list holds one copy of it, so the
        // number goes to every registered one that matches. The copies themselves are not
        // numbered.
        for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
        {
            if (identifier->HasOption(MessageIdentifier::kUseNotificationManager) && std::strcmp(identifier->messageName, notifications[index].messageName) == 0)
                identifier->messageID = static_cast<int>(index);
        }
    }
}

NotificationManager::Registrations* NotificationManager::GetRegistrations(const MessageIdentifier& message)
{
    if (message.messageID < 0 || static_cast<std::size_t>(message.messageID) >= m_Notifications.size())
        return nullptr;
    // The pointer stays valid while callbacks run, as the vector of tables is sized once, in the
    // constructor.
    return &m_Notifications[message.messageID];
}

void NotificationManager::AddObserver(const MessageIdentifier& message, NotificationCallback callback, void* userData, Object* target)
{
    Registrations* registrations = GetRegistrations(message);
    if (registrations == nullptr)
        return;
    const int targetID = target != nullptr ? target->GetInstanceID() : 0;
    // A multimap inserts equal keys at the end of their range: registration order.
    registrations->emplace(targetID, Registration{ callback, userData, m_NextSerial++ });
}

bool NotificationManager::RemoveObserver(const MessageIdentifier& message, void* userData)
{
    Registrations* registrations = GetRegistrations(message);
    if (registrations == nullptr)
        return false;
    bool removed = false;
    // The table is keyed by target, so finding an observer takes a walk through all of it.
    for (Registrations::iterator it = registrations->begin(); it != registrations->end();)
    {
        if (it->second.userData == userData)
        {
            // erase returns the next element; the erased iterator must not be advanced.
            it = registrations->erase(it);
            removed = true;
        }
        else
            ++it;
    }
    return removed;
}

void NotificationManager::PostNotification(const MessageIdentifier& message, Object* target)
{
    Registrations* registrations = GetRegistrations(message);
    if (registrations == nullptr)
        return;
    const int targetID = target != nullptr ? target->GetInstanceID() : 0;

    // Callbacks may add and remove registrations, so the walk goes by serial
    // and looks each one up again before calling it. An observer that
    // registered the same callback for the target twice hears it once.
    std::vector<Registration> pending;
    auto [first, last] = registrations->equal_range(targetID);
    for (Registrations::const_iterator it = first; it != last; ++it)
    {
        const Registration& registration = it->second;
        const bool repeated = std::any_of(pending.begin(), pending.end(), [&](const Registration& p) {
            return p.callback == registration.callback && p.userData == registration.userData;
        });
        if (!repeated)
            pending.push_back(registration);
    }

    for (const Registration& wanted : pending)
    {
        auto [begin, end] = registrations->equal_range(targetID);
        // With serials 4 and 5 pending, if callback 4 removes 5 and registers it again as 6, then
        // 5 is no longer found and 6 is not in the snapshot, so that observer is not called in
        // this post.
        const bool stillRegistered = std::any_of(begin, end, [&](const Registrations::value_type& entry) {
            return entry.second.serial == wanted.serial;
        });
        if (stillRegistered)
            wanted.callback(target, wanted.userData);
    }
}

NotificationManager* GetNotificationManager()
{
    return static_cast<NotificationManager*>(GetManagerFromTableOrNull(kNotificationManager));
}

IMPLEMENT_OBJECT_CLASS(NotificationManager)
