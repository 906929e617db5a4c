#pragma once
// Names of the middleware's answer codes (qvLobbyErrorCode), for logs and error boxes.

#include <cstddef>
#include <cstdint>

constexpr uint32_t ZQ_LOBBY_ERROR_NAME_COUNT = 537;

// Copies the code's name (or "Unknown qvLobbyErrorCode") into buffer, cut to size - 1
// characters and terminated; a null buffer or a size of 0 is left alone.
void zqLobbyErrorCode_GetName(uint32_t code, char* buffer, size_t size);
