#pragma once
// The game session's members as the server's client-slot configstrings name them: a client
// that does not host adds the players of the 18 slots to its game session and lets go of those
// no slot names any more.

#include <cstdint>

constexpr int CG_CS_CLIENT_SLOTS = 267;
constexpr int CG_CLIENT_SLOT_COUNT = 18;
constexpr int CG_ADDRESS_BLOCK_WORDS = 10;  // 80 hexadecimal digits

// One slot's text: player id (hexadecimal), the address block (ten "%8x" words), team (3 below
// 1), an unused token and a 64-bit value (two "%8x", high word first).
struct CgSessionMemberText {
  uint64_t playerId;
  uint32_t addressBlock[CG_ADDRESS_BLOCK_WORDS];
  int32_t team;
  uint64_t value;
};

// False for an empty or malformed text.
bool CG_ParseSessionMemberText(const char* text, CgSessionMemberText* out);
void CG_SyncSessionMembers(int localClient);
// The member of that slot leaves the lobby party (through the acquired server's path when the
// party plays on one).
void CG_RemovePartyMember(int slot);
