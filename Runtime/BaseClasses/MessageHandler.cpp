/*
 * Routes messages, identified by small integer indexes, to the callbacks that a class has
 * registered, and records which class can receive which message. Each forwarder holds one class's
 * callbacks by index, with a general callback as fallback, and can take over a base class's
 * callbacks where it has none. The handler first numbers the message identifiers, then Initialize
 * combines that numbering with the forwarders into a table of bits, so the numbering must come
 * first. Queries about a particular receiver go back to the forwarder instead of the table.
 */
#include "Runtime/BaseClasses/MessageHandler.h"

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

// ---- MessageForwarder ----

void MessageForwarder::HandleMessage(Object* receiver, int messageIndex, MessageData& data) const
{
    // A handler registered for this index wins over the general one; with neither, the message is
    // dropped silently.
    MessagePtr handler = GetHandler(messageIndex);
    if (handler == nullptr)
        handler = m_GeneralHandler;
    if (handler != nullptr)
        handler(receiver, messageIndex, data);
}

bool MessageForwarder::WillHandleMessage(Object* receiver, const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    if (m_GeneralHandler != nullptr && message.HasOption(MessageIdentifier::kSendToScripts) && m_GeneralTest != nullptr)
    {
        // The test gets a default-constructed MessageData, since this is only a question and no
        // message is being sent.
        MessageData empty;
        return m_GeneralTest(receiver, message.messageID, empty);
    }
    return false;
}

// Answers for the class as a whole: without a receiver the general test can't be run, so a script
// message counts as handled whenever a general handler exists.
bool MessageForwarder::HasHandler(const MessageIdentifier& message) const
{
    if (GetHandler(message.messageID) != nullptr)
        return true;
    return m_GeneralHandler != nullptr && message.HasOption(MessageIdentifier::kSendToScripts);
}

void MessageForwarder::RegisterMessageCallback(int messageIndex, MessagePtr handler, int parameterClassID)
{
    if (messageIndex < 0)
        return;
    // The arrays only ever grow, and together, so that one index is valid in both. Registering
    // index 5 on an empty forwarder gives six slots, with 0 to 4 left null.
    const std::size_t size = std::max(m_Handlers.size(), static_cast<std::size_t>(messageIndex) + 1);
    m_Handlers.resize(size, nullptr);
    m_ParameterClassIDs.resize(size, 0);
    m_Handlers[messageIndex] = handler;
    m_ParameterClassIDs[messageIndex] = parameterClassID;
}

void MessageForwarder::SetGeneralCallbacks(MessagePtr handler, CanHandleMessagePtr willHandle)
{
    m_GeneralHandler = handler;
    m_GeneralTest = willHandle;
}

void MessageForwarder::AddBaseMessages(const MessageForwarder& base)
{
    const std::size_t size = std::max(m_Handlers.size(), base.m_Handlers.size());
    m_Handlers.resize(size, nullptr);
    m_ParameterClassIDs.resize(size, 0);
    for (std::size_t i = 0; i < base.m_Handlers.size(); ++i)
    {
        // Only gaps are filled, so a class's own handler survives. With several bases, the one
        // added first wins. The parameter class travels with its handler.
        if (m_Handlers[i] == nullptr)
        {
            m_Handlers[i] = base.m_Handlers[i];
            m_ParameterClassIDs[i] = base.m_ParameterClassIDs[i];
        }
    }
    if (m_GeneralHandler == nullptr)
    {
        m_GeneralHandler = base.m_GeneralHandler;
        m_GeneralTest = base.m_GeneralTest;
    }
}

MessagePtr MessageForwarder::GetHandler(int messageIndex) const
{
    // A negative index converts to a huge unsigned value, so this one comparison rejects both ends
    // of the range.
    if (static_cast<std::size_t>(messageIndex) >= m_Handlers.size())
        return nullptr;
    return m_Handlers[messageIndex];
}

int MessageForwarder::GetParameterClassID(int messageIndex) const
{
    if (static_cast<std::size_t>(messageIndex) >= m_ParameterClassIDs.size())
        return 0;
    return m_ParameterClassIDs[messageIndex];
}

// ---- MessageHandler ----

void MessageHandler::InitializeMessageIdentifiers()
{
    std::vector<MessageIdentifier> sorted = MessageIdentifier::GetSortedMessages(false);
    m_MessageIdentifiers.clear();
    m_MessageNameToIndex.clear();
    for (MessageIdentifier& identifier : sorted)
    {
        const int index = static_cast<int>(m_MessageIdentifiers.size());
        m_MessageNameToIndex[identifier.messageName] = index;
        identifier.messageID = index;
        m_MessageIdentifiers.push_back(identifier);
    }
    m_MessageCount = static_cast<int>(m_MessageNameToIndex.size());

    // The loop above numbered copies; the registered identifiers need the same index, because
    // forwarders look handlers up by messageID.
    for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        std::map<std::string, int>::const_iterator found = m_MessageNameToIndex.find(identifier->messageName);
        if (found != m_MessageNameToIndex.end())
            identifier->messageID = found->second;
    }
}

void MessageHandler::Initialize(const MessageForwarders& forwarders)
{
    m_Forwarders = forwarders;
    m_ClassCount = static_cast<int>(m_Forwarders.size());
    m_SupportedMessages = DynamicBitset(static_cast<std::size_t>(m_MessageCount) * static_cast<std::size_t>(m_ClassCount));
    for (int c = 0; c < m_ClassCount; ++c)
    {
        const MessageForwarder& forwarder = m_Forwarders[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = m_MessageIdentifiers[m];
            bool handled = forwarder.HasHandler(message);
            // Zero means that no parameter type was declared, which skips the type check.
            const int registered = forwarder.GetParameterClassID(m);
            if (handled && registered != 0 && registered != message.parameterClassId)
            {
                ErrorString(Format("The message: %s in the class with classID: %d uses a parameter type that is different from the message's parameter type: %d != %d.",
                                   message.messageName, c, registered, message.parameterClassId));
                handled = false;
            }
            // Bits are grouped by message: with 10 classes, message 3 and class 4 use bit 34.
            m_SupportedMessages.Set(static_cast<std::size_t>(m) * static_cast<std::size_t>(m_ClassCount) + static_cast<std::size_t>(c), handled);
        }
    }
}

bool MessageHandler::WillHandleMessage(Object* receiver, int classID, int messageIndex) const
{
    if (static_cast<unsigned>(classID) >= static_cast<unsigned>(m_ClassCount) || static_cast<unsigned>(messageIndex) >= static_cast<unsigned>(m_MessageCount))
        return false;
    return m_Forwarders[classID].WillHandleMessage(receiver, m_MessageIdentifiers[messageIndex]);
}

int MessageHandler::MessageNameToIndex(const std::string& name) const
{
    std::map<std::string, int>::const_iterator found = m_MessageNameToIndex.find(name);
    // WillHandleMessage answers false for the -1 of an unknown name.
    return found != m_MessageNameToIndex.end() ? found->second : -1;
}

MessageHandler& GetMessageHandler()
{
    // Never destroyed: an engine cleaned up from a static object's destructor
    // at exit still reaches it (ClassRegistration.h).
    static MessageHandler* const handler = new MessageHandler();
    return *handler;
}
