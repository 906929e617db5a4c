#pragma once
// The vehicles' share of the game-state archive: the 8 slots, each with its definition name and
// its physics vehicle.

struct MemFile;
struct GameStateArchive;

void VEH_ArchiveWrite(MemFile* file);
// Every count and name is checked against its field; a bad archive is a drop error.
void VEH_ArchiveRead(GameStateArchive* archive);
