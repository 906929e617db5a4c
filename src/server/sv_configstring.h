#pragma once
// Configstrings and reliable server commands.

#include <cstdint>

// Not built yet: sets configstring index to the text (sent to the clients when built).
void SV_SetConfigstring(int index, const char* text);
// Not built yet: copies configstring index into the buffer ("" when unset).
void SV_GetConfigstring(int index, char* buffer, int size);
// Not built yet: configstring index as a script string id with a reference (the empty string
// when unset).
uint32_t SV_GetConfigstringConst(int index);
// Not built yet: queues a reliable command for a client (-1 every client).
void SV_GameSendServerCommand(int clientNum, int type, const char* text);
