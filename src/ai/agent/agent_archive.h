#pragma once
// The agents' own records in the game-state archive: beside each agent's game record, its
// slot (latest command, animated flag, spawn count) and its client record (commands, sway,
// aim, damage feedback, health, name, buttons, handle, usable entities). The archive is
// outside input: a bad record is the archive's drop error and leaves the slot free.

struct MemFile;
struct GameStateArchive;

// Written after the agent's game record, for each agent in use.
void SV_AgentWriteArchive(int slot, MemFile* file);
// Read after the agent's game record, once the entities and sentients are back: the slot
// takes its entity again.
void SV_AgentReadArchive(int slot, GameStateArchive* archive);
// After the agent list: every agent entity must name its own restored record; the restored
// agents get a fresh brain or their animation class, as their kind needs, and run again.
void SV_AgentFinishRestore();
