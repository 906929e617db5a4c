#pragma once
// The server world (35) in the game-state archive that host migration hands over: the world
// record, the library's body pool, every body's state and the entity body slots, so that the
// new host keeps the same bodies under the same handles. Everything read is outside input.

#include <cstdint>

struct MemFile;

constexpr int PHYS_ARCHIVE_WORLD_RECORD_SIZE = 1696;
constexpr int PHYS_ARCHIVE_STATIC_STATE_SIZE = 53;
constexpr uint32_t PHYS_ARCHIVE_SLOT_LIST_END = 2048;

// Writes the world block when the file is open for writing, reads it otherwise.
void Phys_ArchiveServerWorld(MemFile* file);
void Phys_SaveWorld(MemFile* file);
// Rebuilds world 35 from the file; a malformed block is a level-1 error.
void Phys_LoadWorld(MemFile* file);
