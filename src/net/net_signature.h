#pragma once
// The platform signature a client puts into its connect request, and the one large buffer in
// which a host migration gathers, sends and receives the match state.

#include <cstdint>

constexpr uint32_t NET_MIGRATION_BUFFER_SIZE = 0x1A7000;
constexpr uint8_t NET_MIGRATION_FILL_BYTE = 0xAA;

uint32_t NET_GetPlatformSignature();

// One migration at a time, on the thread that runs it; nothing here locks.
void NET_AllocMigrationBuffer();
uint8_t* NET_GetMigrationBuffer();
uint32_t NET_GetMigrationBufferSize();
void NET_FreeMigrationBuffer();

// True when all length bytes equal byte.
bool Com_IsMemFilled(const void* data, int length, uint8_t byte);
