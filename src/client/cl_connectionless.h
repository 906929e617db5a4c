#pragma once
// Connectionless packets that reach the client: handshake replies, server notices, voice and
// relay traffic, the party's and the online platform's messages and the launch-mode exchange.

#include <cstdint>

struct NetAdr;
struct NetMsg;
struct PartyData;

constexpr int CL_CONNECTIONLESS_LINE = 1024;
constexpr int CL_DISCONNECT_GRACE_MSEC = 3000;
constexpr int CL_RELAY_BUFFER_SIZE = 0x20000;
constexpr int CL_STEAM_TICKET_MAX = 2048;

// The command is the main tokenizer's first word; msg is read from after the line.
bool CL_HandleConnectionlessPacket(int localClient, const NetAdr& from, NetMsg* msg);
// Reads the line after the header and dispatches it; true when consumed.
bool CL_DispatchConnectionless(int localClient, const NetAdr& from, NetMsg* msg);
bool CL_HandleReliableConnectionless(int localClient, const NetAdr& from, const char* line, NetMsg* msg);
bool CL_IsFromPartyHost(PartyData* party, const NetAdr& from);
void CL_HandleDisconnectPacket(int localClient, const NetAdr& from, const char* reason);
void CL_HandleRelayPacket(int localClient, NetMsg* msg);
void CL_SendSteamAuthReply(uint64_t id, const NetAdr& from);
