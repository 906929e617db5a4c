#pragma once
// The online platform's connectionless messages and the platform client's game-connection
// ticket, as the client uses them.

#include <cstdint>

struct NetAdr;
struct NetMsg;

// Not built yet: the dedicated-server acquisition's messages; true when one took it.
bool ServerAcquire_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
// Not built yet: the platform user's id (0 without the platform client).
uint64_t SteamUser_GetSteamId();
// Not built yet: a game-connection ticket for the server of that id at that IPv4 address and
// port; the ticket's length (at most max), 0 when none.
int SteamUser_InitiateGameConnection(uint8_t* ticket, int max, uint64_t serverId, uint32_t ip, uint16_t port,
                                     bool secure);
