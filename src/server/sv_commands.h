#pragma once
// Reliable server commands: a ring of 128 per client, repeated in every message until the
// client acknowledges them; a newer command may replace a pending one it supersedes.

#include <cstdint>

struct ServerClient;

// At this many unacknowledged commands unreliable ones are dropped.
constexpr int SV_UNRELIABLE_COMMAND_LIMIT = 64;
constexpr int SV_SERVER_COMMAND_BUFFER_SIZE = 0x20000;

// Reliable server commands. A null client sends to every slot in state 4 or above.
void SV_SendServerCommand(ServerClient* client, int reliable, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void SV_SendServerCommandToBuffer(ServerClient* client, char* buffer, int size, int reliable, const char* format,
                                  ...) __attribute__((format(printf, 5, 6)));
// For the game: client number 255 sends to every client.
void SV_GameSendServerCommand(int clientNum, int reliable, const char* text);
// A binary message ('Z', 0, its length, its bytes; at most 1024 in all). A null client
// sends to every human slot in state 4 or above.
void SV_SendBinaryServerCommand(ServerClient* client, int reliable, const uint8_t* data, int length);
// One game-data message (the payload as a binary command) to every client in the world or
// about to enter it.
void SV_SendGameDataToAll(const uint8_t* payload, int length);
void SV_AddServerCommand(ServerClient* client, int reliable, const char* text);
void SV_AddBinaryServerCommand(ServerClient* client, int reliable, const uint8_t* data, int length);
// The pending sequence a new command replaces, or -1.
int SV_FindSupersededCommand(const ServerClient* client, const char* text, int length);
void SV_PruneUnreliableCommands(ServerClient* client);
