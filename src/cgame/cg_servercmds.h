#pragma once
// The reliable server commands as the client game runs them: a line of tokens whose first
// character selects the command, or a binary block ('Z') whose first payload byte selects it.

#include <cstdint>

struct CgStrengthBlend;
struct NetMsg;

constexpr int CG_SERVER_COMMAND_RING = 128;
constexpr int CG_MENU_CONFIGSTRING_COUNT = 650;  // '0 b n' names configstring 541 + n
constexpr int CG_STATS_DELTA_LIMIT = 37884;      // the stats bytes a delta may write

// Runs every command after the last one run up to and including the sequence.
void CG_RunServerCommands(int localClient, int sequence);
// Runs the command held by the current tokenizer level.
void CG_DispatchServerCommand(int localClient);
// The binary commands: a character's strength blend ('1') and a stats delta ('G').
void CG_ParseCharacterBlend(int localClient, NetMsg* msg);
void CG_ParseStatsDelta(int localClient, NetMsg* msg);
// The value a strength blend gives at a time: the target without a duration.
float CG_StrengthBlendValue(const CgStrengthBlend* blend, int32_t time);
// The entity link command ('6'): entity, parent, then flags, bone and offset.
void CG_ParseEntityLink(int localClient);
