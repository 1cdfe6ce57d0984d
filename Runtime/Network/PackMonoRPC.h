#pragma once

// Arriving remote procedure calls into script methods: the method is found by
// name among the scripts of the receiving view's game object, must carry the
// attribute "RPC", and gets one value per declared parameter read from the
// call's bits in declaration order (a NetworkMessageInfo parameter is built
// from the call, not read). Main thread only.

#include "External/NetworkKit/NetworkKit.h"
#include "Runtime/Network/NetworkViewID.h"

#include <mono/metadata/object.h>
#include <string>

class MonoBehaviour;
class Object;
namespace Quarn
{
class GameObject;
}

// The managed NetworkMessageInfo's layout.
struct NetworkMessageInfo
{
    double timestamp;
    int sender;
    NetworkViewID viewID;
};

void InvokeRPCOnGameObject(Quarn::GameObject& gameObject, const char* name, NetKit::BitStream& stream,
                           const NetKit::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp, Object* context);
// 1 with the method, 0 when this script has none of that name, -1 after an error.
int FindRPCMethod(Object& behaviour, const char* name, MonoMethod** method, Object* context);
// True when the method ran without a managed exception.
bool UnpackAndInvokeRPCMethod(MonoBehaviour& behaviour, MonoMethod* method, NetKit::BitStream& stream,
                              const NetKit::SystemAddress& sender, const NetworkViewID& viewID, UInt64 timestamp, Object* context);
// The managed string, or null when the text cannot be decoded.
MonoString* ReadRPCString(NetKit::BitStream& stream);

// The longest text an RPC string may carry.
const int kMaxRPCStringLength = 4096;
