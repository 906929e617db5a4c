// The 1240-byte chunks of the player data a server and its clients keep in step: those of the
// match data in play and of commonData, none while the lobby room runs.

#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data.h"
#include "playerdata/player_data_sections.h"

namespace {
bool (*s_lobbyRoomRunning)() = nullptr;
}

void PlayerData_SetLobbyRoomQuery(bool (*running)()) { s_lobbyRoomRunning = running; }

uint32_t PlayerData_GetSyncChunkMask() {
  if (s_lobbyRoomRunning && s_lobbyRoomRunning()) return 0;
  const int match = LiveStorage_IsPrivateMatchDataInUse() ? PLAYERDATA_SECTION_PRIVATE : PLAYERDATA_SECTION_RANKED;
  return LiveStorage_GetSectionStatsPacketMask(match) | LiveStorage_GetSectionStatsPacketMask(PLAYERDATA_SECTION_COMMON);
}

bool PlayerData_IsSyncChunk(uint32_t byteOffset) {
  const uint32_t chunk = byteOffset / PLAYERDATA_STATS_PACKET_SIZE;
  return chunk < 32 && ((PlayerData_GetSyncChunkMask() >> chunk) & 1u);
}
