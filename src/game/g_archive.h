#pragma once
// The game-state archive a host migration hands to the new host: a 1024-byte header and a
// memory file of the game's state.

#include <cstdint>

struct MemFile;

constexpr int G_ARCHIVE_HEADER_SIZE = 1024;
constexpr uint32_t G_ARCHIVE_VERSION = 61;

// Not built yet: writes the game's state into the memory file.
void G_SaveGameStateArchive(MemFile* file);
// Not built yet: clears the header and fills it for the finished memory file.
void G_FillArchiveHeader(const char* text3, const char* text2, const char* text1, uint32_t mapChecksum,
                         uint32_t callerWord, uint32_t migrationCount, uint8_t* header, const MemFile* file);
// Not built yet: stores the cooperative mode's state when that mode runs online.
void G_SaveCoopModeState(int controller);
