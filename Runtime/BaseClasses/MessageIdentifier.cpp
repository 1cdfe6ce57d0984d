/*
 * Keeps the process-wide list of message identifiers and defines the engine's own messages. Each
 * definition at the bottom runs the main constructor during static initialisation, which adds the
 * identifier's address to the list. Start-up code asks GetSortedMessages for one copy per name and
 * writes the resulting numbers back through the listed pointers, as the notification manager's
 * constructor does. CleanupMessageIdentifiers takes the numbers away again, ready for another
 * start.
 */
#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{
// A pointer set to null is initialised before any constructor runs, so static identifiers in
// whichever source file can register in any order.
std::vector<MessageIdentifier*>* gRegisteredMessageIdentifiers = nullptr;
} // namespace

std::vector<MessageIdentifier*>& GetRegisteredMessageIdentifiers()
{
    // Created by the first identifier to register. The vector is never deleted, so identifiers
    // destroyed at process exit can still take themselves out of it.
    if (gRegisteredMessageIdentifiers == nullptr)
        gRegisteredMessageIdentifiers = new std::vector<MessageIdentifier*>();
    return *gRegisteredMessageIdentifiers;
}

void CleanupMessageIdentifiers()
{
    // The list stays: the engine's identifiers are objects of static storage
    // that join it once, as the program starts, and an engine started again
    // in this process (a second player in a test process, a test's own class
    // set-up after a player) must find them all. Without it that start
    // numbered no message at all, and no component heard any.
    if (gRegisteredMessageIdentifiers == nullptr)
        return;
    // -1 fails the range checks of the users: HasMessageCallback casts it to unsigned, which gives
    // a value beyond the message count, and the notification manager rejects negative numbers.
    // Copies are not in the list and keep the number they were copied with.
    for (MessageIdentifier* identifier : *gRegisteredMessageIdentifiers)
        identifier->messageID = -1;
}

MessageIdentifier::MessageIdentifier(const char* name, int options_, int parameterClassID, const char* scriptParameterName)
    : messageName(name), scriptParamName(scriptParameterName), messageID(-1), parameterClassId(parameterClassID), options(options_), m_Registered(true)
{
    // The list holds the address, not a copy, so numbers written through it reach this very
    // object.
    GetRegisteredMessageIdentifiers().push_back(this);
}

// Takes the number as it is now; later numbering does not reach the copy. Staying out of the list
// matters to GetSortedMessages, which copies identifiers while it walks that list: an insertion
// there could reallocate the vector under the loop.
MessageIdentifier::MessageIdentifier(const MessageIdentifier& other)
    : messageName(other.messageName), scriptParamName(other.scriptParamName), messageID(other.messageID),
      parameterClassId(other.parameterClassId), options(other.options), m_Registered(false)
{
}

// m_Registered is left alone, because it tells whether this object's address is in the list, and
// assigning new values does not change that. With a copied flag the destructor could leave a
// dangling pointer behind.
MessageIdentifier& MessageIdentifier::operator=(const MessageIdentifier& other)
{
    messageName = other.messageName;
    scriptParamName = other.scriptParamName;
    messageID = other.messageID;
    parameterClassId = other.parameterClassId;
    options = other.options;
    return *this;
}

MessageIdentifier::~MessageIdentifier()
{
    // An identifier that outlives nothing else must not stay in the list.
    if (!m_Registered || gRegisteredMessageIdentifiers == nullptr)
        return;
    std::vector<MessageIdentifier*>& list = *gRegisteredMessageIdentifiers;
    // The remaining pointers keep their order, so the first registration of every other name stays
    // the first.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<MessageIdentifier> MessageIdentifier::GetSortedMessages(bool notifications)
{
    // The map gives both the single entry per name and the order. Of the ordinary messages defined
    // below, "ForceRecreateCollider" comes first, then "OnApplicationFocus", and
    // "ShiftLightmapIndex" last.
    std::map<std::string, MessageIdentifier> sorted;
    for (const MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
    {
        if (identifier->HasOption(kUseNotificationManager) != notifications)
            continue;
        auto [it, inserted] = sorted.try_emplace(identifier->messageName, *identifier);
        if (inserted)
            continue;
        const MessageIdentifier& first = it->second;
        const std::string name = identifier->messageName;
        const std::string conflict = "There are conflicting definitions of the message: " + name + ". The parameter of one message has to be the same across all definitions of that message.";
        // A conflict is only reported; the entry in the map is not changed. If a second
        // "OnJointBreak" with kMessageDataInt registered after the one below, 100002 would meet
        // 100000 here and the result would still carry 100002.
        if (first.parameterClassId != identifier->parameterClassId)
            ErrorString(conflict);
        // Compared as text, since equal names may sit at different addresses. Null is replaced
        // first, because a std::string must not be built from a null pointer.
        const std::string firstType = first.scriptParamName != nullptr ? first.scriptParamName : "";
        const std::string otherType = identifier->scriptParamName != nullptr ? identifier->scriptParamName : "";
        if (firstType != otherType)
            ErrorString(conflict);
        // The notification bit already agrees at this point, so a difference lies in the other
        // bits, such as 1 against 5 (kSendToScripts with kDontSendToDisabled).
        if (first.options != identifier->options)
            ErrorString("There are conflicting options of the message: " + name);
    }

    std::vector<MessageIdentifier> result;
    result.reserve(sorted.size());
    for (const auto& [name, identifier] : sorted)
        result.push_back(identifier);
    return result;
}

// ---- The engine's messages ----

typedef MessageIdentifier M;

MessageIdentifier kTriggerEnter("OnTriggerEnter", M::kSendToScripts, 56);
MessageIdentifier kTriggerExit("OnTriggerExit", M::kSendToScripts, 56);
MessageIdentifier kTriggerStay("OnTriggerStay", M::kSendToScripts, 56);
MessageIdentifier kCollisionEnter("OnCollisionEnter", M::kSendToScripts, kMessageDataCollision);
MessageIdentifier kCollisionExit("OnCollisionExit", M::kSendToScripts, kMessageDataCollision);
MessageIdentifier kCollisionStay("OnCollisionStay", M::kSendToScripts, kMessageDataCollision);
MessageIdentifier kJointBreak("OnJointBreak", M::kSendToScripts, kMessageDataFloat);
// Without kSendToScripts a general handler does not count as handling the message, so a class
// hears it only through a handler registered for it.
MessageIdentifier kTransformChanged("OnTransformChanged", M::kNoOptions, kMessageDataInt);
MessageIdentifier kParticleCollision("OnParticleCollision", M::kSendToScripts, 1);
MessageIdentifier kDidModifyMeshValidity("OnDidModifyMeshValidity");
MessageIdentifier kDidModifyMeshDelete("OnDidModifyMeshDelete");
MessageIdentifier kDidModifyMeshBounds("OnDidModifyMeshBounds");
MessageIdentifier kDidModifyMesh("OnDidModifyMesh");
MessageIdentifier kLayersChanged("OnLayersChanged");
// The notification bit keeps this out of the ordinary numbering; its index counts within the
// notifications alone.
MessageIdentifier kDestroyedComponent("OnDestroyedComponent", M::kUseNotificationManager);
MessageIdentifier kDidAddComponent("OnDidAddComponent", M::kNoOptions, 2);
MessageIdentifier kBecameVisible("OnBecameVisible", M::kSendToScripts);
MessageIdentifier kBecameInvisible("OnBecameInvisible", M::kSendToScripts);
MessageIdentifier kWillRenderObject("OnWillRenderObject", M::kSendToScripts | M::kDontSendToDisabled);
MessageIdentifier kPreCull("OnPreCull", M::kSendToScripts | M::kDontSendToDisabled);
MessageIdentifier kPostRender("OnPostRender", M::kSendToScripts | M::kDontSendToDisabled);
MessageIdentifier kPreRender("OnPreRender", M::kSendToScripts | M::kDontSendToDisabled);
MessageIdentifier kControllerColliderHit("OnControllerColliderHit", M::kSendToScripts, kMessageDataControllerHit);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider");
MessageIdentifier kShiftLightmapIndex("ShiftLightmapIndex", M::kSendToScripts, kMessageDataInt);
MessageIdentifier kServerInitialized("OnServerInitialized", M::kSendToScripts, kMessageDataInt, "NetworkPlayer");
MessageIdentifier kPlayerConnected("OnPlayerConnected", M::kSendToScripts, kMessageDataInt, "NetworkPlayer");
MessageIdentifier kConnectedToServer("OnConnectedToServer", M::kSendToScripts);
MessageIdentifier kPlayerDisconnected("OnPlayerDisconnected", M::kSendToScripts, kMessageDataInt, "NetworkPlayer");
MessageIdentifier kDisconnectedFromServer("OnDisconnectedFromServer", M::kSendToScripts, kMessageDataInt, "NetworkDisconnection");
MessageIdentifier kFailedToConnect("OnFailedToConnect", M::kSendToScripts, kMessageDataInt, "NetworkConnectionError");
MessageIdentifier kFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", M::kSendToScripts, kMessageDataInt, "NetworkConnectionError");
MessageIdentifier kDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", M::kSendToScripts, kMessageDataInt, "NetworkDisconnection");
MessageIdentifier kMasterServerEvent("OnMasterServerEvent", M::kSendToScripts, kMessageDataInt, "MasterServerEvent");
MessageIdentifier kLevelWasLoaded("OnLevelWasLoaded", M::kSendToScripts, kMessageDataInt);
MessageIdentifier kApplicationPause("OnApplicationPause", M::kSendToScripts, kMessageDataBool);
MessageIdentifier kApplicationFocus("OnApplicationFocus", M::kSendToScripts, kMessageDataBool);
MessageIdentifier kApplicationQuit("OnApplicationQuit", M::kSendToScripts);
MessageIdentifier kTerrainChanged("OnTerrainChanged", M::kSendToScripts, kMessageDataInt, "TerrainChangedFlags");
MessageIdentifier kSetLightmapIndex("SetLightmapIndex", M::kSendToScripts, kMessageDataInt);
