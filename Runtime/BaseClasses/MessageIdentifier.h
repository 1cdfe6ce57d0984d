#pragma once

// Engine messages: the events that engine code tells the components of a game
// object about (a collision, a level load, a change of the transform). Each
// message is one static MessageIdentifier; at start-up the ordinary messages
// are numbered in name order (MessageHandler.h) and the notifications by the
// notification manager (NotificationManager.h).
//
// Identifiers are created by static initialisers and numbered on the main
// thread at start-up; afterwards they are read-only.

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// The kinds of value a message may carry besides an engine object (whose kind
// is its class ID) and nothing (0).
enum MessageDataKind
{
    kMessageDataNone = 0,
    kMessageDataInt = 100000,        // also enumerations and small structures
    kMessageDataBool = 100001,
    kMessageDataFloat = 100002,
    kMessageDataManagedObject = 100003, // a managed object made by the sender
    kMessageDataCollision = 100004,  // a pointer to a collision record
    kMessageDataControllerHit = 100005, // a pointer to a character controller's hit
};

// The one argument of a send: its kind and one pointer-sized value (the
// object pointer, the value itself for integers, bools and floats, or a
// pointer to a collision record or a controller's hit).
struct MessageData
{
    int type = kMessageDataNone;
    std::intptr_t data = 0;

    MessageData() = default;

    template<class T>
    MessageData(T value, int kind) { SetData(value, kind); }

    template<class T>
    void SetData(T value, int kind)
    {
        type = kind;
        data = 0;
        if constexpr (std::is_pointer_v<T>)
            data = reinterpret_cast<std::intptr_t>(value);
        else if constexpr (std::is_same_v<T, float>)
            std::memcpy(&data, &value, sizeof(float));
        else
            data = static_cast<std::intptr_t>(value);
    }

    template<class T>
    T GetData() const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(data);
        else if constexpr (std::is_same_v<T, float>)
        {
            float value;
            std::memcpy(&value, &data, sizeof(float));
            return value;
        }
        else if constexpr (std::is_same_v<T, bool>)
            return data != 0;
        else
            return static_cast<T>(data);
    }
};

// The kind a handler's parameter type stands for.
template<class T>
constexpr int MessageParameterClassID()
{
    if constexpr (std::is_same_v<T, bool>)
        return kMessageDataBool;
    else if constexpr (std::is_same_v<T, float>)
        return kMessageDataFloat;
    else if constexpr (std::is_pointer_v<T>)
        return std::remove_cv_t<std::remove_pointer_t<T>>::GetClassIDStatic();
    else
        return kMessageDataInt;
}

class MessageIdentifier
{
public:
    enum Options
    {
        kNoOptions = 0,
        // Also delivered to script behaviours (by the method of the same name).
        kSendToScripts = 1,
        // A notification: posted through the notification manager, not sent.
        kUseNotificationManager = 2,
        // Not delivered to disabled script behaviours.
        kDontSendToDisabled = 4,
    };

    // Registers the identifier in the process-wide list. name is also the
    // script method name; scriptParameterName names the managed type that
    // scripts see for a plain value (null otherwise). Both must outlive it.
    explicit MessageIdentifier(const char* name, int options = kNoOptions, int parameterClassID = 0, const char* scriptParameterName = nullptr);
    // A copy is not registered.
    MessageIdentifier(const MessageIdentifier& other);
    MessageIdentifier& operator=(const MessageIdentifier& other);
    // Leaves the list when registered.
    ~MessageIdentifier();

    const char* messageName;
    const char* scriptParamName;
    // -1 until the message handler (or, for notifications, the notification
    // manager) numbers the message.
    int messageID;
    // 0, a class ID or a MessageDataKind.
    int parameterClassId;
    int options;

    bool HasOption(int option) const { return (options & option) != 0; }

    // Copies of the registered identifiers whose notification bit equals
    // notifications, in ascending byte order of their names, one per name:
    // the first registration of a name wins, and a later one that disagrees
    // with it is reported.
    static std::vector<MessageIdentifier> GetSortedMessages(bool notifications);

private:
    bool m_Registered;
};

// The registered identifiers in registration order (created on first use).
std::vector<MessageIdentifier*>& GetRegisteredMessageIdentifiers();
// At the engine's shutdown: every registered identifier loses its number
// until the next start numbers them again; the list keeps them.
void CleanupMessageIdentifiers();

// ---- The engine's messages ----

extern MessageIdentifier kTriggerEnter;              // "OnTriggerEnter" (Collider)
extern MessageIdentifier kTriggerExit;
extern MessageIdentifier kTriggerStay;
extern MessageIdentifier kCollisionEnter;            // "OnCollisionEnter" (collision record)
extern MessageIdentifier kCollisionExit;
extern MessageIdentifier kCollisionStay;
extern MessageIdentifier kJointBreak;                // float
extern MessageIdentifier kTransformChanged;          // "OnTransformChanged": int mask, components only
extern MessageIdentifier kParticleCollision;         // GameObject
extern MessageIdentifier kDidModifyMeshValidity;
extern MessageIdentifier kDidModifyMeshDelete;
extern MessageIdentifier kDidModifyMeshBounds;
extern MessageIdentifier kDidModifyMesh;
extern MessageIdentifier kLayersChanged;             // "OnLayersChanged"
extern MessageIdentifier kDestroyedComponent;        // "OnDestroyedComponent": a notification
extern MessageIdentifier kDidAddComponent;           // "OnDidAddComponent" (Component)
extern MessageIdentifier kBecameVisible;
extern MessageIdentifier kBecameInvisible;
extern MessageIdentifier kWillRenderObject;
extern MessageIdentifier kPreCull;
extern MessageIdentifier kPostRender;
extern MessageIdentifier kPreRender;
extern MessageIdentifier kControllerColliderHit;     // controller hit
extern MessageIdentifier kForceRecreateCollider;
extern MessageIdentifier kShiftLightmapIndex;        // int
extern MessageIdentifier kServerInitialized;         // int, "NetworkPlayer"
extern MessageIdentifier kPlayerConnected;           // int, "NetworkPlayer"
extern MessageIdentifier kConnectedToServer;
extern MessageIdentifier kPlayerDisconnected;        // int, "NetworkPlayer"
extern MessageIdentifier kDisconnectedFromServer;    // int, "NetworkDisconnection"
extern MessageIdentifier kFailedToConnect;           // int, "NetworkConnectionError"
extern MessageIdentifier kFailedToConnectToMasterServer; // int, "NetworkConnectionError"
extern MessageIdentifier kDisconnectedFromMasterServer;  // int, "NetworkDisconnection"
extern MessageIdentifier kMasterServerEvent;         // int, "MasterServerEvent"
extern MessageIdentifier kLevelWasLoaded;            // int: the level index
extern MessageIdentifier kApplicationPause;          // bool
extern MessageIdentifier kApplicationFocus;          // bool
extern MessageIdentifier kApplicationQuit;
extern MessageIdentifier kTerrainChanged;            // int, "TerrainChangedFlags"
extern MessageIdentifier kSetLightmapIndex;          // int
