// A connected peer sending arbitrary packets through the kit to a server.
//   build/fuzz/fuzz_network_peer fuzz/corpus/network_peer
#include "Runtime/Network/Tests/NetworkPeerFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzConnectedPeer(data, size);
}
