#pragma once
// The online platform's connectionless messages as the client uses them.

#include <cstdint>

struct NetAdr;
struct NetMsg;

// Not built yet: the dedicated-server acquisition's messages; true when one took it.
bool ServerAcquire_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
