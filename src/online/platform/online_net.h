#pragma once
// The online platform's peer network stack, as the network layer and the online code reach it:
// the stack, its parts, whether it runs, and this machine's peer address.

#include <cstdint>

#include "online/peer/qv_peer_stub.h"
#include "online/platform/live_main.h"

// A thread other than the main one waits in steps of this many milliseconds for the main
// thread to finish starting the stack, at most ONLINE_NET_WAIT_MAX_STEPS of them.
constexpr int ONLINE_NET_WAIT_STEP_MS = 10;
constexpr int ONLINE_NET_WAIT_MAX_STEPS = 1000;

// The peer network stack, null while there is none.
qvPeerNetwork* Online_GetNetStack();
// While the stack starts: pumps it on the main thread, else only waits. Then, when it runs,
// this machine's peer address into out; false without a running stack.
bool Online_WaitForNetStack(qvPeerAddress* out);
// The same without waiting (one pump on the main thread while it starts): true while the stack
// starts or runs; out receives the address only when it runs.
bool Online_PollNetStack(qvPeerAddress* out);
// False without a stack; else this machine's peer address, or, when the stack has none yet and
// the network layer's start-up has reached its ready stage, one built from the local
// interfaces (out is left empty otherwise).
bool Online_GetLocalPeerAddress(qvPeerAddress* out);
// Each null without a stack (or without its connection manager).
qvStandInConnectionManager* Online_GetConnectionManager();
qvAddrHandleTable* Online_GetAddressHandleTable();
qvAddressMap* Online_GetAddressMap();
qvKeyStore* Online_GetKeyStore();
// The running stack's QoS prober; null without one.
qvQoSProber* Online_GetQoSProber();
// A stack exists and runs.
bool Online_IsNetStackReady();
