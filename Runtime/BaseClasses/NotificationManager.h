#pragma once

// Lets an object that keeps raw references to components of other game
// objects hear when one of them is destroyed: the observer registers a
// callback per (notification message, target) and the code that destroys the
// target posts the message. Every component's destructor posts
// "OnDestroyedComponent" for itself.
//
// A global manager (manager table slot 12); main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include <map>
#include <vector>

class NotificationManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(NotificationManager, GlobalGameManager, 52)
public:
    // target is the object the post names (it may be half destroyed: a
    // component's own part is all that is left); userData is the observer's.
    typedef void (*NotificationCallback)(Object* target, void* userData);

    // Numbers the notification messages 0, 1, ... in name order (written into
    // the registered identifiers) and makes one table per message.
    NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Adds a registration for target (null: instance ID 0). The same observer
    // may register for one target more than once.
    void AddObserver(const MessageIdentifier& message, NotificationCallback callback, void* userData, Object* target);
    // Removes every registration of userData for the message, whatever its
    // target; true when any was removed.
    bool RemoveObserver(const MessageIdentifier& message, void* userData);
    // Calls every registration for target in registration order, so that no
    // observer is left holding the destroyed target; a (callback, userData)
    // registered twice is called once. A registration removed by an earlier
    // callback of the same post is not called. Registrations stay.
    void PostNotification(const MessageIdentifier& message, Object* target);

protected:
    ~NotificationManager() override = default;

private:
    struct Registration
    {
        NotificationCallback callback;
        void* userData;
        unsigned serial; // identifies the registration across changes during a post
    };
    // Per message index: target instance ID -> registrations in registration order.
    typedef std::multimap<int, Registration> Registrations;

    Registrations* GetRegistrations(const MessageIdentifier& message);

    std::vector<Registrations> m_Notifications;
    unsigned m_NextSerial;
};

// The manager in slot 12, or null.
NotificationManager* GetNotificationManager();
