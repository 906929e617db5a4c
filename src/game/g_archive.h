#pragma once
// The game-state archive a host migration hands to the new host: a 1024-byte header and a
// segmented memory file of the game's state, written by the old host and read back by the new
// host's level start instead of spawning the map's entities. The data is outside input: every
// count, index and string is checked.

#include <cstddef>
#include <cstdint>

#include "game/g_archive_fields.h"

struct MemFile;

constexpr int G_ARCHIVE_HEADER_SIZE = sizeof(GameStateArchiveHeader);
constexpr uint32_t G_ARCHIVE_VERSION = 61;
constexpr int G_ARCHIVE_CONFIGSTRING_LIMIT = 1024;

// Header offsets (the fields of GameStateArchiveHeader).
constexpr int G_ARCHIVE_HDR_VERSION = offsetof(GameStateArchiveHeader, version);
constexpr int G_ARCHIVE_HDR_MAP_CHECKSUM = offsetof(GameStateArchiveHeader, mapChecksum);
constexpr int G_ARCHIVE_HDR_ADLER = offsetof(GameStateArchiveHeader, dataChecksum);
constexpr int G_ARCHIVE_HDR_MIGRATIONS = offsetof(GameStateArchiveHeader, migrationCount);
constexpr int G_ARCHIVE_HDR_SCRIPT_CHECK = offsetof(GameStateArchiveHeader, scriptCheck);
constexpr int G_ARCHIVE_HDR_MAP_NAME = offsetof(GameStateArchiveHeader, mapName);
constexpr int G_ARCHIVE_HDR_BUILD = offsetof(GameStateArchiveHeader, build);
constexpr int G_ARCHIVE_HDR_GLOBAL_OMNVARS = offsetof(GameStateArchiveHeader, globalOmnvarCount);
constexpr int G_ARCHIVE_HDR_CLIENT_OMNVARS = offsetof(GameStateArchiveHeader, clientOmnvarCount);
constexpr int G_ARCHIVE_HDR_GAMETYPE = offsetof(GameStateArchiveHeader, gameType);
constexpr int G_ARCHIVE_HDR_PROTOCOL = offsetof(GameStateArchiveHeader, protocol);
constexpr int G_ARCHIVE_HDR_TEXT1 = offsetof(GameStateArchiveHeader, text1);
constexpr int G_ARCHIVE_HDR_TEXT2 = offsetof(GameStateArchiveHeader, text2);
constexpr int G_ARCHIVE_HDR_TEXT3 = offsetof(GameStateArchiveHeader, text3);
constexpr int G_ARCHIVE_HDR_CALLER_WORD = offsetof(GameStateArchiveHeader, callerWord);
constexpr int G_ARCHIVE_HDR_TIME = offsetof(GameStateArchiveHeader, localTime);
constexpr int G_ARCHIVE_HDR_USED = offsetof(GameStateArchiveHeader, usedLength);

// The process's one archive (index 0); null for any other index.
GameStateArchive* G_GetGameStateArchive(int index);

// Writes segments 0 to 4 of the game's state.
void G_SaveGameStateArchive(MemFile* file);
// Clears the header and fills it for the finished memory file.
void G_FillArchiveHeader(const char* text3, const char* text2, const char* text1, uint32_t mapChecksum,
                         uint32_t callerWord, uint32_t migrationCount, uint8_t* header, const MemFile* file);
// First load phase, early in the level start: the header checks, the settings and the
// configstrings; the server id the old host ran under.
void G_LoadGameStateArchive(GameStateArchive** out, uint32_t* serverId);
// The header checks: version, protocol, checksum and omnvar counts, before anything is read.
void G_PreLoadGame(GameStateArchive* archive, const uint8_t* header);
// Second phase, instead of spawning the map's entities.
void G_FinishGameStateLoad(GameStateArchive* archive);
// The game-state section, written and read.
void G_WriteArchiveGameState(MemFile* file);
void SV_LoadHistoryState(GameStateArchive* archive);

// The damage and death section: the breakable glass panes' states.
void G_WriteDeathArchive(MemFile* file);
void G_ReadDeathArchive(MemFile* file);

// The scriptable part states and instances: written or read by the file's direction.
void G_ArchiveScriptables(MemFile* file);

// RFC 1950's checksum; 1 for an empty buffer.
uint32_t Com_Adler32(const void* data, uint32_t length);

// Not built yet: stores the cooperative mode's state when that mode runs online.
void G_SaveCoopModeState(int controller);
