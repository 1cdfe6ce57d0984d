#pragma once

// Per-class message handlers and the class x message matrix that dispatch
// reads. Each component class registers a plain function per message it
// handles (GameObject::RegisterMessageHandler); script behaviours register one
// general handler for every message that scripts receive. At start-up every
// class inherits its base classes' handlers and one bit per (class, message)
// records who handles what, so a send costs one bit test per component.
//
// Built on the main thread at start-up; read-only afterwards.

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/DynamicBitset.h"

#include <map>
#include <string>
#include <vector>

class Object;

// A handler: (receiver, message index, the send's data).
typedef void (*MessagePtr)(Object* receiver, int messageIndex, MessageData& data);
// Whether a script behaviour handles a message (its script defines the method).
typedef bool (*CanHandleMessagePtr)(Object* receiver, int messageIndex, MessageData& data);

// The handlers of one class, by message index.
class MessageForwarder
{
public:
    // The class's own handler for the index, else its general handler.
    void HandleMessage(Object* receiver, int messageIndex, MessageData& data) const;
    // Own handler; else the general test for messages sent to scripts; else false.
    bool WillHandleMessage(Object* receiver, const MessageIdentifier& message) const;
    // Own handler, or a general handler and a message sent to scripts.
    bool HasHandler(const MessageIdentifier& message) const;

    void RegisterMessageCallback(int messageIndex, MessagePtr handler, int parameterClassID);
    void SetGeneralCallbacks(MessagePtr handler, CanHandleMessagePtr willHandle);
    // Takes base's handler (and parameter) for every message without one, and
    // base's general handler when this has none.
    void AddBaseMessages(const MessageForwarder& base);

    MessagePtr GetHandler(int messageIndex) const;
    // 0 beyond the registered indexes.
    int GetParameterClassID(int messageIndex) const;
    MessagePtr GetGeneralHandler() const { return m_GeneralHandler; }

private:
    std::vector<MessagePtr> m_Handlers;
    std::vector<int> m_ParameterClassIDs;
    MessagePtr m_GeneralHandler = nullptr;
    CanHandleMessagePtr m_GeneralTest = nullptr;
};

typedef std::vector<MessageForwarder> MessageForwarders;

class MessageHandler
{
public:
    // Numbers the registered ordinary messages 0, 1, ... in ascending byte
    // order of their names and writes each number into every registered
    // identifier of that name. Notifications keep -1.
    void InitializeMessageIdentifiers();
    // Takes the per-class forwarders (indexed by class ID, base handlers
    // already merged) and sets the matrix. A class whose handler was
    // registered with a parameter kind other than the message's is reported
    // and does not receive that message.
    void Initialize(const MessageForwarders& forwarders);

    // Whether classID handles the message (false outside the matrix). The test
    // that every send makes before HandleMessage.
    bool HasMessageCallback(int classID, int messageIndex) const
    {
        if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) || static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageCount))
            return false;
        return m_SupportedMessages.Test(static_cast<std::size_t>(messageIndex) * static_cast<std::size_t>(m_ClassCount) + static_cast<std::size_t>(classID));
    }
    // Calls the class's handler; only after HasMessageCallback said yes.
    void HandleMessage(Object* receiver, int classID, int messageIndex, MessageData& data) const
    {
        m_Forwarders[classID].HandleMessage(receiver, messageIndex, data);
    }
    // Turns one class's bit on or off after start-up, without touching its
    // handler; nothing outside the matrix. The physics step silences the
    // colliders' "OnTransformChanged" while it writes the simulated poses.
    void SetClassHandlesMessage(int classID, int messageIndex, bool handles)
    {
        if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) || static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageCount))
            return;
        m_SupportedMessages.Set(static_cast<std::size_t>(messageIndex) * static_cast<std::size_t>(m_ClassCount) + static_cast<std::size_t>(classID), handles);
    }
    // Whether receiver really handles the message (script behaviours answer by
    // their script's methods); false outside the tables.
    bool WillHandleMessage(Object* receiver, int classID, int messageIndex) const;

    const MessageIdentifier& GetMessageIdentifier(int messageIndex) const { return m_MessageIdentifiers[messageIndex]; }
    const char* GetMessageName(int messageIndex) const { return m_MessageIdentifiers[messageIndex].messageName; }
    int GetMessageParameterClassID(int messageIndex) const { return m_MessageIdentifiers[messageIndex].parameterClassId; }
    // -1 for a name that is no ordinary message.
    int MessageNameToIndex(const std::string& name) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }

private:
    DynamicBitset m_SupportedMessages;
    MessageForwarders m_Forwarders;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_MessageIdentifiers;
    std::map<std::string, int> m_MessageNameToIndex;
};

// The one message handler of the process.
MessageHandler& GetMessageHandler();

// Handlers made from member functions, for GameObject::RegisterMessageHandler:
//     GameObject::RegisterMessageHandler(MeshFilter::GetClassIDStatic (), kDidModifyMesh,
//         &MessageCallbackNoData<MeshFilter, &MeshFilter::OnDidModifyMesh>, 0);
// or the REGISTER_MESSAGE macros in GameObject.h.
template<class T, void (T::*Method)()>
void MessageCallbackNoData(Object* receiver, int, MessageData&)
{
    (static_cast<T*>(receiver)->*Method)();
}

template<class T, class Argument, void (T::*Method)(Argument)>
void MessageCallbackWithData(Object* receiver, int, MessageData& data)
{
    (static_cast<T*>(receiver)->*Method)(data.GetData<Argument>());
}
