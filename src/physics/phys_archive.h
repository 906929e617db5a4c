#pragma once
// The server world (35) in the game-state archive that host migration hands over, in two
// blocks. The world block: the world record, the library's body pool, every body's state and
// the entity body slots, so that the new host keeps the same bodies under the same handles.
// The contacts block, written later once the game has given the bodies their shapes again:
// fixture filters and broad-phase boxes, the pair-search queue, every contact with its
// manifolds and pair caches, and the contact lists, so that the next steps solve alike.
// Everything read is outside input.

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

constexpr int PHYS_ARCHIVE_FIXTURE_SIZE = 36;
constexpr uint16_t PHYS_ARCHIVE_MOVE_LIST_END = 0xFFFF;
constexpr uint16_t PHYS_ARCHIVE_NO_BODY = 0xFFFF;
constexpr uint8_t PHYS_ARCHIVE_NO_FIXTURE = 255;
constexpr uint32_t PHYS_ARCHIVE_NO_LINK = 0xFFFFFFFFu;
constexpr int PHYS_ARCHIVE_CONTACT_HEADER_SIZE = 16;
constexpr int PHYS_ARCHIVE_MANIFOLD_HEADER_SIZE = 64;
constexpr int PHYS_ARCHIVE_POINT_SIZE = 48;
constexpr int PHYS_ARCHIVE_CONVEX_RECORD_SIZE = 12;
constexpr int PHYS_ARCHIVE_MESH_RECORD_SIZE = 32;
constexpr int PHYS_ARCHIVE_TRIANGLE_SIZE = 32;
// The contact list carries contact slots as u16: no more contacts than that fit.
constexpr uint32_t PHYS_ARCHIVE_MAX_CONTACTS = 0x10000;

// The contacts block, written or read by the file's direction. Reading needs the world block
// read and every fixture made again in the order the bodies had them.
void Phys_ArchiveServerWorldContacts(MemFile* file);
void Phys_SaveWorldContacts(MemFile* file);
void Phys_LoadWorldContacts(MemFile* file);