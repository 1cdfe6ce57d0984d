/*
 * Holds one completion callback with its user data and ends it by invoking or cancelling. Both
 * paths empty the fields before calling out, so a callback and its cleanup run at most once per
 * registration.
 */
#include "Runtime/Misc/AsyncOperation.h"

#include "Runtime/BaseClasses/PPtr.h"

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* object, void* userData, CleanupCallback cleanup)
{
    m_CompletionCallback = callback;
    // An ID instead of a pointer lets the object be destroyed in the meantime; the callback is
    // then skipped.
    m_CompletionObjectID = object != nullptr ? object->GetInstanceID() : 0;
    m_UserData = userData;
    m_CleanupCallback = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    CompletionCallback callback = m_CompletionCallback;
    CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    const int objectID = m_CompletionObjectID;
    // Cleared before the call, so a callback may register a new one without it being wiped
    // afterwards.
    m_CompletionCallback = nullptr;
    m_CleanupCallback = nullptr;
    m_UserData = nullptr;
    m_CompletionObjectID = 0;

    if (Object* object = ResolveInstanceID(objectID))
        callback(object, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    m_CompletionCallback = nullptr;
    m_CleanupCallback = nullptr;
    m_UserData = nullptr;
    m_CompletionObjectID = 0;
    if (cleanup != nullptr)
        cleanup(userData);
}
