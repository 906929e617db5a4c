#pragma once
// Sequenced client packets: the channel, the acknowledgements, the reliable client commands
// and the user commands, run at once or queued within the movement budget; the channel send
// wrappers that count bytes per client. Server thread.

#include <cstdint>

#include "bgame/bg_pmove.h"

struct NetMsg;
struct ServerClient;

constexpr int SV_MAX_MOVE_COMMANDS = 32;
constexpr int SV_MAX_COMMAND_AHEAD_MSEC = 20000;
// A move's commands dated further past the server's clock are refused as they arrive.
constexpr int SV_MAX_COMMAND_LEAD_MSEC = 1000;
constexpr int SV_ENTER_WORLD_LOOPBACK_LEAD = 2000;
constexpr int SV_COMMAND_KEY_CHARS = 32;

// Client message operations (2 bits each).
constexpr uint32_t CLC_MOVE = 0;
constexpr uint32_t CLC_MOVE_NO_DELTA = 1;
constexpr uint32_t CLC_CLIENT_COMMAND = 2;
constexpr uint32_t CLC_END = 3;
constexpr int CLC_BINARY_MARKER = 1;

void SV_ExecuteClientMessage(ServerClient* client, NetMsg* msg);
// False when reading must stop; else the last operation read.
bool SV_ReadClientCommands(ServerClient* client, NetMsg* msg, bool fromOldServer, uint32_t* lastOp);
void SV_ExecuteClientCommand(ServerClient* client, const char* text, bool fromOldServer);
void SV_ExecuteBinaryClientMessage(ServerClient* client, const uint8_t* data, int length, bool fromOldServer);
void SV_UserMove(ServerClient* client, NetMsg* msg, bool delta);
void SV_ClientThink(ServerClient* client, const UserCmd* cmd);
// The key of a move's user commands: the acknowledged message, the map's checksum feed and
// the reliable command the client acknowledged last.
uint32_t SV_UserCommandKey(const ServerClient* client);

// True when something was sent.
bool SV_Netchan_Transmit(ServerClient* client, int length, const uint8_t* data);
bool SV_Netchan_TransmitNextFragment(ServerClient* client);
