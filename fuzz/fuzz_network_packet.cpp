// Packets of arbitrary bytes into the network manager, as server and client.
//   build/fuzz/fuzz_network_packet fuzz/corpus/network_packet
#include "Runtime/Network/Tests/NetworkFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzNetworkPackets(data, size);
}
