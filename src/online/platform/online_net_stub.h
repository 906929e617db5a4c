#pragma once
// The online platform's peer network stack, as the network layer reaches it.

#include "online/peer/qv_peer_stub.h"
#include "online/platform/live_main.h"

// Not built yet: the peer network stack, null while there is none.
qvPeerNetwork* Online_GetNetStack();
// Not built yet: waits while the stack starts, then gives this machine's peer address.
bool Online_WaitForNetStack(qvPeerAddress* out);
// Not built yet: the stack's connection manager, or null.
qvStandInConnectionManager* Online_GetConnectionManager();
// Not built yet: the stack's address map, or null.
qvAddressMap* Online_GetAddressMap();
// Not built yet: the system-link form of this machine's peer address.
bool Online_GetLocalPeerAddress(qvPeerAddress* out);
// Not built yet: the stack's key store, or null.
qvKeyStore* Online_GetKeyStore();
// Not built yet: the stack's quality-of-service prober, or null.
qvStandInQoSProber* Online_GetQosProber();
// Not built yet: whether a stack exists and runs.
bool Online_IsNetStackReady();
// Not built yet: the network layer's upkeep of the peer stack before the lobby connects.
void Net_PeerStackUpkeep();
